<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru_RU">
<context>
    <name>efir</name>
    <message>
        <source>2 языка</source>
        <translation>2 languages</translation>
    </message>
    <message>
        <source>стерео</source>
        <translation>stereo</translation>
    </message>
    <message>
        <source>Громкость</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Яркость</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Контрастность</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>Насыщенность</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>Гамма</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>Оттенок</source>
        <translation>Hue</translation>
    </message>
    <message>
        <source>Канал %1 (%2–%3)
Найдено: %4</source>
        <translation>Channel %1 (%2–%3)
Found: %4</translation>
    </message>
    <message>
        <source>Автонастройка</source>
        <translation>Auto scan</translation>
    </message>
    <message>
        <source>Деинтерлейс</source>
        <translation>Deinterlace</translation>
    </message>
    <message>
        <source>Нет</source>
        <comment>deinterlace</comment>
        <translation>None</translation>
    </message>
    <message>
        <source>Удвоение строк</source>
        <translation>Line doubling</translation>
    </message>
    <message>
        <source>Смешивание полей</source>
        <translation>Field blending</translation>
    </message>
    <message>
        <source>Сохранять пропорции</source>
        <translation>Keep aspect ratio</translation>
    </message>
    <message>
        <source>Без звука</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>Показывать канал</source>
        <translation>Show channel</translation>
    </message>
    <message>
        <source>Снимок</source>
        <translation>Screenshot</translation>
    </message>
    <message>
        <source>Запись</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Формат записи</source>
        <translation>Recording format</translation>
    </message>
    <message>
        <source>Архив</source>
        <translation>Archive</translation>
    </message>
    <message>
        <source>Компактный</source>
        <translation>Compact</translation>
    </message>
    <message>
        <source>Звук</source>
        <translation>Sound</translation>
    </message>
    <message>
        <source>Моно</source>
        <translation>Mono</translation>
    </message>
    <message>
        <source>Стерео</source>
        <translation>Stereo</translation>
    </message>
    <message>
        <source>Язык 1</source>
        <translation>Language 1</translation>
    </message>
    <message>
        <source>Язык 2</source>
        <translation>Language 2</translation>
    </message>
    <message>
        <source>Язык 1 + 2</source>
        <translation>Language 1 + 2</translation>
    </message>
    <message>
        <source>Рабочий стол недоступен в Wayland без XWayland</source>
        <translation>The desktop is not available on Wayland without XWayland</translation>
    </message>
    <message>
        <source>Мон %1</source>
        <translation>Mon %1</translation>
    </message>
    <message>
        <source>следующий / предыдущий канал (окно TV)</source>
        <translation>next / previous channel (TV window)</translation>
    </message>
    <message>
        <source>Колесо мыши</source>
        <translation>Mouse wheel</translation>
    </message>
    <message>
        <source>над табло Radio: частота, шаг по цифре под указателем</source>
        <translation>over the Radio display: frequency, in steps of the digit under the pointer</translation>
    </message>
    <message>
        <source>страница Radio: частота −/+ 0,5 МГц</source>
        <translation>Radio page: frequency −/+ 0.5 MHz</translation>
    </message>
    <message>
        <source>страница Radio: частота +/− 0,05 МГц</source>
        <translation>Radio page: frequency +/− 0.05 MHz</translation>
    </message>
    <message>
        <source>Двойной щелчок</source>
        <translation>Double-click</translation>
    </message>
    <message>
        <source>по видео: полный экран и обратно</source>
        <translation>on the video: full screen and back</translation>
    </message>
    <message>
        <source>выход из полного экрана</source>
        <translation>leave full screen</translation>
    </message>
    <message>
        <source>эта справка</source>
        <translation>this help</translation>
    </message>
    <message>
        <source>без звука / со звуком</source>
        <translation>mute / unmute</translation>
    </message>
    <message>
        <source>полный экран и обратно</source>
        <translation>full screen and back</translation>
    </message>
    <message>
        <source>снимок кадра в папку изображений</source>
        <translation>screenshot of the frame into the pictures folder</translation>
    </message>
    <message>
        <source>запись: начать / остановить (TV — видео, Radio — звук)</source>
        <translation>recording: start / stop (TV: video, Radio: sound)</translation>
    </message>
    <message>
        <source>следующая страница (Ctrl+Shift+Tab — предыдущая)</source>
        <translation>next page (Ctrl+Shift+Tab: previous)</translation>
    </message>
    <message>
        <source>Клавиши</source>
        <translation>Keys</translation>
    </message>
    <message>
        <source>Не удалось сохранить CH.dat. Закрыть без сохранения?</source>
        <translation>CH.dat could not be saved. Close without saving?</translation>
    </message>
    <message>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Нет</source>
        <comment>answer</comment>
        <translation>No</translation>
    </message>
    <message>
        <source>Нет изображения: снимок не сделан</source>
        <translation>No picture: no screenshot taken</translation>
    </message>
    <message>
        <source>Не удалось сохранить снимок: %1</source>
        <translation>Could not save the screenshot: %1</translation>
    </message>
    <message>
        <source>efir уже запущен</source>
        <translation>efir is already running</translation>
    </message>
    <message>
        <source>Станции</source>
        <translation>Stations</translation>
    </message>
    <message>
        <source>Поиск вверх</source>
        <translation>Seek up</translation>
    </message>
    <message>
        <source>Поиск вниз</source>
        <translation>Seek down</translation>
    </message>
    <message>
        <source>Найти все станции</source>
        <translation>Find all stations</translation>
    </message>
    <message>
        <source>Запомнить станцию</source>
        <translation>Store station</translation>
    </message>
    <message>
        <source>Удалить станцию</source>
        <translation>Remove station</translation>
    </message>
    <message>
        <source>страница TV: следующий / предыдущий канал</source>
        <translation>TV page: next / previous channel</translation>
    </message>
    <message>
        <source>Play: кнопки страницы; TV и Radio: звук включить / выключить</source>
        <translation>Play: the page&apos;s buttons; TV and Radio: sound on / off</translation>
    </message>
    <message>
        <source>Громкость +/−</source>
        <translation>Volume +/−</translation>
    </message>
    <message>
        <source>громкость ± 5 %</source>
        <translation>volume ± 5 %</translation>
    </message>
    <message>
        <source>Без звука (клавиша)</source>
        <translation>Mute (key)</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Канал +/−, Следующий / Предыдущий</source>
        <translation>Channel +/−, Next / Previous</translation>
    </message>
    <message>
        <source>Воспроизведение, Пауза, Стоп</source>
        <translation>Play, Pause, Stop</translation>
    </message>
</context>
</TS>

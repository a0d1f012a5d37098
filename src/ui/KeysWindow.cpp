/*
 * Builds a fixed two-column help table from a constant array and shows it in a window of its own.
 * The constructor creates and translates the labels once; after that only the visibility changes.
 * Closing merely hides the window, as delete-on-close is not set here, so the next toggle shows
 * the same labels again.
 */
#include "ui/KeysWindow.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>

namespace efir {

namespace {

struct KeyRow {
    const char* keys;
    const char* action;
};

// QT_TRANSLATE_NOOP only marks a text for extraction; the lookup happens in the constructor, and
// its context there must stay "efir" as here. Unmarked keys such as "F1" go through the same
// lookup and come back unchanged when no translation exists.
constexpr KeyRow kRows[] = {
    {"a / z", QT_TRANSLATE_NOOP("efir", "следующий / предыдущий канал (окно TV)")},
    {QT_TRANSLATE_NOOP("efir", "Колесо мыши"),
     QT_TRANSLATE_NOOP("efir", "над табло Radio: частота, шаг по цифре под указателем")},
    {"← →", QT_TRANSLATE_NOOP("efir", "страница Radio: частота −/+ 0,5 МГц")},
    {"↑ ↓", QT_TRANSLATE_NOOP("efir", "страница Radio: частота +/− 0,05 МГц")},
    {QT_TRANSLATE_NOOP("efir", "Двойной щелчок"),
     QT_TRANSLATE_NOOP("efir", "по видео: полный экран и обратно")},
    {"Esc", QT_TRANSLATE_NOOP("efir", "выход из полного экрана")},
    {"F1", QT_TRANSLATE_NOOP("efir", "эта справка")},
    {"F9", QT_TRANSLATE_NOOP("efir", "без звука / со звуком")},
    {"F11", QT_TRANSLATE_NOOP("efir", "полный экран и обратно")},
    {"F12", QT_TRANSLATE_NOOP("efir", "снимок кадра в папку изображений")},
    {"Ctrl+R", QT_TRANSLATE_NOOP("efir", "запись: начать / остановить (TV — видео, Radio — звук)")},
    {"Ctrl+Tab", QT_TRANSLATE_NOOP("efir", "следующая страница (Ctrl+Shift+Tab — предыдущая)")},
    {QT_TRANSLATE_NOOP("efir", "Канал +/−, Следующий / Предыдущий"),
     QT_TRANSLATE_NOOP("efir", "страница TV: следующий / предыдущий канал")},
    {QT_TRANSLATE_NOOP("efir", "Воспроизведение, Пауза, Стоп"),
     QT_TRANSLATE_NOOP("efir", "Play: кнопки страницы; TV и Radio: звук включить / выключить")},
    {QT_TRANSLATE_NOOP("efir", "Громкость +/−"), QT_TRANSLATE_NOOP("efir", "громкость ± 5 %")},
    {QT_TRANSLATE_NOOP("efir", "Без звука (клавиша)"),
     QT_TRANSLATE_NOOP("efir", "без звука / со звуком")},
};

}  // namespace

// Qt::Window makes this a top-level window although it has a parent, and the owner still deletes
// it.
KeysWindow::KeysWindow(QWidget* owner) : QWidget(owner, Qt::Window | Qt::WindowCloseButtonHint) {
    setWindowTitle(QCoreApplication::translate("efir", "Клавиши"));
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(12);
    int row = 0;
    for (const KeyRow& r : kRows) {
        // Escaped after translation, because the bold tag makes the label rich text and a
        // translated "<" or "&" would be read as markup.
        auto* keys = new QLabel(
            QString("<b>%1</b>").arg(QCoreApplication::translate("efir", r.keys).toHtmlEscaped()));
        grid->addWidget(keys, row, 0);
        grid->addWidget(new QLabel(QCoreApplication::translate("efir", r.action)), row, 1);
        ++row;
    }
}

// A window hidden behind others still counts as visible, so toggling closes it rather than raising
// it.
void KeysWindow::toggle() {
    if (isVisible()) {
        close();
        return;
    }
    show();
    raise();
    activateWindow();
}

void KeysWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace efir

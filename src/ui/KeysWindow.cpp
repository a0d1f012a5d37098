#include "ui/KeysWindow.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>

namespace efir {

namespace {

struct KeyRow {
    const char* keys;
    const char* action;
};

constexpr KeyRow kRows[] = {
    {"a / z", "следующий / предыдущий канал (окно TV)"},
    {"Колесо мыши", "над табло Radio: частота, шаг по цифре под указателем"},
    {"← →", "страница Radio: частота −/+ 0,5 МГц"},
    {"↑ ↓", "страница Radio: частота +/− 0,05 МГц"},
    {"Двойной щелчок", "по видео: полный экран и обратно"},
    {"Esc", "выход из полного экрана"},
    {"F1", "эта справка"},
    {"F9", "без звука / со звуком"},
    {"F11", "полный экран и обратно"},
    {"F12", "снимок кадра в папку изображений"},
    {"Ctrl+R", "запись: начать / остановить (TV — видео, Radio — звук)"},
    {"Ctrl+Tab", "следующая страница (Ctrl+Shift+Tab — предыдущая)"},
    {"Канал +/−, ⏭ / ⏮", "страница TV: следующий / предыдущий канал"},
    {"⏯ ⏵ ⏸ ⏹", "Play: кнопки страницы; TV и Radio: звук включить / выключить"},
    {"Громкость +/−", "громкость ± 5 %"},
    {"Без звука (клавиша)", "без звука / со звуком"},
};

}  // namespace

KeysWindow::KeysWindow(QWidget* owner) : QWidget(owner, Qt::Window | Qt::WindowCloseButtonHint) {
    setWindowTitle("Клавиши");
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(12);
    int row = 0;
    for (const KeyRow& r : kRows) {
        auto* keys = new QLabel(QString("<b>%1</b>").arg(QString(r.keys).toHtmlEscaped()));
        grid->addWidget(keys, row, 0);
        grid->addWidget(new QLabel(r.action), row, 1);
        ++row;
    }
}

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

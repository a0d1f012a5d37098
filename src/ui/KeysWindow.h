#pragma once
// "Клавиши": the keys and mouse actions at a glance. F1 shows it and closes it again, as
// does Esc.

#include <QWidget>

namespace efir {

class KeysWindow : public QWidget {
    Q_OBJECT
  public:
    explicit KeysWindow(QWidget* owner);
    void toggle();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace efir

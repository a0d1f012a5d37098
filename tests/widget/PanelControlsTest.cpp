/*
 * Drives the panel's sliders, arrow keys and monitor chooser with Qt events sent in-process, then
 * compares what the widgets show with what the application state took on. The fixture starts the
 * application in its constructor, so a test body begins with a running panel. Where a thumb or an
 * edit field should lie is asked of the widget's own style rather than written down as numbers.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QStyleOptionComboBox>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <filesystem>

#include "platform/sim/SimCard.h"
#include "support/Fakes.h"
#include "support/RunningForms.h"
#include "ui/Application.h"
#include "ui/Form1.h"
#include "ui/Form2.h"

namespace efir {
namespace {

// The real panel over a quiet simulated card.
class PanelControls : public test::RunningForms {
  protected:
    PanelControls() : RunningForms("panel") { start(); }
    TForm2& panel() { return app_->form2(); }
    QSlider& slider(const char* name) { return *panel().findChild<QSlider*>(name); }

    // sendEvent delivers at once, so the slider has handled both press and release when this
    // returns. The release names the left button but an empty set of held buttons, as Qt describes
    // the state after the event.
    static void click(QWidget& widget, QPoint at) {
        const QPointF global = widget.mapToGlobal(QPointF(at));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &release);
    }
    // The option is filled by hand because QSlider::initStyleOption is protected. The style places
    // the thumb from the range and sliderPosition, so these must be the slider's current ones.
    static QRect handleRect(QSlider& slider) {
        QStyleOptionSlider option;
        option.initFrom(&slider);
        option.orientation = slider.orientation();
        option.minimum = slider.minimum();
        option.maximum = slider.maximum();
        option.sliderPosition = slider.sliderPosition();
        option.sliderValue = slider.value();
        return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle,
                                              &slider);
    }
};

TEST_F(PanelControls, AClickOnASlidersTrackMovesTheThumbThereWithOneChange) {
    // The second TrackBar1 row starts with the thumb near 100, where the first left it, so the
    // thumb is also seen moving left.
    struct Case {
        const char* name;
        int x;
        int32_t (ColorControl::*applied)();
    } cases[] = {{"TrackBar1", 100, &ColorControl::brightness},
                 {"TrackBar1", 20, &ColorControl::brightness},
                 {"TrackBar4", 90, &ColorControl::hue},
                 {"TrackBar2", 60, &ColorControl::contrast}};
    for (const Case& c : cases) {
        QSlider& track = slider(c.name);
        int changes = 0;
        // Disconnected after the click: the lambda refers to this iteration's count, and TrackBar1
        // comes up twice.
        const auto counter = QObject::connect(&track, &QSlider::valueChanged, [&] { ++changes; });
        const int before = track.value();
        click(track, {c.x, track.height() / 2});
        QObject::disconnect(counter);

        // The thumb is centred on the click, give or take the rounding to a whole value.
        EXPECT_NEAR(handleRect(track).center().x(), c.x, 1)
            << c.name << " at " << c.x << ": value " << before << " -> " << track.value();
        // A thumb that pages towards the click in steps would count more than one. A row whose
        // click lands on the current value would count none, so each x must differ from where the
        // thumb stands.
        EXPECT_EQ(changes, 1) << c.name << " at " << c.x;
        EXPECT_EQ((app_->context().Window1.colorControl().*c.applied)(), track.value()) << c.name;
    }
    EXPECT_TRUE(errors_.messages.empty());
}

TEST_F(PanelControls, AfterASliderClickTheArrowKeysStillTune) {
    panel().activateWindow();
    panel().pageControl()->setCurrentIndex(1);  // Radio, 64.00 MHz without CH.dat
    // Lets the activation and the page change take effect before the focus is read.
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), &panel());

    // If a slider took the focus on a click, the Up key below would move that slider instead of
    // tuning.
    click(slider("TrackBar6"), {90, 6});
    click(slider("TrackBar1"), {30, 6});
    EXPECT_EQ(QApplication::focusWidget(), &panel());

    const int32_t before = app_->state().CurrentFrequency;
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &up);
    EXPECT_GT(app_->state().CurrentFrequency, before);
}

TEST_F(PanelControls, TheMonitorChooserShowsItsItemsUnclipped) {
    QComboBox* chooser = nullptr;
    // Found by its exact geometry, so moving or resizing the chooser fails the null check below.
    for (auto* combo : panel().findChildren<QComboBox*>())
        if (combo->geometry() == QRect(68, 208, 55, 21)) chooser = combo;
    ASSERT_NE(chooser, nullptr);  // in its place, at its size
    ASSERT_GE(chooser->count(), 1);
    EXPECT_EQ(chooser->currentText(), "Мон 1");

    QStyleOptionComboBox option;
    option.initFrom(chooser);
    option.editable = chooser->isEditable();
    option.frame = chooser->hasFrame();
    const QRect field = chooser->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, chooser);
    EXPECT_TRUE(chooser->rect().contains(field));
    ASSERT_NE(chooser->lineEdit(), nullptr);
    EXPECT_EQ(chooser->lineEdit()->geometry(), field);
    // The line edit keeps two pixels each side and two more for the cursor before it scrolls.
    const QFontMetrics metrics = chooser->lineEdit()->fontMetrics();
    // An item 40 pixels wide needs a field of at least 46: twice two for the sides and two for the
    // cursor.
    for (int i = 0; i < chooser->count(); ++i)
        EXPECT_LE(metrics.horizontalAdvance(chooser->itemText(i)) + 6, field.width())
            << chooser->itemText(i).toStdString();
}

}  // namespace
}  // namespace efir

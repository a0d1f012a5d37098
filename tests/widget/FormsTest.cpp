/*
 * Drives the real Qt windows over a simulated card and checks them as a user meets them: layout,
 * keys, pointer, wheel, menus, message boxes and closing. Tests on the Forms fixture begin with
 * the application started, send events or trigger controls directly, and read the outcome from the
 * widgets, the application's state or the files in the test's folder. The CardProblems and
 * CardHint tests build their own Application, because they need other backends or services. Where
 * saving or shutting down matters, the window is closed from inside a running event loop.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/ModeSwitch.h"
#include "platform/sim/SimCard.h"
#include "support/Fakes.h"
#include "support/RunningForms.h"
#include "ui/Application.h"
#include "ui/Form1.h"
#include "ui/Form2.h"
#include "ui/LedLabel.h"
#include "ui/VideoWidget.h"

namespace efir {
namespace {

// The real forms over a quiet simulated card.
class Forms : public test::RunningForms {
  protected:
    Forms() : RunningForms("forms") { start(); }
    template <typename T>
    T* child(const char* name) {
        // The search covers all descendants of the panel, not just its direct children, and gives
        // null when none fits both type and name.
        return app_->form2().findChild<T*>(name);
    }
};

TEST_F(Forms, WindowsHaveTheirCaptionsPlacesAndSizes) {
    EXPECT_TRUE(errors_.messages.empty());
    TForm1& form1 = app_->form1();
    TForm2& form2 = app_->form2();
    EXPECT_EQ(form1.windowTitle(), "TV");
    EXPECT_EQ(form1.geometry().size(), QSize(235, 187));
    // pos() includes the window frame while geometry() leaves it out, so the place checked here is
    // the frame's corner and the size above is that of the contents.
    EXPECT_EQ(form1.pos(), QPoint(219, 178));
    EXPECT_TRUE(form1.isVisible());
    EXPECT_EQ(form2.windowTitle(), "TV & Radio control");
    EXPECT_EQ(form2.size(), QSize(127, 234));
    EXPECT_EQ(form2.minimumSize(), form2.maximumSize());  // a fixed dialog border
    EXPECT_TRUE(form2.isVisible());
}

TEST_F(Forms, PanelControlsSitWhereTheLayoutPutsThem) {
    QTabWidget* pages = app_->form2().pageControl();
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->tabText(0), "TV");
    EXPECT_EQ(pages->tabText(1), "Radio");
    EXPECT_EQ(pages->tabText(2), "Play");
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(pages->geometry(), QRect(0, 0, 127, 129));
    EXPECT_EQ(pages->tabBar()->tabRect(0).height(), 19);

    struct SliderCase {
        const char* name;
        int top, minimum, maximum;
        const char* hint;
    } sliders[] = {
        {"TrackBar6", 136, 0, 65535, "Громкость"},     {"TrackBar1", 147, 0, 10000, "Яркость"},
        {"TrackBar2", 159, 0, 20000, "Контрастность"}, {"TrackBar5", 171, 0, 20000, "Насыщенность"},
        {"TrackBar3", 183, 1, 500, "Гамма"},           {"TrackBar4", 195, -180, 180, "Оттенок"}};
    // The sliders share their left edge, width and height; only the top differs. From TrackBar1
    // on, each begins where the one above ends (147 + 12 = 159, then 171, 183, 195), while
    // TrackBar6 covers rows 136 to 147 and so shares one row with TrackBar1.
    for (const SliderCase& c : sliders) {
        auto* slider = child<QSlider>(c.name);
        ASSERT_NE(slider, nullptr) << c.name;
        EXPECT_EQ(slider->geometry(), QRect(3, c.top, 120, 12)) << c.name;
        EXPECT_EQ(slider->minimum(), c.minimum) << c.name;
        EXPECT_EQ(slider->maximum(), c.maximum) << c.name;
        EXPECT_EQ(slider->toolTip(), c.hint) << c.name;
    }

    auto* button3 = child<QToolButton>("SpeedButton3");
    ASSERT_NE(button3, nullptr);
    EXPECT_EQ(button3->geometry(), QRect(49, 8, 20, 20));
    EXPECT_EQ(child<QToolButton>("SpeedButton1")->geometry(), QRect(1, 8, 20, 21));
    EXPECT_EQ(child<QToolButton>("SpeedButton14")->geometry(), QRect(72, 56, 20, 20));
    EXPECT_EQ(child<QToolButton>("SpeedButton14")->text(), "14");

    QList<QAction*> items = app_->form2().popupMenu()->actions();
    // At least five, not exactly five: further items may follow, but these are found by position.
    // The scan test also triggers item 1 by its index, so a new item must not go in front of it.
    ASSERT_GE(items.size(), 5);
    EXPECT_EQ(items[0]->text(), "FilterProperty");
    EXPECT_EQ(items[1]->text(), "Автонастройка");
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), "Деинтерлейс");
    ASSERT_NE(items[3]->menu(), nullptr);
    QStringList modes;
    for (QAction* mode : items[3]->menu()->actions()) modes << mode->text();
    EXPECT_EQ(modes, QStringList({"Нет", "Удвоение строк", "Смешивание полей"}));
    EXPECT_EQ(items[4]->text(), "Сохранять пропорции");
    EXPECT_TRUE(items[4]->isCheckable());
}

TEST_F(Forms, NoCaptionIsClipped) {
    // Every text the panel shows fits the control it is drawn in.
    for (QAbstractButton* button : app_->form2().findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty()) continue;
        const int needed = button->fontMetrics().horizontalAdvance(button->text());
        // A check box draws its mark beside the caption, so 18 pixels come off its width: one 60
        // pixels wide leaves 42 for the text. Other buttons have their full width to use.
        const int room = qobject_cast<QCheckBox*>(button) ? button->width() - 18 : button->width();
        EXPECT_LE(needed, room) << button->objectName().toStdString() << " "
                                << button->text().toStdString();
    }
    QTabBar* tabs = app_->form2().pageControl()->tabBar();
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_LE(tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)),
                  tabs->tabRect(i).width());
}

TEST_F(Forms, CtrlTabPagesThroughTheModesWithWrapAround) {
    QTabWidget* pages = app_->form2().pageControl();
    auto* sizeBox = child<QComboBox>("");  // any control inside the panel
    QWidget* focus = sizeBox ? static_cast<QWidget*>(sizeBox) : &app_->form2();
    // The key goes to a control inside the panel where there is one, as it would with the focus
    // there, so the paging must work from within and not just on the panel itself. sendEvent
    // delivers at once, so the page can be checked as soon as press returns.
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(focus, &event);
    };
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_FALSE(app_->form1().isVisible());  // the switch to Radio ran
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages->currentIndex(), 2);
    // Qt reports Shift+Tab as its own key, Key_Backtab, so Key_Tab with the Shift modifier would
    // not be what a real keyboard sends.
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pages->currentIndex(), 1);
    // From page 1 the first press goes to page 2 and the second goes past the last page to page 0.
    press(Qt::Key_Tab, Qt::ControlModifier);
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages->currentIndex(), 0);  // wrapped
    EXPECT_TRUE(app_->form1().isVisible());
    EXPECT_TRUE(errors_.messages.empty());
}

TEST_F(Forms, ThePointerHidesOverTheVideoAfterRestingAndComesBackOnMovement) {
    TForm1& form1 = app_->form1();
    QWidget& video = form1.videoWidget();
    auto moveOver = [&] {
        QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), QPointF(20, 20), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&video, &move);
    };
    // Events are processed while the time passes, because the cursor is hidden by a timer that a
    // plain sleep would not let fire. Each pass takes at most about 5 ms, so the rest ends close
    // to the time asked for.
    auto restFor = [](int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    form1.setAutoHideCursor(30);
    moveOver();
    EXPECT_NE(video.cursor().shape(), Qt::BlankCursor);
    // Four times the delay of 30 ms, which leaves room for a slow machine.
    restFor(120);
    EXPECT_EQ(video.cursor().shape(), Qt::BlankCursor);
    moveOver();
    EXPECT_NE(video.cursor().shape(), Qt::BlankCursor);

    // The pointer is showing at this point, after the last movement, so the same rest as before
    // proves that a delay of 0 switches the hiding off.
    form1.setAutoHideCursor(0);  // never hides
    restFor(120);
    EXPECT_NE(video.cursor().shape(), Qt::BlankCursor);
}

TEST_F(Forms, TheWheelTunesOneStepPerWholeNotch) {
    app_->form2().pageControl()->setCurrentIndex(1);  // Radio: 64.00 MHz without CH.dat
    ASSERT_EQ(app_->state().CurrentFrequency, 6400);
    QWidget* led = app_->form2().findChild<LedLabel*>();
    ASSERT_NE(led, nullptr);
    const QPoint place(led->width() - 5, led->height() / 2);  // the 0.01 MHz digit
    // Wheel angles count 120 to a usual notch; finer wheels send smaller parts. The event is
    // delivered at once, so the frequency can be read after the call.
    auto turn = [&](int delta) {
        QWheelEvent wheel(place, led->mapToGlobal(place), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(led, &wheel);
    };
    // The rows run in order on one window, and the unused part of a notch carries over from row to
    // row. 90 gives nothing, 30 more makes 120 and one step, and 240 makes two. Then 60 is dropped
    // when the wheel turns back, leaving -30; -90 completes -120 and takes one step down, and two
    // notches back end at 6400.
    struct Case {
        std::vector<int> deltas;
        int32_t frequency;
    } cases[] = {
        {{30, 30, 30}, 6400},  // three quarters of a notch
        {{30}, 6401},          // the fourth quarter makes a notch
        {{240}, 6403},         // two notches in one event
        {{60, -30}, 6403},     // a turn back starts afresh: no notch either way
        {{-90}, 6402},         // a whole notch back
        {{-120, -120}, 6400},
    };
    for (const Case& c : cases) {
        for (int delta : c.deltas) turn(delta);
        EXPECT_EQ(app_->state().CurrentFrequency, c.frequency);
    }
}

TEST_F(Forms, TheScansProgressBoxCancelsInRussian) {
    QString cancel;
    // The timer is queued before the menu item is triggered, because the progress box has to be
    // caught while trigger() is still at work: the check below runs as soon as that call returns.
    // If no box is found, the assertion leaves only this lambda, and the empty text then fails the
    // last check as well.
    QTimer::singleShot(0, &app_->form2(), [&] {
        auto* box = app_->form2().findChild<QProgressDialog*>();
        ASSERT_NE(box, nullptr);
        // The caption is read before the cancel, after which the box may be gone.
        if (auto* button = box->findChild<QPushButton*>()) cancel = button->text();
        box->cancel();
    });
    app_->form2().popupMenu()->actions()[1]->trigger();  // "Автонастройка"
    EXPECT_EQ(cancel, "Отмена");
}

TEST(CardProblems, ACardThatCannotBeOpenedIsReportedOnceAndTheStartGoesOn) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "efir-card-problem-test";
    struct Case {
        std::vector<std::string> problems;
        std::vector<std::string> shown;
    } cases[] = {
        // --card named a device that could not be opened: that is the one box.
        {{"Cannot open /dev/video9: No such file or directory"},
         {"Cannot open /dev/video9: No such file or directory."}},
        // No card found without --card: the missing device is reported as it always was.
        {{}, {"Interface not supported.", "Interface not supported."}},
    };
    for (const Case& c : cases) {
        // The folder is emptied before each case, so nothing the previous start left there can
        // change what this one reports.
        std::filesystem::remove_all(folder);
        sim::SimConfig config = test::Harness::quietConfig();
        // Both cases run on a card without video inputs and differ only in the problems handed
        // over. A given problem is shown with a full stop added and takes the place of the two
        // interface messages.
        config.videoInputs = {};
        sim::SimTrace scratch;
        test::RecordingErrors errors{test::Log(scratch)};
        test::ScriptedFileDialog dialog;
        // The application is declared after the error recorder and the dialog it points to, so it
        // is destroyed before them.
        Application app(test::simBackends(config, c.problems),
                        ChannelFileLocation{folder / "CH.dat", folder / "exe" / "CH.dat"},
                        Services{&errors, &dialog, nullptr, {}});
        app.start();
        EXPECT_EQ(errors.messages, c.shown);
        EXPECT_TRUE(app.form2().isVisible());
        EXPECT_TRUE(app.form2().modeSwitchAttached());
    }
    std::filesystem::remove_all(folder);
}

// Closes a window from inside the running event loop, as the user does, and returns once the
// loop has ended.
void closeInEventLoop(QWidget& window) {
    // A refused close ends the loop too, so the test fails on what it checks instead of hanging.
    QTimer::singleShot(0, &window, [&window] {
        if (!window.close()) QApplication::exit(1);
    });
    // The timer is set before the loop starts, so the close runs inside it. That matters for a
    // refused close: QApplication::exit has no effect unless a loop is already running.
    QApplication::exec();
}

// The hint about a card without a sound device: on the standard error output at every start,
// in a box only on the first start with that card, which efir.conf then remembers.
TEST(CardHint, ABoxOnlyOnTheFirstStartWithACardAndTheStandardErrorOutputEveryTime) {
    // The process number keeps runs going on at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("efir-card-hint-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    const std::string hint = "The card has no sound device of its own: connect it.";
    // The rows are successive starts in one folder that is not emptied between them, so their
    // order matters: the second gets no box because the first left its card in efir.conf, and the
    // fourth shows that a different card in between does not push it out.
    struct Case {
        std::string card;
        bool box;
    } cases[] = {
        {"vivid (platform:vivid-000)", true},
        {"vivid (platform:vivid-000)", false},  // the same card again
        {"TV (PCI:0000:03:00.0)", true},        // another card
        {"vivid (platform:vivid-000)", false},  // the first one is still remembered
        {"TV (PCI:0000:04:00.0)", true},        // the same model in another slot
        {"A;B (usb-1)", true},                  // a name with efir.conf's separator in it
        {"A;B (usb-1)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        // Built anew for each start, since the application takes the backends over by move.
        Backends backends = test::simBackends(test::Harness::quietConfig());
        backends.firstStartHint = hint;
        backends.cardKey = c.card;
        sim::SimTrace scratch;
        test::RecordingErrors errors{test::Log(scratch)}, notices{test::Log(scratch)};
        test::ScriptedFileDialog dialog;
        testing::internal::CaptureStderr();
        {
            // The inner scope destroys the application before the captured output is fetched, so
            // what it says while closing is checked too.
            Application app(std::move(backends),
                            ChannelFileLocation{folder / "CH.dat", folder / "exe" / "CH.dat"},
                            Services{&errors, &dialog, nullptr, {}, &notices});
            app.start();
            EXPECT_TRUE(app.form2().isVisible());
            EXPECT_TRUE(app.form2().modeSwitchAttached());
            closeInEventLoop(app.form2());
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("efir: " + hint + "\n"), std::string::npos) << said;
        // The first and the last place found are the same, so the hint was said exactly once.
        EXPECT_EQ(said.find("efir: " + hint), said.rfind("efir: " + hint)) << said;
        // The notices recorder receives what would otherwise come up as a box, so the test can
        // count the boxes without having to dismiss one.
        EXPECT_EQ(notices.messages,
                  c.box ? std::vector<std::string>{hint} : std::vector<std::string>{});
        EXPECT_TRUE(errors.messages.empty());
    }
    std::ifstream conf(folder / "efir.conf");
    const std::string text{std::istreambuf_iterator<char>(conf), {}};
    // Each card is listed once, in the order first seen. The separator inside a name is stored as
    // a space: "A;B (usb-1)" becomes "A B (usb-1)", and the last row above shows that the card is
    // still recognised by it.
    EXPECT_NE(text.find("\nhint-shown-for=vivid (platform:vivid-000);TV (PCI:0000:03:00.0);"
                        "TV (PCI:0000:04:00.0);A B (usb-1)\n"),
              std::string::npos)
        << text;
    std::filesystem::remove_all(folder);
}

// The box does not hold the start up: it stands over the panel, which is ready behind it.
TEST(CardHint, TheBoxDoesNotWait) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("efir-hint-box-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    Backends backends = test::simBackends(test::Harness::quietConfig());
    backends.firstStartHint = "The card has no sound device of its own.";
    backends.cardKey = "vivid (platform:vivid-000)";
    sim::SimTrace scratch;
    test::RecordingErrors errors{test::Log(scratch)};
    test::ScriptedFileDialog dialog;
    testing::internal::CaptureStderr();
    // No notices service is passed here, unlike in the test above, so the hint comes up as a real
    // message box.
    Application app(std::move(backends),
                    ChannelFileLocation{folder / "CH.dat", folder / "exe" / "CH.dat"},
                    Services{&errors, &dialog, nullptr, {}});
    app.start();
    // Ends the capture; the text is dropped because the test above already checks it.
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(app.form2().modeSwitchAttached());
    // No event loop has run and nobody has answered the box, so reaching this line already shows
    // that start() did not wait for it.
    auto* box = app.form2().findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(box->text(), "The card has no sound device of its own.");
    // The check on the box itself is not enough: this one also rules out another modal window
    // blocking the panel.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    std::filesystem::remove_all(folder);
}

TEST_F(Forms, ClosingThePanelSavesThePictureTheUserSet) {
    // Both values lie inside the sliders' ranges, 0 to 10000 and 1 to 500; QSlider would clamp
    // others, and the file would then hold a different number.
    child<QSlider>("TrackBar1")->setValue(5000);  // brightness
    child<QSlider>("TrackBar3")->setValue(100);   // gamma
    closeInEventLoop(app_->form2());

    std::ifstream in(folder_ / "CH.dat", std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(bytes.size(), 428u);
    // Copies four bytes out, since the vector's data carries no alignment promise for an int32_t.
    // The size asserted above keeps it in bounds: the furthest read covers bytes 416 to 419 of
    // 428.
    auto at = [&](int offset) {
        int32_t value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    EXPECT_EQ(at(408), 5000);
    EXPECT_EQ(at(416), 100);
    EXPECT_TRUE(errors_.messages.empty());
}

// Searches depth first and returns the first item with the caption, checking an item itself before
// its submenu, so a caption used here should occur once in the whole menu. The tests use the
// result without a null check, so the caption must exist.
QAction* menuItem(QMenu* menu, const QString& text) {
    for (QAction* item : menu->actions()) {
        if (item->text() == text) return item;
        if (item->menu())
            if (QAction* inner = menuItem(item->menu(), text)) return inner;
    }
    return nullptr;
}

// The simulated card starts with no deinterlacing and a stretched picture; what the user picks
// is in the settings file after the close and in the menu at the next start.
TEST_F(Forms, PictureSettingsChosenFromTheMenuAreKeptForTheNextRun) {
    QMenu* menu = app_->form2().popupMenu();
    EXPECT_TRUE(menuItem(menu, "Нет")->isChecked());
    EXPECT_FALSE(menuItem(menu, "Сохранять пропорции")->isChecked());

    EXPECT_TRUE(menuItem(menu, "Компактный")->isChecked());
    menuItem(menu, "Смешивание полей")->trigger();
    menuItem(menu, "Сохранять пропорции")->trigger();
    menuItem(menu, "Архив")->trigger();
    // Picking another choice of the same group has to take the mark off the default.
    EXPECT_FALSE(menuItem(menu, "Нет")->isChecked());
    EXPECT_FALSE(menuItem(menu, "Компактный")->isChecked());
    closeInEventLoop(app_->form2());
    // The first application is gone before the file is read and before a second one opens the same
    // folder.
    app_.reset();

    std::ifstream in(folder_ / "efir.conf");
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // The whole text is compared, so an added key or a changed order fails here and in the next
    // test. The file holds fixed English words, not the captions: "Архив" is saved as archive.
    EXPECT_EQ(text,
              "deinterlace=field-blend\nkeep-aspect-ratio=yes\nshow-channel=no\n"
              "record-format=archive\nlanguage=ru\n");

    sim::SimConfig config = test::Harness::quietConfig();
    // The new simulated card starts from the same quiet configuration, so the marks checked below
    // can only come from the settings file.
    Application next(test::simBackends(config),
                     ChannelFileLocation{folder_ / "CH.dat", folder_ / "exe" / "CH.dat"},
                     Services{&errors_, &dialog_, nullptr, {}});
    next.start();
    EXPECT_TRUE(menuItem(next.form2().popupMenu(), "Смешивание полей")->isChecked());
    EXPECT_TRUE(menuItem(next.form2().popupMenu(), "Сохранять пропорции")->isChecked());
    EXPECT_TRUE(menuItem(next.form2().popupMenu(), "Архив")->isChecked());
    EXPECT_TRUE(errors_.messages.empty());
}

// Without a settings file the first close writes one with every key, so the user finds them.
TEST_F(Forms, TheFirstCloseWritesTheSettingsFileWithEveryKey) {
    ASSERT_FALSE(std::filesystem::exists(folder_ / "efir.conf"));
    closeInEventLoop(app_->form2());
    app_.reset();
    std::ifstream in(folder_ / "efir.conf");
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // There is no hint-shown-for line here; the CardHint test gets one after it has set a hint and
    // a card key.
    EXPECT_EQ(text,
              "deinterlace=none\nkeep-aspect-ratio=no\nshow-channel=no\nrecord-format=compact\n"
              "language=ru\n");
}

TEST_F(Forms, ClosingTheVideoWindowOnThePlayPageDoesNotSwitchToTv) {
    app_->form2().pageControl()->setCurrentIndex(2);  // the file dialog is cancelled
    ASSERT_TRUE(app_->form1().isVisible());
    // The video window is closed here, not the panel, so this is the way out that could pass
    // through a page change.
    closeInEventLoop(app_->form1());

    EXPECT_EQ(app_->form2().pageControl()->currentIndex(), 2);
    EXPECT_EQ(app_->state().TvTuner, nullptr);  // released, and not taken again by a new graph
}

// Where there is no desktop display (Wayland without XWayland), "DeskTop" stays off through the
// mode changes that enable it and says why, and a double-click goes full screen and back.
TEST_F(Forms, WithoutADesktopDisplayDeskTopStaysOffAndTheVideoComesBack) {
    auto* desktop = child<QCheckBox>("");  // the panel's one check box
    ASSERT_NE(desktop, nullptr);
    // Checked beforehand, so that the last check proves the mark was cleared; on a box never
    // checked it would prove nothing.
    desktop->setChecked(true);
    app_->form2().disableDesktop();
    EXPECT_EQ(desktop->toolTip(), "Рабочий стол недоступен в Wayland без XWayland");
    QTabWidget* pages = app_->form2().pageControl();
    // Going to Radio and back runs the mode switch both ways; a single disabling that the switch
    // could undo would not pass.
    pages->setCurrentIndex(1);
    pages->setCurrentIndex(0);  // the switch back to TV enables the check box where it can
    EXPECT_FALSE(desktop->isEnabled());
    EXPECT_FALSE(desktop->isChecked());

    TForm1& form1 = app_->form1();
    form1.toggleFullScreen();
    EXPECT_TRUE(form1.fullScreenActive());
    form1.toggleFullScreen();
    EXPECT_FALSE(form1.fullScreenActive());
    EXPECT_FALSE(form1.desktopActive());
    // The video widget has to be back in its own window, not left behind in the full-screen one.
    EXPECT_EQ(form1.videoWidget().parentWidget(), &form1);
    EXPECT_TRUE(errors_.messages.empty());
}

TEST_F(Forms, TheFullScreenWindowRefusesACloseRequest) {
    TForm1& form1 = app_->form1();
    form1.showFullScreen(0);
    QWidget* full = form1.displayWindow();
    ASSERT_NE(full, nullptr);
    // close() returns false when the window ignores the close event; the two checks after it make
    // sure the refusal left the full-screen state as it was.
    EXPECT_FALSE(full->close());
    EXPECT_TRUE(full->isVisible());
    EXPECT_TRUE(form1.fullScreenActive());
    // Full screen is left by the form's own call, since closing the window is refused, and the
    // fixture then ends from the ordinary windowed state.
    form1.showInWindow();
}

}  // namespace
}  // namespace efir

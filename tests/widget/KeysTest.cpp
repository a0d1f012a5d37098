#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/sim/SimCard.h"
#include "support/FakeMixer.h"
#include "support/Fakes.h"
#include "support/FileSizeLimit.h"
#include "support/RunningForms.h"
#include "ui/Application.h"
#include "ui/Form1.h"
#include "ui/Form2.h"
#include "ui/KeysWindow.h"
#include "ui/OnScreenText.h"
#include "ui/Screenshot.h"
#include "ui/VideoWidget.h"

namespace efir {
namespace {

namespace fs = std::filesystem;

// The real forms over a quiet simulated card whose sound server is the test's.
class Keys : public test::RunningForms {
  protected:
    Keys() : RunningForms("keys") { start(); }
    void start() override {
        Backends backends = test::simBackends(test::Harness::quietConfig());
        auto mixer = std::make_unique<test::FakeMixer>();
        mixer_ = mixer.get();
        backends.mixer = std::move(mixer);
        backends.stationName = [](int32_t channel) {
            return channel == 6 ? std::string("NTV") : std::string();
        };
        RunningForms::start(std::move(backends));
    }
    // The function keys are the panel's application-wide shortcuts; the real key path is
    // driven end to end under Xvfb.
    QAction* shortcut(Qt::Key key) {
        for (QAction* action : form2().actions())
            if (action->shortcut() == QKeySequence(key) &&
                action->shortcutContext() == Qt::ApplicationShortcut)
                return action;
        ADD_FAILURE() << "no shortcut for key " << key;
        return new QAction(&form2());
    }
    static void type(QWidget* window, Qt::Key key, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(window, &press);
    }
    TForm1& form1() { return app_->form1(); }
    TForm2& form2() { return app_->form2(); }
    QToolButton* channelButton(int n) {
        return form2().findChild<QToolButton*>(QString("SpeedButton%1").arg(n));
    }

    test::FakeMixer* mixer_ = nullptr;
};

// "Запись" and Ctrl+R, in every window, on the pages that record: the TV page records the
// picture into the recordings folder, the Play page nothing.
TEST_F(Keys, RecordingStartsAndStopsFromTheItemOrCtrlRAndNotOnThePlayPage) {
    QAction* record = form2().recordItem();
    EXPECT_TRUE(record->isCheckable());
    EXPECT_EQ(record->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(record->shortcutContext(), Qt::ApplicationShortcut);
    EXPECT_TRUE(record->isEnabled());

    static_cast<sim::SimCard&>(app_->context().driver).produceFrame();
    record->trigger();
    EXPECT_TRUE(record->isChecked());
    EXPECT_TRUE(app_->recording().recording());
    EXPECT_TRUE(form1().onScreenText().recordingLine().startsWith("● REC 00:00:0"));
    record->trigger();
    EXPECT_FALSE(record->isChecked());
    EXPECT_TRUE(form1().onScreenText().recordingLine().isEmpty());
    ASSERT_TRUE(std::filesystem::exists(folder_ / "recordings"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_ / "recordings"), {}), 1);

    form2().pageControl()->setCurrentIndex(TuneModePlay);  // the file dialog is cancelled
    EXPECT_FALSE(record->isEnabled());
    form2().pageControl()->setCurrentIndex(TuneModeRadio);
    EXPECT_TRUE(record->isEnabled());
    EXPECT_TRUE(errors_.messages.empty());
}

TEST_F(Keys, EfirsItemsFollowTheCardsTwoAfterASeparator) {
    QStringList texts;
    for (QAction* item : form2().popupMenu()->actions())
        texts << (item->isSeparator() ? "-" : item->text());
    EXPECT_EQ(texts,
              QStringList({"FilterProperty", "Автонастройка", "-", "Деинтерлейс",
                           "Сохранять пропорции", "Без звука", "Показывать канал", "Снимок",
                           "Запись", "Формат записи", "Станции", "Звук", "Язык / Language"}));
    EXPECT_TRUE(form2().muteItem()->isCheckable());
    // "Станции" on the Radio page only.
    QAction* stations = *(form2().popupMenu()->actions().end() - 3);
    for (int page : {0, 1, 2, 0}) {
        form2().pageControl()->setCurrentIndex(page);
        EXPECT_EQ(stations->isVisible(), page == 1) << page;
    }
    EXPECT_TRUE(form2().showChannelItem()->isCheckable());
    EXPECT_FALSE(form2().screenshotItem()->isCheckable());
}

// F11 goes into full screen and back from any window; Esc, in the full-screen window or the
// panel, only leaves it, and the keys typed in the full-screen window act as in the video window.
TEST_F(Keys, F11AndEscLeaveFullScreenAndTheFullScreenWindowTakesTheVideoKeys) {
    app_->state().ChannelTable[0] = 1;
    app_->state().ChannelTable[1] = 6;
    app_->state().ChannelCount = 2;
    app_->state().CurrentChannel = 1;

    shortcut(Qt::Key_F11)->trigger();
    ASSERT_TRUE(form1().fullScreenActive());
    QWidget* full = form1().displayWindow();
    ASSERT_NE(full, nullptr);
    type(full, Qt::Key_A, "a");
    EXPECT_EQ(app_->state().CurrentChannel, 2);
    type(full, Qt::Key_Escape, "\x1b");
    EXPECT_FALSE(form1().fullScreenActive());
    EXPECT_EQ(form1().displayWindow(), nullptr);

    shortcut(Qt::Key_F11)->trigger();  // from the panel too
    ASSERT_TRUE(form1().fullScreenActive());
    shortcut(Qt::Key_F11)->trigger();
    EXPECT_FALSE(form1().fullScreenActive());
    shortcut(Qt::Key_F11)->trigger();
    ASSERT_TRUE(form1().fullScreenActive());
    type(&form2(), Qt::Key_Escape, "\x1b");  // Esc in the panel too
    EXPECT_FALSE(form1().fullScreenActive());
    type(&form2(), Qt::Key_Escape, "\x1b");  // not in full screen: nothing
    EXPECT_FALSE(form1().fullScreenActive());

    type(&form1(), Qt::Key_Escape, "\x1b");  // not in full screen: nothing
    EXPECT_FALSE(form1().fullScreenActive());
    EXPECT_TRUE(form1().isVisible());
    EXPECT_EQ(app_->state().CurrentChannel, 2);
    EXPECT_TRUE(errors_.messages.empty());
}

TEST_F(Keys, EscLeavesTheDesktopDisplayAlone) {
    form2().setCheckBox1Checked(true);
    shortcut(Qt::Key_F11)->trigger();  // as a double-click: onto the desktop
    ASSERT_TRUE(form1().desktopActive());
    type(form1().displayWindow(), Qt::Key_Escape, "\x1b");
    EXPECT_TRUE(form1().desktopActive());
    type(&form2(), Qt::Key_Escape, "\x1b");
    EXPECT_TRUE(form1().desktopActive());
    form1().showInWindow();
}

TEST_F(Keys, TheMuteItemAndF9SetTheServersMuteAndFollowItsChanges) {
    QAction* mute = form2().muteItem();
    EXPECT_TRUE(mute->isEnabled());
    EXPECT_FALSE(mute->isChecked());

    mixer_->muteElsewhere(true);  // pactl set-sink-mute … 1
    EXPECT_TRUE(mute->isChecked());
    mixer_->muteElsewhere(false);
    EXPECT_FALSE(mute->isChecked());

    mixer_->level = 30000;
    shortcut(Qt::Key_F9)->trigger();
    EXPECT_TRUE(mixer_->muted);
    EXPECT_TRUE(mute->isChecked());
    mute->trigger();
    EXPECT_FALSE(mixer_->muted);
    EXPECT_FALSE(mute->isChecked());
    EXPECT_EQ(mixer_->muteWrites, 2);
    // The volume is neither written nor moved by the mute.
    EXPECT_EQ(mixer_->volumeWrites, 0);
    EXPECT_EQ(mixer_->level, 30000);
}

TEST_F(Keys, TheChannelShowsAfterAChangeOnlyWhenTurnedOnAndTheChoiceIsKept) {
    auto& state = app_->state();
    state.ChannelTable[0] = 27;
    state.ChannelTable[1] = 6;
    state.ChannelCount = 2;
    OnScreenText& osd = form1().onScreenText();

    channelButton(2)->click();
    EXPECT_FALSE(osd.isShown());  // off by default

    form2().showChannelItem()->trigger();
    channelButton(2)->click();
    EXPECT_TRUE(osd.isShown());
    EXPECT_EQ(osd.text(), "2 · R6 · NTV");
    type(&form1(), Qt::Key_A, "a");  // wraps to the first
    EXPECT_EQ(osd.text(), "1 · 27");
    channelButton(5)->click();  // a button past the list: a position without a channel
    EXPECT_EQ(osd.text(), "5");
    EXPECT_EQ(osd.parent(), &form1().videoWidget());  // goes along into full screen

    closeAndStartAgain();
    EXPECT_TRUE(form2().showChannelItem()->isChecked());
    std::ifstream in(folder_ / "efir.conf");
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("show-channel=yes\n"), std::string::npos) << text;
}

TEST_F(Keys, F1OpensAndClosesTheKeysWindowAndEscClosesIt) {
    KeysWindow* keys = form2().keysWindow();
    EXPECT_FALSE(keys->isVisible());
    shortcut(Qt::Key_F1)->trigger();
    ASSERT_TRUE(keys->isVisible());
    EXPECT_EQ(keys->windowTitle(), "Клавиши");
    shortcut(Qt::Key_F1)->trigger();
    EXPECT_FALSE(keys->isVisible());
    shortcut(Qt::Key_F1)->trigger();
    type(keys, Qt::Key_Escape, "\x1b");
    EXPECT_FALSE(keys->isVisible());
}

class Screenshots : public ::testing::Test {
  protected:
    Screenshots() { QDir(base_).removeRecursively(); }
    ~Screenshots() override { QDir(base_).removeRecursively(); }
    const QString base_ = QDir::temp().filePath(QString("efir-shots-%1").arg(::getpid()));
    const QString folder_ = base_ + "/new";
    const QDateTime when_{QDate(2026, 12, 15), QTime(10, 45, 12)};
};

TEST_F(Screenshots, SavedByDateAndTimeIntoAFolderMadeForThemWithoutOverwriting) {
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    picture.setPixel(3, 2, qRgb(250, 0, 5));

    const QString first = saveScreenshot(picture, folder_, when_);
    EXPECT_EQ(first, folder_ + "/efir-2026-12-15-104512.png");
    const QString second = saveScreenshot(picture, folder_, when_);
    EXPECT_EQ(second, folder_ + "/efir-2026-12-15-104512-2.png");
    EXPECT_EQ(screenshotPath(folder_, when_), folder_ + "/efir-2026-12-15-104512-3.png");

    const QImage saved(second, "PNG");
    ASSERT_EQ(saved.size(), picture.size());
    EXPECT_EQ(saved.pixel(0, 0), qRgb(10, 200, 30));
    EXPECT_EQ(saved.pixel(3, 2), qRgb(250, 0, 5));
}

TEST_F(Screenshots, NoPictureOrNoPlaceSaysSoAndSavesNothing) {
    EXPECT_EQ(saveScreenshot(QImage(), folder_, when_), "Нет изображения: снимок не сделан");
    EXPECT_FALSE(QDir(folder_).exists());

    QDir().mkpath(base_);
    QFile blocker(folder_);  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::white);
    EXPECT_TRUE(
        saveScreenshot(picture, folder_, when_).startsWith("Не удалось сохранить снимок: "));
}

// A picture cut short, by a full disk here, is not left under the screenshot's name, where a
// viewer (or the user) would take it for the picture.
TEST_F(Screenshots, AWriteCutShortLeavesNoPartPictureBehind) {
    QImage picture(200, 200, QImage::Format_RGB32);
    std::mt19937 noise(7);  // which PNG cannot squeeze under the limit
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, noise());
    QDir().mkpath(folder_);
    QString said;
    {
        const test::FileSizeLimit limit(4096);
        said = saveScreenshot(picture, folder_, when_);
    }
    EXPECT_TRUE(said.startsWith("Не удалось сохранить снимок: ")) << said.toStdString();
    EXPECT_EQ(QDir(folder_).entryList(QDir::Files), QStringList());
}

TEST_F(Keys, F12WithoutAPictureSaysSoOverTheVideo) {
    // The quiet card's frames come only when asked for, so the video is black.
    ASSERT_TRUE(form1().videoWidget().picture().isNull());
    shortcut(Qt::Key_F12)->trigger();
    EXPECT_TRUE(form1().onScreenText().isShown());
    EXPECT_EQ(form1().onScreenText().text(), "Нет изображения: снимок не сделан");
}

}  // namespace
}  // namespace efir

// "Звук" in the panel's popup menu over the real forms and a simulated card whose stations send
// mono (6), two languages (8) and stereo (11): shown on the TV page only, its items as the
// channel carries them, the tuner's mode checked, the user's choice kept for the next run.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/sim/SimCard.h"
#include "support/Fakes.h"
#include "support/RunningForms.h"
#include "ui/Application.h"
#include "ui/Form1.h"
#include "ui/Form2.h"
#include "ui/OnScreenText.h"

namespace efir {
namespace {

class SoundMenu : public test::RunningForms {
  protected:
    SoundMenu() : RunningForms("sound-menu") {}
    void start() override { start(0); }
    // lockMilliseconds: how long the card takes to report a channel's sound.
    void start(int lockMilliseconds, bool tuner = true) {
        sim::SimConfig config = test::Harness::quietConfig();
        config.tvStations = {
            {6, "A", sim::kMonoSound}, {8, "B", sim::kTwoLanguages}, {11, "C", sim::kStereoSound}};
        config.soundLockMilliseconds = lockMilliseconds;
        if (!tuner) config.tuners.clear();
        RunningForms::start(test::simBackends(config));
        auto& state = app_->state();
        state.ChannelTable[0] = 6;
        state.ChannelTable[1] = 8;
        state.ChannelTable[2] = 11;
        state.ChannelCount = 3;
    }
    TForm2& form2() { return app_->form2(); }
    QMenu* sound() { return form2().soundMenu(); }
    void select(int position) {
        form2().findChild<QToolButton*>(QString("SpeedButton%1").arg(position))->click();
    }
    // The items the user can pick, and the one checked ("" for none).
    QStringList enabled() {
        QStringList texts;
        for (QAction* item : sound()->actions())
            if (item->isEnabled()) texts << item->text();
        return texts;
    }
    QString checked() {
        for (QAction* item : sound()->actions())
            if (item->isChecked()) return item->text();
        return {};
    }
    QAction* item(const QString& text) {
        for (QAction* each : sound()->actions())
            if (each->text() == text) return each;
        return nullptr;
    }
    bool waitFor(const std::function<bool()>& done, int milliseconds) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < milliseconds)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
};

TEST_F(SoundMenu, ItemsFollowTheChannelAndTheChoiceIsKeptForItsChannel) {
    start();
    ASSERT_NE(sound(), nullptr);
    QStringList texts;
    for (QAction* each : sound()->actions()) texts << each->text();
    EXPECT_EQ(texts, QStringList({"Моно", "Стерео", "Язык 1", "Язык 2", "Язык 1 + 2"}));
    EXPECT_TRUE(sound()->menuAction()->isVisible());
    EXPECT_TRUE(sound()->menuAction()->isEnabled());

    const struct {
        int position;
        QStringList enabled;
        QString checked;
    } channels[] = {{3, {"Моно", "Стерео"}, "Стерео"},
                    {2, {"Язык 1", "Язык 2", "Язык 1 + 2"}, "Язык 1"},
                    {1, {"Моно"}, "Моно"}};
    for (const auto& c : channels) {
        select(c.position);
        EXPECT_EQ(enabled(), c.enabled) << c.position;
        EXPECT_EQ(checked(), c.checked) << c.position;
    }

    select(2);
    item("Язык 2")->trigger();
    EXPECT_EQ(checked(), "Язык 2");
    select(3);
    EXPECT_EQ(checked(), "Стерео");
    select(2);
    EXPECT_EQ(checked(), "Язык 2");

    // Only the TV page has it: elsewhere the tuner serves the radio or nothing.
    QTabWidget* pages = form2().pageControl();
    pages->setCurrentIndex(TuneModeRadio);
    EXPECT_FALSE(sound()->menuAction()->isVisible());
    pages->setCurrentIndex(TuneModePlay);
    EXPECT_FALSE(sound()->menuAction()->isVisible());
    pages->setCurrentIndex(TuneModeTV);
    EXPECT_TRUE(sound()->menuAction()->isVisible());
    EXPECT_EQ(checked(), "Язык 2");  // the return to TV tunes channel 8 again

    closeAndStartAgain();
    std::ifstream in(folder_ / "efir.conf");
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("tv-sound=8:lang2\n"), std::string::npos) << text;
    select(2);
    EXPECT_EQ(checked(), "Язык 2");
    select(3);
    EXPECT_EQ(checked(), "Стерео");
    EXPECT_TRUE(errors_.messages.empty());
}

// The card tells a channel's sound only a while after the tune: the items and the channel's
// box catch up without the user doing anything.
TEST_F(SoundMenu, ASoundReportedLateIsReadAgainAfterTheTune) {
    start(300);
    form2().showChannelItem()->trigger();
    select(2);
    EXPECT_EQ(enabled(), QStringList());
    OnScreenText& osd = app_->form1().onScreenText();
    EXPECT_EQ(osd.text(), "2 · R8");
    ASSERT_TRUE(waitFor([this] { return checked() == "Язык 1"; }, 2000));
    EXPECT_EQ(enabled(), QStringList({"Язык 1", "Язык 2", "Язык 1 + 2"}));
    EXPECT_EQ(osd.text(), "2 · R8 · 2 языка");
    select(3);
    ASSERT_TRUE(waitFor([this] { return checked() == "Стерео"; }, 2000));
    EXPECT_EQ(osd.text(), "3 · R11 · стерео");
}

TEST_F(SoundMenu, IsDisabledWithoutATuner) {
    start(0, false);
    EXPECT_TRUE(sound()->menuAction()->isVisible());
    EXPECT_FALSE(sound()->menuAction()->isEnabled());
}

}  // namespace
}  // namespace efir

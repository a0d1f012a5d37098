// The station's name and RadioText on the Radio page, under the frequency display: they come
// with the station, go at once with another frequency, and a RadioText wider than the page
// scrolls.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTabWidget>

#include "radio/RadioPanel.h"
#include "radio/TuneRadio.h"
#include "support/RunningForms.h"
#include "ui/Form2.h"
#include "ui/LedLabel.h"
#include "ui/ScrollingText.h"

namespace efir {
namespace {

class RadioStation : public test::RunningForms {
  protected:
    RadioStation() : RunningForms("station") { start(); }
    TForm2& form2() { return app_->form2(); }
    // As a wheel notch or an arrow key tunes: TuneRadio, then the display.
    void tune(int32_t frequency) {
        Context& ctx = app_->context();
        TuneRadio(ctx.state, ctx.driver.deviceIo(), frequency);
        LabelPaint(ctx);
    }
};

TEST_F(RadioStation, TheNameAndRadioTextShowUnderTheDisplayAndGoWithTheFrequency) {
    form2().pageControl()->setCurrentIndex(1);
    QApplication::processEvents();
    tune(8830);
    EXPECT_EQ(form2().stationNameLabel()->text(), "RETRO FM");
    EXPECT_EQ(form2().radioTextLine()->text(),
              "The best of the eighties and nineties on Retro FM 88.3");
    EXPECT_TRUE(form2().radioTextLine()->scrolling());  // wider than the page

    // The display keeps its place and size; the lines sit below it, above the recording's.
    auto* led = form2().findChild<LedLabel*>();
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(led->geometry(), QRect(4, 4, 115, 30));
    EXPECT_GE(form2().stationNameLabel()->y(), led->geometry().bottom());
    EXPECT_LE(form2().radioTextLine()->geometry().bottom(), form2().recordingLabel()->y());

    tune(10660);
    EXPECT_EQ(form2().stationNameLabel()->text(), "RECORD");
    // Between stations nothing comes, and what the last one said is gone at once.
    tune(9500);
    EXPECT_EQ(form2().stationNameLabel()->text(), "");
    EXPECT_EQ(form2().radioTextLine()->text(), "");
    EXPECT_FALSE(form2().radioTextLine()->scrolling());
}

TEST_F(RadioStation, AShortRadioTextStandsStill) {
    form2().radioTextLine()->setText("News");
    EXPECT_FALSE(form2().radioTextLine()->scrolling());
}

}  // namespace
}  // namespace efir

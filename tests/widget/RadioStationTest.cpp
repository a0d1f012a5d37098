// The station's name and RadioText on the Radio page, under the frequency display: they come
// with the station, go at once with another frequency, and a RadioText wider than the page
// scrolls.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <fstream>
#include <iterator>
#include <vector>

#include "radio/RadioPanel.h"
#include "radio/TuneRadio.h"
#include "support/RunningForms.h"
#include "ui/Form2.h"
#include "ui/LedLabel.h"
#include "ui/ScrollingText.h"
#include "ui/StationsMenu.h"

namespace efir {
namespace {

class RadioStation : public test::RunningForms {
  protected:
    RadioStation() : RunningForms("station") { start(); }
    TForm2& form2() { return app_->form2(); }
    void toRadio() {
        form2().pageControl()->setCurrentIndex(1);
        QApplication::processEvents();
    }
    // An item of "Станции" by its text, as the menu shows it now.
    QAction* item(const QString& text) {
        QMenu* menu = form2().stationsMenu()->menu();
        emit menu->aboutToShow();
        for (QAction* action : menu->actions())
            if (action->text() == text) return action;
        ADD_FAILURE() << "no item " << text.toStdString();
        return new QAction(menu);
    }
    QStringList stationItems() {
        QMenu* menu = form2().stationsMenu()->menu();
        emit menu->aboutToShow();
        QStringList items;
        bool below = false;
        for (QAction* action : menu->actions()) {
            if (below) items << (action->isChecked() ? "*" : "") + action->text();
            below = below || action->isSeparator();
        }
        return items;
    }
    // A seek runs on the panel's timer until it stops.
    void seekWith(const QString& text) {
        item(text)->trigger();
        QElapsedTimer waited;
        waited.start();
        while (form2().stationsMenu()->seeking() && waited.elapsed() < 10000)
            QApplication::processEvents();
        EXPECT_FALSE(form2().stationsMenu()->seeking());
    }
    std::vector<char> channelFile() {
        std::ifstream in(folder_ / "CH.dat", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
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

TEST_F(RadioStation, SeekUpAndDownStopOnTheNextStationAndTheDisplayFollows) {
    toRadio();
    tune(10190);
    seekWith("Поиск вверх");
    EXPECT_EQ(app_->state().CurrentFrequency, 10660);
    EXPECT_EQ(form2().ledCaption(), "106.60");
    EXPECT_EQ(form2().stationNameLabel()->text(), "RECORD");

    tune(10000);
    seekWith("Поиск вниз");
    EXPECT_EQ(app_->state().CurrentFrequency, 8830);
    EXPECT_EQ(form2().ledCaption(), " 88.30");
}

TEST_F(RadioStation, StoredUnderTheRdsNameElseTheFrequencyAndRemovedWhenTuned) {
    toRadio();
    tune(9500);
    EXPECT_FALSE(item("Удалить станцию")->isEnabled());
    item("Запомнить станцию")->trigger();
    tune(8830);
    item("Запомнить станцию")->trigger();
    EXPECT_EQ(stationItems(), QStringList({"*RETRO FM", "95.00"}));

    // Choosing one tunes it, as the arrow keys do.
    item("95.00")->trigger();
    EXPECT_EQ(app_->state().CurrentFrequency, 9500);
    EXPECT_EQ(form2().ledCaption(), " 95.00");
    EXPECT_EQ(stationItems(), QStringList({"RETRO FM", "*95.00"}));
    ASSERT_TRUE(item("Удалить станцию")->isEnabled());
    item("Удалить станцию")->trigger();
    EXPECT_EQ(stationItems(), QStringList({"RETRO FM"}));
    EXPECT_FALSE(item("Удалить станцию")->isEnabled());
}

TEST_F(RadioStation, FindAllStoresEveryStationSurvivesARestartAndLeavesChDatAlone) {
    toRadio();
    tune(9500);
    closeAndStartAgain();
    const std::vector<char> before = channelFile();
    ASSERT_EQ(before.size(), 428u);

    toRadio();
    EXPECT_EQ(app_->state().CurrentFrequency, 9500);
    item("Найти все станции")->trigger();
    const QStringList all{"RETRO", "MAYAK", "RETRO FM", "EUROPA+", "RECORD"};
    EXPECT_EQ(stationItems(), all);
    EXPECT_EQ(app_->state().CurrentFrequency, 9500);  // back where it was

    closeAndStartAgain();
    toRadio();
    EXPECT_EQ(stationItems(), all);
    // The stations live in efir.conf: CH.dat is the same to the byte.
    EXPECT_EQ(channelFile(), before);
}

TEST_F(RadioStation, CancelledFindAllKeepsTheStationsAsTheyWere) {
    toRadio();
    tune(10170);
    item("Запомнить станцию")->trigger();
    tune(9500);
    QTimer::singleShot(0, &form2(), [this] {
        auto* box = form2().findChild<QProgressDialog*>();
        ASSERT_NE(box, nullptr);
        auto* cancel = box->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), "Отмена");
        box->cancel();
    });
    item("Найти все станции")->trigger();
    EXPECT_EQ(stationItems(), QStringList({"EUROPA+"}));
    EXPECT_EQ(app_->state().CurrentFrequency, 9500);
}

TEST_F(RadioStation, AShortRadioTextStandsStill) {
    form2().radioTextLine()->setText("News");
    EXPECT_FALSE(form2().radioTextLine()->scrolling());
}

}  // namespace
}  // namespace efir

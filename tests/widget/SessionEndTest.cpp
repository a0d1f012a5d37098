// A session that ends without a close (a logout through the session manager, the X server going
// away) writes CH.dat with the bytes the panel's close would write at that moment.

#include <gtest/gtest.h>

#include <QApplication>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <fstream>
#include <vector>

#include "radio/TuneRadio.h"
#include "support/RunningForms.h"
#include "ui/Form2.h"

namespace efir {
namespace {

class SessionEnd : public test::RunningForms {
  protected:
    SessionEnd() : RunningForms("session-end") { start(); }
    std::vector<char> channelFile() {
        std::ifstream in(folder_ / "CH.dat", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(SessionEnd, TheSessionsSaveWritesWhatTheCloseWrites) {
    for (int page : {0, 1, 2}) {
        SCOPED_TRACE(page);
        if (page > 0) start();  // the close below ended the previous run
        app_->form2().findChild<QSlider*>("TrackBar1")->setValue(5000);  // brightness
        app_->state().CurrentChannel = 3;
        app_->form2().pageControl()->setCurrentIndex(page);
        if (page == 1) {
            ASSERT_TRUE(TuneRadio(app_->state(), app_->context().driver.deviceIo(), 9020));
        }

        app_->saveAtSessionEnd();
        const std::vector<char> atSessionEnd = channelFile();
        ASSERT_EQ(atSessionEnd.size(), 428u);
        EXPECT_EQ(atSessionEnd[400], 3);
        std::filesystem::remove(folder_ / "CH.dat");
        // Nothing else changed: the windows are where they were.
        EXPECT_EQ(app_->form2().pageControl()->currentIndex(), page);

        QTimer::singleShot(0, &app_->form2(), [this] {
            if (!app_->form2().close()) QApplication::exit(1);
        });
        QApplication::exec();
        EXPECT_EQ(channelFile(), atSessionEnd);
        EXPECT_TRUE(errors_.messages.empty());
        app_.reset();
    }
}

}  // namespace
}  // namespace efir

#pragma once
// The real forms over a simulated card, with the error report recorded, in a folder of this
// process's own: ctest runs the tests of a fixture side by side. For the widget tests only (it
// needs the Qt forms, which the unit tests do not link).

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "support/Fakes.h"
#include "ui/Application.h"
#include "ui/Form2.h"

namespace efir::test {

class RunningForms : public ::testing::Test {
  protected:
    // `name` tells the fixture's folder from those of the others.
    explicit RunningForms(const std::string& name)
        : folder_(std::filesystem::temp_directory_path() /
                  ("efir-" + name + "-test-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(folder_);
    }
    ~RunningForms() override {
        app_.reset();
        std::filesystem::remove_all(folder_);
    }
    // Starts the program over these backends, its channel file in the fixture's folder.
    void start(Backends backends) {
        app_ = std::make_unique<Application>(
            std::move(backends),
            ChannelFileLocation{folder_ / "CH.dat", folder_ / "exe" / "CH.dat"},
            Services{&errors_, &dialog_, nullptr, folder_ / "recordings"});
        app_->start();
        QApplication::processEvents();
    }
    // Over a quiet simulated card.
    virtual void start() { start(simBackends(Harness::quietConfig())); }
    // Closes the panel as a user does, then starts the program again with start(), as the
    // fixture defines it.
    void closeAndStartAgain() {
        QTimer::singleShot(0, &app_->form2(), [this] {
            if (!app_->form2().close()) QApplication::exit(1);
        });
        QApplication::exec();
        app_.reset();
        start();
    }

    std::filesystem::path folder_;
    sim::SimTrace scratch_;
    RecordingErrors errors_{Log(scratch_)};
    ScriptedFileDialog dialog_;  // cancelled
    std::unique_ptr<Application> app_;
};

}  // namespace efir::test

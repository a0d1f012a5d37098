#pragma once
// The real forms over a simulated card, with the error report recorded, in a folder of this
// process's own: ctest runs the tests of a fixture side by side. For the widget tests only (it
// needs the Qt forms, which the unit tests do not link).

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "support/Fakes.h"
#include "ui/Application.h"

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
    void start() { start(simBackends(Harness::quietConfig())); }

    std::filesystem::path folder_;
    sim::SimTrace scratch_;
    RecordingErrors errors_{Log(scratch_)};
    ScriptedFileDialog dialog_;  // cancelled
    std::unique_ptr<Application> app_;
};

}  // namespace efir::test

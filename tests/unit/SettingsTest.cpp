#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Errors.h"
#include "storage/Settings.h"

namespace efir {
namespace {

namespace fs = std::filesystem;

constexpr Settings kDefaults{Deinterlace::LineDoubling, false};

TEST(SettingsText, ReadsWhatItWritesForEveryChoice) {
    for (Deinterlace mode : {Deinterlace::None, Deinterlace::LineDoubling, Deinterlace::FieldBlend})
        for (bool keep : {false, true})
            for (bool show : {false, true}) {
                const Settings settings{mode, keep, show};
                EXPECT_EQ(parseSettings(formatSettings(settings), kDefaults), settings)
                    << formatSettings(settings);
            }
}

TEST(SettingsText, WhatItCannotReadLeavesTheDefault) {
    struct Case {
        const char* text;
        Settings expected;
    } const cases[] = {
        {"", kDefaults},
        {"\x01\xff garbage without equals", kDefaults},
        {"deinterlace=sideways\nkeep-aspect-ratio=maybe\n", kDefaults},
        {"unknown=1\ndeinterlace = field-blend \r\n", {Deinterlace::FieldBlend, false}},
        {"keep-aspect-ratio=yes", {Deinterlace::LineDoubling, true}},
        {"Deinterlace=none\n", kDefaults},  // keys are as written
        {"deinterlace=none\ndeinterlace=field-blend\n", {Deinterlace::FieldBlend, false}},
        {"show-channel=yes\n", {Deinterlace::LineDoubling, false, true}},
        {"show-channel=1\n", kDefaults},
        // A file written before the channel display existed reads with it off.
        {"deinterlace=none\nkeep-aspect-ratio=yes\n", {Deinterlace::None, true, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseSettings(c.text, kDefaults), c.expected) << c.text;
}

class SettingsFile : public ::testing::Test {
  protected:
    // ctest runs these tests side by side, so each process keeps a folder of its own.
    SettingsFile()
        : folder_(fs::temp_directory_path() /
                  ("efir-settings-test-" + std::to_string(::getpid()))) {
        fs::remove_all(folder_);
    }
    ~SettingsFile() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(SettingsFile, SavedBesideTheChannelFileAndLoadedBack) {
    const fs::path file = settingsFileBeside(folder_ / "efir" / "CH.dat");
    EXPECT_EQ(file, folder_ / "efir" / "efir.conf");
    EXPECT_EQ(LoadSettings(file, kDefaults), kDefaults);  // no file yet

    const Settings chosen{Deinterlace::None, true};
    SaveSettings(chosen, file);  // makes the folder
    EXPECT_EQ(LoadSettings(file, kDefaults), chosen);
    // Saving again replaces the file and leaves nothing else behind.
    SaveSettings(kDefaults, file);
    EXPECT_EQ(LoadSettings(file, {}), kDefaults);
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 1);
}

TEST_F(SettingsFile, WhatIsNotASettingsFileGivesTheDefaults) {
    fs::create_directories(folder_ / "a folder");
    std::ofstream(folder_ / "huge") << std::string(100000, 'x') << "\ndeinterlace=none\n";
    for (const fs::path& file : {folder_ / "a folder", folder_ / "huge", fs::path()})
        EXPECT_EQ(LoadSettings(file, kDefaults), kDefaults) << file;
    EXPECT_TRUE(settingsFileBeside({}).empty());
}

TEST_F(SettingsFile, ASaveThatCannotBeWrittenThrowsAndKeepsTheOldFile) {
    const fs::path file = folder_ / "efir.conf";
    SaveSettings(kDefaults, file);
    EXPECT_THROW(SaveSettings(kDefaults, "relative/efir.conf"), EInOutError);
    // A folder where the file should be: the rename fails, the folder stays, nothing is left.
    fs::create_directories(folder_ / "taken" / "efir.conf");
    EXPECT_THROW(SaveSettings(kDefaults, folder_ / "taken" / "efir.conf"), EInOutError);
    EXPECT_TRUE(fs::is_directory(folder_ / "taken" / "efir.conf"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "taken"), {}), 1);
    EXPECT_EQ(LoadSettings(file, {}), kDefaults);
}

}  // namespace
}  // namespace efir

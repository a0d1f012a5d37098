/*
 * Checks how a recording gets its file: recordingLabel cleans the label, recordingBaseName joins
 * it to the local time, and createRecordingFile makes the folder and opens a file under a name not
 * yet taken. The file tests work in a temporary folder named after the process id and removed
 * before and after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/Errors.h"
#include "storage/RecordingFile.h"

namespace efir {
namespace {

namespace fs = std::filesystem;

// Letters, digits, ".", "_" and "-" stay, and other characters become one "_" each without runs
// being merged, so "$(" gives "__". With "/" replaced, a label cannot lead into another folder.
TEST(RecordingFile, TheLabelKeepsOnlyWhatIsSafeInAName) {
    struct Case {
        const char* text;
        const char* label;
    } const cases[] = {
        {"R6", "R6"},
        {"101.70MHz", "101.70MHz"},
        {"REN TV", "REN_TV"},
        {"../etc/passwd", ".._etc_passwd"},
        {"Маяк", "____"},  // one "_" a character, not a byte
        {"a$(b)`c`;d", "a__b__c__d"},
        {"x_y-z", "x_y-z"},
    };
    for (const Case& c : cases) EXPECT_EQ(recordingLabel(c.text), c.label) << c.text;
}

TEST(RecordingFile, TheNameSaysWhenAndWhat) {
    std::tm local{};
    local.tm_year = 2027 - 1900;
    // tm_mon counts from 0, so 0 is printed as 01.
    local.tm_mon = 0;
    local.tm_mday = 2;
    local.tm_hour = 3;
    local.tm_min = 4;
    local.tm_sec = 5;
    EXPECT_EQ(recordingBaseName(local, "R6"), "efir-2027-01-02-030405-R6");
}

class RecordingFileIn : public ::testing::Test {
  protected:
    RecordingFileIn() { fs::remove_all(folder_); }
    ~RecordingFileIn() override { fs::remove_all(folder_); }
    const fs::path folder_ =
        fs::temp_directory_path() / ("efir-recfile-" + std::to_string(getpid())) / "a" / "b";
};

TEST_F(RecordingFileIn, MakesTheFolderAndNeverWritesOverAFile) {
    // The file comes back open, and closing its descriptor is up to the caller.
    const RecordingFile first = createRecordingFile(folder_, "efir-x", ".mkv");
    ::close(first.fd);
    EXPECT_EQ(first.path, folder_ / "efir-x.mkv");
    std::ofstream(first.path) << "kept";
    // A link at the next name is not followed either.
    fs::create_symlink(folder_ / "elsewhere", folder_ / "efir-x-2.mkv");
    const RecordingFile next = createRecordingFile(folder_, "efir-x", ".mkv");
    ::close(next.fd);
    EXPECT_EQ(next.path, folder_ / "efir-x-3.mkv");
    std::ifstream in(first.path);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "kept");
    EXPECT_FALSE(fs::exists(folder_ / "elsewhere"));
}

TEST_F(RecordingFileIn, AFolderBelowAFileIsRefusedWithTheReason) {
    fs::create_directories(folder_);
    std::ofstream(folder_ / "file") << "x";
    try {
        // The parent is a regular file, so no folder can be made below it; the error must carry
        // both the path and the system's reason.
        createRecordingFile(folder_ / "file" / "videos", "efir-x", ".mkv");
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find((folder_ / "file" / "videos").string()),
                  std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("Not a directory"), std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace efir

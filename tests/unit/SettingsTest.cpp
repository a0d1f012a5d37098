/*
 * Checks how settings are turned into text, read back and kept on disk. The text tests use strings
 * alone: mergeSettings puts values into existing text, and parseSettings reads text over a set of
 * fallback values, so whatever is missing or unreadable shows up as the fallback. The file tests
 * go through SaveSettings and LoadSettings inside a folder that is removed before and after each
 * test, then look at contents, links, permissions and leftover files. Expected texts are compared
 * byte for byte, so the order in which keys are appended is part of what is fixed here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "platform/Errors.h"
#include "storage/Settings.h"

namespace efir {
namespace {

namespace fs = std::filesystem;

// The fallback for most parses below. A field that was never read comes back as line doubling or
// false, so cases that expect other values prove that the key was read.
const Settings kDefaults{Deinterlace::LineDoubling, false};
constexpr std::size_t k64KiB = 64 * 1024;

TEST(SettingsText, ReadsWhatItWritesForEveryChoice) {
    // Holds a foreign key and a value of deinterlace that cannot be read. The merge has to
    // overwrite "sideways" where it stands, or parsing would fall back to line doubling and fail
    // for the other two modes.
    const std::string others = "# mine\nvolume=3\ndeinterlace=sideways\n";
    for (Deinterlace mode : {Deinterlace::None, Deinterlace::LineDoubling, Deinterlace::FieldBlend})
        for (bool keep : {false, true})
            for (bool show : {false, true})
                for (RecordFormat format : {RecordFormat::Compact, RecordFormat::Archive})
                    for (Language language : {Language::Russian, Language::English}) {
                        Settings settings{mode, keep, show, format};
                        settings.language = language;
                        for (const std::string& text : {std::string(), others}) {
                            const std::string merged = mergeSettings(text, settings);
                            // The whole struct is compared, so a key that the merge forgot to
                            // write fails as soon as the loops reach a value that differs from
                            // kDefaults.
                            EXPECT_EQ(parseSettings(merged, kDefaults), settings) << merged;
                        }
                    }
}

TEST(SettingsText, MergeChangesOnlyTheValuesOfItsOwnKeys) {
    // Format and language are not given here; the expected texts show their initial values,
    // compact and ru.
    const Settings chosen{Deinterlace::None, true, false};
    struct Case {
        const char* name;
        // In the byte-order mark case the mark is a literal of its own: a hex escape runs on
        // through every following hex digit, so "\xBF" joined to "deinterlace" would swallow the d
        // and the e.
        std::string text;
        // Keys already present are set in place; the missing ones follow in the order deinterlace,
        // keep-aspect-ratio, show-channel, record-format, language. Text without a final newline
        // gets one first, so "# end" becomes "# end\n" and then "record-format=compact\n".
        std::string merged;
    } const cases[] = {
        {"no file yet", "",
         "deinterlace=none\nkeep-aspect-ratio=yes\nshow-channel=no\nrecord-format=compact\n"
         "language=ru\n"},
        {"other lines stay in their places",
         "# efir\n\ndeinterlace=field-blend\nvolume=3\nkeep-aspect-ratio=no\n  \nshow-channel=no\n"
         "# end",
         "# efir\n\ndeinterlace=none\nvolume=3\nkeep-aspect-ratio=yes\n  \nshow-channel=no\n"
         "# end\nrecord-format=compact\nlanguage=ru\n"},
        {"blanks and CR around a value stay",
         " deinterlace =\tline-doubling \r\nkeep-aspect-ratio=\r\nshow-channel=  \n",
         " deinterlace =\tnone \r\nkeep-aspect-ratio=yes\r\nshow-channel=no  \n"
         "record-format=compact\nlanguage=ru\n"},
        {"missing keys are added at the end", "# mine\nkeep-aspect-ratio=no",
         "# "
         "mine\nkeep-aspect-ratio=yes\ndeinterlace=none\nshow-channel=no\nrecord-format=compact\n"
         "language=ru\n"},
        {"a key on several lines is set on each",
         "deinterlace=none\nshow-channel=yes\ndeinterlace=field-blend\nkeep-aspect-ratio=yes\n",
         "deinterlace=none\nshow-channel=no\ndeinterlace=none\nkeep-aspect-ratio=yes\n"
         "record-format=compact\nlanguage=ru\n"},
        {"lines that are not its keys stay byte for byte",
         "Deinterlace=field-blend\ndeinterlace\n\x01\xff=\xfe\ndeinterlace-x=1\r\n",
         "Deinterlace=field-blend\ndeinterlace\n\x01\xff=\xfe\ndeinterlace-x=1\r\n"
         "deinterlace=none\nkeep-aspect-ratio=yes\nshow-channel=no\nrecord-format=compact\n"
         "language=ru\n"},
        {"the language's value is set where it stands", "language = en\n# mine\n",
         "language = ru\n# mine\ndeinterlace=none\nkeep-aspect-ratio=yes\nshow-channel=no\n"
         "record-format=compact\n"},
        {"the recording format's value is set where it stands", "record-format = archive\n",
         "record-format = compact\ndeinterlace=none\nkeep-aspect-ratio=yes\nshow-channel=no\n"
         "language=ru\n"},
        {"a byte-order mark stays, and the key after it is set where it stands",
         "\xEF\xBB\xBF"
         "deinterlace=field-blend\n# mine\n",
         "\xEF\xBB\xBF"
         "deinterlace=none\n# mine\nkeep-aspect-ratio=yes\nshow-channel=no\n"
         "record-format=compact\nlanguage=ru\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mergeSettings(c.text, chosen), c.merged);
        // Merging what is already there changes nothing.
        EXPECT_EQ(mergeSettings(c.merged, chosen), c.merged);
    }
}

// An editor may begin the file with a UTF-8 byte-order mark: the first key is read all the same.
TEST(SettingsText, AByteOrderMarkBeforeTheFirstKeyIsPassedOver) {
    const Settings read = parseSettings(
        "\xEF\xBB\xBF"
        "language=en\nshow-channel=yes\n",
        kDefaults);
    // English differs from the fallback's Russian, so this fails if the three bytes of the mark
    // are taken as part of the key.
    EXPECT_EQ(read.language, Language::English);
    EXPECT_TRUE(read.showChannel);
}

// A value is taken only if it matches exactly, including case; otherwise the field keeps what it
// had. When a key is repeated with readable values the later line wins, so none followed by
// field-blend gives field-blend.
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
        {"record-format=archive\n",
         {Deinterlace::LineDoubling, false, false, RecordFormat::Archive}},
        {"record-format=Archive\nrecord-format=lossless\n", kDefaults},
        {"language=en\n",
         [] {
             // Starts from a copy of the defaults and sets one field by name, so the expectation
             // does not depend on where language stands among the members.
             Settings english = kDefaults;
             english.language = Language::English;
             return english;
         }()},
        {"language=EN\nlanguage=de\n", kDefaults},
    };
    for (const Case& c : cases) EXPECT_EQ(parseSettings(c.text, kDefaults), c.expected) << c.text;
}

// The sound chosen per TV channel: one line of channel:mode pairs, written only once there is
// a choice; a pair that cannot be read is left out and the rest stand.
TEST(SettingsText, TvSoundChoicesAreKeptByChannelNumber) {
    Settings chosen;
    EXPECT_EQ(mergeSettings("", chosen).find("tv-sound"), std::string::npos);
    // Given out of order on purpose: the written line must run by ascending channel number, 1, 8,
    // 27.
    chosen.tvSound = {
        {27, TvSoundMode::Lang1Lang2}, {8, TvSoundMode::Lang2}, {1, TvSoundMode::Mono}};
    const std::string merged = mergeSettings("# mine\n", chosen);
    // The newlines at both ends make the match a whole line, with nothing before the key or after
    // the last pair.
    EXPECT_NE(merged.find("\ntv-sound=1:mono 8:lang2 27:lang1+2\n"), std::string::npos) << merged;
    EXPECT_EQ(parseSettings(merged, {}), chosen);

    struct Case {
        const char* text;
        // In the second case an unknown mode, channel 0, a negative number, a non-number and a
        // bare 7 are each dropped, which leaves only 9:stereo. In the last case an empty later
        // line clears the choice made by the earlier one.
        std::map<int32_t, TvSoundMode> expected;
    } const cases[] = {
        {"tv-sound=6:stereo  21:lang1", {{6, TvSoundMode::Stereo}, {21, TvSoundMode::Lang1}}},
        {"tv-sound=6:loud 0:mono -3:mono x:mono 7 9:stereo", {{9, TvSoundMode::Stereo}}},
        {"tv-sound=6:mono\ntv-sound=", {}},  // the last line holds
    };
    for (const Case& c : cases) EXPECT_EQ(parseSettings(c.text, {}).tvSound, c.expected) << c.text;
}

TEST(SettingsText, StationsAreKeptInFrequencyOrderAndWhatCannotBeReadIsLeftOut) {
    // Of the seven entries three survive: "x" has no frequency, 90000 is not accepted, the second
    // 8830 loses to the first, and 9500 has no name. The rest are sorted, so 6400 comes first
    // although it was written last.
    const Settings read = parseSettings(
        "radio-stations = 10660 RECORD; 8830 Retro FM 88.3;x;90000 FAR;8830 AGAIN;9500 ;"
        "6400 LOW\n",
        kDefaults);
    const std::vector<StoredStation> expected{
        {6400, "LOW"}, {8830, "Retro FM 88.3"}, {10660, "RECORD"}};
    EXPECT_EQ(read.radioStations, expected);

    Settings settings = kDefaults;
    // A semicolon separates entries, so one inside a name would split it in two on reading. It is
    // written as a space, and "A;B" therefore comes back as "A B".
    settings.radioStations = {{8830, "A;B"}, {10170, "101.70"}};
    const std::string merged = mergeSettings("# mine\n", settings);
    EXPECT_EQ(merged,
              "# mine\ndeinterlace=line-doubling\nkeep-aspect-ratio=no\nshow-channel=no\n"
              "record-format=compact\nradio-stations=8830 A B;10170 101.70\nlanguage=ru\n");
    EXPECT_EQ(parseSettings(merged, kDefaults).radioStations,
              (std::vector<StoredStation>{{8830, "A B"}, {10170, "101.70"}}));
    // Every station removed: the line stays, empty.
    EXPECT_EQ(parseSettings(mergeSettings(merged, kDefaults), kDefaults).radioStations,
              std::vector<StoredStation>{});
    // An existing line has to be emptied rather than left alone, or the removed stations would
    // return at the next load.
    EXPECT_NE(mergeSettings(merged, kDefaults).find("radio-stations=\n"), std::string::npos);
}

TEST(SettingsText, TheCardsShownTheHintAreReadOnceEachAndWrittenBack) {
    const Settings read = parseSettings(
        "hint-shown-for = vivid (platform:vivid-000);; TV (PCI:0000:03:00.0) ;"
        "vivid (platform:vivid-000)\n",
        kDefaults);
    // Entries are split at semicolons only, so the spaces and colons inside a card's name survive.
    // Surrounding blanks, empty entries and repeats go, and the order of first appearance is kept,
    // unlike the stations, which are sorted.
    EXPECT_EQ(read.hintShownFor,
              (std::vector<std::string>{"vivid (platform:vivid-000)", "TV (PCI:0000:03:00.0)"}));
    Settings settings = kDefaults;
    settings.hintShownFor = {"A;B (usb-1)", "C (usb-2)"};
    const std::string merged = mergeSettings("", settings);
    EXPECT_NE(merged.find("\nhint-shown-for=A B (usb-1);C (usb-2)\n"), std::string::npos) << merged;
    // With no card to record, the key is not added at all.
    EXPECT_EQ(mergeSettings("", kDefaults).find("hint-shown-for"), std::string::npos);
}

class SettingsFile : public ::testing::Test {
  protected:
    // ctest runs these tests side by side, so each process keeps a folder of its own.
    SettingsFile()
        : folder_(fs::temp_directory_path() /
                  ("efir-settings-test-" + std::to_string(::getpid()))) {
        // Clears what an earlier process with the same id may have left. The folder is not created
        // again here, so a test that writes files directly must create it first.
        fs::remove_all(folder_);
    }
    ~SettingsFile() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(SettingsFile, SavedBesideTheChannelFileAndLoadedBack) {
    const fs::path file = settingsFileBeside(folder_ / "efir" / "CH.dat");
    // Only the path is worked out: neither CH.dat nor its folder exists at this point.
    EXPECT_EQ(file, folder_ / "efir" / "efir.conf");
    EXPECT_EQ(LoadSettings(file, kDefaults), kDefaults);  // no file yet

    const Settings chosen{Deinterlace::None, true};
    SaveSettings(chosen, file);  // makes the folder
    EXPECT_EQ(LoadSettings(file, kDefaults), chosen);
    // Saving again replaces the file and leaves nothing else behind.
    SaveSettings(kDefaults, file);
    EXPECT_EQ(LoadSettings(file, {}), kDefaults);
    // The empty braces give the end iterator, so the distance is the number of entries: 1 means
    // efir.conf alone, with no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 1);
}

TEST_F(SettingsFile, WhatIsNotASettingsFileGivesTheDefaults) {
    fs::create_directories(folder_ / "a folder");
    // At over 100000 bytes the file is past the 64 KiB limit. The valid last line would turn the
    // mode to None if the file were read after all, so the comparison with the defaults would
    // notice.
    std::ofstream(folder_ / "huge") << std::string(100000, 'x') << "\ndeinterlace=none\n";
    for (const fs::path& file : {folder_ / "a folder", folder_ / "huge", fs::path()})
        EXPECT_EQ(LoadSettings(file, kDefaults), kDefaults) << file;
    // No channel file path gives no settings path, and the loop above shows that loading an empty
    // path yields the defaults.
    EXPECT_TRUE(settingsFileBeside({}).empty());
}

TEST_F(SettingsFile, ASaveThatCannotBeWrittenThrowsAndKeepsTheOldFile) {
    const fs::path file = folder_ / "efir.conf";
    SaveSettings(kDefaults, file);
    // A relative path is refused with the same exception as a failed write.
    EXPECT_THROW(SaveSettings(kDefaults, "relative/efir.conf"), EInOutError);
    // A folder where the file should be: the rename fails, the folder stays, nothing is left.
    fs::create_directories(folder_ / "taken" / "efir.conf");
    EXPECT_THROW(SaveSettings(kDefaults, folder_ / "taken" / "efir.conf"), EInOutError);
    EXPECT_TRUE(fs::is_directory(folder_ / "taken" / "efir.conf"));
    // One entry, the folder itself: the failed save has removed whatever it wrote beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "taken"), {}), 1);
    EXPECT_EQ(LoadSettings(file, {}), kDefaults);
}

// Binary mode keeps "\r\n" as it is. A file that cannot be opened reads as an empty string, the
// same as an empty file.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the caller goes on. The folder must already exist.
void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

TEST_F(SettingsFile, LoadReadsAFileOfUpTo64KiB) {
    fs::create_directories(folder_);
    const std::string line = "deinterlace=none\n";
    // The line is 17 bytes, so the filler is 65518 hashes and a newline, 65519 bytes; together
    // they make exactly 65536. One more hash gives "over" 65537 bytes.
    const std::string filler = std::string(k64KiB - line.size() - 1, '#') + "\n";
    writeText(folder_ / "full", filler + line);
    writeText(folder_ / "over", "#" + filler + line);
    EXPECT_EQ(LoadSettings(folder_ / "full", kDefaults).deinterlace, Deinterlace::None);
    // One byte too many rejects the whole file; it is not cut at the limit and read in part.
    EXPECT_EQ(LoadSettings(folder_ / "over", kDefaults), kDefaults);
}

TEST_F(SettingsFile, SaveKeepsTheLinesItDoesNotOwn) {
    const fs::path file = folder_ / "efir.conf";
    fs::create_directories(folder_);
    // Mixes a CRLF ending, a blank line, spaces around the equals sign and an unknown key, all of
    // which must come through the save unchanged.
    writeText(file, "# my settings\r\n\ndeinterlace = line-doubling\nfuture-key=1\n");

    SaveSettings({Deinterlace::FieldBlend, true, false}, file);

    EXPECT_EQ(readText(file),
              "# my settings\r\n\ndeinterlace = field-blend\nfuture-key=1\n"
              "keep-aspect-ratio=yes\nshow-channel=no\nrecord-format=compact\nlanguage=ru\n");
}

TEST_F(SettingsFile, LinkedFileIsSavedWhereItLivesWithItsMode) {
    const fs::path dotfiles = folder_ / "dotfiles";
    fs::create_directories(dotfiles);
    fs::create_directories(folder_ / "efir");
    const fs::path link = folder_ / "efir" / "efir.conf";
    // A relative target is resolved from the link's own folder, efir, not from the working
    // directory.
    fs::create_symlink("../dotfiles/efir.conf", link);
    // Fixes the mode of a newly made file: 0666 without 022 is 0644, as the first case expects.
    // The mask belongs to the whole process, so it is put back after the loop.
    const mode_t previous = ::umask(022);
    struct Case {
        const char* name;
        std::optional<fs::perms> mode;  // nothing: no target yet
        // The last case goes from 0220 to 0620. Group write is a bit that the mask 022 would
        // clear, so the old mode has to be applied explicitly to the new file.
        fs::perms saved;
    } const cases[] = {
        {"dangling link: the target is made", std::nullopt,
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
             fs::perms::others_read},
        {"mode kept", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
        {"owner read added", fs::perms::owner_write | fs::perms::group_write,
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the link dangling at the start of each case; removing a file that is not there is
        // no error.
        fs::remove(dotfiles / "efir.conf");
        if (c.mode) {
            writeText(dotfiles / "efir.conf", "# mine\n");
            fs::permissions(dotfiles / "efir.conf", *c.mode);
        }

        SaveSettings({Deinterlace::None, true, true}, link);

        EXPECT_TRUE(fs::is_symlink(link));
        // The "# mine" line must survive even in the case where the owner had no read permission.
        EXPECT_EQ(readText(dotfiles / "efir.conf"),
                  std::string(c.mode ? "# mine\n" : "") +
                      "deinterlace=none\nkeep-aspect-ratio=yes\nshow-channel=yes\n"
                      "record-format=compact\nlanguage=ru\n");
        EXPECT_EQ(fs::status(dotfiles / "efir.conf").permissions(), c.saved);
        // Counting both folders shows that no temporary file stays beside the link or beside its
        // target.
        EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), {}), 1);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "efir"), {}), 1);
    }
    ::umask(previous);
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

TEST_F(SettingsFile, FileItCannotReadIsKeptAsBadBeforeItIsReplaced) {
    const std::string huge = std::string(k64KiB, '#') + "\nshow-channel=yes\n";
    const Settings chosen{Deinterlace::None, true, false};
    // The expected new file is built from empty text: nothing from a file that could not be read
    // is carried over.
    const std::string fresh = mergeSettings("", chosen);
    const fs::path efir = folder_ / "efir";
    const fs::path file = efir / "efir.conf";
    const fs::path elsewhere = folder_ / "elsewhere.conf";
    struct Case {
        const char* name;
        // Sets up the file to be saved over; it runs after the efir folder and the older .bad copy
        // are in place.
        std::function<void()> make;
        test::RunAs user;
        bool link = false;  // efir.conf is a link to `elsewhere`, which must stay as it was
    } const cases[] = {
        {"larger than 64 KiB", [&] { writeText(file, huge); }, test::RunAs::self},
        {"unreadable",
         [&] {
             writeText(file, "deinterlace=none\n");
             // The save runs as another user here, who needs write access to the folder to rename
             // the old file and create the new one.
             fs::permissions(efir, fs::perms::all);
             // Giving a file to another user takes root on Linux, so this case needs a privileged
             // run. Root also reads past file modes, which is why the save itself has to run as
             // nobody.
             ASSERT_EQ(::chown(file.c_str(), test::kNobody, test::kNobody), 0);
             fs::permissions(file, fs::perms::owner_write);
         },
         test::RunAs::nobody},
        {"link to a file larger than 64 KiB",
         [&] {
             writeText(elsewhere, huge);
             fs::create_symlink(elsewhere, file);
         },
         test::RunAs::self, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(efir);
        // A .bad file is already there in every case, so the save must move it aside instead of
        // overwriting it.
        writeText(efir / "efir.conf.bad", "older");
        c.make();
        // Taken before the save, to compare with the copy that is kept or with the link's target.
        const std::string before = readText(c.link ? elsewhere : file);

        // GoogleTest redirects the stderr descriptor itself, so output from a child that inherits
        // it is caught too. The capture must start before the child does.
        testing::internal::CaptureStderr();
        const std::string result = test::inChild(c.user, [&] {
            try {
                SaveSettings(chosen, file);
            } catch (const EInOutError& error) {
                // The error goes back as text, so an empty result means that the save succeeded,
                // and a failure shows its message in the test output.
                return std::string(error.what());
            }
            return std::string();
        });
        const std::string said = testing::internal::GetCapturedStderr();

        EXPECT_EQ(result, "");
        EXPECT_EQ(readText(file), fresh);
        // symlink_status does not follow links, so this fails if efir.conf is still a link.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_read, fs::perms::none);
        if (c.link) {
            // The link itself was renamed and still points to the same target, whose contents the
            // next check finds untouched.
            EXPECT_EQ(fs::read_symlink(efir / "efir.conf.bad"), elsewhere);
            EXPECT_EQ(readText(elsewhere), before);
            EXPECT_EQ(said, "efir: efir.conf pointed to " + elsewhere.string() +
                                ", which could not be read whole; the link is kept as "
                                "efir.conf.bad and a new efir.conf written\n");
        } else {
            EXPECT_EQ(readText(efir / "efir.conf.bad"), before);
            EXPECT_EQ(said, "");
        }
        // The copy before it keeps a dated name.
        const std::set<std::string> names = namesIn(efir);
        // Stops here on a wrong count, because the third name is taken next. In sorted order a
        // prefix comes first: efir.conf, efir.conf.bad, then the name that goes on with a dash and
        // the date.
        ASSERT_EQ(names.size(), 3u);
        const std::string dated = *std::next(names.begin(), 2);
        EXPECT_TRUE(dated.starts_with("efir.conf.bad-")) << dated;
        EXPECT_EQ(readText(efir / dated), "older");
    }
}

}  // namespace
}  // namespace efir

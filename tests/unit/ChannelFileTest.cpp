/*
 * These tests check how the 428-byte channel record is encoded, loaded and saved, using real files
 * in a temporary folder for each test. Most cases lay out a folder, call load and SaveChannelFile,
 * and then compare error texts, file bytes and the names left in the folder. Saving is meant to be
 * all or nothing, so failure cases look at the old file and at stray names as well as the message.
 * Cases that depend on permissions run the calls in a child process as another user, since root is
 * not held back by file modes. A file that cannot be used must end up as CH.dat.bad before
 * anything replaces it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "platform/Errors.h"
#include "state/AppState.h"
#include "storage/ChannelFile.h"
#include "storage/ChannelFileRecord.h"
#include "storage/OsErrors.h"
#include "support/FileSizeLimit.h"

namespace efir {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using test::ChildProcess;
using test::FileSizeLimit;
using test::inChild;
using test::kNobody;
using test::RunAs;

// The start-up's load: the record from the file, then the channel table taken over from it.
void load(AppState& state, ChannelFileLocation& where) {
    // The channel table is filled only when LoadChannelFile returns true. A throw skips the
    // take-over too, so after a failed read Stored may hold part of a file while ChannelTable and
    // ChannelCount keep their earlier values.
    if (LoadChannelFile(state.Stored, where)) takeOverStoredChannels(state);
}

// Turns the fixed-size encoded array into a vector, so that tests can cut it short, lengthen it or
// compare it directly with what readFile returns.
Bytes bytesOf(const ChannelFileRecord& record) {
    const ChannelFileBytes bytes = encodeChannelFile(record);
    return Bytes(bytes.begin(), bytes.end());
}

// Every member distinct and non-zero, so a misplaced field shows.
ChannelFileRecord sampleRecord() {
    // The positions hold 21 to 120, all positive, so loading this record unchanged gives a channel
    // count of 100. Tests that need a shorter run overwrite the head through withChannels.
    ChannelFileRecord record;
    for (int i = 0; i < kChannelPositions; ++i) record.Channels[i] = 21 + i;
    record.Channel = 7;
    record.Reserved = {0xA1, 0xB2, 0xC3};
    record.Frequency = 10660;
    record.Brightness = 750;
    record.Contrast = 10000;
    record.Gamma = 250;
    record.Hue = -180;
    record.Saturation = 20000;
    return record;
}

// Works on its own copy and overwrites only the leading positions. With {5, 6, 7, -2} over the
// sample, position 5 still holds 25, so a count of 3 shows that counting stops at the first entry
// that is not positive rather than skipping it.
ChannelFileRecord withChannels(ChannelFileRecord record, std::initializer_list<int32_t> first) {
    std::copy(first.begin(), first.end(), record.Channels.begin());
    return record;
}

// Truncates and rewrites whatever the path leads to, so an existing file keeps its inode, owner
// and mode, and a link is followed. The ASSERT returns from this helper only; the calling test
// records the failure and goes on.
void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// A file that is missing or cannot be opened reads as empty bytes. Comparing with empty contents
// therefore does not prove that the file exists, which is why the tests also check namesIn.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Hidden names are listed as well, so a temporary file such as .CH.dat.Ab3xYZ left behind by a
// save makes the comparison fail.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// Every entry under `folder`, links not followed: its type, its mode and, for a file, its
// contents, for a link, where it points.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // The status of the entry itself, not of what a link points to. A link that is replaced by
        // a regular file therefore changes the snapshot even if the contents stay equal.
        const fs::file_status status = entry.symlink_status();
        std::string what = std::to_string(static_cast<int>(status.type())) + ":" +
                           std::to_string(static_cast<int>(status.permissions()));
        // Only regular files are opened. Opening a FIFO for reading would block until a writer
        // came, and some tests put FIFOs and device nodes in the tree.
        if (fs::is_regular_file(status)) {
            const Bytes bytes = readFile(entry.path());
            what += ":" + std::string(bytes.begin(), bytes.end());
        } else if (fs::is_symlink(status)) {
            what += ":" + fs::read_symlink(entry.path()).string();
        }
        entries[entry.path().lexically_relative(folder)] = what;
    }
    return entries;
}

// The message and code of the EInOutError the call throws, or nothing when it returns.
template <typename Call>
std::optional<std::pair<int, std::string>> inOutErrorOf(Call&& call) {
    // Only EInOutError is turned into a value. An exception of another type passes through, so a
    // wrong error type cannot be mistaken for an expected message.
    try {
        call();
    } catch (const EInOutError& error) {
        return std::pair<int, std::string>{error.code(), error.what()};
    }
    return std::nullopt;
}

// The message of the EInOutError the call throws, or "" when it returns.
template <typename Call>
std::string messageOf(Call&& call) {
    const auto error = inOutErrorOf(call);
    return error ? error->second : "";
}

// Gives each test its own tree: config/efir for the file that is loaded and saved, and bin for the
// fallback beside the executable. Both folders exist when a test starts, but neither CH.dat does.
class ChannelFileTest : public testing::Test {
  protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep test programs that run at the same time out of
        // each other's folders. A leftover tree of the same name is removed first, so that every
        // test starts empty.
        root_ = fs::temp_directory_path() /
                ("efir-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "config" / "efir");
        fs::create_directories(root_ / "bin");
        where_ = {root_ / "config" / "efir" / "CH.dat", root_ / "bin" / "CH.dat"};
    }

    void TearDown() override {
        std::error_code ignored;
        // Tests take permissions away from folders, which would stop an ordinary user from
        // deleting them. The iterator enters a folder only on its next step, after the loop body
        // has already given the owner full access to it. Errors are ignored so that cleaning up
        // cannot fail a test.
        for (const auto& entry : fs::recursive_directory_iterator(root_, ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }

    fs::path configFolder() const { return where_.file.parent_path(); }

    fs::path root_;
    ChannelFileLocation where_;
};

TEST(ChannelFileRecordTest, MembersSitAtTheirOffsetsLittleEndian) {
    const ChannelFileRecord record = sampleRecord();
    const ChannelFileBytes bytes = encodeChannelFile(record);
    // Each case names the four bytes expected at an offset. Position 100 has index 99 and so
    // starts at 99 * 4 = 396. 10660 is 0x29A4 and is stored as A4 29 00 00; -180 is 0xFFFFFF4C in
    // two's complement and is stored as 4C FF FF FF.
    struct Case {
        std::size_t offset;
        Bytes expected;
    } cases[] = {
        {0, {21, 0, 0, 0}},               // position 1
        {396, {120, 0, 0, 0}},            // position 100
        {400, {7, 0xA1, 0xB2, 0xC3}},     // Channel, then the reserved bytes
        {404, {0xA4, 0x29, 0x00, 0x00}},  // Frequency 10660
        {408, {0xEE, 0x02, 0x00, 0x00}},  // Brightness 750
        {412, {0x10, 0x27, 0x00, 0x00}},  // Contrast 10000
        {416, {0xFA, 0x00, 0x00, 0x00}},  // Gamma 250
        {420, {0x4C, 0xFF, 0xFF, 0xFF}},  // Hue -180
        {424, {0x20, 0x4E, 0x00, 0x00}},  // Saturation 20000
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bytes(bytes.begin() + c.offset, bytes.begin() + c.offset + 4), c.expected)
            << "offset " << c.offset;
    EXPECT_EQ(decodeChannelFile(bytes), record);

    // The opposite direction, from bytes written by hand, so that an encoder and a decoder sharing
    // the same mistake do not pass by agreeing with each other. Bytes 78 56 34 12 at offset 4 must
    // read as 0x12345678 in Channels[1], and the top byte 0x80 at offset 423 must make Hue
    // negative.
    ChannelFileBytes handmade{};
    handmade[4] = 0x78, handmade[5] = 0x56, handmade[6] = 0x34, handmade[7] = 0x12;
    handmade[420] = 0xFF, handmade[421] = 0xFF, handmade[422] = 0xFF, handmade[423] = 0x80;
    const ChannelFileRecord decoded = decodeChannelFile(handmade);
    EXPECT_EQ(decoded.Channels[1], 0x12345678);
    EXPECT_EQ(decoded.Hue, static_cast<int32_t>(0x80FFFFFF));
    EXPECT_EQ(encodeChannelFile(decoded), handmade);
}

TEST(ChannelFileErrorTest, OsErrorsMapToInOutErrors) {
    // An errno without a text of its own is reported as "I/O error" and its Linux number, such as
    // 27 for EFBIG. Other tests use this to tell which system error occurred: ENOTDIR shows as
    // "Invalid filename", while "Disk full" cannot have come from EFBIG.
    struct Case {
        int osError;
        const char* message;
    } cases[] = {
        {ENOENT, "File not found"},
        {ENOTDIR, "Invalid filename"},
        {EMFILE, "Too many open files"},
        {ENFILE, "Too many open files"},
        {EACCES, "File access denied"},
        {EPERM, "File access denied"},
        {EROFS, "File access denied"},
        {ENOSPC, "Disk full"},
        {EISDIR, "I/O error 21"},
        {EFBIG, "I/O error 27"},
        // Errors whose numbers equal one of the fixed codes keep their own text.
        {EIO, "I/O error 5"},
        {EINTR, "I/O error 4"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(inOutErrorFor(c.osError).what(), c.message) << c.osError;
}

TEST_F(ChannelFileTest, LoadTakesTheLeadingRunOfPositiveEntries) {
    const ChannelFileRecord sample = sampleRecord();
    // One byte less than a record, the closest a file can come to being complete and still be
    // refused.
    Bytes cut = bytesOf(sample);
    cut.resize(427);
    Bytes longer = bytesOf(withChannels(sample, {5, 6, 7, -2}));
    longer.resize(1 << 20, 0xFF);
    // Random bytes from a fixed seed, so each run sees the same file. The first 16 bytes are then
    // replaced by 9, 300, 2 and -1, which fixes the count at 3 whatever follows; 300 also needs
    // more than one byte of its entry.
    Bytes noisy(kChannelFileSize);
    std::mt19937 random(42);
    for (auto& byte : noisy) byte = static_cast<uint8_t>(random());
    const Bytes noisyHead = bytesOf(withChannels(ChannelFileRecord{}, {9, 300, 2, -1}));
    std::copy(noisyHead.begin(), noisyHead.begin() + 16, noisy.begin());

    struct Case {
        const char* name;
        std::optional<Bytes> content;  // nullopt: no file
        const char* error;             // nullptr: loads
        int32_t count;
    } cases[] = {
        {"no file", std::nullopt, nullptr, 0},
        {"gap at 6", bytesOf(withChannels(sample, {1, 2, 3, 4, 5, 0})), nullptr, 5},
        {"all positive", bytesOf(sample), nullptr, 100},
        {"first zero", bytesOf(withChannels(sample, {0})), nullptr, 0},
        {"first negative", bytesOf(withChannels(sample, {-5})), nullptr, 0},
        {"longer than a record", longer, nullptr, 3},
        {"random bytes", noisy, nullptr, 3},
        {"427 bytes", cut, "Read beyond end of file", 0},
        {"empty", Bytes{}, "Read beyond end of file", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(where_.file);
        if (c.content) writeFile(where_.file, *c.content);
        AppState state;
        // In the 427-byte case the file covers only the first three bytes of this member.
        // 0x11223344 is stored as 44 33 22 11, the file supplies 20 4E 00, and the last byte 11
        // stays, so Saturation must end up as 0x11004E20.
        state.Stored.Saturation = 0x11223344;  // what a short read must leave behind it
        state.CurrentChannel = 4;
        state.CurrentFrequency = 9000;
        state.LastTvChannel = 33;
        const ChannelFileBytes before = encodeChannelFile(state.Stored);

        const auto error = inOutErrorOf([&] { load(state, where_); });

        // Stored takes what the file delivered, over what it held before.
        ChannelFileBytes expected = before;
        // The minimum covers both directions: a short file replaces only its own length, and a
        // longer one is clipped at the record size, so its extra bytes must have no effect.
        if (c.content)
            std::copy_n(c.content->begin(), std::min(c.content->size(), kChannelFileSize),
                        expected.begin());
        EXPECT_EQ(encodeChannelFile(state.Stored), expected);

        if (c.error) {
            // Ends the test here if nothing was thrown, because the next line reads through the
            // optional. After an error the channel table must still be empty, even though Stored
            // has already taken the bytes that were read.
            ASSERT_TRUE(error);
            EXPECT_EQ(error->second, c.error);
            EXPECT_EQ(state.ChannelTable, decltype(state.ChannelTable){});
        } else {
            // The streamed message is evaluated only if the expectation fails, which is exactly
            // when error holds a value, so reading through the optional is valid here.
            EXPECT_FALSE(error) << error->second;
            EXPECT_EQ(state.ChannelTable, state.Stored.Channels);
        }
        EXPECT_EQ(state.ChannelCount, c.count);
        // Loading fills the table and its count but must not tune anything: the current channel,
        // the frequency and the last TV channel keep the values set before the call.
        EXPECT_EQ(state.CurrentChannel, 4);
        EXPECT_EQ(state.CurrentFrequency, 9000);
        EXPECT_EQ(state.LastTvChannel, 33);
    }
}

TEST_F(ChannelFileTest, SaveWritesBackExactlyOneRecord) {
    // Positions 7 to 100 still hold 27 to 120 behind the zero at position 6. Although the count
    // after loading is 5, the whole table is copied back before the save, so those entries must
    // reach the file again.
    const ChannelFileRecord gap = withChannels(sampleRecord(), {1, 2, 3, 4, 5, 0});
    struct Case {
        const char* name;
        std::optional<Bytes> content;
        Bytes saved;
    } cases[] = {
        {"entries after the gap and reserved bytes kept", bytesOf(gap), bytesOf(gap)},
        {"no file: reserved bytes zero", std::nullopt, bytesOf(ChannelFileRecord{})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(where_.file);
        if (c.content) writeFile(where_.file, *c.content);
        AppState state;
        load(state, where_);
        // What the video window's close does before saving, with no scan in between.
        state.Stored.Channels = state.ChannelTable;

        SaveChannelFile(state.Stored, where_);

        EXPECT_EQ(readFile(where_.file), c.saved);
        // A single name in the folder shows that the save left no temporary file behind and set
        // nothing aside.
        EXPECT_EQ(namesIn(configFolder()), std::set<std::string>{"CH.dat"});
    }
}

TEST_F(ChannelFileTest, SavedFileHasTheUsualModeLessTheUmask) {
    // The umask belongs to the whole process, so the old one is put back straight after the save.
    // A new file's usual 0666 less 027 gives 0640: the owner reads and writes, the group only
    // reads.
    const mode_t previous = ::umask(027);
    AppState state;
    SaveChannelFile(state.Stored, where_);
    ::umask(previous);
    EXPECT_EQ(fs::status(where_.file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Sets or unsets one environment variable for as long as the object lives and then restores the
// earlier state. Nested objects for the same name unwind correctly because they are destroyed in
// reverse order.
class EnvironmentVariable {
  public:
    EnvironmentVariable(const char* name, const char* value) : name_(name) {
        // The old value is copied, because the pointer from getenv may no longer be valid once the
        // variable is changed.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    // Empty optional means that the variable was not set at all, which the destructor restores
    // with unsetenv. That differs from a variable set to an empty string.
    std::optional<std::string> old_;
};

// The local time zone for the test's duration; localtime_r only sees TZ change after tzset.
class TimeZone {
  public:
    explicit TimeZone(const char* zone)
        : variable_(std::make_unique<EnvironmentVariable>("TZ", zone)) {
        ::tzset();
    }
    ~TimeZone() {
        // TZ must be restored before tzset reads it. A plain member would be destroyed only after
        // this body had finished, leaving the test's zone in force, so the variable is held by
        // pointer and reset here.
        variable_.reset();
        ::tzset();
    }

  private:
    std::unique_ptr<EnvironmentVariable> variable_;
};

// Three hours east of UTC, so that a name made from UTC would show.
constexpr const char* kTestZone = "EFIR-3";
// 2024-03-01 12:00:00 UTC, 15:00:00 in kTestZone.
constexpr std::time_t kMarch1Noon = 1709294400;

// Sets the access and modification times to a whole second. With AT_SYMLINK_NOFOLLOW, a link would
// get the new time itself and its target would be left alone. The modification time matters
// because backups are named after it.
void setModified(const fs::path& path, std::time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(ChannelFileLocationTest, ConfigFolderFromXdgConfigHomeOrHome) {
    // Unset, empty and relative values of XDG_CONFIG_HOME all lead to .config under HOME; only an
    // absolute path is taken. The fallback depends on the folder passed in and not on the
    // environment.
    struct Case {
        const char* xdg;  // nullptr: not set
        const char* file;
    } cases[] = {
        {"/srv/cfg", "/srv/cfg/efir/CH.dat"},
        {nullptr, "/home/ann/.config/efir/CH.dat"},
        {"", "/home/ann/.config/efir/CH.dat"},
        {"relative/cfg", "/home/ann/.config/efir/CH.dat"},
    };
    EnvironmentVariable home("HOME", "/home/ann");
    for (const auto& c : cases) {
        EnvironmentVariable xdg("XDG_CONFIG_HOME", c.xdg);
        const ChannelFileLocation where = defaultChannelFileLocation("/opt/efir/bin");
        // A null pointer cannot be streamed as text, so the unset case gets a label of its own.
        EXPECT_EQ(where.file, fs::path(c.file)) << (c.xdg ? c.xdg : "(unset)");
        EXPECT_EQ(where.fallback, fs::path("/opt/efir/bin/CH.dat"));
    }
}

TEST_F(ChannelFileTest, FallbackIsReadOnlyWhileTheConfigFileIsMissing) {
    const ChannelFileRecord config = withChannels(sampleRecord(), {61, 62, 0});
    const ChannelFileRecord beside = withChannels(sampleRecord(), {71, 0});
    // The whole configuration tree goes, not just the file, so the save further down has to create
    // two levels of folders before it can write.
    fs::remove_all(root_ / "config");
    writeFile(where_.fallback, bytesOf(beside));

    AppState state;
    load(state, where_);
    EXPECT_EQ(state.Stored, beside);
    EXPECT_EQ(state.ChannelCount, 1);

    state.Stored = config;
    SaveChannelFile(state.Stored, where_);  // creates the missing folders
    EXPECT_EQ(readFile(where_.file), bytesOf(config));
    EXPECT_EQ(readFile(where_.fallback), bytesOf(beside));

    AppState next;
    // Both files exist now and differ in their counts: 61, 62 gives 2, while the one beside the
    // executable would give 1. The configuration file must win.
    load(next, where_);
    EXPECT_EQ(next.Stored, config);
    EXPECT_EQ(next.ChannelCount, 2);
}

TEST_F(ChannelFileTest, ReadOnlyFileLoadsThroughAReadOnlyOpen) {
    writeFile(where_.file, bytesOf(sampleRecord()));
    fs::permissions(where_.file, fs::perms::owner_read | fs::perms::group_read);
    // Permissions do not stop root, so also watch how the file is opened and closed.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch is added after writeFile, whose own close would be reported as IN_CLOSE_WRITE, and
    // before the load, whose close is the one to observe.
    ASSERT_GE(::inotify_add_watch(watch, where_.file.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE),
              0);

    AppState state;
    load(state, where_);

    alignas(inotify_event) char buffer[4096];
    // The descriptor does not block, so if the load never opened the file this returns -1 and the
    // assertion below fails instead of the test hanging.
    const ssize_t length = ::read(watch, buffer, sizeof buffer);
    ::close(watch);
    ASSERT_GT(length, 0);
    uint32_t seen = 0;
    // Events vary in length: a fixed header followed by len bytes of name. Each step must add
    // both, or the next header would be read from the wrong place.
    for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        seen |= event->mask;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    // The kernel chooses between the two events by how the file was opened, not by whether
    // anything was written. An open for reading and writing would therefore show as IN_CLOSE_WRITE
    // even if the load wrote nothing.
    EXPECT_TRUE(seen & IN_CLOSE_NOWRITE);
    EXPECT_FALSE(seen & IN_CLOSE_WRITE);
    EXPECT_EQ(state.Stored, sampleRecord());
    EXPECT_EQ(state.ChannelCount, 100);
}

// Runs only the save as nobody, in a child process, and hands back its error text. Whatever the
// call changes in memory stays in the child; only the message and the files on disk can be checked
// afterwards.
std::string saveAsNobody(const AppState& state, ChannelFileLocation where) {
    return inChild(RunAs::nobody,
                   [&] { return messageOf([&] { SaveChannelFile(state.Stored, where); }); });
}

TEST_F(ChannelFileTest, SaveRefusedByFolderPermissionsLeavesOldFileWhole) {
    writeFile(where_.file, bytesOf(sampleRecord()));
    // Everyone may look into the folders and read the file; nobody else may write there.
    for (const fs::path& folder : {root_, root_ / "config", configFolder()})
        fs::permissions(folder,
                        fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    // Together with the loop above this leaves the configuration folder at 0555: it can be entered
    // and listed, but no file can be created, renamed or removed in it by a user bound by
    // permissions.
    fs::permissions(configFolder(), fs::perms::owner_write, fs::perm_options::remove);
    AppState state;
    state.Stored.Frequency = 8750;

    EXPECT_EQ(saveAsNobody(state, where_), "File access denied");
    EXPECT_EQ(readFile(where_.file), bytesOf(sampleRecord()));
    EXPECT_EQ(namesIn(configFolder()), std::set<std::string>{"CH.dat"});
}

TEST_F(ChannelFileTest, WriteStoppingShortIsDiskFullAndLeavesOldFileWhole) {
    writeFile(where_.file, bytesOf(sampleRecord()));
    AppState state;
    state.Stored.Frequency = 8750;

    std::optional<std::pair<int, std::string>> error;
    {
        // The first write of the record comes back with 100 bytes; a second would fail (EFBIG).
        FileSizeLimit limit(100);
        // The limit covers only this call, so the checks below are not affected by it. The
        // expected result is "Disk full" from the short count itself; had the save tried to write
        // the remainder, EFBIG would have shown as "I/O error 27".
        error = inOutErrorOf([&] { SaveChannelFile(state.Stored, where_); });
    }

    ASSERT_TRUE(error);
    EXPECT_EQ(error->first, 101);
    EXPECT_EQ(error->second, "Disk full");
    EXPECT_EQ(readFile(where_.file), bytesOf(sampleRecord()));
    EXPECT_EQ(namesIn(configFolder()), std::set<std::string>{"CH.dat"});
}

TEST_F(ChannelFileTest, FolderBlockedByAFileFailsWithoutDamage) {
    writeFile(root_ / "blocker", {1, 2, 3});
    // The path runs through a regular file, so the system answers ENOTDIR. The load treats that as
    // no file and, with no fallback present either, succeeds with nothing; the save has to report
    // it.
    ChannelFileLocation blocked{root_ / "blocker" / "efir" / "CH.dat", where_.fallback};
    AppState state;

    const auto loadError = inOutErrorOf([&] { load(state, blocked); });
    const auto saveError = inOutErrorOf([&] { SaveChannelFile(state.Stored, blocked); });

    EXPECT_FALSE(loadError);
    ASSERT_TRUE(saveError);
    EXPECT_EQ(saveError->second, "Invalid filename");
    EXPECT_EQ(readFile(root_ / "blocker"), (Bytes{1, 2, 3}));
}

TEST_F(ChannelFileTest, DirectoryNamedChDatIsNoFile) {
    fs::create_directory(where_.file);
    writeFile(where_.file / "keep", {9});
    writeFile(where_.fallback, bytesOf(sampleRecord()));
    AppState state;

    // A folder in the file's place is passed over in favour of the fallback. The save must not do
    // likewise: it refuses, and the folder keeps its contents.
    load(state, where_);
    EXPECT_EQ(state.Stored, sampleRecord());

    EXPECT_EQ(messageOf([&] { SaveChannelFile(state.Stored, where_); }), "File access denied");
    EXPECT_EQ(readFile(where_.file / "keep"), Bytes{9});
    EXPECT_EQ(namesIn(configFolder()), std::set<std::string>{"CH.dat"});
}

TEST_F(ChannelFileTest, LinkAtTheFilePlace) {
    // A live link is read and written through; the link stays.
    const fs::path elsewhere = root_ / "dotfiles" / "CH.dat";
    fs::create_directories(elsewhere.parent_path());
    writeFile(elsewhere, bytesOf(sampleRecord()));
    // The relative target is resolved from the folder holding the link, so two steps up from
    // config/efir lead to the test's root and from there into dotfiles.
    fs::create_symlink("../../dotfiles/CH.dat", where_.file);
    AppState state;
    load(state, where_);
    EXPECT_EQ(state.Stored, sampleRecord());
    state.Stored.Frequency = 8750;
    SaveChannelFile(state.Stored, where_);
    EXPECT_TRUE(fs::is_symlink(where_.file));
    EXPECT_EQ(readFile(elsewhere), bytesOf(state.Stored));
    // The target's folder is checked too, because a replacement file made beside the target could
    // be left behind there rather than next to the link.
    EXPECT_EQ(namesIn(elsewhere.parent_path()), std::set<std::string>{"CH.dat"});

    // A dangling link loads as no file; the save creates its target, and the link stays.
    fs::remove(elsewhere);
    AppState fresh;
    load(fresh, where_);
    EXPECT_EQ(fresh.Stored, ChannelFileRecord{});
    SaveChannelFile(state.Stored, where_);
    EXPECT_TRUE(fs::is_symlink(where_.file));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(elsewhere)));
    EXPECT_EQ(readFile(elsewhere), bytesOf(state.Stored));
    EXPECT_EQ(namesIn(configFolder()), std::set<std::string>{"CH.dat"});
}

// Loads, saves, then saves other contents, as the close of a run does each time; returns the
// three messages joined by '|'.
std::string loadSaveSave(ChannelFileLocation where) {
    // The location is a copy, so whatever the three calls may keep in it ends with this run, as it
    // would when a program exits. The result "||" means that all three succeeded. The two saves
    // differ in Frequency, so the file shows that the second one really took place.
    AppState state;
    std::string result = messageOf([&] { load(state, where); });
    state.Stored = sampleRecord();
    result += "|" + messageOf([&] { SaveChannelFile(state.Stored, where); });
    state.Stored.Frequency = 8750;
    result += "|" + messageOf([&] { SaveChannelFile(state.Stored, where); });
    return result;
}

// A file that failed to load, or one efir did not write (of another size than the record).
TEST_F(ChannelFileTest, FileEfirCannotUseIsKeptAsBadByTheNextSave) {
    // A POSIX zone string counts hours west of UTC, so EFIR-3 lies east and 12:00 UTC becomes
    // 15:00. That is why the older backup is expected under 20240301-150000.
    const TimeZone zone(kTestZone);
    Bytes cut = bytesOf(sampleRecord());
    cut.resize(427);
    Bytes longer = bytesOf(sampleRecord());
    longer.resize(1 << 20, 0xFF);
    const Bytes older{1, 2, 3};
    const std::string olderDated = "CH.dat.bad-20240301-150000";
    struct Case {
        const char* name;
        Bytes content;
        bool beside;     // the content is the file beside the executable; there is no CH.dat
        bool writeOnly;  // nobody's CH.dat that nobody may write but not read, run as nobody
        const char* load;
    } cases[] = {
        {"427 bytes", cut, false, false, "Read beyond end of file"},
        {"empty", {}, false, false, "Read beyond end of file"},
        {"no read permission", bytesOf(sampleRecord()), false, true, "File access denied"},
        {"longer than a record", longer, false, false, ""},
        {"427 bytes beside the executable", cut, true, false, "Read beyond end of file"},
        {"longer beside the executable", longer, true, false, ""},
    };
    ChannelFileRecord last = sampleRecord();
    last.Frequency = 8750;
    const fs::path bad = configFolder() / "CH.dat.bad";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(configFolder());
        fs::create_directories(configFolder());
        fs::remove(where_.fallback);
        writeFile(bad, older);
        setModified(bad, kMarch1Noon);
        writeFile(c.beside ? where_.fallback : where_.file, c.content);
        std::string result;
        if (c.writeOnly) {
            // Everyone may create and rename files in the folder, while the file itself gives its
            // owner, nobody, only write access. The load therefore fails on reading, yet the save
            // has all it needs to set the file aside.
            fs::permissions(configFolder(), fs::perms::all);
            ASSERT_EQ(::chown(where_.file.c_str(), kNobody, kNobody), 0);
            fs::permissions(where_.file, fs::perms::owner_write);
            result = inChild(RunAs::nobody, [&] { return loadSaveSave(where_); });
        } else {
            result = loadSaveSave(where_);
        }

        // Only the first save keeps the old file, and the copy before it under its date; the
        // second leaves both alone.
        EXPECT_EQ(result, c.load + std::string("||"));
        EXPECT_EQ(readFile(where_.file), bytesOf(last));
        // Readable by its owner, or the next start could not load it.
        EXPECT_NE(fs::status(where_.file).permissions() & fs::perms::owner_read, fs::perms::none);
        if (c.beside) {
            // The unusable file was the one beside the executable, so no CH.dat stood in the way
            // of the save. Nothing is set aside, and the earlier backup keeps its undated name.
            EXPECT_EQ(readFile(bad), older);
            EXPECT_EQ(namesIn(configFolder()), (std::set<std::string>{"CH.dat", "CH.dat.bad"}));
        } else {
            // Two renames are expected: the old CH.dat.bad moves to its dated name, then CH.dat
            // becomes CH.dat.bad. If the second save had repeated this, CH.dat.bad would hold the
            // record from the first save instead of the unusable contents.
            EXPECT_EQ(readFile(bad), c.content);
            EXPECT_EQ(readFile(configFolder() / olderDated), older);
            EXPECT_EQ(namesIn(configFolder()),
                      (std::set<std::string>{"CH.dat", "CH.dat.bad", olderDated}));
        }
    }
}

TEST_F(ChannelFileTest, OlderBackupsGetDatedNamesAndOnlyTheFiveNewestStay) {
    const TimeZone zone(kTestZone);
    const fs::path bad = configFolder() / "CH.dat.bad";
    // Copies from earlier runs; two names a copy never has, and a folder, which is no copy.
    const std::map<std::string, Bytes> earlier = {
        {"CH.dat.bad-20200101-000001", {1}}, {"CH.dat.bad-20200101-000002", {2}},
        {"CH.dat.bad-20200101-000003", {3}}, {"CH.dat.bad-20200101-000004", {4}},
        {"CH.dat.bad-20240301-150000", {5}}, {"CH.dat.bad-old", {6}},
        {"CH.dat.bad-20240301-1500", {7}},
    };
    for (const auto& [name, bytes] : earlier) writeFile(configFolder() / name, bytes);
    // Its date is later than all the others. If folders counted as copies, it would take one of
    // the five places and one more real copy would disappear.
    fs::create_directory(configFolder() / "CH.dat.bad-20991231-235959");
    writeFile(bad, {8});
    setModified(bad, kMarch1Noon);

    // Two starts that find CH.dat cut, each last changed at the same second as the copy before.
    Bytes cut = bytesOf(sampleRecord());
    cut.resize(427);
    // Run 0 moves {8} to the name ending in -2, since the plain dated name is taken; that makes
    // six copies and 000001 goes. Run 1 moves run 0's file to -3, again six, and 000002 goes. The
    // first byte of each cut file tells the two runs apart.
    for (uint8_t run : {0, 1}) {
        cut[0] = run;
        writeFile(where_.file, cut);
        setModified(where_.file, kMarch1Noon);
        EXPECT_EQ(loadSaveSave(where_), "Read beyond end of file||");
    }

    std::map<std::string, Bytes> files;
    // Only regular files are collected; the folder with the late date is checked on its own at the
    // end.
    for (const auto& entry : fs::directory_iterator(configFolder()))
        if (entry.is_regular_file()) files[entry.path().filename()] = readFile(entry.path());
    ChannelFileRecord last = sampleRecord();
    last.Frequency = 8750;
    // Puts back the first run's marker, so that cut stands for the file set aside by run 0 in the
    // expected map.
    cut[0] = 0;
    const std::map<std::string, Bytes> expected = {
        {"CH.dat", bytesOf(last)},
        {"CH.dat.bad",
         [&] {
             Bytes second = cut;
             second[0] = 1;
             return second;
         }()},
        {"CH.dat.bad-20240301-150000-3", cut},
        {"CH.dat.bad-20240301-150000-2", {8}},
        {"CH.dat.bad-20240301-150000", {5}},
        {"CH.dat.bad-20200101-000004", {4}},
        {"CH.dat.bad-20200101-000003", {3}},
        {"CH.dat.bad-old", {6}},
        {"CH.dat.bad-20240301-1500", {7}},
    };
    EXPECT_EQ(files, expected);
    EXPECT_TRUE(fs::is_directory(configFolder() / "CH.dat.bad-20991231-235959"));
}

// The copy set aside keeps the date of the user's file, which may be older than every dated
// copy: it stays all the same, and the oldest of the others goes.
TEST_F(ChannelFileTest, TheCopyJustSetAsideStaysHoweverOldItsDate) {
    const TimeZone zone(kTestZone);
    const fs::path bad = configFolder() / "CH.dat.bad";
    for (uint8_t n = 1; n <= 5; ++n)
        writeFile(configFolder() / ("CH.dat.bad-2024030" + std::to_string(n) + "-120000"), {n});
    writeFile(bad, {9});
    // 3650 days back, not ten calendar years: three leap days lie in between, so the date is 4
    // March 2014 and the expected name is 20140304-150000.
    setModified(bad, kMarch1Noon - 10 * 365 * 86400);  // 2014
    Bytes cut = bytesOf(sampleRecord());
    cut.resize(427);
    writeFile(where_.file, cut);
    // Setting {9} aside makes six dated copies. Going by date alone, the one from 2014 would be
    // removed at once; instead 20240301, the oldest of the five already there, has to go.
    EXPECT_EQ(loadSaveSave(where_), "Read beyond end of file||");

    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(configFolder()))
        if (entry.path().filename().native().starts_with("CH.dat.bad-"))
            files[entry.path().filename()] = readFile(entry.path());
    const std::map<std::string, Bytes> expected = {
        {"CH.dat.bad-20140304-150000", {9}}, {"CH.dat.bad-20240302-120000", {2}},
        {"CH.dat.bad-20240303-120000", {3}}, {"CH.dat.bad-20240304-120000", {4}},
        {"CH.dat.bad-20240305-120000", {5}},
    };
    EXPECT_EQ(files, expected);
    EXPECT_EQ(readFile(bad), cut);
}

TEST_F(ChannelFileTest, LinkToAFileEfirCannotUseIsKeptAsBadAndItsTargetLeftAlone) {
    Bytes cut = bytesOf(sampleRecord());
    cut.resize(427);
    Bytes longer = bytesOf(sampleRecord());
    longer.resize(1000, 0xEE);
    struct Case {
        const char* name;
        Bytes target;
        const char* load;
    } cases[] = {
        {"target that could not be read", cut, "Read beyond end of file"},
        {"target longer than a record", longer, ""},
    };
    const fs::path dotfiles = root_ / "dotfiles";
    ChannelFileRecord last = sampleRecord();
    last.Frequency = 8750;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(configFolder());
        fs::create_directories(configFolder());
        fs::remove_all(dotfiles);
        fs::create_directories(dotfiles);
        writeFile(dotfiles / "CH.dat", c.target);
        fs::create_symlink("../../dotfiles/CH.dat", where_.file);
        const auto before = snapshot(dotfiles);
        // The snapshot holds neither inode nor modification time. Comparing both shows that the
        // target was not rewritten or replaced, even with identical bytes.
        struct stat target {};
        ASSERT_EQ(::stat((dotfiles / "CH.dat").c_str(), &target), 0);

        // The message goes to this process's error stream, so the calls are made here and not in a
        // child. The exact comparison below also shows that two saves print it just once.
        testing::internal::CaptureStderr();
        const std::string result = loadSaveSave(where_);
        const std::string said = testing::internal::GetCapturedStderr();

        EXPECT_EQ(result, c.load + std::string("||"));
        EXPECT_EQ(snapshot(dotfiles), before);
        struct stat after {};
        ASSERT_EQ(::stat((dotfiles / "CH.dat").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, target.st_ino);
        EXPECT_EQ(after.st_mtim.tv_sec, target.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, target.st_mtim.tv_nsec);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(where_.file)));
        EXPECT_EQ(readFile(where_.file), bytesOf(last));
        // The link itself was renamed, with its relative target unchanged. As it stays in the same
        // folder, it still leads to the same file.
        EXPECT_EQ(fs::read_symlink(configFolder() / "CH.dat.bad"), "../../dotfiles/CH.dat");
        EXPECT_EQ(namesIn(configFolder()), (std::set<std::string>{"CH.dat", "CH.dat.bad"}));
        EXPECT_EQ(said, "efir: CH.dat pointed to " + (dotfiles / "CH.dat").string() +
                            ", which could not be read whole; the link is kept as CH.dat.bad and "
                            "a new CH.dat written\n");
    }
}

TEST_F(ChannelFileTest, SaveKeepsTheFileModeAndOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
    using fs::perms;
    struct Case {
        perms mode;
        uid_t owner;
        gid_t group;
        perms saved;  // the mode afterwards
    } cases[] = {
        {perms::owner_read | perms::owner_write, kNobody, kNobody,
         perms::owner_read | perms::owner_write},
        {perms::owner_read | perms::owner_write | perms::group_read, 0, kNobody,
         perms::owner_read | perms::owner_write | perms::group_read},
        {perms::owner_read | perms::owner_write | perms::group_read | perms::group_write |
             perms::others_read | perms::others_write,
         0, 0,
         perms::owner_read | perms::owner_write | perms::group_read | perms::group_write |
             perms::others_read | perms::others_write},
        // A file its owner may not read would fail every later load: owner read is added.
        {perms::owner_write, kNobody, kNobody, perms::owner_read | perms::owner_write},
        {perms::owner_write | perms::group_write, 0, kNobody,
         perms::owner_read | perms::owner_write | perms::group_write},
    };
    // With this umask a newly created file would get at most 0644. The case with mode 0666 can
    // pass only if the save sets the old file's mode explicitly.
    const mode_t previous = ::umask(022);
    for (const auto& c : cases) {
        writeFile(where_.file, bytesOf(ChannelFileRecord{}));
        ASSERT_EQ(::chown(where_.file.c_str(), c.owner, c.group), 0);
        fs::permissions(where_.file, c.mode);
        AppState state;
        state.Stored = sampleRecord();

        SaveChannelFile(state.Stored, where_);

        struct stat info {};
        ASSERT_EQ(::stat(where_.file.c_str(), &info), 0);
        // The mask drops the file type bits and keeps the permission and special bits, so an
        // unexpected set-id or sticky bit would show as well.
        EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(c.saved));
        EXPECT_EQ(info.st_uid, c.owner);
        EXPECT_EQ(info.st_gid, c.group);
        EXPECT_EQ(readFile(where_.file), bytesOf(sampleRecord()));
    }
    ::umask(previous);
}

TEST_F(ChannelFileTest, OnlyARegularFileTheUserMayWriteIsReplaced) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    const auto fifo = [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); };
    // Making a device node needs a privilege that even root may lack, for example in a container.
    // The result is remembered, and the cases that depend on it are skipped rather than failed.
    const bool devices =
        ::mknod((elsewhere / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    // The link cases show which links a save may follow. A target in a missing folder, a folder or
    // the link itself loads as no file but is refused on saving, unlike a dangling link whose
    // target folder exists.
    const auto linkTo = [&](const fs::path& target) { fs::create_symlink(target, where_.file); };
    struct Case {
        const char* name;
        std::function<void()> make;
        RunAs user;
        const char* load;
        bool device = false;  // needs a device node, which the test may not be allowed to make
        const char* save = "File access denied";
    } cases[] = {
        {"file the user may only read",
         [&] {
             writeFile(where_.file, bytesOf(sampleRecord()));
             fs::permissions(where_.file, fs::perms::owner_read | fs::perms::group_read |
                                              fs::perms::others_read);
             // The folder is open to everyone, so nobody could replace the file by renaming
             // another over it. The save must still refuse, because the file itself is not
             // writable for that user.
             fs::permissions(configFolder(), fs::perms::all);
         },
         RunAs::nobody, ""},
        {"file the user may neither read nor write",
         [&] {
             writeFile(where_.file, bytesOf(sampleRecord()));
             fs::permissions(where_.file, fs::perms::none);
             fs::permissions(configFolder(), fs::perms::all);
         },
         RunAs::nobody, "File access denied"},
        {"folder named CH.dat",
         [&] {
             fs::create_directory(where_.file);
             writeFile(where_.file / "keep", {9});
         },
         RunAs::self, ""},
        // The file that could not be read cannot be kept, so it is not replaced either.
        {"folder named CH.dat.bad",
         [&] {
             writeFile(where_.file, {1, 2, 3});
             fs::create_directory(configFolder() / "CH.dat.bad");
             writeFile(configFolder() / "CH.dat.bad" / "keep", {9});
         },
         RunAs::self, "Read beyond end of file"},
        {"configuration folder that is a file",
         [&] {
             // With a regular file in place of the folder the system reports ENOTDIR, so this is
             // the one case that expects "Invalid filename" instead of the default refusal.
             fs::remove_all(configFolder());
             writeFile(configFolder(), {9});
         },
         RunAs::self, "", false, "Invalid filename"},
        {"FIFO", [&] { fifo(where_.file); }, RunAs::self, "File access denied"},
        {"link to a FIFO",
         [&] {
             fifo(elsewhere / "fifo");
             linkTo(elsewhere / "fifo");
         },
         RunAs::self, "File access denied"},
        {"device node",
         [&] { ASSERT_EQ(::mknod(where_.file.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0); },
         RunAs::self, "File access denied", true},
        {"link to a device node", [&] { linkTo(elsewhere / "null"); }, RunAs::self,
         "File access denied", true},
        {"link to a folder", [&] { linkTo(elsewhere); }, RunAs::self, ""},
        {"link into a missing folder", [&] { linkTo(root_ / "missing" / "CH.dat"); }, RunAs::self,
         ""},
        {"link to itself", [&] { linkTo("CH.dat"); }, RunAs::self, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.device && !devices) continue;
        fs::remove_all(configFolder());
        fs::create_directories(configFolder());
        c.make();
        // Taken after the case is set up and over the whole root, so the comparison also catches
        // something created in elsewhere, in the missing folder or beside the executable.
        const auto before = snapshot(root_);
        AppState state;

        // A FIFO would block an open that waits for a writer; the child ends after 10 s.
        const std::string result = inChild(c.user, [&] {
            const std::string loaded = messageOf([&] { load(state, where_); });
            // Changes the record in the child's copy of state, so a save that wrongly went through
            // would alter the file and show in the snapshot.
            state.Stored.Frequency = 8750;
            return loaded + "|" + messageOf([&] { SaveChannelFile(state.Stored, where_); });
        });

        EXPECT_EQ(result, c.load + std::string("|") + c.save);
        EXPECT_EQ(snapshot(root_), before);
    }
}

TEST_F(ChannelFileTest, FolderThatTakesNoNewFileHasTheFileRewrittenInPlace) {
    Bytes cut = bytesOf(sampleRecord());
    cut.resize(427);
    Bytes longer(1000, 0xEE);
    struct Case {
        const char* name;
        Bytes content;
        const char* result;  // of the load and the save
        Bytes after;
    } cases[] = {
        {"a record", bytesOf(withChannels(sampleRecord(), {5, 0})), "|", bytesOf(sampleRecord())},
        // Neither could be kept as CH.dat.bad, so neither is overwritten.
        {"file that could not be read", cut, "Read beyond end of file|File access denied", cut},
        {"longer file", longer, "|File access denied", longer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // nobody may write the file but not the folder, which stays root's with mode 0755.
        writeFile(where_.file, c.content);
        // The file goes to nobody while its folder does not. The user can write the existing file
        // but cannot create, rename or remove names beside it, which rules out both a replacement
        // file and a backup.
        ASSERT_EQ(::chown(where_.file.c_str(), kNobody, kNobody), 0);
        fs::permissions(where_.file, fs::perms::owner_read | fs::perms::owner_write |
                                         fs::perms::group_read | fs::perms::others_read);
        struct stat before {};
        ASSERT_EQ(::stat(where_.file.c_str(), &before), 0);

        const std::string result = inChild(RunAs::nobody, [&] {
            AppState state;
            const std::string loaded = messageOf([&] { load(state, where_); });
            state.Stored = sampleRecord();
            return loaded + "|" + messageOf([&] { SaveChannelFile(state.Stored, where_); });
        });

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(readFile(where_.file), c.after);
        struct stat after {};
        ASSERT_EQ(::stat(where_.file.c_str(), &after), 0);
        // The same inode shows that the bytes were written into the existing file. A replacement
        // by rename would have brought a new one.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, kNobody);
        EXPECT_EQ(namesIn(configFolder()), std::set<std::string>{"CH.dat"});
    }
}

TEST_F(ChannelFileTest, SaveRemovesOnlyTheTemporaryFilesItWouldMake) {
    const std::set<std::string> kept = {
        ".CH.dat.Ab3xY", ".CH.dat.Ab3xYZ1", ".CH.dat.Ab-xYZ", "CH.dat.Ab3xYZ",
        ".other.Ab3xYZ", "CH.dat.bad",      ".CH.dat.",       ".CH.dat.Ab3xYZ.bak",
    };
    // Each of these misses the pattern of a dot, CH.dat, a dot and exactly six letters or digits:
    // five or seven characters, a hyphen, no leading dot, another base name, nothing after the
    // dot, or an extra ending. The two files written below match it and must disappear.
    for (const auto& name : kept) writeFile(configFolder() / name, {1});
    writeFile(configFolder() / ".CH.dat.Ab3xYZ", {2});
    writeFile(configFolder() / ".CH.dat.q0Q9zz", {3});
    AppState state;

    SaveChannelFile(state.Stored, where_);

    std::set<std::string> expected = kept;
    expected.insert("CH.dat");
    EXPECT_EQ(namesIn(configFolder()), expected);
}

// Two programs closing at once: the clean-up of one save must not take the replacement file that
// the other is writing for a leftover.
TEST_F(ChannelFileTest, TwoProgramsSavingIntoOneFolderAtOnceBothSucceed) {
    writeFile(where_.file, bytesOf(sampleRecord()));
    const auto saveRepeatedly = [&] {
        // Each child works on its own record and location, so the two share nothing but the
        // folder. Its last save always has Frequency 300.
        ChannelFileRecord record = sampleRecord();
        ChannelFileLocation where = where_;
        for (int save = 1; save <= 300; ++save) {
            record.Frequency = save;
            const std::string message = messageOf([&] { SaveChannelFile(record, where); });
            if (!message.empty()) return "save " + std::to_string(save) + ": " + message;
        }
        // A std::string rather than an empty literal, because both return statements of the lambda
        // must deduce the same type.
        return std::string();
    };

    // Both children are created before either result is asked for, so that their saves overlap.
    ChildProcess first(RunAs::self, saveRepeatedly, 60);
    ChildProcess second(RunAs::self, saveRepeatedly, 60);

    EXPECT_EQ(first.result(), "");
    EXPECT_EQ(second.result(), "");
    EXPECT_EQ(namesIn(configFolder()), std::set<std::string>{"CH.dat"});
    ChannelFileRecord last = sampleRecord();
    // Whichever program finishes last, the final save on disk is that program's save number 300,
    // so the expected contents do not depend on the order.
    last.Frequency = 300;
    EXPECT_EQ(readFile(where_.file), bytesOf(last));
}

TEST(ChannelFileLocationTest, UnusableHomeGivesNoRelativeFile) {
    EnvironmentVariable xdg("XDG_CONFIG_HOME", "relative/cfg");
    // The cast gives all three elements the type const char*; with a bare nullptr the list's type
    // could not be deduced. A null pointer leaves HOME unset. As XDG_CONFIG_HOME is relative and
    // ignored, no usable base remains, and an empty path is an accepted answer.
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        EnvironmentVariable variable("HOME", home);
        const fs::path file = defaultChannelFileLocation("/opt/efir/bin").file;
        EXPECT_TRUE(file.empty() || file.is_absolute()) << file;
    }
}

TEST_F(ChannelFileTest, SaveNeverWritesRelativeToTheWorkingFolder) {
    const fs::path working = root_ / "working";
    fs::create_directories(working);
    const fs::path previous = fs::current_path();
    // The working folder belongs to the whole process. It is moved to an empty folder, where any
    // file written through a relative path would show, and moved back before the fixture deletes
    // the tree.
    fs::current_path(working);
    for (const char* file : {"", "CH.dat", ".config/efir/CH.dat"}) {
        ChannelFileLocation where{file, where_.fallback};
        AppState state;
        // An empty path and both relative ones are refused alike. The check is an EXPECT, so a
        // failure does not skip restoring the working folder below.
        EXPECT_EQ(messageOf([&] { SaveChannelFile(state.Stored, where); }), "File access denied")
            << file;
    }
    fs::current_path(previous);
    EXPECT_TRUE(fs::is_empty(working));
}

}  // namespace
}  // namespace efir

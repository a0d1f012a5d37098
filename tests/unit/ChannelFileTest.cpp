#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "platform/Errors.h"
#include "storage/ChannelFile.h"
#include "storage/ChannelFileRecord.h"

namespace efir {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const ChannelFileRecord& record) {
    const ChannelFileBytes bytes = encodeChannelFile(record);
    return Bytes(bytes.begin(), bytes.end());
}

// Every member distinct and non-zero, so a misplaced field shows.
ChannelFileRecord sampleRecord() {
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

ChannelFileRecord withChannels(ChannelFileRecord record, std::initializer_list<int32_t> first) {
    std::copy(first.begin(), first.end(), record.Channels.begin());
    return record;
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// The message and code of the EInOutError the call throws, or nothing when it returns.
template <typename Call>
std::optional<std::pair<int, std::string>> inOutErrorOf(Call&& call) {
    try {
        call();
    } catch (const EInOutError& error) {
        return std::pair<int, std::string>{error.code(), error.what()};
    }
    return std::nullopt;
}

class ChannelFileTest : public testing::Test {
  protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() /
                ("efir-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "config" / "efir");
        fs::create_directories(root_ / "bin");
        where_ = {root_ / "config" / "efir" / "CH.dat", root_ / "bin" / "CH.dat"};
    }

    void TearDown() override {
        std::error_code ignored;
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

    ChannelFileBytes handmade{};
    handmade[4] = 0x78, handmade[5] = 0x56, handmade[6] = 0x34, handmade[7] = 0x12;
    handmade[420] = 0xFF, handmade[421] = 0xFF, handmade[422] = 0xFF, handmade[423] = 0x80;
    const ChannelFileRecord decoded = decodeChannelFile(handmade);
    EXPECT_EQ(decoded.Channels[1], 0x12345678);
    EXPECT_EQ(decoded.Hue, static_cast<int32_t>(0x80FFFFFF));
    EXPECT_EQ(encodeChannelFile(decoded), handmade);
}

TEST(ChannelFileErrorTest, OsErrorsMapToInOutErrors) {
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
    Bytes cut = bytesOf(sample);
    cut.resize(427);
    Bytes longer = bytesOf(withChannels(sample, {5, 6, 7, -2}));
    longer.resize(1 << 20, 0xFF);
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
        state.Stored.Saturation = 0x11223344;  // what a short read must leave behind it
        state.CurrentChannel = 4;
        state.CurrentFrequency = 9000;
        state.LastTvChannel = 33;
        const ChannelFileBytes before = encodeChannelFile(state.Stored);

        const auto error = inOutErrorOf([&] { LoadChannelFile(state, where_); });

        // Stored takes what the file delivered, over what it held before.
        ChannelFileBytes expected = before;
        if (c.content)
            std::copy_n(c.content->begin(), std::min(c.content->size(), kChannelFileSize),
                        expected.begin());
        EXPECT_EQ(encodeChannelFile(state.Stored), expected);

        if (c.error) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->second, c.error);
            EXPECT_EQ(state.ChannelTable, decltype(state.ChannelTable){});
        } else {
            EXPECT_FALSE(error) << error->second;
            EXPECT_EQ(state.ChannelTable, state.Stored.Channels);
        }
        EXPECT_EQ(state.ChannelCount, c.count);
        EXPECT_EQ(state.CurrentChannel, 4);
        EXPECT_EQ(state.CurrentFrequency, 9000);
        EXPECT_EQ(state.LastTvChannel, 33);
    }
}

TEST_F(ChannelFileTest, SaveWritesBackExactlyOneRecord) {
    const ChannelFileRecord gap = withChannels(sampleRecord(), {1, 2, 3, 4, 5, 0});
    Bytes longer = bytesOf(sampleRecord());
    longer.resize(1 << 20, 0xFF);
    struct Case {
        const char* name;
        std::optional<Bytes> content;
        Bytes saved;
    } cases[] = {
        {"entries after the gap and reserved bytes kept", bytesOf(gap), bytesOf(gap)},
        {"longer file cut to one record", longer, bytesOf(sampleRecord())},
        {"no file: reserved bytes zero", std::nullopt, bytesOf(ChannelFileRecord{})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(where_.file);
        if (c.content) writeFile(where_.file, *c.content);
        AppState state;
        LoadChannelFile(state, where_);
        // What the video window's close does before saving, with no scan in between.
        state.Stored.Channels = state.ChannelTable;

        SaveChannelFile(state, where_);

        EXPECT_EQ(readFile(where_.file), c.saved);
        EXPECT_EQ(namesIn(configFolder()), std::set<std::string>{"CH.dat"});
    }
}

TEST_F(ChannelFileTest, SavedFileHasTheUsualModeLessTheUmask) {
    const mode_t previous = ::umask(027);
    AppState state;
    SaveChannelFile(state, where_);
    ::umask(previous);
    EXPECT_EQ(fs::status(where_.file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

class EnvironmentVariable {
  public:
    EnvironmentVariable(const char* name, const char* value) : name_(name) {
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
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ChannelFileLocationTest, ConfigFolderFromXdgConfigHomeOrHome) {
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
        EXPECT_EQ(where.file, fs::path(c.file)) << (c.xdg ? c.xdg : "(unset)");
        EXPECT_EQ(where.fallback, fs::path("/opt/efir/bin/CH.dat"));
    }
}

TEST_F(ChannelFileTest, FallbackIsReadOnlyWhileTheConfigFileIsMissing) {
    const ChannelFileRecord config = withChannels(sampleRecord(), {61, 62, 0});
    const ChannelFileRecord beside = withChannels(sampleRecord(), {71, 0});
    fs::remove_all(root_ / "config");
    writeFile(where_.fallback, bytesOf(beside));

    AppState state;
    LoadChannelFile(state, where_);
    EXPECT_EQ(state.Stored, beside);
    EXPECT_EQ(state.ChannelCount, 1);

    state.Stored = config;
    SaveChannelFile(state, where_);  // creates the missing folders
    EXPECT_EQ(readFile(where_.file), bytesOf(config));
    EXPECT_EQ(readFile(where_.fallback), bytesOf(beside));

    AppState next;
    LoadChannelFile(next, where_);
    EXPECT_EQ(next.Stored, config);
    EXPECT_EQ(next.ChannelCount, 2);
}

TEST_F(ChannelFileTest, ReadOnlyFileLoadsThroughAReadOnlyOpen) {
    writeFile(where_.file, bytesOf(sampleRecord()));
    fs::permissions(where_.file, fs::perms::owner_read | fs::perms::group_read);
    // Permissions do not stop root, so also watch how the file is opened and closed.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, where_.file.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE),
              0);

    AppState state;
    LoadChannelFile(state, where_);

    alignas(inotify_event) char buffer[4096];
    const ssize_t length = ::read(watch, buffer, sizeof buffer);
    ::close(watch);
    ASSERT_GT(length, 0);
    uint32_t seen = 0;
    for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        seen |= event->mask;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    EXPECT_TRUE(seen & IN_CLOSE_NOWRITE);
    EXPECT_FALSE(seen & IN_CLOSE_WRITE);
    EXPECT_EQ(state.Stored, sampleRecord());
    EXPECT_EQ(state.ChannelCount, 100);
}

// Runs a save as an ordinary user: as root the folder permissions would not refuse anything.
// Returns the message of the EInOutError it raised, or "" when it raised none.
std::string saveAsNobody(const AppState& state, const ChannelFileLocation& where) {
    int pipe[2];
    if (::pipe(pipe) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        std::string message;
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(2);
        try {
            SaveChannelFile(state, where);
        } catch (const EInOutError& e) {
            message = e.what();
        }
        if (::write(pipe[1], message.data(), message.size()) < 0) _exit(3);
        _exit(0);
    }
    ::close(pipe[1]);
    std::string message;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the save did not run";
    return message;
}

TEST_F(ChannelFileTest, SaveRefusedByFolderPermissionsLeavesOldFileWhole) {
    writeFile(where_.file, bytesOf(sampleRecord()));
    // Everyone may look into the folders and read the file; nobody else may write there.
    for (const fs::path& folder : {root_, root_ / "config", configFolder()})
        fs::permissions(folder,
                        fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    fs::permissions(configFolder(), fs::perms::owner_write, fs::perm_options::remove);
    AppState state;
    state.Stored.Frequency = 8750;

    EXPECT_EQ(saveAsNobody(state, where_), "File access denied");
    EXPECT_EQ(readFile(where_.file), bytesOf(sampleRecord()));
    EXPECT_EQ(namesIn(configFolder()), std::set<std::string>{"CH.dat"});
}

// Holds the file size limit low, so that writes past it stop short as on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit low = old_;
        low.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &low);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }

  private:
    rlimit old_{};
    void (*oldSignal_)(int);
};

TEST_F(ChannelFileTest, WriteStoppingShortLeavesOldFileWhole) {
    writeFile(where_.file, bytesOf(sampleRecord()));
    AppState state;
    state.Stored.Frequency = 8750;

    std::optional<std::pair<int, std::string>> error;
    {
        FileSizeLimit limit(100);
        error = inOutErrorOf([&] { SaveChannelFile(state, where_); });
    }

    ASSERT_TRUE(error);
    EXPECT_EQ(error->first, EFBIG);
    EXPECT_EQ(readFile(where_.file), bytesOf(sampleRecord()));
    EXPECT_EQ(namesIn(configFolder()), std::set<std::string>{"CH.dat"});
}

TEST_F(ChannelFileTest, FolderBlockedByAFileFailsWithoutDamage) {
    writeFile(root_ / "blocker", {1, 2, 3});
    const ChannelFileLocation blocked{root_ / "blocker" / "efir" / "CH.dat", where_.fallback};
    AppState state;

    const auto loadError = inOutErrorOf([&] { LoadChannelFile(state, blocked); });
    const auto saveError = inOutErrorOf([&] { SaveChannelFile(state, blocked); });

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

    LoadChannelFile(state, where_);
    EXPECT_EQ(state.Stored, sampleRecord());

    const auto error = inOutErrorOf([&] { SaveChannelFile(state, where_); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->first, EISDIR);
    EXPECT_EQ(readFile(where_.file / "keep"), Bytes{9});
    EXPECT_EQ(namesIn(configFolder()), std::set<std::string>{"CH.dat"});
}

TEST_F(ChannelFileTest, LinkAtTheFilePlace) {
    // A live link is read and written through; the link stays.
    const fs::path elsewhere = root_ / "dotfiles" / "CH.dat";
    fs::create_directories(elsewhere.parent_path());
    writeFile(elsewhere, bytesOf(sampleRecord()));
    fs::create_symlink("../../dotfiles/CH.dat", where_.file);
    AppState state;
    LoadChannelFile(state, where_);
    EXPECT_EQ(state.Stored, sampleRecord());
    state.Stored.Frequency = 8750;
    SaveChannelFile(state, where_);
    EXPECT_TRUE(fs::is_symlink(where_.file));
    EXPECT_EQ(readFile(elsewhere), bytesOf(state.Stored));
    EXPECT_EQ(namesIn(elsewhere.parent_path()), std::set<std::string>{"CH.dat"});

    // A dangling link is no file; the save puts a real file in its place.
    fs::remove(where_.file);
    fs::create_symlink(root_ / "nowhere" / "CH.dat", where_.file);
    AppState fresh;
    LoadChannelFile(fresh, where_);
    EXPECT_EQ(fresh.Stored, ChannelFileRecord{});
    SaveChannelFile(state, where_);
    EXPECT_FALSE(fs::is_symlink(where_.file));
    EXPECT_EQ(readFile(where_.file), bytesOf(state.Stored));
}

}  // namespace
}  // namespace efir

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "ChildProcess.h"
#include "storage/ConfigLock.h"

namespace efir {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using State = ConfigLock::State;

// A private tree: the configuration folder (not made) and a runtime folder (made).
class ConfigLockTest : public ::testing::Test {
  protected:
    ConfigLockTest() {
        fs::remove_all(root_);
        fs::create_directories(runtime_);
    }
    ~ConfigLockTest() override { fs::remove_all(root_); }

    const fs::path root_ = fs::temp_directory_path() / ("efir-lock-" + std::to_string(::getpid()));
    const fs::path config_ = root_ / "config" / "efir";
    const fs::path runtime_ = root_ / "runtime";
};

const char* nameOf(State state) {
    switch (state) {
        case State::Held:
            return "held";
        case State::HeldElsewhere:
            return "held elsewhere";
        case State::Unavailable:
            return "unavailable";
    }
    return "?";
}

// Another process that takes the lock and holds it: until it is killed, or for `hold` when
// given. Returns once it holds it; -1 when it could not take it.
pid_t holderProcess(const fs::path& config, const fs::path& runtime,
                    std::chrono::milliseconds hold = 0ms) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::alarm(10);
        ConfigLock lock(config, runtime, 0ms);
        const char held = lock.state() == State::Held ? 'y' : 'n';
        if (::write(ready[1], &held, 1) != 1) _exit(3);
        if (hold > 0ms) {
            ::usleep(std::chrono::microseconds(hold).count());
            _exit(0);
        }
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char held = 'n';
    const bool told = ::read(ready[0], &held, 1) == 1;
    ::close(ready[0]);
    if (told && held == 'y') return child;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
}

TEST_F(ConfigLockTest, EverySpellingOfAFolderGivesOneNameAndOtherFoldersOthers) {
    fs::create_directories(config_);
    fs::create_directory_symlink(root_ / "config", root_ / "link");
    const std::string name = configLockName(config_);
    EXPECT_TRUE(std::regex_match(name, std::regex("efir-[0-9a-f]{16}\\.lock"))) << name;
    for (const fs::path& spelling :
         {config_ / "", root_ / "config" / "." / "efir", root_ / "config" / "none" / ".." / "efir",
          root_ / "link" / "efir"})
        EXPECT_EQ(configLockName(spelling), name) << spelling;
    EXPECT_NE(configLockName(root_ / "config" / "other"), name);
    EXPECT_NE(configLockName(root_ / "link"), name);

    // A folder that is not there yet keeps its name once made.
    const fs::path later = root_ / "link" / "later" / "efir";
    const std::string before = configLockName(later);
    EXPECT_EQ(configLockName(later / ""), before);
    fs::create_directories(later);
    EXPECT_EQ(configLockName(later), before);
    EXPECT_EQ(configLockName(root_ / "config" / "later" / "efir"), before);
}

TEST_F(ConfigLockTest, TheFileLiesInTheRuntimeFolderWhereItCanElseInTheConfigurationFolder) {
    std::ofstream(root_ / "plain file") << "x";
    const std::string name = configLockName(config_);
    struct Case {
        const char* what;
        fs::path runtime;
        fs::path expected;
    };
    const Case cases[] = {
        {"usable runtime folder", runtime_, runtime_ / name},
        {"no runtime folder", "", config_ / name},
        {"relative runtime folder", "runtime", config_ / name},
        {"missing runtime folder", root_ / "missing", config_ / name},
        {"runtime folder that is a file", root_ / "plain file", config_ / name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root_ / "config");
        ConfigLock lock(config_, c.runtime, 0ms);
        EXPECT_STREQ(nameOf(lock.state()), "held");
        EXPECT_EQ(lock.file(), c.expected);
        EXPECT_TRUE(fs::exists(c.expected));
        // The configuration folder is made only to hold the file.
        EXPECT_EQ(fs::exists(config_), c.expected.parent_path() == config_);
    }
}

TEST_F(ConfigLockTest, WithoutAPlaceForTheFileThereIsNoLock) {
    std::ofstream(root_ / "plain file") << "x";
    for (const fs::path& config : {fs::path(), root_ / "plain file" / "efir"}) {
        SCOPED_TRACE(config);
        ConfigLock lock(config, "", 0ms);
        EXPECT_STREQ(nameOf(lock.state()), "unavailable");
        EXPECT_TRUE(lock.file().empty());
    }
    // Folders only root may write in, for an ordinary user.
    EXPECT_EQ(test::inChild(test::RunAs::nobody,
                            [&] {
                                ConfigLock lock(config_, runtime_, 0ms);
                                return std::string(nameOf(lock.state())) + " " +
                                       lock.file().string();
                            }),
              "unavailable ");
}

TEST_F(ConfigLockTest, ASecondLockWaitsAsLongAsAskedThenGivesUpUntilTheFirstIsFreed) {
    {
        ConfigLock first(config_, runtime_, 0ms);
        ASSERT_STREQ(nameOf(first.state()), "held");
        // Another open of the same file, in this very process, is another holder.
        const auto start = std::chrono::steady_clock::now();
        ConfigLock second(config_, runtime_, 300ms);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_STREQ(nameOf(second.state()), "held elsewhere");
        EXPECT_EQ(second.file(), first.file());
        EXPECT_GE(waited, 300ms);
        EXPECT_LT(waited, 3s);
        // And another spelling of the folder too.
        EXPECT_STREQ(nameOf(ConfigLock(root_ / "config" / "." / "efir", runtime_, 0ms).state()),
                     "held elsewhere");
    }
    EXPECT_STREQ(nameOf(ConfigLock(config_, runtime_, 0ms).state()), "held");
}

TEST_F(ConfigLockTest, AProcessThatDiesFreesItsLock) {
    const pid_t holder = holderProcess(config_, runtime_);
    ASSERT_GT(holder, 0);
    EXPECT_STREQ(nameOf(ConfigLock(config_, runtime_, 0ms).state()), "held elsewhere");
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_STREQ(nameOf(ConfigLock(config_, runtime_, 0ms).state()), "held");
}

TEST_F(ConfigLockTest, ALockFreedDuringTheWaitIsTaken) {
    const pid_t holder = holderProcess(config_, runtime_, 300ms);
    ASSERT_GT(holder, 0);
    const auto start = std::chrono::steady_clock::now();
    ConfigLock lock(config_, runtime_, 5s);
    EXPECT_STREQ(nameOf(lock.state()), "held");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    ::waitpid(holder, nullptr, 0);
}

TEST_F(ConfigLockTest, AProgramStartedWhileTheLockIsHeldDoesNotKeepIt) {
    pid_t sleeper = 0;
    {
        ConfigLock lock(config_, runtime_, 0ms);
        ASSERT_STREQ(nameOf(lock.state()), "held");
        char sleep[] = "sleep";
        char seconds[] = "10";
        char* argv[] = {sleep, seconds, nullptr};
        ASSERT_EQ(::posix_spawnp(&sleeper, "sleep", nullptr, nullptr, argv, environ), 0);
    }
    EXPECT_STREQ(nameOf(ConfigLock(config_, runtime_, 0ms).state()), "held");
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
}

}  // namespace
}  // namespace efir

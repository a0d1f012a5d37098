#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "storage/ConfigLock.h"

namespace efir {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using State = ConfigLock::State;

// A private tree with the configuration folder in it (not made).
class ConfigLockTest : public ::testing::Test {
  protected:
    ConfigLockTest() {
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~ConfigLockTest() override { fs::remove_all(root_); }

    const fs::path root_ = fs::temp_directory_path() / ("efir-lock-" + std::to_string(::getpid()));
    const fs::path config_ = root_ / "config" / "efir";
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
pid_t holderProcess(const fs::path& config, std::chrono::milliseconds hold = 0ms) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::alarm(10);
        ConfigLock lock(config, 0ms);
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

TEST_F(ConfigLockTest, EverySpellingOfAFolderGivesOneSocketNameAndOtherFoldersOthers) {
    fs::create_directories(config_);
    fs::create_directory_symlink(root_ / "config", root_ / "link");
    const std::string name = configSocketName(config_);
    EXPECT_TRUE(std::regex_match(name, std::regex("efir-[0-9a-f]{16}\\.sock"))) << name;
    for (const fs::path& spelling :
         {config_ / "", root_ / "config" / "." / "efir", root_ / "config" / "none" / ".." / "efir",
          root_ / "link" / "efir"})
        EXPECT_EQ(configSocketName(spelling), name) << spelling;
    EXPECT_NE(configSocketName(root_ / "config" / "other"), name);
    EXPECT_NE(configSocketName(root_ / "link"), name);

    // A folder that is not there yet keeps its name once made.
    const fs::path later = root_ / "link" / "later" / "efir";
    const std::string before = configSocketName(later);
    EXPECT_EQ(configSocketName(later / ""), before);
    fs::create_directories(later);
    EXPECT_EQ(configSocketName(later), before);
    EXPECT_EQ(configSocketName(root_ / "config" / "later" / "efir"), before);
}

// In the folder itself, whatever the environment; its owner's alone, an earlier one's too; gone
// when its holder ends.
TEST_F(ConfigLockTest, TheFileLiesInTheConfigurationFolderForItsOwnerAloneUntilTheHolderEnds) {
    const fs::path file = config_ / "efir.lock";
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "a file made for everyone to read" : "no file");
        fs::remove_all(root_ / "config");
        if (earlier) {
            fs::create_directories(config_);
            std::ofstream(file).put('\n');
            fs::permissions(file, fs::perms(0644));
        }
        {
            ConfigLock lock(config_, 0ms);
            EXPECT_STREQ(nameOf(lock.state()), "held");
            EXPECT_EQ(lock.file(), file);
            EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
            ConfigLock elsewhere(root_ / "config" / "." / "efir", 0ms);
            EXPECT_STREQ(nameOf(elsewhere.state()), "held elsewhere");
        }
        EXPECT_FALSE(fs::exists(file)) << "the holder left its file";
        EXPECT_TRUE(fs::is_directory(config_));
    }
}

TEST_F(ConfigLockTest, WithoutAPlaceForTheFileThereIsNoLock) {
    std::ofstream(root_ / "plain file") << "x";
    for (const fs::path& config : {fs::path(), root_ / "plain file" / "efir"}) {
        SCOPED_TRACE(config);
        ConfigLock lock(config, 0ms);
        EXPECT_STREQ(nameOf(lock.state()), "unavailable");
        EXPECT_TRUE(lock.file().empty());
    }
    // A folder only root may write in, for an ordinary user.
    fs::create_directories(config_);
    EXPECT_EQ(test::inChild(test::RunAs::nobody,
                            [&] {
                                ConfigLock lock(config_, 0ms);
                                return std::string(nameOf(lock.state())) + " " +
                                       lock.file().string();
                            }),
              "unavailable ");
}

// How many of this process's descriptors have the file open.
int opensOf(const fs::path& file) {
    const fs::path wanted = fs::canonical(file);
    int opens = 0;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code gone;
        if (fs::read_symlink(fd.path(), gone) == wanted) ++opens;
    }
    return opens;
}

// One who waits takes the lock of the file its holder removed as it ended: it must see that
// this file is no longer the folder's and take the new one, or a third would get in beside it.
TEST_F(ConfigLockTest, OneWhoWaitedOnTheRemovedFileTakesTheFoldersNewOne) {
    auto first = std::make_unique<ConfigLock>(config_, 0ms);
    ASSERT_STREQ(nameOf(first->state()), "held");
    std::unique_ptr<ConfigLock> second;
    std::thread waiter([&] { second = std::make_unique<ConfigLock>(config_, 10s); });
    // The second has the file open and waits on it.
    while (opensOf(config_ / "efir.lock") < 2) std::this_thread::sleep_for(1ms);
    first.reset();
    waiter.join();
    ASSERT_STREQ(nameOf(second->state()), "held");
    EXPECT_TRUE(fs::exists(config_ / "efir.lock"));
    EXPECT_STREQ(nameOf(ConfigLock(config_, 0ms).state()), "held elsewhere");
}

TEST_F(ConfigLockTest, ASecondLockWaitsAsLongAsAskedThenGivesUpUntilTheFirstIsFreed) {
    {
        ConfigLock first(config_, 0ms);
        ASSERT_STREQ(nameOf(first.state()), "held");
        // Another open of the same file, in this very process, is another holder.
        const auto start = std::chrono::steady_clock::now();
        ConfigLock second(config_, 300ms);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_STREQ(nameOf(second.state()), "held elsewhere");
        EXPECT_EQ(second.file(), first.file());
        EXPECT_GE(waited, 300ms);
        // And another spelling of the folder too.
        EXPECT_STREQ(nameOf(ConfigLock(root_ / "config" / "." / "efir", 0ms).state()),
                     "held elsewhere");
    }
    EXPECT_STREQ(nameOf(ConfigLock(config_, 0ms).state()), "held");
}

TEST_F(ConfigLockTest, AProcessThatDiesFreesItsLock) {
    const pid_t holder = holderProcess(config_);
    ASSERT_GT(holder, 0);
    EXPECT_STREQ(nameOf(ConfigLock(config_, 0ms).state()), "held elsewhere");
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_STREQ(nameOf(ConfigLock(config_, 0ms).state()), "held");
}

TEST_F(ConfigLockTest, ALockFreedDuringTheWaitIsTaken) {
    // Held within the wait: one that had waited it out would be "held elsewhere".
    const pid_t holder = holderProcess(config_, 300ms);
    ASSERT_GT(holder, 0);
    ConfigLock lock(config_, 30s);
    EXPECT_STREQ(nameOf(lock.state()), "held");
    ::waitpid(holder, nullptr, 0);
}

TEST_F(ConfigLockTest, AProgramStartedWhileTheLockIsHeldDoesNotKeepIt) {
    pid_t sleeper = 0;
    {
        ConfigLock lock(config_, 0ms);
        ASSERT_STREQ(nameOf(lock.state()), "held");
        char sleep[] = "sleep";
        char seconds[] = "10";
        char* argv[] = {sleep, seconds, nullptr};
        ASSERT_EQ(::posix_spawnp(&sleeper, "sleep", nullptr, nullptr, argv, environ), 0);
    }
    EXPECT_STREQ(nameOf(ConfigLock(config_, 0ms).state()), "held");
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
}

}  // namespace
}  // namespace efir

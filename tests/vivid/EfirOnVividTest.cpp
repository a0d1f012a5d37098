// The real program started on vivid's node under an X server, as a user starts it with
// --card /dev/video0, driven with xdotool and closed through its panel's close button; what it
// asks of the card is read back from the card or from the kernel's ioctl log. Runs where
// scripts/vm/run gives it the programs (EFIR, EFIR_XCLOSE) and a display; elsewhere it skips.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "storage/ChannelFile.h"
#include "vivid/VividDevice.h"

extern char** environ;

namespace efir::vivid {
namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The first line a shell command prints, without its line end.
std::string firstLine(const std::string& command) {
    std::string line;
    if (FILE* out = ::popen(command.c_str(), "r")) {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, out)) line = buffer;
        ::pclose(out);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool logged(const std::vector<std::string>& calls, const std::string& name) {
    return std::any_of(calls.begin(), calls.end(),
                       [&](const std::string& call) { return call.starts_with(name); });
}

class EfirOnVividTest : public testing::Test {
  protected:
    void SetUp() override {
        if (efir.empty() || xclose.empty() || env("DISPLAY").empty()) {
            GTEST_SKIP() << "needs EFIR, EFIR_XCLOSE and DISPLAY";
        }
        if (const std::string missing = missingVivid(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::filesystem::remove_all(folder);
    }

    void startEfir() {
        const std::string log = (folder / "efir.log").string();
        const std::string config = "XDG_CONFIG_HOME=" + (folder / "config").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> environment{config};
        for (char** e = environ; *e; ++e)
            if (!std::string(*e).starts_with("XDG_CONFIG_HOME=")) environment.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string card = kVideo;
        std::vector<char*> argv{efir.data(), const_cast<char*>("--card"), card.data(), nullptr};
        ASSERT_EQ(::posix_spawn(&pid, efir.c_str(), &actions, nullptr, argv.data(), envp.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
    }
    // The panel's window once efir shows it, with nobody there to answer a box. Empty when it
    // never came.
    std::string waitForPanel() {
        std::string panel;
        waitFor(
            [&] {
                panel = firstLine("xdotool search --name '^TV & Radio control$' 2>/dev/null");
                return !panel.empty() || !running();
            },
            std::chrono::seconds(60));
        return panel;
    }
    // A box of efir's on the screen (they bear the program's name).
    static bool boxShown() {
        return !firstLine("xdotool search --onlyvisible --name '^efir$' 2>/dev/null").empty();
    }
    // How often the standard error output holds the line.
    int saidTimes(const std::string& line) {
        std::istringstream lines(output());
        int times = 0;
        for (std::string each; std::getline(lines, each);) times += each == line;
        return times;
    }
    void closeEfir(const std::string& panel) {
        ASSERT_EQ(std::system((xclose + " " + panel).c_str()), 0);
        ASSERT_TRUE(waitFor([&] { return !running(); }, std::chrono::seconds(30)))
            << "efir did not end after its panel's close:\n"
            << output();
        pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output();
    }
    bool running() { return ::waitpid(pid, &status, WNOHANG) == 0; }
    std::string output() { return fileText(folder / "efir.log"); }

    std::string efir = env("EFIR"), xclose = env("EFIR_XCLOSE");
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("efir-on-vivid-" + std::to_string(::getpid()));
    pid_t pid = -1;
    int status = 0;
};

// vivid has no sound device of its own: started with nobody there (no --audio, nobody to click),
// efir still sets the card up and shows the picture, says so on its standard error output each
// time and in a box only the first time.
TEST_F(EfirOnVividTest, StartsUnattendedOnTheTvInputInSecamKAndGivesTheSoundHintsBoxOnce) {
    const std::string hint =
        "efir: The card has no sound device of its own: connect its audio output to the line-in "
        "of the computer's sound card and start efir with --audio line-in to hear and record TV "
        "and radio.";
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "the first start" : "the second start");
        {
            Node node(kVideo);  // left on S-Video in NTSC, as another program may leave it
            ASSERT_TRUE(node.setInput(2)) << node.lastError;
            ASSERT_TRUE(node.setStandard(V4L2_STD_NTSC_M)) << node.lastError;
        }
        IoctlLog log;
        ASSERT_EQ(log.lastError, "");
        startEfir();
        const std::string panel = waitForPanel();
        ASSERT_FALSE(panel.empty()) << (running() ? "no panel after 60 s" : "efir ended") << ":\n"
                                    << output();

        // The card is set up once the graph runs; what it holds is read beside efir's own
        // handle.
        Node node(kVideo);
        const bool setUp = waitFor(
            [&] {
                return node.input() == std::optional<int>(0) &&
                       node.standard() == std::optional<uint64_t>(V4L2_STD_SECAM_K);
            },
            std::chrono::seconds(30));
        EXPECT_TRUE(setUp) << "input " << node.input().value_or(-1) << ", standard 0x" << std::hex
                           << node.standard().value_or(0) << std::dec << "; efir said:\n"
                           << output();
        // The picture: the card streams to the video window, which is on the screen.
        std::vector<std::string> calls;
        EXPECT_TRUE(waitFor(
            [&] {
                for (std::string& call : log.read()) calls.push_back(std::move(call));
                return logged(calls, "VIDIOC_STREAMON");
            },
            std::chrono::seconds(30)))
            << output();
        EXPECT_FALSE(firstLine("xdotool search --onlyvisible --name '^TV$' 2>/dev/null").empty());

        EXPECT_EQ(saidTimes(hint), 1) << output();
        // The box comes with the panel; a while later it would have come.
        if (!first) std::this_thread::sleep_for(std::chrono::seconds(2));
        EXPECT_EQ(boxShown(), first) << output();

        closeEfir(panel);
        EXPECT_EQ(std::filesystem::file_size(folder / "config" / "efir" / "CH.dat"), 428u)
            << output();
        std::cout << "efir said:\n" << output();
    }
    EXPECT_NE(fileText(folder / "config" / "efir" / "efir.conf").find("\nhint-shown-for="),
              std::string::npos);
}

// On a card in another standard than efir's (NTSC, as vivid powers on), the start sets SECAM K
// and still streams once; "a" in the video window then only tunes the next channel (6 after
// 21), the stream running on.
TEST_F(EfirOnVividTest, StreamsOnceAndAChannelKeyOnlyTunes) {
    {
        Node node(kVideo);
        ASSERT_TRUE(node.setInput(0)) << node.lastError;
        ASSERT_TRUE(node.setStandard(V4L2_STD_NTSC_M)) << node.lastError;
    }
    // With picture settings the colour control accepts: a gamma of 0 would stop the start
    // with an error box.
    ChannelFileRecord channels;
    channels.Brightness = 750;
    channels.Contrast = 10000;
    channels.Gamma = 1;
    channels.Saturation = 10000;
    channels.Channels[0] = 21;
    channels.Channels[1] = 6;
    channels.Channel = 1;
    ChannelFileLocation where{folder / "config" / "efir" / "CH.dat", {}};
    SaveChannelFile(channels, where);
    IoctlLog log;
    ASSERT_EQ(log.lastError, "");

    startEfir();
    const std::string panel = waitForPanel();
    ASSERT_FALSE(panel.empty()) << output();
    // The video window comes when the event loop runs, after the panel.
    std::string video;
    waitFor(
        [&] {
            video = firstLine("xdotool search --name '^TV$' 2>/dev/null");
            return !video.empty();
        },
        std::chrono::seconds(30));
    ASSERT_FALSE(video.empty()) << output();
    // The start ends tuning channel 21; a second more shows whatever might follow.
    std::vector<std::string> start;
    // Adds the calls logged since; whether a tuning is among calls.
    auto readInto = [&](std::vector<std::string>& calls) {
        for (std::string& call : log.read()) calls.push_back(std::move(call));
        return logged(calls, "VIDIOC_S_FREQUENCY");
    };
    ASSERT_TRUE(waitFor([&] { return readInto(start); }, std::chrono::seconds(30))) << output();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    readInto(start);
    std::cout << "what the start set and streamed:\n";
    for (const std::string& call : start)
        if (call.starts_with("VIDIOC_S_") || call.starts_with("VIDIOC_REQBUFS") ||
            call.starts_with("VIDIOC_STREAM"))
            std::cout << "  " << call << "\n";
    EXPECT_EQ(std::count_if(start.begin(), start.end(),
                            [](const std::string& c) { return c.starts_with("VIDIOC_STREAMON"); }),
              1);
    EXPECT_TRUE(logged(start, "VIDIOC_S_STD"));

    std::vector<std::string> key;
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + video + " key a").c_str()), 0);
    ASSERT_TRUE(waitFor([&] { return readInto(key); }, std::chrono::seconds(30))) << output();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    readInto(key);
    std::cout << "from the key press on:\n";
    for (const std::string& call : key) std::cout << "  " << call << "\n";
    EXPECT_TRUE(logged(key, "VIDIOC_S_FREQUENCY: tuner=0, type=2, frequency=2804"));
    for (const char* restart : {"VIDIOC_STREAMOFF", "VIDIOC_REQBUFS", "VIDIOC_STREAMON"})
        EXPECT_FALSE(logged(key, restart)) << restart;
    EXPECT_EQ(Node(kVideo).frequency(), std::optional<uint32_t>(2804));

    closeEfir(panel);
}

}  // namespace
}  // namespace efir::vivid

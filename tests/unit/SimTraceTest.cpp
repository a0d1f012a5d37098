#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/Backends.h"
#include "platform/sim/SimTrace.h"

namespace efir::sim {
namespace {

namespace fs = std::filesystem;

struct TraceFolder {
    TraceFolder() : path(fs::temp_directory_path() / ("efir-trace-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TraceFolder() { fs::remove_all(path); }
    fs::path path;
};

std::vector<std::string> fileLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(SimTrace, TheProgramsTraceGoesToTheFileOnlyAndTestsKeepItInMemory) {
    TraceFolder folder;
    const fs::path file = folder.path / "trace";
    {
        SimTrace program(file.string(), false);
        program.line("graph Run");
        program.line("tuner put_Channel 6 0 0");
        EXPECT_TRUE(program.lines().empty());
        EXPECT_TRUE(program.problem().empty());
        EXPECT_THAT(fileLines(file),
                    ::testing::ElementsAre("graph Run", "tuner put_Channel 6 0 0"));
    }
    SimTrace test("", true);
    test.line("graph Stop");
    EXPECT_THAT(test.lines(), ::testing::ElementsAre("graph Stop"));
}

TEST(SimTrace, AFileThatCannotBeWrittenIsReportedAtTheStart) {
    TraceFolder folder;
    const std::string missing = (folder.path / "no such folder" / "trace").string();
    struct : ErrorReport {
        void show(const std::string&) override {}
    } errors;
    BackendOptions options;
    options.card = "sim";
    options.simTrace = missing;
    options.postToGuiThread = [](std::function<void()>) {};
    options.errors = &errors;
    std::optional<Backends> backends = makeBackends(options);
    ASSERT_TRUE(backends);
    ASSERT_EQ(backends->problems.size(), 1u);
    EXPECT_EQ(backends->problems[0],
              "Cannot write the trace file " + missing + ": No such file or directory");
    ASSERT_NE(backends->card, nullptr);  // the card itself works without its trace
}

TEST(SimTrace, AFifoWithoutAReaderDoesNotHoldUpTheStart) {
    TraceFolder folder;
    const fs::path fifo = folder.path / "trace";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // In a child, so that a blocking open fails the test instead of hanging it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SimTrace trace(fifo.string(), false);
        trace.line("graph Run");
        ::_exit(trace.problem().empty() ? 1 : 0);
    }
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 100 && ended == 0; ++i) {
        ended = ::waitpid(child, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "opening the trace FIFO blocked";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the FIFO without a reader was not reported";
}

}  // namespace
}  // namespace efir::sim

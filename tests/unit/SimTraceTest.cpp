/*
 * Checks where trace lines go and what happens when they cannot be written. A SimTrace gets a path
 * and a flag for keeping lines in memory; problem() tells of a failure to open, while later write
 * failures are reported once on standard error. The cases that could block, or that need their own
 * signal handling and standard error, run in child processes, which hand back an exit status or a
 * string. Real FIFOs and /dev/full provoke the failures, so the expected texts are the system's
 * own for all but the full pipe.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "ChildProcess.h"
#include "app/Backends.h"
#include "platform/sim/SimTrace.h"

namespace efir::sim {
namespace {

namespace fs = std::filesystem;

struct TraceFolder {
    // The process id keeps test processes running at the same time apart; removing the folder
    // first clears what an earlier process with the same id may have left.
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
        // The file is read while the trace is still open, so each line must have reached it by the
        // time line() returns, not at closing.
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
    // Declared before the backends and so destroyed after them, because the options hold only its
    // address.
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
    // _exit runs no destructors, so the child leaves the folder to its parent. Status 0 means the
    // missing reader was reported, 1 that it was not.
    if (child == 0) {
        SimTrace trace(fifo.string(), false);
        trace.line("graph Run");
        ::_exit(trace.problem().empty() ? 1 : 0);
    }
    int status = 0;
    pid_t ended = 0;
    // Waits for about five seconds at most, 100 times 50 ms; with WNOHANG, waitpid returns 0 while
    // the child is still running.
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

// Runs `call` in a child process whose standard error output goes to `errors`, with SIGPIPE
// ignored as the program ignores it; returns what the call returned.
std::string inChild(const fs::path& errors, const std::function<std::string()>& call) {
    return test::inChild(test::RunAs::self, [&] {
        // With the signal ignored, a write to a pipe without a reader fails with EPIPE; by default
        // it would kill the child before it could report anything.
        std::signal(SIGPIPE, SIG_IGN);
        // The cases share one file, so O_TRUNC is needed to keep an earlier case's message out of
        // the next comparison.
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || ::dup2(err, 2) < 0) return std::string("no standard error file");
        return call();
    });
}

std::string contentOf(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// More lines than a pipe holds: 3,000 of 31 to 34 bytes.
constexpr int kManyLines = 3000;
// The number makes each line unique, so a lost or torn line shows. All 3,000 come to 100,890
// bytes, against the 65,536 a Linux pipe holds by default.
std::string traceLine(int i) {
    return "tuner put_Channel 6 0 0 line " + std::to_string(i);
}

TEST(SimTrace, AWriteThatFailsLosesTheLineWithoutStoppingAndIsSaidOnce) {
    TraceFolder folder;
    const fs::path fifo = folder.path / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string path;
        bool closeReader;
        const char* why;
        const char* read;  // what the FIFO's reader finds afterwards
    };
    const Case cases[] = {
        {"a reader that never reads", fifo, false, "the pipe is full: its reader does not keep up",
         "the first lines, whole"},
        {"a reader gone", fifo, true, "Broken pipe", "nothing"},
        {"a full disk", "/dev/full", false, "No space left on device", "nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path errors = folder.path / "errors";
        const std::string result = inChild(errors, [&] {
            // The reader has to be open before the trace, which would otherwise fail at opening
            // instead of at writing. O_NONBLOCK lets this open return without a writer.
            const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            SimTrace trace(c.path, false);
            // Closed only after the trace has opened the FIFO, so that the first write is what
            // fails.
            if (c.closeReader) ::close(reader);
            for (int i = 0; i < kManyLines; ++i) trace.line(traceLine(i));
            std::string got;
            char buffer[4096];
            // The trace is still open here, so an emptied FIFO gives no end of file; the
            // non-blocking read returns -1 instead and ends the loop.
            for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
            std::string expected;
            // Rebuilds whole lines until they are at least as long as what was read. If the FIFO
            // ended in the middle of a line, this text is longer and the comparison fails.
            for (int i = 0; expected.size() < got.size(); ++i) expected += traceLine(i) + "\n";
            if (got.empty()) return std::string("nothing");
            return got == expected ? std::string("the first lines, whole")
                                   : "torn: " + got.substr(got.size() - 40);
        });
        EXPECT_EQ(result, c.read);
        // Comparing the whole file also proves that the message came once, however many lines were
        // lost.
        EXPECT_EQ(contentOf(errors), "efir: the trace " + c.path + " lost lines: " + c.why + "\n");
    }
}

}  // namespace
}  // namespace efir::sim

/*
 * Runs a private PulseAudio daemon for a test and asks it questions through pactl. The constructor
 * makes the folder that holds the socket, the log and the daemon's home, so they stay the same
 * over a stop and a new start. Both the daemon and each pactl call go through one fork-and-exec
 * helper; the daemon's output goes to a log file, pactl's comes back through a pipe. The stored
 * process id is the one sign that a daemon is held, and it is cleared once that child has been
 * reaped. A separate guard points PULSE_SERVER at a server and puts the old value back.
 */
#include "support/PrivatePulse.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace efir::test {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A null-terminated array of pointers into strings that outlive it.
std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// This process's environment with the given "NAME=value" entries put over it.
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides) {
    std::vector<std::string> result;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name keeps its "=", so an override of "HOME=" does not also remove a variable whose
        // name merely begins with HOME.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        const bool replaced =
            std::any_of(overrides.begin(), overrides.end(),
                        [&](const std::string& o) { return o.rfind(name, 0) == 0; });
        if (!replaced) result.push_back(entry);
    }
    result.insert(result.end(), overrides.begin(), overrides.end());
    return result;
}

// Starts a program with its standard output and error on the given descriptors (-1: keep).
// Everything is prepared before fork: the child of a threaded process may only make
// async-signal-safe calls.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            int outFd, int errFd) {
    const std::vector<std::string> fullEnvironment = environmentWith(environment);
    const std::vector<char*> argv = pointersTo(arguments);
    const std::vector<char*> envp = pointersTo(fullEnvironment);
    // The parent leaves with the child's id, or with -1 when fork failed; only the child goes on
    // below.
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // A test that dies must not leave a daemon behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(devNull, STDIN_FILENO);
    // dup2 clears close-on-exec on the copy, so the program keeps its output while the original
    // descriptor closes at exec.
    if (outFd >= 0) dup2(outFd, STDOUT_FILENO);
    if (errFd >= 0) dup2(errFd, STDERR_FILENO);
    execvpe(argv[0], argv.data(), envp.data());
    // Reached only when exec failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent, and 127 is what a shell gives for a command not found.
    _exit(127);
}

// A child ended by a signal has no exit code and gives -1; one that returned 3 gives 3.
int exitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program with extra environment entries ("NAME=value"), collecting what it prints.
CommandResult runCommand(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
    CommandResult result;
    int pipeFds[2];
    // Close-on-exec keeps other children from inheriting the write end, which would hold back the
    // end of file awaited below.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    const pid_t pid = spawn(arguments, environment, pipeFds[1], pipeFds[1]);
    // The parent must drop its own write end, or read would never report the end of the output.
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return result;
    }
    char buffer[4096];
    // The output is drained before the child is waited for: a child that filled the pipe would
    // block, and waiting first would then never end.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = exitStatus(status);
    return result;
}

}  // namespace

PrivatePulse::PrivatePulse() {
    std::string pattern = (std::filesystem::temp_directory_path() / "efir-pulse-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for PulseAudio");
    folder_ = pattern;
}

// The daemon goes first, as its socket and log are in the folder. The error code overload keeps a
// failed removal from throwing out of the destructor.
PrivatePulse::~PrivatePulse() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

bool PrivatePulse::start() {
    if (running()) return true;
    const std::string dir = folder_.string();
    const std::vector<std::string> arguments{
        "pulseaudio",
        "-n",  // no default.pa: only the modules below
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--use-pid-file=no",
        "--log-target=stderr",
        "-L",
        "module-native-protocol-unix socket=" + dir + "/native auth-anonymous=1",
        "-L",
        "module-null-sink sink_name=stereo channels=2",
        "-L",
        "module-null-sink sink_name=mono channels=1",
    };
    // As root pulseaudio only warns; its cookie and runtime files stay in our folder.
    const std::vector<std::string> environment{"HOME=" + dir, "XDG_RUNTIME_DIR=" + dir,
                                               "XDG_CONFIG_HOME=" + dir + "/config"};
    // Appending keeps the output of earlier starts, so log() covers every start of this object.
    const int logFd =
        open((folder_ / "daemon.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd < 0) return false;
    const pid_t pid = spawn(arguments, environment, logFd, logFd);
    close(logFd);
    if (pid < 0) return false;
    // Stored before the daemon has answered, so that stop() can end it if the wait below runs out.
    pid_ = pid;

    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
        int status = 0;
        // A daemon that died early is noticed here instead of after the full ten seconds. This
        // call has reaped it, so the id must be forgotten: the system may give it to another
        // process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        // A successful "info" is the sign that the socket accepts clients; only then can the
        // default sink be set.
        if (pactl({"info"}).status == 0) return pactl({"set-default-sink", "stereo"}).status == 0;
        std::this_thread::sleep_for(20ms);
    }
    stop();
    return false;
}

// Asks with SIGTERM and polls for up to 5 s, then uses SIGKILL and waits without a limit. waitpid
// gives 0 while the child lives, so the loop ends once it is reaped. Does nothing when no daemon
// is held.
void PrivatePulse::stop() {
    if (!running()) return;
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + 5s;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    pid_ = -1;
}

// LC_ALL=C keeps pactl's words untranslated, which sinkVolume() and sinkMuted() rely on when they
// parse them.
CommandResult PrivatePulse::pactl(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{"pactl", "--server=" + server()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::string dir = folder_.string();
    return runCommand(command, {"LC_ALL=C", "HOME=" + dir, "XDG_RUNTIME_DIR=" + dir,
                                "XDG_CONFIG_HOME=" + dir + "/config"});
}

std::vector<uint32_t> PrivatePulse::sinkVolume(const std::string& sink) const {
    // "Volume: front-left: 19660 /  30% / -31.37 dB,   front-right: 45875 / ..."
    const std::string output = pactl({"get-sink-volume", sink}).output;
    // Takes the number between a colon and a slash, so the sample line above gives 19660 and
    // 45875; "Volume: front-left" has no digit after its colon and is passed over. Output without
    // a match gives an empty list.
    static const std::regex channel(R"(: (\d+) /)");
    std::vector<uint32_t> volumes;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), channel);
         it != std::sregex_iterator(); ++it)
        volumes.push_back(static_cast<uint32_t>(std::stoul((*it)[1])));
    return volumes;
}

// nullopt means pactl gave neither answer, so a failed query is not mistaken for an unmuted sink.
std::optional<bool> PrivatePulse::sinkMuted(const std::string& sink) const {
    const std::string output = pactl({"get-sink-mute", sink}).output;
    if (output.rfind("Mute: yes", 0) == 0) return true;
    if (output.rfind("Mute: no", 0) == 0) return false;
    return std::nullopt;
}

std::string PrivatePulse::log() const {
    std::ifstream in(folder_ / "daemon.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

PulseServerVariable::PulseServerVariable(const std::string& server) {
    // Copied into a string because setenv may invalidate the pointer from getenv. An unset
    // variable leaves previous_ empty, and the destructor then unsets it again.
    if (const char* value = std::getenv("PULSE_SERVER")) previous_ = value;
    setenv("PULSE_SERVER", server.c_str(), 1);
}

PulseServerVariable::~PulseServerVariable() {
    if (previous_)
        setenv("PULSE_SERVER", previous_->c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
}

}  // namespace efir::test

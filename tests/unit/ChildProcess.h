#pragma once
// Runs part of a test in a child process, as an ordinary user when asked: the tests run as root,
// for whom permissions would refuse nothing.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace efir::test {

constexpr uid_t kNobody = 65534;  // user nobody, group nogroup

enum class RunAs { self, nobody };

// A call running in a child process; a call still running after `seconds` is ended.
class ChildProcess {
  public:
    ChildProcess(RunAs user, const std::function<std::string()>& call, unsigned seconds = 10) {
        int ends[2];
        if (::pipe(ends) != 0) return;
        pid_ = ::fork();
        if (pid_ < 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            return;
        }
        if (pid_ == 0) {
            ::close(ends[0]);
            ::alarm(seconds);
            if (user == RunAs::nobody && ::geteuid() == 0 &&
                (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                _exit(2);
            const std::string result = call();
            if (::write(ends[1], result.data(), result.size()) < 0) _exit(3);
            _exit(0);
        }
        ::close(ends[1]);
        pipe_ = ends[0];
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (pid_ > 0) result();
    }

    // Waits for the child; returns what the call returned.
    std::string result() {
        if (pid_ <= 0) return "no child";
        std::string result;
        char buffer[256];
        for (ssize_t n; (n = ::read(pipe_, buffer, sizeof buffer)) > 0;) result.append(buffer, n);
        ::close(pipe_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the call did not finish";
        return result;
    }

  private:
    pid_t pid_ = -1;
    int pipe_ = -1;
};

inline std::string inChild(RunAs user, const std::function<std::string()>& call) {
    return ChildProcess(user, call).result();
}

}  // namespace efir::test

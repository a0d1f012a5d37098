#pragma once
// A PulseAudio daemon of the test's own: no configuration files, a socket in a temporary
// folder, and two null sinks, "stereo" (the default) and "mono". pactl against it plays
// "another program" changing the volume.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace efir::test {

struct CommandResult {
    int status = -1;     // exit code; -1 when it did not run or did not exit normally
    std::string output;  // standard output and error
};

class PrivatePulse {
  public:
    PrivatePulse();
    ~PrivatePulse();
    PrivatePulse(const PrivatePulse&) = delete;
    PrivatePulse& operator=(const PrivatePulse&) = delete;

    // Starts the daemon on the same socket each time and waits until it answers, with
    // "stereo" as the default sink. false when it did not come up (see log()).
    bool start();
    // Ends the daemon and reaps it.
    void stop();
    bool running() const { return pid_ > 0; }

    // The server address for PULSE_SERVER.
    std::string server() const { return "unix:" + (folder_ / "native").string(); }
    // pactl on this daemon.
    CommandResult pactl(const std::vector<std::string>& arguments) const;
    // A sink's raw volume per channel (pa_volume_t units) and mute, read with pactl.
    std::vector<uint32_t> sinkVolume(const std::string& sink) const;
    std::optional<bool> sinkMuted(const std::string& sink) const;
    // What the daemon wrote to its standard error.
    std::string log() const;

  private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
};

// Points libpulse clients of this process at a server while it lives.
class PulseServerVariable {
  public:
    explicit PulseServerVariable(const std::string& server);
    ~PulseServerVariable();
    PulseServerVariable(const PulseServerVariable&) = delete;
    PulseServerVariable& operator=(const PulseServerVariable&) = delete;

  private:
    std::optional<std::string> previous_;
};

}  // namespace efir::test

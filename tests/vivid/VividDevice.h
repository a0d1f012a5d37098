#pragma once
// The kernel's virtual TV card, vivid, as the guest of scripts/vm/run loads it: the suite runs
// only where /dev/video0 is vivid's, and reads the card's state back with its own ioctls,
// beside whatever efir has open.

#include <linux/videodev2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace efir::vivid {

inline constexpr const char* kVideo = "/dev/video0";
inline constexpr const char* kRadio = "/dev/radio0";

// Why the suite cannot run here, or empty when /dev/video0 is vivid's capture node.
std::string missingVivid();

// One open node and the ioctls the tests read back with; a failed call reports its errno.
class Node {
  public:
    explicit Node(const char* path);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    std::optional<uint64_t> standard();  // G_STD
    std::optional<int> input();          // G_INPUT
    // G_FREQUENCY of tuner 0, in the tuner's own units.
    std::optional<uint32_t> frequency();
    // G_TUNER of tuner 0: the sound received (rxsubchans) and the mode set (audmode).
    std::optional<v4l2_tuner> tuner();
    bool setInput(int index);
    bool setStandard(uint64_t standard);
    std::string lastError;  // "VIDIOC_G_STD: Device or resource busy"

  private:
    bool call(unsigned long request, void* arg, const char* name);
    int fd_;
};

// The kernel's log of the ioctls on /dev/video0, by V4L2's dev_debug: every call with its
// arguments but the buffers' queueing and dequeueing, from the log's end when it is made on.
// Made, it turns the logging on; going, off.
class IoctlLog {
  public:
    IoctlLog();
    ~IoctlLog();
    IoctlLog(const IoctlLog&) = delete;
    IoctlLog& operator=(const IoctlLog&) = delete;

    // The calls logged since the last read: "VIDIOC_S_FREQUENCY: tuner=0, type=2, ...".
    std::vector<std::string> read();
    std::string lastError;  // "/dev/kmsg: Permission denied"

  private:
    int fd_;
};

}  // namespace efir::vivid

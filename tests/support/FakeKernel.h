#pragma once
// A scripted kernel for the V4L2 backend: video nodes with their capabilities, formats,
// sizes, standards, inputs, audio inputs, controls and tuner, memory-mapped streaming whose
// frames the test delivers one by one, I2C adapters behind i2c-dev, and the sysfs links from
// a node to its card's adapters. It records what was set, and can make a node disappear. Its
// monotonic clock is the test's: it moves only with advance(), and the frames are stamped with
// it, at their end, as drivers stamp them.
//
// Thread-safe: a stream's thread polls and dequeues while the test thread scripts and reads.

#include <linux/videodev2.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/v4l2/Kernel.h"

namespace efir::test {

struct FakeInput {
    std::string name;
    uint32_t type = V4L2_INPUT_TYPE_CAMERA;
    uint32_t audioset = 0;  // bit a: audio input a goes with this input
    uint32_t tuner = 0;
    bool standards = true;  // false: a camera-style input, which takes no standard
};

struct FakeControl {
    uint32_t id;
    std::string name;
    uint32_t type = V4L2_CTRL_TYPE_INTEGER;
    int32_t value = 0;
    uint32_t flags = 0;
    std::vector<std::string> menu = {};  // item names of a menu control
};

struct FakeSize {
    uint32_t width;   // pixels
    uint32_t height;  // pixels
};

// A video node as a bttv card presents it, unless the test says otherwise.
struct FakeVideoNode {
    std::string path = "/dev/video0";
    std::string card = "Fake TV Card";
    std::string bus = "PCI:0000:03:00.0";
    std::string driver = "bttv";
    uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_TUNER | V4L2_CAP_STREAMING;
    int openError = 0;     // errno every open fails with
    int reqbufsError = 0;  // errno REQBUFS fails with (another program streams)

    std::vector<uint32_t> formats{V4L2_PIX_FMT_GREY, V4L2_PIX_FMT_YUYV};
    // Sizes VIDIOC_ENUM_FRAMESIZES lists per format; a format with neither lists none.
    std::map<uint32_t, std::vector<FakeSize>> discreteSizes;
    std::map<uint32_t, std::pair<FakeSize, FakeSize>> sizeRanges;  // smallest, largest
    FakeSize largest{924, 576};                                    // what the scaler makes at most
    FakeSize smallest{32, 32};

    std::vector<std::pair<v4l2_std_id, std::string>> standards{
        {V4L2_STD_PAL_BG, "PAL-BG"}, {V4L2_STD_SECAM_DK, "SECAM-DK"}, {V4L2_STD_NTSC_M, "NTSC-M"}};
    v4l2_std_id powerOnStandard = V4L2_STD_PAL_BG;
    int powerOnInput = 0;
    // S_STD and S_INPUT fail with EBUSY while buffers exist (cx88, vivid).
    bool settingsBusyWithBuffers = false;
    // The largest height is the standard's: 480 lines for 525-line standards (cx88).
    bool heightFollowsStandard = false;
    std::vector<FakeInput> inputs{{"Television", V4L2_INPUT_TYPE_TUNER, 0b01, 0},
                                  {"Composite1", V4L2_INPUT_TYPE_CAMERA, 0b10, 0},
                                  {"S-Video", V4L2_INPUT_TYPE_CAMERA, 0b10, 0}};
    std::vector<std::string> audioInputs{"Tuner", "Line"};
    std::vector<FakeControl> controls{
        {V4L2_CID_BRIGHTNESS, "Brightness", V4L2_CTRL_TYPE_INTEGER, 32768},
        {V4L2_CID_AUDIO_MUTE, "Mute", V4L2_CTRL_TYPE_BOOLEAN, 1},
        {V4L2_CID_HUE, "Hue", V4L2_CTRL_TYPE_INTEGER, 0, V4L2_CTRL_FLAG_DISABLED}};

    bool lowTunerUnits = false;
    std::vector<uint32_t> stations;  // tuner frequencies (the tuner's units) with a picture
    // The tuner's sound: what it can receive, and the rxsubchans of a station's frequency,
    // reported (as the signal is) kLockTime after the tune; a frequency not listed reports none.
    uint32_t soundCapability = V4L2_TUNER_CAP_STEREO | V4L2_TUNER_CAP_LANG1 | V4L2_TUNER_CAP_LANG2;
    std::map<uint32_t, uint32_t> sound;
    // Entries of the card's sysfs device folder; "i2c-N" are its I2C adapters.
    std::vector<std::string> sysfsEntries{"driver", "i2c-3", "video4linux"};
};

// A radio node beside a card's video node, as the card registers it unless the test says
// otherwise: the FM band in 62.5 kHz units, and a frequency outside it clamped silently (as
// vivid does).
struct FakeRadioNode {
    std::string path = "/dev/radio0";
    std::string bus = "PCI:0000:03:00.0";  // its VIDIOC_QUERYCAP bus_info
    // The video node whose card's sysfs device lists it; empty: sysfs lists it under none.
    std::string video = "/dev/video0";
    bool lowTunerUnits = false;
    uint32_t rangeLow = 1400;   // 87.5 MHz
    uint32_t rangeHigh = 1728;  // 108 MHz
    int frequencyError = 0;     // errno VIDIOC_S_FREQUENCY fails with
    uint32_t takesFrom = 0;     // above rangeLow: lower frequencies are clamped up to it
    bool rds = false;           // says it receives RDS, and reads the blocks sendRds gave
};

struct FakeI2cAdapter {
    std::string path = "/dev/i2c-3";
    int openError = 0;
    int writeError = 0;
    std::set<uint16_t> busyAddresses = {};  // 7-bit addresses a kernel driver holds
};

struct I2cWrite {
    std::string bus;
    uint16_t address;  // 7 bits
    std::vector<uint8_t> bytes;
    bool operator==(const I2cWrite&) const = default;
};

class FakeKernel : public v4l2::Kernel {
  public:
    // How long after a tuning the tuner reports the station's signal.
    static constexpr std::chrono::milliseconds kLockTime{100};

    void addNode(FakeVideoNode node);
    void addAdapter(FakeI2cAdapter adapter);
    void addRadio(FakeRadioNode radio);
    // Any other folder's entries (sysfs of the sound cards, for example).
    void addDirectory(const std::string& path, std::vector<std::string> entries);

    // The node is gone: its descriptors fail with ENODEV, a poll reports an error.
    void unplug(const std::string& path);
    // RDS blocks (three bytes each) for the radio node's reader, after those not yet read.
    void sendRds(const std::string& path, std::vector<uint8_t> blocks);
    // The node's next dequeue fails with errno error.
    void failDequeue(const std::string& path, int error);

    // Fills the first queued buffer of the node with fill and hands it back to the program with
    // bytesUsed bytes in it (0: all) and the buffer flags given beside the clock's
    // (V4L2_BUF_FLAG_ERROR); false when none is queued.
    bool deliverFrame(const std::string& path, uint8_t fill, uint32_t bytesUsed = 0,
                      uint32_t flags = 0);
    // The driver loses the next count frames: the sequence number skips them.
    void dropFrames(const std::string& path, uint32_t count);
    // Waits up to five seconds for the program to have taken every frame delivered on the node
    // and to wait for the next one (the buffers it lent on may still be out); false when it
    // did not.
    bool framesHandled(const std::string& path);
    // How many of the node's buffers are neither queued nor filled: the program holds them.
    size_t buffersOut(const std::string& path);
    void advance(std::chrono::milliseconds time);

    // What the program set, in order: "S_STD 100000", "S_INPUT 0", "S_FREQUENCY 796",
    // "S_FMT 704x576 YUYV", "STREAMON", ...; only the lines starting with prefix.
    std::vector<std::string> calls(const std::string& prefix = "") const;
    void clearCalls();
    std::vector<I2cWrite> i2cWrites() const;
    int openDescriptors() const;
    int liveMappings() const;
    bool streaming(const std::string& path) const;
    int queuedBuffers(const std::string& path) const;
    // The node's current settings.
    v4l2_std_id standard(const std::string& path) const;
    int input(const std::string& path) const;
    uint32_t audio(const std::string& path) const;
    uint32_t audmode(const std::string& path) const;
    v4l2_pix_format format(const std::string& path) const;
    int32_t control(const std::string& path, uint32_t id) const;
    // The radio node's frequency (its units), mute, and whether a descriptor holds it open.
    uint32_t radioFrequency(const std::string& path) const;
    bool radioMuted(const std::string& path) const;
    bool isOpen(const std::string& path) const;

    int open(const std::string& path) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    int mmap(int fd, std::size_t length, int64_t offset, void** address) override;
    int munmap(void* address, std::size_t length) override;
    int poll(int fd, int timeoutMs, short& revents) override;
    int64_t write(int fd, std::span<const uint8_t> bytes) override;
    int64_t read(int fd, std::span<uint8_t> bytes) override;
    std::vector<std::string> listDirectory(const std::string& path) override;
    std::chrono::nanoseconds monotonicClock() override;

  private:
    struct DoneBuffer {
        uint32_t index;
        uint32_t sequence;
        std::chrono::milliseconds stamp;  // the end of its frame
        uint32_t flags;
    };
    struct Node {
        FakeVideoNode script;
        int waiting = 0;  // polls waiting for a frame
        bool unplugged = false;
        v4l2_std_id standard = V4L2_STD_PAL_BG;
        int input = 0;
        uint32_t audio = 0;
        uint32_t frequency = 0;
        std::chrono::milliseconds tunedAt{0};
        uint32_t audmode = V4L2_TUNER_MODE_MONO;
        v4l2_pix_format format{};
        int bufferOwner = -1;  // the descriptor that holds the buffers
        std::vector<std::vector<uint8_t>> buffers;
        std::vector<uint32_t> queued;
        std::vector<DoneBuffer> done;
        std::map<uint32_t, uint32_t> bytesUsed;  // of a short buffer, by index
        uint32_t sequence = 0;
        bool streaming = false;
        int dequeueError = 0;
    };
    struct Descriptor {
        std::string path;
        bool i2c = false;
        std::optional<uint16_t> slave;
        bool radio = false;
    };
    struct Radio {
        FakeRadioNode script;
        uint32_t frequency = 0;
        bool muted = true;
        std::vector<uint8_t> rds;  // blocks not yet read
    };

    int videoIoctl(int fd, Node& node, unsigned long request, void* arg);
    int formatIoctl(Node& node, unsigned long request, void* arg);
    int bufferIoctl(int fd, Node& node, unsigned long request, void* arg);
    int tunerIoctl(Node& node, unsigned long request, void* arg);
    int i2cIoctl(Descriptor& d, unsigned long request, void* arg);
    int radioIoctl(Radio& radio, unsigned long request, void* arg);
    // The radio nodes' entries in /dev and in the card's sysfs folder of V4L2 nodes.
    void addRadioEntries(const std::string& path, std::vector<std::string>& names) const;
    void fitFormat(const Node& node, v4l2_pix_format& pix) const;
    void freeBuffers(Node& node);
    const Node& nodeAt(const std::string& path) const;
    void log(std::string line);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Node> nodes_;
    std::map<std::string, FakeI2cAdapter> adapters_;
    std::map<std::string, Radio> radios_;
    std::map<std::string, std::vector<std::string>> directories_;
    std::map<int, Descriptor> descriptors_;
    int nextFd_ = 3;
    std::map<void*, std::size_t> mappings_;
    std::chrono::milliseconds now_{0};
    std::vector<std::string> calls_;
    std::vector<I2cWrite> writes_;
};

}  // namespace efir::test

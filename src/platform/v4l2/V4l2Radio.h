#pragma once
// The card's FM radio through its radio node (/dev/radioN). The radio logic programs the
// tuner chip over I2C; the bus turns each transaction back into the frequency it programs
// (TunerChip) and hands it here: frequencies within the radio node's range are tuned there,
// the rest on the video node as the sound of a TV channel.
//
// The card gets no call of its own when Radio mode begins or ends. The node is opened by the
// first frequency the radio programs and kept open; the card closes it when a mode's start
// binds the TV tuner anew (every mode switch does, before Radio sends its first frequency)
// and when the capture filter leaves the graph.
//
// Where the node says it receives RDS (V4L2_TUNER_CAP_RDS, and V4L2_TUNER_SUB_RDS on the
// frequency tuned), a reader thread decodes it from then on until the node closes; each tune
// starts its decoding afresh. What it decodes reaches the listener on the GUI thread.
//
// GUI thread.

#include <linux/videodev2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/GuiThread.h"
#include "platform/RadioReceiver.h"
#include "platform/v4l2/Kernel.h"
#include "platform/v4l2/V4l2Device.h"
#include "platform/v4l2/V4l2RdsReader.h"

namespace efir::v4l2 {

// The radio node of the capture node's card: one that sysfs lists under the card's device,
// or, where sysfs cannot be read, one whose VIDIOC_QUERYCAP bus_info is the capture node's.
// Empty when the card has none.
std::string radioNodeFor(const std::shared_ptr<Kernel>& kernel, const std::string& videoPath);

// How far the standard's sound carrier lies above its vision carrier, in Hz.
int64_t soundOffsetHz(v4l2_std_id standard);

class V4l2Radio : public RadioReceiver {
  public:
    // post: how the RDS reader reaches the GUI thread; empty: RDS is not read.
    V4l2Radio(std::shared_ptr<Kernel> kernel, std::string path, PostToGuiThread post = {});
    ~V4l2Radio() override;

    // Tunes to frequency (10 kHz units), opening and unmuting the radio node first when it
    // is closed; video is the capture node, for frequencies outside the radio's range.
    // 0, or minus the errno of the call that failed.
    int tune(int32_t frequency, const V4l2Device& video);
    void close();
    bool isOpen() const { return node_ != nullptr; }
    const std::string& path() const { return path_; }

    // G_TUNER's signal; nullopt while the node is closed or does not answer.
    std::optional<int> signal() override;
    // The node's FM band (VIDIOC_ENUM_FREQ_BANDS), else its tuner's range; the radio's whole
    // range while the node is closed.
    RadioBand band() override;
    // A PLL tuner locks within a few tens of milliseconds.
    std::chrono::milliseconds settleTime() override { return std::chrono::milliseconds(30); }
    void setRdsListener(std::function<void(const StationText&)> listener) override {
        *listener_ = std::move(listener);
    }

  private:
    int open();
    int tuneRadio(int64_t hertz);
    // The node was tuned to frequency: RDS decoding starts afresh, or starts reading where the
    // node now says it receives RDS.
    void followRds(int32_t frequency);

    std::shared_ptr<Kernel> kernel_;
    std::string path_;
    std::shared_ptr<V4l2Device> node_;
    bool lowUnits_ = false;  // 62.5 Hz units instead of 62.5 kHz
    uint32_t rangeLow_ = 0;  // the tuner's units
    uint32_t rangeHigh_ = 0;
    PostToGuiThread post_;
    // Shared with the tasks the reader posts, which may run after the radio has gone.
    std::shared_ptr<std::function<void(const StationText&)>> listener_ =
        std::make_shared<std::function<void(const StationText&)>>();
    std::unique_ptr<V4l2RdsReader> reader_;  // while the node is open and has given RDS
};

}  // namespace efir::v4l2

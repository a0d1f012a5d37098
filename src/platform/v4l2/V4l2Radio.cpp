/*
 * Tunes a card's FM radio through one of two nodes: a frequency inside the radio tuner's range
 * goes to the radio node, another to the capture node. tune opens the radio node on first use, and
 * open records the unit and range that later conversions rely on. A successful tune of the radio
 * node then starts or restarts the RDS reader, which shares ownership of the node until close
 * drops both.
 */
#include "platform/v4l2/V4l2Radio.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "platform/v4l2/V4l2Nodes.h"
#include "platform/v4l2/V4l2TvTuner.h"

namespace efir::v4l2 {

namespace {

constexpr uint32_t kTuner = 0;

// The lowest N of the "radioN" names; nullopt when there is none.
std::optional<int> lowestRadio(const std::vector<std::string>& names) {
    std::optional<int> lowest;
    for (const std::string& name : names) {
        if (!name.starts_with("radio")) continue;
        int n = 0;
        const char* last = name.data() + name.size();
        const auto [end, error] = std::from_chars(name.data() + 5, last, n);
        // The rest of the name must be a number to its last character: "radio1" gives 1, while
        // "radio" and "radio1x" are skipped.
        if (error == std::errc() && end == last && (!lowest || n < *lowest)) lowest = n;
    }
    return lowest;
}

std::string radioPath(int n) {
    return "/dev/radio" + std::to_string(n);
}

// A frequency in the tuner's units, in Hz.
int64_t hertzOf(uint32_t units, bool lowUnits) {
    // One unit is 62.5 Hz or 62.5 kHz, hence the division by 16: 1,600,000 low units or 1,600 high
    // ones are both 100 MHz. The product can outgrow 32 bits, so units is widened first.
    return static_cast<int64_t>(units) * (lowUnits ? 1'000 : 1'000'000) / 16;
}

}  // namespace

std::string radioNodeFor(const std::shared_ptr<Kernel>& kernel, const std::string& videoPath) {
    // The nodes a card registers sit side by side under its device.
    const std::string name = videoPath.substr(videoPath.rfind('/') + 1);
    const auto siblings =
        kernel->listDirectory("/sys/class/video4linux/" + name + "/device/video4linux");
    // A listing with entries settles the matter: without a radio among them the card has none, and
    // /dev is not searched.
    if (!siblings.empty()) {
        const auto n = lowestRadio(siblings);
        return n ? radioPath(*n) : std::string();
    }
    int error = 0;
    const auto video = probeNode(kernel, videoPath, error);
    if (!video) return {};
    std::vector<int> numbers;
    for (const std::string& entry : kernel->listDirectory("/dev"))
        if (auto n = lowestRadio({entry})) numbers.push_back(*n);
    std::sort(numbers.begin(), numbers.end());
    for (int n : numbers) {
        const auto radio = probeNode(kernel, radioPath(n), error);
        if (radio && radio->bus == video->bus) return radioPath(n);
    }
    return {};
}

int64_t soundOffsetHz(v4l2_std_id standard) {
    // D/K comes first: it is the program's own standard, and a driver that reports a whole
    // family most likely runs it.
    if (standard & (V4L2_STD_DK | V4L2_STD_SECAM_L | V4L2_STD_SECAM_LC)) return 6'500'000;
    if (standard & (V4L2_STD_B | V4L2_STD_G | V4L2_STD_H)) return 5'500'000;
    if (standard & V4L2_STD_PAL_I) return 6'000'000;
    if (standard & V4L2_STD_MN) return 4'500'000;
    return 6'500'000;
}

V4l2Radio::V4l2Radio(std::shared_ptr<Kernel> kernel, std::string path, PostToGuiThread post)
    : kernel_(std::move(kernel)), path_(std::move(path)), post_(std::move(post)) {}

V4l2Radio::~V4l2Radio() {
    close();
}

int V4l2Radio::open() {
    int error = 0;
    // The node stays local until the tuner has answered, so a failure leaves node_ empty and the
    // next tune tries again.
    auto node = V4l2Device::open(kernel_, path_, error);
    if (!node) return error;
    v4l2_tuner tuner{};
    tuner.index = kTuner;
    if (const int r = node->ioctl(VIDIOC_G_TUNER, &tuner); r < 0) return r;
    lowUnits_ = (tuner.capability & V4L2_TUNER_CAP_LOW) != 0;
    rangeLow_ = tuner.rangelow;
    rangeHigh_ = tuner.rangehigh;
    // Drivers that have the control start muted; one that has none plays anyway.
    v4l2_control unmute{V4L2_CID_AUDIO_MUTE, 0};
    node->ioctl(VIDIOC_S_CTRL, &unmute);
    node_ = std::move(node);
    return 0;
}

void V4l2Radio::close() {
    // The reader goes first: destroying it joins its thread, which reads from the node, and
    // releases its share of the node.
    reader_.reset();
    node_.reset();
}

std::optional<int> V4l2Radio::signal() {
    if (!node_) return std::nullopt;
    v4l2_tuner tuner{};
    tuner.index = kTuner;
    if (node_->ioctl(VIDIOC_G_TUNER, &tuner) < 0) return std::nullopt;
    return static_cast<int>(tuner.signal * 100 / 65535);
}

RadioBand V4l2Radio::band() {
    constexpr RadioBand kWhole{6400, 80000};  // 10 kHz units
    if (!node_) return kWhole;
    uint32_t low = rangeLow_;
    uint32_t high = rangeHigh_;
    bool lowUnits = lowUnits_;
    for (uint32_t index = 0;; ++index) {
        v4l2_frequency_band band{};
        band.tuner = kTuner;
        band.type = V4L2_TUNER_RADIO;
        band.index = index;
        if (node_->ioctl(VIDIOC_ENUM_FREQ_BANDS, &band) < 0) break;
        if (band.modulation & V4L2_BAND_MODULATION_FM) {
            low = band.rangelow;
            high = band.rangehigh;
            lowUnits = (band.capability & V4L2_TUNER_CAP_LOW) != 0;
            break;
        }
    }
    // Whole 10 kHz steps inside the band.
    const int64_t lowest = (hertzOf(low, lowUnits) + 9'999) / 10'000;
    const int64_t highest = hertzOf(high, lowUnits) / 10'000;
    return {static_cast<int32_t>(std::clamp<int64_t>(lowest, kWhole.low, kWhole.high)),
            static_cast<int32_t>(std::clamp<int64_t>(highest, kWhole.low, kWhole.high))};
}

void V4l2Radio::followRds(int32_t frequency) {
    if (reader_) {
        reader_->tuned(frequency);
        return;
    }
    if (!post_ || !node_) return;
    v4l2_tuner tuner{};
    tuner.index = kTuner;
    if (node_->ioctl(VIDIOC_G_TUNER, &tuner) < 0) return;
    // The second flag depends on the station heard, so a tune without RDS starts no reader and the
    // next one asks again.
    if (!(tuner.capability & V4L2_TUNER_CAP_RDS) || !(tuner.rxsubchans & V4L2_TUNER_SUB_RDS))
        return;
    // The task copies the text and the listener's shared pointer but not this, and looks the
    // listener up only when it runs, so one set in the meantime receives the text.
    auto deliver = [post = post_, listener = listener_](const StationText& text) {
        post([listener, text] {
            if (*listener) (*listener)(text);
        });
    };
    reader_ = std::make_unique<V4l2RdsReader>(node_, frequency, std::move(deliver));
}

int V4l2Radio::tune(int32_t frequency, const V4l2Device& video) {
    if (!node_)
        if (const int r = open(); r < 0) return r;
    const int64_t hertz = static_cast<int64_t>(frequency) * 10'000;
    // lowUnits_ holds the node's unit only after open, so the conversion has to follow it.
    const uint32_t units = tunerUnits(hertz, lowUnits_);
    if (units >= rangeLow_ && units <= rangeHigh_) {
        const int r = tuneRadio(hertz);
        if (r == 0) followRds(frequency);
        return r;
    }
    if (reader_) reader_->tuned(frequency);

    // Beyond the radio's band the chip hears the sound of a TV channel: the video node tunes
    // that channel's vision carrier.
    v4l2_std_id standard = V4L2_STD_SECAM_K;
    video.ioctl(VIDIOC_G_STD, &standard);
    v4l2_tuner tuner{};
    tuner.index = kTuner;
    // The video tuner may count in another unit than the radio, so its own capability is asked.
    if (const int r = video.ioctl(VIDIOC_G_TUNER, &tuner); r < 0) return r;
    v4l2_frequency tv{};
    tv.tuner = kTuner;
    tv.type = V4L2_TUNER_ANALOG_TV;
    // For 83.75 MHz under SECAM-K the offset is 6.5 MHz, so the vision carrier is tuned to 77.25
    // MHz.
    tv.frequency =
        tunerUnits(hertz - soundOffsetHz(standard), (tuner.capability & V4L2_TUNER_CAP_LOW) != 0);
    return video.ioctl(VIDIOC_S_FREQUENCY, &tv);
}

int V4l2Radio::tuneRadio(int64_t hertz) {
    v4l2_frequency asked{};
    asked.tuner = kTuner;
    asked.type = V4L2_TUNER_RADIO;
    asked.frequency = tunerUnits(hertz, lowUnits_);
    if (const int r = node_->ioctl(VIDIOC_S_FREQUENCY, &asked); r < 0) return r;
    // Some drivers clamp a frequency they cannot take instead of refusing it.
    v4l2_frequency taken{};
    taken.tuner = kTuner;
    if (const int r = node_->ioctl(VIDIOC_G_FREQUENCY, &taken); r < 0) return r;
    const int64_t off = std::llabs(hertzOf(taken.frequency, lowUnits_) - hertz);
    // One coarse unit of 62.5 kHz is allowed for rounding: 50 kHz off passes, while 110 MHz
    // clamped to 108 MHz is 2 MHz off and fails.
    return off > 62'500 ? -ERANGE : 0;
}

}  // namespace efir::v4l2

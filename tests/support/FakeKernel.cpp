/*
 * Plays V4L2 capture nodes, radio nodes and I2C adapters in memory, so that capture code can run
 * against scripted devices. A test adds devices, the program opens them by path, and each ioctl
 * goes by the descriptor's kind to the handler for video, radio or I2C; failures come back as
 * negative errno values. A capture buffer moves from the program to queued, to done by
 * deliverFrame, and back by DQBUF. One mutex guards all state: entry points lock it once, and the
 * helpers they call rely on it being held. Waiting threads sleep on changed_.
 */
#include "support/FakeKernel.h"

#include <linux/i2c-dev.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace efir::test {

namespace {

// Either flag turns QUERYCTRL from a lookup by id into a search for the next higher id.
constexpr uint32_t kNextFlags = V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
// Buffer 2 is offered at offset 0x200000, and mmap divides by the same spacing to find the index
// again. The offset only names a buffer, so the spacing does not limit its size.
constexpr uint32_t kBufferSpacing = 0x100000;  // mmap offsets of the buffers
// A test that fills frames with this same value could not tell a live frame from an unmapped one.
constexpr uint8_t kUnmapped = 0xDD;

// Fills a kernel record's text field, zero-terminated.
void copyText(void* field, std::size_t size, const std::string& text) {
    // Clearing the whole field first leaves the zero terminator in place and nothing of the
    // caller's earlier content behind a shorter text.
    std::memset(field, 0, size);
    // Longer text is cut at size - 1 bytes so the last byte stays zero.
    std::memcpy(field, text.data(), std::min(size - 1, text.size()));
}

// Takes the lowest byte first, the order in which V4L2 packs the characters, so V4L2_PIX_FMT_GREY
// becomes "GREY" in the call log.
std::string fourCC(uint32_t code) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>(code >> (8 * i) & 0xFF);
    return s;
}

// Upper case without prefix or padding: V4L2_STD_NTSC, 0xB000, is logged as "S_STD B000". Tests
// that compare log lines depend on this form.
std::string hex(uint64_t value) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(value));
    return buf;
}

// Whatever is not GREY counts as two bytes per pixel, as packed 4:2:2 is. A scripted format of
// another depth needs its own case, because line length and buffer size both follow from this.
uint32_t bytesPerPixel(uint32_t pixelFormat) {
    return pixelFormat == V4L2_PIX_FMT_GREY ? 1 : 2;
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned.
std::string baseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

// Adding a path a second time replaces script, standard, input and format, but the node's other
// state stays as it was.
void FakeKernel::addNode(FakeVideoNode script) {
    std::lock_guard lock(mutex_);
    // Copied before the script is moved from, since the path is also the map key.
    const std::string path = script.path;
    Node& node = nodes_[path];
    node.script = std::move(script);
    node.standard = node.script.powerOnStandard;
    node.input = node.script.powerOnInput;
    // Powers on at 640x480 in its first format.
    node.format.width = 640;
    node.format.height = 480;
    node.format.pixelformat = node.script.formats.empty() ? 0 : node.script.formats.front();
    // Must come after the standard is set, because the height limit can depend on it. A card whose
    // largest size is below 640x480 starts at its own limit instead.
    fitFormat(node, node.format);
}

void FakeKernel::addAdapter(FakeI2cAdapter adapter) {
    std::lock_guard lock(mutex_);
    // std::move only casts here; the key is looked up before the assignment empties the adapter.
    adapters_[adapter.path] = std::move(adapter);
}

// The node stays in the map, so descriptors already open get ENODEV while a new open gets ENOENT.
// The wake-up lets a blocked poll report the loss at once. An unknown path throws, as at() does.
void FakeKernel::unplug(const std::string& path) {
    std::lock_guard lock(mutex_);
    nodes_.at(path).unplugged = true;
    changed_.notify_all();
}

// Completes the buffer queued longest, as a driver would, stamping it with the fake clock. Returns
// false and uses no sequence number when the node is not streaming or the program has queued
// nothing.
bool FakeKernel::deliverFrame(const std::string& path, uint8_t fill, uint32_t bytesUsed,
                              uint32_t flags) {
    std::lock_guard lock(mutex_);
    Node& node = nodes_.at(path);
    if (!node.streaming || node.queued.empty()) return false;
    const uint32_t index = node.queued.front();
    node.queued.erase(node.queued.begin());
    // The whole buffer is filled even when bytesUsed claims less, so the fill value does not show
    // where a short frame ends.
    std::fill(node.buffers[index].begin(), node.buffers[index].end(), fill);
    // Zero means a full frame. The entry is then erased, or a short count from an earlier frame in
    // the same buffer would be reported again.
    if (bytesUsed)
        node.bytesUsed[index] = bytesUsed;
    else
        node.bytesUsed.erase(index);
    node.done.push_back({index, node.sequence++, now_, flags});
    changed_.notify_all();
    return true;
}

// Leaves a gap in the sequence numbers: after frame 0, dropping 2 makes the next delivered frame
// number 3.
void FakeKernel::dropFrames(const std::string& path, uint32_t count) {
    std::lock_guard lock(mutex_);
    nodes_.at(path).sequence += count;
}

// True once the program has dequeued each finished frame and is back in poll, which means it is
// done with the last one too. An empty done list alone would not show that, as the frame could
// still be in use. The limit of five seconds is real time, not the fake clock.
bool FakeKernel::framesHandled(const std::string& path) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] {
        const Node& node = nodes_.at(path);
        return node.done.empty() && node.waiting > 0;
    });
}

// Counts the buffers in the program's hands, neither queued nor done: of 4 buffers with 2 queued
// and 1 done, 1 is out. Straight after REQBUFS they all count as out.
size_t FakeKernel::buffersOut(const std::string& path) {
    std::lock_guard lock(mutex_);
    const Node& node = nodes_.at(path);
    return node.buffers.size() - node.queued.size() - node.done.size();
}

// The clock that stamps frames, so the program can compare a frame's age with it. It moves by
// advance, not with real time.
std::chrono::nanoseconds FakeKernel::monotonicClock() {
    std::lock_guard lock(mutex_);
    return now_;
}

// The error is a positive errno that the next DQBUF returns once. Until then poll reports POLLERR,
// and a poll already blocked is woken to do so.
void FakeKernel::failDequeue(const std::string& path, int error) {
    std::lock_guard lock(mutex_);
    nodes_.at(path).dequeueError = error;
    changed_.notify_all();
}

// Moves frame stamps and the tuner's lock time forward. It does not shorten a poll, whose timeout
// runs in real time.
void FakeKernel::advance(std::chrono::milliseconds time) {
    std::lock_guard lock(mutex_);
    now_ += time;
}

// Gives the lines in call order. The search is held to position 0, so a prefix found later in a
// line does not match, and an empty prefix returns the whole log.
std::vector<std::string> FakeKernel::calls(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const std::string& line : calls_)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

void FakeKernel::clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

std::vector<I2cWrite> FakeKernel::i2cWrites() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

int FakeKernel::openDescriptors() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(descriptors_.size());
}

// Mappings not yet given back through munmap; a test can expect 0 after the program has shut down.
int FakeKernel::liveMappings() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(mappings_.size());
}

bool FakeKernel::streaming(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return nodeAt(path).streaming;
}

int FakeKernel::queuedBuffers(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(nodeAt(path).queued.size());
}

v4l2_std_id FakeKernel::standard(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return nodeAt(path).standard;
}

int FakeKernel::input(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return nodeAt(path).input;
}

uint32_t FakeKernel::audio(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return nodeAt(path).audio;
}

uint32_t FakeKernel::audmode(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return nodeAt(path).audmode;
}

v4l2_pix_format FakeKernel::format(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return nodeAt(path).format;
}

// Takes no lock, so the caller must hold the mutex. A path that was not added throws.
const FakeKernel::Node& FakeKernel::nodeAt(const std::string& path) const {
    return nodes_.at(path);
}

// Callers log after their checks, so a refused setting leaves no line. The radio's S_FREQUENCY
// differs: it is logged before its scripted error is returned. Setting a video control and
// queueing a buffer are not logged.
void FakeKernel::log(std::string line) {
    calls_.push_back(std::move(line));
}

// Numbers are handed out upwards and not reused, so a descriptor used after close gives EBADF and
// cannot hit a newer one by chance.
int FakeKernel::open(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (radios_.contains(path)) {
        descriptors_[nextFd_] = {path, false, std::nullopt, true};
        return nextFd_++;
    }
    if (auto n = nodes_.find(path); n != nodes_.end()) {
        // Unplugged outranks the scripted open error, as the device file would be gone.
        if (n->second.unplugged) return -ENOENT;
        if (n->second.script.openError) return -n->second.script.openError;
        descriptors_[nextFd_] = {path, false, std::nullopt};
        return nextFd_++;
    }
    if (auto a = adapters_.find(path); a != adapters_.end()) {
        if (a->second.openError) return -a->second.openError;
        descriptors_[nextFd_] = {path, true, std::nullopt};
        return nextFd_++;
    }
    return -ENOENT;
}

// Does not look at unplugged, so the program can still close a device that has vanished.
int FakeKernel::close(int fd) {
    std::lock_guard lock(mutex_);
    auto d = descriptors_.find(fd);
    if (d == descriptors_.end()) return -EBADF;
    // The buffers of a descriptor go with it, as the kernel frees them at the last close.
    if (auto n = nodes_.find(d->second.path); n != nodes_.end() && n->second.bufferOwner == fd)
        freeBuffers(n->second);
    descriptors_.erase(d);
    return 0;
}

// The descriptor's kind is settled first, because I2C and radio paths have no entry in nodes_ and
// the lookup below would throw for them.
int FakeKernel::ioctl(int fd, unsigned long request, void* arg) {
    std::lock_guard lock(mutex_);
    auto d = descriptors_.find(fd);
    if (d == descriptors_.end()) return -EBADF;
    if (d->second.i2c) return i2cIoctl(d->second, request, arg);
    if (d->second.radio) return radioIoctl(radios_.at(d->second.path), request, arg);
    Node& node = nodes_.at(d->second.path);
    // Once unplugged, the node answers every video request with ENODEV, whatever its script says.
    if (node.unplugged) return -ENODEV;
    return videoIoctl(fd, node, request, arg);
}

int FakeKernel::videoIoctl(int fd, Node& node, unsigned long request, void* arg) {
    const FakeVideoNode& s = node.script;
    // As vivid answers: a camera-style input has no standards.
    const bool inputTakesStandards =
        node.input >= static_cast<int>(s.inputs.size()) || s.inputs[node.input].standards;
    // The union of the scripted standards. It bounds what S_STD accepts and is what an input with
    // standards reports.
    v4l2_std_id known = 0;
    for (const auto& entry : s.standards) known |= entry.first;
    // Holds for whichever descriptor owns the buffers, streaming or not, so the program must free
    // them before changing standard or input on such a card.
    const bool busy = s.settingsBusyWithBuffers && node.bufferOwner >= 0;
    switch (request) {
        case VIDIOC_QUERYCAP: {
            auto& cap = *static_cast<v4l2_capability*>(arg);
            cap = {};
            copyText(cap.driver, sizeof cap.driver, s.driver);
            copyText(cap.card, sizeof cap.card, s.card);
            copyText(cap.bus_info, sizeof cap.bus_info, s.bus);
            cap.device_caps = s.caps;
            // The V4L2_CAP_DEVICE_CAPS bit tells the program that device_caps is filled in.
            cap.capabilities = s.caps | V4L2_CAP_DEVICE_CAPS;
            return 0;
        }
        case VIDIOC_ENUMSTD: {
            auto& std = *static_cast<v4l2_standard*>(arg);
            // A camera-style input gives ENODATA. A node with no standards at all falls through to
            // EINVAL at index 0, which reads as an empty list.
            if (!inputTakesStandards && !s.standards.empty()) return -ENODATA;
            if (std.index >= s.standards.size()) return -EINVAL;
            std.id = s.standards[std.index].first;
            copyText(std.name, sizeof std.name, s.standards[std.index].second);
            return 0;
        }
        case VIDIOC_G_STD:
            // Checked before the input, so a node without standards says the call is not supported
            // and not that this input lacks them.
            if (s.standards.empty()) return -ENOTTY;
            if (!inputTakesStandards) return -ENODATA;
            *static_cast<v4l2_std_id*>(arg) = node.standard;
            return 0;
        case VIDIOC_S_STD: {
            const v4l2_std_id id = *static_cast<v4l2_std_id*>(arg);
            if (!inputTakesStandards) return -ENODATA;
            // One standard in common is enough. With no scripted standards known is 0, and any
            // request fails here.
            if (!(id & known)) return -EINVAL;
            if (busy) return -EBUSY;
            log("S_STD " + hex(id));
            // A wider request is narrowed: asking for 0xB000 where only 0x1000 is known stores
            // 0x1000, though the log shows B000. The current format is left alone, and a new
            // height limit applies from the next TRY_FMT or S_FMT.
            node.standard = id & known;
            return 0;
        }
        case VIDIOC_ENUMINPUT: {
            auto& in = *static_cast<v4l2_input*>(arg);
            if (in.index >= s.inputs.size()) return -EINVAL;
            const FakeInput& f = s.inputs[in.index];
            copyText(in.name, sizeof in.name, f.name);
            in.type = f.type;
            in.audioset = f.audioset;
            in.tuner = f.tuner;
            in.std = f.standards ? known : 0;
            return 0;
        }
        case VIDIOC_G_INPUT:
            *static_cast<int*>(arg) = node.input;
            return 0;
        case VIDIOC_S_INPUT: {
            const int index = *static_cast<int*>(arg);
            // The index is signed in this call, so negative values need their own test before the
            // comparison with the size.
            if (index < 0 || index >= static_cast<int>(s.inputs.size())) return -EINVAL;
            if (busy) return -EBUSY;
            log("S_INPUT " + std::to_string(index));
            node.input = index;
            return 0;
        }
        case VIDIOC_ENUMAUDIO: {
            auto& audio = *static_cast<v4l2_audio*>(arg);
            if (audio.index >= s.audioInputs.size()) return -EINVAL;
            copyText(audio.name, sizeof audio.name, s.audioInputs[audio.index]);
            return 0;
        }
        case VIDIOC_G_AUDIO: {
            // ENOTTY stands for a card without audio inputs, as opposed to EINVAL for a bad index.
            if (s.audioInputs.empty()) return -ENOTTY;
            auto& audio = *static_cast<v4l2_audio*>(arg);
            audio = {};
            audio.index = node.audio;
            copyText(audio.name, sizeof audio.name, s.audioInputs[node.audio]);
            return 0;
        }
        case VIDIOC_S_AUDIO: {
            const auto& audio = *static_cast<v4l2_audio*>(arg);
            // Keeps node.audio a valid index, on which G_AUDIO relies. Buffers do not block this
            // call, unlike standard and input.
            if (audio.index >= s.audioInputs.size()) return -EINVAL;
            log("S_AUDIO " + std::to_string(audio.index));
            node.audio = audio.index;
            return 0;
        }
        case VIDIOC_QUERYCTRL: {
            auto& query = *static_cast<v4l2_queryctrl*>(arg);
            const FakeControl* found = nullptr;
            // Picks the smallest id above the given one, so the script may list controls in any
            // order. With ids 0x980900 and 0x980909, asking beyond the first finds the second, and
            // asking beyond that gives EINVAL, which ends the program's walk.
            if (query.id & kNextFlags) {
                const uint32_t after = query.id & ~kNextFlags;
                for (const FakeControl& c : s.controls)
                    if (c.id > after && (!found || c.id < found->id)) found = &c;
            } else {
                for (const FakeControl& c : s.controls)
                    if (c.id == query.id) found = &c;
            }
            if (!found) return -EINVAL;
            // Clears the search flags too: the caller gets the plain id and has to add the flags
            // again for the next step.
            query = {};
            query.id = found->id;
            query.type = found->type;
            query.flags = found->flags;
            copyText(query.name, sizeof query.name, found->name);
            return 0;
        }
        case VIDIOC_G_CTRL: {
            auto& control = *static_cast<v4l2_control*>(arg);
            for (const FakeControl& c : s.controls)
                if (c.id == control.id) {
                    control.value = c.value;
                    return 0;
                }
            return -EINVAL;
        }
        case VIDIOC_S_CTRL: {
            const auto& control = *static_cast<const v4l2_control*>(arg);
            // Goes through node.script because s is const. The value is kept in the script itself,
            // where G_CTRL and control() read it back; it is stored without a range check.
            for (FakeControl& c : node.script.controls)
                if (c.id == control.id) {
                    c.value = control.value;
                    return 0;
                }
            return -EINVAL;
        }
        case VIDIOC_QUERYMENU: {
            auto& item = *static_cast<v4l2_querymenu*>(arg);
            // An unknown control and an index past its menu both give EINVAL.
            for (const FakeControl& c : s.controls)
                if (c.id == item.id && item.index < c.menu.size()) {
                    copyText(item.name, sizeof item.name, c.menu[item.index]);
                    return 0;
                }
            return -EINVAL;
        }
        case VIDIOC_G_TUNER:
        case VIDIOC_S_TUNER:
        case VIDIOC_S_FREQUENCY:
            return tunerIoctl(node, request, arg);
        case VIDIOC_ENUM_FMT:
        case VIDIOC_ENUM_FRAMESIZES:
        case VIDIOC_TRY_FMT:
        case VIDIOC_S_FMT:
        case VIDIOC_G_FMT:
            return formatIoctl(node, request, arg);
        case VIDIOC_REQBUFS:
        case VIDIOC_QUERYBUF:
        case VIDIOC_QBUF:
        case VIDIOC_DQBUF:
        case VIDIOC_STREAMON:
        case VIDIOC_STREAMOFF:
            return bufferIoctl(fd, node, request, arg);
        // The kernel's answer for a request the driver does not implement.
        default:
            return -ENOTTY;
    }
}

// Adjusts the request to what the card can do and does not refuse it, as V4L2 drivers do, so the
// program must read back what it got. std::clamp needs the script's smallest size to be no larger
// than its largest, including the 480-line limit.
void FakeKernel::fitFormat(const Node& node, v4l2_pix_format& pix) const {
    const FakeVideoNode& s = node.script;
    // An unknown pixel format is replaced by the card's first one.
    if (std::find(s.formats.begin(), s.formats.end(), pix.pixelformat) == s.formats.end())
        pix.pixelformat = s.formats.empty() ? 0 : s.formats.front();
    // A card of 576 lines offers 480 under a 525-line standard; other standards keep the full
    // height.
    const uint32_t largestHeight = s.heightFollowsStandard && (node.standard & V4L2_STD_525_60)
                                       ? std::min(s.largest.height, 480u)
                                       : s.largest.height;
    // Clearing the lowest bit rounds down to an even width: 641 becomes 640.
    pix.width = std::clamp(pix.width, s.smallest.width, s.largest.width) & ~1u;
    pix.height = std::clamp(pix.height, s.smallest.height, largestHeight);
    // More than half the height needs both fields. With a limit of 480, a height of 240 comes from
    // the bottom field and 241 is interlaced.
    pix.field = pix.height > largestHeight / 2 ? V4L2_FIELD_INTERLACED : V4L2_FIELD_BOTTOM;
    // For 640x480 at two bytes a pixel this gives 1280 per line and a sizeimage of 614400, which
    // REQBUFS then allocates per buffer.
    pix.bytesperline = pix.width * bytesPerPixel(pix.pixelformat);
    pix.sizeimage = pix.bytesperline * pix.height;
}

int FakeKernel::formatIoctl(Node& node, unsigned long request, void* arg) {
    const FakeVideoNode& s = node.script;
    switch (request) {
        case VIDIOC_ENUM_FMT: {
            auto& desc = *static_cast<v4l2_fmtdesc*>(arg);
            if (desc.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || desc.index >= s.formats.size())
                return -EINVAL;
            desc.pixelformat = s.formats[desc.index];
            copyText(desc.description, sizeof desc.description, fourCC(desc.pixelformat));
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto& size = *static_cast<v4l2_frmsizeenum*>(arg);
            // A format with discrete sizes is answered from that list even if it has a range as
            // well.
            if (auto d = s.discreteSizes.find(size.pixel_format); d != s.discreteSizes.end()) {
                if (size.index >= d->second.size()) return -EINVAL;
                size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
                size.discrete = {d->second[size.index].width, d->second[size.index].height};
                return 0;
            }
            if (auto r = s.sizeRanges.find(size.pixel_format); r != s.sizeRanges.end()) {
                // A range is a single entry, so index 1 already ends the enumeration.
                if (size.index != 0) return -EINVAL;
                size.type = V4L2_FRMSIZE_TYPE_STEPWISE;
                size.stepwise = {r->second.first.width,  r->second.second.width,  2,
                                 r->second.first.height, r->second.second.height, 2};
                return 0;
            }
            // Neither sizes nor a range scripted for this format: the program sees a driver that
            // cannot enumerate sizes.
            return -ENOTTY;
        }
        case VIDIOC_TRY_FMT:
        case VIDIOC_S_FMT: {
            auto& format = *static_cast<v4l2_format*>(arg);
            if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
            // Existing buffers were allocated for the old sizeimage, so the format is fixed until
            // they are freed. TRY_FMT changes nothing and stays allowed.
            if (request == VIDIOC_S_FMT && node.bufferOwner >= 0) return -EBUSY;
            fitFormat(node, format.fmt.pix);
            if (request == VIDIOC_S_FMT) {
                node.format = format.fmt.pix;
                log("S_FMT " + std::to_string(node.format.width) + "x" +
                    std::to_string(node.format.height) + " " + fourCC(node.format.pixelformat));
            }
            return 0;
        }
        case VIDIOC_G_FMT: {
            auto& format = *static_cast<v4l2_format*>(arg);
            if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
            format.fmt.pix = node.format;
            return 0;
        }
    }
    return -ENOTTY;
}

// Also stops streaming. Setting the owner to -1 is what lets S_FMT, another descriptor's REQBUFS
// and the settings blocked by buffers through again.
void FakeKernel::freeBuffers(Node& node) {
    node.streaming = false;
    node.queued.clear();
    node.done.clear();
    node.buffers.clear();
    node.bufferOwner = -1;
}

int FakeKernel::bufferIoctl(int fd, Node& node, unsigned long request, void* arg) {
    // Only the descriptor that requested the buffers may use them; bufferOwner is -1 when there
    // are none, which matches no open descriptor.
    const bool owner = node.bufferOwner == fd;
    switch (request) {
        case VIDIOC_REQBUFS: {
            auto& req = *static_cast<v4l2_requestbuffers*>(arg);
            if (req.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || req.memory != V4L2_MEMORY_MMAP)
                return -EINVAL;
            if (node.bufferOwner >= 0 && !owner) return -EBUSY;
            // Returned before anything changes, so buffers from an earlier request survive a
            // scripted failure.
            if (node.script.reqbufsError) return -node.script.reqbufsError;
            log("REQBUFS " + std::to_string(req.count));
            // A new request drops the old buffers and stops streaming. A count of 0 ends here and
            // leaves the node without an owner.
            freeBuffers(node);
            if (req.count == 0) return 0;
            // Grants exactly the count asked for, each buffer sized by the format in force now.
            node.buffers.assign(req.count, std::vector<uint8_t>(node.format.sizeimage));
            node.bufferOwner = fd;
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto& buf = *static_cast<v4l2_buffer*>(arg);
            if (!owner || buf.index >= node.buffers.size()) return -EINVAL;
            buf.length = static_cast<uint32_t>(node.buffers[buf.index].size());
            buf.m.offset = buf.index * kBufferSpacing;
            return 0;
        }
        case VIDIOC_QBUF: {
            auto& buf = *static_cast<v4l2_buffer*>(arg);
            if (!owner || buf.index >= node.buffers.size()) return -EINVAL;
            // A buffer queued twice would be filled for two frames, so the second attempt is
            // refused.
            if (std::find(node.queued.begin(), node.queued.end(), buf.index) != node.queued.end())
                return -EINVAL;
            node.queued.push_back(buf.index);
            changed_.notify_all();
            return 0;
        }
        case VIDIOC_DQBUF: {
            auto& buf = *static_cast<v4l2_buffer*>(arg);
            if (!owner) return -EINVAL;
            // Reads and clears the error in one step, so it strikes once. The owner check comes
            // first, so a stray call from another descriptor does not use it up.
            if (const int error = std::exchange(node.dequeueError, 0)) return -error;
            // Does not block, like a descriptor opened with O_NONBLOCK; waiting is done in poll.
            if (node.done.empty()) return -EAGAIN;
            const DoneBuffer done = node.done.front();
            node.done.erase(node.done.begin());
            buf.index = done.index;
            buf.sequence = done.sequence;
            const auto used = node.bytesUsed.find(done.index);
            buf.bytesused = used != node.bytesUsed.end()
                                ? used->second
                                : static_cast<uint32_t>(node.buffers[done.index].size());
            buf.flags =
                V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_EOF | done.flags;
            // Splits the stamp as timeval wants it: 1234567 microseconds become 1 s and 234567 us.
            // Anything below a microsecond is cut off.
            const auto stamp = std::chrono::duration_cast<std::chrono::microseconds>(done.stamp);
            buf.timestamp.tv_sec = stamp.count() / 1'000'000;
            buf.timestamp.tv_usec = stamp.count() % 1'000'000;
            return 0;
        }
        case VIDIOC_STREAMON:
            // At least one buffer must be queued before streaming starts.
            if (!owner || node.queued.empty()) return -EINVAL;
            log("STREAMON");
            node.streaming = true;
            node.sequence = 0;  // as drivers count from the start of streaming
            return 0;
        case VIDIOC_STREAMOFF:
            if (!owner) return -EINVAL;
            log("STREAMOFF");
            // The buffers stay allocated but all return to the program, finished frames included,
            // so they must be queued again before the next STREAMON.
            node.streaming = false;
            node.queued.clear();
            node.done.clear();
            return 0;
    }
    return -ENOTTY;
}

int FakeKernel::tunerIoctl(Node& node, unsigned long request, void* arg) {
    const FakeVideoNode& s = node.script;
    // A card without a tuner refuses all three tuner requests this way.
    if (!(s.caps & V4L2_CAP_TUNER)) return -ENOTTY;
    if (request == VIDIOC_G_TUNER) {
        auto& tuner = *static_cast<v4l2_tuner*>(arg);
        if (tuner.index != 0) return -EINVAL;
        tuner = {};
        copyText(tuner.name, sizeof tuner.name, "Television");
        tuner.type = V4L2_TUNER_ANALOG_TV;
        tuner.capability = (s.lowTunerUnits ? V4L2_TUNER_CAP_LOW : 0) | s.soundCapability;
        // A station is found only at its exact frequency, in the tuner's own units; one step
        // beside it there is no signal.
        const bool station =
            std::find(s.stations.begin(), s.stations.end(), node.frequency) != s.stations.end();
        // Measured on the fake clock, so after tuning a test must call advance by at least
        // kLockTime before signal or sound shows.
        const bool locked = now_ - node.tunedAt >= kLockTime;
        tuner.signal = station && locked ? 0xFFFF : 0;
        const auto sound = s.sound.find(node.frequency);
        // Sound is looked up by frequency apart from the station list, so a script can give a
        // station signal without any sound channels.
        tuner.rxsubchans = sound != s.sound.end() && locked ? sound->second : 0;
        tuner.audmode = node.audmode;
        return 0;
    }
    if (request == VIDIOC_S_TUNER) {
        const auto& tuner = *static_cast<const v4l2_tuner*>(arg);
        // V4L2_TUNER_MODE_LANG1_LANG2 is the highest audio mode V4L2 defines.
        if (tuner.index != 0 || tuner.audmode > V4L2_TUNER_MODE_LANG1_LANG2) return -EINVAL;
        log("S_TUNER audmode " + std::to_string(tuner.audmode));
        node.audmode = tuner.audmode;
        return 0;
    }
    // What is left is S_FREQUENCY, the third of the requests videoIoctl sends here.
    const auto& frequency = *static_cast<v4l2_frequency*>(arg);
    if (frequency.tuner != 0 || frequency.type != V4L2_TUNER_ANALOG_TV) return -EINVAL;
    log("S_FREQUENCY " + std::to_string(frequency.frequency));
    node.frequency = frequency.frequency;
    // Tuning starts the lock time afresh, even to the frequency already set.
    node.tunedAt = now_;
    return 0;
}

int FakeKernel::i2cIoctl(Descriptor& d, unsigned long request, void* arg) {
    if (request != I2C_SLAVE) return -ENOTTY;
    // I2C_SLAVE carries the address in the argument itself and not behind a pointer.
    const auto address = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(arg));
    // Addresses have 7 bits.
    if (address > 0x7F) return -EINVAL;
    // As when a kernel driver holds the chip. The descriptor keeps the address it had before.
    if (adapters_.at(d.path).busyAddresses.contains(address)) return -EBUSY;
    d.slave = address;
    return 0;
}

int FakeKernel::mmap(int fd, std::size_t length, int64_t offset, void** address) {
    std::lock_guard lock(mutex_);
    auto d = descriptors_.find(fd);
    if (d == descriptors_.end() || d->second.i2c) return -EBADF;
    Node& node = nodes_.at(d->second.path);
    if (node.unplugged) return -ENODEV;
    // A negative offset turns into a huge index here and fails the range check below.
    const auto index = static_cast<std::size_t>(offset / kBufferSpacing);
    if (offset % kBufferSpacing != 0 || index >= node.buffers.size() ||
        length > node.buffers[index].size())
        return -EINVAL;
    *address = node.buffers[index].data();
    // The program gets the buffer's own storage, so it sees what deliverFrame fills in without a
    // copy. It must unmap before the buffers are freed, because munmap still writes to this
    // address.
    mappings_[*address] = length;
    return 0;
}

int FakeKernel::munmap(void* address, std::size_t length) {
    std::lock_guard lock(mutex_);
    auto m = mappings_.find(address);
    // The length must be the one given to mmap; part of a mapping cannot be released.
    if (m == mappings_.end() || m->second != length) return -EINVAL;
    mappings_.erase(m);
    // What the program still reads there after a real unmap would fault; here it reads this.
    std::memset(address, kUnmapped, length);
    return 0;
}

// Returns 1 with revents set, 0 on timeout with revents untouched, or a negative errno.
int FakeKernel::poll(int fd, int timeoutMs, short& revents) {
    std::unique_lock lock(mutex_);
    auto d = descriptors_.find(fd);
    if (d == descriptors_.end()) return -EBADF;
    // A copy, because the wait releases the mutex and another thread may close the descriptor
    // meanwhile, which would invalidate d.
    const std::string path = d->second.path;
    // A node that is not streaming counts as ready, so the program gets POLLERR at once and does
    // not sit out the timeout.
    const auto ready = [&] {
        const Node& node = nodes_.at(path);
        return node.unplugged || !node.streaming || !node.done.empty() || node.dequeueError;
    };
    Node& node = nodes_.at(path);
    // Announces the waiting program to framesHandled, which may be blocked until this count rises.
    ++node.waiting;
    changed_.notify_all();
    const bool woken = changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    --node.waiting;
    if (!woken) return 0;
    // Unplugged comes first. POLLIN is left for a streaming node without a pending error, where
    // ready held because a frame is done.
    revents = node.unplugged                         ? POLLERR | POLLHUP
              : node.streaming && !node.dequeueError ? POLLIN
                                                     : POLLERR;
    return 1;
}

int64_t FakeKernel::write(int fd, std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    auto d = descriptors_.find(fd);
    if (d == descriptors_.end()) return -EBADF;
    if (!d->second.i2c) return -EINVAL;
    const FakeI2cAdapter& adapter = adapters_.at(d->second.path);
    // A scripted failure leaves no entry in writes_.
    if (adapter.writeError) return -adapter.writeError;
    // Without I2C_SLAVE the write goes to address 0, as i2c-dev's would.
    writes_.push_back({d->second.path, d->second.slave.value_or(0), {bytes.begin(), bytes.end()}});
    return static_cast<int64_t>(bytes.size());
}

// The bytes are appended as they come; read hands them out in threes, so whole blocks of 3 bytes
// should be sent.
void FakeKernel::sendRds(const std::string& path, std::vector<uint8_t> blocks) {
    std::lock_guard lock(mutex_);
    auto& queued = radios_.at(path).rds;
    queued.insert(queued.end(), blocks.begin(), blocks.end());
}

int64_t FakeKernel::read(int fd, std::span<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    auto d = descriptors_.find(fd);
    if (d == descriptors_.end()) return -EBADF;
    if (!d->second.radio) return -EINVAL;
    Radio& radio = radios_.at(d->second.path);
    if (!radio.script.rds) return -EINVAL;
    // Rounds the program's buffer down to whole RDS blocks of 3 bytes: room for 10 bytes yields at
    // most 9.
    const std::size_t n = std::min(radio.rds.size(), bytes.size() / 3 * 3);
    // Nothing queued, or room for less than one block.
    if (n == 0) return -EAGAIN;
    std::copy_n(radio.rds.begin(), n, bytes.begin());
    radio.rds.erase(radio.rds.begin(), radio.rds.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<int64_t>(n);
}

std::vector<std::string> FakeKernel::listDirectory(const std::string& path) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    if (path == "/dev") {
        // Entries that are not capture nodes. "video-extra" begins like one but has no number,
        // which a scan by prefix alone would take for a device.
        names = {"null", "video-extra", "zero"};
        for (const auto& [nodePath, node] : nodes_)
            if (!node.unplugged) names.push_back(baseName(nodePath));
        for (const auto& [adapterPath, adapter] : adapters_) names.push_back(baseName(adapterPath));
        addRadioEntries(path, names);
        // Unsorted, as a directory lists them: video10 before video2.
        std::sort(names.begin(), names.end());
        return names;
    }
    // A node's device folder comes from its script, ahead of any directory added under the same
    // path.
    for (const auto& [nodePath, node] : nodes_)
        if (path == "/sys/class/video4linux/" + baseName(nodePath) + "/device")
            return node.script.sysfsEntries;
    addRadioEntries(path, names);
    // An added directory replaces the entries derived from the nodes. A path known nowhere gives
    // an empty list and no error.
    if (auto d = directories_.find(path); d != directories_.end()) return d->second;
    return names;
}

void FakeKernel::addDirectory(const std::string& path, std::vector<std::string> entries) {
    std::lock_guard lock(mutex_);
    directories_[path] = std::move(entries);
}

void FakeKernel::addRadio(FakeRadioNode radio) {
    std::lock_guard lock(mutex_);
    radios_[radio.path].script = std::move(radio);
}

// Returns -1 when the node has no such control, which looks the same as a control whose value is
// -1.
int32_t FakeKernel::control(const std::string& path, uint32_t id) const {
    std::lock_guard lock(mutex_);
    for (const FakeControl& c : nodeAt(path).script.controls)
        if (c.id == id) return c.value;
    return -1;
}

uint32_t FakeKernel::radioFrequency(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return radios_.at(path).frequency;
}

bool FakeKernel::radioMuted(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return radios_.at(path).muted;
}

bool FakeKernel::isOpen(const std::string& path) const {
    std::lock_guard lock(mutex_);
    for (const auto& [fd, d] : descriptors_)
        if (d.path == path) return true;
    return false;
}

// Fills two kinds of folder: /dev gets each radio node, and a card's video4linux folder gets the
// video node with the radios tied to it. For /dev/video0 the latter is
// /sys/class/video4linux/video0/device/video4linux, giving "video0" and perhaps "radio0".
void FakeKernel::addRadioEntries(const std::string& path, std::vector<std::string>& names) const {
    if (path == "/dev") {
        for (const auto& [radioPath, radio] : radios_) names.push_back(baseName(radioPath));
        return;
    }
    // The card's V4L2 nodes, where its sysfs device has them.
    for (const auto& [nodePath, node] : nodes_) {
        // The folder exists only if the device's scripted entries name "video4linux"; otherwise it
        // stays empty.
        const auto& entries = node.script.sysfsEntries;
        if (path != "/sys/class/video4linux/" + baseName(nodePath) + "/device/video4linux" ||
            std::find(entries.begin(), entries.end(), "video4linux") == entries.end())
            continue;
        names.push_back(baseName(nodePath));
        for (const auto& [radioPath, radio] : radios_)
            if (radio.script.video == nodePath) names.push_back(baseName(radioPath));
    }
}

int FakeKernel::radioIoctl(Radio& radio, unsigned long request, void* arg) {
    const FakeRadioNode& s = radio.script;
    switch (request) {
        case VIDIOC_QUERYCAP: {
            auto& cap = *static_cast<v4l2_capability*>(arg);
            cap = {};
            copyText(cap.driver, sizeof cap.driver, "fake");
            copyText(cap.card, sizeof cap.card, "Fake Radio");
            copyText(cap.bus_info, sizeof cap.bus_info, s.bus);
            cap.device_caps = V4L2_CAP_RADIO | V4L2_CAP_TUNER;
            cap.capabilities = cap.device_caps | V4L2_CAP_DEVICE_CAPS;
            return 0;
        }
        case VIDIOC_G_TUNER: {
            auto& tuner = *static_cast<v4l2_tuner*>(arg);
            if (tuner.index != 0) return -EINVAL;
            tuner = {};
            copyText(tuner.name, sizeof tuner.name, "FM");
            tuner.type = V4L2_TUNER_RADIO;
            // RDS is offered as block reads, matching read, which refuses a radio scripted without
            // it.
            tuner.capability = V4L2_TUNER_CAP_STEREO | (s.lowTunerUnits ? V4L2_TUNER_CAP_LOW : 0) |
                               (s.rds ? V4L2_TUNER_CAP_RDS | V4L2_TUNER_CAP_RDS_BLOCK_IO : 0);
            // Stereo is reported at whatever frequency is tuned, with no lock time as the
            // television tuner has.
            tuner.rxsubchans = V4L2_TUNER_SUB_STEREO | (s.rds ? V4L2_TUNER_SUB_RDS : 0);
            tuner.rangelow = s.rangeLow;
            tuner.rangehigh = s.rangeHigh;
            return 0;
        }
        case VIDIOC_S_CTRL: {
            const auto& control = *static_cast<const v4l2_control*>(arg);
            // Mute is the one control the radio node has.
            if (control.id != V4L2_CID_AUDIO_MUTE) return -EINVAL;
            log("RADIO S_CTRL Mute " + std::to_string(control.value));
            radio.muted = control.value != 0;
            return 0;
        }
        case VIDIOC_S_FREQUENCY: {
            const auto& frequency = *static_cast<const v4l2_frequency*>(arg);
            if (frequency.tuner != 0 || frequency.type != V4L2_TUNER_RADIO) return -EINVAL;
            log("RADIO S_FREQUENCY " + std::to_string(frequency.frequency));
            // The attempt is already in the log, but the radio keeps its old frequency.
            if (s.frequencyError) return -s.frequencyError;
            // The card may start higher than the range it reports: with rangeLow 1000 and
            // takesFrom 1200, a request for 1100 succeeds but tunes 1200. The program learns of it
            // only through G_FREQUENCY.
            radio.frequency =
                std::clamp(frequency.frequency, std::max(s.rangeLow, s.takesFrom), s.rangeHigh);
            return 0;
        }
        case VIDIOC_G_FREQUENCY: {
            auto& frequency = *static_cast<v4l2_frequency*>(arg);
            if (frequency.tuner != 0) return -EINVAL;
            frequency.type = V4L2_TUNER_RADIO;
            frequency.frequency = radio.frequency;
            return 0;
        }
    }
    return -ENOTTY;
}

}  // namespace efir::test

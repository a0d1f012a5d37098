/*
 * Builds the rows of a capture node's property pages as display text. The device page comes from
 * the NodeInfo and the dropped frame count from the caller; the rest is asked of the open node
 * afresh on every call, and nothing is kept between calls. A request the driver refuses does not
 * fail the pages: its row shows "None", "?" or a bare number, or no input is marked as selected.
 */
#include "platform/v4l2/V4l2PropertyPages.h"

#include <linux/videodev2.h>

#include <string>

#include "platform/Crossbar.h"
#include "platform/v4l2/V4l2Inputs.h"
#include "platform/v4l2/V4l2Standards.h"

namespace efir::v4l2 {

namespace {

std::string fourCCText(uint32_t code) {
    std::string s;
    // The code holds its first character in the lowest byte: 0x56595559 gives 0x59, 0x55, 0x59,
    // 0x56, which reads YUYV.
    for (int i = 0; i < 4; ++i) s += static_cast<char>((code >> (8 * i)) & 0xFF);
    return s;
}

std::string menuItem(const V4l2Device& device, uint32_t id, int32_t value) {
    v4l2_querymenu item{};
    item.id = id;
    item.index = static_cast<uint32_t>(value);
    if (device.ioctl(VIDIOC_QUERYMENU, &item) < 0) return std::to_string(value);
    return kernelText(item.name, sizeof item.name);
}

PropertyPage controlsPage(const V4l2Device& device) {
    PropertyPage page{"Controls", {}};
    v4l2_queryctrl query{};
    // With this flag the driver answers with the first control whose id is above the given one, so
    // starting from 0 walks them in rising order until the request fails.
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (device.ioctl(VIDIOC_QUERYCTRL, &query) == 0) {
        const uint32_t id = query.id;
        // Class entries are headings and buttons trigger an action, so neither has a value to
        // show.
        const bool shown = !(query.flags & V4L2_CTRL_FLAG_DISABLED) &&
                           query.type != V4L2_CTRL_TYPE_CTRL_CLASS &&
                           query.type != V4L2_CTRL_TYPE_BUTTON;
        if (shown) {
            v4l2_control control{};
            control.id = id;
            std::string value = "?";
            if (device.ioctl(VIDIOC_G_CTRL, &control) == 0) {
                if (query.type == V4L2_CTRL_TYPE_BOOLEAN)
                    value = control.value ? "On" : "Off";
                else if (query.type == V4L2_CTRL_TYPE_MENU)
                    value = menuItem(device, id, control.value);
                else
                    value = std::to_string(control.value);
            }
            page.rows.emplace_back(kernelText(query.name, sizeof query.name), value);
        }
        // The driver filled the struct, so it is cleared before reuse; the id saved above moves
        // the walk on.
        query = {};
        query.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return page;
}

PropertyPage inputsPage(const V4l2Device& device) {
    PropertyPage page{"Inputs", {}};
    const NodeInputs inputs = readInputs(device);
    // No input has index -1, so when the request fails none is marked as selected.
    int32_t currentVideo = -1;
    device.ioctl(VIDIOC_G_INPUT, &currentVideo);
    v4l2_audio currentAudio{};
    // A zeroed struct carries index 0, so without this flag a failed request would mark audio
    // input 0 as selected.
    const bool audioKnown = device.ioctl(VIDIOC_G_AUDIO, &currentAudio) == 0;
    for (const VideoInput& in : inputs.video)
        page.rows.emplace_back(
            "Video input " + std::to_string(in.index),
            in.name + " (" + connectorName(in.type) + ")" +
                (static_cast<int32_t>(in.index) == currentVideo ? ", selected" : ""));
    for (const AudioInput& in : inputs.audio)
        page.rows.emplace_back(
            "Audio input " + std::to_string(in.index),
            in.name + " (" + connectorName(in.type) + ")" +
                (audioKnown && in.index == currentAudio.index ? ", selected" : ""));
    return page;
}

// What is in effect, whether the logic's defaults or the standard and input the user chose.
PropertyPage decoderPage(const V4l2Device& device, uint64_t droppedFrames) {
    // Stays when the node reports no input or reports one that readInputs does not list.
    std::string input = "None";
    int32_t current = -1;
    if (device.ioctl(VIDIOC_G_INPUT, &current) == 0)
        for (const VideoInput& in : readInputs(device).video)
            if (static_cast<int32_t>(in.index) == current) input = in.name;
    return {"Video Decoder",
            {{"Video standard", currentStandardName(device)},
             {"Video input", input},
             {"Dropped frames", std::to_string(droppedFrames)}}};
}

PropertyPage formatPage(const V4l2Device& device) {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (device.ioctl(VIDIOC_G_FMT, &format) < 0) return {"Video Format", {{"Format", "None"}}};
    return {"Video Format",
            {{"Frame size",
              std::to_string(format.fmt.pix.width) + "x" + std::to_string(format.fmt.pix.height)},
             {"Pixel format", fourCCText(format.fmt.pix.pixelformat)}}};
}

}  // namespace

std::vector<PropertyPage> v4l2PropertyPages(const V4l2Device& device, const NodeInfo& node,
                                            uint64_t droppedFrames) {
    return {
        {"Device",
         {{"Name", node.card}, {"Driver", node.driver}, {"Bus", node.bus}, {"Node", node.path}}},
        decoderPage(device, droppedFrames),
        inputsPage(device),
        controlsPage(device),
        formatPage(device),
    };
}

}  // namespace efir::v4l2

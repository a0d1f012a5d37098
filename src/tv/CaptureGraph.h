#pragma once
// Building the capture graph for the card and applying the frame size.

#include "state/Context.h"

namespace efir {

// Finds the capture and tuner devices, builds the capture graph with the preview rendered into
// the video window and routes the tuner's sound. Leaves the graph active but not running.
void TVStart(Context& ctx);

// Applies the frame size chosen in ComboBox2 (items 0..3) and restarts the graph.
void ComboBox2Change(Context& ctx);

// Shows the capture filter's property pages modally.
void FilterProperty1Click(Context& ctx);

struct FrameSize {
    int32_t width;   // pixels
    int32_t height;  // pixels
};
// The sizes of ComboBox2's items, in item order.
inline constexpr FrameSize kFrameSizes[] = {{80, 60}, {320, 200}, {640, 480}, {704, 576}};
inline constexpr const char* kFrameSizeTexts[] = {"80x60", "320x200", "640x480", "704x576"};

}  // namespace efir

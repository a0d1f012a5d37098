#pragma once
// The "Radio" page: the frequency display and the wheel and arrow-key tuning.

#include <cstdint>
#include <string>

#include "state/Context.h"

namespace efir {

// The display text: three integer-MHz places (a blank first below 100 MHz), a point, two
// places of hundredths.
std::string frequencyText(int32_t frequency);

void LabelPaint(Context& ctx);
// One wheel notch at a screen point; direction -1 or +1.
void MWell(Context& ctx, int32_t screenX, int32_t screenY, int32_t direction);
// The panel's wheel events; both always report the notch handled.
bool FormMouseWheelDown(Context& ctx, int32_t screenX, int32_t screenY);
bool FormMouseWheelUp(Context& ctx, int32_t screenX, int32_t screenY);

constexpr uint16_t VK_LEFT = 37;
constexpr uint16_t VK_UP = 38;
constexpr uint16_t VK_RIGHT = 39;
constexpr uint16_t VK_DOWN = 40;
// The panel's key-down event; the key is not consumed.
void FormKeyDown(Context& ctx, uint16_t key);

}  // namespace efir

#include "radio/RadioPanel.h"

#include <algorithm>
#include <cstdint>

#include "radio/TuneRadio.h"
#include "state/Views.h"

namespace efir {

namespace {

bool radioPageActive(const Context& ctx) {
    return ctx.Form2->activePageIndex() == 1;
}

// CurrentFrequency holds whatever CH.dat held until the radio is first tuned, so the step is
// taken in a wider type; TuneRadio clamps the result into the radio's range.
void tuneBy(Context& ctx, int32_t step) {
    const int64_t target = int64_t{ctx.state.CurrentFrequency} + step;
    TuneRadio(ctx.state, ctx.driver.deviceIo(),
              static_cast<int32_t>(std::clamp<int64_t>(target, INT32_MIN, INT32_MAX)));
}

}  // namespace

std::string frequencyText(int32_t frequency) {
    const int32_t q = frequency / 100;
    const int32_t r = frequency % 100;
    std::string hundredths = std::to_string(r);
    if (r >= 0 && r <= 9) hundredths.insert(0, 1, '0');
    std::string whole = std::to_string(q);
    if (q < 100) whole.insert(0, 1, ' ');
    return whole + '.' + hundredths;
}

void LabelPaint(Context& ctx) {
    ctx.Form2->setLedCaption(frequencyText(ctx.state.CurrentFrequency));
}

void MWell(Context& ctx, int32_t screenX, int32_t screenY, int32_t direction) {
    PanelView& panel = *ctx.Form2;
    int32_t x = 0, y = 0;
    panel.ledClientFromScreen(screenX, screenY, x, y);
    if (x < 0 || x > panel.ledWidth() || y < 0 || y > panel.ledHeight()) return;
    if (!radioPageActive(ctx)) return;

    // Six equal zones, one per character place; the zone width is kept in a byte.
    const int32_t d = static_cast<uint8_t>(panel.ledWidth() / 6);
    struct Zone {
        int32_t low, high, step;  // low < X < high; step in 10 kHz units
    };
    const Zone zones[] = {{-1, d, 10000},     {d, 2 * d, 1000},   {2 * d, 3 * d, 100},
                          {3 * d, 4 * d, 50}, {4 * d, 5 * d, 10}, {5 * d, 6 * d, 1}};
    for (const Zone& z : zones)
        if (x > z.low && x < z.high) tuneBy(ctx, direction * z.step);
    LabelPaint(ctx);
}

bool FormMouseWheelDown(Context& ctx, int32_t screenX, int32_t screenY) {
    MWell(ctx, screenX, screenY, -1);
    return true;
}

bool FormMouseWheelUp(Context& ctx, int32_t screenX, int32_t screenY) {
    MWell(ctx, screenX, screenY, +1);
    return true;
}

void FormKeyDown(Context& ctx, uint16_t key) {
    if (!radioPageActive(ctx)) return;
    switch (key) {
        case VK_LEFT:
            tuneBy(ctx, -50);
            break;
        case VK_UP:
            tuneBy(ctx, +5);
            break;
        case VK_RIGHT:
            tuneBy(ctx, +50);
            break;
        case VK_DOWN:
            tuneBy(ctx, -5);
            break;
        default:
            break;
    }
    LabelPaint(ctx);
}

}  // namespace efir

#pragma once
// The test card's bitmap font: 5x7 glyphs for digits, Latin capitals and a little
// punctuation. Lower case draws as upper case; anything else draws as a space.

#include <array>
#include <cstdint>
#include <string_view>

namespace efir::sim {

constexpr int kGlyphWidth = 5;    // pixels
constexpr int kGlyphHeight = 7;   // pixels
constexpr int kGlyphAdvance = 6;  // pixels from one glyph to the next

// Row bits of one glyph, top row first; bit 4 is the leftmost column.
using Glyph = std::array<uint8_t, kGlyphHeight>;

const Glyph& glyphFor(char c);

// false for the continuation bytes of a UTF-8 letter: a letter draws as one glyph.
bool startsGlyph(char c);

// How many glyphs a UTF-8 text draws as: one per code point.
int glyphCount(std::string_view text);

// Width of a text at a scale, in pixels, without the trailing gap.
int textWidth(std::string_view text, int scale);

}  // namespace efir::sim

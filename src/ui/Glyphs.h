#pragma once
// The 16x16 glyphs of the "Play" page buttons, drawn as our own icons, each with its normal
// and disabled image.

#include <QIcon>

namespace efir {

enum class Glyph { OpenFolder, Play, Stop, Pause };

QIcon glyphIcon(Glyph glyph);

}  // namespace efir

#pragma once
// matroskamux (GStreamer 1.22) marks an interlaced video track as interlaced but leaves out
// which field comes first, so that players must guess. markTopFieldFirst writes the order into
// the head of a finished file, in place: the Video element's size field, which the muxer always
// writes 8 bytes long, shrinks to one and makes room for the field order and a void filler. The
// file's length and every offset in it stay as they were.

#include <cstdint>
#include <vector>

namespace efir {

// head: the file's first bytes, or those from its segment on, holding its track headers. Marks the
// first video track's fields as stored and shown top field first; false when there is no such track
// to mark (none in head, the order already there, or no room for it).
bool markTopFieldFirst(std::vector<uint8_t>& head);

}  // namespace efir

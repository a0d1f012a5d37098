/*
 * Adds a top-field-first mark to the video track in the head of a Matroska file without changing
 * the head's length. The head is walked from the segment through the tracks to the first video
 * track's settings, then those settings are rewritten in place. The room comes from storing their
 * size in one byte instead of several. When anything is missing or does not fit, the bytes stay as
 * they were and the result is false.
 */
#include "platform/gst/MatroskaFieldOrder.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace efir {

namespace {

// EBML element ids, with their length markers.
constexpr uint32_t kEbml = 0x1A45DFA3;
constexpr uint32_t kSegment = 0x18538067;
constexpr uint32_t kTracks = 0x1654AE6B;
constexpr uint32_t kTrackEntry = 0xAE;
constexpr uint32_t kTrackType = 0x83;
constexpr uint32_t kVideo = 0xE0;
constexpr uint32_t kFieldOrder = 0x9D;
constexpr uint8_t kVoid = 0xEC;
constexpr uint64_t kVideoTrack = 1;
constexpr uint8_t kTopFieldFirst = 1;  // stored and shown top field first

// Positions are offsets into the whole head, and the size is the one written in the file.
struct Element {
    uint32_t id;
    size_t header;  // where it starts
    size_t sizeLength;
    size_t data;  // where its content starts
    uint64_t size;
    size_t end() const { return data + size; }
};

// A variable-length integer: its length is the position of the first set bit.
std::optional<std::pair<uint64_t, size_t>> vint(const std::vector<uint8_t>& bytes, size_t at,
                                                bool keepMarker) {
    // A first byte of 0 would mean a length above 8 bytes, which is refused.
    if (at >= bytes.size() || bytes[at] == 0) return std::nullopt;
    size_t length = 1;
    while (!(bytes[at] & (0x80 >> (length - 1)))) ++length;
    if (at + length > bytes.size()) return std::nullopt;
    // Ids keep the marker bit, sizes lose it: the bytes 40 02 read as a size give 2, as an id
    // 0x4002.
    uint64_t value = keepMarker ? bytes[at] : bytes[at] & (0xFF >> length);
    for (size_t i = 1; i < length; ++i) value = value << 8 | bytes[at + i];
    return std::pair{value, length};
}

std::optional<Element> elementAt(const std::vector<uint8_t>& bytes, size_t at) {
    const auto id = vint(bytes, at, true);
    // Matroska ids have at most 4 bytes, so the cast to 32 bits below loses nothing.
    if (!id || id->second > 4) return std::nullopt;
    const auto size = vint(bytes, at + id->second, false);
    if (!size) return std::nullopt;
    const size_t data = at + id->second + size->second;
    return Element{static_cast<uint32_t>(id->first), at, size->second, data, size->first};
}

// The first child with that id among [from, to).
std::optional<Element> find(const std::vector<uint8_t>& bytes, size_t from, size_t to,
                            uint32_t id) {
    // Steps from sibling to sibling without entering them, and stops at the first header that
    // cannot be read.
    for (auto e = elementAt(bytes, from); e && e->data <= to; e = elementAt(bytes, e->end())) {
        if (e->id == id) return e;
        if (e->end() >= to) break;
    }
    return std::nullopt;
}

uint64_t unsignedValue(const std::vector<uint8_t>& bytes, const Element& e) {
    uint64_t value = 0;
    for (size_t i = e.data; i < e.end(); ++i) value = value << 8 | bytes[i];
    return value;
}

std::optional<Element> firstVideo(const std::vector<uint8_t>& bytes) {
    auto segment = elementAt(bytes, 0);
    // The EBML header is optional here, as the muxer may deliver it in a buffer of its own.
    if (segment && segment->id == kEbml) segment = elementAt(bytes, segment->end());
    // The segment's size may be unknown while it is written: its children are read up to the
    // end of the head.
    if (!segment || segment->id != kSegment) return std::nullopt;
    const auto tracks = find(bytes, segment->data, bytes.size(), kTracks);
    if (!tracks || tracks->end() > bytes.size()) return std::nullopt;
    // Goes on after each entry that is not video, so a sound track may come first.
    for (auto entry = find(bytes, tracks->data, tracks->end(), kTrackEntry); entry;
         entry = find(bytes, entry->end(), tracks->end(), kTrackEntry)) {
        const auto type = find(bytes, entry->data, entry->end(), kTrackType);
        if (type && unsignedValue(bytes, *type) == kVideoTrack)
            return find(bytes, entry->data, entry->end(), kVideo);
    }
    return std::nullopt;
}

}  // namespace

bool markTopFieldFirst(std::vector<uint8_t>& head) {
    const auto video = firstVideo(head);
    if (!video || video->end() > head.size()) return false;
    // A field order already present is left alone.
    if (find(head, video->data, video->end(), kFieldOrder)) return false;
    // [id][size: n bytes][children] becomes [id][size: 1 byte][children][field order][void].
    const size_t freed = video->sizeLength - 1;
    constexpr size_t kFieldOrderLength = 3;
    // Freeing 4 bytes would leave 1 over, too little for a filler element, which needs an id and a
    // size byte.
    if (freed < kFieldOrderLength || freed == kFieldOrderLength + 1) return false;
    const size_t voidLength = freed - kFieldOrderLength;  // 0, or an element of 2 bytes or more
    const uint64_t size = video->size + freed;
    // A single size byte holds up to 126; with all its bits set, 127, it would mean an unknown
    // size.
    if (size > 126) return false;
    const size_t sizeAt = video->data - video->sizeLength;
    // Moves the content towards the front, which std::copy allows for overlapping ranges. With 20
    // bytes of content and an 8-byte size, 7 are freed: the size byte becomes 0x9B for 27, then
    // come the content, 3 bytes of field order and 4 of filler, 29 bytes in all as before.
    std::copy(head.begin() + video->data, head.begin() + video->end(), head.begin() + sizeAt + 1);
    head[sizeAt] = static_cast<uint8_t>(0x80 | size);
    size_t at = sizeAt + 1 + video->size;
    head[at++] = kFieldOrder;
    head[at++] = 0x81;
    head[at++] = kTopFieldFirst;
    if (voidLength > 0) {
        head[at++] = kVoid;
        head[at++] = static_cast<uint8_t>(0x80 | (voidLength - 2));
        std::fill(head.begin() + at, head.begin() + at + (voidLength - 2), 0);
    }
    return true;
}

}  // namespace efir

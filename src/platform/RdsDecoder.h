#pragma once
// RDS as a radio node delivers it: blocks of two bytes with their place in the group, decoded
// into what a listener sees, the station's name (PS, groups 0A and 0B) and its RadioText
// (groups 2A and 2B). Decoding is libv4l2rds's, which drops a block the receiver marks
// uncorrectable (V4L2_RDS_BLOCK_ERROR) or not received (V4L2_RDS_BLOCK_INVALID) with the group
// it belongs to, so a damaged group never changes what was decoded.
//
// Not thread-safe: one owner at a time.

#include <cstdint>
#include <memory>
#include <string>

struct v4l2_rds;

namespace efir {

// One block as V4L2 reads it (struct v4l2_rds_data): bits 0-2 of `block` its place (A, B, C,
// D, C'), bits 3-5 the place it was received as, then the corrected and error flags.
struct RdsBlock {
    uint8_t lsb;
    uint8_t msb;
    uint8_t block;
};

constexpr uint8_t kRdsBlockA = 0;
constexpr uint8_t kRdsBlockB = 1;
constexpr uint8_t kRdsBlockC = 2;
constexpr uint8_t kRdsBlockD = 3;
constexpr uint8_t kRdsBlockCAlt = 4;
constexpr uint8_t kRdsBlockInvalid = 7;
constexpr uint8_t kRdsBlockCorrected = 0x40;
constexpr uint8_t kRdsBlockError = 0x80;

// What a station says of itself; empty until it has arrived whole.
struct RdsText {
    std::string name;
    std::string radioText;
    bool operator==(const RdsText&) const = default;
};

class RdsDecoder {
  public:
    RdsDecoder();
    ~RdsDecoder();
    RdsDecoder(const RdsDecoder&) = delete;
    RdsDecoder& operator=(const RdsDecoder&) = delete;

    // Takes one block; true when the name or the RadioText changed with it.
    bool add(const RdsBlock& block);
    // Another station: what was decoded and any group begun are forgotten.
    void reset();
    const RdsText& text() const { return text_; }

  private:
    struct Free {
        void operator()(v4l2_rds* rds) const;
    };
    std::unique_ptr<v4l2_rds, Free> rds_;
    RdsText text_;
};

}  // namespace efir

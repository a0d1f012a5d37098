#include "platform/RdsDecoder.h"

#include <libv4l2rds.h>

#include <cstring>

namespace efir {

namespace {

// The text of a zero-ended field, without the blanks a station pads it with (and the
// carriage return that may end a RadioText early).
std::string trimmed(const uint8_t* field, std::size_t size) {
    const auto* chars = reinterpret_cast<const char*>(field);
    std::string text(chars, strnlen(chars, size));
    const auto first = text.find_first_not_of(" \r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \r") - first + 1);
}

}  // namespace

void RdsDecoder::Free::operator()(v4l2_rds* rds) const {
    v4l2_rds_destroy(rds);
}

RdsDecoder::RdsDecoder() : rds_(v4l2_rds_create(false)) {}

RdsDecoder::~RdsDecoder() = default;

bool RdsDecoder::add(const RdsBlock& block) {
    v4l2_rds_data data{block.lsb, block.msb, block.block};
    const uint32_t updated = v4l2_rds_add(rds_.get(), &data);
    if (!(updated & (V4L2_RDS_PS | V4L2_RDS_RT))) return false;
    RdsText text;
    if (rds_->valid_fields & V4L2_RDS_PS) text.name = trimmed(rds_->ps, sizeof rds_->ps);
    if (rds_->valid_fields & V4L2_RDS_RT) text.radioText = trimmed(rds_->rt, sizeof rds_->rt);
    if (text == text_) return false;
    text_ = std::move(text);
    return true;
}

void RdsDecoder::reset() {
    v4l2_rds_reset(rds_.get(), true);
    text_ = {};
}

}  // namespace efir

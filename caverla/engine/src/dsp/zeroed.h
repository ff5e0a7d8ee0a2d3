// One block of zeroed float memory, handed out in slices to the lines of one
// unit. A block of a few pages or more comes as fresh pages from the system,
// which are zero without being written and cost nothing until first touched:
// the lines of a kind that is built but never played take no page writes.
//
//   dsp::ZeroedBlock block(dsp::ZeroedBlock::room(a) + dsp::ZeroedBlock::room(b));  // off the audio thread
//   float* x = block.take(a);   // a zeros
//   float* y = block.take(b);
#pragma once

#include <cstddef>
#include <stdexcept>

#include "platform/memory/zeroed.h"

namespace caverla::dsp {

class ZeroedBlock {
 public:
  ZeroedBlock() = default;
  explicit ZeroedBlock(std::size_t floats) : memory_(floats) {}
  // Its owner holds pointers into it: a copy would leave them on the original.
  ZeroedBlock(const ZeroedBlock&) = delete;
  ZeroedBlock& operator=(const ZeroedBlock&) = delete;
  ZeroedBlock(ZeroedBlock&&) noexcept = default;
  ZeroedBlock& operator=(ZeroedBlock&&) noexcept = default;

  // What take(n) uses of the block: slices start 64 bytes apart at least,
  // so that no two lines share a cache line.
  static constexpr std::size_t room(std::size_t n) { return (n + 15) / 16 * 16; }

  // The next n floats, all zero until their owner writes them.
  float* take(std::size_t n) {
    if (room(n) > memory_.size() - used_) throw std::logic_error("a zeroed block was sized too small for its slices");
    float* p = memory_.data() + used_;
    used_ += room(n);
    return p;
  }
  std::size_t size() const { return memory_.size(); }

 private:
  tramsel::platform::memory::ZeroedFloats memory_;
  std::size_t used_ = 0;
};

}  // namespace caverla::dsp

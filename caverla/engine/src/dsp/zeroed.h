// One block of float memory that comes zeroed from the allocator, handed
// out in slices to the lines of one unit. A block of a few hundred
// kilobytes comes as fresh pages from the system, which are zero without
// being written and cost nothing until first touched: the lines of a kind
// that is built but never played take no page writes. (A block served from
// memory freed earlier is cleared by the allocator, as any zeroed
// allocation is.)
//
//   dsp::ZeroedBlock block(dsp::ZeroedBlock::room(a) + dsp::ZeroedBlock::room(b));  // off the audio thread
//   float* x = block.take(a);   // a zeros
//   float* y = block.take(b);
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>

namespace caverla::dsp {

class ZeroedBlock {
 public:
  ZeroedBlock() = default;
  explicit ZeroedBlock(std::size_t floats)
      : memory_(floats == 0 ? nullptr : static_cast<float*>(std::calloc(floats, sizeof(float)))), size_(floats) {
    if (floats != 0 && !memory_) throw std::bad_alloc();
  }

  // What take(n) uses of the block: slices start 64 bytes apart at least,
  // so that no two lines share a cache line.
  static constexpr std::size_t room(std::size_t n) { return (n + 15) / 16 * 16; }

  // The next n floats, all zero until their owner writes them.
  float* take(std::size_t n) {
    if (room(n) > size_ - used_) throw std::logic_error("a zeroed block was sized too small for its slices");
    float* p = memory_.get() + used_;
    used_ += room(n);
    return p;
  }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(float* p) const noexcept { std::free(p); }
  };
  std::unique_ptr<float, Free> memory_;
  std::size_t size_ = 0, used_ = 0;
};

}  // namespace caverla::dsp

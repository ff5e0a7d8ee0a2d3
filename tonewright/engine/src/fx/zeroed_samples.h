// A fixed run of float samples that starts as zeros from the allocator
// (calloc) instead of being written with them by the caller: a run the
// allocator maps for itself, or carves from memory it has just taken from the
// system, comes as fresh pages, which read as zero and cost nothing until
// first written; any other run the allocator clears, as writing zeros would.
//
//   ZeroedSamples ring(4096);   // off the audio thread
//   ring[i] = x;                // as a vector of that size
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace tonewright::fx {

class ZeroedSamples {
 public:
  ZeroedSamples() = default;
  explicit ZeroedSamples(std::size_t n) : data_(allocate(n)), size_(n) {}
  ZeroedSamples(const ZeroedSamples& other) : data_(allocate(other.size_)), size_(other.size_) {
    std::copy(other.begin(), other.end(), data_);
  }
  ZeroedSamples(ZeroedSamples&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  ZeroedSamples& operator=(const ZeroedSamples& other) {
    if (this != &other) *this = ZeroedSamples(other);
    return *this;
  }
  ZeroedSamples& operator=(ZeroedSamples&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~ZeroedSamples() { std::free(data_); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  float* data() { return data_; }
  const float* data() const { return data_; }
  float& operator[](std::size_t i) { return data_[i]; }
  const float& operator[](std::size_t i) const { return data_[i]; }
  float* begin() { return data_; }
  float* end() { return data_ + size_; }
  const float* begin() const { return data_; }
  const float* end() const { return data_ + size_; }

 private:
  static float* allocate(std::size_t n) {
    if (n == 0) return nullptr;
    auto* p = static_cast<float*>(std::calloc(n, sizeof(float)));
    if (!p) throw std::bad_alloc();
    return p;
  }

  float* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tonewright::fx

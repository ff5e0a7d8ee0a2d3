// Float memory that starts as zeros. A run of a few pages or more is mapped
// fresh from the system: its pages read as zero and cost nothing until first
// written, so the lines of a unit that is built but never played take no page
// writes. A shorter run comes from the allocator, cleared. ResidentFloats,
// below, is the opposite choice: every page present from the start.
//
//   ZeroedFloats ring(48000);   // off the audio thread; throws std::bad_alloc
//   ring[i] = x;                // as a vector of that size
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>

namespace tramsel::platform::memory {

// Runs from this many bytes up are mapped from the system.
inline constexpr std::size_t kMappedFrom = 16384;

// `bytes` of zeros (bytes > 0), or null when there is no memory; freed by
// free_zeroed with the same size.
void* allocate_zeroed(std::size_t bytes) noexcept;
void free_zeroed(void* memory, std::size_t bytes) noexcept;

// Resident runs from this many bytes up are mapped in whole large pages.
inline constexpr std::size_t kLargeFrom = 512 * 1024;
inline constexpr std::size_t kLargePage = 2 * 1024 * 1024;

// `bytes` of zeros (bytes > 0) whose pages are all present, or null when there
// is no memory; freed by free_resident with the same size.
void* allocate_resident(std::size_t bytes) noexcept;
void free_resident(void* memory, std::size_t bytes) noexcept;

// n floats from Allocate, freed by Free with their size, as a vector of that
// size; a copy takes a run of its own where Copyable.
template <void* (*Allocate)(std::size_t) noexcept, void (*Free)(void*, std::size_t) noexcept, bool Copyable>
class FloatRun {
 public:
  FloatRun() = default;
  explicit FloatRun(std::size_t n) : data_(allocate(n)), size_(n) {}
  FloatRun(const FloatRun& other)
    requires Copyable
      : data_(allocate(other.size_)), size_(other.size_) {
    std::copy(other.begin(), other.end(), data_);
  }
  FloatRun(FloatRun&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  FloatRun& operator=(const FloatRun& other)
    requires Copyable
  {
    if (this != &other) *this = FloatRun(other);
    return *this;
  }
  FloatRun& operator=(FloatRun&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~FloatRun() {
    if (data_) Free(data_, size_ * sizeof(float));
  }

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
    if (n > static_cast<std::size_t>(-1) / sizeof(float)) throw std::bad_alloc();
    auto* p = static_cast<float*>(Allocate(n * sizeof(float)));
    if (!p) throw std::bad_alloc();
    return p;
  }

  float* data_ = nullptr;
  std::size_t size_ = 0;
};

using ZeroedFloats = FloatRun<allocate_zeroed, free_zeroed, true>;

// Float memory that starts as zeros with every page already present, for
// tables that a real-time thread writes or reads: it takes no first-write
// faults there. A run of kLargeFrom bytes or more is mapped in whole 2 MiB
// pages, aligned, and offered to the system as huge pages, so that one fault
// brings in 2 MiB where 4 KiB pages take 512 (each of those measured at 15 to
// 20 microseconds on a loaded virtual machine); the rest of the last large
// page stays unused. Not copyable: tables point into it.
//
//   ResidentFloats tables(n);   // off the audio thread; throws std::bad_alloc
using ResidentFloats = FloatRun<allocate_resident, free_resident, false>;

}  // namespace tramsel::platform::memory

// A list with a fixed capacity, allocated once: pushing onto a full list drops
// the new element, so no audio-thread path can grow or overrun it.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace tonewright {

template <typename T, std::size_t N>
class FixedList {
 public:
  FixedList() : items_(std::make_unique<std::array<T, N>>()) {}
  FixedList(const FixedList& other) : items_(std::make_unique<std::array<T, N>>(*other.items_)), size_(other.size_) {}
  FixedList& operator=(const FixedList& other) {
    *items_ = *other.items_;
    size_ = other.size_;
    return *this;
  }
  FixedList(FixedList&&) noexcept = default;
  FixedList& operator=(FixedList&&) noexcept = default;

  // False (and nothing stored) when full.
  bool push(const T& value) {
    if (size_ >= N) return false;
    (*items_)[size_++] = value;
    return true;
  }
  void clear() { size_ = 0; }
  void truncate(std::size_t n) {
    if (n < size_) size_ = n;
  }
  // Removes element i; the last element takes its place.
  void swap_remove(std::size_t i) {
    (*items_)[i] = (*items_)[size_ - 1];
    --size_;
  }
  // Removes element i keeping the order of the others.
  void erase(std::size_t i) {
    for (std::size_t j = i + 1; j < size_; ++j) (*items_)[j - 1] = (*items_)[j];
    --size_;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ >= N; }
  static constexpr std::size_t capacity() { return N; }
  T& operator[](std::size_t i) { return (*items_)[i]; }
  const T& operator[](std::size_t i) const { return (*items_)[i]; }
  T* begin() { return items_->data(); }
  T* end() { return items_->data() + size_; }
  const T* begin() const { return items_->data(); }
  const T* end() const { return items_->data() + size_; }

 private:
  std::unique_ptr<std::array<T, N>> items_;
  std::size_t size_ = 0;
};

}  // namespace tonewright

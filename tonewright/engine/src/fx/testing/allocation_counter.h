// Test support: counts every heap allocation of the test binary, so a test can
// check that a processing call allocates nothing. Link allocation_counter.cpp
// into the test binary that uses it.
#pragma once

#include <cstdint>

namespace tonewright::fx::testing {

std::uint64_t allocation_count();

// Allocations made between construction and `count()`.
class AllocationWatch {
 public:
  AllocationWatch() : start_(allocation_count()) {}
  std::uint64_t count() const { return allocation_count() - start_; }

 private:
  std::uint64_t start_;
};

}  // namespace tonewright::fx::testing

// Counts the heap allocations made on the calling thread while counting is
// on, whatever code makes them: the test binary puts its own malloc in front
// of the C library's, so a plug-in library loaded into it is counted too.
#pragma once

#include <cstdint>

namespace tonewright::testing {

void count_allocations(bool on);
std::uint64_t counted_allocations();

}  // namespace tonewright::testing

#include "platform/memory/zeroed.h"

#include <sys/mman.h>

#include <cstdlib>

namespace tramsel::platform::memory {

void* allocate_zeroed(std::size_t bytes) noexcept {
  if (bytes == 0) return nullptr;
  if (bytes < kMappedFrom) return std::calloc(bytes, 1);
  // The allocator's own mapping threshold moves with what was freed before,
  // and below it calloc clears the run page by page; a mapping of our own is
  // zero without being written.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void free_zeroed(void* memory, std::size_t bytes) noexcept {
  if (!memory) return;
  if (bytes < kMappedFrom) std::free(memory);
  else munmap(memory, bytes);
}

}  // namespace tramsel::platform::memory

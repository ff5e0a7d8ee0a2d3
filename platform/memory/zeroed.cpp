#include "platform/memory/zeroed.h"

#include <sys/mman.h>

#include <cstdint>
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

namespace {

constexpr std::size_t kPage = 4096;

std::size_t large_run(std::size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }

// A write of zero to each page of the run brings in what is not present yet.
void touch(void* memory, std::size_t bytes) {
  auto* p = static_cast<volatile char*>(memory);
  for (std::size_t at = 0; at < bytes; at += kPage) p[at] = 0;
  p[bytes - 1] = 0;
}

}  // namespace

void* allocate_resident(std::size_t bytes) noexcept {
  if (bytes == 0) return nullptr;
  if (bytes < kLargeFrom) {
    // calloc need not write a run the system gave it fresh.
    void* p = bytes < kMappedFrom ? std::calloc(bytes, 1)
                                  : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (!p || p == MAP_FAILED) return nullptr;
    touch(p, bytes);
    return p;
  }
  // Mapped a large page over, then cut to the aligned run.
  if (bytes > static_cast<std::size_t>(-1) - 2 * kLargePage) return nullptr;
  const std::size_t run = large_run(bytes);
  void* raw = mmap(nullptr, run + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto from = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t at = (from + kLargePage - 1) / kLargePage * kLargePage;
  if (at > from) munmap(raw, at - from);
  if (const std::uintptr_t end = from + run + kLargePage; end > at + run)
    munmap(reinterpret_cast<void*>(at + run), end - (at + run));
  auto* p = reinterpret_cast<char*>(at);
  // Where the system has no huge pages for it, the run takes 4 KiB pages.
  madvise(p, run, MADV_HUGEPAGE);
  touch(p, bytes);
  return p;
}

void free_resident(void* memory, std::size_t bytes) noexcept {
  if (!memory) return;
  if (bytes < kMappedFrom) std::free(memory);
  else munmap(memory, bytes < kLargeFrom ? bytes : large_run(bytes));
}

}  // namespace tramsel::platform::memory

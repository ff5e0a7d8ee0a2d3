// libFuzzer entry: built only by the optional target json_fuzz (clang).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/json/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto broken = tramsel::base::json::check_reader_on({reinterpret_cast<const char*>(data), size});
  if (!broken.empty()) {
    std::fprintf(stderr, "%s\n", broken.c_str());
    std::abort();
  }
  return 0;
}

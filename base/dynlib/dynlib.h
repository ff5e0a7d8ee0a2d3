// A system library bound on first use rather than when the program loads: a
// process that never calls into it never maps it, relocates it or touches its
// pages. The first call opens it (once, from any thread); the handle lives
// until the process ends.
//
//   static SystemLibrary crypto("libcrypto.so.3");
//   auto* rand_bytes = crypto.symbol<int (*)(unsigned char*, int)>("RAND_bytes");  // null if missing
#pragma once

#include <mutex>
#include <string>

namespace tramsel::base::dynlib {

class SystemLibrary {
 public:
  explicit SystemLibrary(std::string file) : file_(std::move(file)) {}
  SystemLibrary(const SystemLibrary&) = delete;
  SystemLibrary& operator=(const SystemLibrary&) = delete;

  // The library's handle, null when it cannot be opened.
  void* handle();
  // A function or object of the library, null when the library or the name is missing.
  void* address(const char* name);
  template <class T>
  T symbol(const char* name) {
    return reinterpret_cast<T>(address(name));
  }
  // Why the library could not be opened; empty when it was.
  std::string error();
  const std::string& file() const { return file_; }

 private:
  std::string file_;
  std::once_flag opened_;
  void* handle_ = nullptr;
  std::string error_;
};

// Writes "the system library F is missing or unusable: why" to standard
// error and ends the process: for a library whose functions have no way to
// report a failure to their callers.
[[noreturn]] void missing(SystemLibrary& library, const char* name);

}  // namespace tramsel::base::dynlib

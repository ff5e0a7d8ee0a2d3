#include "base/dynlib/dynlib.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace tramsel::base::dynlib {

void* SystemLibrary::handle() {
  std::call_once(opened_, [this] {
    // Local: its symbols stay out of the global scope, where they could
    // stand in for another library's of the same name.
    handle_ = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* why = dlerror();
      error_ = why ? why : "cannot be opened";
    }
  });
  return handle_;
}

void* SystemLibrary::address(const char* name) {
  void* h = handle();
  return h ? dlsym(h, name) : nullptr;
}

std::string SystemLibrary::error() {
  handle();
  return error_;
}

void missing(SystemLibrary& library, const char* name) {
  const std::string why = library.error();
  std::fprintf(stderr, "the system library %s is missing or unusable: %s\n", library.file().c_str(),
               why.empty() ? (std::string("it has no ") + name).c_str() : why.c_str());
  std::abort();
}

}  // namespace tramsel::base::dynlib

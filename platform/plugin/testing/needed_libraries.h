// Tests: the libraries a loaded shared object names as needed (its
// DT_NEEDED entries), read from its dynamic section.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace tramsel::platform::plugin::testing {

// Empty when `file` is not loaded in this process.
inline std::vector<std::string> needed_libraries(const std::string& file) {
  std::vector<std::string> names;
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return names;
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map) {
    const char* strings = nullptr;
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d)
      if (d->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
    for (const ElfW(Dyn)* d = map->l_ld; strings && d->d_tag != DT_NULL; ++d)
      if (d->d_tag == DT_NEEDED) names.emplace_back(strings + d->d_un.d_val);
  }
  dlclose(handle);
  return names;
}

// The toolkit's libraries, which only the editor object may need.
inline bool is_toolkit_library(const std::string& name) {
  for (const char* toolkit : {"gtk", "gdk", "webkit", "javascriptcore", "soup", "X11"})
    if (name.find(toolkit) != std::string::npos) return true;
  return false;
}

// Of what the loaded `file` needs, the toolkit's libraries; `needs` gets how
// many libraries it needs in all (0 when it is not loaded).
inline std::vector<std::string> toolkit_needed(const std::string& file, std::size_t& needs) {
  std::vector<std::string> all = needed_libraries(file), toolkit;
  needs = all.size();
  for (const std::string& n : all)
    if (is_toolkit_library(n)) toolkit.push_back(n);
  return toolkit;
}

}  // namespace tramsel::platform::plugin::testing

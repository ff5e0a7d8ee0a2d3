// The order the web engine's libraries are loaded in. The engine brings about
// 170 libraries, and the loader looks each symbol up through them in the order
// they were loaded. A few of them bind tens of thousands of symbols to
// themselves: loaded late, each of those lookups first walks every library
// before them (30-40 ms of a process's start); loaded first, they end at once.
#pragma once

#include <string>
#include <vector>

namespace tramsel::platform::shell {

struct EngineLibraries {
  std::vector<std::string> for_this_process;      // before the engine is loaded here
  std::vector<std::string> for_engine_processes;  // at the start of the engine's own processes
};

// Absolute paths, of the libraries this system has that the engine (and, when
// it draws with software GL, that driver) would load anyway.
EngineLibraries engine_libraries_to_load_first(bool software_gl);

// Loads `for_this_process`: a program's first step, before it loads the engine.
void load_engine_libraries_first();

// The libraries named in an ELF object's dynamic section (its DT_NEEDED entries); none when
// the file is not a readable 64-bit ELF object.
std::vector<std::string> needed_libraries(const std::string& path);

}  // namespace tramsel::platform::shell

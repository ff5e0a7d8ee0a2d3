// The threads a plug-in library starts, listed with the way to stop each, so
// that none outlives the library: the interfaces' exits (CLAP deinit, VST3
// ModuleExit) and the process's exit handlers stop and join whatever still
// runs, such as the threads of instances a quitting host never destroyed.
//
//   auto listed = list_thread([this] { shutdown(); });   // stop must join
//   ...
//   listed.reset();                                       // the thread ended on its own
#pragma once

#include <functional>
#include <memory>

namespace tramsel::platform::plugin {

// Lists `stop`, which ends and joins one thread and may be called from any
// other thread, until the returned token is dropped. The first listing also
// hooks `stop_library_threads` into the process's exit.
std::shared_ptr<void> list_thread(std::function<void()> stop);

// Stops every listed thread, each once, and waits for them; the list is empty
// afterwards. Safe to call again and from several threads.
void stop_library_threads();

// How many threads are listed now (tests).
std::size_t listed_threads();

}  // namespace tramsel::platform::plugin

// The program a user starts. A second start hands its command line to the
// running editor before anything else is loaded: the toolkit and the web
// engine take most of a start. A first start loads the editor beside it.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "penwick/src/lib/run_editor.h"
#include "platform/shell/engine_libraries.h"
#include "platform/shell/instance.h"

int main(int argc, char** argv) {
  namespace shell = tramsel::platform::shell;
  if (shell::hand_over_or_claim(shell::instance_socket_path(penwick::kAppId), std::vector<std::string>(argv, argv + argc)) ==
      shell::Start::HandedOver)
    return 0;

  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, std::size_t(n)) : std::string(argv[0]);
  dir.erase(dir.rfind('/') + 1);
  shell::load_engine_libraries_first();
  // Global, as if linked: the toolkit looks some of its own symbols up in the program.
  void* editor = dlopen((dir + "libpenwick_editor.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
  auto* run = editor ? reinterpret_cast<int (*)(int, char**)>(dlsym(editor, "penwick_editor_main")) : nullptr;
  if (!run) {
    const char* why = dlerror();
    std::fprintf(stderr, "error while running Penwick: %s\n", why ? why : "its editor library could not be loaded");
    return 101;
  }
  return run(argc, argv);
}

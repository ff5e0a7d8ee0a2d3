// tramsel-hostsession: one whole host session with a plug-in file, the way
// an audio host runs it from loading to quitting, so that the sanitizers see
// every step: several instances are created and activated, process blocks,
// open and close their editors in X11 windows, save their states and load
// each other's, and are deactivated, destroyed and unloaded before the program
// exits. With --quit-without-destroy the program exits right after processing,
// leaving the instances alive, as hosts do when they quit in a hurry.
//
//   tramsel-hostsession build/plugins/Caverla.clap --instances 3
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/plugin/host/host.h"

namespace {

using tramsel::platform::plugin::host::HostApi;
using tramsel::platform::plugin::host::HostBlock;
using tramsel::platform::plugin::host::HostedPlugin;

const char* kUsage =
    "usage: tramsel-hostsession PLUGIN [options]\n"
    "  PLUGIN                  a .clap file or a .vst3 bundle; --clap or --vst3 chooses the interface\n"
    "  --instances N           instances at once (3)\n"
    "  --no-editor             leave the editors closed (no display needed)\n"
    "  --quit-without-destroy  exit after processing with every instance alive\n";

constexpr double kRate = 48000;
constexpr std::uint32_t kBlock = 512;

// Instances a quitting host leaves behind: reachable from here, so that the
// leak checker does not count them, and never destroyed.
std::vector<std::unique_ptr<HostedPlugin>>* abandoned = nullptr;

// Under the leak checker, leaks are looked for once every instance is gone
// but while the plug-in file is still loaded: what the file keeps for its
// whole life on purpose (tables it builds once) is reachable then, and only
// what an instance failed to free is left over. After the file is unloaded
// nothing of it would be reachable any more.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRAMSEL_LEAK_CHECKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TRAMSEL_LEAK_CHECKS 1
#endif
#ifdef TRAMSEL_LEAK_CHECKS
extern "C" void __lsan_do_leak_check();
#endif

// The shared object a plug-in path names: the file itself, or the one inside a VST3 bundle.
std::string module_of(const std::string& path) {
  if (path.size() < 5 || path.compare(path.size() - 5, 5, ".vst3") != 0) return path;
  std::string name = path.substr(path.find_last_of('/') + 1);
  return path + "/Contents/x86_64-linux/" + name.substr(0, name.size() - 5) + ".so";
}

[[noreturn]] void fail(const std::string& step, const std::string& what) {
  std::fprintf(stderr, "tramsel-hostsession: %s: %s\n", step.c_str(), what.c_str());
  std::exit(1);
}

bool ends_with(const std::string& s, const char* tail) {
  std::size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Plays `blocks` blocks: a chord held for instruments, a tone for effects.
// Every output sample must be finite.
void play(HostedPlugin& p, int blocks, std::uint64_t& frame) {
  const auto& info = p.info();
  std::uint32_t out_ch = std::max<std::uint32_t>(info.audio_outputs, 1), in_ch = info.audio_inputs;
  std::vector<std::vector<float>> out(out_ch, std::vector<float>(kBlock)), in(in_ch, std::vector<float>(kBlock));
  std::vector<float*> outs;
  std::vector<const float*> ins;
  for (auto& c : out) outs.push_back(c.data());
  for (auto& c : in) ins.push_back(c.data());
  for (int b = 0; b < blocks; ++b, frame += kBlock) {
    HostBlock block;
    for (std::uint32_t c = 0; c < in_ch; ++c)
      for (std::uint32_t i = 0; i < kBlock; ++i) in[c][i] = float(0.25 * std::sin(2 * M_PI * 440 * double(frame + i) / kRate));
    if (info.note_inputs > 0 && b == 0)
      for (std::uint8_t key : {60, 64, 67}) block.events.push_back({0, 0x90, key, 100});
    block.inputs = in_ch ? ins.data() : nullptr;
    block.input_channels = in_ch;
    block.outputs = outs.data();
    block.output_channels = out_ch;
    block.frames = kBlock;
    block.transport.position_seconds = double(frame) / kRate;
    block.transport.position_beats = block.transport.position_seconds * 2;
    if (!p.process(block)) fail("process", "the plug-in reported a processing error");
    for (auto& c : out)
      for (float v : c)
        if (!std::isfinite(v)) fail("process", "the plug-in wrote a sample that is no finite number");
    p.main_thread_tick();
  }
}

// Opens every instance's editor in a window of its own, waits until each has
// put its view into the window (the view's window appears as a child), then
// closes them all.
void editors(std::vector<std::unique_ptr<HostedPlugin>>& plugins) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) fail("editor", "no X display (DISPLAY is \"" + std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") + "\")");
  std::vector<Window> windows(plugins.size(), 0);
  std::vector<bool> shown(plugins.size(), false);
  for (std::size_t i = 0; i < plugins.size(); ++i) {
    HostedPlugin& p = *plugins[i];
    if (!p.has_editor()) continue;
    std::uint32_t w = 0, h = 0;
    if (!p.editor_size(w, h) || w == 0 || h == 0) fail("editor", "the plug-in gave no editor size");
    windows[i] = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, w, h, 0, 0, 0);
    XSelectInput(display, windows[i], SubstructureNotifyMask);
    XMapWindow(display, windows[i]);
    // The plug-in finds the window through a connection of its own, which the
    // server may serve before this one's requests: they must be done first.
    XSync(display, False);
    if (!p.open_editor(windows[i])) fail("editor", "the editor did not open");
  }
  // Bounded by turns of the plug-ins' run loops, not by a clock.
  auto all_shown = [&] {
    for (std::size_t i = 0; i < plugins.size(); ++i)
      if (windows[i] && !shown[i]) return false;
    return true;
  };
  for (int turn = 0; turn < 3000 && !all_shown(); ++turn) {
    for (auto& p : plugins) p->pump(windows.size() > 1 ? 5 : 10);
    while (XPending(display)) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type != CreateNotify && e.type != ReparentNotify && e.type != MapNotify) continue;
      for (std::size_t i = 0; i < windows.size(); ++i)
        if (windows[i] && (e.type == CreateNotify ? e.xcreatewindow.parent : e.type == ReparentNotify ? e.xreparent.parent : e.xmap.event) == windows[i])
          shown[i] = true;
    }
  }
  if (!all_shown()) {
    std::string which;
    for (std::size_t i = 0; i < plugins.size(); ++i)
      if (windows[i] && !shown[i]) which += (which.empty() ? "" : ", ") + std::to_string(i + 1);
    fail("editor", "the editor of instance " + which + " of " + std::to_string(plugins.size()) +
                       " never put its view into the host's window");
  }
  for (std::size_t i = 0; i < plugins.size(); ++i) {
    if (!windows[i]) continue;
    plugins[i]->close_editor();
    plugins[i]->pump(0);
    XDestroyWindow(display, windows[i]);
  }
  XCloseDisplay(display);
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  HostApi api = HostApi::Clap;
  bool api_given = false, editor = true, quit = false;
  int count = 3;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") return std::fputs(kUsage, stdout), 0;
    if (a == "--clap") api = HostApi::Clap, api_given = true;
    else if (a == "--vst3") api = HostApi::Vst3, api_given = true;
    else if (a == "--no-editor") editor = false;
    else if (a == "--quit-without-destroy") quit = true;
    else if (a == "--instances" && i + 1 < argc) count = std::atoi(argv[++i]);
    else if (!a.empty() && a[0] == '-') return std::fprintf(stderr, "tramsel-hostsession: unknown option %s\n%s", a.c_str(), kUsage), 2;
    else path = a;
  }
  if (path.empty() || count < 1 || count > 64) return std::fputs(kUsage, stderr), 2;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (!api_given) api = ends_with(path, ".vst3") || ends_with(path, ".so") ? HostApi::Vst3 : HostApi::Clap;

  std::vector<std::unique_ptr<HostedPlugin>> plugins;
  for (int i = 0; i < count; ++i) {
    std::string error;
    auto p = HostedPlugin::load(path, api, error);
    if (!p) fail("load", error);
    plugins.push_back(std::move(p));
  }
  std::vector<std::uint64_t> frames(plugins.size(), 0);
  for (auto& p : plugins)
    if (!p->activate(kRate, kBlock)) fail("activate", "the plug-in did not activate");
  for (std::size_t i = 0; i < plugins.size(); ++i) play(*plugins[i], 40, frames[i]);

  if (quit) {
    abandoned = new std::vector<std::unique_ptr<HostedPlugin>>(std::move(plugins));
    std::exit(0);
  }

  if (editor) editors(plugins);

  // Each instance takes the state its neighbour saved, plays on, and takes
  // back what it saves then.
  std::vector<std::string> saved(plugins.size());
  for (std::size_t i = 0; i < plugins.size(); ++i)
    if (!plugins[i]->save_state(saved[i]) || saved[i].empty()) fail("state", "the plug-in did not save its state");
  for (std::size_t i = 0; i < plugins.size(); ++i) {
    const std::string& from = saved[(i + 1) % plugins.size()];
    if (!plugins[i]->load_state(from)) fail("state", "the plug-in refused a state it saved itself");
    play(*plugins[i], 20, frames[i]);
    std::string again;
    if (!plugins[i]->save_state(again)) fail("state", "the plug-in did not save its state after loading one");
    if (again.empty() || !plugins[i]->load_state(again)) fail("state", "the plug-in refused the state it saved after loading one");
  }

  for (auto& p : plugins) p->deactivate();
  // The last instance to go unloads the plug-in file (its module exit runs);
  // a handle of the session's own keeps it mapped for the leak check.
  void* kept = dlopen(module_of(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  while (!plugins.empty()) plugins.pop_back();
#ifdef TRAMSEL_LEAK_CHECKS
  __lsan_do_leak_check();
#endif
  if (kept) dlclose(kept);
  std::printf("tramsel-hostsession: %d instances of %s through %s: session complete\n", count, path.c_str(),
              api == HostApi::Clap ? "CLAP" : "VST3");
  return 0;
}

#include "platform/plugin/editor_module.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>

namespace tramsel::platform::plugin {

const char* build_stamp() { return TRAMSEL_BUILD_STAMP; }

namespace {

// ---- plug-in side -----------------------------------------------------------------

// One open editor's view of the host, as the C table gives it.
struct HostTable {
  EditorHost* host = nullptr;
  tramsel_editor_host table{};

  explicit HostTable(EditorHost& h) : host(&h) {
    table.self = this;
    table.request_resize = [](void* s, std::uint32_t w, std::uint32_t h) {
      return static_cast<HostTable*>(s)->host->request_resize({w, h});
    };
    table.begin_edit = [](void* s, const void* p) {
      static_cast<HostTable*>(s)->host->begin_edit(*static_cast<const Param*>(p));
    };
    table.perform_edit = [](void* s, const void* p, double v) {
      static_cast<HostTable*>(s)->host->perform_edit(*static_cast<const Param*>(p), v);
    };
    table.end_edit = [](void* s, const void* p) {
      static_cast<HostTable*>(s)->host->end_edit(*static_cast<const Param*>(p));
    };
    table.watch_fd = [](void* s, int fd, void (*on_ready)(void*), void* data) -> void* {
      auto token = static_cast<HostTable*>(s)->host->run_loop().watch_fd(fd, [on_ready, data] { on_ready(data); });
      return new std::shared_ptr<void>(std::move(token));
    };
    table.every = [](void* s, std::uint32_t ms, void (*on_tick)(void*), void* data) -> void* {
      auto token = static_cast<HostTable*>(s)->host->run_loop().every(ms, [on_tick, data] { on_tick(data); });
      return new std::shared_ptr<void>(std::move(token));
    };
    table.drop = [](void*, void* token) { delete static_cast<std::shared_ptr<void>*>(token); };
  }
};

// The editor object, loaded once for the process and never unloaded: what it
// handed to the toolkit may still run after its last editor has gone.
struct Module {
  tramsel_editor_create_fn create = nullptr;
  std::string error;
};

const Module& editor_module() {
  static const Module module = [] {
    Module m;
    std::string path = editor_module_path();
    if (path.empty()) {
      m.error = "the plug-in's own file could not be found";
    } else if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
      m.create = reinterpret_cast<tramsel_editor_create_fn>(dlsym(handle, TRAMSEL_EDITOR_ENTRY_NAME));
      auto stamp = reinterpret_cast<tramsel_editor_build_fn>(dlsym(handle, TRAMSEL_EDITOR_BUILD_NAME));
      if (!m.create) {
        m.error = path + " has no editor entry";
      } else if (!stamp || std::strcmp(stamp(), build_stamp()) != 0) {
        m.create = nullptr;
        m.error = path + " is from another build of the plug-in";
      }
    } else {
      const char* why = dlerror();
      m.error = why ? why : path + " could not be loaded";
    }
    if (!m.create) log_line("editor", "no editor: " + m.error);
    return m;
  }();
  return module;
}

class ModuleEditor final : public Editor {
 public:
  explicit ModuleEditor(std::shared_ptr<void> context) : context_(std::move(context)) {}
  ~ModuleEditor() override {
    if (loaded_.load(std::memory_order_acquire)) editor_.destroy(editor_.self);
  }

  bool ready() override {
    std::lock_guard<std::mutex> hold(lock_);
    if (loaded_.load(std::memory_order_relaxed)) return true;
    if (tried_) return false;
    tried_ = true;
    const Module& m = editor_module();
    if (!m.create) return false;
    char error[256] = {};
    tramsel_editor table{};
    if (!m.create(context_.get(), &table, error, sizeof error)) {
      log_line("editor", std::string("no editor: ") + (error[0] ? error : "the editor could not be made"));
      return false;
    }
    editor_ = table;
    loaded_.store(true, std::memory_order_release);
    return true;
  }

  std::shared_ptr<void> open(const ParentWindow& parent, EditorHost& host) override {
    if (!loaded() || parent.kind != ParentWindow::Kind::X11) return nullptr;
    auto table = std::make_unique<HostTable>(host);
    void* handle = editor_.open(editor_.self, parent.x11, &table->table);
    if (!handle) return nullptr;
    tramsel_editor editor = editor_;
    return registration([editor, handle, table = std::shared_ptr<HostTable>(std::move(table))] {
      editor.close(editor.self, handle);
    });
  }
  Size size() override {
    Size s;
    if (loaded()) editor_.size(editor_.self, &s.width, &s.height);
    return s;
  }
  bool set_scale(float factor) override { return loaded() && editor_.set_scale(editor_.self, factor); }
  void params_changed(const Param* changed) override {
    if (loaded()) editor_.params_changed(editor_.self, changed);
  }
  bool can_resize() override { return loaded() && editor_.can_resize(editor_.self); }
  Size adjust_size(Size proposed) override {
    if (loaded()) editor_.adjust_size(editor_.self, &proposed.width, &proposed.height);
    return proposed;
  }
  bool set_size(Size s) override { return loaded() && editor_.set_size(editor_.self, s.width, s.height); }

 private:
  bool loaded() const { return loaded_.load(std::memory_order_acquire); }

  std::shared_ptr<void> context_;
  std::mutex lock_;
  bool tried_ = false;
  std::atomic<bool> loaded_{false};
  tramsel_editor editor_{};
};

// ---- editor side --------------------------------------------------------------------

class TableRunLoop final : public RunLoop {
 public:
  explicit TableRunLoop(const tramsel_editor_host& host) : host_(host) {}
  std::shared_ptr<void> watch_fd(int fd, std::function<void()> on_ready) override {
    return keep(std::move(on_ready), [&](void (*call)(void*), void* data) { return host_.watch_fd(host_.self, fd, call, data); });
  }
  std::shared_ptr<void> every(std::uint32_t ms, std::function<void()> on_tick) override {
    return keep(std::move(on_tick), [&](void (*call)(void*), void* data) { return host_.every(host_.self, ms, call, data); });
  }

 private:
  template <class Register>
  std::shared_ptr<void> keep(std::function<void()> fn, Register reg) {
    auto* held = new std::function<void()>(std::move(fn));
    void* token = reg([](void* data) { (*static_cast<std::function<void()>*>(data))(); }, held);
    const tramsel_editor_host host = host_;
    return registration([host, token, held] {
      if (token) host.drop(host.self, token);
      delete held;
    });
  }
  tramsel_editor_host host_;
};

class TableHost final : public EditorHost {
 public:
  explicit TableHost(const tramsel_editor_host& host) : host_(host), loop_(host) {}
  RunLoop& run_loop() override { return loop_; }
  bool request_resize(Size s) override { return host_.request_resize(host_.self, s.width, s.height); }
  void begin_edit(const Param& p) override { host_.begin_edit(host_.self, &p); }
  void perform_edit(const Param& p, double v) override { host_.perform_edit(host_.self, &p, v); }
  void end_edit(const Param& p) override { host_.end_edit(host_.self, &p); }

 private:
  tramsel_editor_host host_;
  TableRunLoop loop_;
};

// One open editor: its handle is dropped before the host it was given.
struct OpenEditor {
  std::unique_ptr<TableHost> host;
  std::shared_ptr<void> handle;
};

Editor& ed(void* self) { return *static_cast<Editor*>(self); }

}  // namespace

std::string editor_module_path() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&editor_module_path), &info) || !info.dli_fname || !*info.dli_fname) return {};
  return std::string(info.dli_fname) + ".editor";
}

std::unique_ptr<Editor> module_editor(std::shared_ptr<void> context) {
  return std::make_unique<ModuleEditor>(std::move(context));
}

bool serve_editor(std::unique_ptr<Editor> editor, tramsel_editor* out, char* error, std::size_t error_size) {
  if (!editor || !out) {
    if (error && error_size) std::snprintf(error, error_size, "%s", "this build carries no editor");
    return false;
  }
  tramsel_editor t{};
  t.self = editor.release();
  t.open = [](void* self, unsigned long parent_x11, const tramsel_editor_host* host) -> void* {
    if (!host) return nullptr;
    auto open = std::make_unique<OpenEditor>();
    open->host = std::make_unique<TableHost>(*host);
    ParentWindow parent;
    parent.x11 = parent_x11;
    open->handle = ed(self).open(parent, *open->host);
    if (!open->handle) return nullptr;
    return open.release();
  };
  t.close = [](void*, void* handle) {
    auto* open = static_cast<OpenEditor*>(handle);
    open->handle.reset();
    delete open;
  };
  t.size = [](void* self, std::uint32_t* w, std::uint32_t* h) {
    Size s = ed(self).size();
    *w = s.width;
    *h = s.height;
  };
  t.set_scale = [](void* self, float factor) { return ed(self).set_scale(factor); };
  t.params_changed = [](void* self, const void* p) { ed(self).params_changed(static_cast<const Param*>(p)); };
  t.can_resize = [](void* self) { return ed(self).can_resize(); };
  t.adjust_size = [](void* self, std::uint32_t* w, std::uint32_t* h) {
    Size s = ed(self).adjust_size({*w, *h});
    *w = s.width;
    *h = s.height;
  };
  t.set_size = [](void* self, std::uint32_t w, std::uint32_t h) { return ed(self).set_size({w, h}); };
  t.destroy = [](void* self) { delete static_cast<Editor*>(self); };
  *out = t;
  return true;
}

}  // namespace tramsel::platform::plugin

// The editor as a shared object of its own. A plug-in's editor (web view,
// GTK, its page) lives in "<plug-in file>.editor" beside the plug-in file
// (the VST3 bundle's Name.so, or Name.clap), loaded the first time a host
// creates the editor, so that scanning a plug-in or running it without its
// editor never maps the toolkit's libraries. The name ends in neither ".so"
// nor ".clap", so no host scans it as a plug-in of its own.
//
// The two sides speak through the plain C tables below only: the editor
// object needs none of the plug-in's symbols, and each side keeps its own
// copy of the layer's code. The context is the product's own: its plug-in
// side hands a pointer, its editor side (built from the same sources in the
// same build) reads it.
//
//   plug-in:  return module_editor(std::make_shared<Context>(...));
//   editor:   TRAMSEL_EDITOR_ENTRY(context) { return std::make_unique<MyEditor>(*static_cast<Context*>(context)); }
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/plugin/plugin.h"

extern "C" {

// What the plug-in offers one open editor.
struct tramsel_editor_host {
  void* self;
  bool (*request_resize)(void* self, std::uint32_t width, std::uint32_t height);
  // `param` is one of the instance's own parameters, as the editor was given it.
  void (*begin_edit)(void* self, const void* param);
  void (*perform_edit)(void* self, const void* param, double normalized);
  void (*end_edit)(void* self, const void* param);
  // The host's run loop; a token keeps the registration until it is dropped.
  void* (*watch_fd)(void* self, int fd, void (*on_ready)(void* data), void* data);
  void* (*every)(void* self, std::uint32_t milliseconds, void (*on_tick)(void* data), void* data);
  void (*drop)(void* self, void* token);
};

// What the editor object offers one instance.
struct tramsel_editor {
  void* self;
  // A handle that keeps the editor open until `close`, or null. `host` stays
  // valid until then.
  void* (*open)(void* self, unsigned long parent_x11, const tramsel_editor_host* host);
  void (*close)(void* self, void* handle);
  void (*size)(void* self, std::uint32_t* width, std::uint32_t* height);
  bool (*set_scale)(void* self, float factor);
  void (*params_changed)(void* self, const void* param);
  bool (*can_resize)(void* self);
  void (*adjust_size)(void* self, std::uint32_t* width, std::uint32_t* height);
  bool (*set_size)(void* self, std::uint32_t width, std::uint32_t height);
  void (*destroy)(void* self);
};

// The one symbol an editor object exports: fills `out` for the product's
// context, or writes the reason and answers false.
typedef bool (*tramsel_editor_create_fn)(void* context, tramsel_editor* out, char* error, std::size_t error_size);
}

#define TRAMSEL_EDITOR_ENTRY_NAME "tramsel_editor_create"
// The second: the stamp of the build that made it. The context is read as the
// plug-in's own objects, so an editor file left from another build is refused.
typedef const char* (*tramsel_editor_build_fn)();
#define TRAMSEL_EDITOR_BUILD_NAME "tramsel_editor_build"

namespace tramsel::platform::plugin {

// The plug-in side: an editor that loads the editor object when first made
// ready. `context` lives as long as the editor does.
std::unique_ptr<Editor> module_editor(std::shared_ptr<void> context);

// The file the editor object is looked for in: the plug-in file's path with
// ".editor" added; empty when the plug-in's own path cannot be found.
std::string editor_module_path();

// This build's stamp, the same in a plug-in and its editor object.
const char* build_stamp();

// The editor side: hands `editor` over as the table; false without one.
bool serve_editor(std::unique_ptr<Editor> editor, tramsel_editor* out, char* error, std::size_t error_size);

}  // namespace tramsel::platform::plugin

#define TRAMSEL_EDITOR_ENTRY(context)                                                                    \
  static std::unique_ptr<::tramsel::platform::plugin::Editor> tramsel_make_editor(void* context);        \
  extern "C" __attribute__((visibility("default"))) const char* tramsel_editor_build() {                 \
    return ::tramsel::platform::plugin::build_stamp();                                                    \
  }                                                                                                        \
  extern "C" __attribute__((visibility("default"))) bool tramsel_editor_create(                         \
      void* context, tramsel_editor* out, char* error, std::size_t error_size) {                          \
    return ::tramsel::platform::plugin::serve_editor(tramsel_make_editor(context), out, error, error_size); \
  }                                                                                                        \
  static std::unique_ptr<::tramsel::platform::plugin::Editor> tramsel_make_editor(void* context)

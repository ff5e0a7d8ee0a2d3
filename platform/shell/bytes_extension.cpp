// Loaded by the web view's page process. Byte answers of some size reach the
// page as a memory file passed beside the script message's reply: the page
// gets them as an ArrayBuffer read straight from it, where Base64 text in the
// reply is copied, hashed and converted several times on its way (about 10 ms
// a megabyte, most of a file's open).
//
// The shell sends "tramsel:bytes" with the answer's key and the file; the
// reply to the call names the key. Either may come first: the page's
// `__TRAMSEL_BYTES__.take(key)` waits for the bytes, `put` hands them over.

#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include "base/files/files.h"

namespace {

constexpr char kMessage[] = "tramsel:bytes";
// No answer the shell sends is larger; a file that says so is not read.
constexpr off_t kLargestAnswer = off_t(1) << 31;

constexpr char kPageObject[] = R"JS((() => {
  const got = new Map(), waiting = new Map();
  const bytes = Object.freeze({
    put(key, buffer) {
      const w = waiting.get(key);
      if (w) { waiting.delete(key); w(buffer); } else got.set(key, buffer);
    },
    take(key) {
      const b = got.get(key);
      if (b !== undefined) { got.delete(key); return Promise.resolve(b); }
      return new Promise((resolve) => waiting.set(key, resolve));
    },
  });
  Object.defineProperty(window, '__TRAMSEL_BYTES__', { value: bytes });
})())JS";

constexpr char kMainFrame[] = "tramsel-main-frame";

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  // The page's frame whose script takes the bytes.
  g_object_set_data_full(G_OBJECT(page), kMainFrame, g_object_ref(frame), g_object_unref);
  JSCContext* ctx = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* done = jsc_context_evaluate(ctx, kPageObject, -1);
  if (done) g_object_unref(done);
  g_object_unref(ctx);
}

// The whole memory file as a buffer of the page's own heap (this process may
// not hand its script engine memory of its own), or null.
JSCValue* buffer_of(JSCContext* ctx, int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_size > kLargestAnswer) return jsc_value_new_null(ctx);
  JSCValue* make = jsc_context_get_value(ctx, "ArrayBuffer");
  JSCValue* buffer = jsc_value_constructor_call(make, G_TYPE_DOUBLE, double(st.st_size), G_TYPE_NONE);
  g_object_unref(make);
  gsize size = 0;
  auto* data = buffer && jsc_value_is_array_buffer(buffer) ? static_cast<char*>(jsc_value_array_buffer_get_data(buffer, &size)) : nullptr;
  if (data && size == gsize(st.st_size) && tramsel::base::files::read_all_at(fd, data, size, 0)) return buffer;
  jsc_context_clear_exception(ctx);
  if (buffer) g_object_unref(buffer);
  return jsc_value_new_null(ctx);
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kMessage) != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(s)")) || !fds || g_unix_fd_list_get_length(fds) != 1) return TRUE;
  const gchar* key = nullptr;
  g_variant_get(params, "(&s)", &key);
  auto* frame = static_cast<WebKitFrame*>(g_object_get_data(G_OBJECT(page), kMainFrame));
  int fd = frame ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
  if (fd < 0) return TRUE;
  JSCContext* ctx = webkit_frame_get_js_context(frame);
  // Bytes that could not be read still settle the call: null fails it on the page.
  JSCValue* buffer = buffer_of(ctx, fd);
  close(fd);
  JSCValue* bytes = jsc_context_get_value(ctx, "__TRAMSEL_BYTES__");
  if (jsc_value_is_object(bytes)) {
    JSCValue* r = jsc_value_object_invoke_method(bytes, "put", G_TYPE_STRING, key, JSC_TYPE_VALUE, buffer, G_TYPE_NONE);
    if (r) g_object_unref(r);
  }
  g_object_unref(buffer);
  g_object_unref(bytes);
  g_object_unref(ctx);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}

// The floor of a web page in our desktop window: a bare web view in a GTK
// window, set up as the desktop shell sets up its own (the same compositing
// choice and acceleration policy, website data in a folder of its own, the
// page served under a secure scheme of its own, the same window size), showing
// one focused text area that holds a file's text. Once the page has loaded it
// names the window "<file name> - Floor" through a script message, as the
// shell's pages set their titles. What a start to that title and a keystroke
// in the text area cost here, no page code in that window can beat.
//
//   webfloor FILE [STYLE_SHEET]    STYLE_SHEET: a CSS file the page links as well
//   webfloor FILE --page PAGE      PAGE: an HTML page shown instead (a page of the bare editor
//                                  component, for one), its "@@TITLE@@" and "@@TEXT@@" replaced by
//                                  the window title and the file's text (escaped); it posts the
//                                  title to the "floor" handler once loaded, as the text area does
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/shell/desktop.h"

namespace {

constexpr const char* kScheme = "floor";

std::string file_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string html_escaped(const std::string& s) {
  std::string out;
  out.reserve(s.size() + s.size() / 16);
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else out += c;
  }
  return out;
}

struct Floor {
  std::string page, style;
  GtkWidget* window = nullptr;
};

void serve(WebKitURISchemeRequest* request, gpointer self) {
  auto* f = static_cast<Floor*>(self);
  const std::string path = webkit_uri_scheme_request_get_path(request);
  const bool css = path == "/page.css";
  const std::string& body = css ? f->style : f->page;
  GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(body.data(), body.size()), gssize(body.size()), g_free);
  webkit_uri_scheme_request_finish(request, stream, gint64(body.size()), css ? "text/css" : "text/html");
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  const bool own_page = argc > 2 && std::string(argv[2]) == "--page";
  if (argc < 2 || (own_page && argc < 4)) {
    std::fprintf(stderr, "usage: webfloor FILE [STYLE_SHEET | --page PAGE]\n");
    return 2;
  }
  const bool software = tramsel::platform::shell::prepare_web_view_process();
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "webfloor: cannot open the display\n");
    return 1;
  }
  Floor f;
  gchar* base = g_path_get_basename(argv[1]);
  std::string title = std::string(base) + " - Floor";
  g_free(base);
  if (argc > 2 && !own_page) f.style = file_text(argv[2]);
  if (own_page) {
    f.page = file_text(argv[3]);
    const auto fill = [&f](const std::string& mark, const std::string& with) {
      if (auto at = f.page.find(mark); at != std::string::npos) f.page.replace(at, mark.size(), with);
    };
    fill("@@TITLE@@", html_escaped(title));
    fill("@@TEXT@@", html_escaped(file_text(argv[1])));
  } else f.page = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + html_escaped(title) + "</title>"
           "<style>html,body{margin:0;height:100%;overflow:hidden}textarea{box-sizing:border-box;width:100%;height:100%;"
           "margin:0;border:0;padding:4px;resize:none;font:13px monospace}</style>" +
           std::string(argc > 2 ? "<link rel=\"stylesheet\" href=\"page.css\">" : "") +
           "</head><body><textarea spellcheck=\"false\">" + html_escaped(file_text(argv[1])) + "</textarea><script>"
           "const t = document.querySelector('textarea');"
           "t.focus();"
           "t.setSelectionRange(t.value.length, t.value.length);"
           "addEventListener('load', () => window.webkit.messageHandlers.floor.postMessage(document.title));"
           "</script></body></html>";

  const char* data_home = std::getenv("XDG_DATA_HOME");
  const std::string data = std::string(data_home && *data_home ? data_home : g_get_user_data_dir()) + "/webfloor/webview";
  g_mkdir_with_parents(data.c_str(), 0700);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", (data + "/cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_register_uri_scheme(context, kScheme, serve, &f, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::floor",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self) -> gboolean {
                     char* text = jsc_value_to_string(message);
                     gtk_window_set_title(GTK_WINDOW(static_cast<Floor*>(self)->window), text);
                     g_free(text);
                     JSCValue* none = jsc_value_new_null(jsc_value_get_context(message));
                     webkit_script_message_reply_return_value(reply, none);
                     g_object_unref(none);
                     return TRUE;
                   }),
                   &f);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor", nullptr);
  WebKitSettings* settings = webkit_settings_new();
  if (software) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  webkit_web_view_load_uri(view, (std::string(kScheme) + "://localhost/index.html").c_str());

  // The view first, then the window, as the shell does; Penwick's window size.
  f.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(f.window), "Floor");
  GdkGeometry hints{};
  hints.min_width = 640;
  hints.min_height = 400;
  gtk_window_set_geometry_hints(GTK_WINDOW(f.window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_default_size(GTK_WINDOW(f.window), 1280, 840);
  gtk_window_set_position(GTK_WINDOW(f.window), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(f.window), GTK_WIDGET(view));
  g_signal_connect(f.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(f.window);
  gtk_main();
  g_object_unref(context);
  return 0;
}

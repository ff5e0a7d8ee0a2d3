#include "tonewright/plugin/src/host/pickers.h"

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "base/files/picked.h"
#include "base/text/text.h"
#include "platform/webview/webview.h"
#include "tonewright/engine/src/datadir/data_dir.h"
#include "tonewright/plugin/src/host/panel_host.h"

// Last: Xlib's macros (Bool, Status) would clash with the names above.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

namespace tonewright {

namespace fs = std::filesystem;

namespace {

std::mutex lock;
PickerHook hook;
// Files chosen with a file filter, folders with the folder picker.
tramsel::base::files::PickedPaths picked_files, picked_folders;

std::optional<std::string> gtk_pick(unsigned long owner, const PickerOptions& o) {
  const bool folder = !o.filter;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      folder ? "Choose a folder" : "Choose a file", nullptr,
      folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
      folder ? "_Select" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (o.filter) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, o.filter->name.c_str());
    for (const std::string& e : o.filter->extensions) gtk_file_filter_add_pattern(f, ("*." + e).c_str());
    gtk_file_chooser_add_filter(chooser, f);
  } else if (o.start) {
    std::error_code ec;
    if (fs::is_directory(*o.start, ec)) gtk_file_chooser_set_current_folder(chooser, o.start->c_str());
  }
  gtk_widget_realize(dialog);
  if (owner) {
    GdkDisplay* display = gdk_display_get_default();
    if (GDK_IS_X11_DISPLAY(display)) {
      if (GdkWindow* parent = gdk_x11_window_foreign_new_for_display(display, owner)) {
        gdk_window_set_transient_for(gtk_widget_get_window(dialog), parent);
        g_object_unref(parent);
      }
    }
  }
  std::optional<std::string> out;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk_file_chooser_get_filename(chooser)) {
      out = name;
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  return out;
}

}  // namespace

void set_picker_hook(PickerHook h) {
  std::lock_guard g(lock);
  hook = std::move(h);
}

std::optional<std::string> run_picker(PanelHost& host, const PickerOptions& options) {
  PickerHook h;
  {
    std::lock_guard g(lock);
    h = hook;
  }
  std::optional<std::string> chosen;
  if (h) {
    chosen = h(options);
  } else {
    // GTK lives on the host's user-interface thread; this worker waits for it.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    const unsigned long owner = host.editor_window.load();
    tramsel::platform::webview::post_to_ui([&] {
      std::optional<std::string> r = gtk_pick(owner, options);
      std::lock_guard g(m);
      chosen = std::move(r);
      done = true;
      cv.notify_all();
    });
    std::unique_lock u(m);
    cv.wait(u, [&] { return done; });
  }
  if (!chosen) return std::nullopt;
  (options.filter ? picked_files : picked_folders).remember(*chosen);
  return tramsel::base::text::to_valid_utf8(*chosen);
}

std::optional<fs::path> confined_user_file(std::string_view path, std::initializer_list<const char*> folders, std::string& refusal) {
  namespace files = tramsel::base::files;
  if (path.empty()) {
    refusal = "no path given";
    return std::nullopt;
  }
  if (std::optional<fs::path> p = files::resolved_path(path)) {
    if (picked_files.picked(*p)) return p;
    const fs::path data = synth_data_dir();
    for (const char* f : folders)  // an empty name stands for the whole data folder
      if (files::lies_inside(*p, *f ? data / f : data)) return p;
  }
  refusal = "only files chosen in the file picker or kept in the data folder can be opened";
  return std::nullopt;
}

std::optional<fs::path> confined_user_folder(std::string_view path, std::string& refusal) {
  if (path.empty()) {
    refusal = "no path given";
    return std::nullopt;
  }
  if (auto p = picked_folders.admit(path, {synth_data_dir()})) return p;
  refusal = "only folders chosen in the folder picker or kept in the data folder can be used";
  return std::nullopt;
}

namespace {

// The drag image: a five-pin connector above the word MIDI, light on a blue
// rounded square, drawn once.
const tramsel::platform::webview::DragIcon& midi_icon() {
  static const tramsel::platform::webview::DragIcon icon = [] {
    constexpr int n = 64;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, n, n);
    cairo_t* c = cairo_create(s);
    const double r = 12;
    cairo_new_sub_path(c);
    cairo_arc(c, n - r - 2, r + 2, r, -G_PI / 2, 0);
    cairo_arc(c, n - r - 2, n - r - 2, r, 0, G_PI / 2);
    cairo_arc(c, r + 2, n - r - 2, r, G_PI / 2, G_PI);
    cairo_arc(c, r + 2, r + 2, r, G_PI, 3 * G_PI / 2);
    cairo_close_path(c);
    cairo_set_source_rgb(c, 0.15, 0.38, 0.78);
    cairo_fill(c);
    cairo_set_source_rgb(c, 0.93, 0.96, 1.0);
    cairo_set_line_width(c, 3);
    cairo_arc(c, 32, 25, 15, 0, 2 * G_PI);
    cairo_stroke(c);
    // The pins on the lower arc of the connector, the key notch on top.
    for (double a : {150.0, 120.0, 90.0, 60.0, 30.0}) {
      const double t = a * G_PI / 180;
      cairo_arc(c, 32 + 9 * std::cos(t), 25 + 9 * std::sin(t) - 4, 2.2, 0, 2 * G_PI);
      cairo_fill(c);
    }
    cairo_rectangle(c, 29, 8, 6, 4);
    cairo_fill(c);
    cairo_select_font_face(c, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(c, 13);
    cairo_text_extents_t e;
    cairo_text_extents(c, "MIDI", &e);
    cairo_move_to(c, 32 - e.width / 2 - e.x_bearing, 56);
    cairo_show_text(c, "MIDI");
    cairo_destroy(c);
    cairo_surface_flush(s);
    tramsel::platform::webview::DragIcon out{n, n, std::vector<std::uint32_t>(std::size_t(n) * n)};
    const unsigned char* rows = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < n; ++y) std::memcpy(out.pixels.data() + std::size_t(y) * n, rows + std::size_t(y) * stride, std::size_t(n) * 4);
    cairo_surface_destroy(s);
    return out;
  }();
  return icon;
}

}  // namespace

std::optional<std::string> drag_file_out(unsigned long window, const std::string& path) {
  return tramsel::platform::webview::drag_file_out(window, path, midi_icon());
}

std::string format_read_error(std::string_view path, std::string_view reason) {
  return "cannot read " + std::string(path) + ": " + std::string(reason);
}
std::string format_display(std::string_view path, std::string_view reason) {
  return std::string(path) + ": " + std::string(reason);
}
std::string format_drag_error(std::string_view reason) { return "MIDI drag: " + std::string(reason); }

}  // namespace tonewright

#include "tonewright/plugin/src/host/pickers.h"

#include <condition_variable>
#include <mutex>
#include <set>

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
std::set<fs::path> picked_files, picked_folders;

std::optional<fs::path> canonical(std::string_view path, std::string& refusal) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(std::string(path)), ec);
  if (ec || path.empty()) {
    refusal = ec ? ec.message() : "no path given";
    return std::nullopt;
  }
  return p;
}

bool inside(const fs::path& p, const fs::path& folder) {
  std::error_code ec;
  fs::path base = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  auto [a, b] = std::mismatch(base.begin(), base.end(), p.begin(), p.end());
  return a == base.end() && b != p.end();
}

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
  std::error_code ec;
  fs::path p = fs::weakly_canonical(*chosen, ec);
  if (!ec) {
    std::lock_guard g(lock);
    (options.filter ? picked_files : picked_folders).insert(p);
  }
  return tramsel::base::text::to_valid_utf8(*chosen);
}

std::optional<fs::path> confined_user_file(std::string_view path, std::initializer_list<const char*> folders, std::string& refusal) {
  std::optional<fs::path> p = canonical(path, refusal);
  if (!p) return std::nullopt;
  {
    std::lock_guard g(lock);
    if (picked_files.count(*p)) return p;
  }
  const fs::path data = synth_data_dir();
  for (const char* f : folders)
    if (inside(*p, data / f)) return p;
  refusal = "only files chosen in the file picker or kept in the data folder can be opened";
  return std::nullopt;
}

std::optional<fs::path> confined_user_folder(std::string_view path, std::string& refusal) {
  std::optional<fs::path> p = canonical(path, refusal);
  if (!p) return std::nullopt;
  {
    std::lock_guard g(lock);
    if (picked_folders.count(*p)) return p;
  }
  if (inside(*p, synth_data_dir())) return p;
  refusal = "only folders chosen in the folder picker or kept in the data folder can be used";
  return std::nullopt;
}

std::optional<std::string> drag_file_out(unsigned long, const std::string&) {
  return std::string("files cannot be dragged out of a host's window on this system yet");
}

std::string format_read_error(std::string_view path, std::string_view reason) {
  return "cannot read " + std::string(path) + ": " + std::string(reason);
}
std::string format_display(std::string_view path, std::string_view reason) {
  return std::string(path) + ": " + std::string(reason);
}
std::string format_drag_error(std::string_view reason) { return "MIDI drag: " + std::string(reason); }

}  // namespace tonewright

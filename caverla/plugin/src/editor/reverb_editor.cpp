#include "caverla/plugin/src/editor/reverb_editor.h"

#include <gtk/gtk.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>

#include "base/assets/asset_table.h"
#include "base/json/json.h"
#include "platform/os/os.h"

// The generated table of the panel page's build output.
const tramsel::base::AssetTable& caverla_panel_page_assets();

namespace caverla {

namespace pl = tramsel::platform::plugin;
namespace wv = tramsel::platform::webview;

namespace {
// Host parameter changes from the panel, one gesture each.
class HostSetter final : public bridge::ParamSetter {
 public:
  explicit HostSetter(pl::EditorHost& host) : host_(host) {}
  void set_normalized(pl::Param& p, double n) override {
    host_.begin_edit(p);
    p.set_normalized(n);
    host_.perform_edit(p, p.normalized());
    host_.end_edit(p);
  }

 private:
  pl::EditorHost& host_;
};

}  // namespace

PanelSlot::PanelSlot() : wake_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

PanelSlot::~PanelSlot() {
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void PanelSlot::evaluate(const std::string& script) {
  if (script.empty()) return;
  std::lock_guard hold(lock);
  if (view) view->evaluate(script);
}

void PanelSlot::put_answer(std::uint64_t for_opening, bridge::Answer answer) {
  {
    std::lock_guard hold(answers_lock_);
    answers_.emplace_back(for_opening, std::move(answer));
  }
  std::uint64_t one = 1;
  if (wake_fd_ >= 0) [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
}

void PanelSlot::take_answers() {
  std::uint64_t count;
  if (wake_fd_ >= 0) [[maybe_unused]] auto n = ::read(wake_fd_, &count, sizeof count);
  std::deque<std::pair<std::uint64_t, bridge::Answer>> taken;
  {
    std::lock_guard hold(answers_lock_);
    taken.swap(answers_);
  }
  for (auto& [for_opening, answer] : taken) {
    pl::EditorHost* to = nullptr;
    {
      std::lock_guard hold(lock);
      // Made for an opening that has closed: dropped, as a reply without a view is.
      if (!view || opening != for_opening) continue;
      to = host;
    }
    if (answer.host_values && to && params) {
      HostSetter gestures(*to);
      bridge::sync_host_parameters(*params, &gestures, *answer.host_values);
    }
    evaluate(answer.script);
  }
}

EditorSize panel_logical_size(EditorSize s) {
  if (s.width == 0 || s.height == 0) return {1200, 864};
  return {std::min<std::uint32_t>(std::max<std::uint32_t>(s.width, 900), 3840),
          std::min<std::uint32_t>(std::max<std::uint32_t>(s.height, 640), 2400)};
}

pl::Size panel_physical_size(EditorSize logical, float scale) {
  return {bridge::to_u32(double(logical.width) * scale), bridge::to_u32(double(logical.height) * scale)};
}

std::string scale_text(float factor) {
  std::string t = tramsel::base::json::format_f32(factor);
  if (t.size() > 2 && t.compare(t.size() - 2, 2, ".0") == 0) t.resize(t.size() - 2);
  return t;
}

std::string editor_log_dir() {
  auto base = tramsel::platform::os::local_data_dir();
  std::string dir = base && !base->empty() && (*base)[0] == '/' ? *base : tramsel::platform::os::temp_dir();
  return dir + "/Caverla";
}

namespace {
void make_dirs(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0700);
}
}  // namespace

void append_editor_log(std::string_view message) {
  std::string dir = editor_log_dir();
  make_dirs(dir);
  FILE* f = std::fopen((dir + "/editor.log").c_str(), "a");
  if (!f) return;
  std::time_t now = std::time(nullptr);
  std::fprintf(f, "[%lld] %.*s\n", now > 0 ? static_cast<long long>(now) : 0LL, int(message.size()), message.data());
  std::fclose(f);
}

wv::Response serve_panel_page(const wv::Request& request) {
  const auto& table = caverla_panel_page_assets();
  std::string_view path = request.path;
  std::size_t cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  auto asset = path.empty() ? std::nullopt : table.find(path);
  if (!asset || asset->path != path) asset = table.find("index.html");
  wv::Response r;
  if (!asset) {
    r.body = "<!doctype html><title>Caverla</title><p>This build carries no panel page.</p>";
    return r;
  }
  r.content_type = std::string(asset->mime);
  if (r.content_type.rfind("text/", 0) == 0 && r.content_type.find("charset") == std::string::npos)
    r.content_type += "; charset=utf-8";
  r.body = tramsel::base::AssetTable::inflate(*asset);
  return r;
}

namespace {

// The GTK folder dialog, modal on the editor's thread.
std::optional<std::string> pick_folder(const std::optional<std::string>& start) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  if (!dialog) return std::nullopt;
  struct stat st {};
  if (start && stat(start->c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start->c_str());
  std::optional<std::string> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = name;
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

void open_link(const std::string& url) { tramsel::platform::os::spawn_detached({"xdg-open", url}); }

}  // namespace

ReverbEditor::ReverbEditor(std::shared_ptr<WorkerHandle> worker)
    : worker_(std::move(worker)),
      slot_(std::make_shared<PanelSlot>()),
      spectrum_(std::make_shared<spectrum::SpectrumWindowSlot>()),
      bridge_(std::make_shared<bridge::BridgeState>()) {
  slot_->params = worker_->shared()->params;
}

ReverbEditor::~ReverbEditor() {
  // Store work still queued is finished before anything it answers to goes.
  bridge_->store_thread.finish();
  spectrum::close_spectrum_window(*spectrum_);
  std::unique_ptr<wv::WebView> view;
  std::lock_guard lock(slot_->lock);
  view = std::move(slot_->view);
  slot_->showing.reset();
}

float ReverbEditor::scale() const {
  std::lock_guard lock(scale_lock_);
  return scale_;
}

pl::Size ReverbEditor::size() { return panel_physical_size(panel_logical_size(worker_->shared()->params->editor_size()), scale()); }

bool ReverbEditor::set_scale(float factor) {
  float f = std::isnan(factor) ? 1.0f : std::clamp(factor, 0.5f, 3.0f);
  {
    std::lock_guard lock(scale_lock_);
    scale_ = f;
  }
  slot_->evaluate("window.cv && window.cv.zoom(" + scale_text(f) + ")");
  // The factor is taken: the size the host asks for next includes it.
  return true;
}

void ReverbEditor::handle_ipc_message(std::string_view body, pl::EditorHost* host, float open_scale) {
  auto m = bridge::decode_message(body);
  if (!m) return;
  ReverbParams& params = *worker_->shared()->params;
  if (m->cmd == "resize") {
    auto size = bridge::parse_resize(m->text);
    if (!size) return;
    EditorSize before = params.editor_size();
    params.set_editor_size({size->width, size->height});
    bool agreed = host && host->request_resize(panel_physical_size({size->width, size->height}, open_scale));
    if (agreed) {
      std::lock_guard lock(slot_->lock);
      if (slot_->view) slot_->view->set_bounds(0, 0, panel_physical_size({size->width, size->height}, open_scale));
    } else {
      params.set_editor_size(before);
    }
    return;
  }
  if (m->cmd == "spec.window") {
    if (m->text == "open") {
      spectrum::SpectrumWindowSettings settings;
      settings.parent_x11 = parent_x11_;
      settings.data_dir = editor_log_dir() + "/webview";
      settings.serve = serve_panel_page;
      settings.panel_script = [weak = std::weak_ptr<PanelSlot>(slot_)](const std::string& script) {
        auto panel = weak.lock();
        if (!panel) return;
        // Reached from inside window events: a busy panel drops the notice.
        std::unique_lock hold(panel->lock, std::try_to_lock);
        if (hold.owns_lock() && panel->view) panel->view->evaluate(script);
      };
      settings.spectrum_script = [shared = worker_->shared()] { return bridge::spectrum_script(*shared); };
      if (auto failure = spectrum::open_spectrum_window(spectrum_, settings, m->name)) {
        append_editor_log("could not open the spectrum window: " + *failure);
        slot_->evaluate("window.cv && window.cv.specDocked(\"float\")");
      }
      return;
    }
    auto placement = spectrum::spectrum_placement_text(*spectrum_);
    if (!placement) return;
    spectrum::close_spectrum_window(*spectrum_);
    slot_->evaluate("window.cv && window.cv.specPlace(" + bridge::js_quote(*placement) + ")");
    return;
  }
  std::optional<HostSetter> setter;
  if (host) setter.emplace(*host);
  std::uint64_t opening;
  {
    std::lock_guard lock(slot_->lock);
    opening = slot_->opening;
  }
  // Store commands answer from the store's thread: the answer comes back to
  // this thread through the host's run loop, for the opening that asked.
  auto deliver = [weak = std::weak_ptr<PanelSlot>(slot_), opening](bridge::Answer answer) {
    if (auto slot = weak.lock()) slot->put_answer(opening, std::move(answer));
  };
  bridge::Panel panel{*bridge_, *worker_, setter ? &*setter : nullptr, pick_folder, open_link, deliver};
  slot_->evaluate(bridge::dispatch_command(panel, *m));
}

std::shared_ptr<void> ReverbEditor::open(const pl::ParentWindow& parent, pl::EditorHost& host) {
  auto slot = slot_;
  auto spectrum_slot = spectrum_;
  auto handle = pl::registration([slot, spectrum_slot] {
    // The analyser's window goes with the editor, first.
    spectrum::close_spectrum_window(*spectrum_slot);
    // The view must leave the slot before the host destroys its parent: wait
    // briefly for a reply being evaluated, then take it.
    for (int i = 0; i < 200; ++i) {
      std::unique_lock lock(slot->lock, std::try_to_lock);
      if (lock.owns_lock()) {
        std::unique_ptr<wv::WebView> view = std::move(slot->view);
        slot->showing.reset();
        slot->wake_watch.reset();
        slot->host = nullptr;
        ++slot->opening;
        lock.unlock();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard lock(slot->lock);
    slot->view.reset();
    slot->showing.reset();
    slot->wake_watch.reset();
    slot->host = nullptr;
    ++slot->opening;
  });
  if (parent.kind != pl::ParentWindow::Kind::X11 || parent.x11 == 0) {
    tramsel::platform::plugin::log_line("Caverla: ", "the editor needs an X11 window from the host");
    return handle;
  }
  parent_x11_ = parent.x11;
  float open_scale = scale();
  pl::Size physical = size();
  std::string data_dir = editor_log_dir() + "/webview";
  make_dirs(data_dir);
  try {
    wv::Options o;
    o.parent_x11 = parent.x11;
    o.size = physical;
    o.scheme = "caverla";
    o.start_page = "";
    o.data_dir = data_dir;
    o.start_script = "window.CV_PLUGIN = true;";
    o.background[0] = 4, o.background[1] = 9, o.background[2] = 28, o.background[3] = 255;
    o.serve = serve_panel_page;
    std::weak_ptr<PanelSlot> weak_slot = slot_;
    // The editor outlives every view it opens: the view goes with the handle.
    o.on_message = [this, host = &host, open_scale](std::string_view text) { handle_ipc_message(text, host, open_scale); };
    o.run_loop = &host.run_loop();
    std::string error;
    auto view = wv::WebView::create(o, error);
    if (!view) {
      append_editor_log("could not open the editor: " + error + " (profile " + data_dir + ")");
      return handle;
    }
    {
      std::unique_ptr<wv::WebView> old;
      std::lock_guard lock(slot_->lock);
      old = std::move(slot_->view);
      slot_->view = std::move(view);
      ++slot_->opening;
      slot_->host = &host;
      if (slot_->wake_fd() >= 0)
        slot_->wake_watch = host.run_loop().watch_fd(
            slot_->wake_fd(), [weak = std::weak_ptr<PanelSlot>(slot_)] {
              if (auto slot = weak.lock()) slot->take_answers();
            });
      if (!slot_->showing) slot_->showing = panel_showing(worker_->shared());
    }
    SharedState& shared = *worker_->shared();
    std::uint32_t now = shared.document_generation.load();
    if (bridge_->delivered_document.exchange(now) != now)
      slot_->evaluate("window.cv && window.cv.loadDocument(" + bridge::js_quote(shared.params->patch()) + ")");
  } catch (...) {
    append_editor_log("the editor panicked while starting");
  }
  return handle;
}

}  // namespace caverla

#include "caverla/plugin/src/spectrum/spectrum_window.h"

#include <algorithm>
#include <atomic>

#include "caverla/plugin/src/bridge/protocol.h"

namespace caverla::spectrum {

namespace wv = tramsel::platform::webview;

namespace {

Rect edges(wv::Rect r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

std::atomic<std::uint64_t> next_serial{1};

}  // namespace

SpectrumWindow::SpectrumWindow(std::weak_ptr<SpectrumWindowSlot> slot, SpectrumWindowSettings settings, Dock dock, int offset)
    : slot_(std::move(slot)), settings_(std::move(settings)), dock_(dock), offset_(offset), serial_(next_serial++) {}

SpectrumWindow::~SpectrumWindow() {
  closing_ = true;
  native_.reset();
}

std::string SpectrumWindow::placement_text() const {
  Rect r = native_ ? edges(native_->frame()) : Rect{};
  return spectrum::placement_text(r, dock_, offset_);
}

void SpectrumWindow::snap() {
  if (!native_ || closing_ || dock_ == Dock::Free || native_->owner_minimised()) return;
  auto owner = native_->owner_frame();
  if (!owner) return;
  // The window draws its own frame: what shows is its whole rectangle.
  if (auto to = follow_position(edges(native_->frame()), {}, edges(*owner), dock_, offset_)) native_->move_to(to->x, to->y);
}

wv::Rect SpectrumWindow::moving(wv::Rect frame) {
  if (closing_) return frame;
  in_move_ = true;
  auto owner = native_ ? native_->owner_frame() : std::nullopt;
  if (!owner) return frame;
  // Each step of a drag of the title bar goes where the snapped rectangle
  // says; a move the window manager makes snaps when it ends.
  Placement p = magnetic_dock(edges(frame), {}, edges(*owner), native_->owner_dpi(), offset_);
  dock_ = p.dock;
  offset_ = p.offset;
  return {p.window.left, p.window.top, p.window.width(), p.window.height()};
}

void SpectrumWindow::moved() {
  if (closing_) return;
  in_move_ = false;
  snap();
  settings_.panel_script("window.cv && window.cv.specPlace(" + bridge::js_quote(placement_text()) + ")");
}

void SpectrumWindow::tick() {
  if (!in_move_ && dock_ != Dock::Free) snap();
}

void SpectrumWindow::handle_ipc(std::string_view body) {
  if (closing_) return;
  auto m = bridge::decode_message(body);
  if (!m) return;
  if (m->cmd == "spec") {
    std::string script = settings_.spectrum_script ? settings_.spectrum_script() : std::string();
    auto slot = slot_.lock();
    if (!slot || script.empty()) return;
    std::unique_lock hold(slot->lock, std::try_to_lock);
    // Busy: a window is being made or closed; this tick is skipped.
    if (hold.owns_lock() && slot->window.get() == this && native_) native_->view().evaluate(script);
    return;
  }
  if (m->cmd == "spec.window") {
    const std::string& t = m->text;
    post_place(t == "dock:right" ? "right" : t == "dock:bottom" ? "bottom" : t == "dock:float" ? "float" : "closed");
  }
}

void SpectrumWindow::post_place(const std::string& where) {
  wv::post_to_ui([slot = slot_, serial = serial_, where] { place(slot, serial, where); });
}

void SpectrumWindow::place(const std::weak_ptr<SpectrumWindowSlot>& weak, std::uint64_t serial, const std::string& where) {
  auto slot = weak.lock();
  if (!slot) return;
  std::unique_ptr<SpectrumWindow> taken;
  {
    std::lock_guard hold(slot->lock);
    // Closed meanwhile, or another window opened since.
    if (!slot->window || slot->window->serial_ != serial) return;
    taken = std::move(slot->window);
  }
  std::string text = taken->placement_text();
  PanelScript tell = taken->settings_.panel_script;
  taken.reset();
  if (tell)
    tell("window.cv && (window.cv.specPlace(" + bridge::js_quote(text) + "), window.cv.specDocked(" + bridge::js_quote(where) +
         "))");
}

std::optional<std::string> open_spectrum_window(const std::shared_ptr<SpectrumWindowSlot>& slot,
                                                const SpectrumWindowSettings& settings, std::string_view placement) {
  {
    std::lock_guard hold(slot->lock);
    if (slot->window) {
      if (auto* n = slot->window->native()) n->show();
      return std::nullopt;
    }
  }
  auto owner = settings.parent_x11 ? wv::top_level_frame(settings.parent_x11) : std::nullopt;
  if (!owner) return std::string("no owner window");
  const int dpi = wv::top_level_dpi(settings.parent_x11);
  std::vector<Rect> monitors;
  for (wv::Rect m : wv::monitor_rects()) monitors.push_back(edges(m));
  Placement p = read_placement(placement, monitors).value_or(default_placement(edges(*owner), dpi));

  auto window = std::make_unique<SpectrumWindow>(slot, settings, p.dock, p.offset);
  SpectrumWindow* record = window.get();
  wv::ToolWindowOptions o;
  o.owner_x11 = settings.parent_x11;
  o.title = "Caverla \u2014 Spectrum";
  o.frame = {p.window.left, p.window.top, std::max(p.window.width(), 200), std::max(p.window.height(), 120)};
  o.view.scheme = "caverla";
  o.view.start_page = "";
  o.view.data_dir = settings.data_dir;
  o.view.start_script = "window.CV_PLUGIN = true; window.CV_SPEC_ONLY = true;";
  o.view.background[0] = 4, o.view.background[1] = 9, o.view.background[2] = 28, o.view.background[3] = 255;
  o.view.serve = settings.serve;
  // The record owns the native window, so these never outlive it.
  o.view.on_message = [record](std::string_view text) { record->handle_ipc(text); };
  o.on_close = [record] {
    if (!record->closing_) record->post_place("closed");
  };
  o.on_moving = [record](wv::Rect frame) { return record->moving(frame); };
  o.on_moved = [record] { record->moved(); };
  o.on_tick = [record] { record->tick(); };
  std::string error;
  try {
    window->native_ = wv::ToolWindow::create(o, error);
  } catch (...) {
    return std::string("webview panicked");
  }
  if (!window->native_) return "webview: " + error;

  std::unique_ptr<SpectrumWindow> earlier;
  {
    std::lock_guard hold(slot->lock);
    earlier = std::move(slot->window);
    slot->window = std::move(window);
  }
  earlier.reset();
  if (p.dock != Dock::Free) record->snap();
  return std::nullopt;
}

void close_spectrum_window(SpectrumWindowSlot& slot) {
  std::unique_ptr<SpectrumWindow> taken;
  {
    std::lock_guard hold(slot.lock);
    taken = std::move(slot.window);
  }
}

std::optional<std::string> spectrum_placement_text(SpectrumWindowSlot& slot) {
  std::lock_guard hold(slot.lock);
  if (!slot.window) return std::nullopt;
  return slot.window->placement_text();
}

}  // namespace caverla::spectrum

// The CLAP face of the plug-in layer: `clap_entry`, the factory with the one
// descriptor, and per instance the plug-in table with the audio-ports,
// note-ports, params, state, latency, gui (X11), timer and posix-fd
// extensions, all driving one `Instance`.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/plugin/abi/clap.h"
#include "platform/plugin/instance.h"
#include "platform/plugin/midi.h"
#include "platform/plugin/threads.h"

namespace tramsel::platform::plugin {
namespace {

using namespace clap;

// Never destroyed: its thread is stopped by the library's exit (threads.h),
// which may come after the static destructors have begun.
BackgroundWorker& clap_worker() {
  static BackgroundWorker& worker = *new BackgroundWorker;
  return worker;
}

// ---- the descriptor, built on the first request and kept for the library's life.

struct DescriptorTexts {
  std::vector<std::string> features;
  std::vector<const char*> feature_ptrs;
  clap_plugin_descriptor descriptor{};
};

const clap_plugin_descriptor* descriptor() {
  static const DescriptorTexts* texts = [] {
    auto* t = new DescriptorTexts;
    const Identity& id = tramsel_plugin_product().identity;
    t->features = id.clap_features;
    for (const std::string& f : t->features) t->feature_ptrs.push_back(f.c_str());
    t->feature_ptrs.push_back(nullptr);
    t->descriptor = clap_plugin_descriptor{
        {1, 2, 2},       id.clap_id.c_str(), id.name.c_str(),        id.vendor.c_str(),
        id.url.c_str(),  id.url.c_str(),     nullptr,                id.version.c_str(),
        id.clap_description.c_str(),         t->feature_ptrs.data()};
    return t;
  }();
  return &texts->descriptor;
}

void copy_text(char* out, std::size_t size, const std::string& text) {
  std::size_t n = std::min(size - 1, text.size());
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// ---- one instance -----------------------------------------------------------

class ClapPlugin;

// The host's run loop through its timer and file-descriptor extensions.
class ClapRunLoop final : public RunLoop {
 public:
  explicit ClapRunLoop(ClapPlugin& owner) : owner_(owner) {}
  std::shared_ptr<void> watch_fd(int fd, std::function<void()> on_ready) override;
  std::shared_ptr<void> every(std::uint32_t milliseconds, std::function<void()> on_tick) override;
  void fire_timer(clap_id id);
  void fire_fd(int fd);

 private:
  ClapPlugin& owner_;
  std::map<clap_id, std::function<void()>> timers_;
  std::map<int, std::function<void()>> fds_;
};

// Gestures from the editor wait here for the next process or flush.
struct OutgoingEdit {
  enum class Kind : std::uint8_t { Begin, Value, End } kind;
  clap_id id;
  double value;
};

class ClapPlugin final : public EditorHost {
 public:
  ClapPlugin(const clap_host* host) : host_(host), run_loop_(*this) {
    plugin_.desc = descriptor();
    plugin_.plugin_data = this;
    plugin_.init = [](const clap_plugin* p) { return self(p).init(); };
    plugin_.destroy = [](const clap_plugin* p) { delete &self(p); };
    plugin_.activate = [](const clap_plugin* p, double rate, std::uint32_t min, std::uint32_t max) {
      return self(p).activate(rate, min, max);
    };
    plugin_.deactivate = [](const clap_plugin* p) { self(p).instance_->deactivate(); };
    plugin_.start_processing = [](const clap_plugin* p) {
      self(p).instance_->reset();
      return true;
    };
    plugin_.stop_processing = [](const clap_plugin*) {};
    plugin_.reset = [](const clap_plugin* p) { self(p).instance_->reset(); };
    plugin_.process = [](const clap_plugin* p, const clap_process* proc) { return self(p).process(proc); };
    plugin_.get_extension = [](const clap_plugin* p, const char* id) { return self(p).extension(id); };
    plugin_.on_main_thread = [](const clap_plugin* p) { self(p).on_main_thread(); };
    events_.reserve(Instance::kMaxEvents);
    changes_.reserve(Instance::kMaxEvents);
    outgoing_.reserve(1024);
    outgoing_audio_.reserve(1024);
  }

  ~ClapPlugin() override {
    editor_handle_.reset();
    instance_.reset();
  }

  const clap_plugin* table() const { return &plugin_; }
  static ClapPlugin& self(const clap_plugin* p) { return *static_cast<ClapPlugin*>(p->plugin_data); }

  // EditorHost
  RunLoop& run_loop() override { return run_loop_; }
  bool request_resize(Size s) override {
    return host_gui_ && host_gui_->request_resize && host_gui_->request_resize(host_, s.width, s.height);
  }
  void begin_edit(const Param& p) override { queue_edit(OutgoingEdit::Kind::Begin, p, 0); }
  void perform_edit(const Param& p, double normalized) override {
    const_cast<Param&>(p).set_normalized(normalized);
    queue_edit(OutgoingEdit::Kind::Value, p, p.plain());
  }
  void end_edit(const Param& p) override {
    queue_edit(OutgoingEdit::Kind::End, p, 0);
    if (host_state_ && host_state_->mark_dirty) host_state_->mark_dirty(host_);
  }

  const clap_host* host() const { return host_; }
  const clap_host_timer_support* host_timer() const { return host_timer_; }
  const clap_host_posix_fd_support* host_fd() const { return host_fd_; }
  ClapRunLoop& clap_run_loop() { return run_loop_; }

 private:
  template <class T>
  const T* host_ext(const char* id) {
    return host_->get_extension ? static_cast<const T*>(host_->get_extension(host_, id)) : nullptr;
  }

  bool init() {
    host_params_ = host_ext<clap_host_params>(CLAP_EXT_PARAMS);
    host_latency_ = host_ext<clap_host_latency>(CLAP_EXT_LATENCY);
    host_gui_ = host_ext<clap_host_gui>(CLAP_EXT_GUI);
    host_timer_ = host_ext<clap_host_timer_support>(CLAP_EXT_TIMER_SUPPORT);
    host_fd_ = host_ext<clap_host_posix_fd_support>(CLAP_EXT_POSIX_FD_SUPPORT);
    host_state_ = host_ext<clap_host_state>(CLAP_EXT_STATE);
    instance_ = std::make_unique<Instance>(tramsel_plugin_product(), clap_worker());
    reported_latency_ = instance_->latency();
    return true;
  }

  bool activate(double rate, std::uint32_t min_frames, std::uint32_t max_frames) {
    BufferConfig config;
    config.sample_rate = float(rate);
    config.min_block = min_frames;
    config.max_block = max_frames;
    instance_->activate(config);
    if (instance_->latency() != reported_latency_) {
      reported_latency_ = instance_->latency();
      if (host_latency_ && host_latency_->changed) host_latency_->changed(host_);
    }
    return true;
  }

  const void* extension(const char* id) {
    static const clap_plugin_audio_ports audio_ports{
        [](const clap_plugin* p, bool is_input) -> std::uint32_t {
          const Layout& l = self(p).instance_->product().layout;
          return (is_input ? l.audio_inputs : l.audio_outputs) > 0 ? 1 : 0;
        },
        [](const clap_plugin* p, std::uint32_t index, bool is_input, clap_audio_port_info* info) -> bool {
          const Layout& l = self(p).instance_->product().layout;
          std::uint32_t channels = is_input ? l.audio_inputs : l.audio_outputs;
          if (index != 0 || channels == 0 || !info) return false;
          info->id = is_input ? 0 : 1;
          copy_text(info->name, CLAP_NAME_SIZE, is_input ? "Main input" : "Main output");
          info->flags = CLAP_AUDIO_PORT_IS_MAIN;
          info->channel_count = channels;
          info->port_type = channels == 2 ? CLAP_PORT_STEREO : channels == 1 ? CLAP_PORT_MONO : nullptr;
          info->in_place_pair = (l.audio_inputs == l.audio_outputs) ? (is_input ? 1 : 0) : CLAP_INVALID_ID;
          return true;
        }};
    static const clap_plugin_note_ports note_ports{
        [](const clap_plugin* p, bool is_input) -> std::uint32_t {
          return is_input && self(p).instance_->product().layout.note_input ? 1 : 0;
        },
        [](const clap_plugin* p, std::uint32_t index, bool is_input, clap_note_port_info* info) -> bool {
          if (!is_input || index != 0 || !self(p).instance_->product().layout.note_input || !info) return false;
          info->id = 0;
          info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
          info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
          copy_text(info->name, CLAP_NAME_SIZE, "Notes");
          return true;
        }};
    static const clap_plugin_params params{
        [](const clap_plugin* p) -> std::uint32_t { return std::uint32_t(self(p).instance_->params().size()); },
        [](const clap_plugin* p, std::uint32_t index, clap_param_info* info) { return self(p).param_info(index, info); },
        [](const clap_plugin* p, clap_id id, double* out) {
          int i = self(p).instance_->index_of(id);
          if (i < 0 || !out) return false;
          *out = self(p).instance_->params()[std::size_t(i)]->plain();
          return true;
        },
        [](const clap_plugin* p, clap_id id, double value, char* out, std::uint32_t capacity) {
          int i = self(p).instance_->index_of(id);
          if (i < 0 || !out || capacity == 0) return false;
          copy_text(out, capacity, self(p).instance_->params()[std::size_t(i)]->text(value));
          return true;
        },
        [](const clap_plugin* p, clap_id id, const char* text, double* out) {
          int i = self(p).instance_->index_of(id);
          if (i < 0 || !text || !out) return false;
          auto v = self(p).instance_->params()[std::size_t(i)]->parse(text);
          if (!v) return false;
          *out = *v;
          return true;
        },
        [](const clap_plugin* p, const clap_input_events* in, const clap_output_events* out) { self(p).flush(in, out); }};
    static const clap_plugin_state state{
        [](const clap_plugin* p, const clap_ostream* stream) { return self(p).save(stream); },
        [](const clap_plugin* p, const clap_istream* stream) { return self(p).load(stream); }};
    static const clap_plugin_latency latency{
        [](const clap_plugin* p) -> std::uint32_t { return self(p).instance_->latency(); }};
    static const clap_plugin_gui gui{
        [](const clap_plugin* p, const char* api, bool floating) {
          return self(p).instance_->editor() && !floating && api && std::strcmp(api, CLAP_WINDOW_API_X11) == 0;
        },
        [](const clap_plugin* p, const char** api, bool* floating) {
          if (!self(p).instance_->editor()) return false;
          if (api) *api = CLAP_WINDOW_API_X11;
          if (floating) *floating = false;
          return true;
        },
        [](const clap_plugin* p, const char* api, bool floating) {
          auto& s = self(p);
          if (!s.instance_->editor() || floating || !api || std::strcmp(api, CLAP_WINDOW_API_X11) != 0) return false;
          if (!s.instance_->editor()->ready()) return false;
          s.gui_created_ = true;
          return true;
        },
        [](const clap_plugin* p) {
          auto& s = self(p);
          s.editor_handle_.reset();
          s.gui_created_ = false;
        },
        [](const clap_plugin* p, double scale) {
          Editor* e = self(p).instance_->editor();
          return e && e->set_scale(float(scale));
        },
        [](const clap_plugin* p, std::uint32_t* w, std::uint32_t* h) {
          Editor* e = self(p).instance_->editor();
          if (!e || !w || !h) return false;
          Size s = e->size();
          *w = s.width;
          *h = s.height;
          return true;
        },
        [](const clap_plugin* p) {
          Editor* e = self(p).instance_->editor();
          return e && e->can_resize();
        },
        [](const clap_plugin* p, clap_gui_resize_hints* hints) {
          Editor* e = self(p).instance_->editor();
          if (!e || !hints) return false;
          hints->can_resize_horizontally = hints->can_resize_vertically = e->can_resize();
          hints->preserve_aspect_ratio = false;
          hints->aspect_ratio_width = hints->aspect_ratio_height = 1;
          return true;
        },
        [](const clap_plugin* p, std::uint32_t* w, std::uint32_t* h) {
          Editor* e = self(p).instance_->editor();
          if (!e || !w || !h || !e->can_resize()) return false;
          Size s = e->adjust_size({std::max<std::uint32_t>(*w, 1), std::max<std::uint32_t>(*h, 1)});
          *w = s.width;
          *h = s.height;
          return true;
        },
        [](const clap_plugin* p, std::uint32_t w, std::uint32_t h) {
          Editor* e = self(p).instance_->editor();
          return e && e->set_size({w, h});
        },
        [](const clap_plugin* p, const clap_window* window) { return self(p).set_parent(window); },
        [](const clap_plugin*, const clap_window*) { return false; },
        [](const clap_plugin*, const char*) {},
        [](const clap_plugin* p) { return self(p).editor_handle_ != nullptr; },
        [](const clap_plugin* p) { return self(p).editor_handle_ != nullptr; }};
    static const clap_plugin_render render{
        [](const clap_plugin*) { return false; },
        [](const clap_plugin* p, clap_plugin_render_mode mode) {
          if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE) return false;
          self(p).instance_->set_offline(mode == CLAP_RENDER_OFFLINE);
          return true;
        }};
    static const clap_plugin_timer_support timer{
        [](const clap_plugin* p, clap_id id) { self(p).run_loop_.fire_timer(id); }};
    static const clap_plugin_posix_fd_support fd{
        [](const clap_plugin* p, int descriptor_fd, std::uint32_t) { self(p).run_loop_.fire_fd(descriptor_fd); }};

    if (!id) return nullptr;
    const Layout& l = instance_ ? instance_->product().layout : tramsel_plugin_product().layout;
    if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS)) return &audio_ports;
    if (!std::strcmp(id, CLAP_EXT_NOTE_PORTS)) return l.note_input ? &note_ports : nullptr;
    if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &params;
    if (!std::strcmp(id, CLAP_EXT_STATE)) return &state;
    if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &latency;
    if (!std::strcmp(id, CLAP_EXT_RENDER)) return instance_ ? &render : nullptr;
    if (!std::strcmp(id, CLAP_EXT_GUI)) return instance_ && instance_->editor() ? &gui : nullptr;
    if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &timer;
    if (!std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT)) return &fd;
    return nullptr;
  }

  bool param_info(std::uint32_t index, clap_param_info* info) {
    if (!info || index >= instance_->params().size()) return false;
    const Param& p = *instance_->params()[index];
    std::memset(info, 0, sizeof *info);
    info->id = instance_->host_id(index);
    info->flags = CLAP_PARAM_IS_AUTOMATABLE;
    if (p.spec().kind != ParamKind::Float) info->flags |= CLAP_PARAM_IS_STEPPED;
    info->cookie = nullptr;
    copy_text(info->name, CLAP_NAME_SIZE, p.spec().name);
    copy_text(info->module, CLAP_PATH_SIZE, "");
    info->min_value = p.spec().min;
    info->max_value = p.spec().max;
    info->default_value = p.spec().default_value;
    return true;
  }

  // One host event to the layer's form; false for kinds the layer ignores.
  bool convert(const clap_event_header* h, std::uint32_t frames) {
    if (h->space_id != CLAP_CORE_EVENT_SPACE_ID) return false;
    std::uint32_t at = frames ? std::min(h->time, frames - 1) : 0;
    auto push = [&](NoteEvent e) {
      e.offset = at;
      if (events_.size() < Instance::kMaxEvents) events_.push_back(e);
    };
    switch (h->type) {
      case CLAP_EVENT_NOTE_ON:
      case CLAP_EVENT_NOTE_OFF:
      case CLAP_EVENT_NOTE_CHOKE: {
        if (h->size < sizeof(clap_event_note)) return false;
        auto* n = reinterpret_cast<const clap_event_note*>(h);
        NoteEvent e;
        e.kind = h->type == CLAP_EVENT_NOTE_ON    ? NoteEvent::Kind::NoteOn
                 : h->type == CLAP_EVENT_NOTE_OFF ? NoteEvent::Kind::NoteOff
                                                  : NoteEvent::Kind::Choke;
        e.channel = std::uint8_t(n->channel >= 0 && n->channel < 16 ? n->channel : 0);
        if (n->key < 0 || n->key > 127) {
          if (e.kind == NoteEvent::Kind::NoteOn) return false;
          e.all_notes = true;
        } else {
          e.number = std::uint8_t(n->key);
        }
        double v = std::isfinite(n->velocity) ? n->velocity : 0.0;
        e.value = float(std::clamp(v, 0.0, 1.0));
        if (e.kind == NoteEvent::Kind::NoteOn && e.value <= 0) e.kind = NoteEvent::Kind::NoteOff;
        push(e);
        return true;
      }
      case CLAP_EVENT_MIDI: {
        if (h->size < sizeof(clap_event_midi)) return false;
        auto* m = reinterpret_cast<const clap_event_midi*>(h);
        NoteEvent e;
        if (midi_to_event(m->data[0], m->data[1], m->data[2], e)) push(e);
        return true;
      }
      case CLAP_EVENT_PARAM_VALUE: {
        if (h->size < sizeof(clap_event_param_value)) return false;
        auto* pv = reinterpret_cast<const clap_event_param_value*>(h);
        // Values for one note, key or channel do not exist here.
        if (pv->note_id >= 0 || pv->key >= 0 || pv->channel >= 0) return false;
        int index = instance_->index_of(pv->param_id);
        if (index < 0 || !std::isfinite(pv->value)) return false;
        if (changes_.size() < Instance::kMaxEvents) changes_.push_back({at, std::uint32_t(index), pv->value});
        return true;
      }
      default: return false;
    }
  }

  clap_process_status process(const clap_process* proc) {
    if (!proc) return CLAP_PROCESS_ERROR;
    events_.clear();
    changes_.clear();
    if (proc->in_events) {
      std::uint32_t n = proc->in_events->size(proc->in_events);
      for (std::uint32_t i = 0; i < n; ++i)
        if (const clap_event_header* h = proc->in_events->get(proc->in_events, i)) convert(h, proc->frames_count);
    }
    // Events of a list are in time order; keep them so when a host is loose.
    sort_by_offset(changes_.data(), changes_.size());
    sort_by_offset(events_.data(), events_.size());

    HostBlock block;
    const Layout& layout = instance_->product().layout;
    if (layout.audio_inputs && proc->audio_inputs_count > 0 && proc->audio_inputs[0].data32) {
      block.buffers.inputs = proc->audio_inputs[0].data32;
      block.buffers.input_channels = proc->audio_inputs[0].channel_count;
    }
    if (proc->audio_outputs_count > 0 && proc->audio_outputs[0].data32) {
      block.buffers.outputs = proc->audio_outputs[0].data32;
      block.buffers.output_channels = proc->audio_outputs[0].channel_count;
      proc->audio_outputs[0].constant_mask = 0;
    }
    block.buffers.frames = proc->frames_count;
    block.events = events_;
    block.changes = changes_;
    if (const clap_event_transport* t = proc->transport) {
      block.transport.playing = (t->flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
      block.transport.tempo_known = (t->flags & CLAP_TRANSPORT_HAS_TEMPO) != 0 && std::isfinite(t->tempo);
      block.transport.tempo = t->tempo;
      if (t->flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) {
        block.transport.position_known = true;
        block.transport.position_beats = double(t->song_pos_beats) / double(CLAP_BEATTIME_FACTOR);
      } else if ((t->flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) && block.transport.tempo_known) {
        block.transport.position_known = true;
        block.transport.position_beats =
            double(t->song_pos_seconds) / double(CLAP_SECTIME_FACTOR) / 60.0 * block.transport.tempo;
      }
    }
    instance_->process(block);
    push_outgoing(proc->out_events);
    if (instance_->take_params_touched() && host_->request_callback) host_->request_callback(host_);
    return CLAP_PROCESS_CONTINUE;
  }

  // Parameter values outside processing.
  void flush(const clap_input_events* in, const clap_output_events* out) {
    bool any = false;
    if (in) {
      std::uint32_t n = in->size(in);
      for (std::uint32_t i = 0; i < n; ++i) {
        const clap_event_header* h = in->get(in, i);
        if (!h || h->space_id != CLAP_CORE_EVENT_SPACE_ID || h->type != CLAP_EVENT_PARAM_VALUE ||
            h->size < sizeof(clap_event_param_value))
          continue;
        auto* pv = reinterpret_cast<const clap_event_param_value*>(h);
        int index = instance_->index_of(pv->param_id);
        if (index < 0 || !std::isfinite(pv->value) || pv->note_id >= 0 || pv->key >= 0 || pv->channel >= 0) continue;
        instance_->set_param_plain(std::size_t(index), pv->value);
        any = true;
      }
    }
    push_outgoing(out);
    if (any && host_->request_callback) host_->request_callback(host_);
  }

  void queue_edit(OutgoingEdit::Kind kind, const Param& p, double value) {
    clap_id id = CLAP_INVALID_ID;
    for (std::size_t i = 0; i < instance_->params().size(); ++i)
      if (instance_->params()[i] == &p) id = instance_->host_id(i);
    if (id == CLAP_INVALID_ID) return;
    {
      std::lock_guard lock(outgoing_lock_);
      if (outgoing_.size() < 1024) outgoing_.push_back({kind, id, value});
    }
    if (host_params_ && host_params_->request_flush) host_params_->request_flush(host_);
  }

  // Called on the audio thread or in a flush: the lock is only tried.
  void push_outgoing(const clap_output_events* out) {
    if (!out || !out->try_push) return;
    {
      std::unique_lock lock(outgoing_lock_, std::try_to_lock);
      if (!lock.owns_lock() || outgoing_.empty()) return;
      outgoing_audio_.swap(outgoing_);
    }
    for (const OutgoingEdit& e : outgoing_audio_) {
      if (e.kind == OutgoingEdit::Kind::Value) {
        clap_event_param_value ev{};
        ev.header = {sizeof ev, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        ev.param_id = e.id;
        ev.note_id = -1;
        ev.port_index = ev.channel = ev.key = -1;
        ev.value = e.value;
        out->try_push(out, &ev.header);
      } else {
        clap_event_param_gesture ev{};
        std::uint16_t type = e.kind == OutgoingEdit::Kind::Begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
        ev.header = {sizeof ev, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
        ev.param_id = e.id;
        out->try_push(out, &ev.header);
      }
    }
    outgoing_audio_.clear();
  }

  void on_main_thread() {
    if (Editor* e = instance_->editor()) e->params_changed(nullptr);
  }

  bool save(const clap_ostream* stream) {
    if (!stream || !stream->write) return false;
    std::string bytes = instance_->save_state();
    std::size_t done = 0;
    while (done < bytes.size()) {
      std::int64_t n = stream->write(stream, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += std::size_t(n);
    }
    return true;
  }

  bool load(const clap_istream* stream) {
    if (!stream || !stream->read) return false;
    std::string bytes;
    char buf[65536];
    while (true) {
      std::int64_t n = stream->read(stream, buf, sizeof buf);
      if (n < 0) return false;
      if (n == 0) break;
      bytes.append(buf, std::size_t(n));
      if (bytes.size() > Instance::kMaxStateBytes) return false;
    }
    return instance_->load_state(bytes);
  }

  bool set_parent(const clap_window* window) {
    Editor* e = instance_->editor();
    if (!e || !gui_created_ || !window || !window->api || std::strcmp(window->api, CLAP_WINDOW_API_X11) != 0) return false;
    editor_handle_.reset();
    ParentWindow parent;
    parent.kind = ParentWindow::Kind::X11;
    parent.x11 = window->x11;
    editor_handle_ = e->open(parent, *this);
    return editor_handle_ != nullptr;
  }

  clap_plugin plugin_{};
  const clap_host* host_;
  const clap_host_params* host_params_ = nullptr;
  const clap_host_latency* host_latency_ = nullptr;
  const clap_host_gui* host_gui_ = nullptr;
  const clap_host_timer_support* host_timer_ = nullptr;
  const clap_host_posix_fd_support* host_fd_ = nullptr;
  const clap_host_state* host_state_ = nullptr;
  std::unique_ptr<Instance> instance_;
  std::uint32_t reported_latency_ = 0;
  std::vector<NoteEvent> events_;
  std::vector<ParamChange> changes_;
  std::mutex outgoing_lock_;
  std::vector<OutgoingEdit> outgoing_, outgoing_audio_;
  ClapRunLoop run_loop_;
  bool gui_created_ = false;
  std::shared_ptr<void> editor_handle_;
};

std::shared_ptr<void> ClapRunLoop::watch_fd(int fd, std::function<void()> on_ready) {
  const clap_host_posix_fd_support* ext = owner_.host_fd();
  if (!ext || !ext->register_fd || !ext->register_fd(owner_.host(), fd, CLAP_POSIX_FD_READ)) return nullptr;
  fds_[fd] = std::move(on_ready);
  return registration([this, fd, ext]() {
    ext->unregister_fd(owner_.host(), fd);
    fds_.erase(fd);
  });
}

std::shared_ptr<void> ClapRunLoop::every(std::uint32_t milliseconds, std::function<void()> on_tick) {
  const clap_host_timer_support* ext = owner_.host_timer();
  clap_id id = CLAP_INVALID_ID;
  if (!ext || !ext->register_timer || !ext->register_timer(owner_.host(), milliseconds, &id)) return nullptr;
  timers_[id] = std::move(on_tick);
  return registration([this, id, ext]() {
    ext->unregister_timer(owner_.host(), id);
    timers_.erase(id);
  });
}

void ClapRunLoop::fire_timer(clap_id id) {
  auto it = timers_.find(id);
  if (it != timers_.end()) {
    auto fn = it->second;  // the callback may unregister itself
    fn();
  }
}

void ClapRunLoop::fire_fd(int fd) {
  auto it = fds_.find(fd);
  if (it != fds_.end()) {
    auto fn = it->second;
    fn();
  }
}

// ---- entry and factory ---------------------------------------------------------

const clap_plugin_factory kFactory{
    [](const clap_plugin_factory*) -> std::uint32_t { return 1; },
    [](const clap_plugin_factory*, std::uint32_t index) -> const clap_plugin_descriptor* {
      return index == 0 ? descriptor() : nullptr;
    },
    [](const clap_plugin_factory*, const clap_host* host, const char* id) -> const clap_plugin* {
      if (!host || !id || std::strcmp(id, descriptor()->id) != 0) return nullptr;
      auto* p = new ClapPlugin(host);
      return p->table();
    }};

}  // namespace
}  // namespace tramsel::platform::plugin

extern "C" __attribute__((visibility("default"))) const tramsel::platform::plugin::clap::clap_plugin_entry clap_entry{
    {1, 2, 2},
    [](const char*) { return true; },
    // No thread of ours outlives the library, even one of an instance never destroyed.
    [] { tramsel::platform::plugin::stop_library_threads(); },
    [](const char* factory_id) -> const void* {
      if (factory_id && std::strcmp(factory_id, tramsel::platform::plugin::clap::CLAP_PLUGIN_FACTORY_ID) == 0)
        return &tramsel::platform::plugin::kFactory;
      return nullptr;
    }};

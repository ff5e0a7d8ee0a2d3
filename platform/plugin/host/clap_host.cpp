// The offline host's CLAP side: loads a ".clap" file through `clap_entry`
// and its plug-in factory, offers the host extensions a plug-in looks for,
// and turns blocks, MIDI, parameter changes, state and the editor into the
// interface's calls.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/plugin/abi/clap.h"
#include "platform/plugin/host/host_internal.h"

namespace tramsel::platform::plugin::host {
namespace {

using namespace clap;

// One event of a block in any of the kinds we send.
union AnyEvent {
  clap_event_header header;
  clap_event_note note;
  clap_event_midi midi;
  clap_event_param_value param;
};

class ClapHosted final : public HostedPlugin {
 public:
  ~ClapHosted() override {
    close_editor();
    if (plugin_) {
      if (active_) {
        plugin_->stop_processing(plugin_);
        plugin_->deactivate(plugin_);
      }
      plugin_->destroy(plugin_);
    }
    if (entry_ && entry_started_) entry_->deinit();
    if (lib_) dlclose(lib_);
  }

  bool open(const std::string& path, std::string& error) {
    lib_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib_) return fail(error, std::string("cannot load ") + path + ": " + dlerror());
    entry_ = static_cast<const clap_plugin_entry*>(dlsym(lib_, "clap_entry"));
    if (!entry_) return fail(error, path + " has no clap_entry");
    if (!entry_->init(path.c_str())) return fail(error, "the plug-in's entry refused to start");
    entry_started_ = true;
    auto* factory = static_cast<const clap_plugin_factory*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory || factory->get_plugin_count(factory) == 0) return fail(error, "the plug-in file offers no plug-in");
    const clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, 0);
    if (!d || !d->id) return fail(error, "the plug-in file has no descriptor");
    info_.api = "clap";
    info_.id = d->id;
    auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
    info_.name = text(d->name);
    info_.vendor = text(d->vendor);
    info_.version = text(d->version);
    info_.url = text(d->url);
    info_.manual_url = text(d->manual_url);
    info_.support_url = d->support_url ? d->support_url : "null";
    info_.description = text(d->description);
    for (const char* const* f = d->features; f && *f; ++f) info_.features.push_back(*f);

    host_.clap_version = {1, 2, 2};
    host_.host_data = this;
    host_.name = "Tramsel render";
    host_.vendor = "Tramsel";
    host_.url = "";
    host_.version = "1";
    host_.get_extension = [](const clap_host* h, const char* id) { return self(h).host_extension(id); };
    host_.request_restart = [](const clap_host*) {};
    host_.request_process = [](const clap_host*) {};
    host_.request_callback = [](const clap_host* h) { self(h).callback_wanted_ = true; };
    plugin_ = factory->create_plugin(factory, &host_, d->id);
    if (!plugin_) return fail(error, "the factory did not create the plug-in");
    if (!plugin_->init(plugin_)) return fail(error, "the plug-in did not start");
    params_ = static_cast<const clap_plugin_params*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
    state_ = static_cast<const clap_plugin_state*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
    latency_ = static_cast<const clap_plugin_latency*>(plugin_->get_extension(plugin_, CLAP_EXT_LATENCY));
    gui_ = static_cast<const clap_plugin_gui*>(plugin_->get_extension(plugin_, CLAP_EXT_GUI));
    timer_ = static_cast<const clap_plugin_timer_support*>(plugin_->get_extension(plugin_, CLAP_EXT_TIMER_SUPPORT));
    fd_ = static_cast<const clap_plugin_posix_fd_support*>(plugin_->get_extension(plugin_, CLAP_EXT_POSIX_FD_SUPPORT));
    if (auto* ports = static_cast<const clap_plugin_audio_ports*>(plugin_->get_extension(plugin_, CLAP_EXT_AUDIO_PORTS))) {
      clap_audio_port_info pi{};
      if (ports->count(plugin_, true) > 0 && ports->get(plugin_, 0, true, &pi)) info_.audio_inputs = pi.channel_count;
      if (ports->count(plugin_, false) > 0 && ports->get(plugin_, 0, false, &pi)) info_.audio_outputs = pi.channel_count;
    }
    if (auto* notes = static_cast<const clap_plugin_note_ports*>(plugin_->get_extension(plugin_, CLAP_EXT_NOTE_PORTS)))
      info_.note_inputs = notes->count(plugin_, true);
    // This host renders offline, as the VST3 side says with kOffline.
    if (auto* render = static_cast<const clap_plugin_render*>(plugin_->get_extension(plugin_, CLAP_EXT_RENDER)))
      if (render->set) render->set(plugin_, CLAP_RENDER_OFFLINE);
    return true;
  }

  const PluginInfo& info() const override { return info_; }

  std::vector<HostParam> params() override {
    std::vector<HostParam> out;
    if (!params_) return out;
    std::uint32_t n = params_->count(plugin_);
    for (std::uint32_t i = 0; i < n; ++i) {
      clap_param_info pi{};
      if (!params_->get_info(plugin_, i, &pi)) continue;
      out.push_back({pi.id, pi.name, pi.min_value, pi.max_value, pi.default_value, (pi.flags & CLAP_PARAM_IS_STEPPED) != 0});
    }
    return out;
  }

  double param_value(std::uint32_t id) override {
    double v = 0;
    if (params_) params_->get_value(plugin_, id, &v);
    return v;
  }

  std::string param_text(std::uint32_t id, double plain) override {
    char buf[256] = {0};
    if (params_ && params_->value_to_text(plugin_, id, plain, buf, sizeof buf)) return buf;
    return {};
  }

  bool activate(double rate, std::uint32_t max_block) override {
    if (active_) deactivate();
    if (!plugin_->activate(plugin_, rate, 1, max_block)) return false;
    active_ = true;
    return plugin_->start_processing(plugin_);
  }

  void deactivate() override {
    if (!active_) return;
    plugin_->stop_processing(plugin_);
    plugin_->deactivate(plugin_);
    active_ = false;
  }

  void reset() override { plugin_->reset(plugin_); }
  std::uint32_t latency() override { return latency_ ? latency_->get(plugin_) : 0; }

  bool process(HostBlock& block) override {
    events_.clear();
    std::size_t e = 0, c = 0;
    // Merge MIDI and parameter changes in time order; at equal offsets the
    // parameter change goes first.
    while (e < block.events.size() || c < block.changes.size()) {
      AnyEvent ev{};
      if (c < block.changes.size() && (e >= block.events.size() || block.changes[c].offset <= block.events[e].offset)) {
        const HostParamChange& pc = block.changes[c++];
        ev.param.header = {sizeof(clap_event_param_value), pc.offset, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        ev.param.param_id = pc.id;
        ev.param.note_id = -1;
        ev.param.port_index = ev.param.channel = ev.param.key = -1;
        ev.param.value = pc.plain;
      } else {
        const HostEvent& m = block.events[e++];
        std::uint8_t kind = m.status & 0xF0;
        if (kind == 0x90 || kind == 0x80) {
          bool on = kind == 0x90 && m.data2 > 0;
          ev.note.header = {sizeof(clap_event_note), m.offset, CLAP_CORE_EVENT_SPACE_ID,
                            std::uint16_t(on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF), 0};
          ev.note.note_id = -1;
          ev.note.port_index = 0;
          ev.note.channel = m.status & 0x0F;
          ev.note.key = m.data1 & 0x7F;
          ev.note.velocity = double(m.data2 & 0x7F) / 127.0;
        } else {
          ev.midi.header = {sizeof(clap_event_midi), m.offset, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
          ev.midi.port_index = 0;
          ev.midi.data[0] = m.status;
          ev.midi.data[1] = m.data1;
          ev.midi.data[2] = m.data2;
        }
      }
      events_.push_back(ev);
    }
    clap_input_events in{this, [](const clap_input_events* l) { return std::uint32_t(static_cast<ClapHosted*>(l->ctx)->events_.size()); },
                         [](const clap_input_events* l, std::uint32_t i) -> const clap_event_header* {
                           auto& v = static_cast<ClapHosted*>(l->ctx)->events_;
                           return i < v.size() ? &v[i].header : nullptr;
                         }};
    clap_output_events out{this, [](const clap_output_events*, const clap_event_header*) { return true; }};
    clap_event_transport transport{};
    transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE |
                      CLAP_TRANSPORT_HAS_TIME_SIGNATURE | (block.transport.playing ? std::uint32_t(CLAP_TRANSPORT_IS_PLAYING) : 0u);
    transport.tempo = block.transport.tempo;
    transport.song_pos_beats = clap_beattime(block.transport.position_beats * double(CLAP_BEATTIME_FACTOR));
    transport.song_pos_seconds = clap_sectime(block.transport.position_seconds * double(CLAP_SECTIME_FACTOR));
    transport.tsig_num = 4;
    transport.tsig_denom = 4;
    clap_audio_buffer inputs{const_cast<float**>(block.inputs), nullptr, block.input_channels, 0, 0};
    clap_audio_buffer outputs{const_cast<float**>(block.outputs), nullptr, block.output_channels, 0, 0};
    clap_process p{};
    p.steady_time = steady_;
    p.frames_count = block.frames;
    p.transport = &transport;
    p.audio_inputs = block.input_channels ? &inputs : nullptr;
    p.audio_inputs_count = block.input_channels ? 1 : 0;
    p.audio_outputs = &outputs;
    p.audio_outputs_count = 1;
    p.in_events = &in;
    p.out_events = &out;
    steady_ += block.frames;
    if (process_hook) process_hook(true);
    clap_process_status status = plugin_->process(plugin_, &p);
    if (process_hook) process_hook(false);
    return status != CLAP_PROCESS_ERROR;
  }

  bool save_state(std::string& out) override {
    if (!state_) return false;
    out.clear();
    clap_ostream s{&out, [](const clap_ostream* st, const void* buf, std::uint64_t size) -> std::int64_t {
                     static_cast<std::string*>(st->ctx)->append(static_cast<const char*>(buf), size);
                     return std::int64_t(size);
                   }};
    return state_->save(plugin_, &s);
  }

  bool load_state(std::string_view bytes) override {
    if (!state_) return false;
    struct Reader {
      std::string_view data;
      std::size_t pos = 0;
    } r{bytes};
    clap_istream s{&r, [](const clap_istream* st, void* buf, std::uint64_t size) -> std::int64_t {
                     auto* rd = static_cast<Reader*>(st->ctx);
                     std::size_t n = std::min<std::uint64_t>(size, rd->data.size() - rd->pos);
                     std::memcpy(buf, rd->data.data() + rd->pos, n);
                     rd->pos += n;
                     return std::int64_t(n);
                   }};
    return state_->load(plugin_, &s);
  }

  void main_thread_tick() override {
    if (callback_wanted_.exchange(false)) plugin_->on_main_thread(plugin_);
    if (flush_wanted_.exchange(false) && params_ && !active_) {
      clap_input_events in{nullptr, [](const clap_input_events*) { return 0u; },
                           [](const clap_input_events*, std::uint32_t) -> const clap_event_header* { return nullptr; }};
      clap_output_events out{nullptr, [](const clap_output_events*, const clap_event_header*) { return true; }};
      params_->flush(plugin_, &in, &out);
    }
  }

  bool has_editor() override { return gui_ && gui_->is_api_supported(plugin_, CLAP_WINDOW_API_X11, false); }

  bool editor_size(std::uint32_t& w, std::uint32_t& h) override {
    if (!gui_) return false;
    if (!gui_open_ && !gui_->create(plugin_, CLAP_WINDOW_API_X11, false)) return false;
    bool ok = gui_->get_size(plugin_, &w, &h);
    if (!gui_open_) gui_->destroy(plugin_);
    return ok;
  }

  bool open_editor(unsigned long window) override {
    if (!has_editor()) return false;
    close_editor();
    if (!gui_->create(plugin_, CLAP_WINDOW_API_X11, false)) return false;
    gui_open_ = true;
    clap_window w{};
    w.api = CLAP_WINDOW_API_X11;
    w.x11 = window;
    if (!gui_->set_parent(plugin_, &w)) return false;
    gui_->show(plugin_);
    return true;
  }

  void close_editor() override {
    if (gui_ && gui_open_) {
      gui_->hide(plugin_);
      gui_->destroy(plugin_);
    }
    gui_open_ = false;
  }

  void pump(int ms) override {
    main_thread_tick();
    loop_.pump(ms);
    main_thread_tick();
  }

 private:
  static ClapHosted& self(const clap_host* h) { return *static_cast<ClapHosted*>(h->host_data); }

  const void* host_extension(const char* id) {
    static const clap_host_params params{
        [](const clap_host*, std::uint32_t) {}, [](const clap_host*, clap_id, std::uint32_t) {},
        [](const clap_host* h) { self(h).flush_wanted_ = true; }};
    static const clap_host_latency latency{[](const clap_host*) {}};
    static const clap_host_state state{[](const clap_host*) {}};
    static const clap_host_gui gui{[](const clap_host*) {},
                                   [](const clap_host*, std::uint32_t, std::uint32_t) { return true; },
                                   [](const clap_host*) { return true; }, [](const clap_host*) { return true; },
                                   [](const clap_host*, bool) {}};
    static const clap_host_timer_support timer{
        [](const clap_host* h, std::uint32_t ms, clap_id* id) {
          auto& s = self(h);
          std::uint64_t token = 0;
          clap_id cid = s.next_timer_++;
          token = s.loop_.add_timer(ms, [&s, cid] {
            if (s.timer_) s.timer_->on_timer(s.plugin_, cid);
          });
          s.timers_.emplace_back(cid, token);
          if (id) *id = cid;
          return true;
        },
        [](const clap_host* h, clap_id id) {
          auto& s = self(h);
          for (auto it = s.timers_.begin(); it != s.timers_.end(); ++it)
            if (it->first == id) {
              s.loop_.remove(it->second);
              s.timers_.erase(it);
              return true;
            }
          return false;
        }};
    static const clap_host_posix_fd_support fd{
        [](const clap_host* h, int fd, std::uint32_t) {
          auto& s = self(h);
          std::uint64_t token = s.loop_.add_fd(fd, [&s, fd] {
            if (s.fd_) s.fd_->on_fd(s.plugin_, fd, CLAP_POSIX_FD_READ);
          });
          s.fds_.emplace_back(fd, token);
          return true;
        },
        [](const clap_host*, int, std::uint32_t) { return true; },
        [](const clap_host* h, int fd) {
          auto& s = self(h);
          for (auto it = s.fds_.begin(); it != s.fds_.end(); ++it)
            if (it->first == fd) {
              s.loop_.remove(it->second);
              s.fds_.erase(it);
              return true;
            }
          return false;
        }};
    static const clap_host_log log{[](const clap_host*, std::int32_t, const char* msg) {
      if (msg) std::fprintf(stderr, "plug-in: %s\n", msg);
    }};
    if (!id) return nullptr;
    if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &params;
    if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &latency;
    if (!std::strcmp(id, CLAP_EXT_STATE)) return &state;
    if (!std::strcmp(id, CLAP_EXT_GUI)) return &gui;
    if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &timer;
    if (!std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT)) return &fd;
    if (!std::strcmp(id, CLAP_EXT_LOG)) return &log;
    return nullptr;
  }

  static bool fail(std::string& error, std::string text) {
    error = std::move(text);
    return false;
  }

  void* lib_ = nullptr;
  const clap_plugin_entry* entry_ = nullptr;
  bool entry_started_ = false;
  clap_host host_{};
  const clap_plugin* plugin_ = nullptr;
  const clap_plugin_params* params_ = nullptr;
  const clap_plugin_state* state_ = nullptr;
  const clap_plugin_latency* latency_ = nullptr;
  const clap_plugin_gui* gui_ = nullptr;
  const clap_plugin_timer_support* timer_ = nullptr;
  const clap_plugin_posix_fd_support* fd_ = nullptr;
  PluginInfo info_;
  bool active_ = false;
  bool gui_open_ = false;
  std::int64_t steady_ = 0;
  std::vector<AnyEvent> events_;
  std::atomic<bool> callback_wanted_{false}, flush_wanted_{false};
  HostRunLoop loop_;
  clap_id next_timer_ = 1;
  std::vector<std::pair<clap_id, std::uint64_t>> timers_;
  std::vector<std::pair<int, std::uint64_t>> fds_;
};

}  // namespace

std::unique_ptr<HostedPlugin> load_clap(const std::string& path, std::string& error) {
  auto p = std::make_unique<ClapHosted>();
  if (!p->open(path, error)) return nullptr;
  return p;
}

}  // namespace tramsel::platform::plugin::host

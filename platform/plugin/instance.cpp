#include "platform/plugin/instance.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/json/json.h"

namespace tramsel::platform::plugin {

namespace json = base::json;

namespace {
constexpr const char* kStateFormat = "tramsel-plugin-state";
}

DenormalGuard::DenormalGuard() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }  // FTZ | DAZ
DenormalGuard::~DenormalGuard() { _mm_setcsr(saved_); }

void log_line(std::string_view prefix, std::string_view message) {
  std::string line;
  line.reserve(prefix.size() + message.size() + 1);
  line.append(prefix).append(message).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The context of one piece of a host block.
class Instance::Piece final : public ProcessContext {
 public:
  Piece(std::span<const NoteEvent> events, const Transport& transport, BackgroundWorker& worker,
        const std::shared_ptr<BackgroundTask>& task, bool offline)
      : events_(events), transport_(transport), worker_(worker), task_(task), offline_(offline) {}
  std::span<const NoteEvent> events() const override { return events_; }
  const Transport& transport() const override { return transport_; }
  bool schedule_background() override { return worker_.schedule(task_); }
  bool offline() const override { return offline_; }

 private:
  std::span<const NoteEvent> events_;
  const Transport& transport_;
  BackgroundWorker& worker_;
  const std::shared_ptr<BackgroundTask>& task_;
  bool offline_;
};

Instance::Instance(const Product& product, BackgroundWorker& worker) : product_(product), worker_(worker) {
  plugin_ = product_.create();
  params_ = plugin_->host_params();
  // Ids come from the text ids; the rare collision takes the next free number.
  for (Param* p : params_) {
    std::uint32_t id = host_param_id(p->id());
    while (std::find(host_ids_.begin(), host_ids_.end(), id) != host_ids_.end() || id >= 0x7F000000u)
      id = (id + 1) & 0x7EFFFFFFu;
    host_ids_.push_back(id);
  }
  editor_ = plugin_->new_editor();
  task_ = plugin_->background_task();
  piece_events_.reserve(kMaxEvents);
  worker_.attach();
}

Instance::~Instance() {
  editor_.reset();
  plugin_.reset();
  task_.reset();
  worker_.detach();
}

int Instance::index_of(std::uint32_t host_id) const {
  for (std::size_t i = 0; i < host_ids_.size(); ++i)
    if (host_ids_[i] == host_id) return int(i);
  return -1;
}

namespace {
class LatencyContext final : public InitContext {
 public:
  void set_latency(std::uint32_t samples) override { latency = samples; }
  std::uint32_t latency = 0;
};
}  // namespace

void Instance::activate(const BufferConfig& config) {
  std::lock_guard lock(lock_);
  config_ = config;
  LatencyContext ctx;
  ctx.latency = latency_.load();
  plugin_->initialize(config, ctx);
  latency_.store(ctx.latency);
  for (Param* p : params_) p->smoother().reset(config.sample_rate, p->spec().smoothing_ms, p->plain());
  {
    DenormalGuard guard;
    plugin_->reset();
  }
  active_.store(true);
}

void Instance::deactivate() {
  std::lock_guard lock(lock_);
  active_.store(false);
}

void Instance::reset() {
  // Hosts may reset from the audio thread: never wait there. A state load or
  // an activation holding the lock resets the plug-in itself.
  std::unique_lock lock(lock_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  DenormalGuard guard;
  plugin_->reset();
}

void Instance::set_param_plain(std::size_t index, double plain) {
  if (index < params_.size()) params_[index]->set_plain(plain);
}

ProcessStatus Instance::process(const HostBlock& block) {
  std::unique_lock lock(lock_, std::try_to_lock);
  const AudioBuffers& b = block.buffers;
  if (!lock.owns_lock() || !active_.load(std::memory_order_relaxed) || b.output_channels > kMaxChannels ||
      b.input_channels > kMaxChannels) {
    for (std::uint32_t c = 0; c < b.output_channels; ++c)
      if (b.outputs[c]) std::fill(b.outputs[c], b.outputs[c] + b.frames, 0.0f);
    // Values still land in the parameters, only the audio waits.
    for (const ParamChange& c : block.changes) set_param_plain(c.index, c.plain);
    return ProcessStatus::Normal;
  }
  DenormalGuard guard;
  std::size_t event_cursor = 0;
  std::size_t change = 0;
  std::uint32_t frames = b.frames;
  bool split = product_.layout.split_at_param_changes;
  std::uint32_t from = 0;
  if (!block.changes.empty()) params_touched_.store(true, std::memory_order_relaxed);
  auto apply = [&](const ParamChange& c) {
    if (c.index >= params_.size()) return;
    params_[c.index]->set_plain(c.plain);
    params_[c.index]->smoother().set_target(params_[c.index]->plain());
  };
  while (from < frames) {
    // Every change at or before `from` applies before the piece starts.
    while (change < block.changes.size() && (!split || block.changes[change].offset <= from))
      apply(block.changes[change++]);
    std::uint32_t to = frames;
    if (split && change < block.changes.size()) to = std::min(frames, std::max(block.changes[change].offset, from + 1));
    run_piece(block, from, to, event_cursor);
    from = to;
  }
  // Changes at or past the block's end (or of an empty block) still land.
  while (change < block.changes.size()) apply(block.changes[change++]);
  return ProcessStatus::Normal;
}

void Instance::run_piece(const HostBlock& block, std::uint32_t from, std::uint32_t to, std::size_t& event_cursor) {
  const AudioBuffers& b = block.buffers;
  piece_events_.clear();
  std::uint32_t last = b.frames ? b.frames - 1 : 0;
  while (event_cursor < block.events.size()) {
    NoteEvent e = block.events[event_cursor];
    std::uint32_t at = std::min(e.offset, last);
    if (at >= to && to < b.frames) break;
    if (piece_events_.size() < kMaxEvents) {
      e.offset = at - std::min(at, from);
      piece_events_.push_back(e);
    }
    ++event_cursor;
  }
  const float* ins[kMaxChannels];
  float* outs[kMaxChannels];
  for (std::uint32_t c = 0; c < b.input_channels; ++c) ins[c] = b.inputs[c] ? b.inputs[c] + from : nullptr;
  for (std::uint32_t c = 0; c < b.output_channels; ++c) outs[c] = b.outputs[c] ? b.outputs[c] + from : nullptr;
  AudioBuffers piece{ins, b.input_channels, outs, b.output_channels, to - from};
  Transport t = block.transport;
  if (t.position_known && t.tempo_known && from > 0 && config_.sample_rate > 0)
    t.position_beats += double(from) / double(config_.sample_rate) / 60.0 * t.tempo;
  Piece ctx(piece_events_, t, worker_, task_, offline());
  plugin_->process(piece, ctx);
}

std::string Instance::save_state() {
  json::Value root = json::Value::object();
  root.set("format", kStateFormat);
  root.set("id", product_.identity.clap_id);
  root.set("version", product_.identity.version);
  json::Value values = json::Value::object();
  for (Param* p : params_) values.set(p->id(), json::Value::from_f32(p->plain()));
  root.set("params", std::move(values));
  json::Value fields = json::Value::array();
  for (auto& [key, text] : plugin_->save_state_fields()) {
    json::Value pair = json::Value::array();
    pair.push_back(key);
    pair.push_back(text);
    fields.push_back(std::move(pair));
  }
  root.set("fields", std::move(fields));
  return json::write_compact(root);
}

bool Instance::load_state(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kMaxStateBytes) return false;
  auto parsed = json::parse(bytes);
  if (!parsed || !parsed->is_object()) return false;
  const json::Value& root = *parsed;
  const json::Value* format = root.find("format");
  const json::Value* id = root.find("id");
  const json::Value* values = root.find("params");
  const json::Value* fields = root.find("fields");
  if (!format || !format->is_string() || format->as_string() != kStateFormat) return false;
  if (!id || !id->is_string() || id->as_string() != product_.identity.clap_id) return false;
  if (values && !values->is_object()) return false;
  if (fields && !fields->is_array()) return false;
  StateFields loaded;
  if (fields) {
    for (const json::Value& pair : fields->as_array()) {
      if (!pair.is_array() || pair.size() != 2 || !pair.as_array()[0].is_string() || !pair.as_array()[1].is_string())
        return false;
      loaded.emplace_back(pair.as_array()[0].as_string(), pair.as_array()[1].as_string());
    }
  }
  {
    std::lock_guard lock(lock_);
    if (values) {
      for (Param* p : params_) {
        const json::Value* v = values->find(p->id());
        if (v && v->is_number() && std::isfinite(v->as_double())) p->set_plain(v->as_double());
      }
    }
    plugin_->load_state_fields(loaded);
    if (active_.load()) {
      LatencyContext ctx;
      ctx.latency = latency_.load();
      plugin_->initialize(config_, ctx);
      latency_.store(ctx.latency);
      for (Param* p : params_) p->smoother().reset(config_.sample_rate, p->spec().smoothing_ms, p->plain());
      DenormalGuard guard;
      plugin_->reset();
    }
  }
  if (editor_) editor_->params_changed(nullptr);
  return true;
}

}  // namespace tramsel::platform::plugin

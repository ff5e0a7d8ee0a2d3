#include "tonewright/plugin/src/lib/synth_plugin.h"

#include <algorithm>
#include <cmath>

#include "base/json/json.h"
#include "tonewright/app/bridge/engine_block.h"
#include "tonewright/app/bridge/patch_edit.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/plugin/src/lib/library_link.h"
#include "platform/plugin/editor_module.h"

namespace tonewright {

namespace pl = tramsel::platform::plugin;

// ---- retire lists and the hand-over record ---------------------------------------

RetireLists::RetireLists() {
  patches.reserve(kPatches);
  stacks.reserve(kStacks);
  gen_players.reserve(kGenPlayers);
  cls_players.reserve(kClsPlayers);
  engines.reserve(kEngines);
  slot_arrays.reserve(kSlotArrays);
  strings.reserve(kStrings);
}

bool RetireLists::empty() const {
  return patches.empty() && stacks.empty() && gen_players.empty() && cls_players.empty() && engines.empty() &&
         slot_arrays.empty() && strings.empty();
}

namespace {
template <class T>
void move_some(std::vector<T>& from, std::vector<T>& to, std::size_t capacity) {
  while (to.size() < capacity && !from.empty()) {
    to.push_back(std::move(from.back()));
    from.pop_back();
  }
}
}  // namespace

void flush_retired(RetireLists& local, RetireLists& shared) {
  move_some(local.patches, shared.patches, RetireLists::kPatches);
  move_some(local.stacks, shared.stacks, RetireLists::kStacks);
  move_some(local.gen_players, shared.gen_players, RetireLists::kGenPlayers);
  move_some(local.cls_players, shared.cls_players, RetireLists::kClsPlayers);
  move_some(local.engines, shared.engines, RetireLists::kEngines);
  move_some(local.slot_arrays, shared.slot_arrays, RetireLists::kSlotArrays);
  move_some(local.strings, shared.strings, RetireLists::kStrings);
}

AudioHandover::AudioHandover(std::shared_ptr<PluginShared> s, const std::array<float, kHostParams>& values)
    : shared(std::move(s)) {
  builder.host_values = values;
  for (std::size_t i = 0; i < kHostParams; ++i) snapshot[i].store(values[i]);
}

void swap_engine_task(AudioHandover& h) {
  // Everything the audio thread retired is freed when `retired` goes, with no lock held.
  RetireLists retired;
  {
    std::lock_guard lock(h.retire_lock);
    std::swap(retired, h.retired);
  }
  std::array<float, kHostParams> values{};
  for (std::size_t i = 0; i < kHostParams; ++i) values[i] = h.snapshot[i].load();
  std::unique_ptr<EngineSwap> swap;
  {
    std::lock_guard lock(h.builder_lock);
    RandomStreamsScope scope(&h.streams);
    swap = build_engine_swap(h.builder, *h.shared, false, values);
  }
  std::unique_ptr<EngineSwap> dropped;
  {
    std::lock_guard lock(h.pending_lock);
    dropped = std::move(h.pending);  // an unconsumed package: the newer one wins
    // The builder counts on what the dropped package brought: a new stack
    // (the newer blocks then apply to it) and string buffers go on in the newer one.
    if (dropped && swap) {
      if (dropped->stack && !swap->stack) swap->stack = std::move(dropped->stack);
      if (dropped->strings) {
        if (!swap->strings) {
          swap->strings = std::move(dropped->strings);
        } else {
          for (std::size_t i = 0; i < swap->strings->size() && i < dropped->strings->size(); ++i) {
            for (std::size_t k = 0; k < 8; ++k) {
              if ((*swap->strings)[i].slots[k].empty()) std::swap((*swap->strings)[i].slots[k], (*dropped->strings)[i].slots[k]);
            }
          }
        }
      }
    }
    h.pending = std::move(swap);
  }
}

namespace {

class SwapTask final : public pl::BackgroundTask {
 public:
  explicit SwapTask(std::shared_ptr<AudioHandover> h) : handover_(std::move(h)) {}
  void run() override { swap_engine_task(*handover_); }

 private:
  std::shared_ptr<AudioHandover> handover_;
};

GenerativePlayer* generative(Stack& s) { return static_cast<GenerativePlayer*>(s.generative_player.get()); }
ClassicalPlayer* classical(Stack& s) { return static_cast<ClassicalPlayer*>(s.classical_player.get()); }

}  // namespace

// ---- construction -------------------------------------------------------------------

SynthPlugin::SynthPlugin() {
  install_library_services();
  shared_ = std::make_shared<PluginShared>();
  std::array<float, kHostParams> values = shared_->params.values();
  handover_ = std::make_shared<AudioHandover>(shared_, values);
  task_ = std::make_shared<SwapTask>(handover_);
  WavetableCache empty;
  {
    RandomStreamsScope scope(&handover_->streams);
    stack_ = new_engine_state(engine_patch_from_params(synth_params_default(), 48000, empty), 1.0f);
  }
  fresh_rack_ = pristine_fx_rack(sample_rate_);
  last_host_ = values;
  rebuild_engine_now(true);
}

SynthPlugin::~SynthPlugin() = default;

std::vector<pl::Param*> SynthPlugin::host_params() { return shared_->params.host_param_list(); }

// A host may save between moving a parameter and the background task writing
// the move into the document; the saved document then gets the move too, so
// it sounds as its saved parameter values say once restored.
pl::StateFields SynthPlugin::save_state_fields() {
  pl::StateFields fields = shared_->save_state_fields();
  std::array<float, kHostParams> values = shared_->params.values();
  std::lock_guard lock(handover_->builder_lock);
  const SwapBuilder& b = handover_->builder;
  if (!b.doc || shared_->patch.generation() != b.patch_gen_seen) return fields;
  std::optional<SynthParams> doc;
  for (std::size_t i = 0; i < kHostParams; ++i) {
    if (std::fabs(values[i] - b.host_values[i]) <= 0.000001f) continue;
    if (!doc) doc = *b.doc;
    (void)set_param(*doc, PARAM_SPECS[i].patch_key, values[i]);
  }
  if (doc) {
    std::string quoted;
    tramsel::base::json::append_quoted(quoted, write_synth_params_compact(*doc));
    for (auto& [key, text] : fields)
      if (key == "patch") text = std::move(quoted);
  }
  return fields;
}

// The editor object is handed the shared state (editor/editor_entry.cpp).
std::unique_ptr<pl::Editor> SynthPlugin::new_editor() {
  return pl::module_editor(std::make_shared<std::shared_ptr<PluginShared>>(shared_));
}

// ---- retiring -------------------------------------------------------------------------

template <class T>
void SynthPlugin::retire(std::vector<T>& (*pick)(RetireLists&), std::size_t capacity, T object) {
  std::unique_lock lock(handover_->retire_lock, std::try_to_lock);
  if (lock.owns_lock()) {
    std::vector<T>& shared_list = pick(handover_->retired);
    if (shared_list.size() < capacity) {
      shared_list.push_back(std::move(object));
      return;
    }
  }
  pick(local_).push_back(std::move(object));  // grows only past its reserved room
}

void SynthPlugin::retire_stack(std::unique_ptr<Stack> s) {
  retire<std::unique_ptr<Stack>>([](RetireLists& r) -> auto& { return r.stacks; }, RetireLists::kStacks, std::move(s));
}

void SynthPlugin::retire_engine(std::unique_ptr<SynthEngine> e) {
  if (!e) return;
  retire<std::unique_ptr<SynthEngine>>([](RetireLists& r) -> auto& { return r.engines; }, RetireLists::kEngines,
                                       std::move(e));
}

// ---- installing a package ----------------------------------------------------------------

void SynthPlugin::install_engine_swap(std::unique_ptr<EngineSwap> pkg) {
  EngineSwap& p = *pkg;
  if (p.stack) {
    // The players go on without a break in the new stack.
    p.stack->generative_player = std::move(stack_->generative_player);
    p.stack->classical_player = std::move(stack_->classical_player);
    std::unique_ptr<Stack> old = std::move(stack_);
    stack_ = std::move(p.stack);
    retire_stack(std::move(old));
    last_cab_gen_ = 0xFFFFFFFFu;  // the user cabinet response goes to the new stack
  }
  if (p.gen_player) {
    std::unique_ptr<GenerativePlayer> old(static_cast<GenerativePlayer*>(stack_->generative_player.release()));
    stack_->generative_player = std::move(p.gen_player);
    if (old)
      retire<std::unique_ptr<GenerativePlayer>>([](RetireLists& r) -> auto& { return r.gen_players; },
                                                RetireLists::kGenPlayers, std::move(old));
  }
  if (p.gen_settings && generative(*stack_)) gen_apply_settings(*generative(*stack_), *p.gen_settings);
  if (p.cls_player) {
    std::unique_ptr<ClassicalPlayer> old(static_cast<ClassicalPlayer*>(stack_->classical_player.release()));
    stack_->classical_player = std::move(p.cls_player);
    if (old)
      retire<std::unique_ptr<ClassicalPlayer>>([](RetireLists& r) -> auto& { return r.cls_players; },
                                               RetireLists::kClsPlayers, std::move(old));
  }
  if (p.cls_settings && classical(*stack_)) cls_apply_settings(*classical(*stack_), *p.cls_settings);
  for (std::size_t i = 0; i < kGenLayers; ++i) {
    if (!p.gen_slots[i].changed) continue;
    if (GenerativePlayer* g = generative(*stack_)) retire_engine(gen_set_layer_patch(*g, i, std::move(p.gen_slots[i].engine)));
  }
  for (std::size_t i = 0; i < kClsSections; ++i) {
    if (!p.cls_slots[i].changed) continue;
    if (ClassicalPlayer* c = classical(*stack_)) retire_engine(cls_set_section_patch(*c, i, std::move(p.cls_slots[i].engine)));
  }
  if (p.instruments) {
    if (ClassicalPlayer* c = classical(*stack_)) {
      for (std::size_t i = 0; i < kClsInstrumentSlots; ++i)
        if ((*p.instruments)[i].changed) retire_engine(cls_set_instrument_patch(*c, i, std::move((*p.instruments)[i].engine)));
      shared_->cls_sound.installed(p.instruments_serial);
    }
    retire<std::unique_ptr<InstrumentSlots>>([](RetireLists& r) -> auto& { return r.slot_arrays; },
                                             RetireLists::kSlotArrays, std::move(p.instruments));
  }
  if (p.strings) {
    stack_adopt_strings(*stack_, *p.strings);
    retire<std::vector<VoiceStrings>>([](RetireLists& r) -> auto& { return r.strings; }, RetireLists::kStrings,
                                      std::move(*p.strings));
  }
  if (p.engine_blocks) {
    stack_apply_patch(*stack_, *p.engine_blocks);
    retire<std::vector<EnginePatch>>([](RetireLists& r) -> auto& { return r.patches; }, RetireLists::kPatches,
                                     std::move(*p.engine_blocks));
  }
  stack_->final_gain = p.final_gain;
  routing_ = p.routing;
  last_patch_gen_ = p.patch_generation;
}

void SynthPlugin::rebuild_engine_now(bool force) {
  std::array<float, kHostParams> values = shared_->params.values();
  std::unique_ptr<EngineSwap> pkg;
  {
    std::lock_guard lock(handover_->builder_lock);
    SwapBuilder& b = handover_->builder;
    if (std::fabs(b.sample_rate - sample_rate_) > 0.5f) {
      b.sample_rate = sample_rate_;
      b.wavetables.clear();
      b.gen_rate = 0;
    }
    RandomStreamsScope scope(&handover_->streams);
    pkg = build_engine_swap(b, *shared_, force, values);
  }
  last_host_ = values;
  install_engine_swap(std::move(pkg));
  local_ = RetireLists();
  RetireLists old;
  {
    std::lock_guard lock(handover_->retire_lock);
    std::swap(old, handover_->retired);
  }
}

// ---- lifecycle --------------------------------------------------------------------------

void SynthPlugin::initialize(const pl::BufferConfig& config, pl::InitContext& context) {
  sample_rate_ = config.sample_rate;
  shared_->ui.set_sample_rate(config.sample_rate);
  mono_.assign(config.max_block, 0.0f);
  // Every activation starts the instance's streams afresh, so the same state
  // renders the same sound in any instance.
  handover_->streams.restart();
  // The rate the engine block is built for (the bridge's rule), so the fresh
  // rack has the running racks' sizes.
  float block_rate = std::isfinite(sample_rate_) && sample_rate_ > 0 ? std::clamp(sample_rate_, 8000.0f, 768000.0f) : 48000.0f;
  fresh_rack_ = pristine_fx_rack(block_rate);
  rebuild_engine_now(true);
  context.set_latency(std::uint32_t(stack_->limiter.lookahead));
}

// A host's reset silences at once, effect tails included, allocating nothing.
void SynthPlugin::reset() {
  stack_reset(*stack_, *fresh_rack_);
  last_cab_gen_ = 0xFFFFFFFFu;  // the user cabinet response comes back with the next piece
}

// ---- processing ---------------------------------------------------------------------------

void SynthPlugin::watch(pl::ProcessContext& ctx) {
  std::uint32_t patch_gen = 0, gen_gen = 0, cls_gen = 0;
  if (!shared_->patch.try_generation(patch_gen) || !shared_->gen_music.try_generation(gen_gen) ||
      !shared_->cls_music.try_generation(cls_gen))
    return;
  std::array<float, kHostParams> values = shared_->params.values();
  bool change = patch_gen != last_patch_gen_ || gen_gen != last_gen_gen_ || cls_gen != last_cls_gen_;
  for (std::size_t i = 0; i < kHostParams && !change; ++i) change = std::fabs(values[i] - last_host_[i]) > 0.000001f;
  if (!change) return;
  for (std::size_t i = 0; i < kHostParams; ++i) handover_->snapshot[i].store(values[i], std::memory_order_relaxed);
  // A request the worker's full queue refuses is not recorded as sent, so the
  // next piece asks again instead of leaving the flag set for good.
  if (!ctx.schedule_background()) return;
  handover_->rebuild_requested = true;
  last_host_ = values;
  last_patch_gen_ = patch_gen;
  last_gen_gen_ = gen_gen;
  last_cls_gen_ = cls_gen;
}

void SynthPlugin::render_range(float* left, float* right, std::size_t from, std::size_t to) {
  if (to <= from) return;
  if (right) {
    stack_render(*stack_, left + from, right + from, to - from);
  } else {
    stack_render(*stack_, left + from, mono_.data() + from, to - from);
    for (std::size_t i = from; i < to; ++i) left[i] = 0.5f * (left[i] + mono_[i]);
  }
}

void SynthPlugin::handle_note_event(const pl::NoteEvent& e) {
  using K = pl::NoteEvent::Kind;
  bool mpe = routing_.mpe;
  bool unison = mpe ? false : routing_.unison;
  bool filtered = !mpe && routing_.filter && e.channel != routing_.channel;
  float v = std::isfinite(e.value) ? std::clamp(e.value, 0.0f, 1.0f) : 0.0f;
  std::uint32_t k = std::min<std::uint32_t>(255, std::uint32_t(std::lround(v * 127.0f)));
  float bend = std::clamp((e.value - 0.5f) * 2.0f, -1.0f, 1.0f);
  switch (e.kind) {
    case K::NoteOn:
      if (!filtered) stack_note_on_channel(*stack_, e.number, v, e.channel, unison);
      break;
    case K::NoteOff:
      if (filtered) break;
      if (e.all_notes)
        for (int n = 0; n < 128; ++n) stack_note_off_channel(*stack_, std::uint8_t(n), e.channel, unison);
      else
        stack_note_off_channel(*stack_, e.number, e.channel, unison);
      break;
    case K::Choke:
      if (e.all_notes) stack_all_notes_off(*stack_);
      else stack_note_off(*stack_, e.number);
      break;
    case K::PolyPressure:
      if (!filtered) stack_note_aftertouch(*stack_, e.number, v);
      break;
    case K::ChannelPressure:
      if (!filtered) stack_set_channel_pressure(*stack_, v);
      break;
    case K::PitchBend:
      if (mpe) stack_channel_expression(*stack_, e.channel, true, std::isfinite(bend) ? bend : 0.0f, false, 0);
      else if (!filtered) stack_set_pitch_bend(*stack_, std::isfinite(bend) ? bend : 0.0f);
      break;
    case K::Controller:
      if (filtered) break;
      stack_midi_cc(*stack_, e.number, k);
      if (mpe && e.number == 74) stack_channel_expression(*stack_, e.channel, false, 0, true, v);
      break;
  }
}

pl::ProcessStatus SynthPlugin::process(pl::AudioBuffers& buffers, pl::ProcessContext& ctx) {
  std::size_t n = buffers.frames;
  if (n == 0 || buffers.output_channels == 0 || !buffers.outputs[0]) return pl::ProcessStatus::Normal;
  RandomStreamsScope scope(&handover_->streams);

  {
    std::unique_ptr<EngineSwap> pkg;
    {
      std::unique_lock lock(handover_->pending_lock, std::try_to_lock);
      if (lock.owns_lock()) pkg = std::move(handover_->pending);
    }
    if (pkg) {
      install_engine_swap(std::move(pkg));
      handover_->rebuild_requested = false;
    }
  }
  if (!local_.empty()) {
    std::unique_lock lock(handover_->retire_lock, std::try_to_lock);
    if (lock.owns_lock()) flush_retired(local_, handover_->retired);
  }
  if (!handover_->rebuild_requested) watch(ctx);

  float* left = buffers.outputs[0];
  float* right = buffers.output_channels > 1 ? buffers.outputs[1] : nullptr;
  const pl::Transport& t = ctx.transport();
  // The host's transport is the MIDI clock: the parts that follow it (synced LFOs, the
  // arpeggiator, the sequencer, the synced delays) count in its tempo; the others, and
  // every part while the host gives none, in the patch's own.
  if (t.tempo_known && std::isfinite(t.tempo) && t.tempo > 0) stack_set_host_tempo(*stack_, float(t.tempo));
  if (GenerativePlayer* g = generative(*stack_)) {
    gen_set_transport(*g, t.playing, t.tempo_known, t.tempo, t.position_known, t.position_beats);
    g->play_request = shared_->gen_play.load(std::memory_order_relaxed);
    std::int32_t layer = shared_->gen_audition.exchange(-1);
    if (layer != -1) gen_audition_request(*g, std::uint32_t(layer));
  }
  if (ClassicalPlayer* c = classical(*stack_)) {
    cls_set_transport(*c, t.playing, t.tempo_known, t.tempo, t.position_known, t.position_beats);
    c->play_request = shared_->cls_play.load(std::memory_order_relaxed);
    std::int32_t bars;
    {
      std::lock_guard lock(shared_->cls_seek_lock);  // held by the panel for one addition only
      bars = shared_->cls_seek;
      shared_->cls_seek = 0;
    }
    if (bars != 0) cls_seek_accumulate(*c, bars);
  }
  shared_->ui.apply_cabinet(*stack_, last_cab_gen_);
  shared_->ui.apply_ui_changes(*stack_);

  if (!right && mono_.size() < n) mono_.resize(n, 0.0f);  // a host past its announced block size
  std::size_t p = 0;
  for (const pl::NoteEvent& e : ctx.events()) {
    std::size_t at = std::min<std::size_t>(e.offset, n);
    if (at > p) {
      render_range(left, right, p, at);
      p = at;
    }
    handle_note_event(e);
  }
  render_range(left, right, p, n);
  shared_->ui.publish_ui_link(*stack_, left, right, n);

  if (GenerativePlayer* g = generative(*stack_)) {
    std::unique_lock lock(shared_->gen_status_lock, std::try_to_lock);
    if (lock.owns_lock()) shared_->gen_status = gen_status(*g);
  }
  if (ClassicalPlayer* c = classical(*stack_)) {
    std::unique_lock lock(shared_->cls_status_lock, std::try_to_lock);
    if (lock.owns_lock()) shared_->cls_status = cls_status(*c);
  }
  return pl::ProcessStatus::Normal;
}

}  // namespace tonewright

#include "tonewright/engine/src/engine/engine.h"
#include "tonewright/engine/src/voice/random_streams.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "tonewright/engine/src/fx/dsp.h"
#include "tonewright/engine/src/tuning/tuning.h"

namespace tonewright {
namespace {

bool arp_or_seq(const SynthEngine& e) { return e.params.arp.enabled || e.params.seq.enabled; }

float clamp_velocity(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

float note_pitch(const SynthEngine& e, std::uint8_t note) {
  return tuned_pitch(note, e.params.tuningTable, e.params.tuningRoot, e.params.globalPitch, e.params.transpose);
}

void unmap_slot(SynthEngine& e, std::size_t slot) {
  for (std::int8_t& s : e.note_map) {
    if (s == static_cast<std::int8_t>(slot)) s = -1;
  }
}

std::size_t note_key(std::uint8_t note, std::uint8_t channel, bool per_channel) {
  return per_channel ? (note | (static_cast<std::size_t>(channel & 15) << 8)) : note;
}

// Takes the voice out of its slot: a sounding voice fades out over 4 ms from
// the tail list (the oldest tail voice makes room when it is full).
void take_out(SynthEngine& e, std::size_t slot) {
  Voice& v = e.voices[slot];
  if (!voice_is_free(v)) {
    if (!(v.fadeStep > 0)) {
      v.fadeStep = 1.0f / std::max(0.004f * v.sampleRate, 1.0f);
      voice_release(v);
    }
    std::size_t storage;
    if (e.tail_count == kTailVoices) {
      storage = e.tail_order[0];
      for (std::size_t i = 1; i < e.tail_count; ++i) e.tail_order[i - 1] = e.tail_order[i];
      --e.tail_count;
    } else {
      storage = 0;
      while (e.tail_used[storage]) ++storage;
      e.tail_used[storage] = true;
    }
    std::swap(e.voices[slot], e.tail_storage[storage]);
    e.tail_order[e.tail_count++] = static_cast<std::uint8_t>(storage);
  }
  voice_mark_free(e.voices[slot]);
}

void release_note_voices(SynthEngine& e, std::uint8_t note) {
  for (std::size_t ch = 0; ch < 16; ++ch) {
    std::int8_t s = e.note_map[note | (ch << 8)];
    if (s >= 0 && !voice_is_free(e.voices[static_cast<std::size_t>(s)]))
      voice_release(e.voices[static_cast<std::size_t>(s)]);
  }
}

void retune_legato(SynthEngine& e, std::size_t slot, std::uint8_t note, std::uint8_t channel, std::size_t key) {
  Voice& v = e.voices[slot];
  float P = note_pitch(e, note);
  float heard = v.notePitch + v.glideOffset;
  v.notePitch = P;
  v.keyNote = P;
  for (OscSlot& o : v.oscs) o.phaseInc = voice_osc_increment(o, P, v.sampleRate);
  if (e.params.glide > 0.0005f) {
    v.glideDecay = std::exp(-3.0f / (e.params.glide * e.params.sampleRate));
    v.glideOffset = heard - P;
  } else {
    v.glideOffset = 0;
  }
  v.note = note;
  v.channel = channel & 15;
  v.seqMod = e.seq_mod_value;
  unmap_slot(e, slot);
  e.note_map[key] = static_cast<std::int8_t>(slot);
  e.last_pitch = P;
  e.last_pitch_valid = true;
}

std::optional<std::size_t> first_live(const SynthEngine& e) {
  for (std::size_t i = 0; i < e.pool_size; ++i) {
    if (voice_live(e.voices[i])) return i;
  }
  return std::nullopt;
}

bool mono_note_off(SynthEngine& e, std::uint8_t note, std::uint8_t channel, bool per_channel) {
  if (e.mono_stack.empty()) return false;
  for (std::size_t i = e.mono_stack.size(); i-- > 0;) {
    auto [n, c] = e.mono_stack[i];
    if (n == note && (!per_channel || c == (channel & 15))) e.mono_stack.erase(i);
  }
  if (e.mono_stack.empty()) return false;
  auto live = first_live(e);
  if (!live || e.voices[*live].note != note) return false;
  auto [n, c] = e.mono_stack[e.mono_stack.size() - 1];
  retune_legato(e, *live, n, c, note_key(n, c, per_channel));
  return true;
}

// Starts an arpeggiator or sequencer note with its release `gate` samples on.
// When the release queue is full the new note is dropped: a note started
// without a release would hang.
void start_gated(SynthEngine& e, std::uint8_t note, float velocity, std::uint64_t gate) {
  bool queued = false;
  for (std::size_t i = e.pending_note_offs.size(); i-- > 0;) {
    if (e.pending_note_offs[i].note == note) {
      e.pending_note_offs.erase(i);
      queued = true;
    }
  }
  if (!queued && e.pending_note_offs.full()) return;
  engine_start_voice(e, note, velocity, 0, false);
  e.pending_note_offs.push({note, std::max<std::uint64_t>(gate, 1)});
}

void process_events(SynthEngine& e, std::uint64_t elapsed) {
  // 1. Releases that fall due.
  for (std::size_t i = 0; i < e.pending_note_offs.size();) {
    PendingNoteOff& off = e.pending_note_offs[i];
    off.remaining = off.remaining > elapsed ? off.remaining - elapsed : 0;
    if (off.remaining == 0) {
      std::uint8_t note = off.note;
      e.pending_note_offs.erase(i);
      release_note_voices(e, note);
    } else {
      ++i;
    }
  }
  // 2. Ratchet repeats.
  for (std::size_t i = 0; i < e.scheduled_note_ons.size();) {
    ScheduledNoteOn& s = e.scheduled_note_ons[i];
    if (s.remaining > elapsed) {
      s.remaining -= elapsed;
      ++i;
      continue;
    }
    ScheduledNoteOn due = s;
    e.scheduled_note_ons.swap_remove(i);
    start_gated(e, due.note, due.velocity, due.gate);
  }
  if (e.params.seq.enabled) {
    e.seq_scratch.clear();
    sequencer_advance(e.seq, elapsed, e.params.sampleRate, e.seq_scratch);
    for (const SeqNoteEvent& ev : e.seq_scratch) e.pending_seq_events.push(ev);
    e.seq_due.clear();
    for (std::size_t i = 0; i < e.pending_seq_events.size();) {
      SeqNoteEvent& ev = e.pending_seq_events[i];
      if (ev.start > elapsed) {
        ev.start -= elapsed;
        ++i;
        continue;
      }
      e.seq_due.push(ev);
      e.pending_seq_events.swap_remove(i);
    }
    // Stable insertion sort by start time: std::stable_sort may allocate.
    for (std::size_t i = 1; i < e.seq_due.size(); ++i) {
      SeqNoteEvent ev = e.seq_due[i];
      std::size_t j = i;
      for (; j > 0 && e.seq_due[j - 1].start > ev.start; --j) e.seq_due[j] = e.seq_due[j - 1];
      e.seq_due[j] = ev;
    }
    for (const SeqNoteEvent& ev : e.seq_due) {
      e.seq_mod_value = ev.mod;
      start_gated(e, ev.note, std::max(ev.velocity, 0.01f), ev.gate);
      e.seq_mod_value = 0;
    }
  } else if (e.params.arp.enabled) {
    e.pending_seq_events.clear();
    e.arp_events.clear();
    arp_advance(e.arp, elapsed, e.arp_events);
    for (const ArpStepEvent& ev : e.arp_events) {
      float v = ev.velocity > 0 ? ev.velocity : 0.8f;
      for (std::uint8_t k = 0; k < ev.count; ++k) {
        std::uint8_t note = ev.notes[k];
        start_gated(e, note, v, ev.gate);
        // A full queue drops the newest repeats.
        for (std::uint8_t j = 1; j < ev.ratchets; ++j) {
          e.scheduled_note_ons.push({std::max<std::uint64_t>(ev.interval, 1) * j, v, note, ev.gate});
        }
      }
    }
  } else {
    e.scheduled_note_ons.clear();
    e.pending_seq_events.clear();
  }
}

// The pool's voices, the SoundFont player, then the tail, each adding into the
// buffers in that order; the voices render together.
void render_voices(SynthEngine& e, float* left, float* right, std::size_t n) {
  if (!e.voice_batch) {
    for (std::size_t i = 0; i < e.pool_size; ++i) {
      Voice& v = e.voices[i];
      if (!voice_is_free(v)) voice_render(v, left, n, right, n, e.params.level);
    }
    if (e.soundfont_player) soundfont_player_render(*e.soundfont_player, left, right, n);
    for (std::size_t i = 0; i < e.tail_count; ++i) {
      Voice& v = e.tail_storage[e.tail_order[i]];
      if (!voice_finished(v)) voice_render(v, left, n, right, n, e.params.level);
    }
    return;
  }
  std::array<Voice*, kMaxPoolVoices + kTailVoices> list{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < e.pool_size; ++i) {
    Voice& v = e.voices[i];
    if (!voice_is_free(v)) list[count++] = &v;
  }
  if (e.soundfont_player) {
    voice_render_batch(*e.voice_batch, list.data(), count, left, right, n, e.params.level);
    soundfont_player_render(*e.soundfont_player, left, right, n);
    count = 0;
  }
  for (std::size_t i = 0; i < e.tail_count; ++i) {
    Voice& v = e.tail_storage[e.tail_order[i]];
    if (!voice_finished(v)) list[count++] = &v;
  }
  voice_render_batch(*e.voice_batch, list.data(), count, left, right, n, e.params.level);
}

// The rack's modulators, in its field order: six cycle fractions, then the
// rotor's two angles.
void set_rack_start_phases(rack::FxRack& rack, const std::array<float, 8>& u) {
  rack.chorus.classic.phase = u[0];
  rack.flanger.phase = u[1];
  rack.vibrato.phase = u[2];
  rack.wah.phase = u[3];
  rack.phaser.phase = u[4];
  rack.tremolo_phase = u[5];
  rack.rotary.cabinet_horn_angle = 6.2831853f * u[6];
  rack.rotary.cabinet_drum_angle = 6.2831853f * u[7];
}

void randomize_rack_phases(rack::FxRack& rack) {
  std::uint32_t s = engine_seed_counter().fetch_add(0x6D2B79F5u);
  auto now = std::chrono::system_clock::now().time_since_epoch();
  if (now.count() >= 0 && !scoped_random_streams()) {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(now);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now - secs);
    s ^= static_cast<std::uint32_t>(secs.count()) ^ static_cast<std::uint32_t>(nanos.count());
  }
  auto step = [](std::uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  std::uint32_t x = step(s) | 1u;
  std::array<float, 8> u{};
  for (float& value : u) {
    x = step(x);
    value = static_cast<float>(x * 0x1p-32);
  }
  set_rack_start_phases(rack, u);
}

// The rate of a synced LFO: its note value at the tempo it counts in.
float synced_lfo_rate(const SynthEngine& e, const LfoSettings& l) {
  const float tempo = std::max(engine_clock_tempo(e, l.midiTempo != 0), 1.0f);
  return 1.0f / std::max(note_division_seconds(l.div % 24, tempo), 0.0001f);
}

void apply_synced_lfo_rates(const SynthEngine& e, VoicePatch& view) {
  for (std::size_t i = 0; i < 5; ++i) {
    if (e.params.lfos[i].sync) view.lfos[i].rate = synced_lfo_rate(e, e.params.lfos[i]);
  }
}

// A synced LFO that follows the host keeps its note value when the host's
// tempo moves (or stops counting): sounding voices take the new rate at once,
// their phases running on.
void retime_synced_lfos(SynthEngine& e) {
  for (std::size_t i = 0; i < 5; ++i) {
    const LfoSettings& l = e.params.lfos[i];
    if (!l.sync) continue;
    const float rate = synced_lfo_rate(e, l);
    if (rate == e.voice_config.lfos[i].rate) continue;
    e.voice_config.lfos[i].rate = rate;
    for (std::size_t v = 0; v < e.pool_size; ++v) {
      if (!voice_is_free(e.voices[v])) e.voices[v].lfoRates[i] = std::clamp(rate, 0.0f, 200.0f);
    }
  }
}

// A string oscillator whose voices have no buffers is kept silent: making
// them here could allocate on the audio thread.
void keep_strings_reserved(const SynthEngine& e, VoicePatch& view) {
  for (std::size_t k = 0; k < 8; ++k) {
    OscSettings& o = view.oscs[k];
    if (o.special.kind == SpecialKind::Karplus && !((e.string_slots >> k) & 1u)) {
      o.special.kind = SpecialKind::None;
      o.on = false;
    }
  }
}

// The voice config for the next note or the sounding voices, from the block.
void rebuild_voice_config(SynthEngine& e) {
  voice_patch_rebuild(e.voice_config, e.params, e.shared_resources);
  keep_strings_reserved(e, e.voice_config);
  apply_synced_lfo_rates(e, e.voice_config);
}

void setup_soundfont_player(SynthEngine& e) {
  bool was = e.use_soundfont_player;
  e.use_soundfont_player = false;
  auto setup = soundfont_only_setup(e.params);
  SoundFontPlayer* player = e.soundfont_player.get();
  if (setup && player && std::fabs(player->sampleRate - e.params.sampleRate) <= 0.5f) {
    for (std::size_t i = 0; i < player->voices.size() && i < player->held.size(); ++i) {
      SoundFontVoice& v = player->voices[i];
      if (v.preset != setup->preset) {
        v.preset = setup->preset;
        v.zoneCount = 0;
        player->held[i].first = 0;
      }
    }
    player->gainLeft = setup->gainLeft;
    player->gainRight = setup->gainRight;
    player->level = setup->gain;
    player->transpose = setup->tune;
    e.use_soundfont_player = true;
  }
  if (was && !e.use_soundfont_player && player) {
    for (SoundFontVoice& v : player->voices) {
      if (!v.released) soundfont_voice_release(v);
    }
  }
}

}  // namespace

std::atomic<std::uint32_t>& engine_seed_counter() {
  if (RandomStreams* scoped = scoped_random_streams()) return scoped->seed;
  static std::atomic<std::uint32_t> counter{0x9E3779B9u};
  return counter;
}

float engine_tempo(const SynthEngine& e) {
  float t = e.params.arp.tempo;
  return std::isnan(t) ? 120.0f : std::clamp(t, 20.0f, 999.0f);
}

void engine_set_host_tempo(SynthEngine& e, float beats_per_minute) {
  e.host_tempo = beats_per_minute;
  e.samples_since_host_tempo = 0;
}

float engine_clock_tempo(const SynthEngine& e, bool follows_host) {
  const bool counts = std::isfinite(e.host_tempo) && e.host_tempo > 0 &&
                      static_cast<double>(e.samples_since_host_tempo) < 2.0 * e.params.sampleRate;
  return follows_host && counts ? std::clamp(e.host_tempo, 20.0f, 999.0f) : engine_tempo(e);
}

float engine_delay_tempo(const SynthEngine& e) { return engine_clock_tempo(e, e.params.fx.delayMidiTempo); }

std::optional<SoundFontOnlySetup> soundfont_only_setup(const EnginePatch& p) {
  const OscSettings& o1 = p.oscs[0];
  if (o1.special.kind != SpecialKind::SoundFont || !o1.special.soundfont || !(o1.level > 0) || !o1.on) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < 8; ++i) {
    if (p.oscs[i].on && p.oscs[i].level > 0) return std::nullopt;
  }
  for (const NoiseSettings& n : p.noise) {
    if (n.on && n.level > 0) return std::nullopt;
  }
  if (!p.dfilter.off || !p.afilter.off || p.arp.enabled || p.seq.enabled || p.mono) return std::nullopt;
  for (float c : p.tuningTable) {
    if (!(std::fabs(c) <= 0.000001f)) return std::nullopt;
  }
  if (o1.pitchMode != 0 || !(std::fabs(o1.keytrack - 1.0f) <= 0.001f) || !(o1.initialLevel >= 127.5f) ||
      !(std::fabs(o1.envLevel) <= 0.001f) || !(std::fabs(o1.velocity) <= 0.001f) || !(std::fabs(o1.polyat) <= 0.001f) ||
      o1.invert) {
    return std::nullopt;
  }
  const Envelope& env1 = p.envs[0];
  if (!(env1.delay <= 0.0001f) || !(env1.attack <= 0.003f) || !(env1.sustain >= 0.999f)) return std::nullopt;
  if (!(std::fabs(p.vca.lfo3Amount) <= 0.001f) || !(std::fabs(p.vca.velocityEnv) <= 0.001f) ||
      !(std::fabs(p.vca.polyat) <= 0.001f) || !(std::fabs(p.transpose) <= 0.0001f) || !(p.analog <= 0.0001f) ||
      !((p.particle.on ? p.particle.mix : 0.0f) <= 0.0001f)) {
    return std::nullopt;
  }
  for (const ModRoute& r : p.mods) {
    if (!(std::fabs(r.amount) >= 0.000001f) || r.dest >= kModDestCount) continue;
    bool bend = r.source == kSrcPitchBend;
    bool amplitude = r.source == kSrcEnv && r.sourceIndex == 0 && r.dest == kDstLevel;
    if (!bend && !amplitude) return std::nullopt;
  }
  for (const LfoSettings& l : p.lfos) {
    if (std::fabs(l.amount) > 0.000001f && (l.dest == 1 || l.dest == 4 || l.dest == 5)) return std::nullopt;
  }
  SoundFontOnlySetup s;
  s.preset = o1.special.soundfont;
  float theta = (std::clamp(o1.pan, -1.0f, 1.0f) + 1.0f) * 3.14159265f / 4.0f;
  s.gainLeft = 1.4142135f * std::cos(theta);
  s.gainRight = 1.4142135f * std::sin(theta);
  s.gain = 0.70710677f * o1.level * (p.vca.vcaLevel / 128.0f) * (p.vca.oscsLevel / 128.0f) * p.level;
  s.tune = o1.pitch + p.globalPitch;
  return s;
}

SynthEngine engine_new(EnginePatch patch) {
  SynthEngine e;
  e.params = std::move(patch);
  const float rate = e.params.sampleRate;
  e.pool_size = std::clamp<std::size_t>(e.params.voices, 1, kMaxPoolVoices);
  e.fx_rack = rack::fx_rack_new(rate);
  if (e.params.lfoPhaseScatter) randomize_rack_phases(e.fx_rack);
  e.particle = particle_layer_new(rate, e.params.particle);
  e.arp = arp_state_new(e.params.arp, rate);
  e.arp_previous = e.params.arp;
  e.seq = seq_state_new();
  e.seq.settings = e.params.seq;
  e.seq.tempo = engine_tempo(e);
  e.seq_was_enabled = e.params.seq.enabled;
  e.seq_previous_direction = e.params.seq.direction;
  e.shared_resources = basic_shape_tables_for_rate(rate);
  if (auto setup = soundfont_only_setup(e.params)) {
    e.soundfont_player = std::make_unique<SoundFontPlayer>(
        soundfont_player_new(setup->preset, std::clamp<std::uint64_t>(e.params.voices, 4, 64), rate));
    e.soundfont_player->gainLeft = setup->gainLeft;
    e.soundfont_player->gainRight = setup->gainRight;
    e.soundfont_player->level = setup->gain;
    e.soundfont_player->transpose = setup->tune;
    e.use_soundfont_player = true;
  }
  e.string_slots = engine_string_slots(e.params);
  e.voice_config = voice_patch_build(e.params, e.shared_resources);
  keep_strings_reserved(e, e.voice_config);
  e.voices.resize(kMaxPoolVoices);
  e.tail_storage.resize(kTailVoices);
  e.voice_batch = voice_batch_new();
  for (Voice& v : e.voices) {
    voice_reserve(v, rate, e.string_slots);
    voice_mark_free(v);
  }
  for (Voice& v : e.tail_storage) {
    voice_reserve(v, rate, e.string_slots);
    voice_mark_free(v);
  }
  e.note_map.assign(kNoteKeys, -1);
  return e;
}

std::uint8_t engine_string_slots(const EnginePatch& patch) {
  std::uint8_t slots = 0;
  for (std::size_t k = 0; k < 8; ++k) {
    // Patches keep OSC 7's model a string even while it is switched off.
    const OscSettings& o = patch.oscs[k];
    if (o.special.kind == SpecialKind::Karplus && o.on) slots |= static_cast<std::uint8_t>(1u << k);
  }
  return slots;
}

VoiceStrings engine_strings_new(float sample_rate, std::uint8_t slots) {
  VoiceStrings s;
  s.sample_rate = sample_rate;
  for (std::size_t k = 0; k < 8; ++k) {
    if (!((slots >> k) & 1u)) continue;
    s.slots[k].resize(kMaxPoolVoices + kTailVoices);
    for (KarplusString& string : s.slots[k]) karplus_reserve(string, sample_rate);
  }
  return s;
}

void engine_adopt_strings(SynthEngine& e, VoiceStrings& strings) {
  if (std::fabs(strings.sample_rate - e.params.sampleRate) > 0.5f) return;
  for (std::size_t k = 0; k < 8; ++k) {
    std::vector<KarplusString>& given = strings.slots[k];
    if (((e.string_slots >> k) & 1u) || given.size() != e.voices.size() + e.tail_storage.size()) continue;
    std::size_t i = 0;
    for (Voice& v : e.voices) std::swap(v.oscs[k].special.karplus, given[i++]);
    for (Voice& v : e.tail_storage) std::swap(v.oscs[k].special.karplus, given[i++]);
    e.string_slots |= static_cast<std::uint8_t>(1u << k);
  }
}

bool engine_sounding(const SynthEngine& e) {
  for (std::size_t i = 0; i < e.pool_size; ++i) {
    if (!voice_is_free(e.voices[i])) return true;
  }
  if (e.soundfont_player) {
    for (const SoundFontVoice& v : e.soundfont_player->voices) {
      if (soundfont_voice_sounding(v)) return true;
    }
  }
  return false;
}

void engine_render(SynthEngine& e, float* left, float* right, std::size_t n) {
  // Layers also render alone (the players' patch slots), not only inside a stack.
  fx::ScopedFlushDenormals denormals;
  e.samples_since_host_tempo =
      e.samples_since_host_tempo > ~std::uint64_t{0} - n ? ~std::uint64_t{0} : e.samples_since_host_tempo + n;
  retime_synced_lfos(e);
  if (arp_or_seq(e)) {
    ArpSettings a = e.params.arp;
    a.tempo = std::max(engine_clock_tempo(e, e.params.arp.midiTempo != 0), 1.0f);
    bool rebuild = a.mode != e.arp_previous.mode || a.octaveMode != e.arp_previous.octaveMode ||
                   a.octaveRange != e.arp_previous.octaveRange;
    e.arp.settings = a;
    e.arp.sampleRate = e.params.sampleRate;
    e.arp_previous = a;
    if (rebuild) arp_rebuild(e.arp);
    e.seq.settings = e.params.seq;
    e.seq.tempo = engine_clock_tempo(e, e.params.seq.midiTempo != 0);
    bool just_enabled = e.params.seq.enabled && !e.seq_was_enabled;
    if (just_enabled || e.params.seq.direction != e.seq_previous_direction) sequencer_reset_positions(e.seq);
  }
  e.seq_was_enabled = e.params.seq.enabled;
  e.seq_previous_direction = e.params.seq.direction;

  std::size_t p = 0;
  int zero_passes = 0;
  while (p < n) {
    std::uint64_t r = n - p;
    for (const PendingNoteOff& off : e.pending_note_offs) r = std::min(r, off.remaining);
    for (const ScheduledNoteOn& s : e.scheduled_note_ons) r = std::min(r, s.remaining);
    if (e.params.seq.enabled) {
      for (const SeqNoteEvent& ev : e.pending_seq_events) r = std::min(r, ev.start);
      if (e.seq.running || e.seq.gated) {
        r = std::min(r, static_cast<std::uint64_t>(std::ceil(std::max(e.seq.timeToNext, 0.0))));
      }
    } else if (e.params.arp.enabled && (e.arp.keysDown || !e.arp.latched.empty()) && !e.arp.pattern.empty()) {
      r = std::min(r, e.arp.samplesToNext);
    }
    if (zero_passes > 1 || r > 0) {
      std::size_t g = r > 0 ? static_cast<std::size_t>(r) : 1;
      render_voices(e, left + p, right + p, g);
      process_events(e, g);
      p += g;
    } else {
      process_events(e, 0);
      ++zero_passes;
    }
  }
  for (std::size_t i = 0; i < e.tail_count;) {
    std::uint8_t s = e.tail_order[i];
    if (voice_finished(e.tail_storage[s])) {
      voice_mark_free(e.tail_storage[s]);
      e.tail_used[s] = false;
      for (std::size_t j = i + 1; j < e.tail_count; ++j) e.tail_order[j - 1] = e.tail_order[j];
      --e.tail_count;
    } else {
      ++i;
    }
  }
  particle_render(e.particle, left, right, n);
  rack::FxSettings fx = e.params.fx;
  rack::fx_settings_prepare_block(fx, engine_delay_tempo(e));
  rack::fx_rack_render(e.fx_rack, std::span<float>(left, n), std::span<float>(right, n), fx);
  for (std::size_t i = 0; i < e.pool_size; ++i) {
    Voice& v = e.voices[i];
    if (!voice_is_free(v) && voice_finished(v)) {
      voice_mark_free(v);
      unmap_slot(e, i);
    }
  }
}

void engine_start_voice(SynthEngine& e, std::uint8_t note, float velocity, std::uint8_t channel, bool per_channel) {
  if (note > 127) return;
  if (std::isnan(velocity)) velocity = 0;
  const std::size_t key = note_key(note, channel, per_channel);
  if (e.params.mono) {
    if (auto live = first_live(e)) {
      retune_legato(e, *live, note, channel, key);
      return;
    }
    for (std::size_t i = 0; i < e.pool_size; ++i) take_out(e, i);
    std::fill(e.note_map.begin(), e.note_map.end(), static_cast<std::int8_t>(-1));
  } else if (e.note_map[key] >= 0) {
    std::size_t s = static_cast<std::size_t>(e.note_map[key]);
    take_out(e, s);
    e.note_map[key] = -1;
  }
  const std::size_t N = e.pool_size;
  std::size_t start = e.next_voice % N;
  std::size_t chosen = start;
  bool found = false;
  for (std::size_t j = 0; j < N; ++j) {
    std::size_t g = (start + j) % N;
    if (voice_is_free(e.voices[g]) || voice_finished(e.voices[g])) {
      chosen = g;
      found = true;
      break;
    }
  }
  e.next_voice = (chosen + 1) % N;
  (void)found;
  take_out(e, chosen);
  unmap_slot(e, chosen);
  const float P = note_pitch(e, note);
  rebuild_voice_config(e);
  Voice& v = e.voices[chosen];
  voice_start(v, e.voice_config, note, P, velocity, e.params.pan);
  v.channel = channel & 15;
  if (e.last_pitch_valid) {
    if (e.params.glide <= 0.0005f) {
      v.glideOffset = 0;
    } else {
      v.glideOffset = e.last_pitch - P;
      v.glideDecay = std::exp(-3.0f / (e.params.glide * e.params.sampleRate));
    }
  }
  e.last_pitch = P;
  e.last_pitch_valid = true;
  v.seqMod = e.seq_mod_value;
  e.note_map[key] = static_cast<std::int8_t>(chosen);
}

void engine_note_on(SynthEngine& e, std::uint8_t note, float velocity) {
  if (note > 127) return;
  float v = clamp_velocity(velocity);
  if (e.use_soundfont_player && e.soundfont_player) {
    soundfont_player_note_on(*e.soundfont_player, note, v);
    return;
  }
  if (arp_or_seq(e)) {
    arp_note_input(e.arp, e.seq, note, v);
    return;
  }
  if (e.params.mono) {
    for (std::size_t i = e.mono_stack.size(); i-- > 0;) {
      if (e.mono_stack[i].first == note) e.mono_stack.erase(i);
    }
    e.mono_stack.push({note, 0});
  }
  engine_start_voice(e, note, v, 0, false);
}

void engine_note_on_channel(SynthEngine& e, std::uint8_t note, float velocity, std::uint8_t channel, bool per_channel) {
  if (note > 127) return;
  if (arp_or_seq(e)) {
    arp_note_input(e.arp, e.seq, note, clamp_velocity(velocity));
    return;
  }
  if (std::isnan(velocity)) velocity = 0;
  if (e.params.mono) {
    for (std::size_t i = e.mono_stack.size(); i-- > 0;) {
      auto [n, c] = e.mono_stack[i];
      if (n == note && (!per_channel || c == (channel & 15))) e.mono_stack.erase(i);
    }
    e.mono_stack.push({note, static_cast<std::uint8_t>(channel & 15)});
  }
  engine_start_voice(e, note, velocity, channel, per_channel);
}

void engine_note_off(SynthEngine& e, std::uint8_t note) {
  if (note > 127) return;
  if (e.soundfont_player) soundfont_player_note_off(*e.soundfont_player, note);
  if (arp_or_seq(e)) {
    arp_note_off(e.arp, note);
    if (e.seq.gated && note == e.seq.lastKey && !e.params.seq.latch) e.seq.gated = false;
    return;
  }
  if (e.params.mono && mono_note_off(e, note, 0, false)) return;
  release_note_voices(e, note);
}

void engine_note_off_channel(SynthEngine& e, std::uint8_t note, std::uint8_t channel, bool per_channel) {
  if (note > 127) return;
  if (arp_or_seq(e) || !per_channel) {
    engine_note_off(e, note);
    return;
  }
  if (e.params.mono && mono_note_off(e, note, channel, true)) return;
  std::int8_t s = e.note_map[note_key(note, channel, true)];
  if (s >= 0 && !voice_is_free(e.voices[static_cast<std::size_t>(s)]))
    voice_release(e.voices[static_cast<std::size_t>(s)]);
}

void engine_channel_expression(SynthEngine& e, std::uint8_t channel, bool is_bend, float bend, bool set_timbre,
                               float timbre) {
  const float t = std::isnan(timbre) ? 0.0f : std::clamp(timbre, 0.0f, 1.0f);
  const float b = std::isnan(bend) ? 0.0f : std::clamp(bend, -1.0f, 1.0f);
  auto apply = [&](Voice& v) {
    if (voice_is_free(v) || v.channel != (channel & 15)) return;
    if (is_bend) v.mpeX = b * std::max(e.params.bendRange, 0.0f);
    if (set_timbre) {
      v.timbre = t;
      v.mpeYPlus = t;
    }
    v.mpeY = (v.timbre - 0.5f) * 2.0f;
  };
  for (std::size_t i = 0; i < e.pool_size; ++i) apply(e.voices[i]);
  for (std::size_t i = 0; i < e.tail_count; ++i) apply(e.tail_storage[e.tail_order[i]]);
}

void engine_all_notes_off(SynthEngine& e) {
  if (e.soundfont_player) soundfont_player_all_notes_off(*e.soundfont_player);
  e.arp.held.clear();
  e.arp.latched.clear();
  e.arp.pattern.clear();
  e.arp.keysDown = false;
  e.mono_stack.clear();
  e.pending_note_offs.clear();
  e.scheduled_note_ons.clear();
  e.pending_seq_events.clear();
  e.seq.running = false;
  e.seq.gated = false;
  e.last_pitch_valid = false;
  for (std::size_t i = 0; i < e.pool_size; ++i) {
    if (!voice_is_free(e.voices[i])) voice_release(e.voices[i]);
  }
  std::fill(e.note_map.begin(), e.note_map.end(), static_cast<std::int8_t>(-1));
}

void engine_apply_patch(SynthEngine& e, EnginePatch& patch) {
  std::size_t n = std::clamp<std::size_t>(patch.voices, 1, kMaxPoolVoices);
  for (std::size_t i = n; i < e.pool_size; ++i) voice_mark_free(e.voices[i]);
  for (std::int8_t& s : e.note_map) {
    if (s >= static_cast<std::int8_t>(n)) s = -1;
  }
  e.pool_size = n;
  if (e.next_voice >= n) e.next_voice = 0;
  const float old_rate = e.params.sampleRate;
  std::swap(e.params, patch);
  if (std::fabs(e.params.sampleRate - old_rate) > 0.5f) {
    e.shared_resources = basic_shape_tables_for_rate(e.params.sampleRate);
    for (Voice& v : e.voices) voice_reserve(v, e.params.sampleRate, e.string_slots);
    for (Voice& v : e.tail_storage) voice_reserve(v, e.params.sampleRate, e.string_slots);
  }
  particle_layer_apply(e.particle, e.params.particle);
  setup_soundfont_player(e);
  rebuild_voice_config(e);
  for (std::size_t i = 0; i < e.pool_size; ++i) {
    if (!voice_is_free(e.voices[i])) voice_configure(e.voices[i], e.voice_config);
  }
}

void engine_slot_note_on(SynthEngine& e, std::uint8_t note, float velocity, float level, std::uint32_t ramp) {
  if (note > 127) return;
  if (!(e.use_soundfont_player && e.soundfont_player)) {
    engine_note_on(e, note, velocity);
    return;
  }
  SoundFontPlayer& player = *e.soundfont_player;
  float v = clamp_velocity(velocity);
  soundfont_player_note_on(player, note, v);
  float l = clamp_velocity(level);
  if (std::fabs(l - v) <= 0.02f) return;
  for (std::size_t i = 0; i < player.voices.size() && i < player.held.size(); ++i) {
    if (player.held[i].first && player.held[i].second == note) {
      float g = player.voices[i].velocity;
      float ratio = std::max(l, 0.05f) / std::max(g, 0.05f);
      float target = std::min(std::max(ratio * ratio, 0.05f), 8.0f);
      soundfont_voice_ramp_gain(player.voices[i], target, ramp == 0 ? 1 : ramp);
      return;
    }
  }
}

std::uint64_t engine_sequencer_step_notes(const SynthEngine& e) {
  if (!e.params.seq.enabled || !(e.seq.running || e.seq.gated)) return ~std::uint64_t{0};
  std::uint64_t packed = 0;
  for (std::size_t t = 0; t < 8; ++t) {
    std::uint64_t byte = 255;
    const SeqTrackSettings& track = e.params.seq.tracks[t];
    if (e.seq.playing[t] && track.on) {
      const SeqStepSettings& st = track.steps[e.seq.currentStep[t] & 63];
      if (st.on) {
        byte = static_cast<std::uint64_t>(std::clamp(static_cast<int>(st.note) + e.seq.transposeNote, 0, 127));
      }
    }
    packed |= byte << (8 * t);
  }
  return packed;
}

}  // namespace tonewright

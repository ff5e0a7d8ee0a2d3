#include "tonewright/plugin/src/host/commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <unordered_map>

#include "base/files/picked.h"
#include "base/json/json.h"
#include "base/text/text.h"
#include "tonewright/app/bridge/patch_edit.h"
#include "tonewright/app/bridge/wavetable_lookup.h"
#include "tonewright/app/fxpresets/commands.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/app/qelpatch/hydra.h"
#include "tonewright/app/sfpatch/sfpatch.h"
#include "tonewright/app/store/banks.h"
#include "tonewright/app/store/foreign_banks.h"
#include "tonewright/engine/src/classical/composer.h"
#include "tonewright/engine/src/classical/instruments.h"
#include "tonewright/engine/src/classical/plan.h"
#include "tonewright/engine/src/datadir/data_dir.h"
#include "tonewright/engine/src/genmusic/seed.h"
#include "tonewright/engine/src/rack/cabinet.h"
#include "tonewright/engine/src/soundfont/library.h"
#include "tonewright/plugin/src/host/args.h"
#include "tonewright/plugin/src/host/library_commands.h"
#include "tonewright/plugin/src/host/panel_host.h"
#include "tonewright/plugin/src/host/pickers.h"
#include "tonewright/plugin/src/lib/builder.h"
#include "tonewright/plugin/src/lib/identity.h"
#include "tonewright/plugin/src/lib/services.h"

namespace tonewright {

namespace json = tramsel::base::json;
namespace fs = std::filesystem;
using panel::Json;

namespace {

using Result = CommandResult;
using Handler = Result (*)(PanelHost&, const Json&);

Result ok(Json v) { return {true, std::move(v), {}}; }
Result fail(std::string s) { return Result::fail(std::move(s)); }

#define READ(var, expr)                  \
  auto var##_arg = (expr);               \
  if (!var##_arg.ok()) return fail(var##_arg.error()); \
  auto var = std::move(var##_arg.value())

// ---- the patch --------------------------------------------------------------------------

// Under the panel patch lock: the document becomes the shared text with the next generation.
void publish_patch_snapshot(PanelHost& host) {
  host.patch_generation = host.shared().patch.publish(write_synth_params_compact(host.patch));
}

Json patch_reply(const PanelHost& host) { return synth_params_to_value(host.patch); }

Result get_params(PanelHost& host, const Json&) {
  std::lock_guard lock(host.patch_lock);
  return ok(patch_reply(host));
}

Result set_param(PanelHost& host, const Json& args) {
  READ(name, panel::read_str_arg(args, "name"));
  READ(value, panel::read_num_arg(args, "value"));
  // The gain reaches the audio thread at once, even while another command holds the patch.
  if (name == "finalGain") host.shared().ui.push_ui_event({UiEvent::FinalGain, 0, 0, value});
  std::lock_guard lock(host.patch_lock);
  ParamChanges r = set_param_with_changes(host.patch, name, value);
  if (!r) return fail(r.error);
  if (!r.changes->empty()) publish_patch_snapshot(host);
  return ok(patch_changes_to_value(*r.changes));
}

Result set_text_param(PanelHost& host, const Json& args) {
  READ(name, panel::read_str_arg(args, "name"));
  READ(value, panel::read_str_arg(args, "value"));
  std::lock_guard lock(host.patch_lock);
  SynthParams before = host.patch;
  if (Refusal r = tonewright::set_text_param(host.patch, name, value)) {
    host.patch = std::move(before);
    return fail(*r);
  }
  publish_patch_snapshot(host);
  return ok(patch_reply(host));
}

Result set_all(PanelHost& host, const Json& args) {
  const Json& params = panel::arg_value(args, "params");
  auto read = read_synth_params_json(params);
  if (!read) return fail("params: " + read.error().message);
  SynthParams doc = std::move(*read);
  doc.solo = -1;
  // A quiet level of a complete document is kept; only documents from before
  // the 0..128 scale are converted.
  migrate_old_level(doc, params);
  resolve_wavetable_refs(doc.oscs);
  std::lock_guard lock(host.patch_lock);
  host.patch = std::move(doc);
  publish_patch_snapshot(host);
  return ok(patch_reply(host));
}

Result set_mods(PanelHost& host, const Json& args) {
  auto read = read_mod_value(panel::arg_value(args, "mods"));
  if (!read) return fail("mods: " + read.error().message);
  std::vector<ModDto> mods = std::move(*read);
  if (mods.size() > 32) mods.resize(32);
  std::lock_guard lock(host.patch_lock);
  host.patch.mods = std::move(mods);
  publish_patch_snapshot(host);
  return ok(patch_reply(host));
}

Result load_wavetable(PanelHost& host, const Json& args) {
  READ(osc, panel::read_int_arg(args, "osc"));
  READ(index, panel::read_int_arg(args, "index"));
  if (osc < 1 || osc > 8) return fail("oscillator " + std::to_string(osc) + " is out of range (1..8)");
  WavetableInfo info = wavetable_info(index);
  if (!info.error.empty()) return fail(info.error);
  std::lock_guard lock(host.patch_lock);
  if (host.patch.oscs.size() < osc) return fail("the patch has no oscillator " + std::to_string(osc));
  OscDto& o = host.patch.oscs[osc - 1];
  o.source = "wt:" + std::to_string(index);
  o.wtName = info.name;
  if (!(o.level > 0)) o.level = 0.7f;
  publish_patch_snapshot(host);
  return ok(patch_reply(host));
}

// ---- live playing -----------------------------------------------------------------------

Result queue(PanelHost& host, UiEvent e) {
  host.shared().ui.push_ui_event(e);
  return ok(Json());
}
Result note_on(PanelHost& host, const Json& args) {
  READ(note, panel::read_note_arg(args));
  READ(velocity, panel::read_num_arg(args, "velocity"));
  return queue(host, {UiEvent::NoteOn, note, 0, velocity});
}
Result note_off(PanelHost& host, const Json& args) {
  READ(note, panel::read_note_arg(args));
  return queue(host, {UiEvent::NoteOff, note, 0, 0});
}
Result note_aftertouch(PanelHost& host, const Json& args) {
  READ(note, panel::read_note_arg(args));
  READ(pressure, panel::read_num_arg(args, "pressure"));
  return queue(host, {UiEvent::Aftertouch, note, 0, pressure});
}
Result set_pitch_bend(PanelHost& host, const Json& args) {
  READ(bend, panel::read_num_arg(args, "bend"));
  return queue(host, {UiEvent::PitchBend, 0, 0, bend});
}
Result set_mod_wheel(PanelHost& host, const Json& args) {
  READ(value, panel::read_num_arg(args, "value"));
  return queue(host, {UiEvent::Cc, 1, mod_wheel_value(value), 0});
}
Result all_notes_off(PanelHost& host, const Json&) { return queue(host, {UiEvent::AllNotesOff, 0, 0, 0}); }
Result seq_transport(PanelHost& host, const Json& args) {
  READ(play, panel::read_bool_arg(args));
  return queue(host, {UiEvent::SeqTransport, static_cast<std::uint8_t>(play ? 1 : 0), 0, 0});
}
Result set_final_gain(PanelHost& host, const Json& args) {
  READ(gain, panel::read_num_arg(args, "gain"));
  return queue(host, {UiEvent::FinalGain, 0, 0, gain});
}

std::string one_decimal(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// A cabinet response has at most 2^20 frames of at most 8 channels of 32 bits.
constexpr std::uintmax_t kMaxImpulseFileBytes = 64u << 20;

Result load_amp_ir(PanelHost& host, const Json& args) {
  READ(path, panel::read_str_arg(args, "path"));
  std::string refusal;
  std::optional<fs::path> file = confined_user_file(path, {"ir", "cabinets"}, refusal);
  if (!file) return fail(format_read_error(path, refusal));
  std::error_code ec;
  std::uintmax_t size = fs::file_size(*file, ec);
  if (ec) return fail(format_read_error(path, ec.message()));
  if (size > kMaxImpulseFileBytes) return fail(format_read_error(path, "the file is larger than 64 MiB"));
  std::ifstream in(*file, std::ios::binary);
  if (!in) return fail(format_read_error(path, std::strerror(errno)));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  auto decoded = rack::load_cabinet_wav(bytes);
  if (auto* e = std::get_if<std::string>(&decoded)) return fail(*e);
  auto& wav = std::get<rack::CabinetWav>(decoded);
  const std::size_t count = wav.samples.size(), kept = std::min<std::size_t>(count, 512);
  const std::string rate = one_decimal(wav.rate / 1000.0);
  host.shared().ui.load_amp_ir({std::move(wav.samples), wav.rate});
  if (kept == count) return ok(Json(std::to_string(kept) + " samples at " + rate + " kHz"));
  return ok(Json(std::to_string(kept) + " of " + std::to_string(count) + " samples kept (" + rate + " kHz)"));
}

// ---- meters and the scope -------------------------------------------------------------------

Json floats(const float* v, std::size_t n) {
  Json a = Json::array();
  for (std::size_t i = 0; i < n; ++i) a.push_back(std::isfinite(v[i]) ? Json::from_f32(v[i]) : Json());
  return a;
}
Json osc_levels_value(PanelHost& host) {
  UiMeters m = host.shared().ui.meters();
  return floats(m.osc_levels.data(), m.osc_levels.size());
}
Json voice_levels_value(PanelHost& host) {
  UiMeters m = host.shared().ui.meters();
  return floats(m.voice_levels.data(), std::min<std::size_t>(m.voices_shown, m.voice_levels.size()));
}
Json master_vu_value(PanelHost& host) {
  UiMeters m = host.shared().ui.meters();
  float pair[2] = {m.peak_left, m.peak_right};
  return floats(pair, 2);
}
Result osc_levels(PanelHost& host, const Json&) { return ok(osc_levels_value(host)); }
Result voice_levels(PanelHost& host, const Json&) { return ok(voice_levels_value(host)); }
Result master_vu(PanelHost& host, const Json&) { return ok(master_vu_value(host)); }

Result audio_scope(PanelHost& host, const Json& args) {
  READ(frames, panel::read_frames_arg(args));
  READ(since, panel::read_since_arg(args));
  UiLink& ui = host.shared().ui;
  const std::uint32_t rate = ui.sample_rate();
  UiLink::Scope s = ui.audio_scope(since);
  std::size_t from = 0;
  if (frames) {
    const std::uint64_t want = *frames > (std::numeric_limits<std::uint64_t>::max() / 2) ? ~std::uint64_t{0} : 2 * *frames;
    if (want < s.samples.size()) from = s.samples.size() - static_cast<std::size_t>(want);
  }
  Json out = Json::object();
  out.set("samples", floats(s.samples.data() + from, s.samples.size() - from));
  out.set("frames", Json(static_cast<unsigned long long>(s.frames)));
  out.set("sampleRate", Json(rate));
  return ok(std::move(out));
}

GenDto gen_dto_or_default(const std::string& text) {
  auto r = read_gen_settings_text(text);
  return r ? *r : gen_settings_default();
}
ClsDto cls_dto_or_default(const std::string& text) {
  auto r = read_cls_settings_text(text);
  return r ? *r : cls_settings_default();
}

Json gen_status_value(PanelHost& host) {
  PluginShared& sh = host.shared();
  GenStatus st;
  {
    std::lock_guard lock(sh.gen_status_lock);
    st = sh.gen_status;
  }
  Json g = Json::object();
  if (st.bpm > 0) {
    g.set("seed", Json(st.seed));
    g.set("root", Json(st.root));
    g.set("mode", Json(st.mode));
    g.set("bpm", Json::from_f32(st.bpm));
    g.set("playing", Json(st.playing));
    g.set("beat", Json(static_cast<unsigned long long>(st.beat)));
    g.set("levels", floats(st.levels.data(), st.levels.size()));
    return g;
  }
  // Idle: what the stored settings would play.
  GenSettings s = gen_settings_from_dto(gen_dto_or_default(sh.gen_music.read().text));
  const genmusic::SeedPlan plan = genmusic::seed_expand_for_status(s.seed);
  g.set("seed", Json(s.seed));
  g.set("root", Json(plan.root));
  g.set("mode", Json(static_cast<unsigned long long>(plan.mode)));
  g.set("bpm", Json::from_f32(static_cast<float>(plan.bpm)));
  g.set("playing", Json(false));
  g.set("beat", Json(0));
  std::array<float, kGenLayers> quiet;
  quiet.fill(-99);
  g.set("levels", floats(quiet.data(), quiet.size()));
  return g;
}

Json cls_status_value(PanelHost& host) {
  namespace cls = classical;
  PluginShared& sh = host.shared();
  ClsStatus st;
  {
    std::lock_guard lock(sh.cls_status_lock);
    st = sh.cls_status;
  }
  if (!st.published) {
    // Idle: movement 0 of what the stored settings would play.
    ClsSettings s = cls_settings_from_dto(cls_dto_or_default(sh.cls_music.read().text));
    const auto style = static_cast<std::uint8_t>(cls::style_from_index(s.style));
    const cls::MovementPlan plan =
        cls::plan_movement_with_ensemble(s.seed, style, static_cast<std::uint8_t>(s.ensemble), 0);
    st.seed = s.seed;
    st.style = style;
    st.ensemble = s.ensemble;
    st.tonic = st.localTonic = static_cast<std::int32_t>(plan.tonic);
    st.minor = st.localMinor = plan.minor;
    st.kindIndex = static_cast<std::uint32_t>(plan.kindIndex);
    st.bpm = static_cast<float>(plan.tempo);
  }
  Json c = Json::object();
  c.set("seed", Json(st.seed));
  c.set("style", Json(st.style));
  c.set("ensemble", Json(st.ensemble));
  c.set("tonic", Json(st.tonic));
  c.set("minor", Json(st.minor));
  c.set("localTonic", Json(st.localTonic));
  c.set("localMinor", Json(st.localMinor));
  c.set("kind", Json(cls::movement_kind(static_cast<std::uint8_t>(std::min<std::uint32_t>(st.style, 3)),
                                        std::min<std::uint32_t>(st.kindIndex, 2))
                         .name));
  c.set("movement", Json(st.movement));
  c.set("section", Json(st.section));
  c.set("chord", Json(tramsel::base::text::to_valid_utf8(
                     std::string(st.chord.data(), strnlen(st.chord.data(), st.chord.size())))));
  c.set("bar", Json(st.bar));
  c.set("bars", Json(st.bars));
  c.set("bpm", Json::from_f32(st.bpm));
  c.set("tick", Json(static_cast<long long>(st.tick)));
  c.set("playing", Json(st.playing));
  c.set("level", Json::from_f32(st.level));
  if (st.published) c.set("levels", floats(st.levels.data(), st.levels.size()));
  else c.set("levels", Json::array());
  // The SoundFont sound set: its progress while it loads, and whether the
  // player holds the one the settings name.
  const SoundSetLoad::View load = sh.cls_sound.view();
  c.set("loadDone", Json(load.loading ? load.done : 0));
  c.set("loadTotal", Json(load.loading ? load.total : 0));
  c.set("ready", Json(load.ready_for(cls_dto_or_default(sh.cls_music.read().text).soundSet) ? 1 : 0));
  return c;
}

Result meters(PanelHost& host, const Json&) {
  Json m = Json::object();
  m.set("osc", osc_levels_value(host));
  m.set("voices", voice_levels_value(host));
  m.set("vu", master_vu_value(host));
  Json seq = Json::array();
  for (std::uint8_t n : host.shared().ui.step_notes()) seq.push_back(Json(static_cast<unsigned>(n)));
  m.set("seq", std::move(seq));
  m.set("gen", gen_status_value(host));
  m.set("cls", cls_status_value(host));
  return ok(std::move(m));
}

// ---- players and links ----------------------------------------------------------------------

Result store_settings(DocumentSlot& slot, const Json& value, bool generative) {
  std::string text = json::write_compact(value);
  if (generative) {
    auto r = read_gen_settings_text(text);
    if (!r) return fail(r.error().text());
  } else {
    auto r = read_cls_settings_text(text);
    if (!r) return fail(r.error().text());
  }
  slot.publish(std::move(text));
  return ok(Json());
}
Result gen_set(PanelHost& host, const Json& args) { return store_settings(host.shared().gen_music, panel::read_settings_arg(args), true); }
Result cls_set(PanelHost& host, const Json& args) { return store_settings(host.shared().cls_music, panel::read_settings_arg(args), false); }
Result gen_play(PanelHost& host, const Json& args) {
  READ(play, panel::read_bool_arg(args));
  host.shared().gen_play.store(play);
  return ok(Json());
}
Result cls_play(PanelHost& host, const Json& args) {
  READ(play, panel::read_bool_arg(args));
  host.shared().cls_play.store(play);
  return ok(Json());
}
Result gen_audition(PanelHost& host, const Json& args) {
  READ(layer, panel::read_int_arg(args, "layer"));
  host.shared().gen_audition.store(static_cast<std::int32_t>(static_cast<std::uint32_t>(layer)));
  return ok(Json());
}
Result cls_seek(PanelHost& host, const Json& args) {
  READ(bars, panel::read_bars_arg(args));
  PluginShared& sh = host.shared();
  std::lock_guard lock(sh.cls_seek_lock);
  sh.cls_seek = std::clamp(sh.cls_seek + std::clamp(bars, -64, 64), -64, 64);
  return ok(Json());
}
// The whole movement composed afresh; touches no shared state, so it may run
// while the player renders.
Json classical_score_value(std::uint32_t seed, std::uint32_t style, std::uint32_t ensemble, std::uint32_t movement) {
  namespace cls = classical;
  const std::uint8_t ens = ensemble == 1 || ensemble == 2 ? static_cast<std::uint8_t>(ensemble) : 0;
  cls::MovementScore score =
      cls::compose_movement(seed, static_cast<std::uint8_t>(cls::style_from_index(style)), ens, movement);
  Json notes = Json::array();
  for (const cls::ScoreNote& n : score.notes) {
    Json o = Json::object();
    o.set("t", Json(static_cast<long long>(n.start)));
    o.set("dur", Json(static_cast<long long>(n.duration)));
    o.set("inst", Json(static_cast<unsigned>(n.instrument)));
    o.set("pitch", Json(n.pitch));
    o.set("vel", std::isfinite(n.velocity) ? Json::from_f32(n.velocity) : Json());
    notes.push_back(std::move(o));
  }
  score.notes = {};
  Json groups = Json::array();
  for (std::size_t i = 0; i < cls::kInstruments; ++i) groups.push_back(Json(cls::instrument_section(i)));
  Json out = Json::object();
  out.set("notes", std::move(notes));
  out.set("groups", std::move(groups));
  out.set("barTicks", Json(static_cast<long long>(score.barTicks)));
  out.set("totalTicks", Json(static_cast<long long>(score.totalTicks)));
  out.set("bars", Json(static_cast<unsigned>(score.bars)));
  out.set("beats", Json(static_cast<unsigned>(score.beats)));
  return out;
}
Result cls_score(PanelHost&, const Json& args) {
  READ(seed, panel::read_u32_arg(args, "seed"));
  READ(style, panel::read_u32_arg(args, "style"));
  READ(ensemble, panel::read_u32_arg(args, "ensemble"));
  READ(movement, panel::read_u32_arg(args, "movement"));
  return ok(classical_score_value(seed, style, ensemble, movement));
}
Result midi_prepare(PanelHost& host, const Json& args) {
  READ(kind, panel::read_str_arg(args, "kind"));
  READ(length, panel::read_num_arg(args, "length"));
  PluginShared& sh = host.shared();
  ExportResult r;
  if (kind == "gen") {
    GenSettings s = gen_settings_from_dto(gen_dto_or_default(sh.gen_music.read().text));
    GenStatus st;
    {
      std::lock_guard lock(sh.gen_status_lock);
      st = sh.gen_status;
    }
    const float minutes = std::isnan(length) ? 0.5f : std::clamp(length, 0.5f, 30.0f);
    r = export_generative_midi(s, st.playing ? st.seed : s.seed, minutes);
  } else {
    ClsSettings s = cls_settings_from_dto(cls_dto_or_default(sh.cls_music.read().text));
    const double rounded = std::isnan(length) ? 0 : std::round(static_cast<double>(length));
    const auto count = static_cast<std::uint32_t>(std::clamp(rounded, 1.0, 6.0));
    // The running piece from its movement on, else movement 0 of the settings.
    ClsStatus st;
    {
      std::lock_guard lock(sh.cls_status_lock);
      st = sh.cls_status;
    }
    if (st.published && st.playing) r = export_classical_midi(st.style, st.ensemble, st.seed, st.movement, count);
    else r = export_classical_midi(s.style, s.ensemble, s.seed, 0, count);
  }
  if (!r) return fail(r.error);
  return ok(Json(tramsel::base::text::to_valid_utf8(r.path)));
}
Result midi_drag(PanelHost& host, const Json& args) {
  READ(path, panel::read_str_arg(args, "path"));
  ExportResult checked = check_midi_drag_path(path);
  if (!checked) return fail(checked.error);
  if (host.editor_window.load() == 0) return fail("no window to drag from");
  if (auto e = drag_file_out(host.editor_window.load(), checked.path)) return fail(format_drag_error(*e));
  return ok(Json());
}
Result open_url_cmd(PanelHost&, const Json& args) {
  READ(url, panel::read_str_arg(args, "url"));
  if (auto e = open_url(url)) return fail(*e);
  return ok(Json());
}

// ---- FX presets ----------------------------------------------------------------------------

Result from(FxAnswer a) { return a.ok ? ok(std::move(a.value)) : fail(std::move(a.error)); }

Result list_fxpresets(PanelHost&, const Json&) { return from(list_fxpresets_command()); }
Result list_fx_folders(PanelHost&, const Json&) { return from(list_fx_folders_command()); }
Result load_fxpreset(PanelHost&, const Json& args) {
  READ(path, panel::read_str_arg(args, "path"));
  return from(load_fxpreset_command(path));
}
Result save_fxpreset(PanelHost&, const Json& args) {
  READ(name, panel::read_str_arg(args, "name"));
  READ(folder, panel::read_str_arg(args, "folder"));
  READ(mood, panel::read_str_arg(args, "mood"));
  READ(note, panel::read_str_arg(args, "note"));
  READ(text, panel::read_str_arg(args, "json"));
  return from(save_fxpreset_command(name, folder, mood, note, text));
}
Result move_fxpreset(PanelHost&, const Json& args) {
  READ(path, panel::read_str_arg(args, "path"));
  READ(folder, panel::read_str_arg(args, "folder"));
  return from(move_fxpreset_command(path, folder));
}
Result rename_fxpreset(PanelHost&, const Json& args) {
  READ(path, panel::read_str_arg(args, "path"));
  READ(name, panel::read_str_arg(args, "name"));
  return from(rename_fxpreset_command(path, name));
}
Result delete_fxpreset(PanelHost&, const Json& args) {
  READ(path, panel::read_str_arg(args, "path"));
  return from(delete_fxpreset_command(path));
}
Result create_fx_folder(PanelHost&, const Json& args) {
  READ(name, panel::read_str_arg(args, "name"));
  return from(create_fx_folder_command(name));
}
Result rename_fx_folder(PanelHost&, const Json& args) {
  READ(folder, panel::read_str_arg(args, "folder"));
  READ(name, panel::read_str_arg(args, "name"));
  return from(rename_fx_folder_command(folder, name));
}
Result delete_fx_folder(PanelHost&, const Json& args) {
  READ(folder, panel::read_str_arg(args, "folder"));
  return from(delete_fx_folder_command(folder));
}
Result rebuild_factory_fx(PanelHost&, const Json&) { return from(rebuild_factory_fx_command()); }

// ---- the library's side ---------------------------------------------------------------------

Result patch_progress_state(PanelHost&, const Json&) { return ok(last_patch_progress()); }

Result list_wavetables(PanelHost&, const Json&) {
  Json out = Json::array();
  for (const WavetableGroup& g : list_wavetable_groups()) {
    Json e = Json::array();
    for (const WavetableEntry& w : g.entries) {
      Json x = Json::object();
      x.set("index", Json(static_cast<unsigned long long>(w.index)));
      x.set("name", Json(w.name));
      x.set("note", Json(w.note));
      e.push_back(std::move(x));
    }
    Json v = Json::object();
    v.set("entries", std::move(e));
    v.set("folder", Json(g.folder));
    v.set("name", Json(g.name));
    v.set("origin", Json(g.origin));
    out.push_back(std::move(v));
  }
  return ok(std::move(out));
}
Result random_wavetable(PanelHost&, const Json&) {
  WavetablePick p = random_wavetable_entry();
  Json v = Json::object();
  v.set("index", Json(static_cast<unsigned long long>(p.index)));
  v.set("name", Json(p.name));
  return ok(std::move(v));
}
Result catalog_count(PanelHost&, const Json&) {
  return ok(Json(static_cast<unsigned long long>(wavetable_catalog().size())));
}

Result soundfont_list(PanelHost&, const Json&) {
  Json out = Json::array();
  for (const SoundFontEntry& f : soundfont_list_entries()) {
    Json presets = Json::array();
    for (const SoundFontPresetEntry& s : f.presets) {
      Json x = Json::object();
      x.set("bank", Json(static_cast<unsigned>(s.bank)));
      x.set("family", Json(s.family));
      x.set("name", Json(s.name));
      x.set("program", Json(static_cast<unsigned>(s.program)));
      presets.push_back(std::move(x));
    }
    Json e = Json::object();
    e.set("error", Json(f.error));
    e.set("file", Json(f.file));
    e.set("name", Json(f.name));
    e.set("presets", std::move(presets));
    out.push_back(std::move(e));
  }
  return ok(std::move(out));
}

// ---- soundbanks, bank folders, foreign banks -----------------------------------------------

template <class T>
Result answer(BankResult<T> r) {
  if (!r) return fail(std::move(r.error));
  return ok(Json(std::move(*r.value)));
}

Json build_report_value(const BuildReport& r) {
  Json errors = Json::array();
  for (const std::string& e : r.errors) errors.push_back(Json(e));
  Json o = Json::object();
  o.set("banks", Json(static_cast<unsigned long long>(r.banks)));
  o.set("errors", std::move(errors));
  o.set("mappedPerPatch", Json(static_cast<unsigned long long>(r.mappedPerPatch)));
  o.set("outDir", Json(r.outDir));
  o.set("written", Json(static_cast<unsigned long long>(r.written)));
  return o;
}

// Files the page names: picked in this session or kept in the data folder.
std::optional<std::string> page_file_refusal(const fs::path& file) {
  std::string refusal;
  if (confined_user_file(file.string(), {""}, refusal)) return std::nullopt;
  return format_display(file.string(), refusal);
}
// A soundbank is written only into a folder picked in this session or one
// inside the data folder, judged by where the file really lands.
std::optional<std::string> export_target_refusal(const fs::path& target) {
  std::string refusal = "the folder cannot be resolved";
  if (std::optional<fs::path> real = tramsel::base::files::resolved_path(target.string()))
    if (confined_user_folder(real->parent_path().string(), refusal)) return std::nullopt;
  return format_display(target.parent_path().string(), refusal);
}

Result export_qel_cmd(PanelHost&, const Json& args) {
  ExportRequest q;
  READ(name, panel::read_str_arg(args, "name"));
  READ(list, panel::read_paths_arg(args));
  q.name = std::move(name);
  if (list) q.paths = std::move(*list);
  struct Opt {
    const char* key;
    std::optional<std::string> ExportRequest::*field;
  };
  for (const Opt& o : {Opt{"category", &ExportRequest::category}, Opt{"kind", &ExportRequest::kind},
                       Opt{"password", &ExportRequest::password}, Opt{"description", &ExportRequest::description},
                       Opt{"legal", &ExportRequest::legal}, Opt{"destination", &ExportRequest::destination},
                       Opt{"author", &ExportRequest::author}, Opt{"cover", &ExportRequest::cover}}) {
    auto v = panel::read_opt_arg(args, o.key);
    if (!v.ok()) return fail(v.error());
    q.*o.field = std::move(v.value());
  }
  return answer(export_qel(q, export_target_refusal));
}
Result inspect_qel_cmd(PanelHost&, const Json& args) {
  READ(path, panel::read_str_arg(args, "path"));
  return answer(inspect_qel(path, page_file_refusal));
}
Result import_qel_cmd(PanelHost&, const Json& args) {
  READ(path, panel::read_str_arg(args, "path"));
  READ(password, panel::read_str_arg(args, "password"));
  READ(approved, panel::read_opt_arg(args, "approved"));
  return answer(import_qel(path, password, approved, page_file_refusal));
}
Result bank_info_cmd(PanelHost&, const Json& args) {
  READ(bank, panel::read_str_arg(args, "bank"));
  return ok(bank_info(bank));
}
Result read_image_cmd(PanelHost&, const Json& args) {
  READ(path, panel::read_str_arg(args, "path"));
  return answer(read_image(path, page_file_refusal));
}
Result list_patch_banks_cmd(PanelHost&, const Json&) {
  auto banks = list_patch_banks();
  if (!banks) return fail(banks.error);
  Json out = Json::array();
  for (const ForeignBank& b : *banks.value) {
    Json patches = Json::array();
    for (const ForeignBankPatch& p : b.patches) {
      Json x = Json::object();
      x.set("index", Json(static_cast<unsigned long long>(p.index)));
      x.set("name", Json(p.name));
      patches.push_back(std::move(x));
    }
    Json o = Json::object();
    o.set("name", Json(b.name));
    o.set("patches", std::move(patches));
    out.push_back(std::move(o));
  }
  return ok(std::move(out));
}
Result list_patches_cmd(PanelHost&, const Json&) {
  auto rows = list_patches();
  if (!rows) return fail(rows.error);
  Json out = Json::array();
  for (const ForeignPatchRow& r : *rows.value) {
    Json o = Json::object();
    o.set("bank", Json(r.bank));
    o.set("category", Json(r.category));
    o.set("designer", Json(r.designer));
    o.set("mood", Json(r.mood));
    o.set("name", Json(r.name));
    o.set("slot", Json(static_cast<unsigned long long>(r.slot)));
    out.push_back(std::move(o));
  }
  return ok(std::move(out));
}
Result import_hydra_cmd(PanelHost&, const Json& args) {
  READ(defaults, panel::read_str_arg(args, "defaultParams"));
  HydraImport r = import_hydra(defaults);
  if (!r) return fail(r.error);
  return ok(build_report_value(*r.report));
}
Result soundfont_build_cmd(PanelHost&, const Json&) {
  SoundFontBuildResult r = soundfont_build();
  if (!r) return fail(r.error);
  return ok(build_report_value(r.report));
}
Result soundfont_folder_cmd(PanelHost&, const Json&) {
  return ok(Json(tramsel::base::text::to_valid_utf8(soundfont_folder().string())));
}
Result soundfont_set_folder(PanelHost&, const Json& args) {
  READ(path, panel::read_str_arg(args, "path"));
  // Only a folder the user picked in the folder picker, or one inside the data folder.
  std::string refusal;
  std::optional<fs::path> folder = confined_user_folder(path, refusal);
  if (!folder) return fail(format_display(path, refusal));
  if (auto e = soundfont_folder_setting(folder->string())) return fail(*e);
  fs::path now = soundfont_folder();
  std::error_code ignored;
  fs::create_directories(now, ignored);
  return ok(Json(tramsel::base::text::to_valid_utf8(now.string())));
}

Json chosen(std::optional<std::string> path) { return path ? Json(*path) : Json(); }
Result pick_folder(PanelHost& host, const Json& args) {
  READ(start, panel::read_opt_arg(args, "start"));
  return ok(chosen(run_picker(host, PickerOptions{std::nullopt, start})));
}
Result pick_ir_file(PanelHost& host, const Json&) {
  return ok(chosen(run_picker(host, PickerOptions{FileFilter{"Impulse response", {"wav", "WAV"}}, std::nullopt})));
}
Result pick_image_file(PanelHost& host, const Json&) {
  return ok(chosen(run_picker(host, PickerOptions{FileFilter{"Pictures", {"png", "jpg", "jpeg", "webp", "bmp", "gif"}}, std::nullopt})));
}
Result pick_qel_file(PanelHost& host, const Json&) {
  return ok(chosen(run_picker(host, PickerOptions{FileFilter{"Tonewright soundbank", {"qel"}}, std::nullopt})));
}

// ---- what the host owns -------------------------------------------------------------------

constexpr const char* kRender = "Rendering to a file is done in the Tonewright app; in a DAW, bounce the track.";
constexpr const char* kBanks = "Banks are installed and rebuilt by the Tonewright app: open it once, and the plugin lists them.";
constexpr const char* kLearn = "MIDI Learn is the app's; in a DAW, use the host's own MIDI learn on Tonewright's parameters.";
constexpr const char* kHostDevice = "DAW (plugin host)";

Json host_list() {
  Json a = Json::array();
  a.push_back(Json(kHostDevice));
  return a;
}
Json audio_status_value(PanelHost& host) {
  UiLink& ui = host.shared().ui;
  UiLink::Scope s = ui.audio_scope(std::nullopt);
  float peak = 0;
  for (float v : s.samples)
    if (!std::isnan(v)) peak = std::max(peak, std::fabs(v));
  Json midi = Json::object();
  midi.set("device", Json(kHostDevice));
  midi.set("inputs", host_list());
  Json o = Json::object();
  o.set("running", Json(true));
  o.set("device", Json(kHostDevice));
  o.set("sampleRate", Json(ui.sample_rate()));
  o.set("channels", Json(2));
  o.set("bufferFrames", Json());
  o.set("frames", Json(static_cast<unsigned long long>(s.frames)));
  o.set("peak", Json::from_f32(peak));
  o.set("midi", std::move(midi));
  return o;
}
Result audio_status(PanelHost& host, const Json&) { return ok(audio_status_value(host)); }
Result audio_options(PanelHost& host, const Json&) {
  const std::uint32_t rate = host.shared().ui.sample_rate();
  Json rates = Json::array();
  rates.push_back(Json(rate));
  Json o = Json::object();
  o.set("rates", std::move(rates));
  o.set("defaultRate", Json(rate));
  o.set("bufferMin", Json());
  o.set("bufferMax", Json());
  return ok(std::move(o));
}
Result app_check_update(PanelHost&, const Json&) {
  Json o = Json::object();
  o.set("current", Json(synth_identity().version));
  o.set("latest", Json(synth_identity().version));
  o.set("newer", Json(false));
  o.set("url", Json(""));
  o.set("notes", Json(""));
  return ok(std::move(o));
}
Result set_zoom(PanelHost& host, const Json& args) {
  // The page interface sends its factor as "factor".
  const Json& v = panel::arg_value(args, "factor");
  if (!v.is_number()) return fail(panel::wrong_kind("factor", v, "f64"));
  host.set_pending_zoom(std::clamp(v.as_double(), 0.25, 4.0));
  return ok(Json());
}

// ---- the table ------------------------------------------------------------------------------

struct Command {
  std::string_view name;
  bool quick;
  std::function<Result(PanelHost&, const Json&)> run;
};

std::function<Result(PanelHost&, const Json&)> fixed_error(const char* s) {
  return [s](PanelHost&, const Json&) { return fail(s); };
}
std::function<Result(PanelHost&, const Json&)> fixed_value(std::function<Json()> v) {
  return [v = std::move(v)](PanelHost&, const Json&) { return ok(v()); };
}

namespace L = library_commands;

const std::vector<Command>& commands() {
  static const std::vector<Command> table = [] {
    std::vector<Command> t = {
        // Patch editing and performance.
        {"get_params", true, get_params}, {"set_param", true, set_param}, {"set_text_param", true, set_text_param},
        {"set_all", true, set_all}, {"set_mods", true, set_mods}, {"load_wavetable", false, load_wavetable},
        {"note_on", true, note_on}, {"note_off", true, note_off}, {"note_aftertouch", true, note_aftertouch},
        {"set_pitch_bend", true, set_pitch_bend}, {"set_mod_wheel", true, set_mod_wheel},
        {"all_notes_off", true, all_notes_off}, {"seq_transport", true, seq_transport},
        {"set_final_gain", true, set_final_gain}, {"load_amp_ir", false, load_amp_ir},
        // Meters, scope and levels.
        {"meters", true, meters}, {"osc_levels", true, osc_levels}, {"voice_levels", true, voice_levels},
        {"master_vu", true, master_vu}, {"audio_scope", true, audio_scope},
        // The library's side.
        {"list_qelpatches", false, L::list_qelpatches}, {"list_patches", false, list_patches_cmd},
        {"list_patch_banks", false, list_patch_banks_cmd}, {"bank_info", false, bank_info_cmd},
        {"load_qelpatch", false, L::load_qelpatch},
        {"save_patch", false, L::save_patch},
        {"move_patch", false, L::move_patch},
        {"copy_patch", false, L::copy_patch},
        {"delete_patch", false, L::delete_patch},
        {"delete_all_user_patches", false, L::delete_all_user_patches}, {"list_user_folders", false, L::list_user_folders},
        {"create_user_folder", false, L::create_user_folder},
        {"delete_user_folder", false, L::delete_user_folder},
        {"export_qel", false, export_qel_cmd},
        {"import_qel", false, import_qel_cmd},
        {"inspect_qel", false, inspect_qel_cmd},
        {"import_hydra", false, import_hydra_cmd},
        {"read_image", false, read_image_cmd},
        {"default_export_dir", true, L::default_export_dir}, {"patch_progress_state", true, patch_progress_state},
        {"list_sequences", false, L::list_sequences}, {"sequence_genres", true, L::sequence_genres},
        {"get_sequence", false, L::get_sequence},
        {"save_sequence", false, L::save_sequence},
        {"rename_sequence", false, L::rename_sequence},
        {"delete_sequence", false, L::delete_sequence},
        {"list_wavetables", false, list_wavetables}, {"random_wavetable", false, random_wavetable},
        {"catalog_count", false, catalog_count}, {"soundfont_list", false, soundfont_list},
        {"soundfont_folder", false, soundfont_folder_cmd}, {"soundfont_set_folder", false, soundfont_set_folder},
        {"soundfont_build", false, soundfont_build_cmd}, {"pick_folder", false, pick_folder},
        {"pick_ir_file", false, pick_ir_file}, {"pick_image_file", false, pick_image_file},
        {"pick_qel_file", false, pick_qel_file},
        // FX presets.
        {"list_fxpresets", false, list_fxpresets}, {"list_fx_folders", false, list_fx_folders},
        {"load_fxpreset", false, load_fxpreset}, {"save_fxpreset", false, save_fxpreset},
        {"move_fxpreset", false, move_fxpreset}, {"rename_fxpreset", false, rename_fxpreset},
        {"delete_fxpreset", false, delete_fxpreset}, {"create_fx_folder", false, create_fx_folder},
        {"rename_fx_folder", false, rename_fx_folder}, {"delete_fx_folder", false, delete_fx_folder},
        {"rebuild_factory_fx", false, rebuild_factory_fx},
        // Players and links.
        {"gen_set", true, gen_set}, {"gen_play", true, gen_play}, {"gen_audition", true, gen_audition},
        {"cls_set", true, cls_set}, {"cls_play", true, cls_play}, {"cls_seek", true, cls_seek},
        {"cls_score", true, cls_score}, {"midi_prepare", false, midi_prepare}, {"midi_drag", true, midi_drag},
        {"open_url", false, open_url_cmd},
        // What the host owns.
        {"render", false, fixed_error(kRender)},
        {"midi_learn_status", false, fixed_value(midi_learn_idle_status)},
        {"midi_learn_cancel", false, fixed_value(midi_learn_idle_status)},
        {"midi_targets", false, fixed_value([] { return Json::array(); })},
        {"list_midi_maps", false, fixed_value([] { return Json::array(); })},
        {"list_audio_devices", false, fixed_value(host_list)}, {"list_midi_inputs", false, fixed_value(host_list)},
        {"set_midi_input", false, fixed_value([] { return Json(); })},
        {"audio_status", true, audio_status}, {"set_audio_config", false, audio_status},
        {"set_audio_device", false, audio_status}, {"audio_options", false, audio_options},
        {"app_check_update", false, app_check_update},
        {"shell:app|name", true, fixed_value([] { return Json("Tonewright"); })},
        {"shell:app|version", true, fixed_value([] { return Json(synth_identity().version); })},
        {"shell:app|shell_version", true, fixed_value([] { return Json("2"); })},
        {"shell:webview|set_zoom", true, set_zoom},
    };
    for (const char* n : {"generate_factory_bank", "generate_extra_volume", "generate_sq80_volume", "generate_wave_volume",
                          "remove_sq80_volume", "remove_wave_volume"})
      t.push_back({n, false, fixed_error(kBanks)});
    for (const char* n : {"midi_learn_arm", "midi_learn_set", "midi_learn_commit", "midi_learn_remove", "midi_learn_retravel",
                          "load_midi_map", "save_midi_map", "rename_midi_map", "delete_midi_map", "rebuild_factory_maps"})
      t.push_back({n, false, fixed_error(kLearn)});
    return t;
  }();
  return table;
}

const std::unordered_map<std::string_view, const Command*>& by_name() {
  static const auto map = [] {
    std::unordered_map<std::string_view, const Command*> m;
    for (const Command& c : commands()) m.emplace(c.name, &c);
    return m;
  }();
  return map;
}

std::mutex progress_lock;
Json progress_slot;

}  // namespace

std::size_t command_count() { return commands().size(); }

bool is_quick_command(std::string_view cmd) {
  auto it = by_name().find(cmd);
  return it != by_name().end() && it->second->quick;
}

CommandResult dispatch_command(PanelHost& host, std::string_view cmd, const Json& args) {
  auto it = by_name().find(cmd);
  if (it == by_name().end()) return fail("`" + std::string(cmd) + "` is not available in the plugin");
  return it->second->run(host, args);
}

Json last_patch_progress() {
  std::lock_guard lock(progress_lock);
  return progress_slot;
}

void emit_patch_progress(PanelHost& host, std::string_view stage, std::uint64_t done, std::uint64_t total) {
  const std::uint64_t percent = total == 0 ? 100 : std::min(done, total) * 100 / total;
  Json p = Json::object();
  p.set("done", Json(static_cast<unsigned long long>(done)));
  p.set("percent", Json(static_cast<unsigned long long>(percent)));
  p.set("stage", Json(std::string(stage)));
  p.set("total", Json(static_cast<unsigned long long>(total)));
  {
    std::lock_guard lock(progress_lock);
    progress_slot = p;
  }
  host.emit_event("patch-progress", p);
}

}  // namespace tonewright

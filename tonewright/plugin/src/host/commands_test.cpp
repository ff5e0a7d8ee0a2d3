#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/json/json.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/plugin/src/host/args.h"
#include "tonewright/plugin/src/host/commands.h"
#include "tonewright/plugin/src/host/panel_host.h"
#include "tonewright/plugin/src/host/pickers.h"
#include "tonewright/plugin/src/lib/services.h"

namespace tonewright {
namespace {

namespace json = tramsel::base::json;
namespace fs = std::filesystem;
using panel::Json;

Json parse(std::string_view text) { return *json::parse(text); }

// The message a reader gives for `args` (empty when it accepts).
template <class F>
std::string refusal(F reader, std::string_view args) {
  auto r = reader(parse(args));
  return r.ok() ? std::string() : r.error();
}

TEST(PanelArgs, ReadersAndTheirSentences) {
  using namespace panel;
  auto note = [](const Json& a) { return read_note_arg(a); };
  auto u32 = [](const Json& a) { return read_u32_arg(a, "seed"); };
  auto num = [](const Json& a) { return read_num_arg(a, "value"); };
  auto str = [](const Json& a) { return read_str_arg(a, "path"); };
  auto opt = [](const Json& a) { return read_opt_arg(a, "name"); };
  auto play = [](const Json& a) { return read_bool_arg(a); };
  auto bars = [](const Json& a) { return read_bars_arg(a); };
  auto paths = [](const Json& a) { return read_paths_arg(a); };
  struct Case {
    std::string got, want;
  };
  for (const Case& c : {
           Case{refusal(note, R"({"note":60})"), ""},
           Case{refusal(note, R"({"note":256})"), "note: invalid value: integer `256`, expected u8"},
           Case{refusal(note, R"({"note":60.0})"), "note: invalid type: floating point `60.0`, expected u8"},
           Case{refusal(note, R"({"note":-1})"), "note: invalid value: integer `-1`, expected u8"},
           Case{refusal(u32, R"({"seed":4294967295})"), ""},
           Case{refusal(u32, R"({"seed":4294967296})"), "seed: invalid value: integer `4294967296`, expected u32"},
           Case{refusal(num, R"({"value":true})"), "value: invalid type: boolean `true`, expected f32"},
           Case{refusal(num, R"({"value":"1"})"), "value: invalid type: string \"1\", expected f32"},
           Case{refusal(str, R"({"path":5})"), "path: invalid type: integer `5`, expected a string"},
           Case{refusal(str, R"([1,2])"), "path: invalid type: unit value, expected a string"},
           Case{refusal(str, R"({})"), "path: invalid type: unit value, expected a string"},
           Case{refusal(opt, R"({"name":5})"), "name: invalid type: integer `5`, expected a string"},
           Case{refusal(play, R"({"play":1})"), "play: invalid type: integer `1`, expected a boolean"},
           Case{refusal(bars, R"({"bars":-2147483648})"), ""},
           Case{refusal(bars, R"({"bars":2147483648})"), "bars: invalid value: integer `2147483648`, expected i32"},
           Case{refusal(bars, R"({"bars":1.5})"), "bars: invalid type: floating point `1.5`, expected i32"},
           Case{refusal(paths, R"({"paths":["a",2]})"), "paths: invalid type: integer `2`, expected a string"},
           Case{refusal(paths, R"({"paths":"a"})"), "paths: invalid type: string \"a\", expected a sequence"},
       })
    EXPECT_EQ(c.got, c.want);
  EXPECT_EQ(read_num_arg(parse(R"({"value":1})"), "value").value(), 1.0f);
  EXPECT_FALSE(read_opt_arg(parse(R"({"name":null})"), "name").value());
  EXPECT_FALSE(read_opt_arg(parse(R"([1,2])"), "name").value());
  EXPECT_TRUE(read_paths_arg(parse(R"({"paths":[]})")).value()->empty());
  EXPECT_FALSE(read_frames_arg(parse("{}")).value());
  EXPECT_TRUE(read_settings_arg(parse("{}")).is_null());
  EXPECT_EQ(read_settings_arg(parse(R"({"settings":{"a":-1}})")), parse(R"({"a":-1})"));
  EXPECT_EQ(refusal([](const Json& a) { return read_seq_arg(a); }, R"({"seq":3})"),
            "seq: invalid type: integer `3`, expected struct SeqDto");
  EXPECT_EQ(refusal([](const Json& a) { return read_seq_arg(a); }, R"({"seq":{"enabled":true}})"), "");
}

struct Host {
  std::shared_ptr<PluginShared> shared = std::make_shared<PluginShared>();
  std::shared_ptr<PanelHost> host = std::make_shared<PanelHost>(shared);
  CommandResult run(std::string_view cmd, std::string_view args = "{}") { return dispatch_command(*host, cmd, parse(args)); }
  std::uint32_t gen() { return shared->patch.generation(); }
  std::vector<UiEvent> events() {
    std::vector<UiEvent> out;
    shared->ui.drain_events([&](const UiEvent& e) { out.push_back(e); });
    return out;
  }
};

TEST(PanelDispatch, NamesAreWholeAndExact) {
  Host h;
  EXPECT_EQ(command_count(), 111u);
  EXPECT_EQ(h.run("foo").error, "`foo` is not available in the plugin");
  EXPECT_FALSE(h.run("Get_params").ok);
  EXPECT_FALSE(h.run("meter").ok);
  EXPECT_TRUE(h.run("get_params").ok);
  int quick = 0;
  for (const char* n : {"meters", "set_all", "note_on", "gen_set", "cls_set", "set_mods", "note_off", "gen_play", "cls_play",
                        "cls_seek", "set_param", "master_vu", "cls_score", "midi_drag", "get_params", "osc_levels",
                        "audio_scope", "voice_levels", "audio_status", "gen_audition", "set_mod_wheel", "all_notes_off",
                        "seq_transport", "set_text_param", "set_pitch_bend", "set_final_gain", "note_aftertouch",
                        "sequence_genres", "default_export_dir", "patch_progress_state", "shell:app|name",
                        "shell:app|version", "shell:app|shell_version", "shell:webview|set_zoom"})
    quick += is_quick_command(n);
  EXPECT_EQ(quick, 34);
  EXPECT_FALSE(is_quick_command("load_wavetable"));
  // An empty object fails a command with a required argument at its first key.
  EXPECT_EQ(h.run("set_param").error, "name: invalid type: unit value, expected a string");
  EXPECT_EQ(h.run("note_on", R"({"note":60})").error, "velocity: invalid type: unit value, expected f32");
  EXPECT_TRUE(h.events().empty());
}

TEST(PanelPatchCommands, GenerationsMoveOnlyWithChanges) {
  Host h;
  const std::uint32_t g0 = h.gen();
  auto r = h.run("set_param", R"({"name":"level","value":64})");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(json::write_compact(r.value), "[]");
  EXPECT_EQ(h.gen(), g0);
  r = h.run("set_param", R"({"name":"level","value":70})");
  EXPECT_EQ(json::write_compact(r.value), R"([{"path":"/level","value":70.0}])");
  EXPECT_EQ(h.gen(), g0 + 1);
  EXPECT_EQ(h.host->patch_generation, g0 + 1);
  EXPECT_EQ(h.run("set_param", R"({"name":"nosuch","value":1})").ok, false);
  EXPECT_EQ(h.gen(), g0 + 1);
  // The panel's own publication is no host change.
  h.host->emit_midi_changes();
  // set_all with the current document still publishes once.
  std::string doc = json::write_compact(synth_params_to_value(h.host->patch));
  ASSERT_TRUE(h.run("set_all", "{\"params\":" + doc + "}").ok);
  EXPECT_EQ(h.gen(), g0 + 2);
  auto stored = read_synth_params_text(h.shared->patch.read().text);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->level, 70.0f);
}

TEST(PanelPatchCommands, FinalGainQueuesTheRawValueAndStoresTheClampedOne) {
  Host h;
  ASSERT_TRUE(h.run("set_param", R"({"name":"finalGain","value":7})").ok);
  auto ev = h.events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, UiEvent::FinalGain);
  EXPECT_EQ(ev[0].value, 7.0f);
  EXPECT_EQ(h.host->patch.finalGain, 2.0f);
}

TEST(PanelPatchCommands, SetAllLevelSoloAndMods) {
  Host h;
  Json full = synth_params_to_value(synth_params_default());
  for (auto [level, want] : {std::pair{1.0, 1.0f}, {0.0, 0.0f}, {100.0, 100.0f}}) {
    full.set("level", Json(level));
    full.set("solo", Json(3));
    ASSERT_TRUE(h.run("set_all", "{\"params\":" + json::write_compact(full) + "}").ok);
    EXPECT_EQ(h.host->patch.level, want) << "a complete document keeps its level " << level;
    EXPECT_EQ(h.host->patch.solo, -1);
  }
  // A document from before the 0..128 scale lacks members; its level 1 is unity.
  Json old = Json::object();
  old.set("level", Json(1.0));
  ASSERT_TRUE(h.run("set_all", "{\"params\":" + json::write_compact(old) + "}").ok) << h.run("set_all", "{\"params\":{\"level\":1.0}}").error;
  EXPECT_EQ(h.host->patch.level, 64.0f);
  const std::uint32_t g = h.gen();
  EXPECT_EQ(h.run("set_all", R"({"params":5})").error.rfind("params: ", 0), 0u);
  EXPECT_EQ(h.gen(), g);
  std::string mods = "[";
  for (int i = 0; i < 40; ++i) mods += std::string(i ? "," : "") + R"({"source":"env1","dest":"pan","amount":1})";
  ASSERT_TRUE(h.run("set_mods", "{\"mods\":" + mods + "]}").ok);
  EXPECT_EQ(h.host->patch.mods.size(), 32u);
  EXPECT_EQ(h.run("set_mods").error.rfind("mods: ", 0), 0u);
}

TEST(PanelPatchCommands, WavetablesAndTheirRange) {
  Host h;
  EXPECT_EQ(h.run("load_wavetable", R"({"osc":0,"index":1})").error, "oscillator 0 is out of range (1..8)");
  EXPECT_EQ(h.run("load_wavetable", R"({"osc":9,"index":1})").error, "oscillator 9 is out of range (1..8)");
  EXPECT_EQ(h.run("load_wavetable", R"({"osc":-1,"index":1})").error, "osc: invalid value: integer `-1`, expected usize");
  auto r = h.run("load_wavetable", R"({"osc":3,"index":5})");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(h.host->patch.oscs[2].source, "wt:5");
  EXPECT_FALSE(h.host->patch.oscs[2].wtName.empty());
  EXPECT_EQ(h.host->patch.oscs[2].level, 0.7f);
  auto count = h.run("catalog_count");
  EXPECT_EQ(count.value, h.run("catalog_count").value);
  EXPECT_GT(count.value.as_unsigned(), 500u);
}

TEST(PanelPerformance, EventsAsTheyArrive) {
  Host h;
  ASSERT_TRUE(h.run("note_on", R"({"note":60,"velocity":0.5})").ok);
  ASSERT_TRUE(h.run("set_mod_wheel", R"({"value":0.5})").ok);
  ASSERT_TRUE(h.run("set_mod_wheel", R"({"value":2})").ok);
  ASSERT_TRUE(h.run("set_mod_wheel", R"({"value":-1})").ok);
  ASSERT_TRUE(h.run("seq_transport", R"({"play":true})").ok);
  auto ev = h.events();
  ASSERT_EQ(ev.size(), 5u);
  EXPECT_EQ(ev[0].kind, UiEvent::NoteOn);
  EXPECT_EQ(ev[0].a, 60);
  EXPECT_EQ(ev[1].b, 64);
  EXPECT_EQ(ev[2].b, 127);
  EXPECT_EQ(ev[3].b, 0);
  EXPECT_EQ(ev[4].a, 1);
}

TEST(PanelMeters, ScopeSinceAndFrames) {
  Host h;
  auto a = h.run("audio_scope", R"({"frames":10})");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.value.find("samples")->size(), 20u);
  EXPECT_EQ(a.value.find("frames")->as_unsigned(), 0u);
  auto b = h.run("audio_scope", R"({"since":0})");
  EXPECT_EQ(b.value.find("samples")->size(), 0u);
  auto big = h.run("audio_scope", R"({"frames":100000000})");
  EXPECT_EQ(big.value.find("samples")->size(), 2 * UiLink::kScopeFrames);
  EXPECT_EQ(h.run("audio_scope", R"({"since":-1})").error, "since: invalid value: integer `-1`, expected u64");
  auto m = h.run("meters");
  ASSERT_TRUE(m.ok);
  std::string text = json::write_compact(m.value);
  EXPECT_EQ(text.find("{\"cls\":"), 0u) << "keys in byte order";
  EXPECT_EQ(json::write_compact(*m.value.find("seq")), "[255,255,255,255,255,255,255,255]");
  EXPECT_FALSE(m.value.find("gen")->find("playing")->as_bool());
  // Idle: what the stored settings' seed plays (12345: A double harmonic at 46 BPM), eleven quiet levels.
  EXPECT_EQ(json::write_compact(*m.value.find("gen")),
            R"({"beat":0,"bpm":46.0,"levels":[-99.0,-99.0,-99.0,-99.0,-99.0,-99.0,-99.0,-99.0,-99.0,-99.0,-99.0],)"
            R"("mode":13,"playing":false,"root":45,"seed":12345})");
  EXPECT_EQ(m.value.find("cls")->find("ready")->as_unsigned(), 1u);
  auto s = h.run("audio_status");
  EXPECT_EQ(json::write_compact(s.value),
            R"x({"bufferFrames":null,"channels":2,"device":"DAW (plugin host)","frames":0,"midi":{"device":"DAW (plugin host)","inputs":["DAW (plugin host)"]},"peak":0.0,"running":true,"sampleRate":48000})x");
  EXPECT_EQ(json::write_compact(h.run("set_audio_device", R"({"name":"x"})").value), json::write_compact(s.value));
}

TEST(PanelHostAnswers, FixedTextsAndZoom) {
  Host h;
  EXPECT_EQ(h.run("render", R"({"outPath":"x.wav"})").error,
            "Rendering to a file is done in the Tonewright app; in a DAW, bounce the track.");
  EXPECT_EQ(h.run("midi_learn_set", R"({"on":true})").error,
            "MIDI Learn is the app's; in a DAW, use the host's own MIDI learn on Tonewright's parameters.");
  EXPECT_EQ(json::write_compact(h.run("list_midi_inputs").value), R"x(["DAW (plugin host)"])x");
  EXPECT_EQ(h.run("shell:app|shell_version").value.as_string(), "2");
  EXPECT_FALSE(h.run("shell:webview|set_zoom", R"({"factor":"big"})").ok);
  EXPECT_TRUE(h.run("shell:webview|set_zoom", R"({"factor":0.1})").ok);
  EXPECT_TRUE(h.run("cls_seek", R"({"bars":3})").ok);
  EXPECT_TRUE(h.run("cls_seek", R"({"bars":1000})").ok);
  EXPECT_EQ(h.shared->cls_seek, 64);
  EXPECT_EQ(h.run("gen_set").error.empty(), false);
  const std::uint32_t g = h.shared->gen_music.generation();
  ASSERT_TRUE(h.run("gen_set", R"({"settings":{"seed":7}})").ok);
  EXPECT_EQ(h.shared->gen_music.read().text, R"({"seed":7})");
  EXPECT_EQ(h.shared->gen_music.generation(), g + 1);
  EXPECT_TRUE(h.run("patch_progress_state").value.is_null() || h.run("patch_progress_state").value.is_object());
  emit_patch_progress(*h.host, "done", 1, 1);
  EXPECT_EQ(json::write_compact(h.run("patch_progress_state").value), R"({"done":1,"percent":100,"stage":"done","total":1})");
  emit_patch_progress(*h.host, "listing", 5, 0);
  EXPECT_EQ(h.run("patch_progress_state").value.find("percent")->as_unsigned(), 100u);
}

TEST(PanelCommands, ClassicalScore) {
  Host h;
  auto a = h.run("cls_score", R"({"seed":2024,"style":3,"ensemble":2,"movement":0})");
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value.find("bars")->as_unsigned(), 44u);
  EXPECT_EQ(a.value.find("barTicks")->as_unsigned(), 1440u);
  EXPECT_EQ(a.value.find("beats")->as_unsigned(), 2u);
  EXPECT_EQ(json::write_compact(*a.value.find("groups")), "[0,0,0,0,1,2,2,2,2,3,3,3,3,5,6,6,7,8,5,9,4,8,5]");
  const Json& notes = *a.value.find("notes");
  ASSERT_GT(notes.size(), 100u);
  const std::string first = json::write_compact(notes.as_array()[0]);
  EXPECT_EQ(first.find("{\"dur\":"), 0u) << first;
  for (std::size_t i = 0; i < notes.size(); ++i) EXPECT_LT(notes.as_array()[i].find("inst")->as_unsigned(), 23u);
  // Same values, same reply; out-of-range style and ensemble map as the page's.
  EXPECT_EQ(json::write_compact(h.run("cls_score", R"({"seed":2024,"style":3,"ensemble":2,"movement":0})").value),
            json::write_compact(a.value));
  EXPECT_EQ(json::write_compact(h.run("cls_score", R"({"seed":9,"style":4294967295,"ensemble":3,"movement":1})").value),
            json::write_compact(h.run("cls_score", R"({"seed":9,"style":3,"ensemble":0,"movement":1})").value));
  EXPECT_TRUE(h.run("cls_score", R"({"seed":4294967295,"style":0,"ensemble":1,"movement":0})").ok);
  EXPECT_EQ(h.run("cls_score", R"({"seed":-1,"style":0,"ensemble":1,"movement":0})").error,
            "seed: invalid value: integer `-1`, expected u32");
  EXPECT_EQ(h.run("cls_score", R"({"seed":"7","style":0,"ensemble":1,"movement":0})").error,
            "seed: invalid type: string \"7\", expected u32");
  EXPECT_EQ(h.run("cls_score", R"({"seed":1,"style":0,"ensemble":1})").error,
            "movement: invalid type: unit value, expected u32");
}

struct DataDir {
  fs::path dir = fs::temp_directory_path() / ("tw_panel_" + std::to_string(::getpid()));
  DataDir() {
    fs::remove_all(dir);
    fs::create_directories(dir);
    setenv("TONEWRIGHT_DATA_DIR", dir.c_str(), 1);
  }
  ~DataDir() {
    unsetenv("TONEWRIGHT_DATA_DIR");
    fs::remove_all(dir);
  }
};

void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string wav(std::size_t frames, std::uint32_t rate) {
  std::string d;
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) d.push_back(char(v >> (8 * i))); };
  auto u16 = [&](std::uint16_t v) { d.push_back(char(v)); d.push_back(char(v >> 8)); };
  d += "RIFF"; u32(36 + 2 * frames); d += "WAVEfmt "; u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
  d += "data"; u32(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) u16(i ? 1000 : 30000);
  return d;
}

TEST(PanelFiles, ImpulsePathsAreConfinedAndSizeChecked) {
  DataDir data;
  Host h;
  write(data.dir / "ir" / "short.wav", wav(300, 48000));
  write(data.dir / "ir" / "long.wav", wav(2000, 44100));
  auto r = h.run("load_amp_ir", "{\"path\":\"" + (data.dir / "ir" / "short.wav").string() + "\"}");
  EXPECT_EQ(r.value.as_string(), "300 samples at 48.0 kHz") << r.error;
  r = h.run("load_amp_ir", "{\"path\":\"" + (data.dir / "ir" / "long.wav").string() + "\"}");
  EXPECT_EQ(r.value.as_string(), "512 of 2000 samples kept (44.1 kHz)") << r.error;
  const std::uint32_t cab = h.shared->ui.cabinet_generation();
  // Outside the data folder, through "..", through a link: refused before anything is read.
  write(data.dir / "outside.wav", wav(10, 48000));
  fs::create_symlink(data.dir / "outside.wav", data.dir / "ir" / "link.wav");
  for (std::string p : {(data.dir / "outside.wav").string(), (data.dir / "ir" / ".." / "outside.wav").string(),
                        (data.dir / "ir" / "link.wav").string()}) {
    r = h.run("load_amp_ir", "{\"path\":\"" + p + "\"}");
    EXPECT_EQ(r.error.rfind("cannot read " + p + ": only files chosen", 0), 0u) << r.error;
  }
  r = h.run("load_amp_ir", "{\"path\":\"" + (data.dir / "ir" / "missing.wav").string() + "\"}");
  EXPECT_EQ(r.error.rfind("cannot read ", 0), 0u);
  EXPECT_EQ(h.shared->ui.cabinet_generation(), cab);
  // A file the user picked may lie anywhere.
  set_picker_hook([&](const PickerOptions&) { return std::optional<std::string>((data.dir / "outside.wav").string()); });
  EXPECT_EQ(h.run("pick_ir_file").value.as_string(), (data.dir / "outside.wav").string());
  set_picker_hook(nullptr);
  r = h.run("load_amp_ir", "{\"path\":\"" + (data.dir / "outside.wav").string() + "\"}");
  EXPECT_TRUE(r.ok) << r.error;
  // Too large to be an impulse: refused by its size.
  {
    std::ofstream big(data.dir / "ir" / "big.wav", std::ios::binary);
    big.seekp((65 << 20) - 1);
    big.put(0);
  }
  r = h.run("load_amp_ir", "{\"path\":\"" + (data.dir / "ir" / "big.wav").string() + "\"}");
  EXPECT_EQ(r.error, "cannot read " + (data.dir / "ir" / "big.wav").string() + ": the file is larger than 64 MiB");
  set_picker_hook([](const PickerOptions&) { return std::optional<std::string>(); });
  EXPECT_TRUE(h.run("pick_qel_file").value.is_null());
  set_picker_hook(nullptr);
}

TEST(PanelFiles, MidiDragChecksTheFileAndTheWindow) {
  DataDir data;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept = old ? old : "";
  setenv("XDG_RUNTIME_DIR", (data.dir / "run").c_str(), 1);
  fs::create_directories(data.dir / "run");
  Host h;
  ExportResult file = write_midi_temp("Drag me", "MThd");
  ASSERT_TRUE(file) << file.error;
  const std::string args = "{\"path\":\"" + file.path + "\"}";
  EXPECT_EQ(h.run("midi_drag", "{\"path\":\"" + (data.dir / "x.mid").string() + "\"}").error,
            "not a Tonewright MIDI file: " + (data.dir / "x.mid").string());
  EXPECT_EQ(h.run("midi_drag", args).error, "no window to drag from");
  // A window handle with no editor shown in it (the drag itself is the web view's test).
  h.host->editor_window.store(4242);
  EXPECT_EQ(h.run("midi_drag", args).error, "MIDI drag: the editor window is not open");
  if (old) setenv("XDG_RUNTIME_DIR", kept.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
}

TEST(PanelFiles, UserTreeListingAndClearing) {
  DataDir data;
  Host h;
  EXPECT_EQ(json::write_compact(h.run("delete_all_user_patches").value), "[0,0]");
  const fs::path users = data.dir / "patches" / "Users";
  for (const char* f : {"Bass/a.tonewright", "Bass/Deep/b.tonewright", "bass/c.tonewright", ".cache/x/d.tonewright"})
    write(users / f, "{}");
  // A link out of the tree: listed like a folder, removed as a link, its target neither counted nor touched.
  write(data.dir / "keep" / "k.tonewright", "{}");
  fs::create_symlink(data.dir / "keep", users / "away");
  EXPECT_EQ(json::write_compact(h.run("list_user_folders").value), R"(["Bass","Bass/Deep","away","bass"])");
  auto r = h.run("delete_all_user_patches");
  EXPECT_EQ(json::write_compact(r.value), "[5,4]") << r.error;
  EXPECT_TRUE(fs::exists(users));
  EXPECT_TRUE(fs::is_empty(users));
  EXPECT_TRUE(fs::exists(data.dir / "keep" / "k.tonewright"));
}

TEST(PanelFiles, LibraryCommandsReadTheirArgumentsFirst) {
  Host h;
  EXPECT_EQ(h.run("import_qel", R"({"path":"a.qel"})").error, "password: invalid type: unit value, expected a string");
  EXPECT_EQ(h.run("save_fxpreset", R"({"name":"a","folder":"b","mood":"c","json":"{}"})").error,
            "note: invalid type: unit value, expected a string");
  EXPECT_EQ(h.run("load_fxpreset", R"({"path":7})").error, "path: invalid type: integer `7`, expected a string");
}

TEST(PanelFiles, FxPresetCommandsReachTheStore) {
  DataDir data;
  Host h;
  auto r = h.run("list_fxpresets");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.size(), 200u);
  r = h.run("create_fx_folder", R"({"name":"Live"})");
  EXPECT_EQ(r.value.as_string(), "Live");
  EXPECT_EQ(json::write_compact(h.run("list_fx_folders").value), R"(["Live"])");
  const std::string chain = write_fx_preset_pretty(FxPreset{"tonewright-fxpreset", 1, "", "", "", "", fx_settings_default(), {}});
  Json args = Json::object();
  for (auto [k, v] : {std::pair{"name", "Mine"}, {"folder", "Live"}, {"mood", ""}, {"note", ""}}) args.set(k, Json(v));
  args.set("json", Json(chain));
  r = dispatch_command(*h.host, "save_fxpreset", args);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.as_string(), (data.dir / "fxpresets" / "Users" / "Live" / "Mine.zqfx").string());
  EXPECT_EQ(h.run("delete_fx_folder", R"({"folder":"Live"})").value.as_unsigned(), 1u);
  EXPECT_EQ(h.run("rebuild_factory_fx").value.find("written")->as_unsigned(), 200u);
}

TEST(PanelFiles, SoundbankCommandsAnswerFromTheLibrary) {
  DataDir data;
  Host h;
  EXPECT_EQ(h.run("import_qel", R"({"path":"a.qel","password":"  "})").error, "this bank needs its password");
  EXPECT_EQ(h.run("inspect_qel", R"({"path":"a.txt"})").error, "not a .qel soundbank: a.txt");
  EXPECT_EQ(h.run("export_qel", R"({"name":"B","paths":[]})").error, "nothing selected to export");
  EXPECT_EQ(h.run("export_qel", R"({"name":"B","cover":5})").error, "cover: invalid type: integer `5`, expected a string");
  EXPECT_TRUE(h.run("bank_info", R"({"bank":"users/x"})").value.is_null());
  EXPECT_EQ(h.run("read_image", R"({"path":"x.tiff"})").error, "not a picture: x.tiff");
  auto built = h.run("soundfont_build");
  ASSERT_TRUE(built.ok) << built.error;
  EXPECT_EQ(json::write_compact(built.value), R"({"banks":0,"errors":[],"mappedPerPatch":0,"outDir":"","written":0})");
}

// A folder beside the data folder, outside it.
struct AwayDir {
  fs::path dir = fs::temp_directory_path() / ("tw_away_" + std::to_string(::getpid()));
  AwayDir() {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~AwayDir() { fs::remove_all(dir); }
};

// The command's arguments: `members` (JSON object members) and the path.
Json with_path(std::string_view members, const fs::path& p) {
  Json a = parse("{" + std::string(members) + "}");
  a.set("path", Json(p.string()));
  return a;
}

TEST(PanelFiles, SoundbankAndPicturePathsArePickedOrInTheDataFolder) {
  DataDir data;
  AwayDir away;
  Host h;
  const fs::path patch = data.dir / "patches" / "Users" / "Mine" / "lead.tonewright";
  write(patch, "format = tonewright-patch\nversion = 1\nname = Lead\ncategory = Mine\nmood = Bright\norigin = user\n"
               "bank = Users/Mine\nparams = {\"level\":64}\n");
  auto export_to = [&](const fs::path& destination) {
    Json a = Json::object();
    a.set("name", Json("Night"));
    Json paths = Json::array();
    paths.push_back(Json(patch.string()));
    a.set("paths", std::move(paths));
    a.set("password", Json("pw"));
    a.set("destination", Json(destination.string()));
    return dispatch_command(*h.host, "export_qel", a);
  };
  auto r = export_to(data.dir / "banks");
  ASSERT_TRUE(r.ok) << r.error;
  const fs::path bank = data.dir / "banks" / "Night.qel";
  EXPECT_EQ(r.value.as_string(), bank.string());
  const std::string png = "\x89PNG\r\n\x1a\n....";
  write(data.dir / "pictures" / "cover.png", png);
  write(away.dir / "cover.png", png);
  fs::copy_file(bank, away.dir / "Night.qel");
  fs::create_symlink(away.dir / "Night.qel", data.dir / "banks" / "out.qel");
  fs::create_symlink(away.dir / "cover.png", data.dir / "pictures" / "out.png");
  fs::create_symlink(away.dir, data.dir / "away");
  fs::create_symlink(away.dir / "victim.qel", data.dir / "banks" / "victim.qel");
  const std::string up = "tw_panel_" + std::to_string(::getpid()) + "/../tw_away_" + std::to_string(::getpid());
  const fs::path through_dots = fs::temp_directory_path() / up;

  // Not picked and not in the data folder, also by ".." or a link: refused, nothing read or written.
  const std::string file_rule = ": only files chosen in the file picker or kept in the data folder can be opened";
  struct Case {
    std::string cmd, head;
    fs::path path;
  };
  for (const Case& c : {
           Case{"read_image", "", away.dir / "cover.png"}, Case{"read_image", "", through_dots / "cover.png"},
           Case{"read_image", "", data.dir / "pictures" / "out.png"},
           Case{"inspect_qel", "", away.dir / "Night.qel"}, Case{"inspect_qel", "", through_dots / "Night.qel"},
           Case{"inspect_qel", "", data.dir / "banks" / "out.qel"},
           Case{"import_qel", R"("password":"pw")", away.dir / "Night.qel"},
           Case{"import_qel", R"("password":"pw")", data.dir / "away" / "Night.qel"},
       }) {
    auto refused = dispatch_command(*h.host, c.cmd, with_path(c.head, c.path));
    EXPECT_EQ(refused.error, c.path.string() + file_rule) << c.cmd;
  }
  EXPECT_FALSE(fs::exists(data.dir / "patches" / "Users" / "Night"));
  const std::string folder_rule = ": only folders chosen in the folder picker or kept in the data folder can be used";
  for (const fs::path& destination :
       {away.dir, away.dir / "Other.qel", data.dir / "away", data.dir / "banks" / "victim.qel"}) {
    r = export_to(destination);
    const fs::path folder = destination.extension() == ".qel" ? destination.parent_path() : destination;
    EXPECT_EQ(r.error, folder.string() + folder_rule) << destination;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(away.dir), fs::directory_iterator()), 2);  // the copy and the picture

  // Inside the data folder: taken.
  r = dispatch_command(*h.host, "read_image", with_path("", data.dir / "pictures" / "cover.png"));
  EXPECT_TRUE(r.ok && r.value.as_string().starts_with("data:image/png;base64,")) << r.error;
  r = dispatch_command(*h.host, "inspect_qel", with_path("", bank));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.find("name")->as_string(), "Night");

  // Picked in this session: taken wherever it lies.
  fs::path answer;
  set_picker_hook([&](const PickerOptions&) { return std::optional<std::string>(answer.string()); });
  answer = away.dir / "cover.png";
  h.run("pick_image_file");
  EXPECT_TRUE(dispatch_command(*h.host, "read_image", with_path("", away.dir / "cover.png")).ok);
  answer = away.dir / "Night.qel";
  h.run("pick_qel_file");
  r = dispatch_command(*h.host, "import_qel", with_path(R"("password":"pw")", away.dir / "Night.qel"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.find("written")->as_unsigned(), 1u);
  answer = away.dir;
  h.run("pick_folder");
  set_picker_hook(nullptr);
  r = export_to(away.dir / "Mine.qel");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(fs::exists(away.dir / "Mine.qel"));
  // Only what was picked: another file of the picked folder is not.
  EXPECT_EQ(dispatch_command(*h.host, "inspect_qel", with_path("", away.dir / "Mine.qel")).error,
            (away.dir / "Mine.qel").string() + file_rule);
}

TEST(PanelProtocol, ReplyScriptsEscapeEveryText) {
  Host h;
  for (std::string hostile : {std::string("a\"b\\c"), std::string("line\nbreak\t"), std::string("\xE2\x80\xA8 and \xE2\x80\xA9"),
                              std::string("</script><script>alert(1)</script>"), std::string("\x01\x1f")}) {
    std::string s = escape_js_string(Json(hostile));
    EXPECT_EQ(s.find('\n'), std::string::npos);
    EXPECT_EQ(s.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(s.find("\xE2\x80\xA9"), std::string::npos);
    // What is left is one JSON string that reads back to the text.
    std::string back = s;
    for (auto [from, to] : {std::pair<std::string, std::string>{"\\u2028", "\xE2\x80\xA8"}, {"\\u2029", "\xE2\x80\xA9"}})
      for (std::size_t i; (i = back.find(from)) != std::string::npos;) back.replace(i, from.size(), to);
    EXPECT_EQ(json::parse(back)->as_string(), hostile);
  }
}

}  // namespace
}  // namespace tonewright

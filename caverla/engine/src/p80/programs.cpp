#include "caverla/engine/src/p80/programs.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "base/text/text.h"
#include "caverla/engine/src/preset/details.h"
#include "caverla/engine/src/preset/preset_json.h"

namespace caverla::p80 {
namespace {

constexpr P80Program kTable[kPrograms] = {
    {"Prime Blue", "Efx/Rvb X", 7},
    {"EkoChorus", "FX Mix", 7},
    {"Wet Chorus", "FX Mix", 7},
    {"Wet Chorus 2", "FX Mix", 7},
    {"Wet Chorus 3", "FX Mix", 7},
    {"Chorus Plate", "Korus Mix", 0},
    {"Chorus Room", "Decay", 1},
    {"ChorusToRvb", "Decay", 7},
    {"Funkus Room", "LFO Rate", 1},
    {"Detune&Room", "Detune", 0},
    {"Detune&Dbl", "Detune", 0},
    {"Tight Space", "SplitWide", 0},
    {"Flange>Rvb", "FX Mix", 6},
    {"Flange+Rvb", "FX Mix", 7},
    {"X Eko Flange", "X-Fbk", 6},
    {"Glide > Verb", "FX Mix", 6},
    {"Glide X-Ekos", "Eko Time", 6},
    {"Detuned Ekos", "Ekos/Beat", 0},
    {"StereoEqEkos", "Ekos/Beat", 5},
    {"ADJUpMyEchos", "EchosLvl", 4},
    {"FSw2 Elevate", "Feedback", 0},
    {"Chorus&Pan", "LFO Rate", 7},
    {"Chorus&Amb", "MstChorus", 7},
    {"6 Vox Chorus", "Less/More", 7},
    {"Split C&E", "Input Pan", 7},
    {"Env:PanKorus", "Chorus", 7},
    {"6 Vox Flange", "MstrDepth", 7},
    {"Mod Max", "Mod Knob", 1},
    {"PreciseGlide", "Resonance", 6},
    {"Round 147", "RotorRate", 7},
    {"FSw2 Rotary", "Width", 7},
    {"RotorCabinet", "Slow/Fast", 7},
    {"MIDI Rotary", "EkoFbk", 7},
    {"Tiled Rotary", "Slow/Fast", 7},
    {"RotoWood", "Speed", 7},
    {"RandomImages", "ImageKnob", 7},
    {"Under Water", "DrownKnob", 5},
    {"Thunder FX", "FlashTime", 5},
    {"Thunder FX 2", "FlashTime", 5},
    {"ChaosImpuls", "GldResp", 0},
    {"DemonDescent", "GldResp", 7},
    {"RoughIdle FX", "Speed", 1},
    {"RoxStutter", "FX Mix", 7},
    {"Split Pitch?", "SplitWide", 0},
    {"TryTalk'n", "GldResp", 0},
    {"AutoInfinite", "FX Mix", 2},
    {"Remove Cntr", "Cntr Fc", 5},
    {"V-Eliminate", "Cut Zone", 5},
    {"NoCenter Eko", "Center Fc", 5},
    {"Rvb On L-R", "Decay", 8},
    {"[n]Ekos/Beat", "[n]", 0},
    {"StereoTapDly", "Mstr Fbk", 5},
    {"OffBeat Eko", "DarkKnob", 5},
    {"OffBeatEko2", "DarkKnob", 5},
    {"Dotted 8ths", "EchoSlope", 5},
    {"Shuffle Ekos", "Shufl Lvl", 5},
    {"Shuffles", "EchoSlope", 5},
    {"Sliding Eko", "Slide It!", 0},
    {"Six Trips", "EchoSlope", 5},
    {"6 StrokeRoll", "Attack", 5},
    {"TapGated Rvb", "Gate dB", 1},
    {"TapEkoGate 1", "GateWidth", 5},
    {"TapEkoGate 2", "GateWidth", 5},
    {"TapEkoClear", "GateWidth", 5},
    {"Tap Chamber1", "Width", 1},
    {"Tap Chamber2", "Decay", 1},
    {"LatchedEkos", "EchoWidth", 5},
    {"X-PanEQ BPM", "Low Tone", 5},
    {"Pan>Eko BPM", "DarkKnob", 5},
    {"Tempo Verb", "Liveness", 1},
    {"Tempo Gate", "High Cut", 3},
    {"Tape Echo", "DarkKnob", 5},
    {"NonLinear 1", "EchoSlope", 7},
    {"NonLinear 2", "EchoSlope", 7},
    {"NonLinear 3", "EchoSlope", 7},
    {"Six Across", "Spacing", 5},
    {"BandEko Rvb", "Center Fc", 5},
    {"BandEkoSweep", "Mstr Fbk", 5},
    {"LFO EQ Echo", "LC  Depth", 5},
    {"ChaseEcho", "ChaseRate", 5},
    {"Panned Dlys", "Mstr Fbk", 5},
    {"X-Pan Delays", "Mstr Fbk", 5},
    {"Dly>EQ>Pans", "Mstr Fbk", 5},
    {"Ekoz 4 Drums", "FX Mix", 0},
    {"Haas PanKnob", "L=0,R=127", 0},
    {"Dial a Delay", "Delay", 5},
    {"PrecisionDly", "L ms/100", 6},
    {"PhoneOrRoom?", "Pick One", 5},
    {"CheapTV Room", "The Walls", 5},
    {"Empty Stage", "Liveness", 1},
    {"Tomb Room", "The Walls", 5},
    {"Comb Room", "Tone", 7},
    {"Zoom Over", "Speed", 1},
    {"OneShotCarBy", "Speed", 6},
    {"AmbientCarBy", "Speed", 1},
    {"HeadOn CarBy", "Speed", 1},
    {"2WayStreet", "Speed", 1},
    {"IntoTunnel", "Speed", 1},
    {"2WayTunnel", "Speed", 1},
    {"FinishLine", "Speed", 6},
    {"StereoLoPass", "CutOff", 5},
    {"Low Pass HiQ", "CutOff", 5},
    {"Low Pass LFO", "Depth", 5},
    {"StereoHiPass", "CutOff", 5},
    {"StereoB-Pass", "Center", 5},
    {"Stereo Notch", "Center", 5},
    {"SweptNotches", "Rate", 5},
    {"Env  Notches", "Release", 5},
    {"BandReject 4", "FX Mix", 5},
    {"WaaPedalEko", "FeedBack", 5},
    {"RotorWaa", "Rate", 5},
    {"Movable Echo", "Position", 5},
    {"Movable Hall", "Position", 4},
    {"Go Away", "How Far?", 4},
    {"Circular Pan", "Rate", 1},
    {"Spatial Hall", "Position", 4},
    {"Rear of Hall", "Decay", 4},
    {"Backstage", "How Far?", 4},
    {"Steered Rear", "Decay", 0},
    {"Too Deep!", "Decay", 4},
    {"Dyna-Hall", "Decay", 4},
    {"RotoRox", "FX Mix", 7},
    {"RotoRoomVox", "Decay", 1},
    {"RotoRoom", "Decay", 1},
    {"RotoRoom#2", "Rt & Rate", 1},
    {"Tremolo Tap1", "Depth", 5},
    {"X-TremoloTap", "Depth", 5},
    {"Panner  BPM", "Pan Phase", 5},
    {"Nice Pan!", "FX Mix", 0},
    {"Spin & Duck", "Spin Rate", 7},
    {"MultiFx Fade", "FX Mix", 7},
    {"Ghost", "FadeShape", 3},
    {"Ghost Flange", "FadeShape", 3},
    {"GhostVibrato", "FadeShape", 3},
    {"AutoFadeIn 1", "FX Mix", 7},
    {"AutoFadeIn 2", "Fade Rate", 7},
    {"AutoFadeIn 3", "Rvb Lvl", 7},
    {"ChordSwells", "Rvb Lvl", 7},
    {"BowedChords", "FX Mix", 1},
    {"BowedEchoes", "FX Mix", 1},
    {"Pedal Swell", "FX Mix", 7},
    {"RezClimber", "Tuning", 8},
    {"Chord Walk", "High Cut", 9},
    {"Mars Bars", "High Cut", 8},
    {"ModalImpulse", "Tone", 9},
    {"MajorMinor", "Tone", 9},
    {"MIDIchords", "Sparkle", 9},
    {"LvlSweeper", "Color", 8},
    {"Sweeper", "Pitch", 8},
    {"MIDIsustain", "Bright", 8},
    {"Small+Stage", "Stage Lvl", 4},
    {"Small Room", "Liveness", 1},
    {"Living Room", "Decay", 1},
    {"Brick Kick", "Liveness", 1},
    {"Large Room", "Decay", 1},
    {"SnareChamber", "Liveness", 1},
    {"Tiled Room", "Decay", 1},
    {"Rich Chamber", "Decay", 1},
    {"Vox Chamber", "Liveness", 1},
    {"Locker Room", "Depth", 1},
    {"Wide Chamber", "Decay", 1},
    {"Gate Chamber", "Duration", 3},
    {"Vox Plate", "Decay", 0},
    {"Good olPlate", "Decay", 0},
    {"Slap Plate", "Decay", 0},
    {"Brass Plate", "Decay", 0},
    {"Drum Plate", "Decay", 0},
    {"Rich Plate", "Decay", 0},
    {"Concert Wave", "Wave Knob", 4},
    {"Concert Hall", "Decay", 4},
    {"ConcertHall2", "Emty/Full", 4},
    {"Piano Hall", "Decay", 4},
    {"Medium Hall", "Decay", 4},
    {"Vocal Hall", "Decay", 4},
    {"Deep Space", "FX Mix", 7},
    {"Plate4 Horns", "Impact", 0},
    {"Alley Slap", "Pre Delay", 0},
    {"Drum Gate", "Duration", 3},
    {"Slope Down", "Duration", 3},
    {"BigBoomRoom", "BoomKnob", 1},
    {"Whammy Hall", "Decay", 4},
    {"JetChamber", "Jet Knob", 1},
    {"EnvChamber", "Jet Knob", 1},
    {"Wizz & Wazz", "Decay", 0},
    {"Sci Fi", "Wiggle", 1},
    {"Wobble Plate", "Wobble", 0},
    {"Dyna Vibrato", "Glide", 6},
    {"VibroVerb", "V-Depth", 1},
    {"SweepVerb", "GldResp", 1},
    {"EnveloVerb", "Rt HC", 1},
    {"Super Ball!", "Bounce It", 6},
    {"LevlStutter", "Mstr Fbk", 5},
    {"Freez 2 of 8", "Feedback", 6},
    {"Freez 2over3", "Feedback", 6},
    {"Freeze&Speed", "Freeze It", 6},
    {"ADJToFreeze", "Freeze It", 6},
    {"ADJToFreeze2", "Freeze It", 6},
    {"FSw2 Freeze", "Feedback", 6},
    {"FSw2 Speedup", "How Long?", 6},
    {"LongestLoop", "FX Mix", 6},
};

// Whether the lowered text holds any of the words, also inside longer words.
bool has(const std::string& lowered, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return lowered.find(w) != lowered.npos; });
}

void at_least(float& field, float x) { field = std::max(field, x); }
void at_most(float& field, float x) { field = std::min(field, x); }

}  // namespace

std::span<const P80Program> p80_programs() { return kTable; }

P80Settings p80_algorithm_voicing(std::uint8_t a) {
  P80Settings s;
  s.voiceFbk = {100, 100, 100, 100, 100, 100};
  s.size = 50;
  s.lowRt = 3.2f;
  s.midRt = 2.4f;
  s.crossover = 400;
  s.rtHc = 6000;
  s.diffusion = 65;
  s.preDelayMs = 20;
  s.spread = 70;
  s.attack = 35;
  s.spin = 15;
  s.width = 80;
  s.masterFbk = 100;
  s.xFbk = 25;
  s.rateHz = 0.8f;
  s.depth = 40;
  s.modFbk = 20;
  s.echoMs = 350;
  s.glideMs = 800;
  s.pitch = 0;
  s.resonance = 60;
  s.toneHz = 4000;
  s.gateMs = 150;
  s.infinite = false;
  s.preset.clear();
  s.algorithm = a;
  switch (a) {
    case 0: s.size = 40, s.lowRt = 2.0f, s.midRt = 1.7f, s.rtHc = 9000, s.diffusion = 80, s.preDelayMs = 6, s.spread = 85,
            s.spin = 8; break;
    case 1: s.size = 45, s.lowRt = 2.6f, s.midRt = 2.2f, s.rtHc = 7000, s.diffusion = 70, s.preDelayMs = 14,
            s.spread = 70, s.spin = 12; break;
    case 2: s.size = 70, s.lowRt = 6.0f, s.midRt = 4.5f, s.diffusion = 85, s.preDelayMs = 30, s.spin = 45,
            s.rateHz = 0.4f, s.depth = 60, s.infinite = true; break;
    case 3: s.size = 30, s.lowRt = 1.2f, s.midRt = 1.0f, s.rtHc = 5000, s.diffusion = 90, s.preDelayMs = 0, s.attack = 0,
            s.masterFbk = 100; break;
    case 4: s.size = 70, s.lowRt = 4.2f, s.midRt = 3.0f, s.crossover = 350, s.rtHc = 5500, s.diffusion = 65,
            s.preDelayMs = 28, s.spread = 75, s.attack = 45, s.spin = 18; break;
    case 5: s.size = 50, s.lowRt = 1.2f, s.midRt = 1.0f, s.crossover = 250, s.rtHc = 8000, s.diffusion = 55,
            s.preDelayMs = 10, s.depth = 60, s.modFbk = 45, s.toneHz = 3500; break;
    case 6: s.size = 65, s.lowRt = 5.0f, s.midRt = 3.6f, s.diffusion = 60, s.preDelayMs = 20, s.spin = 70, s.depth = 70,
            s.modFbk = 25; break;
    case 7: s.size = 50, s.lowRt = 3.0f, s.midRt = 2.2f, s.diffusion = 70, s.preDelayMs = 12, s.spread = 85, s.spin = 55,
            s.depth = 55; break;
    case 8: s.size = 38, s.lowRt = 2.2f, s.midRt = 1.9f, s.crossover = 600, s.rtHc = 10000, s.diffusion = 75,
            s.spin = 20, s.resonance = 65, s.toneHz = 5000; break;
    case 9: s.size = 48, s.lowRt = 3.6f, s.midRt = 2.8f, s.crossover = 500, s.rtHc = 6500, s.diffusion = 78,
            s.spin = 25, s.resonance = 70, s.toneHz = 4200; break;
    default: break;
  }
  return s;
}

void p80_voicing(std::string_view name_text, std::uint8_t algorithm, std::string_view parks, P80Settings& s) {
  namespace text = tramsel::base::text;
  const std::string n = text::ascii_lower(name_text);
  if (has(n, {"freez", "infinite", "longestloop", "autoinfinite"})) {
    s.infinite = true;
    at_least(s.lowRt, 6.0f);
    at_least(s.midRt, 5.0f);
    s.spin = std::min(s.spin + 30.0f, 90.0f);
  }
  if (has(n, {"gate", "ghost", "nonlinear", "slope down", "oneshot", "stutter", "tapgate", "ekogate"})) {
    s.attack = 0;
    s.size = std::max(s.size * 0.6f, 20.0f);
    at_most(s.lowRt, 1.4f);
    at_most(s.midRt, 1.6f);
    s.gateMs = has(n, {"ghost", "slope"}) ? 320.0f : has(n, {"oneshot"}) ? 260.0f : 150.0f;
  }
  if (has(n, {"slap", "alley", "tight", "locker", "closet", "small room", "cheaptv", "phone"})) {
    at_most(s.lowRt, 0.8f);
    at_most(s.midRt, 0.7f);
    s.size = std::max(s.size * 0.5f, 15.0f);
    at_most(s.preDelayMs, 10.0f);
    if (has(n, {"slap"})) s.preDelayMs = 6, s.midRt = 0.45f;
  }
  if (has(n, {"big", "large", "deep", "too deep", "go away", "space", "ambient", "hall", "cathedral"})) {
    at_least(s.size, 70.0f);
    if (has(n, {"deep", "too deep", "go away", "space", "ambient"})) {
      at_least(s.lowRt, 8.0f);
      at_least(s.midRt, 6.5f);
      s.spin = std::min(s.spin + 40.0f, 90.0f);
    } else {
      at_least(s.lowRt, 5.0f);
      at_least(s.midRt, 4.0f);
    }
    if (has(n, {"hall"})) s.rtHc = 5500, s.diffusion = 65, s.spread = 75;
  }
  if (has(n, {"plate"})) {
    s.size = std::min(55.0f, std::max(30.0f, s.size * 0.8f));
    s.rtHc = 9000;
    s.diffusion = 80;
    at_most(s.preDelayMs, 8.0f);
  } else if (has(n, {"hall"})) {
    at_least(s.size, 65.0f);
    s.rtHc = 5500;
    s.diffusion = 65;
  } else if (has(n, {"room", "chamber", "stage", "tiled", "brick", "tomb", "garage", "empty"})) {
    s.size = std::min(55.0f, std::max(30.0f, s.size * 0.75f));
    s.rtHc = 7000;
    s.diffusion = 70;
    if (has(n, {"tomb", "garage", "tiled"})) {
      s.rtHc = 4200;
      at_most(s.midRt, 2.0f);
    }
  }
  if (has(n, {"6 vox", "six vox", "6 vox chorus", "six voice"})) {
    s.rateHz = 0.7f, s.depth = 75, s.modFbk = 15;
    at_most(s.midRt, 2.0f);
  } else if (has(n, {"chorus"})) {
    s.rateHz = 1.1f, s.modFbk = 22, s.spread = 85;
    at_least(s.depth, 60.0f);
  }
  if (has(n, {"flange"})) s.rateHz = 0.32f, s.depth = 85, s.modFbk = 70;
  if (has(n, {"vibrato"})) s.rateHz = 5.2f, s.depth = 60, s.modFbk = 0;
  if (has(n, {"rotary", "roto", "leslie", "rotor"})) {
    s.rateHz = 1.6f, s.depth = 65, s.spread = 90;
    s.spin = std::min(s.spin + 40.0f, 90.0f);
  }
  if (has(n, {"detune"})) s.rateHz = 0.15f, s.depth = 40, s.spread = 90;
  if (has(n, {"ensemble"})) s.rateHz = 0.9f, s.depth = 70, s.spread = 85;
  if (has(n, {"tape echo", "tapeecho"})) {
    s.modFbk = 60, s.echoMs = 420, s.toneHz = 2200;
  } else if (has(n, {"dotted", "8th", "8ths", "shuffle", "triplet", "trips", "bpm", "tempo"})) {
    s.echoMs = has(n, {"dotted"}) ? 450.0f : has(n, {"8th"}) ? 375.0f : 300.0f;
    s.modFbk = 55;
  } else if (has(n, {"eko", "echo", "echos", "dly", "delay", "delays", "tap", "trips", "strokeroll"})) {
    s.echoMs = has(n, {"sliding", "movable"}) ? 500.0f : 320.0f;
    s.modFbk = 48;
  }
  if (has(n, {"six across", "six trips", "6 strokeroll"})) s.modFbk = 70, s.echoMs = 280, s.spread = 90;
  if (has(n, {"res", "rez", "modal", "chord", "major", "minor", "midi", "tun", "sweeper", "climb", "sparkle"})) {
    s.resonance = has(n, {"sweeper", "climb"}) ? 90.0f : 70.0f;
    s.toneHz = has(n, {"sparkle"}) ? 8000.0f : 4500.0f;
    if (has(n, {"chord", "major", "minor", "midi"})) s.pitch = has(n, {"minor"}) ? 3.0f : 0.0f;
  }
  if (has(n, {"pitch"})) s.glideMs = 600, s.pitch = 7;
  if (has(n, {"glide"})) {
    s.glideMs = has(n, {"precise"}) ? 400.0f : 900.0f;
    s.modFbk = 30;
    at_least(s.depth, 65.0f);
  }
  if (has(n, {"pan", "haas", "split", "wide", "rear", "back", "position", "spatial", "circular", "image", "across",
              "remove cntr", "no center", "elevate"})) {
    s.spread = 95, s.width = 100;
    at_least(s.xFbk, 40.0f);
    if (has(n, {"circular", "pan"})) s.rateHz = 1.2f;
  }
  if (has(n, {"dark", "dull", "muffled", "lopass", "low pass", "hipass", "high pass", "b-pass", "bpass", "notch",
              "bandreject", "band eko", "eq"})) {
    const bool dark = has(n, {"dark", "dull", "muffled", "lopass", "low pass"});
    if (has(n, {"hipass", "high pass", "bright"})) s.toneHz = dark ? 1500.0f : 8000.0f;
    else s.toneHz = dark ? 1500.0f : has(n, {"sparkle"}) ? 8000.0f : 3000.0f;
    if (dark) s.rtHc = 3800;
    if (has(n, {"notch", "bandreject", "b-pass", "bpass"})) s.toneHz = 800, s.modFbk = 65;
  }
  if (has(n, {"bright", "sparkle"})) s.rtHc = 11000, s.toneHz = 8000;
  if (has(n, {"car", "tunnel", "street", "finish", "zoom", "jet", "fly", "whammy"})) {
    s.rateHz = 1.8f, s.depth = 70, s.spin = 80;
    if (has(n, {"tunnel"})) {
      at_least(s.midRt, 3.0f);
      at_least(s.size, 60.0f);
    }
  }
  if (has(n, {"wobble", "wiggle", "bounce", "ball", "swell", "fade"})) {
    s.rateHz = 0.5f, s.depth = 65;
    s.spin = std::min(s.spin + 30.0f, 90.0f);
  }
  if (has(n, {"sweep", "swept"})) s.rateHz = 0.3f, s.depth = 80;
  if (has(n, {"vox", "vocal"})) {
    s.crossover = 300, s.diffusion = 72;
    at_most(s.midRt, 2.2f);
  }
  if (has(n, {"drum", "snare", "kick", "brick"})) {
    s.attack = 0, s.preDelayMs = 4;
    at_most(s.midRt, 1.6f);
  }
  if (has(n, {"piano", "brass", "horn"})) {
    s.rtHc = 9500;
    at_least(s.midRt, 2.8f);
  }
  if (has(n, {"bowed"})) {
    s.attack = 70;
    at_least(s.midRt, 3.5f);
  }
  if (has(n, {"wet"})) at_least(s.depth, 60.0f);

  const std::string label = text::ascii_lower(parks);
  if (has(label, {"decay"})) at_least(s.midRt, 2.5f);
  else if (has(label, {"rate", "speed", "spin"})) at_least(s.rateHz, 1.4f);
  else if (has(label, {"feedback", "fbk"})) at_least(s.modFbk, 55.0f);
  else if (has(label, {"duration", "gate"})) at_least(s.gateMs, 180.0f);
  s.algorithm = algorithm % 10;
}

std::optional<P80Settings> p80_program_settings(std::string_view name) {
  for (const P80Program& row : kTable) {
    if (row.name != name) continue;
    P80Settings s = p80_algorithm_voicing(row.algorithm % 10);
    p80_voicing(row.name, row.algorithm, row.parks, s);
    s.preset = std::string(row.name);
    return s;
  }
  return std::nullopt;
}

tramsel::base::json::Value p80_catalogue() {
  namespace json = tramsel::base::json;
  json::Array algorithms;
  for (unsigned a = 0; a < 10; ++a) {
    json::Value item = json::Value::object();
    item.set("index", a);
    item.set("name", p80_algorithm_name(a));
    item.set("short", p80_algorithm_name(a));
    item.set("voicing", to_value(p80_algorithm_voicing(static_cast<std::uint8_t>(a))));
    item.set("programs", static_cast<unsigned>(std::count_if(std::begin(kTable), std::end(kTable),
                                                             [&](const P80Program& p) { return p.algorithm == a; })));
    algorithms.push_back(std::move(item));
  }
  json::Array programs;
  for (unsigned i = 0; i < kPrograms; ++i) {
    const P80Program& row = kTable[i];
    json::Value item = json::Value::object();
    item.set("index", i);
    item.set("name", row.name);
    item.set("alg", static_cast<unsigned>(row.algorithm));
    item.set("algName", p80_algorithm_name(row.algorithm));
    item.set("parks", row.parks);
    item.set("bank", i / 50 + 1);
    item.set("program", i % 50 + 1);
    const auto voice = p80_program_settings(row.name);
    item.set("voice", voice ? to_value(*voice) : json::Value());
    programs.push_back(std::move(item));
  }
  json::Value catalogue = json::Value::object();
  catalogue.set("algorithms", std::move(algorithms));
  catalogue.set("programs", std::move(programs));
  return catalogue;
}

}  // namespace caverla::p80

#include "tonewright/app/bridge/mod_routes.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "tonewright/app/bridge/numbers.h"

namespace tonewright::bridge {
namespace {

struct Word {
  std::string_view text;
  std::uint32_t kind;
  std::uint64_t index = 0;
};

constexpr std::array<Word, 16> kSourceWords = {{
    {"velocity", kSrcVelocity},
    {"notenum", kSrcNoteNumber},
    {"keytrack", kSrcKeytrack},
    {"polyat", kSrcPolyAt},
    {"monoat", kSrcMonoAt},
    {"modwheel", kSrcModWheel},
    {"pitchbend", kSrcPitchBend},
    {"expr", kSrcExpression},
    {"sus", kSrcSustain},
    {"voicemod", kSrcVoiceMod},
    {"voicemod+", kSrcVoiceModUnipolar},
    {"mpex", kSrcMpeX},
    {"mpey", kSrcMpeY},
    {"mpey+", kSrcMpeYUnipolar},
    {"seqmod", kSrcSeqMod},
    {"constant", kSrcConstant},
}};

constexpr std::array<Word, 26> kDestWords = {{
    {"pitch", kDstPitch},          {"ring", kDstRing},           {"allOscInitial", kDstAllOscInitial},
    {"allOscRatio", kDstAllOscRatio}, {"allOscLevel", kDstAllOscLevel}, {"cutoff", kDstCutoff},
    {"dCutoff", kDstCutoff},       {"dReso", kDstResonance},     {"resonance", kDstResonance},
    {"dMorph", kDstDMorph},        {"dDrive", kDstDDrive},       {"dEnvAmt", kDstDEnvAmt},
    {"dLfoAmt", kDstDLfoAmt},      {"dLevel", kDstDLevel},       {"aCutoff", kDstACutoff},
    {"aReso", kDstAReso},          {"aPreDrive", kDstAPreDrive}, {"aEnvAmt", kDstAEnvAmt},
    {"aLfoAmt", kDstALfoAmt},      {"vcaLevel", kDstVcaLevel},   {"vcaLfo3", kDstVcaLfo3},
    {"level", kDstLevel},          {"pan", kDstPan},             {"scan", kDstScan},
    {"noise1Level", kDstNoiseLevel, 0}, {"noise2Level", kDstNoiseLevel, 1},
}};

// Envelope and LFO numbers beyond the five that exist read the last one, as
// the engine would; clamping here keeps the block's indices honest.
constexpr std::uint64_t kLastEnvelope = 4;

struct Source {
  std::uint8_t kind;
  std::uint64_t index = 0;
  std::uint8_t cc = 0;
};

std::optional<Source> parse_source(std::string_view s) {
  for (const Word& w : kSourceWords)
    if (s == w.text) return Source{static_cast<std::uint8_t>(w.kind)};
  if (s.starts_with("oscenv")) {
    auto n = parse_u64(s.substr(6));
    if (n && *n >= 1 && *n <= 10) return Source{kSrcOscEnv, *n - 1};
    return std::nullopt;
  }
  if (s.starts_with("env")) {
    auto n = parse_u64(s.substr(3));
    if (n && *n >= 1) return Source{kSrcEnv, std::min(*n - 1, kLastEnvelope)};
    return std::nullopt;
  }
  if (s.starts_with("lfo")) {
    std::string_view rest = s.substr(3);
    if (rest.ends_with('+')) {
      auto n = parse_u64(rest.substr(0, rest.size() - 1));
      if (n && *n >= 1) return Source{kSrcLfoUnipolar, std::min(*n - 1, kLastEnvelope)};
    }
    auto n = parse_u64(rest);
    if (n && *n >= 1) return Source{kSrcLfo, std::min(*n - 1, kLastEnvelope)};
    return std::nullopt;
  }
  if (s.starts_with("cc")) {
    auto n = parse_u64(s.substr(2));
    if (n && *n <= 127) return Source{kSrcCc, 0, static_cast<std::uint8_t>(*n)};
  }
  return std::nullopt;
}

struct Dest {
  std::uint32_t kind;
  std::uint64_t index = 0;
};

// "osc" or "lfo", a run of digits, then the field name right after them.
std::optional<std::pair<std::uint64_t, std::string_view>> numbered(std::string_view s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return std::nullopt;
  std::string_view rest = s.substr(prefix.size());
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  auto n = parse_u64(rest.substr(0, digits), false);
  if (!n) return std::nullopt;
  return std::pair{*n, rest.substr(digits)};
}

std::optional<Dest> parse_dest(std::string_view s) {
  for (const Word& w : kDestWords)
    if (s == w.text) return Dest{w.kind, w.index};
  if (auto osc = numbered(s, "osc")) {
    const std::uint64_t n = osc->first;
    const std::string_view field = osc->second;
    auto in = [&](std::uint64_t lo, std::uint64_t hi) { return n >= lo && n <= hi; };
    if (field == "InitialLevel" && in(1, 10)) return Dest{kDstOscInitialLevel, n - 1};
    if (field == "EnvLevel" && in(1, 10)) return Dest{kDstOscEnvLevel, n - 1};
    if (field == "Ratio" && in(1, 8)) return Dest{kDstOscRatio, n - 1};
    if (field == "Feedback" && in(1, 8)) return Dest{kDstOscFeedback, n - 1};
    if (field == "Width" && in(1, 8)) return Dest{kDstOscWidth, n - 1};
    if (field == "Detune" && in(4, 6)) return Dest{kDstOscDetune, n - 1};
    if (field == "Level" && in(9, 10)) return Dest{kDstNoiseLevel, n - 9};
    if (field == "Pan" && in(9, 10)) return Dest{kDstNoisePan, n - 9};
    return std::nullopt;
  }
  if (auto lfo = numbered(s, "lfo")) {
    auto [n, field] = *lfo;
    if (n < 1 || n > 5) return std::nullopt;
    if (field == "Rate") return Dest{kDstLfoRate, n - 1};
    if (field == "Level") return Dest{kDstLfoLevel, n - 1};
    if (field == "Depth") return Dest{kDstLfoDepth, n - 1};
  }
  return std::nullopt;
}

}  // namespace

std::optional<ModRoute> parse_mod_route(std::string_view source, std::string_view dest, float amount) {
  auto s = parse_source(source);
  if (!s) return std::nullopt;
  auto d = parse_dest(dest);
  if (!d) return std::nullopt;
  ModRoute r;
  r.source = s->kind;
  r.sourceIndex = s->index;
  r.sourceArg = s->cc;
  r.dest = d->kind;
  r.destIndex = d->index;
  r.amount = amount;
  return r;
}

}  // namespace tonewright::bridge

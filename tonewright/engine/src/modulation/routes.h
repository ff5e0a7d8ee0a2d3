// Modulation routes: a source, a destination and an amount. A voice holds a
// fixed table of 32 routes; every patch's list begins with ENV 1 -> level.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tonewright {

enum ModSource : std::uint8_t {
  kSrcEnv = 0,
  kSrcLfo = 1,
  kSrcLfoUnipolar = 2,
  kSrcOscEnv = 3,
  kSrcVelocity = 4,
  kSrcNoteNumber = 5,
  kSrcKeytrack = 6,
  kSrcPolyAt = 7,
  kSrcMonoAt = 8,
  kSrcModWheel = 9,
  kSrcPitchBend = 10,
  kSrcExpression = 11,
  kSrcSustain = 12,
  kSrcVoiceMod = 13,
  kSrcVoiceModUnipolar = 14,
  kSrcMpeX = 15,
  kSrcMpeY = 16,
  kSrcMpeYUnipolar = 17,
  kSrcSeqMod = 18,
  kSrcCc = 19,
  kSrcConstant = 20,
};

enum ModDest : std::uint32_t {
  kDstPitch = 0,
  kDstOscInitialLevel = 1,
  kDstOscEnvLevel = 2,
  kDstOscRatio = 3,
  kDstOscFeedback = 4,
  kDstOscWidth = 5,
  kDstOscDetune = 6,
  kDstNoiseLevel = 7,
  kDstNoisePan = 8,
  kDstRing = 9,
  kDstAllOscInitial = 10,
  kDstAllOscRatio = 11,
  kDstAllOscLevel = 12,
  kDstCutoff = 13,
  kDstResonance = 14,
  kDstDMorph = 15,
  kDstDDrive = 16,
  kDstDEnvAmt = 17,
  kDstDLfoAmt = 18,
  kDstDLevel = 19,
  kDstACutoff = 20,
  kDstAReso = 21,
  kDstAPreDrive = 22,
  kDstAEnvAmt = 23,
  kDstALfoAmt = 24,
  kDstVcaLevel = 25,
  kDstVcaLfo3 = 26,
  kDstLevel = 27,
  kDstPan = 28,
  kDstScan = 29,
  kDstLfoRate = 30,
  kDstLfoLevel = 31,
  kDstLfoDepth = 32,
};

inline constexpr std::uint32_t kModDestCount = 33;
inline constexpr std::size_t kMaxRoutes = 32;

struct ModRoute {
  std::uint32_t dest = kDstLevel;
  std::uint64_t destIndex = 0;
  std::uint8_t source = kSrcVelocity;
  std::uint8_t sourceArg = 0;  // controller number for kSrcCc
  std::uint64_t sourceIndex = 0;
  float amount = 0;
  bool operator==(const ModRoute&) const = default;
};

// The route every list begins with: ENV 1 to the amplitude, amount 1.
inline ModRoute amplitude_route() {
  ModRoute r;
  r.dest = kDstLevel;
  r.source = kSrcEnv;
  r.sourceIndex = 0;
  r.amount = 1.0f;
  return r;
}

struct RouteTable {
  std::array<ModRoute, kMaxRoutes> routes{};
  std::uint64_t count = 0;
};

// The first min(count, 32) routes in order; every further slot holds the
// default route (level, from velocity, amount 0).
RouteTable fixed_table_from_slice(const ModRoute* routes, std::size_t count);

}  // namespace tonewright

// The engine-side settings block of one effects rack: the patch's FX values
// already limited to their ranges, the tempo, the chain order, note indexes,
// mode bytes and on flags. The patch-engine bridge fills it; the engine copies
// it before every block and the rack only reads it. (The layer block calls
// this same record its FX section.)
#pragma once

#include <array>
#include <cstdint>

namespace tonewright::rack {

// Effect kinds, also the default chain order.
enum FxKind : std::uint8_t {
  kChorus = 0,
  kFlanger = 1,
  kPhaser = 2,
  kDist = 3,
  kAmp = 4,
  kLofi = 5,
  kRotary = 6,
  kTremolo = 7,
  kVibrato = 8,
  kWah = 9,
  kEq = 10,
  kEcho = 11,
  kBbd = 12,
  kReverb = 13,
};
inline constexpr int kFxKindCount = 14;

struct FxSettings {
  // 1. The 103 values, each within the range noted.
  float chorusRate = 0.5f;       // 0.02..10 Hz
  float chorusDepth = 64.0f;     // 0..128
  float chorusOffset = 180.0f;   // -180..180
  float chorusFeedback = 0.0f;   // -63..63
  float chorusMix = 50.0f;       // 0..100
  float flangerRate = 0.25f;     // 0.02..10 Hz
  float flangerDepth = 72.0f;    // 0..128
  float flangerOffset = 90.0f;   // -180..180 degrees
  float flangerFeedback = 30.0f; // -63..63
  float flangerMix = 50.0f;      // 0..100
  float phaserRate = 0.3f;       // 0.02..10 Hz
  float phaserDepth = 80.0f;     // 0..128
  float phaserOffset = 90.0f;    // -180..180 degrees
  float phaserFeedback = 30.0f;  // -63..63
  float phaserStages = 6.0f;     // 2..12
  float phaserMix = 50.0f;       // 0..100
  float distDrive = 32.0f;       // 0..128
  float distTone = 0.0f;         // -63..63
  float distAsym = 0.0f;         // 0..128
  float distCurve = 24.0f;       // 0..128
  float distOutput = 0.0f;       // -36..24 dB
  float distMix = 100.0f;        // 0..100
  float lofiBits = 8.0f;         // 1..16
  float lofiRate = 11025.0f;     // 500..48000 Hz
  float lofiTone = 6000.0f;      // 500..20000 Hz
  float lofiMix = 100.0f;        // 0..100
  float delayTime = 0.35f;       // 0.001..3 s
  float delayFeedback = 64.0f;   // 0..128
  float delayWetTone = 0.0f;     // -64..64
  float delayFeedbackTone = 64.0f;  // 0..128
  float delayTaps = 3.0f;        // 1..8
  float delayMix = 30.0f;        // 0..100
  float delayPanSpeed = 0.0f;    // 0..128
  float delayLeftCount = 1.0f;   // 0..8
  float delayRightCount = 1.0f;  // 0..8
  float tempo = 120.0f;          // beats per minute; the caller writes its own
  float bbdTime = 160.0f;        // 5..500 ms
  float bbdStages = 4096.0f;     // snapped by the delay
  float bbdFilter = 3000.0f;     // 600..10000 Hz
  float bbdFeedback = 48.0f;     // 0..128
  float bbdMix = 30.0f;          // 0..100
  float bbdModDepth = 16.0f;     // 0..128
  float bbdModRate = 0.55f;      // 0.05..10 Hz
  float reverbPredelay = 20.0f;  // 0.5..250 ms
  float reverbTime = 2.0f;       // 0.12..90 s
  float reverbSize = 64.0f;      // 0..128
  float reverbDiffusion = 64.0f; // 0..128
  float reverbDensity = 64.0f;   // 0..128
  float reverbErLevel = 64.0f;   // 0..128
  float reverbModDepth = 32.0f;  // 0..128
  float reverbModRate = 0.6f;    // 0.05..8 Hz
  float reverbWidth = 96.0f;     // 0..128
  float reverbTone = 0.0f;       // -64..64
  float reverbHiDamp = 64.0f;    // 0..128
  float reverbLoDamp = 32.0f;    // 0..128
  float reverbMix = 25.0f;       // 0..100
  float reverbShimmerPitch = 12.0f;  // -24..24 semitones
  float rotarySpeed = 64.0f;     // 0..128
  float rotaryCrossover = 800.0f;  // 100..4000 Hz
  float rotaryDepth = 64.0f;     // 0..128
  float rotaryInertia = 40.0f;   // 0..128
  float rotarySpread = 64.0f;    // 0..128
  float rotaryMix = 80.0f;       // 0..100
  float tremoloRate = 5.0f;      // 0.05..15 Hz
  float tremoloDepth = 64.0f;    // 0..128
  float tremoloMix = 100.0f;     // 0..100
  float vibratoRate = 5.0f;      // 0.05..15 Hz
  float vibratoDepth = 64.0f;    // 0..128
  float vibratoMix = 100.0f;     // 0..100
  float eqLowGain = 0.0f;        // -24..24 dB
  float eqLowFreq = 120.0f;      // 20..1000 Hz
  float eqP1Gain = 0.0f;         // -24..24 dB
  float eqP1Freq = 320.0f;       // 20..20000 Hz
  float eqP1Q = 1.0f;            // 0.1..10
  float eqP2Gain = 0.0f;
  float eqP2Freq = 1200.0f;
  float eqP2Q = 1.0f;
  float eqP3Gain = 0.0f;
  float eqP3Freq = 3200.0f;
  float eqP3Q = 1.0f;
  float eqHighGain = 0.0f;       // -24..24 dB
  float eqHighFreq = 8000.0f;    // 1000..20000 Hz
  float eqMix = 100.0f;          // 0..100
  float wahRate = 1.5f;          // 0.05..10 Hz
  float wahDepth = 0.8f;         // 0..3 octaves
  float wahCutoff = 1000.0f;     // 100..8000 Hz
  float wahQ = 5.0f;             // 0.5..10
  float wahMix = 100.0f;         // 0..100
  float ampDrive = 64.0f;        // 0..128
  float ampPedalDrive = 40.0f;   // 0..128
  float ampPedalTone = 0.0f;     // -63..63
  float ampPedalLevel = 0.0f;    // -36..24 dB
  float ampBass = 0.0f;          // -63..63
  float ampMid = 0.0f;
  float ampTreble = 0.0f;
  float ampPresence = 0.0f;
  float ampDepth = 40.0f;        // 0..128
  float ampMaster = 96.0f;
  float ampSag = 64.0f;
  float ampSpeaker = 40.0f;
  float ampGate = 0.0f;
  float ampOut = 0.0f;           // -36..24 dB
  float ampMix = 100.0f;         // 0..100

  // 2. Kind numbers in processing order; each kind exactly once.
  std::array<std::uint8_t, kFxKindCount> order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

  // 3. Note indexes 0..23 into the note table.
  std::uint8_t delayDiv = 10;
  std::uint8_t delayLeftDiv = 10;
  std::uint8_t delayRightDiv = 10;

  // 4. Mode bytes, numbered as the mode-name tables.
  std::uint8_t ampModel = 0;    // tweed
  std::uint8_t ampPedal = 0;    // off
  std::uint8_t ampCab = 3;      // v30
  std::uint8_t reverbType = 1;  // hall
  std::uint8_t chorusMode = 0;  // classic
  std::uint8_t delayPan = 0;    // off
  std::uint8_t delayFirst = 0;  // left

  // 5. Flags (0 or 1) and the last two mode bytes.
  std::uint8_t chorusOn = 0;
  std::uint8_t flangerOn = 0;
  std::uint8_t phaserOn = 0;
  std::uint8_t distOn = 0;
  std::uint8_t lofiOn = 0;
  std::uint8_t delayOn = 0;
  std::uint8_t delaySync = 0;
  std::uint8_t delayMidiTempo = 0;
  std::uint8_t delayPattern = 0;
  std::uint8_t delayPingPong = 0;
  std::uint8_t bbdOn = 0;
  std::uint8_t bbdCompand = 1;
  std::uint8_t reverbOn = 0;
  std::uint8_t reverbShimmerFat = 0;
  std::uint8_t rotaryOn = 0;
  std::uint8_t rotaryMode = 0;  // cabinet
  std::uint8_t tremoloOn = 0;
  std::uint8_t vibratoOn = 0;
  std::uint8_t eqOn = 0;
  std::uint8_t wahOn = 0;
  std::uint8_t wahMode = 0;     // auto
  std::uint8_t ampOn = 0;
  std::uint8_t ampCascade = 1;
  bool operator==(const FxSettings&) const = default;
};

// What a caller does to its copy before each block: write its tempo (clamped
// to 20..999) and, with sync on, the echo time of the note `delayDiv`.
void fx_settings_prepare_block(FxSettings& settings, float tempo);

}  // namespace tonewright::rack

// The records of a reverb preset: the document, its four layers with the
// settings of all nine kinds, the mixer strips and the global section. The
// member initialisers are the defaults, the one source for the default
// layer, the reader's missing fields and the engine's starting values.
//
//   caverla::LayerParams layer;            // the default layer
//   layer.kind = caverla::LayerKind::Echo;
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caverla {

// The layer's kind; the number is its id inside the program.
enum class LayerKind : std::uint8_t { Reverb = 0, Echo = 1, Ir = 2, T246 = 3, L480 = 4, L224 = 5, Rev7 = 6, P80 = 7, Mv4 = 8 };

enum class Route : std::uint8_t { Serial = 0, Parallel = 1 };

// The algorithmic reverb's algorithm; Lx224 is the one the panel calls Lush.
enum class ReverbType : std::uint8_t { Room = 0, Hall = 1, Plate = 2, Chamber = 3, Moorer = 4, Shimmer = 5, Lx224 = 6 };

enum class EchoPan : std::uint8_t { Off = 0, Bounce = 1, Pan = 2 };
enum class EchoFirst : std::uint8_t { Left = 0, Right = 1, Random = 2 };

// Short, Medium, Long, EMT 250, Non-linear.
enum class T246Program : std::uint8_t { S = 0, M = 1, L = 2, E = 3, N = 4 };

enum class L480Family : std::uint8_t { Hall = 0, Room = 1, Plate = 2, Space = 3, Ambience = 4, Effect = 5 };

// The L224's programs "1" to "6".
enum class L224Program : std::uint8_t { P1 = 0, P2 = 1, P3 = 2, P4 = 3, P5 = 4, P6 = 5 };

enum class Rev7Mode : std::uint8_t {
  Hall = 0, Room = 1, Plate = 2, Spring = 3, Early = 4, Gate = 5, Reverse = 6, Delay = 7,
  Echo = 8, Chorus = 9, Ensemble = 10, Flanger = 11, ReverbFlange = 12, Phaser = 13, Tremolo = 14,
};

// Amounts without a physical unit are on a 0..128 scale; keys ending in Ms
// are milliseconds, S seconds, Hz hertz.
struct ReverbSettings {
  ReverbType kind = ReverbType::Hall;
  float predelayMs = 20;
  float timeS = 2;
  float size = 64;
  float diffusion = 64;
  float density = 64;
  float erLevel = 64;
  float modDepth = 32;
  float modRate = 0.6f;
  float width = 96;
  float tone = 0;  // -64..64 on the panel
  float hiDamp = 64;
  float loDamp = 32;
  bool freeze = false;
  bool stereoIn = false;
  std::uint8_t lxBits = 16;
  float shimmerPitch = 12;  // semitones
  bool shimmerFat = false;
  bool operator==(const ReverbSettings&) const = default;
};

struct EchoSettings {
  float timeS = 0.35f;
  bool sync = false;
  std::uint8_t div = 10;  // note value index, 10 an eighth
  float feedback = 64;
  float wetTone = 0;
  float feedbackTone = 64;
  float taps = 3;
  float mix = 30;  // percent; the layer's mix when the kind is echo
  EchoPan pan = EchoPan::Off;
  float panSpeed = 0;
  bool pattern = false;
  float leftCount = 1;
  float rightCount = 1;
  bool pingPong = false;
  std::uint8_t leftDiv = 10;
  std::uint8_t rightDiv = 10;
  EchoFirst first = EchoFirst::Left;
  bool operator==(const EchoSettings&) const = default;
};

struct IrSettings {
  bool on = false;
  float mix = 100;  // percent
  float level = 0;  // dB
  float lowCut = 20;
  float highCut = 20000;
  float delay = 0;  // ms
  float width = 64;  // 64 is unity width
  // Trimming: changing these means preparing the impulse again.
  float start = 0;  // ms
  float length = 100;  // percent
  float fade = 0;  // percent
  bool reverse = false;
  bool operator==(const IrSettings&) const = default;
};

struct T246Settings {
  T246Program program = T246Program::S;
  // Lever step numbers.
  std::int32_t lowpass = 7;
  std::int32_t delay = 10;
  std::int32_t ampl = 8;
  std::int32_t lf = 9;
  std::int32_t rt = 8;
  std::int32_t hf = 8;
  bool sixteenBit = true;
  bool transformer = true;
  bool trueStereo = false;
  float width = 100;
  float calDb = -18;
  bool operator==(const T246Settings&) const = default;
};

struct L480Settings {
  L480Family family = L480Family::Hall;
  std::string preset;  // the unit preset these were loaded from
  float timeS = 2.6f;
  float size = 92;
  float diffusion = 84;
  float motion = 70;
  float predelayMs = 30;
  float erLevel = 64;
  float hiDamp = 58;
  float loDamp = 26;
  float width = 96;
  bool freeze = false;
  bool stereoIn = false;
  bool operator==(const L480Settings&) const = default;
};

struct L224Settings {
  L224Program program = L224Program::P5;
  std::string preset;
  float timeS = 2.6f;
  float size = 64;
  float predelayMs = 10;
  float diffusion = 64;
  float bass = 0;
  float treble = 64;
  float width = 100;
  bool freeze = false;
  bool sixteenBit = true;
  bool stereoIn = false;
  bool tank = false;  // true: the program drives the figure-8 tank
  std::uint8_t bits = 16;
  std::uint8_t rate = 0;  // 0 native, 1 half, 2 half with the filters open
  bool operator==(const L224Settings&) const = default;
};

struct Rev7Settings {
  Rev7Mode mode = Rev7Mode::Hall;
  std::string preset;
  float timeS = 2;
  float high = 60;  // percent
  float low = 0;  // percent
  float diffusion = 88;
  float liveness = 32;
  float size = 72;
  float predelayMs = 2;
  float delayAMs = 12;
  float delayBMs = 50;
  float feedback = 48;
  float modHz = 0.5f;
  float modDepth = 0;
  float amDepth = 0;
  float erLevel = 64;
  float erDelayMs = 8;
  float width = 96;
  bool freeze = false;
  bool stereoIn = false;
  std::uint8_t bits = 16;  // 16, 12, 8; 32 floating point
  std::uint8_t rate = 0;  // 0 native, 1 lo-fi, 2 alias
  bool operator==(const Rev7Settings&) const = default;
};

struct P80Settings {
  std::uint8_t algorithm = 4;  // 4 is "Concert Hall"
  std::string preset;
  float size = 50;
  float lowRt = 3.2f;
  float midRt = 2.4f;
  float crossover = 400;
  float rtHc = 6000;
  float diffusion = 65;
  float preDelayMs = 20;
  float spread = 70;
  float attack = 35;
  float spin = 15;
  float width = 80;
  float masterFbk = 100;
  float xFbk = 25;
  std::array<float, 6> voiceFbk = {100, 100, 100, 100, 100, 100};
  bool infinite = false;
  float rateHz = 0.8f;
  float depth = 40;
  float modFbk = 20;
  float echoMs = 350;
  float glideMs = 800;
  float pitch = 0;  // semitones
  float resonance = 60;
  float toneHz = 4000;
  float gateMs = 150;
  bool operator==(const P80Settings&) const = default;
};

struct Mv4Settings {
  std::uint8_t algorithm = 3;
  std::string preset = "Large Hl";
  // Raw values of the algorithm's 17 parameter slots.
  std::array<std::uint8_t, 17> p = {77, 32, 175, 34, 100, 83, 0, 20, 0, 0, 0, 0, 0, 3, 0, 50, 5};
  std::uint8_t bits = 16;
  std::uint8_t rate = 0;
  bool stereoIn = false;
  bool operator==(const Mv4Settings&) const = default;
};

// One of a preset's four layers. It holds the settings of every kind at
// once; `kind` says which one runs. Echo and ir take their mix from their
// own records.
struct LayerParams {
  bool on = true;
  LayerKind kind = LayerKind::Reverb;
  ReverbSettings reverb;
  float reverbMix = 30;
  EchoSettings echo;
  IrSettings ir;
  std::string irRef;  // "factory:<entry>" and the like
  T246Settings t246;
  float t246Mix = 30;
  L480Settings l480;
  float l480Mix = 30;
  L224Settings l224;
  float l224Mix = 30;
  Rev7Settings rev7;
  float rev7Mix = 30;
  P80Settings p80;
  float p80Mix = 30;
  Mv4Settings mv4;
  float mv4Mix = 30;
  Route route = Route::Serial;
  float duck = 0;  // percent
  float duckReleaseMs = 300;

  // The default layer (what a value-initialised layer holds).
  static LayerParams default_layer() { return {}; }
  bool operator==(const LayerParams&) const = default;
};

struct ChannelStrip {
  float volumeDb = 0;
  float pan = 0;  // -1 left .. 1 right
  bool mute = false;
  bool solo = false;
  bool vintage = false;
  float warm = 50;  // percent; acts only while vintage is on
  bool operator==(const ChannelStrip&) const = default;
};

struct GlobalParams {
  float inputDb = 0;
  float mix = 50;  // percent: 0 dry, 50 as the layers set it, 100 wet
  float outputDb = 0;
  bool operator==(const GlobalParams&) const = default;
};

inline constexpr std::string_view kPresetFormat = "caverla-preset";
inline constexpr std::uint32_t kPresetVersion = 2;

// A complete sound: four layers, their strips, the global section and the
// preset's identity.
struct Preset {
  std::string format{kPresetFormat};
  std::uint32_t version = kPresetVersion;
  std::string name;
  std::string category;  // folder levels separated by "/"
  std::string note;
  std::vector<std::string> tags;
  std::int32_t order = 0;
  std::array<LayerParams, 4> layers;
  std::array<ChannelStrip, 4> strips;
  GlobalParams global;

  // The document a reverb starts from: one Lush layer, three layers off.
  static Preset default_preset();
  // The default document under another name and category.
  static Preset named(std::string name, std::string category);

  // Pretty JSON text, two spaces a level, no line feed at the end.
  std::string to_json() const;
  // The document, or the one message that keeps it from being read.
  // Versions 0 and 1 are upgraded; the result always holds version 2.
  struct ReadResult;
  static ReadResult from_json(std::string_view text);

  bool operator==(const Preset&) const = default;
};

struct Preset::ReadResult {
  std::optional<Preset> preset;
  std::string error;
  explicit operator bool() const { return preset.has_value(); }
};

// "serial" or "parallel" in any ASCII case; nothing for anything else.
std::optional<Route> parse_route(std::string_view text);
// One letter s, m, l, e or n in either case; nothing for anything else.
std::optional<T246Program> parse_t246_program(std::string_view text);

}  // namespace caverla

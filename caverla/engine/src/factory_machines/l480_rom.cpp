#include "caverla/engine/src/factory_machines/l480_rom.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "base/text/text.h"

namespace caverla {
namespace {

namespace text = tramsel::base::text;

constexpr std::array<std::string_view, kL480Banks> kBankNames = {
    "BANK 0",       "HALLS",        "ROOMS",        "WILD SPACES", "PLATES",     "EFFECTS",
    "TWIN DELAYS",  "SAMPLERS",     "PITCH, DOPLR", "MASTERING",   "COMPRESSOR", "RANDOM HALLS",
    "RANDOM SPACE", "AMBIENCE",     "PST AMBIENCE", "PRIME TIME 3", "FREQ. STUFF", "TEST & REF",
    "CONCERT HALL", "RICH PLATES",  "6 VOICE CHOR", "MULTI BAND",
};

// Name, bank, scale; each bank's rows together, "HALLS" first.
constexpr L480RomPreset kRom[kL480RomPresets] = {
    {"LARGE HALL", 1, 126},
    {"LARGE+STAGE", 1, 126},
    {"MEDIUM HALL", 1, 126},
    {"MEDIUM+STAGE", 1, 126},
    {"SMALL HALL", 1, 96},
    {"SMALL+STAGE", 1, 96},
    {"LARGE CHURCH", 1, 85},
    {"SMALL CHURCH", 1, 65},
    {"JAZZ HALL", 1, 34},
    {"AUTO PARK", 1, 149},
    {"MUSIC CLUB", 2, 40},
    {"LARGE ROOM", 2, 52},
    {"MEDIUM ROOM", 2, 22},
    {"SMALL ROOM", 2, 16},
    {"VERY SMALL", 2, 8},
    {"LG WOOD ROOM", 2, 73},
    {"SM WOOD ROOM", 2, 45},
    {"LARGE CHAMB.", 2, 3},
    {"SMALL CHAMB.", 2, 16},
    {"SMALL&BRIGHT", 2, 40},
    {"BRICK WALL", 3, 0},
    {"BUCKRAM", 3, 94},
    {"BIG BOTTOM", 3, 66},
    {"10W-40", 3, 10},
    {"20W-50", 3, 152},
    {"METALLICA", 3, 57},
    {"SILICA BEADS", 3, 126},
    {"INSIDE OUT", 3, 243},
    {"RICOCHET", 3, 0},
    {"VAROOM", 3, 255},
    {"A PLATE", 4, 0},
    {"SNARE PLATE", 4, 1},
    {"SMALL PLATE", 4, 0},
    {"THIN PLATE", 4, 0},
    {"FAT PLATE", 4, 97},
    {"ILLUSION", 0, 0},
    {"SURFIN", 0, 0},
    {"VOC WHISPERS", 0, 0},
    {"DOUBLER", 0, 0},
    {"BACK SLAP", 0, 0},
    {"REBOUND", 5, 0},
    {"GIT IT WET", 5, 0},
    {"SUDDEN STOP", 5, 0},
    {"IN THE PAST", 5, 0},
    {"TREMELO L&R", 5, 32},
    {"4-VCE DOUBLE", 5, 385},
    {"DOUBLE DELAY", 5, 313},
    {"4-BOUNCE DLY", 5, 1203},
    {"PITTERPATTER", 5, 1347},
    {"X-PAN DOUBLE", 5, 361},
    {"DELAY CAVE", 6, 253},
    {"CIRCLES", 6, 0},
    {"THERE & BACK", 6, 1226},
    {"SOFT ROLLER", 6, 3607},
    {"ON AND ON", 6, 7222},
    {"STEREO    3S", 6, 0},
    {"MONO      6S", 6, 0},
    {"MONO      3S", 6, 0},
    {"DUAL RATE CH", 6, 0},
    {"FWD&REV  1.5", 6, 0},
    {"STEREO  DRUM", 7, 0},
    {"DUAL RC DRUM", 7, 1},
    {"FWD&REV DRUM", 7, 0},
    {"STERE0 RC10", 7, 11850},
    {"MONO   RC20", 7, 23700},
    {"PITCH CHANGE", 7, 12},
    {"PITCH CHORUS", 7, 12},
    {"1% UP 1% DWN", 7, 12},
    {"BARBER POLE", 7, 12},
    {"HALF STEPS", 7, 11},
    {"STAIR CASE", 8, 16},
    {"XPRES SUBWAY", 8, 0},
    {"INDY CORNER", 8, 0},
    {"AIRPORT LAND", 8, 0},
    {"AIRPORT TKOF", 8, 0},
    {"THE IN_OUT", 8, 0},
    {"STEREO ADJST", 8, 25},
    {"PONS ADJUST", 8, 25},
    {"MS DECODE", 8, 25},
    {"INVERT L-R", 8, 25},
    {"CHANNEL SWAP", 9, 25},
    {"ST  PARAM EQ", 9, 3},
    {"60 HZ  NOTCH", 9, 3},
    {"MON PARAM EQ", 9, 3},
    {"PANORAMA", 9, 0},
    {"2.00=1 COMP", 9, 129},
    {"6.24=1 COMP", 9, 113},
    {"18.28=1 COMP", 9, 129},
    {"TRANSFER", 9, 0},
    {"VOX EASY", 9, 113},
    {"FM", 10, 113},
    {"NAILED", 10, 129},
    {"NOISE GATE", 10, 254},
    {"2-SLP MACH A", 10, 65},
    {"2-SLP MACH B", 10, 0},
    {"LARGE RHALL", 10, 120},
    {"LG RHALL+STG", 10, 120},
    {"MEDIUM RHALL", 10, 120},
    {"MED RHAL+STG", 10, 120},
    {"SMALL  RHALL", 10, 92},
    {"SM RHALL+STG", 11, 92},
    {"LARGE RCHRCH", 11, 82},
    {"SMALL RCHRCH", 11, 72},
    {"JAZZ RHALL", 11, 34},
    {"AUTO PARK R", 11, 149},
    {"MUSIC CLUB R", 11, 40},
    {"LARGE ROOM R", 11, 52},
    {"MEDUM ROOM R", 11, 22},
    {"SMALL ROOM R", 11, 16},
    {"VERY SMALL R", 11, 8},
    {"LARGE CHMB R", 12, 3},
    {"SMALL CHMB R", 12, 16},
    {"SM&BRIGHT  R", 12, 40},
    {"CHOROUS ROOM", 12, 255},
    {"WET & TACKY", 12, 23},
    {"VERY LG AMB", 12, 76},
    {"LG AMBIENCE", 12, 76},
    {"MED AMBIENCE", 12, 76},
    {"SM  AMBIENCE", 12, 76},
    {"STRONG AMB.", 12, 107},
    {"HEAVY AMB.", 13, 76},
    {"AMB. HALL", 13, 185},
    {"ANNOUNCER", 13, 32},
    {"CLOSET", 13, 0},
    {"GATED AMB.", 13, 76},
    {"CAR INTERIOR", 13, 26},
    {"LIVING ROOM", 13, 24},
    {"BATHROOM", 13, 18},
    {"KITCHEN AMB.", 13, 2},
    {"KELLARS CELL", 13, 37},
    {"SMALL FOLEY", 14, 21},
    {"WAREHOUSE", 14, 56},
    {"AIRHEAD", 14, 0},
    {"DIAL IT UP", 14, 1},
    {"REVERB  TAIL", 14, 101},
    {"PRIME CHORUS", 14, 255},
    {"PRIME SLAP", 14, 255},
    {"BOUNCE GLIDE", 14, 255},
    {"SWIRLS", 14, 255},
    {"HEAVY DETUNE", 14, 255},
    {"SHAKE IT UP", 15, 255},
    {"WOWZA", 15, 255},
    {"WOWZA 2", 15, 255},
    {"VOCALZ", 15, 207},
    {"PRIME FLANGE", 15, 255},
    {"MIX FINISH", 15, 1},
    {"BG VOCALS", 15, 1},
    {"DRUMS", 15, 1},
    {"AC GUITARS", 15, 2},
    {"BASS THUMP", 15, 3},
    {"CARBON MIC", 16, 2},
    {"SAXOPHONE", 16, 3},
    {"HORN BLAST", 16, 2},
    {"SOFTENER", 16, 2},
    {"SOME FUZZ", 16, 2},
    {"100HZ -12DB", 16, 0},
    {"500HZ -17DB", 16, 0},
    {"500HZ -12DB", 16, 0},
    {"1KHZ -17DB", 16, 0},
    {"1KHZ -12DB", 16, 0},
    {"10KHZ -12DB", 17, 0},
    {"30HZ SLATE", 17, 0},
    {"A-440 TUNER", 17, 0},
    {"PINK NOISE", 17, 0},
    {"BINAURAL SIM", 17, 20},
    {"CONCERT HALL", 17, 0},
    {"MEDIUM HALL", 17, 0},
    {"SMALL HALL", 17, 0},
    {"GOLD HALL", 17, 0},
    {"GUITAR HALL", 17, 0},
    {"REGGAE HALL", 18, 0},
    {"REFLEX HALL", 18, 0},
    {"BRIGHT HALL", 18, 0},
    {"DARK HALL", 18, 0},
    {"OLIVERS WELL", 18, 0},
    {"LARGE PLATE", 18, 0},
    {"DRUM  PLATE", 18, 17},
    {"VOCAL PLATE", 18, 50},
    {"VOX PLATE #2", 18, 67},
    {"SLAP PLATE", 18, 0},
    {"GUITAR PLATE", 19, 9},
    {"SHORT PLATE", 19, 0},
    {"HORN  PLATE", 19, 20},
    {"ECHO  PLATE", 19, 31},
    {"SILVER PLATE", 19, 37},
    {"WOOWOO", 19, 55},
    {"6VC KORUS", 19, 1684},
    {"3VC CHORUS", 19, 0},
    {"4VC CHORUS", 19, 260},
    {"EKOZ+KORUS", 19, 2534},
    {"VOCAL CHORUS", 20, 260},
    {"SOFT ECHOES", 20, 291},
    {"HARD ECHOES", 20, 0},
    {"CANYON KORUS", 20, 2534},
    {"TUFF STUFF", 20, 0},
    {"CLOSET", 20, 7},
    {"TELEPHONE", 20, 13},
    {"PHARTAGE", 20, 5},
    {"STADIUM", 20, 10},
    {"DOWNSTAIRS", 20, 12},
    {"BANDSWEEP", 21, 5},
    {"BASS ECHOES", 21, 5},
    {"BAND BOUNCE", 21, 8},
    {"WHISPERS", 21, 16},
    {"EMPTY STAGE", 21, 1},
    {"KORUS6", 21, 0},
    {"MEM", 21, 25},
};

// The values a family's presets start from.
struct FamilyBase {
  float diffusion, predelayMs, erLevel, hiDamp, loDamp, decayS, size;
};
constexpr FamilyBase kFamilyBase[6] = {
    {84, 30, 64, 58, 26, 2.6f, 92},   // hall
    {76, 12, 72, 64, 26, 1.1f, 70},   // room
    {110, 6, 40, 32, 12, 2.2f, 76},   // plate
    {92, 44, 56, 64, 20, 5.5f, 116},  // space
    {60, 8, 84, 76, 38, 0.9f, 44},    // ambience
    {90, 24, 60, 64, 26, 2.0f, 84},   // effect
};

constexpr std::array<std::string_view, 6> kFamilyIds = {"hall", "room", "plate", "space", "ambience", "effect"};
constexpr std::array<std::string_view, 6> kFamilyNames = {"Hall", "Room", "Plate", "Space", "Ambience", "Effect"};

bool has_any(std::string_view upper, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return upper.find(w) != upper.npos; });
}

L480Family family_of(std::string_view upper, std::string_view bank) {
  struct Rule {
    std::initializer_list<std::string_view> words;
    L480Family family;
  };
  const Rule rules[] = {
      {{"PLATE"}, L480Family::Plate},
      {{"CHURCH", "CATHEDRAL", "HALL"}, L480Family::Hall},
      {{"ROOM", "CHAMBER", "CLOSET", "BOOTH"}, L480Family::Room},
      {{"AMB"}, L480Family::Ambience},
      {{"SPACE", "WALL", "VOID"}, L480Family::Space},
  };
  for (const Rule& r : rules) {
    if (has_any(upper, r.words)) return r.family;
  }
  if (bank == "HALLS" || bank == "CONCERT HALL" || bank == "RANDOM HALLS") return L480Family::Hall;
  if (bank == "ROOMS") return L480Family::Room;
  if (bank == "PLATES" || bank == "RICH PLATES") return L480Family::Plate;
  if (bank == "WILD SPACES" || bank == "RANDOM SPACE") return L480Family::Space;
  if (bank == "AMBIENCE" || bank == "PST AMBIENCE") return L480Family::Ambience;
  return L480Family::Effect;
}

}  // namespace

std::span<const L480RomPreset> l480_rom_table() { return kRom; }

std::string_view l480_bank_name(unsigned bank) { return bank < kBankNames.size() ? kBankNames[bank] : kBankNames[0]; }

std::string_view l480_family_display_name(L480Family family) {
  const auto i = static_cast<std::size_t>(family);
  return i < kFamilyNames.size() ? kFamilyNames[i] : kFamilyNames[0];
}

const L480RomPreset* find_480l_bank(std::string_view t) {
  if (const auto slash = t.find('/'); slash != t.npos) {
    const std::string_view bank = t.substr(0, slash), name = t.substr(slash + 1);
    for (const L480RomPreset& row : kRom) {
      if (text::equals_ascii_nocase(row.name, name) && text::equals_ascii_nocase(l480_bank_name(row.bank), bank)) {
        return &row;
      }
    }
    return nullptr;
  }
  const std::string_view name = text::trim_end_unicode_space(t);
  for (const L480RomPreset& row : kRom) {
    if (text::equals_ascii_nocase(row.name, name)) return &row;
  }
  return nullptr;
}

L480Settings l480_rom_preset(const L480RomPreset& row) {
  const std::string upper = text::ascii_upper(row.name);
  const std::string_view bank = l480_bank_name(row.bank);
  const L480Family family = family_of(upper, bank);
  const FamilyBase& b = kFamilyBase[static_cast<int>(family)];
  auto has = [&](std::initializer_list<std::string_view> words) { return has_any(upper, words); };

  float diffusion = b.diffusion, predelay = b.predelayMs, early = b.erLevel, high = b.hiDamp;
  const float m = std::min(1.0f, static_cast<float>(row.scale) / 255.0f);
  float decay = (0.9f * m + 0.55f) * b.decayS;
  float size = (m - 0.35f) * 34.0f + b.size;
  size = std::clamp(size, 0.0f, 128.0f);
  decay = std::clamp(decay, 0.15f, 30.0f);
  if (has({"LARGE", "BIG", "GIANT", "HUGE", "CONCERT", "CATHEDRAL"})) {
    size = std::min(size + 12.0f, 128.0f);
    decay = std::min(decay * 1.22f, 30.0f);
  }
  if (has({"SMALL", "TINY", "CLOSET", "BOOTH", "TIGHT"})) {
    size = std::max(size - 14.0f, 0.0f);
    decay = std::max(decay * 0.78f, 0.15f);
  }
  if (has({"LONG", "INFINITE", "ENDLESS", "ETERNAL", "FOREVER"})) decay = std::min(decay * 1.65f, 30.0f);
  if (has({"SHORT", "SLAP", "QUICK"})) decay = std::max(decay * 0.62f, 0.15f);
  if (has({"BRIGHT", "SILVER", "SHINY", "GLASS", "CRYSTAL"})) {
    high = std::max(high - 22.0f, 0.0f);
    diffusion = std::min(diffusion + 10.0f, 128.0f);
  }
  if (has({"DARK", "BLACK", "DEEP", "MOODY", "SMOOTH"})) high = std::min(high + 22.0f, 128.0f);
  if (has({"EARLY", "STAGE", "AMBIEN"})) early = std::min(early + 26.0f, 128.0f);
  const float motion = has({"CHOR", "CHORUS", "TREM", "PAN"}) ? 98.0f : 64.0f;
  if (has({"VOCAL", "VOC", "VOICE"})) predelay = std::min(predelay + 10.0f, 250.0f);
  if (has({"PERC", "SNARE", "KICK", "DRUM", "GUITAR", "GIT"})) {
    decay = std::max(decay * 0.8f, 0.15f);
    early = std::min(early + 12.0f, 128.0f);
  }
  if (has({"GATE", "STOP"})) {
    decay = std::max(decay * 0.55f, 0.15f);
    high = std::min(high + 26.0f, 128.0f);
  }

  L480Settings s;
  s.family = family;
  s.preset = std::string(bank) + "/" + std::string(row.name);
  s.timeS = decay;
  s.size = size;
  s.diffusion = diffusion;
  s.motion = motion;
  s.predelayMs = predelay;
  s.erLevel = early;
  s.hiDamp = high;
  s.loDamp = b.loDamp;
  s.width = 96;
  s.freeze = false;
  s.stereoIn = false;
  return s;
}

std::optional<L480Family> parse_480l_type(std::string_view t) {
  const std::string_view name = text::trim_unicode_space(t);
  for (std::size_t i = 0; i < kFamilyIds.size(); ++i) {
    if (text::equals_ascii_nocase(name, kFamilyIds[i])) return static_cast<L480Family>(i);
  }
  return std::nullopt;
}

std::optional<std::string> set_l480_type(L480Settings& settings, std::string_view t) {
  const auto family = parse_480l_type(t);
  if (!family) return "unknown 480L family " + std::string(t);
  settings.family = *family;
  settings.preset.clear();
  return std::nullopt;
}

std::optional<std::string> set_l480_preset(L480Settings& settings, std::string_view t) {
  const L480RomPreset* row = find_480l_bank(t);
  if (!row) return "unknown 480L preset " + std::string(t);
  L480Settings s = l480_rom_preset(*row);
  s.stereoIn = settings.stereoIn;
  s.freeze = false;
  settings = std::move(s);
  return std::nullopt;
}

}  // namespace caverla

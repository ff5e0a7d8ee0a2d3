#include "caverla/engine/src/factory/library.h"

#include <iterator>
#include <string_view>

#include "caverla/engine/src/factory/banks.h"
#include "caverla/engine/src/factory_machines/complex.h"
#include "caverla/engine/src/factory_machines/lush.h"
#include "caverla/engine/src/factory_machines/machine_set.h"

namespace caverla {
namespace {

constexpr CategoryBank kCategoryBanks[10] = {
    {"Drums", bank_drums},        {"Reverse", bank_reverse}, {"Large Spaces", bank_large_spaces},
    {"Small Rooms", bank_small_rooms}, {"Ambient", bank_ambient}, {"Pads", bank_pads},
    {"Plate", bank_plate},        {"Experimental", bank_experimental}, {"Vocals", bank_vocals},
    {"Synths", bank_synths},
};

struct OutputTrim {
  std::string_view category, name;
  float outputDb;
};

// Presets whose level is trimmed to sit with the rest; every other factory
// preset plays at 0 dB.
constexpr OutputTrim kOutputTrims[] = {
    {"Drums/Gated", "Gated Room", 2.0f},
    {"Drums/Gated", "Gated Room 2", 2.0f},
    {"Drums/Gated", "Gated Room 3", 3.0f},
    {"Drums/Gated", "Gated Room 4", 2.5f},
    {"Drums/Gated", "Gated Room 5", 2.5f},
    {"Drums/Reverse", "Reverse Kit", 3.0f},
    {"Drums/Reverse", "Reverse Kit 2", 2.5f},
    {"Drums/Reverse", "Reverse Kit 3", 3.0f},
    {"Drums/Reverse", "Reverse Kit 4", 2.5f},
    {"Drums/Reverse", "Reverse Kit 5", 3.0f},
    {"Drums/Spring", "Drum Spring", 2.5f},
    {"Drums/Spring", "Drum Spring 2", 2.0f},
    {"Drums/Spring", "Drum Spring 3", 2.0f},
    {"Drums/Spring", "Drum Spring 4", 2.5f},
    {"Drums/Spring", "Drum Spring 5", 2.5f},
    {"Reverse/Swell", "Reverse Swell", 1.5f},
    {"Reverse/Swell", "Reverse Swell 2", 3.5f},
    {"Reverse/Swell", "Reverse Swell 3", 2.0f},
    {"Reverse/Swell", "Reverse Swell 4", 1.5f},
    {"Reverse/Swell", "Reverse Swell 5", 2.5f},
    {"Reverse/Preverb", "Preverb", 2.5f},
    {"Reverse/Preverb", "Preverb 2", 2.0f},
    {"Reverse/Preverb", "Preverb 3", 2.5f},
    {"Reverse/Preverb", "Preverb 4", 2.0f},
    {"Reverse/Preverb", "Preverb 5", 2.0f},
    {"Reverse/Gate", "Reverse Gate", 3.0f},
    {"Reverse/Gate", "Reverse Gate 2", 4.5f},
    {"Reverse/Gate", "Reverse Gate 3", 4.0f},
    {"Reverse/Gate", "Reverse Gate 4", 2.5f},
    {"Reverse/Gate", "Reverse Gate 5", 3.0f},
    {"Reverse/Swelling Hall", "Swelling Hall", 1.0f},
    {"Reverse/Swelling Hall", "Swelling Hall 2", 2.5f},
    {"Reverse/Swelling Hall", "Swelling Hall 5", 1.5f},
    {"Reverse/Suck Back", "Suck Back", 3.0f},
    {"Reverse/Suck Back", "Suck Back 4", 1.5f},
    {"Large Spaces/IR", "Hall Response", 1.0f},
    {"Large Spaces/IR", "Hall Response 2", 3.0f},
    {"Large Spaces/IR", "Hall Response 3", 1.5f},
    {"Large Spaces/IR", "Hall Response 4", 1.5f},
    {"Large Spaces/IR", "Hall Response 5", 1.5f},
    {"Large Spaces/Tunnels", "Reservoir", 3.5f},
    {"Large Spaces/Tunnels", "Reservoir 2", 2.5f},
    {"Large Spaces/Tunnels", "Reservoir 3", 4.0f},
    {"Large Spaces/Tunnels", "Reservoir 4", 3.0f},
    {"Large Spaces/Tunnels", "Reservoir 5", 3.5f},
    {"Small Rooms/IR", "Room Response", 3.0f},
    {"Small Rooms/IR", "Room Response 2", 2.5f},
    {"Small Rooms/IR", "Room Response 3", 3.5f},
    {"Small Rooms/IR", "Room Response 4", 3.0f},
    {"Small Rooms/IR", "Room Response 5", 3.0f},
    {"Small Rooms/Springs", "Spring Box", 3.5f},
    {"Small Rooms/Springs", "Spring Box 2", 3.0f},
    {"Small Rooms/Springs", "Spring Box 3", 3.0f},
    {"Small Rooms/Springs", "Spring Box 4", 3.0f},
    {"Small Rooms/Springs", "Spring Box 5", 3.5f},
    {"Ambient/IR", "Ambient Response 2", 2.0f},
    {"Ambient/IR", "Ambient Response 3", 1.0f},
    {"Pads/IR", "Pad Response", 2.0f},
    {"Pads/IR", "Pad Response 2", 3.5f},
    {"Pads/IR", "Pad Response 3", 2.5f},
    {"Pads/IR", "Pad Response 4", 2.5f},
    {"Pads/IR", "Pad Response 5", 2.5f},
    {"Plate/IR", "Plate Response", 3.0f},
    {"Plate/IR", "Plate Response 2", 3.5f},
    {"Plate/IR", "Plate Response 3", 3.0f},
    {"Plate/IR", "Plate Response 4", 2.5f},
    {"Plate/IR", "Plate Response 5", 3.0f},
    {"Experimental/Feedback", "Runaway", -1.5f},
    {"Experimental/Feedback", "Runaway 2", -1.5f},
    {"Experimental/Feedback", "Runaway 3", -2.5f},
    {"Experimental/Reverse", "Reverse Cathedral 2", 2.0f},
    {"Vocals/IR", "Vocal Response", 2.5f},
    {"Vocals/IR", "Vocal Response 2", 2.5f},
    {"Vocals/IR", "Vocal Response 3", 2.5f},
    {"Vocals/IR", "Vocal Response 4", 2.5f},
    {"Vocals/IR", "Vocal Response 5", 3.0f},
    {"Synths/IR", "Synth Response", 2.5f},
    {"Synths/IR", "Synth Response 2", 3.5f},
    {"Synths/IR", "Synth Response 3", 3.0f},
    {"Synths/IR", "Synth Response 4", 2.5f},
    {"Synths/IR", "Synth Response 5", 3.0f},
    {"Synths/Spring", "Spring Synth", 3.0f},
    {"Synths/Spring", "Spring Synth 2", 2.5f},
    {"Synths/Spring", "Spring Synth 3", 3.0f},
    {"Synths/Spring", "Spring Synth 4", 3.0f},
    {"Synths/Spring", "Spring Synth 5", 3.0f},
};
static_assert(std::size(kOutputTrims) == 86);

// The one preset the builder makes itself: every kind of layer at once.
Preset everything_at_once() {
  Layers l = default_layers();
  EchoSettings& e = set_echo(l[0]);
  e.timeS = 0.375f;
  e.feedback = 74;
  e.wetTone = -6;
  e.feedbackTone = 50;
  e.mix = 32;
  e.leftDiv = 11;
  e.rightDiv = 11;
  e.pattern = true;
  e.pingPong = true;

  ReverbSettings& hall = set_reverb(l[1], ReverbType::Hall);
  hall.predelayMs = 45;
  hall.timeS = 7;
  hall.size = 112;
  hall.diffusion = 104;
  hall.density = 104;
  hall.erLevel = 72;
  hall.modDepth = 52;
  hall.modRate = 0.45f;
  hall.width = 124;
  hall.hiDamp = 52;
  hall.loDamp = 30;
  l[1].reverbMix = 40;

  ReverbSettings& shimmer = set_reverb(l[2], ReverbType::Shimmer);
  shimmer.predelayMs = 90;
  shimmer.timeS = 14;
  shimmer.size = 120;
  shimmer.diffusion = 110;
  shimmer.density = 110;
  shimmer.modDepth = 64;
  shimmer.modRate = 0.3f;
  shimmer.width = 128;
  shimmer.tone = -10;
  shimmer.hiDamp = 48;
  shimmer.loDamp = 44;

  ReverbSettings& plate = set_reverb(l[3], ReverbType::Plate);
  plate.predelayMs = 12;
  plate.timeS = 2.6f;
  plate.diffusion = 110;
  plate.width = 116;
  plate.tone = 8;
  plate.hiDamp = 30;
  l[3].reverbMix = 22;
  l[3].route = Route::Parallel;

  return make_preset("Everything at Once", "Complex/Kitchens", {"Showcase", "Shimmer", "Echo", "Huge"},
                     "Everything at once: ping-pong echo into a 7 s hall into a 14 s shimmer, with a bright plate on "
                     "the dry. Play a short phrase and stop.",
                     std::move(l));
}

void append(std::vector<Preset>& list, std::vector<Preset> more) {
  list.insert(list.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

void set_output_trim(Preset& p) {
  p.global.outputDb = 0;
  for (const OutputTrim& trim : kOutputTrims) {
    if (trim.category == p.category && trim.name == p.name) {
      p.global.outputDb = trim.outputDb;
      break;
    }
  }
}

void set_output_trims(std::vector<Preset>& list) {
  for (Preset& p : list) set_output_trim(p);
}

}  // namespace

std::span<const CategoryBank, 10> category_banks() { return kCategoryBanks; }

std::vector<Preset> build_factory_library(FactoryProblems* problems) {
  std::vector<Preset> list;
  list.reserve(kFactoryPresetCount);
  list.push_back(build_default_preset());
  for (const CategoryBank& bank : kCategoryBanks) bank.append(list);
  variation_pass(list);

  append(list, bank_lush());
  append(list, bank_t246());
  append(list, bank_480l(problems));
  append(list, bank_l224(problems));
  append(list, bank_rev7(problems));
  append(list, bank_machine_set(problems));

  std::vector<Preset> complex;
  complex.reserve(50);
  complex.push_back(everything_at_once());
  append(complex, bank_complex_4());
  append(complex, bank_complex_1());
  append(complex, bank_complex_5());
  append(complex, bank_complex_3());
  append(complex, bank_complex_2());
  append(list, std::move(complex));

  set_output_trims(list);
  return list;
}

Preset build_first_factory_preset() {
  // The variation pass leaves the first entry as it is.
  Preset first = build_default_preset();
  set_output_trim(first);
  return first;
}

}  // namespace caverla

// "Plate": the plate algorithm classic, bright, long, dark, thin and wide, a
// captured plate, a plate behind a slap, two plates in series and a plate
// into a chamber.
#include "caverla/engine/src/factory/banks.h"
#include "caverla/engine/src/factory/category_frame.h"

namespace caverla {
namespace {

using namespace category;
using T = ReverbType;

constexpr Archetype kPlate[10] = {
    {"Classic", "EMT Style", {"Plate", "Vintage"},
     "The plate sound: dense, bright, no early reflections, a short predelay.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Plate);
       r.predelayMs = x.step(4, 2);
       r.timeS = x.step(2.2f, 0.4f);
       r.size = 56;
       r.diffusion = 96;
       r.density = 82;
       r.erLevel = 0;
       r.modDepth = 8;
       r.hiDamp = 104;
       r.loDamp = 66;
     }},
    {"Bright", "Bright Plate", {"Plate", "Bright"},
     "The damping all the way up: a plate at its most glassy.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Plate);
       r.timeS = 2.8f;
       r.size = 60;
       r.tone = 20;
       r.hiDamp = 124;
       r.loDamp = 90;
     }},
    {"Long", "Long Plate", {"Plate", "Large"},
     "A plate with a four-second tail: it stops being a plate and becomes a space.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Plate);
       r.timeS = x.step(4, 0.6f);
       r.size = 80;
       r.diffusion = 104;
       r.modDepth = 24;
       r.width = 112;
       l[0].reverbMix = 34;
     }},
    {"IR", "Plate Response", {"Plate", "IR"},
     "A captured plate, convolved: the real metal rather than the model.", 1,
     [](Layers& l, const Variation& x) {
       IrSettings& ir = set_ir(l[0], x.pick(kPlateImpulses));
       ir.mix = 46;
       ir.lowCut = 100;
       ir.highCut = 13000;
     }},
    {"Dark", "Dark Plate", {"Plate", "Dark"},
     "A plate with the top taken off: dense without the glass.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Plate);
       r.timeS = 2.6f;
       r.size = 58;
       r.tone = -24;
       r.hiDamp = 30;
       r.loDamp = 88;
       l[0].reverbMix = 32;
     }},
    {"Slam", "Plate Slam", {"Plate", "Drum"},
     "A plate with an echo in front: the classic snare sound, both halves of it.", 2,
     [](Layers& l, const Variation&) {
       EchoSettings& e = set_echo(l[0]);
       e.timeS = 0.12f;
       e.feedback = 26;
       e.taps = 1;
       e.mix = 18;
       ReverbSettings& r = set_reverb(l[1], T::Plate);
       r.timeS = 1.6f;
       r.size = 48;
       r.erLevel = 0;
       r.hiDamp = 100;
     }},
    {"Thin", "Thin Plate", {"Plate", "Character"},
     "Size small and diffusion high: a thin sheet rather than a heavy one.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Plate);
       r.timeS = 1.4f;
       r.size = 24;
       r.diffusion = 120;
       r.width = 88;
       r.hiDamp = 110;
       l[0].reverbMix = 28;
     }},
    {"Wide", "Wide Plate", {"Plate", "Wide"},
     "Width at maximum and a slow wander: a plate as a stereo field.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Plate);
       r.timeS = 3;
       r.size = 66;
       r.modDepth = 48;
       r.modRate = 0.5f;
       r.width = 128;
       l[0].reverbMix = 34;
     }},
    {"Stack", "Plate Stack", {"Plate", "Layered"},
     "Two plates in series at different sizes: smooth, then dense.", 2,
     [](Layers& l, const Variation&) {
       ReverbSettings& a = set_reverb(l[0], T::Plate);
       a.size = 72;
       a.erLevel = 0;
       l[0].reverbMix = 24;
       ReverbSettings& b = set_reverb(l[1], T::Plate);
       b.timeS = 1.2f;
       b.size = 36;
       b.diffusion = 110;
       b.erLevel = 0;
       l[1].reverbMix = 16;
     }},
    {"Chamber", "Plate into Chamber", {"Plate", "Chamber"},
     "A plate feeding a chamber: the plate's density inside a room's shape.", 2,
     [](Layers& l, const Variation&) {
       set_reverb(l[0], T::Plate).erLevel = 0;
       l[0].reverbMix = 26;
       ReverbSettings& b = set_reverb(l[1], T::Chamber);
       b.timeS = 2.4f;
       b.size = 74;
       b.erLevel = 92;
       l[1].reverbMix = 24;
     }},
};

}  // namespace

void bank_plate(std::vector<Preset>& list) { category::append_bank(list, "Plate", kPlate); }

}  // namespace caverla

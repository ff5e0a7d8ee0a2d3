// "Ambient": long, wide and moving spaces.
#include <cmath>

#include "caverla/engine/src/factory/banks.h"
#include "caverla/engine/src/factory/category_frame.h"

namespace caverla {
namespace {

using namespace category;
using T = ReverbType;

constexpr Archetype kAmbient[10] = {
    {"Wash", "Cloud Wash", {"Ambient", "Wide"},
     "Maximum diffusion and a slow wander: the tail is a cloud rather than a room.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Hall);
       // Whole steps of 5 ms from 40 to 70.
       const float spread = bank_jitter(static_cast<std::uint32_t>(x.i), 119) * 30.0f;
       const float fifths = spread / 5.0f;
       r.predelayMs = 40 + 5 * std::round(fifths);
       r.timeS = x.step(9, 1.5f);
       r.size = 116;
       r.diffusion = 112;
       r.density = 92;
       r.modDepth = 66;
       r.modRate = 0.15f;
       r.width = 124;
       r.hiDamp = 88;
       l[0].reverbMix = 46;
     }},
    {"Drift", "Slow Drift", {"Ambient", "Modulated"},
     "The modulation rate at its slowest and its depth at its deepest: the tail moves like water.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Chamber);
       r.timeS = 6;
       r.size = 104;
       r.diffusion = 96;
       r.modDepth = 108;
       r.modRate = 0.05f;
       r.width = 120;
       l[0].reverbMix = 40;
     }},
    {"Bloom", "Bloom", {"Ambient", "Shimmer"},
     "A shimmer hall with the mix high: every pass through the tail climbs an octave.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Shimmer);
       r.timeS = 7.5f;
       r.size = 108;
       r.diffusion = 92;
       r.width = 122;
       r.hiDamp = 76;
       l[0].reverbMix = 44;
     }},
    {"Layered", "Two Rooms", {"Ambient", "Layered"},
     "A short room and a long hall in series: the near space, then the far one.", 2,
     [](Layers& l, const Variation&) {
       ReverbSettings& a = set_reverb(l[0], T::Room);
       a.timeS = 1.2f;
       a.size = 50;
       a.erLevel = 80;
       l[0].reverbMix = 24;
       ReverbSettings& b = set_reverb(l[1], T::Hall);
       b.timeS = 8;
       b.size = 112;
       b.diffusion = 96;
       b.width = 120;
       l[1].reverbMix = 40;
     }},
    {"IR", "Ambient Response", {"Ambient", "IR"},
     "A long captured space with the top end pushed up and the bottom taken out.", 1,
     [](Layers& l, const Variation& x) {
       IrSettings& ir = set_ir(l[0], x.pick(kHallImpulses));
       ir.mix = 54;
       ir.level = 2;
       ir.lowCut = 180;
       ir.highCut = 14000;
       ir.width = 90;
     }},
    {"Echo", "Ghost Echo", {"Echo", "Ambient"},
     "A long feedback echo with the repeats filtered dark, feeding an endless hall.", 2,
     [](Layers& l, const Variation& x) {
       EchoSettings& e = set_echo(l[0]);
       e.timeS = x.step(0.6f, 0.12f);
       e.feedback = 86;
       e.wetTone = -22;
       e.feedbackTone = 30;
       e.taps = 2;
       e.mix = 34;
       ReverbSettings& r = set_reverb(l[1], T::Hall);
       r.timeS = 12;
       r.size = 120;
       r.diffusion = 104;
       r.width = 126;
       l[1].reverbMix = 42;
     }},
    {"Frozen", "Frozen Space", {"Endless"},
     "A frozen hall plus a plate: the sound goes in and does not come back out.", 2,
     [](Layers& l, const Variation&) {
       ReverbSettings& a = set_reverb(l[0], T::Hall);
       a.timeS = 85;
       a.size = 114;
       a.diffusion = 108;
       a.modDepth = 40;
       l[0].reverbMix = 46;
       ReverbSettings& b = set_reverb(l[1], T::Plate);
       b.timeS = 4;
       b.size = 70;
       b.erLevel = 0;
       b.width = 20;
       l[1].reverbMix = 20;
     }},
    {"Underwater", "Underwater", {"Dark", "Character"},
     "A hall with the low end swollen and the top removed: heard through water.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Hall);
       r.timeS = 5.5f;
       r.size = 96;
       r.width = 104;
       r.tone = -42;
       r.hiDamp = 18;
       r.loDamp = 12;
       l[0].reverbMix = 40;
     }},
    {"Air", "Air Only", {"Subtle", "Bright"},
     "A bright, very short diffusion layer that adds air and nothing else.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Plate);
       r.timeS = 1.6f;
       r.size = 40;
       r.diffusion = 110;
       r.erLevel = 0;
       r.tone = 26;
       r.hiDamp = 120;
       r.loDamp = 110;
       l[0].reverbMix = 20;
     }},
    {"Endless", "Endless", {"Endless", "Ambient"},
     "Four layers of long reverb in series: nothing in this patch is ever dry.", 4,
     [](Layers& l, const Variation&) {
       ReverbSettings& a = set_reverb(l[0], T::Hall);
       a.timeS = 14;
       a.size = 120;
       a.width = 124;
       l[0].reverbMix = 36;
       ReverbSettings& b = set_reverb(l[1], T::Plate);
       b.timeS = 6;
       b.size = 80;
       b.erLevel = 0;
       l[1].reverbMix = 24;
       EchoSettings& e = set_echo(l[2]);
       e.timeS = 0.9f;
       e.feedback = 78;
       e.mix = 22;
       ReverbSettings& d = set_reverb(l[3], T::Shimmer);
       d.timeS = 9;
       d.size = 100;
       l[3].reverbMix = 18;
     }},
};

}  // namespace

void bank_ambient(std::vector<Preset>& list) { category::append_bank(list, "Ambient", kAmbient); }

}  // namespace caverla

// "Pads": long, wide and dark halls, shimmer, plate-and-hall chains,
// captured halls, a synchronised echo and a Moorer reverb for held sounds.
#include "caverla/engine/src/factory/banks.h"
#include "caverla/engine/src/factory/category_frame.h"

namespace caverla {
namespace {

using namespace category;
using T = ReverbType;

constexpr Archetype kPads[10] = {
    {"Soft", "Soft Pad", {"Pad", "Smooth"},
     "A hall with a gentle decay and the top damped: a pad's own room, never in the way.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Hall);
       r.predelayMs = 30;
       r.timeS = x.step(4.5f, 0.5f);
       r.size = 94;
       r.diffusion = 84;
       r.density = 72;
       r.width = 112;
       r.hiDamp = 60;
       r.loDamp = 44;
       l[0].reverbMix = 34;
     }},
    {"Wide", "Wide Pad", {"Pad", "Wide"},
     "Width at maximum with a slow modulation: the pad is wider than the speakers.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Chamber);
       r.timeS = 5;
       r.size = 102;
       r.diffusion = 92;
       r.modDepth = 72;
       r.modRate = 0.2f;
       r.width = 128;
       l[0].reverbMix = 38;
     }},
    {"Shimmer", "Pad Shimmer", {"Pad", "Shimmer"},
     "A shimmer hall under a pad: the top end slowly turns into octaves.", 2,
     [](Layers& l, const Variation&) {
       ReverbSettings& a = set_reverb(l[0], T::Shimmer);
       a.timeS = 6.5f;
       a.size = 104;
       a.width = 118;
       a.hiDamp = 84;
       l[0].reverbMix = 32;
       ReverbSettings& b = set_reverb(l[1], T::Plate);
       b.timeS = 2.2f;
       b.erLevel = 0;
       b.width = 30;
       l[1].reverbMix = 12;
     }},
    {"Layered", "Deep Pad", {"Pad", "Layered"},
     "A plate then a hall: the plate smooths, the hall supplies the distance.", 2,
     [](Layers& l, const Variation&) {
       ReverbSettings& a = set_reverb(l[0], T::Plate);
       a.timeS = 2.6f;
       a.diffusion = 100;
       a.erLevel = 0;
       l[0].reverbMix = 22;
       ReverbSettings& b = set_reverb(l[1], T::Hall);
       b.timeS = 7;
       b.size = 108;
       b.width = 120;
       l[1].reverbMix = 34;
     }},
    {"IR", "Pad Response", {"Pad", "IR"},
     "A captured hall with the low cut high: the pad keeps its own bottom.", 1,
     [](Layers& l, const Variation& x) {
       IrSettings& ir = set_ir(l[0], x.pick(kHallImpulses));
       ir.mix = 42;
       ir.lowCut = 200;
       ir.highCut = 11000;
       ir.width = 80;
     }},
    {"Echo", "Pad Echo", {"Echo", "Pad"},
     "A slow dotted echo under the pad, panned against itself.", 2,
     [](Layers& l, const Variation&) {
       EchoSettings& e = set_echo(l[0]);
       e.sync = true;
       e.div = 11;
       e.timeS = 0.52f;
       e.feedback = 52;
       e.feedbackTone = 54;
       e.taps = 2;
       e.mix = 24;
       e.pan = EchoPan::Pan;
       e.panSpeed = 30;
       ReverbSettings& r = set_reverb(l[1], T::Hall);
       r.timeS = 5;
       r.size = 98;
       r.width = 116;
       l[1].reverbMix = 30;
     }},
    {"Dark", "Dark Pad", {"Pad", "Dark"},
     "Everything above 3 kHz is gone: a pad heard from another room.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Hall);
       r.timeS = 6;
       r.size = 100;
       r.tone = -38;
       r.hiDamp = 22;
       r.loDamp = 36;
       l[0].reverbMix = 36;
     }},
    {"Moorer", "Vintage Pad", {"Pad", "Vintage"},
     "Moorer's filtered combs under a pad: warm, dark, and slightly out of time.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Moorer);
       r.timeS = 5.5f;
       r.size = 98;
       r.modDepth = 62;
       r.hiDamp = 52;
       l[0].reverbMix = 34;
     }},
    {"Tight", "Close Pad", {"Pad", "Tight"},
     "A small room instead of a hall: the pad stays in front of you.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Room);
       r.timeS = 1.8f;
       r.size = 56;
       r.diffusion = 88;
       r.erLevel = 60;
       r.width = 92;
       l[0].reverbMix = 26;
     }},
    {"Cathedral", "Cathedral Pad", {"Pad", "Endless"},
     "A cathedral with a plate in front: the pad has a near surface and a far distance.", 2,
     [](Layers& l, const Variation&) {
       ReverbSettings& a = set_reverb(l[0], T::Plate);
       a.timeS = 2.4f;
       a.erLevel = 0;
       l[0].reverbMix = 18;
       ReverbSettings& b = set_reverb(l[1], T::Hall);
       b.timeS = 10;
       b.size = 118;
       b.diffusion = 100;
       b.width = 126;
       l[1].reverbMix = 38;
     }},
};

}  // namespace

void bank_pads(std::vector<Preset>& list) { category::append_bank(list, "Pads", kPads); }

}  // namespace caverla

// "Large Spaces": concert halls, cathedrals, captured halls, a reservoir, an
// echo into a hall, a tail past freezing and a wide cathedral.
#include "caverla/engine/src/factory/banks.h"
#include "caverla/engine/src/factory/category_frame.h"

namespace caverla {
namespace {

using namespace category;
using T = ReverbType;

constexpr Archetype kLargeSpaces[10] = {
    {"Halls", "Concert Hall", {"Hall", "Natural"},
     "A long, wide hall: the tail outlives the note and the two sides never agree.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Hall);
       r.predelayMs = 24 + x.jitter(90, 20);
       r.timeS = x.step(3.2f, 1.1f);
       r.size = x.step(88, 6);
       r.diffusion = 72;
       r.density = 66;
       r.modDepth = 46;
       r.modRate = 0.44f;
       r.width = 112;
       r.hiDamp = 72;
       r.loDamp = 38;
       l[0].reverbMix = 34;
     }},
    {"Cathedrals", "Cathedral", {"Hall", "Endless"},
     "An eight-second cathedral: slow diffusion, a very low cut, and the size at the top of its travel.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Hall);
       r.predelayMs = 60;
       r.timeS = x.step(7.5f, 0.9f);
       r.size = 118;
       r.diffusion = 86;
       r.density = 78;
       r.modDepth = 38;
       r.modRate = 0.18f;
       r.width = 124;
       r.tone = -10;
       r.loDamp = 30;
       l[0].reverbMix = 38;
     }},
    {"Moorer", "Moorer Hall", {"Hall", "Vintage"},
     "Moorer's 1979 improvement: filtered loops, long combs, and the delays wandering.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Moorer);
       r.predelayMs = 30;
       r.timeS = x.step(4, 0.8f);
       r.size = 96;
       r.diffusion = 74;
       r.density = 70;
       r.modDepth = 58;
       r.modRate = 0.32f;
       r.width = 108;
       l[0].reverbMix = 32;
     }},
    {"IR", "Hall Response", {"Hall", "IR"},
     "A captured concert hall, convolved: the real thing rather than a model of it.", 1,
     [](Layers& l, const Variation& x) {
       IrSettings& ir = set_ir(l[0], x.pick(kHallImpulses));
       ir.mix = 46;
       ir.lowCut = 40;
       ir.highCut = 12000;
       ir.width = 72;
     }},
    {"Shimmer", "Shimmering Hall", {"Shimmer", "Ambient"},
     "A hall whose feedback path is shifted an octave and a fifth: the tail keeps climbing.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Shimmer);
       r.predelayMs = 26;
       r.timeS = x.step(5, 1);
       r.size = 100;
       r.diffusion = 80;
       r.modDepth = 44;
       r.width = 120;
       r.hiDamp = 80;
     }},
    {"Chambers", "Great Chamber", {"Chamber"},
     "A chamber large enough to be a hall but with the midrange push a chamber always has.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Chamber);
       r.predelayMs = 18;
       r.timeS = x.step(2.4f, 0.3f);
       r.size = 82;
       r.diffusion = 68;
       r.erLevel = 88;
       r.width = 104;
     }},
    {"Tunnels", "Reservoir", {"Character", "IR"},
     "A concrete reservoir: long, hard, and full of discrete slaps rather than a wash.", 1,
     [](Layers& l, const Variation& x) {
       IrSettings& ir = set_ir(l[0], x.pick(kRoomImpulses));
       ir.mix = 50;
       ir.lowCut = 60;
       ir.highCut = 10000;
     }},
    {"Echo", "Hall Echo", {"Echo", "Large"},
     "A six-tap echo at 500 ms feeding a hall, so each repeat has its own room.", 2,
     [](Layers& l, const Variation& x) {
       EchoSettings& e = set_echo(l[0]);
       e.timeS = x.step(0.42f, 0.06f);
       e.feedback = 58;
       e.wetTone = -12;
       e.feedbackTone = 70;
       e.taps = 4;
       e.mix = 26;
       e.pan = EchoPan::Bounce;
       e.panSpeed = 80;
       ReverbSettings& r = set_reverb(l[1], T::Hall);
       r.timeS = 4;
       r.size = 96;
       r.diffusion = 78;
       l[1].reverbMix = 28;
     }},
    {"Freeze", "Endless Tail", {"Endless", "Ambient"},
     "The decay time past 60 s, which the engine treats as a freeze: the tail simply stays.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Hall);
       r.timeS = 88;
       r.size = 110;
       r.diffusion = 90;
       r.modDepth = 52;
       r.modRate = 0.12f;
       r.width = 126;
       l[0].reverbMix = 42;
     }},
    {"Wide", "Wide Cathedral", {"Wide", "Hall"},
     "A cathedral with the width at maximum and a plate underneath to keep the middle solid.", 2,
     [](Layers& l, const Variation&) {
       ReverbSettings& a = set_reverb(l[0], T::Hall);
       a.timeS = 8.5f;
       a.size = 120;
       a.diffusion = 84;
       a.width = 128;
       l[0].reverbMix = 34;
       ReverbSettings& b = set_reverb(l[1], T::Plate);
       b.size = 60;
       b.erLevel = 0;
       b.width = 40;
       l[1].reverbMix = 14;
     }},
};

}  // namespace

void bank_large_spaces(std::vector<Preset>& list) { category::append_bank(list, "Large Spaces", kLargeSpaces); }

}  // namespace caverla

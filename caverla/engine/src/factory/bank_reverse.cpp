// "Reverse": spaces that swell up towards the note or bloom after it, made
// from late impulses, long pre-delays, an echo before a hall and a shimmer
// behind a plate. No impulse here is played backwards, whatever the names
// say: the swells come from timing alone, as designed.
#include "caverla/engine/src/factory/banks.h"
#include "caverla/engine/src/factory/category_frame.h"

namespace caverla {
namespace {

using namespace category;
using T = ReverbType;

constexpr Archetype kReverse[10] = {
    {"Swell", "Reverse Swell", {"Reverse", "Swell"},
     "A long reverse response: the sound arrives before the note does.", 1,
     [](Layers& l, const Variation& x) {
       IrSettings& ir = set_ir(l[0], x.pick(kHallImpulses));
       ir.mix = 52;
       ir.lowCut = 90;
       ir.highCut = 8000;
       ir.delay = x.step(60, 20);
     }},
    {"Inhale", "Inhale", {"Reverse"},
     "A reverse plate that breathes in, then lets the dry hit through.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Plate);
       r.predelayMs = x.step(120, 30);
       r.timeS = 2.6f;
       r.size = 62;
       r.diffusion = 92;
       r.hiDamp = 90;
       l[0].reverbMix = 34;
     }},
    {"Preverb", "Preverb", {"Reverse", "Ambient"},
     "A reverse tail run into a hall, so the pre-echo is itself reverberated.", 2,
     [](Layers& l, const Variation& x) {
       IrSettings& ir = set_ir(l[0], x.pick(kRoomImpulses));
       ir.mix = 40;
       ir.delay = 40;
       ReverbSettings& r = set_reverb(l[1], T::Hall);
       r.timeS = 4.5f;
       r.size = 92;
       r.diffusion = 80;
       r.width = 116;
       l[1].reverbMix = 28;
     }},
    {"Gate", "Reverse Gate", {"Reverse", "Gated"},
     "A reverse response cut short by a gate: a hard swell into silence.", 1,
     [](Layers& l, const Variation& x) {
       IrSettings& ir = set_ir(l[0], x.pick(kPlateImpulses));
       ir.mix = 56;
       ir.lowCut = 160;
       ir.highCut = 6000;
     }},
    {"Swelling Hall", "Swelling Hall", {"Reverse", "Large"},
     "A cathedral with a reverse IR in front of it.", 2,
     [](Layers& l, const Variation& x) {
       IrSettings& ir = set_ir(l[0], x.pick(kHallImpulses));
       ir.mix = 44;
       ir.delay = 30;
       ReverbSettings& r = set_reverb(l[1], T::Hall);
       r.timeS = 6;
       r.size = 108;
       r.diffusion = 76;
       l[1].reverbMix = 24;
     }},
    {"Echo", "Backwards Echo", {"Reverse", "Echo"},
     "A ping-pong echo feeding a late hall: each repeat blooms instead of fading.", 2,
     [](Layers& l, const Variation& x) {
       EchoSettings& e = set_echo(l[0]);
       e.timeS = x.step(0.28f, 0.05f);
       e.feedback = 70;
       e.feedbackTone = 72;
       e.taps = 2;
       e.mix = 26;
       e.panSpeed = 20;
       e.pan = EchoPan::Bounce;
       ReverbSettings& r = set_reverb(l[1], T::Hall);
       r.predelayMs = x.step(80, 15);
       r.timeS = 4.8f;
       r.size = 100;
       r.diffusion = 84;
       r.width = 120;
     }},
    {"Shimmer", "Rising Shimmer", {"Reverse", "Shimmer", "Ambient"},
     "A pre-delayed plate with a slow shimmer behind it: the tail climbs after the note.", 2,
     [](Layers& l, const Variation& x) {
       ReverbSettings& a = set_reverb(l[0], T::Plate);
       a.predelayMs = x.step(140, 20);
       a.timeS = 2.4f;
       a.diffusion = 96;
       l[0].reverbMix = 26;
       ReverbSettings& b = set_reverb(l[1], T::Shimmer);
       b.predelayMs = 60;
       b.timeS = x.step(7, 1);
       b.size = 104;
       b.tone = -12;
       l[1].reverbMix = 22;
     }},
    {"Suck Back", "Suck Back", {"Reverse", "Pad"},
     "A hall response pushed far back, then a dark hall: the tail rises after the note.", 2,
     [](Layers& l, const Variation& x) {
       IrSettings& ir = set_ir(l[0], x.pick(kHallImpulses, 1));
       ir.mix = 48;
       ir.highCut = 9000;
       ir.delay = x.step(120, 15);
       ReverbSettings& r = set_reverb(l[1], T::Hall);
       r.predelayMs = 40;
       r.timeS = 5.5f;
       r.size = 96;
       r.tone = -20;
       l[1].reverbMix = 22;
     }},
    {"Vocal", "Reverse Vocal", {"Reverse", "Vocal"},
     "A short plate with a long pre-delay and a quiet echo: the reversed-reverb lead-in.", 2,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Plate);
       r.predelayMs = x.step(180, 12);
       r.timeS = 2.2f;
       r.diffusion = 90;
       r.hiDamp = 70;
       l[0].reverbMix = 28;
       EchoSettings& e = set_echo(l[1]);
       e.timeS = 0.375f;
       e.feedback = 36;
       e.wetTone = -14;
       e.taps = 1;
       e.mix = 14;
     }},
    {"Cathedral", "Backwards Cathedral", {"Reverse", "Large"},
     "Two rooms in series with long pre-delays: an enormous swell that arrives late.", 2,
     [](Layers& l, const Variation& x) {
       ReverbSettings& a = set_reverb(l[0], T::Hall);
       a.predelayMs = x.step(200, 10);
       a.timeS = 9;
       a.size = 124;
       a.diffusion = 80;
       a.width = 124;
       ReverbSettings& b = set_reverb(l[1], T::Chamber);
       b.predelayMs = 90;
       b.timeS = 3.4f;
       b.size = 90;
       l[1].reverbMix = 18;
     }},
};

}  // namespace

void bank_reverse(std::vector<Preset>& list) { category::append_bank(list, "Reverse", kReverse); }

}  // namespace caverla

// "Drums": short rooms and chambers for kits, a gated room, captured rooms
// and springs, a slap into a room and a lo-fi hall.
#include "caverla/engine/src/factory/banks.h"
#include "caverla/engine/src/factory/category_frame.h"

namespace caverla {
namespace {

using namespace category;
using T = ReverbType;

constexpr Archetype kDrums[10] = {
    {"Short", "Tight Kit", {"Tight"},
     "A room so short it reads as punch: 0.6 s and heavy damping, early reflections up.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Room);
       r.predelayMs = x.step(2, 1);
       r.timeS = x.step(0.5f, 0.12f);
       r.size = x.step(34, 4);
       r.diffusion = 62;
       r.density = 54;
       r.erLevel = 92;
       r.width = 84;
       r.hiDamp = 78;
       r.loDamp = 56;
       l[0].reverbMix = x.step(22, 2);
     }},
    {"Gated", "Gated Room", {"Gated"},
     "A 0.45 s room with the tail cut by a hard reverse IR: the eighties drum sound.", 2,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Room);
       r.predelayMs = 0.5f;
       r.timeS = 0.45f;
       r.size = 40;
       r.diffusion = 88;
       r.erLevel = 70;
       l[0].reverbMix = 26;
       IrSettings& ir = set_ir(l[1], x.pick(kRoomImpulses));
       ir.mix = x.step(30, 4);
       ir.highCut = 9000;
     }},
    {"Room", "Live Room Kit", {"Room", "Natural"},
     "A medium studio room with the drums sitting in it rather than in front of it.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Chamber);
       r.predelayMs = 8 + x.jitter(208, 6);
       r.timeS = x.step(1.1f, 0.2f);
       r.size = 58;
       r.diffusion = 66;
       r.density = 62;
       r.erLevel = 84;
       r.hiDamp = 66;
       l[0].reverbMix = 24;
     }},
    {"Ambience", "Drum Air", {"Ambient"},
     "A very short diffusion wash that adds air without adding a tail you can hear stop.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Hall);
       r.predelayMs = 1;
       r.timeS = 0.8f;
       r.size = 22;
       r.diffusion = 98;
       r.density = 74;
       r.erLevel = 36;
       r.hiDamp = 100;
       l[0].reverbMix = x.step(16, 2);
     }},
    {"Plate", "Drum Plate", {"Plate", "Bright"},
     "A plate short enough to be a snare's own reverb: dense, bright, no early reflections.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Plate);
       r.predelayMs = 4;
       r.timeS = x.step(1.3f, 0.25f);
       r.size = 48;
       r.diffusion = 94;
       r.density = 80;
       r.erLevel = 0;
       r.hiDamp = 104;
       r.loDamp = 72;
       l[0].reverbMix = 22;
     }},
    {"Echo", "Drum Slap", {"Echo"},
     "A single 90 ms bounce behind the snare, fed into a short room.", 2,
     [](Layers& l, const Variation& x) {
       EchoSettings& e = set_echo(l[0]);
       e.timeS = x.step(0.09f, 0.01f);
       e.feedback = 22;
       e.feedbackTone = 88;
       e.taps = 1;
       e.mix = 18;
       e.pan = EchoPan::Bounce;
       e.panSpeed = 20;
       ReverbSettings& r = set_reverb(l[1], T::Room);
       r.timeS = 0.7f;
       r.size = 40;
       r.erLevel = 60;
       l[1].reverbMix = 14;
     }},
    {"Reverse", "Reverse Kit", {"Reverse"},
     "A reverse response in front of the hit, so the tail arrives before the drum does.", 1,
     [](Layers& l, const Variation& x) {
       // A forward impulse in spite of the name, as designed.
       IrSettings& ir = set_ir(l[0], x.pick(kRoomImpulses));
       ir.mix = 34;
       ir.lowCut = 120;
       ir.highCut = 7000;
     }},
    {"Spring", "Drum Spring", {"Spring", "Character"},
     "A spring tank on the kit: boingy, narrow, unmistakably a spring.", 1,
     [](Layers& l, const Variation& x) {
       IrSettings& ir = set_ir(l[0], x.pick(kSpringImpulses));
       ir.mix = 26;
       ir.highCut = 6500;
       ir.width = 40;
     }},
    {"Lo-Fi", "Trash Kit", {"Lo-Fi", "Character"},
     "A hall with the top end cut hard and the tail short: a reverb from a bad speaker.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Hall);
       r.timeS = 1.6f;
       r.size = 70;
       r.width = 62;
       r.tone = -34;
       r.hiDamp = 26;
       r.loDamp = 88;
       l[0].reverbMix = 26;
     }},
    {"Big", "Big Drum Room", {"Room", "Wide"},
     "A large room with the early reflections left loud: the kit is far away and you can hear the walls.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Chamber);
       r.predelayMs = x.step(22, 3);
       r.timeS = x.step(2.2f, 0.3f);
       r.size = 96;
       r.diffusion = 58;
       r.erLevel = 100;
       r.width = 118;
       l[0].reverbMix = 30;
     }},
};

}  // namespace

void bank_drums(std::vector<Preset>& list) { category::append_bank(list, "Drums", kDrums); }

}  // namespace caverla

// "Small Rooms": short rooms, a booth, a small plate and chamber, captured
// rooms and springs, a slap into a tiny room, and three plain rooms.
#include "caverla/engine/src/factory/banks.h"
#include "caverla/engine/src/factory/category_frame.h"

namespace caverla {
namespace {

using namespace category;
using T = ReverbType;

constexpr Archetype kSmallRooms[10] = {
    {"Studios", "Studio Room", {"Room", "Natural"},
     "A tight studio room: short, dense, and honest about the walls.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Room);
       r.predelayMs = 3 + x.jitter(43, 5);
       r.timeS = x.step(0.9f, 0.15f);
       r.size = x.step(42, 4);
       r.diffusion = 70;
       r.density = 60;
       r.erLevel = 96;
       r.hiDamp = 74;
       r.loDamp = 50;
     }},
    {"Booths", "Vocal Booth", {"Tight"},
     "A dead booth with a little life left in it: short, damped, no bottom.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Room);
       r.predelayMs = 1;
       r.timeS = 0.4f;
       r.size = 20;
       r.diffusion = 96;
       r.density = 44;
       r.erLevel = 40;
       r.width = 56;
       r.hiDamp = 52;
       r.loDamp = 96;
       l[0].reverbMix = 22;
     }},
    {"Plates", "Small Plate", {"Plate", "Bright"},
     "A plate at a short decay: dense and bright, with no early reflections at all.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Plate);
       r.predelayMs = 2;
       r.timeS = x.step(0.8f, 0.2f);
       r.size = 38;
       r.diffusion = 92;
       r.density = 78;
       r.erLevel = 0;
       r.hiDamp = 108;
       r.loDamp = 78;
       l[0].reverbMix = 26;
     }},
    {"IR", "Room Response", {"Room", "IR"},
     "A captured small room, convolved: shorter and more honest than a model of one.", 1,
     [](Layers& l, const Variation& x) {
       IrSettings& ir = set_ir(l[0], x.pick(kRoomImpulses));
       ir.mix = 40;
       ir.lowCut = 80;
       ir.highCut = 8500;
     }},
    {"Chambers", "Small Chamber", {"Chamber"},
     "The chamber's midrange push at a small-room decay: forward, mid-heavy, immediate.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Chamber);
       r.predelayMs = 5;
       r.timeS = x.step(0.7f, 0.1f);
       r.size = 34;
       r.erLevel = 100;
       r.tone = 6;
       l[0].reverbMix = 28;
     }},
    {"Springs", "Spring Box", {"Spring", "Character"},
     "A short spring: metallic, narrow, and completely unlike a room.", 1,
     [](Layers& l, const Variation& x) {
       IrSettings& ir = set_ir(l[0], x.pick(kSpringImpulses));
       ir.mix = 38;
       ir.highCut = 7000;
       ir.width = 36;
     }},
    {"Echo", "Tight Echo", {"Echo"},
     "A 60 ms slap feeding a tiny room: an eighth-note gesture in a small space.", 2,
     [](Layers& l, const Variation& x) {
       EchoSettings& e = set_echo(l[0]);
       e.timeS = x.step(0.06f, 0.008f);
       e.feedback = 18;
       e.taps = 2;
       e.mix = 20;
       ReverbSettings& r = set_reverb(l[1], T::Room);
       r.timeS = 0.55f;
       r.size = 30;
       r.erLevel = 70;
       l[1].reverbMix = 16;
     }},
    {"Dry", "Barely There", {"Subtle"},
     "The smallest useful amount of room: you notice it missing, not present.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Room);
       r.timeS = 0.35f;
       r.size = 18;
       r.diffusion = 60;
       r.erLevel = 30;
       r.hiDamp = 90;
       l[0].reverbMix = 10;
     }},
    {"Bright", "Bright Room", {"Bright"},
     "A small room with the damping wide open and the tone lifted: glass and plaster.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Room);
       r.timeS = 1.1f;
       r.size = 46;
       r.tone = 16;
       r.hiDamp = 118;
       r.loDamp = 70;
     }},
    {"Dark", "Dark Room", {"Dark"},
     "The same room with the top end damped hard: the reverb sits behind the sound.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Room);
       r.timeS = 1.0f;
       r.size = 44;
       r.tone = -20;
       r.hiDamp = 24;
       r.loDamp = 60;
     }},
};

}  // namespace

void bank_small_rooms(std::vector<Preset>& list) { category::append_bank(list, "Small Rooms", kSmallRooms); }

}  // namespace caverla

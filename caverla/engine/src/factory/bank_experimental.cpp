// "Experimental": the reverb layers at their extremes.
#include "caverla/engine/src/factory/banks.h"
#include "caverla/engine/src/factory/category_frame.h"

namespace caverla {
namespace {

using namespace category;
using T = ReverbType;

constexpr Archetype kExperimental[10] = {
    {"Feedback", "Runaway", {"Feedback", "Extreme"},
     "Four long reverbs in series with the mixes high: the patch is a feedback instrument.", 4,
     [](Layers& l, const Variation& x) {
       ReverbSettings& a = set_reverb(l[0], T::Hall);
       a.timeS = x.step(20, 10);
       a.size = 120;
       a.diffusion = 116;
       l[0].reverbMix = 60;
       ReverbSettings& b = set_reverb(l[1], T::Plate);
       b.timeS = 8;
       b.diffusion = 120;
       l[1].reverbMix = 44;
       EchoSettings& e = set_echo(l[2]);
       e.timeS = 0.33f;
       e.feedback = 92;
       e.taps = 4;
       e.mix = 40;
       set_reverb(l[3], T::Shimmer).timeS = 12;
       l[3].reverbMix = 36;
     }},
    {"Broken", "Broken Room", {"Character", "Lo-Fi"},
     "A room with no top end, no bottom end, and far too much of both missing.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Room);
       r.timeS = 2.4f;
       r.size = 88;
       r.width = 34;
       r.tone = -60;
       r.hiDamp = 8;
       r.loDamp = 126;
       l[0].reverbMix = 44;
     }},
    {"Tuned", "Comb Tuned", {"Experimental"},
     "A plate with the size tiny and the modulation deep: the tail becomes a chord.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Plate);
       r.timeS = 6;
       r.size = 6 + x.jitter(225, 10);
       r.modDepth = 124;
       r.modRate = 0.4f;
       r.hiDamp = 120;
       r.loDamp = 100;
       l[0].reverbMix = 50;
     }},
    {"Shimmer", "Endless Climb", {"Shimmer", "Extreme"},
     "A shimmer with the feedback loop's own filters wide open: the tail keeps rising.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Shimmer);
       r.timeS = 30;
       r.size = 120;
       r.diffusion = 124;
       r.width = 128;
       r.hiDamp = 110;
       l[0].reverbMix = 56;
     }},
    {"Chain", "Three Rooms", {"Layered", "Experimental"},
     "Room, plate, hall in series: three spaces, each one inside the last.", 3,
     [](Layers& l, const Variation&) {
       ReverbSettings& a = set_reverb(l[0], T::Room);
       a.timeS = 0.9f;
       a.size = 40;
       ReverbSettings& b = set_reverb(l[1], T::Plate);
       b.timeS = 2.4f;
       b.erLevel = 0;
       ReverbSettings& c = set_reverb(l[2], T::Hall);
       c.timeS = 8;
       c.size = 110;
       l[2].reverbMix = 34;
     }},
    {"Echo", "Echo Maze", {"Echo", "Extreme"},
     "A ping-pong echo at 900 ms with the feedback almost closed, into a plate.", 2,
     [](Layers& l, const Variation&) {
       EchoSettings& e = set_echo(l[0]);
       e.timeS = 0.9f;
       e.feedback = 94;
       e.feedbackTone = 22;
       e.mix = 40;
       e.pan = EchoPan::Bounce;
       e.panSpeed = 10;
       ReverbSettings& r = set_reverb(l[1], T::Plate);
       r.timeS = 3;
       r.erLevel = 0;
       l[1].reverbMix = 26;
     }},
    {"Sub", "Sub Room", {"Dark"},
     "Only the bottom octaves: the low cut all the way down, the top all the way off.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Hall);
       r.timeS = 7;
       r.size = 110;
       r.tone = -64;
       r.hiDamp = 6;
       r.loDamp = 6;
       l[0].reverbMix = 48;
     }},
    {"Reverse", "Reverse Cathedral", {"Reverse", "Large"},
     "A reverse hall in front of a forward one: the sound arrives twice, backwards then forwards.", 2,
     [](Layers& l, const Variation& x) {
       // The name promises a reverse, the impulse stays forward: as designed.
       IrSettings& ir = set_ir(l[0], x.pick(kHallImpulses));
       ir.mix = 60;
       ir.delay = 90;
       ReverbSettings& r = set_reverb(l[1], T::Hall);
       r.timeS = 9;
       r.size = 118;
       r.width = 126;
       l[1].reverbMix = 38;
     }},
    {"Mono", "Collapsed", {"Character"},
     "Width at zero on every layer: a huge reverb that is entirely in the centre.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Hall);
       r.timeS = 6;
       r.size = 106;
       r.width = 0;
       l[0].reverbMix = 40;
     }},
    {"Sweep", "Sweeping Tail", {"Modulated"},
     "Modulation rate at 8 Hz and depth at maximum: the tail trembles.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Chamber);
       r.timeS = 5;
       r.size = 100;
       r.diffusion = 108;
       r.modDepth = 128;
       r.modRate = 8;
       r.width = 120;
       l[0].reverbMix = 44;
     }},
};

}  // namespace

void bank_experimental(std::vector<Preset>& list) { category::append_bank(list, "Experimental", kExperimental); }

}  // namespace caverla

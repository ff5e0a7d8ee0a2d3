// "Synths": reverbs for synthesizers, mostly after classic digital reverbs,
// a subtle shimmer, captured halls and springs, a synced echo into a plate
// and a three-layer chain.
#include "caverla/engine/src/factory/banks.h"
#include "caverla/engine/src/factory/category_frame.h"

namespace caverla {
namespace {

using namespace category;
using T = ReverbType;

constexpr Archetype kSynths[10] = {
    {"224", "Vintage 224 Hall", {"Vintage", "Hall"},
     "The Lexicon 224's long hall: a big FDN with the tail modulated slowly.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Hall);
       r.predelayMs = 28;
       r.timeS = x.step(7.5f, 0.7f);
       r.size = 92;
       r.diffusion = 74;
       r.density = 70;
       r.erLevel = 40;
       r.modDepth = 56;
       r.modRate = 0.5f;
       r.width = 116;
       r.tone = -6;
       r.hiDamp = 74;
       r.loDamp = 40;
       l[0].reverbMix = 38;
     }},
    {"SPX", "SPX Plate", {"Vintage", "Plate"},
     "A bright eighties plate: dense, glassy, and a little brittle on purpose.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Plate);
       r.timeS = 2.6f;
       r.size = 54;
       r.tone = 8;
       r.hiDamp = 112;
       r.loDamp = 104;
       l[0].reverbMix = 28;
     }},
    {"Quadraverb", "Quadraverb Room", {"Vintage", "Room"},
     "An early-digital room: short, a little grainy, and very recognisable.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Room);
       r.timeS = 1.6f;
       r.size = 62;
       r.diffusion = 84;
       r.tone = -8;
       r.hiDamp = 70;
     }},
    {"RMX", "RMX Chamber", {"Vintage", "Chamber"},
     "A mid-forward chamber with the modulation slow and obvious.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Chamber);
       r.timeS = 3.4f;
       r.size = 84;
       r.modDepth = 50;
       r.modRate = 0.3f;
       r.hiDamp = 68;
       l[0].reverbMix = 34;
     }},
    {"Shimmer", "Shimmer Lead", {"Shimmer"},
     "A shimmer hall kept subtle enough to play a lead through.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Shimmer);
       r.timeS = 4;
       r.size = 90;
       r.width = 114;
       r.hiDamp = 92;
       l[0].reverbMix = 26;
     }},
    {"Moorer", "Moorer Room", {"Vintage", "Room"},
     "Moorer's combs at a room length: filtered, dark, and slightly out of tune with itself.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Moorer);
       r.timeS = 2.6f;
       r.size = 66;
       r.modDepth = 54;
       r.hiDamp = 58;
       r.loDamp = 90;
       l[0].reverbMix = 32;
     }},
    {"IR", "Synth Response", {"IR"},
     "A captured hall with the bottom taken out: it fits under a synth bass.", 1,
     [](Layers& l, const Variation& x) {
       IrSettings& ir = set_ir(l[0], x.pick(kHallImpulses));
       ir.mix = 38;
       ir.lowCut = 240;
       ir.highCut = 12000;
     }},
    {"Echo", "Synth Echo", {"Echo", "Vintage"},
     "A four-tap echo at a dotted eighth, into a plate: the eighties synth lead.", 2,
     [](Layers& l, const Variation&) {
       EchoSettings& e = set_echo(l[0]);
       e.timeS = 0.375f;
       e.feedback = 48;
       e.feedbackTone = 46;
       e.taps = 4;
       e.sync = true;
       e.div = 11;
       e.leftDiv = 11;
       e.rightDiv = 11;
       e.pattern = true;
       e.pingPong = true;
       ReverbSettings& r = set_reverb(l[1], T::Plate);
       r.timeS = 1.8f;
       r.erLevel = 0;
       l[1].reverbMix = 20;
     }},
    {"Spring", "Spring Synth", {"Spring"},
     "A spring tank with a synth in front of it: the guitar amp's reverb, borrowed.", 1,
     [](Layers& l, const Variation& x) {
       IrSettings& ir = set_ir(l[0], x.pick(kSpringImpulses));
       ir.mix = 34;
       ir.highCut = 7500;
       ir.width = 44;
     }},
    {"Chain", "Synth Cathedral", {"Large", "Layered"},
     "Plate into hall into shimmer: the whole bank at once.", 3,
     [](Layers& l, const Variation&) {
       set_reverb(l[0], T::Plate).erLevel = 0;
       l[0].reverbMix = 18;
       ReverbSettings& b = set_reverb(l[1], T::Hall);
       b.timeS = 7;
       b.size = 110;
       b.width = 120;
       ReverbSettings& c = set_reverb(l[2], T::Shimmer);
       c.timeS = 5;
       c.size = 96;
       l[2].reverbMix = 16;
     }},
};

}  // namespace

void bank_synths(std::vector<Preset>& list) { category::append_bank(list, "Synths", kSynths); }

}  // namespace caverla

// "Vocals": treatments for a singing or speaking voice.
#include "caverla/engine/src/factory/banks.h"
#include "caverla/engine/src/factory/category_frame.h"

namespace caverla {
namespace {

using namespace category;
using T = ReverbType;

constexpr Archetype kVocals[10] = {
    {"Lead", "Lead Vocal", {"Vocal", "Natural"},
     "A plate at a short decay with a little predelay: the standard lead treatment.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Plate);
       r.predelayMs = x.step(18, 4);
       r.timeS = x.step(1.4f, 0.2f);
       r.size = 52;
       r.diffusion = 90;
       r.erLevel = 0;
       r.hiDamp = 88;
       r.loDamp = 96;
       l[0].reverbMix = 22;
     }},
    {"Ballad", "Ballad Verb", {"Vocal", "Long"},
     "A hall with a long predelay so the words stay legible under the tail.", 1,
     [](Layers& l, const Variation& x) {
       ReverbSettings& r = set_reverb(l[0], T::Hall);
       r.predelayMs = x.step(55, 10);
       r.timeS = x.step(3.2f, 0.4f);
       r.size = 88;
       r.diffusion = 80;
       r.width = 108;
       r.hiDamp = 62;
       r.loDamp = 72;
     }},
    {"Double", "Doubled", {"Vocal", "Echo"},
     "A short slap echo plus a plate: the eighties doubling trick.", 2,
     [](Layers& l, const Variation&) {
       EchoSettings& e = set_echo(l[0]);
       e.timeS = 0.08f;
       e.feedback = 12;
       e.taps = 1;
       e.mix = 16;
       e.pan = EchoPan::Pan;
       e.panSpeed = 40;
       ReverbSettings& r = set_reverb(l[1], T::Plate);
       r.timeS = 1.5f;
       r.erLevel = 0;
       l[1].reverbMix = 20;
     }},
    {"Room", "Vocal Room", {"Vocal", "Room"},
     "A small bright room: the vocal is close and the walls are close too.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Room);
       r.timeS = 1;
       r.size = 38;
       r.erLevel = 88;
       r.hiDamp = 84;
       l[0].reverbMix = 24;
     }},
    {"IR", "Vocal Response", {"Vocal", "IR"},
     "A captured booth: short, controlled, and completely free of boom.", 1,
     [](Layers& l, const Variation& x) {
       IrSettings& ir = set_ir(l[0], x.pick(kRoomImpulses));
       ir.mix = 30;
       ir.lowCut = 160;
       ir.highCut = 9500;
       ir.width = 40;
     }},
    {"Choir", "Choir", {"Vocal", "Large"},
     "A cathedral with a wide plate: many voices, one space.", 2,
     [](Layers& l, const Variation&) {
       ReverbSettings& a = set_reverb(l[0], T::Plate);
       a.timeS = 2.4f;
       a.erLevel = 0;
       a.width = 120;
       l[0].reverbMix = 20;
       ReverbSettings& b = set_reverb(l[1], T::Hall);
       b.timeS = 8;
       b.size = 118;
       b.diffusion = 96;
       b.width = 126;
       l[1].reverbMix = 34;
     }},
    {"Whisper", "Whisper", {"Vocal", "Subtle"},
     "A very short, very bright diffusion: air around the voice and nothing else.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Plate);
       r.timeS = 0.6f;
       r.size = 22;
       r.diffusion = 118;
       r.erLevel = 0;
       r.hiDamp = 120;
       r.loDamp = 118;
       l[0].reverbMix = 14;
     }},
    {"Dark", "Intimate", {"Vocal", "Dark"},
     "A small room with the top damped: close, warm, and slightly boxy on purpose.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Room);
       r.timeS = 0.8f;
       r.size = 30;
       r.tone = -14;
       r.hiDamp = 36;
       r.loDamp = 60;
       l[0].reverbMix = 22;
     }},
    {"Echo", "Vocal Echo", {"Vocal", "Echo"},
     "A quarter-note echo in time with the track, with a plate on the end of it.", 2,
     [](Layers& l, const Variation&) {
       EchoSettings& e = set_echo(l[0]);
       e.sync = true;
       e.div = 13;  // "1/4"
       e.timeS = 0.5f;
       e.feedback = 42;
       e.feedbackTone = 60;
       e.taps = 1;
       e.mix = 22;
       ReverbSettings& r = set_reverb(l[1], T::Plate);
       r.timeS = 1.6f;
       r.erLevel = 0;
       l[1].reverbMix = 18;
     }},
    {"Plate", "Vocal Plate", {"Vocal", "Plate"},
     "The plate at full width with a long predelay: the classic, at its widest.", 1,
     [](Layers& l, const Variation&) {
       ReverbSettings& r = set_reverb(l[0], T::Plate);
       r.predelayMs = 40;
       r.timeS = 2.2f;
       r.width = 128;
       r.hiDamp = 96;
       r.loDamp = 90;
       l[0].reverbMix = 26;
     }},
};

}  // namespace

void bank_vocals(std::vector<Preset>& list) { category::append_bank(list, "Vocals", kVocals); }

}  // namespace caverla

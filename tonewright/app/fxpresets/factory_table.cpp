// The 200 factory FX presets in table order. Each row names the settings
// that differ from the rack's defaults; everything else keeps its default.
#include "tonewright/app/fxpresets/factory_table.h"

#include "tonewright/app/patch/defaults.h"

namespace tonewright {
namespace {

struct Row {
  const char* name;
  const char* category;
  const char* mood;
  const char* note;
  void (*set)(FxDto&);
  bool own_particle = false;
  ParticleDto particle{};
};

// clang-format off
const Row kRows[] = {
    // 1
    {"Lush Long Hall", "Reverbs", "Spaces",
     "Tramsel Lush's long hall: the figure-8 tank with its tail modulated slowly, so a held chord never rings on one pitch.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "lx224"; f.reverbPredelay = 28; f.reverbTime = 7.5f; f.reverbSize = 92; f.reverbDiffusion = 74; f.reverbDensity = 70; f.reverbErLevel = 40; f.reverbModDepth = 56; f.reverbModRate = 0.5f; f.reverbWidth = 116; f.reverbTone = -6; f.reverbHiDamp = 74; f.reverbLoDamp = 40; f.reverbMix = 38; }},
    // 2
    {"Bright Plate", "Reverbs", "Bright",
     "A short, dense plate with the highs left in: the classic shine on a vocal or a snare.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "plate"; f.reverbPredelay = 8; f.reverbTime = 1.8f; f.reverbSize = 54; f.reverbDiffusion = 88; f.reverbDensity = 84; f.reverbHiDamp = 36; f.reverbTone = 8; f.reverbMix = 24; }},
    // 3
    {"Dark Room", "Reverbs", "Dark",
     "A small room with its top end taken away by the EQ, so it thickens a sound without adding air.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "room"; f.reverbTime = 0.9f; f.reverbSize = 34; f.reverbErLevel = 86; f.reverbHiDamp = 110; f.reverbMix = 26; f.eqOn = true; f.eqHighGain = -10; f.eqHighFreq = 4200; }},
    // 4
    {"Moorer Cathedral", "Reverbs", "Spaces",
     "A tall stone space from the comb-and-allpass network: slow to build, long to fade, and very even.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "moorer"; f.reverbPredelay = 60; f.reverbTime = 9; f.reverbSize = 118; f.reverbDiffusion = 82; f.reverbDensity = 76; f.reverbErLevel = 30; f.reverbWidth = 124; f.reverbHiDamp = 84; f.reverbMix = 34; }},
    // 5
    {"Shimmer Glass", "Reverbs", "Bright",
     "A plate-like tail with an octave above folded back in, so every note grows a glassy halo.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "shimmer"; f.reverbPredelay = 24; f.reverbTime = 5; f.reverbSize = 80; f.reverbDiffusion = 70; f.reverbHiDamp = 40; f.reverbWidth = 120; f.reverbMix = 28; }},
    // 6
    {"Church Nave", "Reverbs", "Spaces",
     "A big hall with a long pre-delay: you hear the note, then the building answers a moment later.",
     [](FxDto& f) { f.reverbOn = true; f.reverbPredelay = 90; f.reverbTime = 6.5f; f.reverbSize = 110; f.reverbDiffusion = 78; f.reverbErLevel = 44; f.reverbWidth = 118; f.reverbHiDamp = 76; f.reverbMix = 32; }},
    // 7
    {"Ambient Freeze", "Reverbs", "Weird",
     "The hall at its longest decay, mixed high: a note played once hangs in the air for half a minute.",
     [](FxDto& f) { f.reverbOn = true; f.reverbPredelay = 40; f.reverbTime = 30; f.reverbSize = 126; f.reverbDiffusion = 90; f.reverbDensity = 90; f.reverbModDepth = 64; f.reverbModRate = 0.2f; f.reverbWidth = 128; f.reverbHiDamp = 70; f.reverbMix = 46; }},
    // 8
    {"Small Chamber", "Reverbs", "Warm",
     "A wooden chamber with soft walls: short, round and close, good on anything that needs a little room.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "chamber"; f.reverbPredelay = 6; f.reverbTime = 1.2f; f.reverbSize = 38; f.reverbDiffusion = 70; f.reverbErLevel = 78; f.reverbHiDamp = 82; f.reverbLoDamp = 36; f.reverbMix = 22; }},
    // 9
    {"Gated Snare Room", "Reverbs", "Bright",
     "The shortest room with loud early reflections: a burst of space that stops almost as soon as it starts.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "room"; f.reverbPredelay = 1; f.reverbTime = 0.42f; f.reverbSize = 24; f.reverbDiffusion = 44; f.reverbDensity = 96; f.reverbErLevel = 120; f.reverbWidth = 110; f.reverbHiDamp = 30; f.reverbMix = 30; }},
    // 10
    {"Lush Swell", "Reverbs", "Evolving",
     "The figure-8 tank with deep modulation and a wide image: the tail rises and breathes after the note.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "lx224"; f.reverbPredelay = 36; f.reverbTime = 6; f.reverbSize = 100; f.reverbDiffusion = 66; f.reverbModDepth = 84; f.reverbModRate = 0.35f; f.reverbWidth = 126; f.reverbMix = 40; }},
    // 11
    {"Tank Plate", "Reverbs", "Warm",
     "A heavier plate with the highs damped, like a steel sheet hung in a warm studio.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "plate"; f.reverbPredelay = 12; f.reverbTime = 2.6f; f.reverbSize = 66; f.reverbDiffusion = 92; f.reverbHiDamp = 96; f.reverbLoDamp = 28; f.reverbMix = 24; }},
    // 12
    {"Plate and Chorus", "Reverbs", "Warm",
     "A Juno chorus into a medium plate: the voice widens first, then the plate spreads it further.",
     [](FxDto& f) { f.chorusOn = true; f.chorusMode = "junoii"; f.chorusMix = 36; f.reverbOn = true; f.reverbType = "plate"; f.reverbTime = 2.2f; f.reverbSize = 60; f.reverbDiffusion = 86; f.reverbMix = 22; }},
    // 13
    {"Ducked Hall", "Reverbs", "Warm",
     "A modest hall kept low in the mix with a soft low end, so it sits behind the dry sound instead of over it.",
     [](FxDto& f) { f.reverbOn = true; f.reverbPredelay = 32; f.reverbTime = 3; f.reverbSize = 76; f.reverbLoDamp = 104; f.reverbHiDamp = 72; f.reverbMix = 14; }},
    // 14
    {"Catacomb", "Reverbs", "Dark",
     "A long, low, close space under the ground: the EQ removes the air and leaves only the rumble of stone.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "moorer"; f.reverbPredelay = 18; f.reverbTime = 5.5f; f.reverbSize = 96; f.reverbDiffusion = 60; f.reverbDensity = 80; f.reverbErLevel = 70; f.reverbHiDamp = 118; f.reverbTone = -20; f.reverbMix = 36; f.eqOn = true; f.eqHighGain = -14; f.eqHighFreq = 2600; f.eqLowGain = 2; f.eqLowFreq = 180; }},
    // 15
    {"Marble Foyer", "Spaces", "Bright",
     "A stone entrance hall with hard, bright walls; the EQ lifts the top so the first reflections glitter.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "chamber"; f.reverbPredelay = 14; f.reverbTime = 2.4f; f.reverbSize = 70; f.reverbErLevel = 96; f.reverbHiDamp = 30; f.reverbTone = 10; f.reverbMix = 28; f.eqOn = true; f.eqHighGain = 4; f.eqHighFreq = 7000; }},
    // 16
    {"Studio B", "Spaces", "Warm",
     "A medium live room with a wooden floor: the room the band records in, not the one they mix in.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "room"; f.reverbPredelay = 5; f.reverbTime = 1.1f; f.reverbSize = 46; f.reverbDiffusion = 62; f.reverbErLevel = 84; f.reverbHiDamp = 78; f.reverbMix = 22; }},
    // 17
    {"Canyon Trails", "Spaces", "Weird",
     "Long echoes thrown between two rock walls, bouncing left and right, then swallowed by a wide hall.",
     [](FxDto& f) { f.delayOn = true; f.delayTime = 0.62f; f.delayFeedback = 58; f.delayPan = "bounce"; f.delayPanSpeed = 36; f.delayMix = 24; f.reverbOn = true; f.reverbPredelay = 70; f.reverbTime = 5; f.reverbSize = 112; f.reverbWidth = 128; f.reverbMix = 26; }},
    // 18
    {"Forest Path", "Spaces", "Evolving",
     "The figure-8 tank with slow, wide modulation and few early reflections: open air between trees.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "lx224"; f.reverbTime = 3.6f; f.reverbSize = 84; f.reverbDiffusion = 40; f.reverbErLevel = 10; f.reverbModDepth = 70; f.reverbModRate = 0.18f; f.reverbWidth = 122; f.reverbMix = 26; }},
    // 19
    {"Deep Chamber", "Spaces", "Spaces",
     "A large echo chamber built below the studio, deep and smooth, with a long and even fade.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "chamber"; f.reverbPredelay = 34; f.reverbTime = 4.2f; f.reverbSize = 98; f.reverbDiffusion = 80; f.reverbDensity = 84; f.reverbMix = 32; }},
    // 20
    {"Concert Hall", "Spaces", "Spaces",
     "A concert hall seen from the middle rows: a clear onset, a warm body and about three seconds of tail.",
     [](FxDto& f) { f.reverbOn = true; f.reverbPredelay = 38; f.reverbTime = 3.2f; f.reverbSize = 100; f.reverbDiffusion = 74; f.reverbErLevel = 56; f.reverbWidth = 116; f.reverbHiDamp = 70; f.reverbLoDamp = 40; f.reverbMix = 30; }},
    // 21
    {"Dream Hall", "Spaces", "Evolving",
     "Solina strings, a slow vibrato and a shimmer tail: the note turns into something remembered.",
     [](FxDto& f) { f.chorusOn = true; f.chorusMode = "solina"; f.chorusMix = 44; f.chorusRate = 0.3f; f.vibratoOn = true; f.vibratoRate = 0.9f; f.vibratoDepth = 30; f.reverbOn = true; f.reverbType = "shimmer"; f.reverbPredelay = 30; f.reverbTime = 7; f.reverbSize = 108; f.reverbWidth = 124; f.reverbMix = 34; }},
    // 22
    {"Tape Corridor", "Spaces", "Warm",
     "A long, narrow corridor heard through a worn tape: the room is there, but softened and a little grainy.",
     [](FxDto& f) { f.lofiOn = true; f.lofiBits = 11; f.lofiRate = 22050; f.lofiTone = 7000; f.lofiMix = 50; f.reverbOn = true; f.reverbType = "room"; f.reverbPredelay = 16; f.reverbTime = 1.9f; f.reverbErLevel = 88; f.reverbWidth = 60; f.reverbMix = 28; }},
    // 23
    {"Wind Tunnel", "Spaces", "Weird",
     "A slow tremolo over a hollow hall with its middle pushed up: the sound gusts in and out of the tunnel.",
     [](FxDto& f) { f.tremoloOn = true; f.tremoloRate = 0.4f; f.tremoloDepth = 90; f.tremoloMix = 70; f.eqOn = true; f.eqP2Gain = 8; f.eqP2Freq = 900; f.eqP2Q = 3; f.reverbOn = true; f.reverbPredelay = 12; f.reverbTime = 3.8f; f.reverbSize = 90; f.reverbDiffusion = 48; f.reverbMix = 30; }},
    // 24
    {"Tiled Bathroom", "Spaces", "Bright",
     "Hard tiles everywhere: a small, ringing space with strong early reflections and very little damping.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "room"; f.reverbPredelay = 2; f.reverbTime = 1.3f; f.reverbSize = 20; f.reverbDiffusion = 36; f.reverbErLevel = 112; f.reverbHiDamp = 22; f.reverbMix = 30; }},
    // 25
    {"Infinite Stairwell", "Spaces", "Evolving",
     "Echoes that climb a shimmering stairwell, each one panned and a little higher than the last.",
     [](FxDto& f) { f.delayOn = true; f.delayTime = 0.42f; f.delayFeedback = 72; f.delayPan = "pan"; f.delayPanSpeed = 40; f.delayMix = 22; f.reverbOn = true; f.reverbType = "shimmer"; f.reverbTime = 9; f.reverbSize = 116; f.reverbMix = 34; }},
    // 26
    {"Small Wood Room", "Spaces", "Dark",
     "A small room panelled in wood, with the EQ taking off the top: close, soft and quiet.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "room"; f.reverbPredelay = 3; f.reverbTime = 0.8f; f.reverbSize = 26; f.reverbErLevel = 74; f.reverbHiDamp = 116; f.reverbMix = 20; f.eqOn = true; f.eqHighGain = -6; f.eqHighFreq = 5200; f.eqP3Gain = -12; }},
    // 27
    {"Tweed Blues", "Guitars", "Warm",
     "A small tweed combo just breaking up, in a room: the amp that taught the blues how to sound.",
     [](FxDto& f) { f.ampOn = true; f.ampCab = "combo112"; f.ampDrive = 56; f.ampBass = 2; f.ampMid = 4; f.ampTreble = -2; f.ampMaster = 88; f.ampSag = 92; f.ampSpeaker = 52; f.reverbOn = true; f.reverbType = "room"; f.reverbTime = 1; f.reverbSize = 36; f.reverbMix = 16; }},
    // 28
    {"Plexi Crunch", "Guitars", "Aggressive",
     "A screamer in front of a plexi through greenbacks: the crunch of a stack turned up in a small club.",
     [](FxDto& f) { f.ampOn = true; f.ampPedal = "tubescreamer"; f.ampModel = "plexi"; f.ampCab = "greenback"; f.ampDrive = 72; f.ampPedalDrive = 30; f.ampPedalTone = 4; f.ampMid = 6; f.ampTreble = 4; f.ampPresence = 4; f.ampMaster = 82; f.ampSag = 70; f.reverbOn = true; f.reverbType = "room"; f.reverbTime = 0.8f; f.reverbSize = 30; f.reverbMix = 12; }},
    // 29
    {"JCM Lead", "Guitars", "Aggressive",
     "A hot British lead channel with a boost in front and a long echo behind: made for sustained solos.",
     [](FxDto& f) { f.ampOn = true; f.ampPedal = "boost"; f.ampModel = "jcm800"; f.ampCab = "greenback"; f.ampDrive = 88; f.ampPedalDrive = 50; f.ampPedalLevel = 2; f.ampMid = 8; f.ampPresence = 6; f.ampMaster = 78; f.ampGate = 18; f.ampOut = -3; f.delayOn = true; f.delayTime = 0.42f; f.delayFeedback = 40; f.delayWetTone = -6; f.delayMix = 20; }},
    // 30
    {"Recto Wall", "Guitars", "Aggressive",
     "The most saturated channel into a four-by-twelve, tight gate and scooped middle: a wall of rhythm.",
     [](FxDto& f) { f.ampOn = true; f.ampModel = "recto"; f.ampDrive = 100; f.ampBass = 8; f.ampMid = -10; f.ampTreble = 6; f.ampPresence = 8; f.ampDepth = 70; f.ampMaster = 70; f.ampSag = 40; f.ampGate = 52; f.ampOut = -6; }},
    // 31
    {"5150 High Gain", "Guitars", "Aggressive",
     "A high-gain head with the gate set firmly: palm mutes stop dead and chords stay clear.",
     [](FxDto& f) { f.ampOn = true; f.ampModel = "5150"; f.ampDrive = 104; f.ampBass = 6; f.ampMid = -4; f.ampTreble = 4; f.ampPresence = 6; f.ampDepth = 62; f.ampMaster = 60; f.ampGate = 60; f.ampOut = -8; }},
    // 32
    {"Big Muff Doom", "Guitars", "Dark",
     "A Big Muff into a Bassman with the treble rolled right off: fuzz that sags rather than spits.",
     [](FxDto& f) { f.ampOn = true; f.ampPedal = "bigmuff"; f.ampModel = "bassman"; f.ampCab = "closed212"; f.ampDrive = 58; f.ampPedalDrive = 86; f.ampPedalTone = -18; f.ampPedalLevel = 2; f.ampBass = 8; f.ampMid = -4; f.ampTreble = -10; f.ampPresence = -6; f.ampDepth = 64; f.ampMaster = 70; f.ampSag = 88; f.ampSpeaker = 46; f.ampOut = -6; f.reverbOn = true; f.reverbTime = 3.4f; f.reverbMix = 16; }},
    // 33
    {"Fuzz Face Spit", "Guitars", "Aggressive",
     "A germanium fuzz into a cranked plexi: it splutters as the note dies, and cleans up when you play softly.",
     [](FxDto& f) { f.ampOn = true; f.ampPedal = "fuzzface"; f.ampModel = "plexi"; f.ampCab = "greenback"; f.ampDrive = 60; f.ampPedalDrive = 92; f.ampPedalTone = 2; f.ampTreble = 6; f.ampMaster = 84; f.ampSag = 110; f.ampOut = -4; }},
    // 34
    {"Octave Fuzz Solo", "Guitars", "Weird",
     "An octave fuzz ringing an octave up, into a hot-rodded amp with an echo trailing every phrase.",
     [](FxDto& f) { f.ampOn = true; f.ampPedal = "octavefuzz"; f.ampModel = "hotrod"; f.ampCab = "closed212"; f.ampDrive = 66; f.ampPedalDrive = 80; f.ampPedalTone = 8; f.ampMid = 6; f.ampMaster = 76; f.ampOut = -5; f.delayOn = true; f.delayTime = 0.36f; f.delayFeedback = 36; f.delayMix = 18; }},
    // 35
    {"Klon Clean", "Guitars", "Bright",
     "A transparent overdrive barely pushing a blackface amp, with a light plate: clean with a little hair.",
     [](FxDto& f) { f.ampOn = true; f.ampPedal = "klon"; f.ampModel = "blackface"; f.ampCab = "combo112"; f.ampDrive = 30; f.ampPedalDrive = 34; f.ampPedalTone = 6; f.ampTreble = 6; f.ampPresence = 4; f.ampMaster = 90; f.ampSag = 50; f.reverbOn = true; f.reverbType = "plate"; f.reverbTime = 1.6f; f.reverbSize = 44; f.reverbMix = 14; }},
    // 36
    {"Rat Grind", "Guitars", "Aggressive",
     "A Rat pedal into a British head and a closed cabinet: a dry, grinding rhythm sound with a little room.",
     [](FxDto& f) { f.ampOn = true; f.ampPedal = "rat"; f.ampModel = "jcm800"; f.ampCab = "closed212"; f.ampDrive = 70; f.ampPedalDrive = 72; f.ampPedalTone = -4; f.ampMid = 2; f.ampMaster = 80; f.ampGate = 30; f.ampOut = -5; f.reverbOn = true; f.reverbType = "room"; f.reverbTime = 0.6f; f.reverbSize = 22; f.reverbMix = 12; }},
    // 37
    {"Metal Zone Tight", "Guitars", "Dark",
     "A metal distortion pedal into a modern head: scooped, compressed and tight, with the gate closing fast.",
     [](FxDto& f) { f.ampOn = true; f.ampPedal = "metalzone"; f.ampModel = "modern"; f.ampDrive = 84; f.ampPedalDrive = 88; f.ampPedalTone = -10; f.ampPedalLevel = -6; f.ampBass = 10; f.ampMid = -8; f.ampTreble = 2; f.ampDepth = 76; f.ampMaster = 68; f.ampGate = 56; f.ampOut = -7; }},
    // 38
    {"AC30 Chime", "Guitars", "Bright",
     "The chime of a class-A combo with greenbacks and a short plate: jangling chords that ring out.",
     [](FxDto& f) { f.ampOn = true; f.ampModel = "ac30"; f.ampCab = "greenback"; f.ampDrive = 44; f.ampBass = -8; f.ampDepth = 26; f.ampTreble = 8; f.ampPresence = 6; f.ampMaster = 88; f.ampSag = 76; f.reverbOn = true; f.reverbType = "plate"; f.reverbTime = 1.2f; f.reverbSize = 40; f.reverbMix = 14; }},
    // 39
    {"Rotary Folk", "Vibrate", "Warm",
     "A rotary cabinet on its slow setting with a soft horn: the gentle turning of a small church organ.",
     [](FxDto& f) { f.rotaryOn = true; f.rotarySpeed = 24; f.rotaryDepth = 36; f.rotaryInertia = 60; f.rotarySpread = 90; f.rotaryMix = 56; }},
    // 40
    {"Leslie Tremolo", "Vibrate", "Bright",
     "The 122 switched to its fast rotor: a deep, wide tremolo that also moves the pitch a little.",
     [](FxDto& f) { f.rotaryOn = true; f.rotaryMode = "leslie122"; f.rotarySpeed = 104; f.rotaryCrossover = 1000; f.rotaryDepth = 74; f.rotaryInertia = 30; f.rotarySpread = 116; f.rotaryMix = 84; }},
    // 41
    {"Slow Rotor", "Vibrate", "Evolving",
     "The rotary cabinet winding slowly up from standstill, with heavy inertia: the sound keeps turning.",
     [](FxDto& f) { f.rotaryOn = true; f.rotarySpeed = 8; f.rotaryCrossover = 700; f.rotaryDepth = 80; f.rotaryInertia = 120; f.rotarySpread = 100; f.rotaryMix = 76; }},
    // 42
    {"Deep Tremolo", "Vibrate", "Warm",
     "An amplifier tremolo at a steady medium rate and full depth: the classic throb under a clean part.",
     [](FxDto& f) { f.tremoloOn = true; f.tremoloRate = 4.5f; f.tremoloDepth = 110; f.tremoloMix = 80; }},
    // 43
    {"Fast Shallow", "Vibrate", "Bright",
     "A quick, light tremolo that adds shimmer rather than pulse; it never quite cuts the sound.",
     [](FxDto& f) { f.tremoloOn = true; f.tremoloRate = 11; f.tremoloDepth = 30; f.tremoloMix = 60; }},
    // 44
    {"Violin Vibrato", "Vibrate", "Warm",
     "A singer's vibrato at about six beats per second, in a warm hall: a long note starts to breathe.",
     [](FxDto& f) { f.vibratoOn = true; f.vibratoRate = 6; f.vibratoDepth = 28; f.reverbOn = true; f.reverbTime = 2.6f; f.reverbSize = 78; f.reverbMix = 20; }},
    // 45
    {"Tape Wow", "Vibrate", "Dark",
     "A slow, deep pitch drift with the top cut away: a tape machine whose motor is not quite steady.",
     [](FxDto& f) { f.vibratoOn = true; f.vibratoRate = 0.5f; f.vibratoDepth = 72; f.eqOn = true; f.eqHighGain = -10; f.eqHighFreq = 5000; f.eqLowGain = -3; f.eqLowFreq = 100; }},
    // 46
    {"Rotary and Reverb", "Vibrate", "Spaces",
     "A rotary cabinet turning in a chamber: the movement is smeared into the room.",
     [](FxDto& f) { f.rotaryOn = true; f.rotarySpeed = 60; f.rotaryDepth = 70; f.rotarySpread = 110; f.rotaryMix = 76; f.reverbOn = true; f.reverbType = "chamber"; f.reverbPredelay = 16; f.reverbTime = 2.4f; f.reverbSize = 70; f.reverbMix = 26; }},
    // 47
    {"Chorus and Tremolo", "Vibrate", "Warm",
     "A Juno chorus under a slow tremolo: wide and gently pulsing, like an old electric piano.",
     [](FxDto& f) { f.chorusOn = true; f.chorusMode = "junoi"; f.chorusMix = 40; f.tremoloOn = true; f.tremoloRate = 3.2f; f.tremoloDepth = 70; f.tremoloMix = 64; }},
    // 48
    {"Stutter Gate", "Vibrate", "Weird",
     "The tremolo at its fastest and deepest: the sound is chopped into a buzzing stutter.",
     [](FxDto& f) { f.tremoloOn = true; f.tremoloRate = 15; f.tremoloDepth = 128; f.tremoloMix = 84; }},
    // 49
    {"Granular Cloud", "Weird", "Evolving",
     "The Particle stage at a long grain size over a wide plate: the note becomes a cloud that keeps its pitch.",
     [](FxDto& f) { f.chorusOn = true; f.chorusMode = "junoboth"; f.chorusMix = 30; f.reverbOn = true; f.reverbType = "plate"; f.reverbTime = 4; f.reverbWidth = 120; f.reverbMix = 26; },
     true, {true, 0.62f, 0.68f, 0.58f, 0.7f, 0.5f}},
    // 50
    {"Shimmer Drizzle", "Weird", "Bright",
     "Small, dense grains scattered over a shimmer, with the top lifted: a fine rain of bright fragments.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "shimmer"; f.reverbPredelay = 16; f.reverbTime = 5.5f; f.reverbSize = 86; f.reverbMix = 28; f.eqOn = true; f.eqHighGain = 5; f.eqHighFreq = 6500; },
     true, {true, 0.44f, 0.18f, 0.82f, 0.56f, 0.62f}},
    // 51
    {"Broken Radio", "Weird", "Dark",
     "Distortion, bit reduction and a narrow band: a transistor radio that was dropped once too often.",
     [](FxDto& f) { f.distOn = true; f.distDrive = 70; f.distCurve = 60; f.distOutput = -6; f.distMix = 70; f.lofiOn = true; f.lofiBits = 6; f.lofiRate = 9000; f.lofiTone = 3000; f.lofiMix = 80; f.eqOn = true; f.eqLowGain = -20; f.eqLowFreq = 340; f.eqHighGain = -20; f.eqHighFreq = 2800; }},
    // 52
    {"Ring Modulator Buzz", "Weird", "Aggressive",
     "A tremolo at audio-like speed and full depth into hard clipping: metallic buzz in place of a pulse.",
     [](FxDto& f) { f.tremoloOn = true; f.tremoloRate = 15; f.tremoloDepth = 128; f.tremoloMix = 84; f.distOn = true; f.distDrive = 96; f.distCurve = 100; f.distOutput = -8; f.distMix = 60; }},
    // 53
    {"Underwater", "Weird", "Dark",
     "Everything above the low middle is cut away, the pitch sways and a dark room closes over it.",
     [](FxDto& f) { f.eqOn = true; f.eqHighGain = -26; f.eqHighFreq = 1200; f.eqLowGain = 2; f.eqLowFreq = 100; f.vibratoOn = true; f.vibratoRate = 0.8f; f.vibratoDepth = 40; f.reverbOn = true; f.reverbType = "moorer"; f.reverbTime = 3; f.reverbSize = 80; f.reverbHiDamp = 120; f.reverbMix = 40; }},
    // 54
    {"Broken Speaker", "Weird", "Aggressive",
     "A torn speaker cone: harsh, asymmetric clipping and a peaky middle that rattles on loud notes.",
     [](FxDto& f) { f.distOn = true; f.distDrive = 110; f.distAsym = 90; f.distCurve = 80; f.distTone = -10; f.distOutput = -8; f.distMix = 80; f.eqOn = true; f.eqP2Gain = 12; f.eqP2Freq = 1500; f.eqP2Q = 5; f.eqLowGain = -10; f.eqLowFreq = 200; }},
    // 55
    {"Ghost Choir", "Weird", "Evolving",
     "A slow phaser and a wavering pitch inside a dark hall: voices that are almost there.",
     [](FxDto& f) { f.phaserOn = true; f.phaserRate = 0.08f; f.phaserDepth = 90; f.phaserFeedback = 50; f.phaserStages = 10; f.vibratoOn = true; f.vibratoRate = 0.3f; f.vibratoDepth = 22; f.reverbOn = true; f.reverbPredelay = 60; f.reverbTime = 8; f.reverbSize = 116; f.reverbHiDamp = 96; f.reverbMix = 40; }},
    // 56
    {"Typewriter", "Weird", "Bright",
     "A square, fast tremolo in a hard little room: every note clatters like keys on paper.",
     [](FxDto& f) { f.tremoloOn = true; f.tremoloRate = 12; f.tremoloDepth = 120; f.tremoloMix = 80; f.reverbOn = true; f.reverbType = "room"; f.reverbTime = 0.5f; f.reverbSize = 18; f.reverbErLevel = 116; f.reverbMix = 22; }},
    // 57
    {"Slow Swell to Nowhere", "Weird", "Evolving",
     "The figure-8 tank at a long decay with heavy modulation and full mix: notes swell and never land.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "lx224"; f.reverbPredelay = 220; f.reverbTime = 20; f.reverbSize = 124; f.reverbDiffusion = 100; f.reverbModDepth = 90; f.reverbModRate = 0.08f; f.reverbWidth = 128; f.reverbMix = 62; }},
    // 58
    {"Pitch-Wobble Echo", "Weird", "Weird",
     "A vibrato in front of a long echo, so every repeat comes back at a slightly different pitch.",
     [](FxDto& f) { f.vibratoOn = true; f.vibratoRate = 1.6f; f.vibratoDepth = 60; f.delayOn = true; f.delayTime = 0.5f; f.delayFeedback = 70; f.delayFeedbackTone = 40; }},
    // 59
    {"Slapback", "Delays", "Bright",
     "One short repeat and no feedback: the rockabilly slap that doubles a note without blurring it.",
     [](FxDto& f) { f.delayOn = true; f.delayTime = 0.09f; f.delayFeedback = 0; f.delayTaps = 1; }},
    // 60
    {"Quarter Note", "Delays", "Warm",
     "One quarter note at the instrument's tempo, with enough feedback for three repeats and no more.",
     [](FxDto& f) { f.delayOn = true; f.delaySync = true; f.delayDiv = 13; f.delayFeedback = 44; f.delayWetTone = -8; f.delayTaps = 1; f.delayMix = 26; }},
    // 61
    {"Dotted Eighths", "Delays", "Bright",
     "Dotted eighth notes at the tempo: the repeats fall between the beats and turn a simple line into a pattern.",
     [](FxDto& f) { f.delayOn = true; f.delaySync = true; f.delayDiv = 11; f.delayFeedback = 50; f.delayMix = 28; }},
    // 62
    {"Bouncing Four", "Delays", "Weird",
     "Four taps bouncing from side to side with a short time between them: a ball dropped on a hard floor.",
     [](FxDto& f) { f.delayOn = true; f.delayTime = 0.16f; f.delayFeedback = 46; f.delayTaps = 4; f.delayPan = "bounce"; f.delayPanSpeed = 110; }},
    // 63
    {"Long Feedback", "Delays", "Evolving",
     "A long echo at the edge of running away, into a hall — the repeats pile up into a wash.",
     [](FxDto& f) { f.delayOn = true; f.delayTime = 0.7f; f.delayFeedback = 96; f.delayFeedbackTone = 30; f.delayMix = 24; f.reverbOn = true; f.reverbPredelay = 10; f.reverbTime = 4; f.reverbSize = 90; f.reverbMix = 24; }},
    // 64
    {"Tape Echo Warm", "Delays", "Dark",
     "A tape echo with worn heads: each repeat darker and grainier than the one before.",
     [](FxDto& f) { f.delayOn = true; f.delayTime = 0.33f; f.delayFeedback = 60; f.delayWetTone = -14; f.delayFeedbackTone = 24; f.delayTaps = 2; f.delayMix = 28; f.lofiOn = true; f.lofiBits = 12; f.lofiRate = 24000; f.lofiTone = 4200; f.lofiMix = 40; }},
    // 65
    {"Ping-Pong Wide", "Delays", "Bright",
     "Repeats that jump between the far left and far right: the widest echo in the set.",
     [](FxDto& f) { f.delayOn = true; f.delayTime = 0.28f; f.delayFeedback = 56; f.delayPan = "pan"; f.delayPanSpeed = 90; }},
    // 66
    {"Triplet Triplets", "Delays", "Weird",
     "Eighth-note triplets at the tempo with many repeats: a rolling, swung pattern behind every note.",
     [](FxDto& f) { f.delayOn = true; f.delaySync = true; f.delayDiv = 9; f.delayFeedback = 66; f.delayTaps = 4; f.delayMix = 26; }},
    // 67
    {"Echo and Plate", "Delays", "Warm",
     "A medium echo fading into a warm plate: the repeats keep their rhythm but lose their edges.",
     [](FxDto& f) { f.delayOn = true; f.delayTime = 0.38f; f.delayFeedback = 42; f.delayWetTone = -6; f.delayMix = 24; f.reverbOn = true; f.reverbType = "plate"; f.reverbTime = 2.2f; f.reverbSize = 58; f.reverbHiDamp = 88; f.reverbMix = 20; }},
    // 68
    {"One Bar Canon", "Delays", "Evolving",
     "One whole bar at the tempo with high feedback: play a phrase and it answers you in canon.",
     [](FxDto& f) { f.delayOn = true; f.delaySync = true; f.delayDiv = 19; f.delayFeedback = 78; f.delayTaps = 1; f.delayMix = 32; }},
    // 69
    {"Juno I", "Chorus", "Warm",
     "The first chorus mode of the classic polysynth: a slow, gentle doubling that warms a pad.",
     [](FxDto& f) { f.chorusOn = true; f.chorusMode = "junoi"; f.chorusDepth = 56; f.chorusMix = 44; }},
    // 70
    {"Juno II", "Chorus", "Bright",
     "The second mode, faster and deeper than the first: the bright, unmistakable swirl of the eighties.",
     [](FxDto& f) { f.chorusOn = true; f.chorusMode = "junoii"; f.chorusRate = 0.83f; f.chorusDepth = 90; f.chorusMix = 48; }},
    // 71
    {"Juno I+II", "Chorus", "Spaces",
     "Both Juno circuits at once: the widest of the three, and the one that sounds like two machines.",
     [](FxDto& f) { f.chorusOn = true; f.chorusMode = "junoboth"; f.chorusMix = 52; }},
    // 72
    {"Solina Ensemble", "Chorus", "Warm",
     "The string machine's ensemble: three slow voices overlapping until one note becomes a section.",
     [](FxDto& f) { f.chorusOn = true; f.chorusMode = "solina"; f.chorusRate = 0.24f; f.chorusDepth = 100; f.chorusMix = 56; }},
    // 73
    {"String Ensemble", "Chorus", "Spaces",
     "A broad ensemble chorus with a little feedback, for strings that seem to fill a stage.",
     [](FxDto& f) { f.chorusOn = true; f.chorusMode = "ensemble"; f.chorusRate = 0.4f; f.chorusDepth = 110; f.chorusFeedback = 12; f.chorusMix = 54; }},
    // 74
    {"Wide Chorus", "Chorus", "Bright",
     "A classic stereo chorus with a short offset and high depth: wide, clear and obvious.",
     [](FxDto& f) { f.chorusOn = true; f.chorusRate = 0.9f; f.chorusDepth = 128; f.chorusOffset = 120; }},
    // 75
    {"Subtle Thickener", "Chorus", "Warm",
     "A slow, shallow chorus mixed low — you notice it only when you switch it off.",
     [](FxDto& f) { f.chorusOn = true; f.chorusRate = 0.14f; f.chorusDepth = 18; f.chorusMix = 20; }},
    // 76
    {"Chorus into Hall", "Chorus", "Spaces",
     "A classic chorus feeding a medium hall: the doubled voice spreads into the room.",
     [](FxDto& f) { f.chorusOn = true; f.chorusRate = 0.6f; f.chorusDepth = 72; f.chorusMix = 40; f.reverbOn = true; f.reverbPredelay = 24; f.reverbTime = 3.4f; f.reverbSize = 84; f.reverbMix = 26; }},
    // 77
    {"Classic Six", "Phaser", "Bright",
     "The six-stage phaser at a medium rate with moderate feedback: the sweep everyone knows.",
     [](FxDto& f) { f.phaserOn = true; f.phaserRate = 0.5f; f.phaserDepth = 96; f.phaserFeedback = 36; }},
    // 78
    {"Slow Deep", "Phaser", "Evolving",
     "A very slow, very deep sweep, one cycle every few seconds: the phaser as a tide.",
     [](FxDto& f) { f.phaserOn = true; f.phaserRate = 0.06f; f.phaserDepth = 128; f.phaserOffset = 70; f.phaserFeedback = 44; f.phaserStages = 8; f.phaserMix = 56; }},
    // 79
    {"Two Stage Wobble", "Phaser", "Warm",
     "Only two stages, so a single soft notch wobbles through the sound: subtle and round.",
     [](FxDto& f) { f.phaserOn = true; f.phaserRate = 0.7f; f.phaserDepth = 64; f.phaserFeedback = 0; f.phaserStages = 2; f.phaserMix = 44; }},
    // 80
    {"Twelve Stage", "Phaser", "Weird",
     "Twelve stages with heavy feedback: a comb so dense it stops sounding like a sweep.",
     [](FxDto& f) { f.phaserOn = true; f.phaserRate = 0.22f; f.phaserDepth = 128; f.phaserOffset = 150; f.phaserFeedback = 62; f.phaserStages = 12; f.phaserMix = 56; }},
    // 81
    {"Jet Flanger", "Phaser", "Aggressive",
     "The flanger at its highest feedback and a slow sweep: a jet plane passing overhead.",
     [](FxDto& f) { f.flangerOn = true; f.flangerRate = 0.08f; f.flangerDepth = 120; f.flangerOffset = 120; f.flangerFeedback = 96; f.flangerMix = 54; }},
    // 82
    {"Chorus Flange", "Phaser", "Warm",
     "A gentle flanger with a Juno chorus beside it: more movement than a chorus, less bite than a flanger.",
     [](FxDto& f) { f.flangerOn = true; f.flangerRate = 0.3f; f.flangerDepth = 60; f.flangerOffset = 140; f.flangerFeedback = 8; f.flangerMix = 40; f.chorusOn = true; f.chorusMode = "junoii"; f.chorusRate = 0.4f; f.chorusMix = 30; }},
    // 83
    {"Phaser and Echo", "Phaser", "Spaces",
     "A medium phaser whose tempo-synced echoes bounce between the sides, so the sweep travels.",
     [](FxDto& f) { f.phaserOn = true; f.phaserDepth = 100; f.phaserMix = 48; f.delayOn = true; f.delaySync = true; f.delayDiv = 14; f.delayFeedback = 48; f.delayPan = "bounce"; f.delayPanSpeed = 70; f.delayMix = 24; }},
    // 84
    {"Notch Choir", "Phaser", "Evolving",
     "A slow ten-stage phaser in a chamber: the notches sing like a distant choir.",
     [](FxDto& f) { f.phaserOn = true; f.phaserRate = 0.1f; f.phaserDepth = 110; f.phaserOffset = 110; f.phaserFeedback = 56; f.phaserStages = 10; f.phaserMix = 52; f.reverbOn = true; f.reverbType = "chamber"; f.reverbTime = 3; f.reverbSize = 76; f.reverbMix = 28; }},
    // 85
    {"Soft Overdrive", "Distortion", "Warm",
     "A gentle, soft-kneed overdrive mixed with the clean sound: warmth more than dirt.",
     [](FxDto& f) { f.distOn = true; f.distDrive = 16; f.distCurve = 6; f.distMix = 50; }},
    // 86
    {"Asymmetric Tube", "Distortion", "Warm",
     "A tube-like stage that clips one side more than the other, which adds even harmonics and warmth.",
     [](FxDto& f) { f.distOn = true; f.distDrive = 48; f.distAsym = 120; f.distCurve = 20; f.distTone = -6; f.distMix = 70; }},
    // 87
    {"Hard Clip", "Distortion", "Aggressive",
     "Hard clipping at a high drive: square, loud and unforgiving.",
     [](FxDto& f) { f.distOn = true; f.distDrive = 128; f.distCurve = 128; f.distOutput = -10; f.distMix = 90; }},
    // 88
    {"Fuzz", "Distortion", "Aggressive",
     "A thick fuzz with the middle pushed up by the EQ so it cuts through anything.",
     [](FxDto& f) { f.distOn = true; f.distDrive = 100; f.distCurve = 96; f.distAsym = 40; f.distTone = 8; f.distOutput = -8; f.distMix = 86; f.eqOn = true; f.eqP2Gain = 6; f.eqP2Freq = 800; f.eqP2Q = 1.4f; }},
    // 89
    {"Crunch and Room", "Distortion", "Bright",
     "A bright crunch in a small room: the drive bites and the room gives it somewhere to go.",
     [](FxDto& f) { f.distOn = true; f.distDrive = 56; f.distCurve = 34; f.distTone = 16; f.distOutput = -3; f.distMix = 76; f.reverbOn = true; f.reverbType = "room"; f.reverbTime = 0.8f; f.reverbSize = 30; f.reverbMix = 18; }},
    // 90
    {"Bitcrush Drive", "Distortion", "Weird",
     "Distortion then bit reduction: two different kinds of breakage, in that order.",
     [](FxDto& f) { f.distOn = true; f.distDrive = 88; f.distCurve = 90; f.distOutput = -4; f.lofiOn = true; f.lofiBits = 5; f.lofiRate = 12000; f.lofiTone = 6200; f.lofiMix = 70; }},
    // 91
    {"Diode Spit", "Distortion", "Aggressive",
     "A harsh diode clipper with the tone turned up: fizzy, spitting and bright.",
     [](FxDto& f) { f.distOn = true; f.distDrive = 90; f.distCurve = 110; f.distTone = 24; f.distAsym = 60; f.distOutput = -6; f.distMix = 80; }},
    // 92
    {"Distortion and Echo", "Distortion", "Spaces",
     "A driven lead with an echo and a plate behind it: big and far away at once.",
     [](FxDto& f) { f.distOn = true; f.distDrive = 70; f.distCurve = 50; f.distOutput = -4; f.distMix = 80; f.delayOn = true; f.delayTime = 0.4f; f.delayFeedback = 44; f.delayMix = 20; f.reverbOn = true; f.reverbType = "plate"; f.reverbTime = 2.4f; f.reverbSize = 60; f.reverbMix = 18; }},
    // 93
    {"Eight Bit", "Lo-Fi", "Bright",
     "Eight bits at half the CD rate: the sound of an old home computer's sample player.",
     [](FxDto& f) { f.lofiOn = true; f.lofiRate = 22050; f.lofiTone = 9000; f.lofiMix = 80; }},
    // 94
    {"Four Bit", "Lo-Fi", "Dark",
     "Four bits at a low rate: grainy, noisy and dark, like a toy recorder.",
     [](FxDto& f) { f.lofiOn = true; f.lofiBits = 4; f.lofiRate = 9000; f.lofiTone = 4000; f.lofiMix = 86; }},
    // 95
    {"Telephone", "Lo-Fi", "Dark",
     "A band between 300 Hz and 3 kHz: a voice on a bad line.",
     [](FxDto& f) { f.lofiOn = true; f.lofiBits = 10; f.lofiRate = 16000; f.lofiTone = 3400; f.lofiMix = 60; f.eqOn = true; f.eqLowGain = -24; f.eqLowFreq = 300; f.eqP2Gain = 8; f.eqP2Freq = 1100; f.eqP2Q = 2; f.eqHighGain = -24; f.eqHighFreq = 3000; }},
    // 96
    {"AM Radio", "Lo-Fi", "Warm",
     "A soft band-limit and mild bit reduction: music from a kitchen radio.",
     [](FxDto& f) { f.lofiOn = true; f.lofiBits = 12; f.lofiRate = 14000; f.lofiTone = 4800; f.lofiMix = 70; f.eqOn = true; f.eqLowGain = -12; f.eqLowFreq = 200; f.eqP2Gain = 5; f.eqP2Freq = 1000; f.eqP2Q = 1.2f; f.eqHighGain = -14; f.eqHighFreq = 4500; }},
    // 97
    {"Tape Saturation", "Lo-Fi", "Warm",
     "Gentle saturation and a rolled-off top, as if the track had been bounced to tape.",
     [](FxDto& f) { f.distOn = true; f.distDrive = 24; f.distCurve = 10; f.distAsym = 30; f.distMix = 50; f.eqOn = true; f.eqLowGain = 1; f.eqLowFreq = 110; f.eqHighGain = -5; f.eqHighFreq = 9000; }},
    // 98
    {"Broken Sampler", "Lo-Fi", "Weird",
     "A cheap sampler whose clock keeps dropping out: crushed bits under a choppy tremolo.",
     [](FxDto& f) { f.lofiOn = true; f.lofiBits = 5; f.lofiRate = 10000; f.lofiTone = 5000; f.lofiMix = 84; f.tremoloOn = true; f.tremoloRate = 6.5f; f.tremoloDepth = 100; f.tremoloMix = 60; }},
    // 99
    {"Lo-Fi Room", "Lo-Fi", "Dark",
     "A small room recorded through crushed converters: the space is there, but grainy.",
     [](FxDto& f) { f.lofiOn = true; f.lofiBits = 7; f.lofiRate = 11000; f.lofiTone = 3800; f.lofiMix = 72; f.reverbOn = true; f.reverbType = "room"; f.reverbTime = 1.2f; f.reverbSize = 40; f.reverbMix = 28; }},
    // 100
    {"Lo-Fi Echo", "Lo-Fi", "Spaces",
     "A grainy echo panned across the field: each repeat crunchier than the last.",
     [](FxDto& f) { f.lofiOn = true; f.lofiBits = 9; f.lofiRate = 16000; f.lofiTone = 5000; f.lofiMix = 64; f.delayOn = true; f.delayTime = 0.34f; f.delayFeedback = 58; f.delayWetTone = -12; f.delayPan = "pan"; f.delayPanSpeed = 50; f.delayMix = 26; }},
    // 101
    {"Studio Plate", "Reverbs", "Bright",
     "A clean, fast plate with a touch of pre-delay: the one that goes on every vocal and never gets in the way.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "plate"; f.reverbPredelay = 18; f.reverbTime = 1.6f; f.reverbSize = 50; f.reverbDiffusion = 94; f.reverbDensity = 90; f.reverbHiDamp = 44; f.reverbMix = 20; }},
    // 102
    {"Stone Hall", "Reverbs", "Dark",
     "A large hall with hard walls and no shine: the EQ darkens the return so it stays heavy.",
     [](FxDto& f) { f.reverbOn = true; f.reverbPredelay = 30; f.reverbTime = 4.8f; f.reverbSize = 104; f.reverbDiffusion = 58; f.reverbErLevel = 80; f.reverbHiDamp = 104; f.reverbMix = 30; f.eqOn = true; f.eqHighGain = -8; f.eqHighFreq = 5000; f.eqP2Gain = 4; f.eqP2Freq = 500; f.eqP2Q = 1.1f; }},
    // 103
    {"Chamber Choir", "Reverbs", "Spaces",
     "An ensemble chorus into a chamber: one voice sounds like a row of singers in a small church.",
     [](FxDto& f) { f.chorusOn = true; f.chorusMode = "ensemble"; f.chorusMix = 40; f.chorusDepth = 80; f.reverbOn = true; f.reverbType = "chamber"; f.reverbPredelay = 22; f.reverbTime = 2.8f; f.reverbSize = 72; f.reverbDiffusion = 76; f.reverbMix = 28; }},
    // 104
    {"Infinite Ice", "Reverbs", "Bright",
     "The shimmer at a very long decay with the top left open: a bright sheet of octaves that never melts.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "shimmer"; f.reverbPredelay = 50; f.reverbTime = 18; f.reverbSize = 122; f.reverbDiffusion = 86; f.reverbModDepth = 40; f.reverbWidth = 128; f.reverbHiDamp = 20; f.reverbTone = 20; f.reverbMix = 40; }},
    // 105
    {"Vocal Booth", "Reverbs", "Warm",
     "A tiny, padded room for a voice: you barely hear it as reverb, only as a sense of being somewhere.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "room"; f.reverbPredelay = 2; f.reverbTime = 0.5f; f.reverbSize = 14; f.reverbDiffusion = 50; f.reverbErLevel = 92; f.reverbHiDamp = 100; f.reverbMix = 16; }},
    // 106
    {"Parking Garage", "Spaces", "Aggressive",
     "Concrete, low ceiling, a bit of grit on the way in: loud, flat reflections that slap back hard.",
     [](FxDto& f) { f.distOn = true; f.distDrive = 40; f.distCurve = 30; f.distMix = 40; f.reverbOn = true; f.reverbType = "room"; f.reverbPredelay = 9; f.reverbTime = 2.2f; f.reverbSize = 58; f.reverbDiffusion = 30; f.reverbErLevel = 110; f.reverbHiDamp = 34; f.reverbMix = 32; }},
    // 107
    {"Rain on Glass", "Spaces", "Bright",
     "A gentle tremolo on a bright plate: the sound patters like drops against a window.",
     [](FxDto& f) { f.tremoloOn = true; f.tremoloRate = 7.5f; f.tremoloDepth = 40; f.tremoloMix = 50; f.reverbOn = true; f.reverbType = "plate"; f.reverbPredelay = 6; f.reverbTime = 2.6f; f.reverbSize = 58; f.reverbHiDamp = 32; f.reverbMix = 26; }},
    // 108
    {"Concrete Stairwell", "Spaces", "Dark",
     "A bare stairwell with its highs rolled away by the EQ, heavy early reflections and a gloomy tail.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "chamber"; f.reverbPredelay = 10; f.reverbTime = 3.4f; f.reverbSize = 74; f.reverbDiffusion = 52; f.reverbErLevel = 104; f.reverbHiDamp = 98; f.reverbMix = 30; f.eqOn = true; f.eqHighGain = -9; f.eqHighFreq = 3800; f.eqLowGain = -4; f.eqLowFreq = 140; }},
    // 109
    {"Site in the Woods", "Spaces", "Evolving",
     "A wide outdoor hall with the low end thinned out by the EQ: no walls, just distance.",
     [](FxDto& f) { f.reverbOn = true; f.reverbPredelay = 48; f.reverbTime = 2.8f; f.reverbSize = 86; f.reverbDiffusion = 34; f.reverbErLevel = 6; f.reverbModDepth = 48; f.reverbWidth = 124; f.reverbMix = 24; f.eqOn = true; f.eqLowGain = -8; f.eqLowFreq = 220; }},
    // 110
    {"Under the Bridge", "Spaces", "Weird",
     "A shallow space shifted down an octave: the echo comes back bending, which is what makes it feel wrong in a useful way.",
     [](FxDto& f) { f.delayOn = true; f.delayTime = 0.48f; f.delayFeedback = 68; f.delayMix = 26; f.delayPan = "bounce"; f.delayPanSpeed = 54; f.reverbOn = true; f.reverbType = "shimmer"; f.reverbTime = 2.6f; f.reverbSize = 60; f.reverbWidth = 118; f.reverbHiDamp = 70; f.reverbLoDamp = 50; f.reverbMix = 24; f.reverbShimmerPitch = -12; }},
    // 111
    {"Bassman Clean", "Guitars", "Warm",
     "A tweed Bassman kept clean, with its big low end and a warm plate: round and full.",
     [](FxDto& f) { f.ampOn = true; f.ampModel = "bassman"; f.ampCab = "combo112"; f.ampDrive = 26; f.ampBass = 6; f.ampMid = 2; f.ampTreble = -2; f.ampMaster = 92; f.ampSag = 80; f.ampSpeaker = 60; f.reverbOn = true; f.reverbType = "plate"; f.reverbTime = 1.8f; f.reverbSize = 48; f.reverbHiDamp = 90; f.reverbMix = 16; }},
    // 112
    {"Dumble Smooth", "Guitars", "Warm",
     "A smooth boutique overdrive with a singing middle and a soft echo: every note glides into the next.",
     [](FxDto& f) { f.ampOn = true; f.ampModel = "dumble"; f.ampDrive = 62; f.ampMid = 8; f.ampTreble = -4; f.ampPresence = -2; f.ampMaster = 86; f.ampSag = 58; f.ampSpeaker = 44; f.delayOn = true; f.delayTime = 0.38f; f.delayFeedback = 30; f.delayWetTone = -10; f.delayMix = 16; }},
    // 113
    {"Jazz Chorus Clean", "Guitars", "Bright",
     "The stereo solid-state combo with its own chorus: glassy, clean and wide, for chords and arpeggios.",
     [](FxDto& f) { f.ampOn = true; f.ampModel = "jc120"; f.ampCab = "jc120"; f.ampDrive = 18; f.ampTreble = 4; f.ampPresence = 2; f.ampMaster = 92; f.ampSag = 16; f.chorusOn = true; f.chorusRate = 0.7f; f.chorusDepth = 70; f.chorusMix = 46; }},
    // 114
    {"Sagging Tweed", "Guitars", "Dark",
     "A tweed amp with the power supply sagging hard: notes swell a moment after you pick them.",
     [](FxDto& f) { f.ampOn = true; f.ampCab = "combo112"; f.ampDrive = 74; f.ampBass = 4; f.ampTreble = -6; f.ampPresence = -10; f.ampMaster = 86; f.ampSag = 122; f.ampSpeaker = 70; f.ampOut = -2; f.reverbOn = true; f.reverbType = "room"; f.reverbTime = 0.9f; f.reverbSize = 32; f.reverbHiDamp = 100; f.reverbMix = 14; }},
    // 115
    {"Wah into Plexi", "Guitars", "Aggressive",
     "An auto-wah sweeping in front of a plexi: funk on the low strings, crying leads on the high ones.",
     [](FxDto& f) { f.wahOn = true; f.wahRate = 0.4f; f.wahDepth = 2.4f; f.wahCutoff = 1200; f.wahQ = 7; f.wahMix = 70; f.ampOn = true; f.ampModel = "plexi"; f.ampCab = "greenback"; f.ampDrive = 76; f.ampMid = 4; f.ampMaster = 80; f.ampOut = -3; }},
    // 116
    {"Leslie Slow Ballad", "Vibrate", "Warm",
     "The 122 on its slow rotor with a plate behind it: a ballad organ turning softly in the background.",
     [](FxDto& f) { f.rotaryOn = true; f.rotaryMode = "leslie122"; f.rotarySpeed = 20; f.rotaryCrossover = 640; f.rotaryDepth = 60; f.rotaryInertia = 50; f.rotarySpread = 96; f.rotaryMix = 72; f.reverbOn = true; f.reverbType = "plate"; f.reverbSize = 56; f.reverbMix = 20; }},
    // 117
    {"Rotary Rock Organ", "Vibrate", "Bright",
     "The 122 on fast with a driven preamp in front: a rock organ growling through its spinning horn.",
     [](FxDto& f) { f.distOn = true; f.distDrive = 56; f.distCurve = 40; f.distAsym = 30; f.distMix = 60; f.rotaryOn = true; f.rotaryMode = "leslie122"; f.rotarySpeed = 120; f.rotaryCrossover = 900; f.rotaryDepth = 80; f.rotarySpread = 120; f.rotaryMix = 88; }},
    // 118
    {"Wide Tremolo Pan", "Vibrate", "Spaces",
     "A tremolo whose echoes pan across the field: the pulse moves from one side to the other.",
     [](FxDto& f) { f.tremoloOn = true; f.tremoloRate = 2.4f; f.tremoloDepth = 96; f.tremoloMix = 72; f.delayOn = true; f.delayTime = 0.2f; f.delayFeedback = 20; f.delayPan = "pan"; f.delayPanSpeed = 60; f.delayMix = 20; }},
    // 119
    {"Nervous Vibrato", "Vibrate", "Weird",
     "A quick, wide vibrato that never settles: the pitch is always slightly anxious.",
     [](FxDto& f) { f.vibratoOn = true; f.vibratoRate = 11.5f; f.vibratoDepth = 90; }},
    // 120
    {"Phased Rotary", "Vibrate", "Evolving",
     "A slow phaser in front of a rotary cabinet: two kinds of movement drifting in and out of step.",
     [](FxDto& f) { f.phaserOn = true; f.phaserRate = 0.12f; f.phaserDepth = 100; f.phaserFeedback = 40; f.phaserStages = 8; f.phaserMix = 46; f.rotaryOn = true; f.rotarySpeed = 40; f.rotaryInertia = 70; f.rotarySpread = 104; f.rotaryMix = 70; }},
    // 121
    {"Melting Clock", "Weird", "Evolving",
     "A slow, deep vibrato smeared into a long network reverb, with the EQ softening the top: time bends.",
     [](FxDto& f) { f.vibratoOn = true; f.vibratoRate = 0.35f; f.vibratoDepth = 84; f.eqOn = true; f.eqHighGain = -8; f.eqHighFreq = 4000; f.reverbOn = true; f.reverbType = "moorer"; f.reverbPredelay = 40; f.reverbTime = 10; f.reverbSize = 112; f.reverbMix = 44; }},
    // 122
    {"Radio Drama", "Weird", "Dark",
     "Old broadcast sound: reduced bits and rate through a telephone-like band, perfect for a voice in the dark.",
     [](FxDto& f) { f.lofiOn = true; f.lofiBits = 9; f.lofiRate = 12000; f.lofiTone = 3600; f.lofiMix = 76; f.eqOn = true; f.eqLowGain = -18; f.eqLowFreq = 280; f.eqP2Gain = 6; f.eqP2Freq = 1300; f.eqP2Q = 2; f.eqHighGain = -16; f.eqHighFreq = 3200; }},
    // 123
    {"Insect Swarm", "Weird", "Weird",
     "Tiny, very dense grains spread wide under a fast, shallow tremolo: a cloud that hums and flickers.",
     [](FxDto& f) { f.tremoloOn = true; f.tremoloRate = 13; f.tremoloDepth = 36; f.tremoloMix = 50; },
     true, {true, 0.7f, 0.06f, 0.95f, 0.85f, 0.7f}},
    // 124
    {"Ascending Doom", "Weird", "Dark",
     "A long shimmer whose octaves climb forever, with the low end boosted and the top cut: dread rising.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "shimmer"; f.reverbPredelay = 80; f.reverbTime = 14; f.reverbSize = 120; f.reverbHiDamp = 110; f.reverbMix = 42; f.eqOn = true; f.eqLowGain = 2; f.eqLowFreq = 90; f.eqHighGain = -10; f.eqHighFreq = 3600; }},
    // 125
    {"Machine Shop", "Weird", "Aggressive",
     "Crushed bits and a fast, hard tremolo: a workshop full of grinders and presses.",
     [](FxDto& f) { f.lofiOn = true; f.lofiBits = 4; f.lofiRate = 8000; f.lofiTone = 5000; f.lofiMix = 70; f.tremoloOn = true; f.tremoloRate = 9; f.tremoloDepth = 110; f.tremoloMix = 76; }},
    // 126
    {"Sixteenth Bounce", "Delays", "Bright",
     "Short, quick repeats bouncing across the image: a busy, bright rhythm under a held note.",
     [](FxDto& f) { f.delayOn = true; f.delayTime = 0.035f; f.delayFeedback = 62; f.delayTaps = 2; f.delayPan = "bounce"; f.delayPanSpeed = 100; f.delayMix = 20; }},
    // 127
    {"Dark Repeats", "Delays", "Dark",
     "An echo with its repeats filtered hard: each one sinks further into murk.",
     [](FxDto& f) { f.delayOn = true; f.delayTime = 0.45f; f.delayFeedback = 70; f.delayWetTone = -26; f.delayFeedbackTone = 18; }},
    // 128
    {"Bright Slap Plate", "Delays", "Bright",
     "A bright slapback in front of a short plate: the fifties vocal sound, clean and forward.",
     [](FxDto& f) { f.delayOn = true; f.delayTime = 0.1f; f.delayFeedback = 8; f.delayWetTone = 10; f.delayTaps = 1; f.delayMix = 26; f.reverbOn = true; f.reverbType = "plate"; f.reverbPredelay = 4; f.reverbTime = 1.4f; f.reverbSize = 44; f.reverbHiDamp = 30; f.reverbMix = 18; }},
    // 129
    {"Dub Sirens", "Delays", "Weird",
     "A swept wah feeding a bouncing echo with long feedback: the dub-siren wail that trails off forever.",
     [](FxDto& f) { f.wahOn = true; f.wahRate = 0.18f; f.wahDepth = 2; f.wahCutoff = 1400; f.wahQ = 6; f.wahMix = 64; f.delayOn = true; f.delayTime = 0.5f; f.delayFeedback = 88; f.delayFeedbackTone = 36; f.delayPan = "bounce"; f.delayPanSpeed = 48; f.delayMix = 40; }},
    // 130
    {"Tap Ribbon", "Delays", "Warm",
     "A wah parked in one spot shaping a ribbon of three soft taps: a vocal-sounding echo.",
     [](FxDto& f) { f.wahOn = true; f.wahMode = "manual"; f.wahRate = 0.3f; f.wahDepth = 1.6f; f.wahCutoff = 1100; f.wahQ = 6; f.wahMix = 60; f.delayOn = true; f.delayTime = 0.26f; f.delayFeedback = 34; f.delayWetTone = -4; f.delayMix = 22; }},
    // 131
    {"Juno I Shallow", "Chorus", "Warm",
     "The first Juno mode with a longer offset and little depth: movement you feel more than hear.",
     [](FxDto& f) { f.chorusOn = true; f.chorusMode = "junoi"; f.chorusRate = 0.35f; f.chorusDepth = 30; f.chorusOffset = 200; f.chorusMix = 30; }},
    // 132
    {"Juno II Deep", "Chorus", "Bright",
     "The second Juno mode pushed deeper and mixed high, for a bold, glossy lead.",
     [](FxDto& f) { f.chorusOn = true; f.chorusMode = "junoii"; f.chorusRate = 0.7f; f.chorusDepth = 120; f.chorusFeedback = 8; f.chorusMix = 62; }},
    // 133
    {"Ensemble and Plate", "Chorus", "Spaces",
     "An ensemble chorus into a plate: a lush, wide string bed with a polished tail.",
     [](FxDto& f) { f.chorusOn = true; f.chorusMode = "ensemble"; f.chorusRate = 0.3f; f.chorusDepth = 96; f.chorusMix = 48; f.reverbOn = true; f.reverbType = "plate"; f.reverbTime = 2.8f; f.reverbMix = 24; }},
    // 134
    {"Chorus Flange Combo", "Chorus", "Weird",
     "A chorus and a resonant flanger stacked: the two sweeps rub against each other and the sound twists.",
     [](FxDto& f) { f.chorusOn = true; f.chorusRate = 0.45f; f.chorusDepth = 84; f.chorusFeedback = 20; f.chorusMix = 38; f.flangerOn = true; f.flangerRate = 0.18f; f.flangerDepth = 96; f.flangerOffset = 60; f.flangerFeedback = 70; f.flangerMix = 48; }},
    // 135
    {"Triple Voice", "Chorus", "Evolving",
     "Both Juno modes at once under a slow tremolo: three voices that swell and fade in turn.",
     [](FxDto& f) { f.chorusOn = true; f.chorusMode = "junoboth"; f.chorusRate = 0.3f; f.chorusDepth = 80; f.chorusMix = 46; f.tremoloOn = true; f.tremoloRate = 0.6f; f.tremoloDepth = 50; f.tremoloMix = 50; }},
    // 136
    {"Four Stage Sweep", "Phaser", "Warm",
     "A four-stage phaser with a soft, rounded sweep — the small pedal that sat on every board.",
     [](FxDto& f) { f.phaserOn = true; f.phaserRate = 0.4f; f.phaserOffset = 80; f.phaserFeedback = 24; f.phaserStages = 4; }},
    // 137
    {"Ten Stage Drift", "Phaser", "Evolving",
     "Ten stages drifting very slowly with little feedback: a smooth, almost vocal movement.",
     [](FxDto& f) { f.phaserOn = true; f.phaserRate = 0.05f; f.phaserDepth = 116; f.phaserFeedback = 14; f.phaserStages = 10; f.phaserMix = 48; }},
    // 138
    {"Slow Wide Flange", "Phaser", "Spaces",
     "A slow flanger with a long offset and mild feedback, spread wide: a gentle whoosh.",
     [](FxDto& f) { f.flangerOn = true; f.flangerRate = 0.04f; f.flangerDepth = 40; f.flangerOffset = 180; f.flangerFeedback = 24; f.flangerMix = 46; }},
    // 139
    {"Resonant Teeth", "Phaser", "Aggressive",
     "The phaser at its highest feedback with a boosted upper middle: the notches bite.",
     [](FxDto& f) { f.phaserOn = true; f.phaserRate = 0.6f; f.phaserDepth = 120; f.phaserOffset = 60; f.phaserFeedback = 84; f.phaserStages = 8; f.phaserMix = 62; f.eqOn = true; f.eqP3Gain = 8; f.eqP3Freq = 2600; f.eqP3Q = 8; }},
    // 140
    {"Phased Strings", "Phaser", "Warm",
     "A slow eight-stage sweep for string pads, mixed so the strings stay in front.",
     [](FxDto& f) { f.phaserOn = true; f.phaserRate = 0.15f; f.phaserDepth = 70; f.phaserOffset = 100; f.phaserFeedback = 20; f.phaserStages = 8; f.phaserMix = 40; }},
    // 141
    {"Germanium Warm", "Distortion", "Warm",
     "A soft germanium-style fuzz with a dark tone and a low shelf from the EQ: furry rather than sharp.",
     [](FxDto& f) { f.distOn = true; f.distDrive = 60; f.distCurve = 40; f.distTone = -20; f.distAsym = 50; f.distOutput = -2; f.distMix = 70; f.eqOn = true; f.eqLowGain = 2; f.eqLowFreq = 80; f.eqHighGain = -4; f.eqHighFreq = 6000; }},
    // 142
    {"Sliced Fuzz", "Distortion", "Aggressive",
     "A heavy fuzz chopped by a fast, deep tremolo: the sound is sliced into pieces.",
     [](FxDto& f) { f.distOn = true; f.distDrive = 110; f.distCurve = 100; f.distOutput = -8; f.distMix = 86; f.tremoloOn = true; f.tremoloRate = 10; f.tremoloDepth = 128; f.tremoloMix = 80; }},
    // 143
    {"Warm Valve Pre", "Distortion", "Warm",
     "A preamp valve pushed just past clean: round, thick and still dynamic.",
     [](FxDto& f) { f.distOn = true; f.distDrive = 28; f.distCurve = 12; f.distAsym = 36; f.distOutput = 2; f.distMix = 60; }},
    // 144
    {"Broken Amp Sim", "Distortion", "Weird",
     "A distortion with a hollow, wrong-sounding EQ: an amp model with a fault in it.",
     [](FxDto& f) { f.distOn = true; f.distDrive = 76; f.distCurve = 70; f.distAsym = 80; f.distMix = 84; f.eqOn = true; f.eqP1Gain = -5; f.eqP1Freq = 260; f.eqP1Q = 1.2f; f.eqP3Gain = 18; f.eqP3Freq = 3000; f.eqP3Q = 8; f.eqHighGain = -12; f.eqHighFreq = 5000; }},
    // 145
    {"Crunch Compressor", "Distortion", "Bright",
     "A light, bright crunch mixed with the dry sound, so it squeezes the peaks and lifts the detail.",
     [](FxDto& f) { f.distOn = true; f.distDrive = 36; f.distCurve = 18; f.distTone = 12; f.distMix = 30; }},
    // 146
    {"Three Bit", "Lo-Fi", "Weird",
     "Three bits, the least there is: the sound is reduced to a few rough steps.",
     [](FxDto& f) { f.lofiOn = true; f.lofiBits = 3; f.lofiRate = 12000; f.lofiMix = 92; }},
    // 147
    {"Shortwave", "Lo-Fi", "Dark",
     "A distant broadcast drifting in and out: a wavering band of crushed sound with a thin ensemble.",
     [](FxDto& f) { f.lofiOn = true; f.lofiRate = 8000; f.lofiTone = 2600; f.lofiMix = 80; f.tremoloOn = true; f.tremoloRate = 0.18f; f.tremoloDepth = 60; f.tremoloMix = 36; f.chorusOn = true; f.chorusMode = "solina"; f.chorusRate = 0.2f; f.chorusDepth = 40; f.chorusMix = 24; }},
    // 148
    {"Dat Machine", "Lo-Fi", "Bright",
     "Thirteen bits at a high rate: clean, slightly brittle digital, like an early recorder.",
     [](FxDto& f) { f.lofiOn = true; f.lofiBits = 13; f.lofiRate = 36000; f.lofiTone = 11000; f.lofiMix = 40; }},
    // 149
    {"Crushed Room", "Lo-Fi", "Dark",
     "Distortion and crushed bits inside a small room: the room itself sounds broken.",
     [](FxDto& f) { f.lofiOn = true; f.lofiBits = 6; f.lofiRate = 9000; f.lofiTone = 3200; f.lofiMix = 76; f.reverbOn = true; f.reverbType = "room"; f.reverbTime = 1; f.reverbSize = 36; f.reverbMix = 30; f.distOn = true; f.distDrive = 64; f.distCurve = 60; f.distOutput = -4; f.distMix = 50; }},
    // 150
    {"Sampler Grit", "Lo-Fi", "Aggressive",
     "A low rate with moderate bit depth, mixed hard: the gritty punch of an old drum sampler.",
     [](FxDto& f) { f.lofiOn = true; f.lofiBits = 10; f.lofiRate = 26040; f.lofiTone = 7000; f.lofiMix = 88; }},
    // 151
    {"Amp in a Hall", "Ambience", "Spaces",
     "A clean blackface two rooms away: the rig is close, the hall is not, and the pre-delay is what separates them.",
     [](FxDto& f) { f.reverbOn = true; f.reverbPredelay = 64; f.reverbTime = 6; f.reverbSize = 96; f.reverbDiffusion = 62; f.reverbDensity = 48; f.reverbErLevel = 26; f.reverbModDepth = 22; f.reverbModRate = 0.3f; f.reverbWidth = 120; f.reverbTone = -4; f.reverbMix = 34; f.ampOn = true; f.ampModel = "blackface"; f.ampCab = "combo112"; f.ampDrive = 24; f.ampMid = 2; f.ampTreble = 4; f.ampMaster = 90; f.ampSag = 30; f.ampSpeaker = 26; f.ampOut = -2; }},
    // 152
    {"Distant Rig", "Ambience", "Dark",
     "A class-A combo heard from far down a corridor; the EQ takes off the top that distance would steal.",
     [](FxDto& f) { f.ampOn = true; f.ampModel = "ac30"; f.ampDrive = 52; f.ampTreble = -4; f.ampMaster = 84; f.ampSpeaker = 30; f.eqOn = true; f.eqHighGain = -12; f.eqHighFreq = 3400; f.eqLowGain = -6; f.eqLowFreq = 160; f.eqP1Gain = 10; f.eqP1Freq = 200; f.eqP1Q = 1.2f; f.reverbOn = true; f.reverbType = "room"; f.reverbPredelay = 30; f.reverbSize = 70; f.reverbErLevel = 60; f.reverbMix = 40; }},
    // 153
    {"Guitar in a Church", "Ambience", "Spaces",
     "A clean solid-state combo in a stone church: every chord hangs under the vault for seconds.",
     [](FxDto& f) { f.ampOn = true; f.ampModel = "jc120"; f.ampCab = "jc120"; f.ampDrive = 20; f.ampTreble = 2; f.ampMaster = 92; f.ampSag = 20; f.reverbOn = true; f.reverbPredelay = 80; f.reverbTime = 7; f.reverbSize = 120; f.reverbDiffusion = 80; f.reverbWidth = 124; f.reverbMix = 42; }},
    // 154
    {"Chorus Amp Room", "Ambience", "Warm",
     "A solid-state combo with an ensemble chorus in a small live room: wide and clean, close and warm.",
     [](FxDto& f) { f.ampOn = true; f.ampModel = "jc120"; f.ampCab = "jc120"; f.ampDrive = 22; f.ampBass = 2; f.ampMaster = 90; f.ampSag = 24; f.chorusOn = true; f.chorusMode = "ensemble"; f.chorusMix = 34; f.chorusDepth = 60; f.reverbOn = true; f.reverbType = "room"; f.reverbTime = 1.2f; f.reverbSize = 40; f.reverbMix = 22; }},
    // 155
    {"Fuzz in a Basement", "Ambience", "Aggressive",
     "A Big Muff into a bass amp in a low concrete basement: fuzz bouncing off bare walls.",
     [](FxDto& f) { f.ampOn = true; f.ampPedal = "bigmuff"; f.ampModel = "bassman"; f.ampCab = "closed212"; f.ampDrive = 68; f.ampPedalDrive = 84; f.ampPedalTone = -6; f.ampBass = 6; f.ampTreble = -4; f.ampMaster = 76; f.ampSag = 84; f.ampOut = -6; f.reverbOn = true; f.reverbType = "room"; f.reverbPredelay = 4; f.reverbTime = 1.1f; f.reverbSize = 30; f.reverbErLevel = 108; f.reverbHiDamp = 96; f.reverbMix = 26; }},
    // 156
    {"Octave Haze", "Pitch", "Bright",
     "A shimmer that adds the octave above and a soft string ensemble: a bright haze over the note.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "shimmer"; f.reverbTime = 5; f.reverbSize = 90; f.reverbMix = 32; f.chorusOn = true; f.chorusMode = "solina"; f.chorusRate = 0.3f; f.chorusMix = 30; }},
    // 157
    {"Fifth Drone", "Pitch", "Spaces",
     "A long shimmer under a slow, narrow vibrato; the octave above drones while the note rests on it.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "shimmer"; f.reverbPredelay = 30; f.reverbTime = 12; f.reverbSize = 114; f.reverbMix = 40; f.vibratoOn = true; f.vibratoRate = 0.6f; f.vibratoDepth = 16; }},
    // 158
    {"Detune Thicken", "Pitch", "Warm",
     "Both Juno modes and a very slight vibrato: a single line detuned into a thick pair.",
     [](FxDto& f) { f.chorusOn = true; f.chorusMode = "junoboth"; f.chorusRate = 0.42f; f.chorusDepth = 70; f.chorusMix = 46; f.vibratoOn = true; f.vibratoRate = 0.9f; f.vibratoDepth = 12; }},
    // 159
    {"Siren Rise", "Pitch", "Weird",
     "A vibrato at a slow rate with the pitch swing at maximum, under a long hall: a siren that will not resolve.",
     [](FxDto& f) { f.reverbOn = true; f.reverbPredelay = 40; f.reverbTime = 8; f.reverbSize = 100; f.reverbDiffusion = 82; f.reverbWidth = 124; f.reverbTone = -4; f.reverbMix = 36; f.vibratoOn = true; f.vibratoRate = 0.22f; f.vibratoDepth = 128; }},
    // 160
    {"Falling Bells", "Pitch", "Evolving",
     "A slow vibrato that bends each strike down and back, in a bright chamber: bells that sag as they ring.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "chamber"; f.reverbPredelay = 14; f.reverbTime = 4; f.reverbSize = 80; f.reverbHiDamp = 40; f.reverbMix = 34; f.vibratoOn = true; f.vibratoRate = 0.4f; f.vibratoDepth = 56; }},
    // 161
    {"Studio Tape", "Tape", "Warm",
     "A well-kept studio machine: a little bit rounding, a soft top and a gentle lift in the lows.",
     [](FxDto& f) { f.lofiOn = true; f.lofiBits = 13; f.lofiRate = 32000; f.lofiTone = 10000; f.lofiMix = 50; f.eqOn = true; f.eqLowGain = 2; f.eqLowFreq = 90; f.eqHighGain = -3; }},
    // 162
    {"Cassette Deck", "Tape", "Dark",
     "A consumer cassette: a narrow top end, some grain and the slow wow of a tired capstan.",
     [](FxDto& f) { f.lofiOn = true; f.lofiBits = 10; f.lofiRate = 18000; f.lofiTone = 5200; f.lofiMix = 80; f.vibratoOn = true; f.vibratoRate = 0.7f; f.vibratoDepth = 30; f.eqOn = true; f.eqHighGain = -10; f.eqHighFreq = 6000; f.eqLowGain = -4; }},
    // 163
    {"Tape Echo Slap", "Tape", "Warm",
     "A short tape echo with one warm repeat: the slap of a tape machine in the control room.",
     [](FxDto& f) { f.lofiOn = true; f.lofiBits = 12; f.lofiRate = 24000; f.lofiMix = 56; f.delayOn = true; f.delayTime = 0.12f; f.delayFeedback = 16; f.delayWetTone = -8; f.delayTaps = 1; f.delayMix = 28; }},
    // 164
    {"Worn Reel", "Tape", "Dark",
     "A reel that has been played too often: the top is gone, the wow is audible, and the pitch wanders slowly.",
     [](FxDto& f) { f.lofiOn = true; f.lofiBits = 9; f.lofiRate = 16000; f.lofiTone = 4600; f.lofiMix = 92; f.vibratoOn = true; f.vibratoRate = 0.28f; f.vibratoDepth = 52; f.eqOn = true; f.eqHighGain = -16; f.eqHighFreq = 4800; }},
    // 165
    {"Tape Stop Room", "Tape", "Weird",
     "A deep, slow pitch sag and crushed grain in a small room — the sound of a tape stopping for good.",
     [](FxDto& f) { f.lofiOn = true; f.lofiRate = 12000; f.lofiTone = 4000; f.lofiMix = 78; f.vibratoOn = true; f.vibratoRate = 0.25f; f.vibratoDepth = 110; f.reverbOn = true; f.reverbType = "room"; f.reverbTime = 1.4f; f.reverbSize = 44; f.reverbMix = 24; }},
    // 166
    {"Grain Wash", "Texture", "Evolving",
     "Long, dense grains washed over a soft plate with the top tamed: a slow-moving bed of sound.",
     [](FxDto& f) { f.eqOn = true; f.eqHighGain = -6; f.eqHighFreq = 6000; f.reverbOn = true; f.reverbType = "plate"; f.reverbTime = 5; f.reverbSize = 84; f.reverbHiDamp = 90; f.reverbMix = 30; },
     true, {true, 0.8f, 0.8f, 0.7f, 0.75f, 0.5f}},
    // 167
    {"Shard Field", "Texture", "Bright",
     "Very short, very sparse grains with the top lifted: sparks rather than a wash.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "shimmer"; f.reverbTime = 4; f.reverbHiDamp = 116; f.reverbMix = 26; f.eqOn = true; f.eqHighGain = 6; f.eqHighFreq = 6000; },
     true, {true, 0.55f, 0.08f, 0.3f, 0.9f, 0.68f}},
    // 168
    {"Air Bed", "Texture", "Spaces",
     "A faint shimmer with a slow vibrato and the lows thinned — pure air under the other parts.",
     [](FxDto& f) { f.eqOn = true; f.eqLowGain = -10; f.eqLowFreq = 250; f.eqHighGain = 3; f.eqHighFreq = 8500; f.reverbOn = true; f.reverbType = "shimmer"; f.reverbTime = 6; f.reverbSize = 96; f.reverbMix = 30; f.vibratoOn = true; f.vibratoRate = 0.5f; f.vibratoDepth = 14; }},
    // 169
    {"Rubber Band", "Texture", "Weird",
     "A stretchy, resonant middle, a two-stage wobble and a slow pulse: the note seems made of rubber.",
     [](FxDto& f) { f.eqOn = true; f.eqP2Gain = 16; f.eqP2Freq = 600; f.eqP2Q = 7; f.eqLowGain = -6; f.phaserOn = true; f.phaserRate = 0.25f; f.phaserDepth = 60; f.phaserFeedback = 10; f.phaserStages = 2; f.phaserMix = 44; f.tremoloOn = true; f.tremoloRate = 1.8f; f.tremoloDepth = 44; f.tremoloMix = 50; }},
    // 170
    {"Metal Sheet", "Texture", "Aggressive",
     "Hard clipping into a sharply peaked upper middle: a rattling, metallic sheet of noise.",
     [](FxDto& f) { f.eqOn = true; f.eqP3Gain = 14; f.eqP3Freq = 4000; f.eqP3Q = 8; f.eqP2Gain = 10; f.eqP2Freq = 300; f.eqP2Q = 4; f.distOn = true; f.distDrive = 104; f.distCurve = 120; f.distOutput = -8; f.distMix = 76; }},
    // 171
    {"Random Hall", "Reverbs", "Spaces",
     "A hall whose tail is moved by fast, deep modulation, so it never repeats the same colour twice.",
     [](FxDto& f) { f.reverbOn = true; f.reverbPredelay = 26; f.reverbTime = 4; f.reverbSize = 88; f.reverbDiffusion = 72; f.reverbModDepth = 96; f.reverbModRate = 1.6f; f.reverbWidth = 112; f.reverbMix = 30; }},
    // 172
    {"Small Plate Combo", "Reverbs", "Warm",
     "A short slap of echo feeding a small plate: the kind of space a combo amp's spring was trying to be.",
     [](FxDto& f) { f.delayOn = true; f.delayTime = 0.11f; f.delayFeedback = 18; f.delayTaps = 1; f.delayMix = 18; f.reverbOn = true; f.reverbType = "plate"; f.reverbTime = 1.4f; f.reverbSize = 42; f.reverbDiffusion = 90; f.reverbMix = 20; }},
    // 173
    {"Plate and Delay", "Reverbs", "Bright",
     "A dotted echo into a bright plate: the repeats land inside the plate and soften into it.",
     [](FxDto& f) { f.delayOn = true; f.delayTime = 0.3f; f.delayFeedback = 40; f.delayWetTone = 4; f.delayMix = 22; f.reverbOn = true; f.reverbType = "plate"; f.reverbPredelay = 10; f.reverbTime = 2.4f; f.reverbSize = 62; f.reverbHiDamp = 40; f.reverbMix = 24; }},
    // 174
    {"Long Dark FDN", "Reverbs", "Dark",
     "The feedback network at a long decay, with its highs cut twice, in the tail and by the EQ after it.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "moorer"; f.reverbPredelay = 44; f.reverbTime = 12; f.reverbSize = 120; f.reverbDiffusion = 88; f.reverbDensity = 100; f.reverbHiDamp = 126; f.reverbLoDamp = 20; f.reverbMix = 38; f.eqOn = true; f.eqHighGain = -18; f.eqHighFreq = 3000; }},
    // 175
    {"Bright Room Short", "Reverbs", "Bright",
     "A lively little room with hard surfaces and little damping: snap and sparkle, then gone.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "room"; f.reverbPredelay = 4; f.reverbTime = 0.7f; f.reverbSize = 28; f.reverbErLevel = 100; f.reverbHiDamp = 26; f.reverbTone = 12; f.reverbMix = 24; }},
    // 176
    {"Old Theatre", "Spaces", "Warm",
     "A plush old theatre: velvet seats soak up the highs and the EQ adds warmth to the middle.",
     [](FxDto& f) { f.reverbOn = true; f.reverbPredelay = 24; f.reverbTime = 2.4f; f.reverbSize = 82; f.reverbDiffusion = 66; f.reverbHiDamp = 92; f.reverbLoDamp = 44; f.reverbMix = 26; f.eqOn = true; f.eqP1Gain = 3; f.eqP1Freq = 240; f.eqP1Q = 1.2f; f.eqHighGain = -4; f.eqHighFreq = 6000; }},
    // 177
    {"Open Field", "Spaces", "Evolving",
     "A smooth feedback network with almost no early reflections, so the sound simply spreads and fades outdoors.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "moorer"; f.reverbPredelay = 70; f.reverbTime = 2.2f; f.reverbSize = 90; f.reverbDiffusion = 24; f.reverbErLevel = 0; f.reverbWidth = 120; f.reverbMix = 22; }},
    // 178
    {"Choir Loft", "Spaces", "Spaces",
     "The chamber above the nave where the choir stands: high, bright and a little distant.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "chamber"; f.reverbPredelay = 52; f.reverbTime = 3.8f; f.reverbSize = 94; f.reverbDiffusion = 84; f.reverbErLevel = 50; f.reverbHiDamp = 56; f.reverbMix = 30; }},
    // 179
    {"Drain Pipe", "Spaces", "Weird",
     "A narrow metal pipe: a tiny, resonant room with no diffusion, ringing on its own pitch.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "room"; f.reverbPredelay = 1; f.reverbTime = 1.6f; f.reverbSize = 10; f.reverbDiffusion = 20; f.reverbDensity = 24; f.reverbModDepth = 0; f.reverbErLevel = 118; f.reverbWidth = 40; f.reverbHiDamp = 24; f.reverbMix = 34; }},
    // 180
    {"Frozen Lake", "Spaces", "Bright",
     "A long shimmer over ice: clean and cold, with the octave above drifting across a wide image.",
     [](FxDto& f) { f.reverbOn = true; f.reverbType = "shimmer"; f.reverbPredelay = 34; f.reverbTime = 8; f.reverbSize = 110; f.reverbDiffusion = 76; f.reverbHiDamp = 28; f.reverbWidth = 126; f.reverbMix = 32; }},
    // 181
    {"Hot Rod British", "Guitars", "Aggressive",
     "A hot-rodded British amp through a modern speaker, with an echo behind the lead: loud and direct.",
     [](FxDto& f) { f.ampOn = true; f.ampModel = "hotrod"; f.ampCab = "g12t75"; f.ampDrive = 90; f.ampMid = 6; f.ampTreble = 8; f.ampPresence = 8; f.ampMaster = 74; f.ampGate = 36; f.ampOut = -4; f.delayOn = true; f.delayTime = 0.3f; f.delayFeedback = 26; f.delayMix = 14; }},
    // 182
    {"Modern Tight", "Guitars", "Dark",
     "A modern high-gain head with a firm low end and a quick gate, for dry, precise rhythm parts.",
     [](FxDto& f) { f.ampOn = true; f.ampModel = "modern"; f.ampDrive = 96; f.ampBass = 4; f.ampMid = -6; f.ampTreble = -2; f.ampDepth = 72; f.ampMaster = 66; f.ampSag = 28; f.ampGate = 48; f.ampOut = -6; }},
    // 183
    {"Pedal Platform", "Guitars", "Warm",
     "A clean blackface set as a platform for pedals, with a small boost in front and a soft plate behind.",
     [](FxDto& f) { f.ampOn = true; f.ampPedal = "boost"; f.ampModel = "blackface"; f.ampCab = "combo112"; f.ampDrive = 36; f.ampPedalDrive = 20; f.ampPedalLevel = 1; f.ampTreble = 2; f.ampMaster = 90; f.ampSag = 60; f.reverbOn = true; f.reverbType = "plate"; f.reverbTime = 1.4f; f.reverbSize = 40; f.reverbMix = 12; }},
    // 184
    {"Room Mic Distant", "Guitars", "Dark",
     "A blackface heard through a microphone across the room: echo and room tone as much as amplifier.",
     [](FxDto& f) { f.ampOn = true; f.ampModel = "blackface"; f.ampCab = "combo112"; f.ampDrive = 48; f.ampTreble = -6; f.ampPresence = -4; f.ampMaster = 84; f.ampSpeaker = 24; f.ampOut = -1; f.delayOn = true; f.delayTime = 0.07f; f.delayFeedback = 10; f.delayTaps = 1; f.delayMix = 12; f.reverbOn = true; f.reverbType = "room"; f.reverbPredelay = 12; f.reverbTime = 1.4f; f.reverbSize = 52; f.reverbErLevel = 96; f.reverbMix = 28; }},
    // 185
    {"Octave Down Riff", "Guitars", "Dark",
     "An octave fuzz into a bass amp and an eight-by-ten cabinet: a heavy riff that seems to play an octave lower.",
     [](FxDto& f) { f.ampOn = true; f.ampPedal = "octavefuzz"; f.ampModel = "bassman"; f.ampCab = "bass810"; f.ampPedalDrive = 74; f.ampPedalTone = -8; f.ampBass = 10; f.ampMid = -2; f.ampTreble = -8; f.ampMaster = 78; f.ampSag = 96; f.ampSpeaker = 66; f.ampOut = -5; }},
    // 186
    {"Class A Sparkle", "Guitars", "Bright",
     "A transparent drive nudging a class-A combo, with a bright plate: sparkle on top, body underneath.",
     [](FxDto& f) { f.ampOn = true; f.ampPedal = "klon"; f.ampModel = "ac30"; f.ampCab = "greenback"; f.ampDrive = 40; f.ampPedalDrive = 28; f.ampTreble = 10; f.ampPresence = 8; f.ampMaster = 86; f.reverbOn = true; f.reverbType = "plate"; f.reverbTime = 1.6f; f.reverbSize = 46; f.reverbHiDamp = 34; f.reverbMix = 14; }},
    // 187
    {"Vibrato on the Bridge", "Vibrate", "Bright",
     "A bright, fairly fast pitch vibrato like a whammy bar shaken at the bridge.",
     [](FxDto& f) { f.vibratoOn = true; f.vibratoRate = 7.5f; f.vibratoDepth = 48; }},
    // 188
    {"Rotary Slow Wide", "Vibrate", "Spaces",
     "The rotary cabinet at a slow speed with the widest stereo spread: the horn seems to circle the room.",
     [](FxDto& f) { f.rotaryOn = true; f.rotarySpeed = 30; f.rotaryCrossover = 580; f.rotaryDepth = 90; f.rotaryInertia = 46; f.rotarySpread = 128; }},
    // 189
    {"Tremolo and Echo", "Vibrate", "Warm",
     "A tremolo with its echoes synced to the tempo and panned: each pulse comes back on the beat.",
     [](FxDto& f) { f.tremoloOn = true; f.tremoloRate = 5.5f; f.tremoloDepth = 80; f.tremoloMix = 70; f.delayOn = true; f.delaySync = true; f.delayDiv = 11; f.delayFeedback = 36; f.delayPan = "pan"; f.delayPanSpeed = 30; f.delayMix = 22; }},
    // 190
    {"Two-Speed Cabinet", "Vibrate", "Weird",
     "The 122 caught halfway between its speeds: horn and drum turn at different rates and never agree.",
     [](FxDto& f) { f.rotaryOn = true; f.rotaryMode = "leslie122"; f.rotarySpeed = 70; f.rotaryCrossover = 820; f.rotaryDepth = 100; f.rotaryInertia = 22; f.rotarySpread = 70; f.rotaryMix = 92; }},
    // 191
    {"Narrow Shimmer Vibrato", "Vibrate", "Evolving",
     "A gentle vibrato and a light tremolo under a narrow shimmer: a thin, bright halo that wavers.",
     [](FxDto& f) { f.vibratoOn = true; f.vibratoRate = 4; f.vibratoDepth = 20; f.tremoloOn = true; f.tremoloRate = 1.2f; f.tremoloDepth = 20; f.tremoloMix = 40; f.reverbOn = true; f.reverbType = "shimmer"; f.reverbTime = 4.5f; f.reverbSize = 70; f.reverbWidth = 48; f.reverbMix = 24; }},
    // 192
    {"Metal Zones", "Weird", "Aggressive",
     "A resonant flanger with heavy feedback inside a bright plate: the note rings like a sheet of metal.",
     [](FxDto& f) { f.flangerOn = true; f.flangerRate = 0.9f; f.flangerDepth = 110; f.flangerOffset = 40; f.flangerFeedback = 90; f.flangerMix = 54; f.reverbOn = true; f.reverbType = "plate"; f.reverbTime = 3; f.reverbHiDamp = 28; f.reverbMix = 28; }},
    // 193
    {"Tape Flutter Hall", "Weird", "Evolving",
     "A hall heard through a tape whose speed flutters: the tail wavers and grains as it fades.",
     [](FxDto& f) { f.lofiOn = true; f.lofiBits = 12; f.lofiRate = 20000; f.lofiTone = 8000; f.lofiMix = 60; f.reverbOn = true; f.reverbPredelay = 30; f.reverbTime = 5; f.reverbSize = 100; f.reverbModDepth = 80; f.reverbModRate = 1.2f; f.reverbMix = 36; }},
    // 194
    {"Empty Hall Noise", "Weird", "Dark",
     "The hum of an empty hall with the low end taken out entirely — only the air of the room remains.",
     [](FxDto& f) { f.reverbOn = true; f.reverbPredelay = 100; f.reverbTime = 6; f.reverbSize = 118; f.reverbErLevel = 20; f.reverbMix = 48; f.eqOn = true; f.eqLowGain = -26; f.eqLowFreq = 300; f.eqHighGain = -6; f.eqHighFreq = 7000; }},
    // 195
    {"Shimmer Ghost", "Weird", "Evolving",
     "A slow phaser sweeping through a pale shimmer: faint octave voices that come and go.",
     [](FxDto& f) { f.phaserOn = true; f.phaserRate = 0.05f; f.phaserDepth = 76; f.phaserFeedback = 20; f.phaserStages = 4; f.phaserMix = 40; f.reverbOn = true; f.reverbType = "shimmer"; f.reverbPredelay = 40; f.reverbTime = 9; f.reverbSize = 104; f.reverbMix = 36; }},
    // 196
    {"Stuck Gate", "Weird", "Aggressive",
     "A hard gate-like tremolo into a short echo: the sound stutters, sticks and repeats.",
     [](FxDto& f) { f.tremoloOn = true; f.tremoloRate = 8; f.tremoloDepth = 128; f.tremoloMix = 84; f.delayOn = true; f.delayTime = 0.12f; f.delayFeedback = 50; f.delayTaps = 2; f.delayMix = 28; }},
    // 197
    {"Eighth Note Echo", "Delays", "Warm",
     "Straight eighth notes at the tempo with a gentle feedback: the echo that fits almost any part.",
     [](FxDto& f) { f.delayOn = true; f.delaySync = true; f.delayFeedback = 38; f.delayWetTone = -4; f.delayMix = 22; }},
    // 198
    {"Double Tap Stagger", "Delays", "Bright",
     "Two taps set slightly apart and panned: each note is followed by a staggered pair.",
     [](FxDto& f) { f.delayOn = true; f.delayTime = 0.22f; f.delayFeedback = 20; f.delayTaps = 2; f.delayPan = "pan"; f.delayPanSpeed = 20; f.delayMix = 28; }},
    // 199
    {"Feedback Sweep", "Delays", "Evolving",
     "A long echo with high feedback, bouncing and slowly darkening: the repeats sweep as they fade.",
     [](FxDto& f) { f.delayOn = true; f.delayTime = 0.6f; f.delayFeedback = 84; f.delayWetTone = -10; f.delayFeedbackTone = 50; f.delayPan = "bounce"; f.delayPanSpeed = 24; f.delayMix = 26; }},
    // 200
    {"Chorus Echo", "Delays", "Warm",
     "A Juno chorus into a tempo-synced echo: each repeat comes back a little wider than the last.",
     [](FxDto& f) { f.chorusOn = true; f.chorusMode = "junoii"; f.chorusMix = 34; f.delayOn = true; f.delaySync = true; f.delayDiv = 14; f.delayFeedback = 40; f.delayMix = 22; }},
};
// clang-format on

}  // namespace

FxPreset new_fx_preset(std::string_view name, std::string_view category, std::string_view mood, std::string_view note,
                       FxDto fx) {
  FxPreset p;
  p.format = std::string(kFxPresetFormat);
  p.version = 1;
  p.name = std::string(name);
  p.category = std::string(category);
  p.mood = std::string(mood);
  p.note = std::string(note);
  p.fx = std::move(fx);
  p.particle = ParticleDto{};
  return p;
}

std::vector<FxPreset> build_factory_fx_presets() {
  std::vector<FxPreset> list;
  list.reserve(std::size(kRows));
  for (const Row& row : kRows) {
    FxDto fx = fx_settings_default();
    row.set(fx);
    FxPreset p = new_fx_preset(row.name, row.category, row.mood, row.note, std::move(fx));
    if (row.own_particle) p.particle = row.particle;
    list.push_back(std::move(p));
  }
  return list;
}

}  // namespace tonewright

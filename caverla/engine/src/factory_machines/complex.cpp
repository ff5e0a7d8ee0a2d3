// The five Complex banks. Every layer starts as the default layer; a row
// sets its kind, that kind's mix and the fields that make the sound. The
// REV7 layers take a mode alone, without its profile: they keep the default
// record's character values, as these chains were voiced.
#include "caverla/engine/src/factory_machines/complex.h"

#include <span>

namespace caverla {
namespace {

using T = ReverbType;

struct ChainRow {
  std::string_view name;
  std::array<std::string_view, 4> tags;
  std::array<float, 4> volumes;
  std::string_view note;
  void (*build)(Layers&);
};

ReverbSettings& verb(LayerParams& layer, ReverbType type, float mix) {
  layer.reverbMix = mix;
  return set_reverb(layer, type);
}

EchoSettings& echo(LayerParams& layer, float mix) {
  EchoSettings& e = set_echo(layer);
  e.mix = mix;
  return e;
}

void response(LayerParams& layer, std::string_view entry, float mix) { set_ir(layer, entry).mix = mix; }

Rev7Settings& rev7(LayerParams& layer, Rev7Mode mode, float mix) {
  layer.kind = LayerKind::Rev7;
  layer.rev7.mode = mode;
  layer.rev7Mix = mix;
  return layer.rev7;
}

T246Settings& t246(LayerParams& layer, T246Program program, float mix) {
  layer.kind = LayerKind::T246;
  layer.t246.program = program;
  layer.t246Mix = mix;
  return layer.t246;
}

void l480(LayerParams& layer, float mix) {
  layer.kind = LayerKind::L480;
  layer.l480Mix = mix;
}

void l224(LayerParams& layer, float mix) {
  layer.kind = LayerKind::L224;
  layer.l224Mix = mix;
}

// The nine values every Cascades reverb layer gives in full.
void cascade(LayerParams& layer, ReverbType type, float timeS, float size, float diffusion, float erLevel,
             float modDepth, float width, float hiDamp, float mix) {
  ReverbSettings& r = verb(layer, type, mix);
  r.timeS = timeS;
  r.size = size;
  r.diffusion = diffusion;
  r.erLevel = erLevel;
  r.modDepth = modDepth;
  r.width = width;
  r.hiDamp = hiDamp;
}

constexpr ChainRow kChains[] = {
    {"Hall into Echo", {"Complex", "Echo", "Hall"}, {0, -2, -4, -5},
     "The reverb comes first and the echo repeats it: each repeat is already wet, so the tail grows with every pass.",
     [](Layers& l) {
       ReverbSettings& a = verb(l[0], T::Lx224, 30);
       a.timeS = 3.2f, a.size = 96, a.diffusion = 92, a.width = 118;
       EchoSettings& e = echo(l[1], 26);
       e.timeS = 0.45f, e.feedback = 56, e.feedbackTone = 52, e.taps = 2;
       ReverbSettings& c = verb(l[2], T::Plate, 14);
       c.timeS = 1.6f, c.size = 46, c.diffusion = 110;
       response(l[3], "SE-70 - 19 Live Room", 16);
     }},
    {"Echo into Hall", {"Complex", "Echo", "Hall"}, {0, -2, -4, -5},
     "The other order: the repeats are made first, then one room catches all of them at once.",
     [](Layers& l) {
       EchoSettings& e = echo(l[0], 26);
       e.timeS = 0.375f, e.feedback = 60, e.pan = EchoPan::Bounce, e.panSpeed = 40;
       ReverbSettings& b = verb(l[1], T::Lx224, 28);
       b.timeS = 4.5f, b.size = 104, b.diffusion = 96, b.width = 120;
       ReverbSettings& c = verb(l[2], T::Chamber, 14);
       c.timeS = 1.8f, c.erLevel = 76;
       response(l[3], "Concert Hall", 18);
     }},
    {"Plate Ladder", {"Complex", "Plate"}, {0, -3, -4, -5},
     "Three plates of rising length, then a hall response: density added one rung at a time.",
     [](Layers& l) {
       ReverbSettings& a = verb(l[0], T::Plate, 22);
       a.timeS = 1.2f, a.size = 42, a.diffusion = 112;
       ReverbSettings& b = verb(l[1], T::Plate, 20);
       b.timeS = 2.2f, b.size = 54, b.diffusion = 116;
       ReverbSettings& c = verb(l[2], T::Plate, 18);
       c.timeS = 3.6f, c.diffusion = 120, c.width = 118;
       response(l[3], "Plate_3_Large_Plate", 20);
     }},
    {"Room Ladder", {"Complex", "Room"}, {0, -3, -4, -5},
     "Small room, medium room, large room: the same source placed three times, each placement further away.",
     [](Layers& l) {
       ReverbSettings& a = verb(l[0], T::Room, 24);
       a.timeS = 0.5f, a.size = 32, a.erLevel = 92;
       ReverbSettings& b = verb(l[1], T::Room, 20);
       b.timeS = 0.9f, b.size = 50, b.erLevel = 84;
       ReverbSettings& c = verb(l[2], T::Room, 18);
       c.timeS = 1.5f, c.size = 72, c.erLevel = 76;
       response(l[3], "Drum Chamber", 16);
     }},
    {"Tape Cascade", {"Complex", "Echo", "Warm"}, {0, -3, -5, -6},
     "Two echoes in series with the feedback tone pulled down each time: the repeats get older as they go.",
     [](Layers& l) {
       EchoSettings& a = echo(l[0], 24);
       a.timeS = 0.28f, a.feedback = 66, a.feedbackTone = 46, a.taps = 2;
       EchoSettings& b = echo(l[1], 20);
       b.timeS = 0.42f, b.feedback = 54, b.wetTone = -6, b.feedbackTone = 28, b.taps = 2;
       ReverbSettings& c = verb(l[2], T::Lx224, 18);
       c.timeS = 3, c.size = 92, c.hiDamp = 78;
       response(l[3], "Iso Booth A 3' Direct", 16);
     }},
    {"Spring Run", {"Complex", "Spring", "Echo"}, {0, -3, -5, -6},
     "A REV7 spring answering a short echo: mechanical, thin and unmistakably a spring, with a hall behind it for "
     "size.",
     [](Layers& l) {
       EchoSettings& a = echo(l[0], 18);
       a.timeS = 0.16f, a.feedback = 48, a.taps = 2;
       rev7(l[1], Rev7Mode::Spring, 24).timeS = 1.6f;
       ReverbSettings& c = verb(l[2], T::Lx224, 18);
       c.timeS = 2.4f, c.size = 88, c.hiDamp = 66;
       response(l[3], "4. Spring", 20);
     }},
    {"Double Verb", {"Complex", "Hall", "Plate"}, {0, -3, -6, -7},
     "One hall and one plate, nothing else: the shortest way to show that four layers do not have to mean four "
     "engines.",
     [](Layers& l) {
       ReverbSettings& a = verb(l[0], T::Lx224, 30);
       a.timeS = 3.6f, a.size = 100, a.width = 118;
       ReverbSettings& b = verb(l[1], T::Plate, 22);
       b.size = 52, b.diffusion = 114;
       ReverbSettings& c = verb(l[2], T::Hall, 10);
       c.timeS = 1, c.size = 60, c.erLevel = 88;
       response(l[3], "DRUMS drum room", 12);
     }},
    {"Dub Chain", {"Complex", "Echo", "Dub"}, {0, -4, -5, -6},
     "A long ping-pong bounce into a dark spring and a chamber, with the feedback high enough to play the desk.",
     [](Layers& l) {
       EchoSettings& a = echo(l[0], 30);
       a.timeS = 0.5f, a.feedback = 82, a.wetTone = -4, a.feedbackTone = 40, a.taps = 4, a.pan = EchoPan::Bounce,
       a.panSpeed = 55;
       rev7(l[1], Rev7Mode::Spring, 18);
       ReverbSettings& c = verb(l[2], T::Chamber, 16);
       c.timeS = 2.2f, c.size = 84, c.hiDamp = 84;
       response(l[3], "tc arena spring reverb", 16);
     }},
    {"Wide Chain", {"Complex", "Wide", "Hall"}, {0, -3, -5, -6},
     "Every layer set as wide as it goes: the point is the image, so the tails are short enough to hear it.",
     [](Layers& l) {
       ReverbSettings& a = verb(l[0], T::Lx224, 28);
       a.timeS = 2.2f, a.size = 86, a.erLevel = 70, a.width = 128;
       ReverbSettings& b = verb(l[1], T::Plate, 22);
       b.timeS = 1.4f, b.size = 44, b.width = 128;
       ReverbSettings& c = verb(l[2], T::Hall, 16);
       c.timeS = 1.8f, c.size = 70, c.width = 128;
       response(l[3], "INSTR just plate", 16);
     }},
    {"Dark Chain", {"Complex", "Dark", "Hall"}, {0, -3, -5, -6},
     "The treble taken out at every stage: what is left is weight and movement, with no air at all.",
     [](Layers& l) {
       ReverbSettings& a = verb(l[0], T::Lx224, 28);
       a.timeS = 4, a.size = 98, a.tone = -14, a.hiDamp = 104, a.loDamp = 18;
       ReverbSettings& b = verb(l[1], T::Chamber, 20);
       b.timeS = 2.4f, b.size = 88, b.hiDamp = 100;
       ReverbSettings& c = verb(l[2], T::Hall, 16);
       c.timeS = 3, c.size = 100, c.hiDamp = 96;
       response(l[3], "SE-70 - 16 Dark Hall", 18);
     }},
};

constexpr ChainRow kKinetic[] = {
    {"Bounce Hall", {"Complex", "Echo", "Hall"}, {0, -3, -6, -7},
     "A hard ping-pong into a wide hall: the echoes cross the image before the room smears them.",
     [](Layers& l) {
       EchoSettings& a = echo(l[0], 26);
       a.timeS = 0.24f, a.feedback = 62, a.taps = 2, a.pan = EchoPan::Bounce, a.panSpeed = 60;
       ReverbSettings& b = verb(l[1], T::Lx224, 24);
       b.timeS = 3.4f, b.size = 98, b.modDepth = 40, b.width = 122;
       ReverbSettings& c = verb(l[2], T::Plate, 12);
       c.timeS = 1.4f, c.size = 42;
       response(l[3], "SE-70 - 19 Live Room", 14);
     }},
    {"Panning Plate", {"Complex", "Plate", "Motion"}, {0, -3, -5, -7},
     "An auto-panned echo into a plate: the plate is still, everything in front of it moves.",
     [](Layers& l) {
       EchoSettings& a = echo(l[0], 20);
       a.timeS = 0.18f, a.feedback = 40, a.taps = 2, a.pan = EchoPan::Pan, a.panSpeed = 46;
       ReverbSettings& b = verb(l[1], T::Plate, 24);
       b.timeS = 2.2f, b.size = 54, b.diffusion = 114, b.width = 112;
       ReverbSettings& c = verb(l[2], T::Lx224, 16);
       c.timeS = 2.6f, c.size = 92;
       response(l[3], "LIVE clean plate", 14);
     }},
    {"Moving Room", {"Complex", "Room", "Motion"}, {0, -4, -6, -7},
     "A short room with a fast wander and an echo in front: small, alive and slightly unstable.",
     [](Layers& l) {
       EchoSettings& a = echo(l[0], 18);
       a.timeS = 0.12f, a.feedback = 34, a.taps = 2;
       ReverbSettings& b = verb(l[1], T::Room, 24);
       b.timeS = 0.9f, b.size = 52, b.erLevel = 88, b.modDepth = 84, b.modRate = 4.2f;
       ReverbSettings& c = verb(l[2], T::Lx224, 16);
       c.timeS = 1.6f, c.size = 78, c.modDepth = 60;
       response(l[3], "1 Room_LL", 14);
     }},
    {"Echo Bloom", {"Complex", "Echo", "Ambient"}, {0, -4, -6, -8},
     "A high-feedback echo into a long hall: play one note and the chain feeds itself for ten seconds.",
     [](Layers& l) {
       EchoSettings& a = echo(l[0], 26);
       a.timeS = 0.52f, a.feedback = 78, a.wetTone = -6, a.feedbackTone = 42, a.pan = EchoPan::Bounce,
       a.panSpeed = 30;
       ReverbSettings& b = verb(l[1], T::Lx224, 22);
       b.timeS = 6.5f, b.size = 110, b.width = 122, b.hiDamp = 80;
       ReverbSettings& c = verb(l[2], T::Hall, 14);
       c.timeS = 3, c.size = 96;
       response(l[3], "1. Hall", 14);
     }},
    {"Spring Bounce", {"Complex", "Spring", "Echo"}, {0, -3, -6, -7},
     "A bouncing echo into a spring: mechanical reflections on top of mechanical repeats.",
     [](Layers& l) {
       EchoSettings& a = echo(l[0], 22);
       a.timeS = 0.2f, a.feedback = 56, a.taps = 2, a.pan = EchoPan::Bounce, a.panSpeed = 55;
       rev7(l[1], Rev7Mode::Spring, 22).timeS = 1.4f;
       ReverbSettings& c = verb(l[2], T::Chamber, 14);
       c.timeS = 1, c.size = 56;
       response(l[3], "1 Rv-6 Spring Reverb", 16);
     }},
    {"Rotating Hall", {"Complex", "Hall", "Motion"}, {0, -4, -6, -7},
     "A hall whose two halves walk fast against each other: the tail turns while it decays.",
     [](Layers& l) {
       ReverbSettings& a = verb(l[0], T::Lx224, 28);
       a.timeS = 4.5f, a.size = 104, a.modDepth = 96, a.modRate = 2.4f, a.width = 126;
       ReverbSettings& b = verb(l[1], T::Hall, 18);
       b.timeS = 2.6f, b.size = 92, b.modDepth = 70, b.modRate = 1.6f;
       ReverbSettings& c = verb(l[2], T::Plate, 12);
       c.timeS = 1.6f, c.size = 48, c.diffusion = 116;
       response(l[3], "ORCH_concert hall", 14);
     }},
    {"Wide Bounce", {"Complex", "Echo", "Wide"}, {0, -3, -6, -7},
     "The widest echo into the widest hall, with nothing in the middle: everything is at the edges.",
     [](Layers& l) {
       EchoSettings& a = echo(l[0], 24);
       a.timeS = 0.31f, a.feedback = 60, a.taps = 2, a.pan = EchoPan::Bounce, a.panSpeed = 70;
       ReverbSettings& b = verb(l[1], T::Lx224, 26);
       b.timeS = 3, b.size = 100, b.erLevel = 74, b.width = 128;
       ReverbSettings& c = verb(l[2], T::Plate, 16);
       c.timeS = 1.8f, c.size = 46, c.width = 128;
       response(l[3], "INSTR just plate", 14);
     }},
    {"Pulse Room", {"Complex", "Room", "Echo"}, {0, -4, -6, -7},
     "A short echo at the tempo of a pulse into a tight room: rhythm first, space second.",
     [](Layers& l) {
       EchoSettings& a = echo(l[0], 20);
       a.timeS = 0.05f, a.feedback = 44, a.taps = 4;
       ReverbSettings& b = verb(l[1], T::Room, 24);
       b.timeS = 0.7f, b.size = 44, b.erLevel = 92;
       ReverbSettings& c = verb(l[2], T::Lx224, 14);
       c.timeS = 1.4f, c.size = 72, c.modDepth = 48;
       response(l[3], "Room_4_Small_Room", 14);
     }},
    {"Drift Cascade", {"Complex", "Motion", "Long"}, {0, -4, -6, -8},
     "Movement in every layer, each at a different speed: the tail never repeats its shape.",
     [](Layers& l) {
       EchoSettings& a = echo(l[0], 20);
       a.timeS = 0.47f, a.feedback = 50, a.pan = EchoPan::Pan, a.panSpeed = 18;
       ReverbSettings& b = verb(l[1], T::Lx224, 24);
       b.timeS = 5, b.size = 106, b.modDepth = 74, b.modRate = 0.22f;
       ReverbSettings& c = verb(l[2], T::Hall, 18);
       c.timeS = 7, c.size = 112, c.modDepth = 56, c.modRate = 0.35f;
       response(l[3], "SE-70 - 16 Dark Hall", 16);
     }},
    {"Motion Stack", {"Complex", "Motion", "Experimental"}, {0, -4, -6, -8},
     "Four layers, four different wander rates, all of them audible: the most unstable preset here, on purpose.",
     [](Layers& l) {
       ReverbSettings& a = verb(l[0], T::Lx224, 26);
       a.timeS = 2.4f, a.size = 88, a.modDepth = 110, a.modRate = 5.5f;
       ReverbSettings& b = verb(l[1], T::Plate, 20);
       b.timeS = 1.6f, b.size = 50, b.modDepth = 88, b.modRate = 3.1f;
       ReverbSettings& c = verb(l[2], T::Chamber, 16);
       c.size = 76, c.modDepth = 66, c.modRate = 1.2f;
       response(l[3], "DRUMS drum room", 14);
     }},
};

constexpr ChainRow kCascades[] = {
    {"Cascade One", {"Complex", "Hall", "Long"}, {0, -3, -6, -7},
     "Two halls of different lengths so the second one catches what the first one lets go.",
     [](Layers& l) {
       //            algorithm  time  size diff early mod width hiDamp mix
       cascade(l[0], T::Lx224, 3, 92, 64, 64, 32, 116, 64, 28);
       cascade(l[1], T::Lx224, 7, 112, 64, 64, 32, 122, 78, 22);
       cascade(l[2], T::Hall, 4, 100, 64, 64, 32, 96, 64, 14);
       response(l[3], "CUSTOM_museum hall", 16);
     }},
    {"Cascade Two", {"Complex", "Plate", "Chamber"}, {0, -3, -5, -7},
     "A plate that hands its tail to a chamber, then to a hall: three character changes on one sound.",
     [](Layers& l) {
       cascade(l[0], T::Plate, 1.8f, 50, 112, 64, 32, 96, 64, 26);
       cascade(l[1], T::Chamber, 3, 86, 64, 64, 32, 96, 64, 22);
       cascade(l[2], T::Lx224, 6, 108, 64, 64, 32, 96, 76, 18);
       response(l[3], "Concert Hall", 14);
     }},
    {"Cascade Three", {"Complex", "Room", "Long"}, {0, -3, -5, -7},
     "A short room into a medium one into a long one: each layer hears the previous layer's tail, not the dry note.",
     [](Layers& l) {
       cascade(l[0], T::Room, 0.6f, 36, 64, 90, 32, 96, 64, 26);
       cascade(l[1], T::Chamber, 2, 74, 64, 64, 32, 96, 64, 22);
       cascade(l[2], T::Lx224, 5, 104, 64, 64, 32, 96, 64, 18);
       response(l[3], "Room_4_Small_Room", 14);
     }},
    {"Long Ladder", {"Complex", "Long", "Ambient"}, {0, -3, -6, -8},
     "Two, six and fifteen seconds: the level between them is the whole design, and the last one is almost "
     "inaudible.",
     [](Layers& l) {
       cascade(l[0], T::Lx224, 2, 84, 64, 64, 32, 96, 64, 28);
       cascade(l[1], T::Lx224, 6, 106, 64, 64, 32, 96, 64, 24);
       cascade(l[2], T::Lx224, 15, 124, 64, 64, 32, 96, 82, 20);
       response(l[3], "SE-70 - 16 Dark Hall", 18);
     }},
    {"Triple Hall", {"Complex", "Hall", "Church"}, {0, -3, -6, -8},
     "Three halls, each a little darker than the one before: the sound recedes through them.",
     [](Layers& l) {
       cascade(l[0], T::Lx224, 3.4f, 96, 64, 64, 32, 96, 60, 28);
       cascade(l[1], T::Hall, 5.5f, 108, 64, 64, 32, 96, 78, 22);
       cascade(l[2], T::Lx224, 8, 118, 64, 64, 32, 96, 90, 18);
       response(l[3], "CHURCH D25 T50", 16);
     }},
    {"Stacked Plates", {"Complex", "Plate", "Bright"}, {0, -3, -5, -7},
     "Two plates and a chamber, all short: density without length, for percussion that must stay tight.",
     [](Layers& l) {
       cascade(l[0], T::Plate, 1, 38, 108, 64, 32, 96, 64, 26);
       cascade(l[1], T::Plate, 1.8f, 50, 116, 64, 32, 118, 64, 22);
       cascade(l[2], T::Chamber, 1.2f, 60, 64, 82, 32, 96, 64, 16);
       response(l[3], "SE-70 - 23 Rich Plate", 16);
     }},
    {"Stacked Rooms", {"Complex", "Room", "Drums"}, {0, -3, -6, -7},
     "A booth, a live room and a hall: three rooms on the same kit, short enough not to wash the groove.",
     [](Layers& l) {
       cascade(l[0], T::Room, 0.4f, 28, 64, 96, 32, 96, 64, 26);
       cascade(l[1], T::Room, 1, 54, 64, 84, 32, 96, 64, 22);
       cascade(l[2], T::Lx224, 2.4f, 92, 64, 64, 32, 96, 70, 16);
       response(l[3], "Drum Chamber", 14);
     }},
    {"Chamber Cascade", {"Complex", "Chamber"}, {0, -3, -6, -8},
     "Three chambers of growing size: the same colour, three distances.",
     [](Layers& l) {
       cascade(l[0], T::Chamber, 1, 56, 64, 86, 32, 96, 64, 26);
       cascade(l[1], T::Chamber, 2.4f, 82, 64, 64, 32, 96, 64, 22);
       cascade(l[2], T::Chamber, 4.5f, 102, 64, 64, 32, 96, 64, 18);
       response(l[3], "DRUMS drum room", 16);
     }},
    {"Shimmer Cascade", {"Complex", "Shimmer", "Ambient"}, {0, -4, -6, -7},
     "A shimmer into a plate and a hall: the octave comes back round twice before it fades.",
     [](Layers& l) {
       cascade(l[0], T::Shimmer, 4, 96, 64, 64, 46, 96, 64, 24);
       cascade(l[1], T::Plate, 2.6f, 56, 116, 64, 32, 96, 64, 18);
       cascade(l[2], T::Hall, 6, 108, 64, 64, 32, 96, 80, 16);
       response(l[3], "SE-70 - 16 Dark Hall", 16);
     }},
    {"Cathedral Cascade", {"Complex", "Church", "Long"}, {0, -4, -6, -8},
     "An eleven-second Lush hall behind a plate behind a chamber: the largest space in the library.",
     [](Layers& l) {
       cascade(l[0], T::Chamber, 2, 78, 64, 76, 32, 96, 64, 24);
       cascade(l[1], T::Plate, 3, 62, 118, 64, 32, 96, 64, 20);
       cascade(l[2], T::Lx224, 11, 124, 98, 34, 32, 124, 84, 20);
       response(l[3], "CHURCH D25 T50", 16);
     }},
};

constexpr ChainRow kKitchens[] = {
    {"The Kitchen Sink", {"Complex", "Echo", "Hall", "Plate"}, {0, -2, -3, -4},
     "Echo, hall, plate and a response in that order: the preset to open when you want to hear all four slots "
     "working.",
     [](Layers& l) {
       EchoSettings& a = echo(l[0], 22);
       a.timeS = 0.31f, a.feedback = 58, a.pan = EchoPan::Bounce, a.panSpeed = 30;
       ReverbSettings& b = verb(l[1], T::Lx224, 24);
       b.timeS = 5.5f, b.size = 108, b.diffusion = 96, b.density = 92, b.erLevel = 56, b.width = 118, b.hiDamp = 62;
       ReverbSettings& c = verb(l[2], T::Plate, 18);
       c.timeS = 2.4f, c.size = 56, c.diffusion = 112, c.width = 104, c.hiDamp = 46;
       response(l[3], "1. Hall", 28);
     }},
    {"Cathedral of Echoes", {"Complex", "Hall", "Long", "Church"}, {0, -2, -4, -5},
     "A cathedral with an echo inside it: the repeats arrive while the building is still answering.",
     [](Layers& l) {
       EchoSettings& a = echo(l[0], 20);
       a.timeS = 0.62f, a.wetTone = -8, a.taps = 2;
       ReverbSettings& b = verb(l[1], T::Lx224, 26);
       b.timeS = 9, b.size = 122, b.diffusion = 94, b.density = 90, b.erLevel = 44, b.width = 122, b.hiDamp = 76,
       b.loDamp = 30;
       ReverbSettings& c = verb(l[2], T::Chamber, 16);
       c.size = 78, c.erLevel = 70;
       response(l[3], "CHURCH D25 T50", 24);
     }},
    {"Machine Room", {"Complex", "Machine", "Room"}, {0, -2, -4, -5},
     "A T246 short room feeding a Lush hall, with a plate under the attack: four engines, one space.",
     [](Layers& l) {
       T246Settings& a = t246(l[0], T246Program::S, 24);
       a.delay = 12, a.rt = 7;
       ReverbSettings& b = verb(l[1], T::Lx224, 22);
       b.timeS = 4.2f, b.size = 100, b.diffusion = 88, b.width = 116;
       ReverbSettings& c = verb(l[2], T::Plate, 14);
       c.timeS = 1.8f, c.size = 48, c.diffusion = 108;
       response(l[3], "Drum Chamber", 18);
     }},
    {"Slow Alchemy", {"Complex", "Ambient", "Long"}, {0, -3, -4, -5},
     "Four layers that all take their time: a long pre-delay, a long hall, a shimmer and a response that never "
     "quite lands.",
     [](Layers& l) {
       ReverbSettings& a = verb(l[0], T::Lx224, 24);
       a.predelayMs = 120, a.timeS = 12, a.size = 118, a.diffusion = 100, a.erLevel = 20, a.width = 124,
       a.hiDamp = 80;
       ReverbSettings& b = verb(l[1], T::Shimmer, 14);
       b.timeS = 10, b.size = 110, b.modDepth = 48, b.hiDamp = 70;
       ReverbSettings& c = verb(l[2], T::Hall, 16);
       c.timeS = 6, c.size = 104, c.hiDamp = 74;
       response(l[3], "SE-70 - 16 Dark Hall", 22);
     }},
    {"Endless Bloom", {"Complex", "Long", "Ambient"}, {0, -3, -5, -6},
     "Every layer longer than the one before it, so the sound keeps opening after you stop playing.",
     [](Layers& l) {
       ReverbSettings& a = verb(l[0], T::Lx224, 26);
       a.timeS = 18, a.size = 126, a.diffusion = 102, a.width = 126, a.hiDamp = 78;
       ReverbSettings& b = verb(l[1], T::Shimmer, 16);
       b.timeS = 14, b.size = 116, b.modDepth = 52;
       ReverbSettings& c = verb(l[2], T::Hall, 14);
       c.timeS = 8, c.size = 106;
       response(l[3], "CUSTOM_museum hall", 20);
     }},
    {"The Long Way", {"Complex", "Echo", "Long"}, {0, -2, -3, -5},
     "A dotted echo into a long plate into a longer hall, with a room response holding the front together.",
     [](Layers& l) {
       EchoSettings& a = echo(l[0], 24);
       a.timeS = 0.375f, a.feedback = 72, a.wetTone = -6, a.feedbackTone = 44, a.pan = EchoPan::Bounce,
       a.panSpeed = 40;
       ReverbSettings& b = verb(l[1], T::Plate, 20);
       b.timeS = 4, b.size = 66, b.diffusion = 116, b.width = 116;
       ReverbSettings& c = verb(l[2], T::Lx224, 20);
       c.timeS = 8, c.size = 112, c.width = 120, c.hiDamp = 74;
       response(l[3], "Room_4_Small_Room", 20);
     }},
    {"Hall of Mirrors", {"Complex", "Hall", "Wide"}, {0, -2, -4, -5},
     "Two very wide tails facing each other, with the plate between them: the image never settles in one place.",
     [](Layers& l) {
       ReverbSettings& a = verb(l[0], T::Lx224, 26);
       a.timeS = 6.5f, a.size = 114, a.diffusion = 104, a.erLevel = 60, a.modDepth = 58, a.width = 128;
       ReverbSettings& b = verb(l[1], T::Plate, 18);
       b.timeS = 3, b.size = 60, b.diffusion = 118, b.width = 122;
       ReverbSettings& c = verb(l[2], T::Hall, 16);
       c.timeS = 5, c.size = 108, c.modDepth = 44, c.width = 126;
       response(l[3], "LIVE clean plate", 18);
     }},
    {"Deep Field", {"Complex", "Ambient", "Dark"}, {0, -3, -5, -5},
     "Dark, distant and very wide: nothing arrives close, and the top is gone by the second layer.",
     [](Layers& l) {
       ReverbSettings& a = verb(l[0], T::Lx224, 26);
       a.timeS = 10, a.size = 120, a.erLevel = 30, a.width = 124, a.hiDamp = 96, a.loDamp = 24;
       ReverbSettings& b = verb(l[1], T::Hall, 18);
       b.timeS = 7, b.size = 112, b.hiDamp = 92;
       ReverbSettings& c = verb(l[2], T::Chamber, 14);
       c.timeS = 3, c.size = 90, c.hiDamp = 88;
       response(l[3], "ORCH_concert hall", 20);
     }},
    {"Everything Wet", {"Complex", "Experimental", "Wet"}, {0, -8, -10, -12},
     "No dry signal anywhere: every layer is at its own 100 % and the mixer is the only thing holding the level.",
     [](Layers& l) {
       ReverbSettings& a = verb(l[0], T::Lx224, 100);
       a.timeS = 4, a.size = 96, a.width = 120;
       ReverbSettings& b = verb(l[1], T::Plate, 100);
       b.timeS = 2.6f, b.size = 54, b.diffusion = 114;
       ReverbSettings& c = verb(l[2], T::Hall, 100);
       c.timeS = 6, c.size = 104;
       response(l[3], "Concert Hall", 60);
     }},
};

constexpr ChainRow kMachines[] = {
    {"480L and Lush", {"Complex", "480L", "Hall"}, {0, -2, -5, -6},
     "A 480L hall into Lush: the old machine's shape, opened up by the newer tank behind it.",
     [](Layers& l) {
       l480(l[0], 26);
       ReverbSettings& b = verb(l[1], T::Lx224, 22);
       b.timeS = 4, b.size = 102, b.width = 118;
       ReverbSettings& c = verb(l[2], T::Plate, 12);
       c.timeS = 1.5f, c.size = 44;
       response(l[3], "1. Hall", 16);
     }},
    {"Unit 224 into Plate", {"Complex", "L224", "Plate"}, {0, -3, -5, -6},
     "A 224 program with a plate behind it: the unit's own tail, then a brighter one to catch what is left.",
     [](Layers& l) {
       l224(l[0], 26);
       ReverbSettings& b = verb(l[1], T::Plate, 20);
       b.timeS = 2.2f, b.size = 54, b.diffusion = 114;
       ReverbSettings& c = verb(l[2], T::Lx224, 14);
       c.timeS = 2.6f, c.size = 90;
       response(l[3], "SE-70 - 23 Rich Plate", 18);
     }},
    {"REV7 Hall Stack", {"Complex", "REV7", "Hall"}, {0, -3, -5, -6},
     "A REV7 hall with a Lush hall under it and a chamber in front: three sizes of the same idea.",
     [](Layers& l) {
       rev7(l[0], Rev7Mode::Hall, 26).timeS = 2.8f;
       ReverbSettings& b = verb(l[1], T::Lx224, 20);
       b.timeS = 5, b.size = 106, b.width = 120;
       ReverbSettings& c = verb(l[2], T::Chamber, 14);
       c.timeS = 1.6f, c.erLevel = 76;
       response(l[3], "Drum Chamber", 16);
     }},
    {"T246 Room Stack", {"Complex", "T246", "Room"}, {0, -3, -5, -6},
     "The 246's short room in front of a Lush hall, with a plate for the attack and a room response underneath.",
     [](Layers& l) {
       T246Settings& a = t246(l[0], T246Program::S, 22);
       a.delay = 9, a.ampl = 9, a.rt = 6;
       ReverbSettings& b = verb(l[1], T::Lx224, 22);
       b.timeS = 3.8f, b.size = 98;
       ReverbSettings& c = verb(l[2], T::Plate, 12);
       c.timeS = 1.2f, c.size = 40;
       response(l[3], "Room_4_Small_Room", 16);
     }},
    {"480L Cascade", {"Complex", "480L", "Echo"}, {0, -3, -5, -6},
     "A 480L into an echo into a second hall: the repeats are made out of a 480L tail rather than a dry note.",
     [](Layers& l) {
       l480(l[0], 30);
       EchoSettings& b = echo(l[1], 22);
       b.timeS = 0.42f, b.feedback = 58, b.taps = 2;
       ReverbSettings& c = verb(l[2], T::Lx224, 18);
       c.timeS = 4.4f, c.size = 104, c.width = 120;
       response(l[3], "CUSTOM_museum hall", 16);
     }},
    {"Unit 224 Cascade", {"Complex", "L224", "Echo"}, {0, -3, -5, -6},
     "A 224 program into a bounce, with a plate at the end: the eighties chain, in the eighties order.",
     [](Layers& l) {
       l224(l[0], 30);
       EchoSettings& b = echo(l[1], 20);
       b.timeS = 0.33f, b.feedback = 54, b.taps = 2, b.pan = EchoPan::Bounce, b.panSpeed = 35;
       ReverbSettings& c = verb(l[2], T::Plate, 16);
       c.timeS = 2.4f, c.size = 58, c.diffusion = 116;
       response(l[3], "LIVE clean plate", 16);
     }},
    {"REV7 into Echo", {"Complex", "REV7", "Echo"}, {0, -3, -5, -6},
     "A REV7 plate echoed and then halled: the repeats keep the plate's edge as they fade.",
     [](Layers& l) {
       rev7(l[0], Rev7Mode::Plate, 26).timeS = 1.8f;
       EchoSettings& b = echo(l[1], 20);
       b.timeS = 0.36f, b.feedback = 52;
       ReverbSettings& c = verb(l[2], T::Lx224, 18);
       c.timeS = 3, c.size = 94;
       response(l[3], "1 Room_LL", 14);
     }},
    {"T246 into Hall", {"Complex", "T246", "Hall"}, {0, -3, -5, -6},
     "The 246's medium program feeding a Lush hall, with a response in front to place the source.",
     [](Layers& l) {
       T246Settings& a = t246(l[0], T246Program::M, 24);
       a.delay = 14, a.rt = 9;
       ReverbSettings& b = verb(l[1], T::Lx224, 22);
       b.timeS = 4.6f, b.size = 102, b.width = 118;
       ReverbSettings& c = verb(l[2], T::Chamber, 12);
       c.timeS = 1.4f, c.erLevel = 80;
       response(l[3], "SE-70 - 19 Live Room", 16);
     }},
    {"Four Machines", {"Complex", "480L", "L224", "REV7"}, {0, -4, -6, -8},
     "One of each: a 480L, a 224, a REV7 and a 246 in a single chain. The preset that answers what the four kinds "
     "are for.",
     [](Layers& l) {
       l480(l[0], 22);
       l224(l[1], 20);
       rev7(l[2], Rev7Mode::Hall, 18).timeS = 1.8f;
       T246Settings& d = t246(l[3], T246Program::S, 16);
       d.delay = 8, d.ampl = 7, d.rt = 5;
     }},
    {"Machine Hall", {"Complex", "Machine", "Hall"}, {0, -3, -6, -7},
     "Two machine tails and two algorithm tails in one space, all of them short enough to stay legible.",
     [](Layers& l) {
       rev7(l[0], Rev7Mode::Room, 22).timeS = 1.2f;
       ReverbSettings& b = verb(l[1], T::Lx224, 22);
       b.timeS = 2.8f, b.size = 92;
       l480(l[2], 16);
       response(l[3], "1. Hall", 16);
     }},
};

std::vector<Preset> chain_bank(std::span<const ChainRow> rows, std::string_view subfolder) {
  std::vector<Preset> out;
  out.reserve(rows.size());
  for (const ChainRow& row : rows) {
    Layers layers = default_layers();
    row.build(layers);
    out.push_back(chain_preset(row.name, subfolder, tag_list(row.tags), row.note, std::move(layers), row.volumes));
  }
  return out;
}

}  // namespace

Preset chain_preset(std::string_view name, std::string_view subfolder, std::vector<std::string> tags,
                    std::string_view note, Layers layers, const std::array<float, 4>& volumes) {
  Preset p = make_preset(name, "Complex/" + std::string(subfolder), std::move(tags), note, std::move(layers));
  for (std::size_t n = 0; n < 4; ++n) p.strips[n].volumeDb = volumes[n];
  return p;
}

std::vector<Preset> bank_complex_1() { return chain_bank(kChains, "Chains"); }
std::vector<Preset> bank_complex_2() { return chain_bank(kKinetic, "Kinetic"); }
std::vector<Preset> bank_complex_3() { return chain_bank(kCascades, "Cascades"); }
std::vector<Preset> bank_complex_4() { return chain_bank(kKitchens, "Kitchens"); }
std::vector<Preset> bank_complex_5() { return chain_bank(kMachines, "Machines"); }

}  // namespace caverla

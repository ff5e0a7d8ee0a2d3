#include "caverla/engine/src/factory_machines/lush.h"

namespace caverla {
namespace {

constexpr LushPresetRow kLushRows[] = {
    // subfolder, name, tags, then predelayMs, timeS, size, diffusion, density, erLevel, modDepth, modRate,
    // width, hiDamp, loDamp, tone, mix, warm; the description below.
    {"Halls", "Concert Hall 224", {"Hall", "Classic"}, 20, 2.6f, 96, 80, 80, 56, 40, 0.5f, 112, 70, 30, 0, 30, {},
     "The record-making hall: 2.6 s, dense and smooth, a little dark at the top. Put it on a send and stop worrying."},
    {"Halls", "Large Hall", {"Hall", "Long"}, 32, 3.8f, 116, 84, 84, 48, 44, 0.45f, 120, 76, 34, 0, 32, {},
     "A bigger room and a longer tail, with the early sound held back so strings and pads stay in front."},
    {"Halls", "Small Hall", {"Hall", "Short"}, 12, 1.6f, 64, 76, 76, 64, 36, 0.6f, 100, 64, 28, 0, 28, {},
     "A 1.6 s hall that reads as a real room on piano and acoustic guitar without washing them out."},
    {"Halls", "Bright Hall", {"Hall", "Bright"}, 18, 2.4f, 92, 80, 80, 56, 40, 0.5f, 112, 40, 40, 8, 28, {},
     "The same hall with the treble left in: for a dull source, or a mix that needs air rather than space."},
    {"Halls", "Dark Hall", {"Hall", "Dark"}, 28, 3.2f, 104, 84, 84, 44, 44, 0.4f, 116, 96, 20, -12, 32, {},
     "Heavy treble decay and a soft top: the tail sits behind everything, which is where a ballad wants it."},
    {"Halls", "Long Hall", {"Hall", "Endless"}, 40, 6.5f, 124, 90, 90, 40, 48, 0.35f, 124, 80, 36, 0, 30, {},
     "Six and a half seconds at the largest size: slow, wide and still clean once the music stops."},
    {"Plates", "Plate A", {"Plate", "Classic"}, 4, 1.8f, 48, 110, 110, 24, 24, 0.7f, 104, 44, 40, 0, 26, {},
     "A small, dense, bright plate from the 224's way of doing plates: instant density, no room in front."},
    {"Plates", "Plate B", {"Plate", "Classic"}, 0.5f, 2.6f, 56, 116, 116, 20, 28, 0.65f, 110, 52, 44, 0, 28, {},
     "A larger plate with a longer bloom: the one for a lead vocal that has to sound expensive."},
    {"Plates", "Vocal Plate", {"Plate", "Vocal"}, 60, 1.9f, 52, 108, 108, 20, 30, 0.6f, 100, 58, 48, 0, 22, {},
     "Sixty milliseconds of pre-delay keep the words dry; the plate arrives behind them."},
    {"Plates", "Snare Plate", {"Plate", "Drums"}, 2, 1.1f, 40, 112, 112, 30, 18, 0.8f, 96, 46, 56, 6, 24, {},
     "A short, bright plate that turns a snare into a crack with a tail. Lows are taken out so the kick stays clean."},
    {"Plates", "Thin Plate", {"Plate", "Bright"}, 6, 1.4f, 36, 104, 104, 16, 20, 0.9f, 88, 36, 72, 10, 22, {},
     "Light and bright, almost no low end: sheen on acoustic guitar and percussion."},
    {"Plates", "Rich Plate", {"Plate", "Warm"}, 10, 3.4f, 64, 118, 118, 24, 40, 0.5f, 120, 60, 30, 0, 30, 40,
     "A long, full plate with Vintage lit at 40 %: loud notes thicken as they go round."},
    {"Chambers", "Chamber", {"Chamber", "Classic"}, 14, 1.5f, 72, 70, 72, 72, 30, 0.55f, 96, 62, 34, 0, 26, {},
     "A medium chamber with strong early reflections: the sound of a room built for reverb."},
    {"Chambers", "Live Chamber", {"Chamber", "Bright"}, 8, 1.2f, 66, 66, 70, 80, 26, 0.6f, 92, 48, 30, 4, 26, {},
     "Harder walls, a shorter tail and a brighter top: brass and snare."},
    {"Chambers", "Stone Chamber", {"Chamber", "Long"}, 22, 2.4f, 84, 74, 76, 68, 34, 0.45f, 104, 74, 28, 0, 30, {},
     "A big, hard-walled chamber: 2.4 s with the reflections still audible in front of the tail."},
    {"Chambers", "Echo Chamber", {"Chamber", "Vintage"}, 30, 1.9f, 78, 60, 64, 76, 28, 0.5f, 100, 66, 40, 0, 28, {},
     "Low diffusion, so the first bounces stay distinct: the basement-room sound of old records."},
    {"Chambers", "Drum Chamber", {"Chamber", "Drums"}, 6, 0.9f, 58, 72, 74, 84, 20, 0.7f, 96, 56, 46, 0, 24, {},
     "Under a second, loud early reflections and a lifted low cut: a kit in a live room."},
    {"Chambers", "Warm Chamber", {"Chamber", "Warm"}, 18, 2, 76, 72, 74, 64, 32, 0.5f, 100, 84, 26, -6, 28, 60,
     "A dark chamber with Vintage lit at 60 %: soft, round, and thick on loud passages."},
    {"Rooms", "Small Room", {"Room", "Short"}, 3, 0.5f, 30, 60, 66, 88, 16, 0.7f, 84, 50, 40, 0, 22, {},
     "Half a second of a small, dense room: puts a dry source somewhere without making it sound wet."},
    {"Rooms", "Medium Room", {"Room", "Natural"}, 6, 0.8f, 46, 64, 68, 84, 20, 0.65f, 92, 56, 36, 0, 24, {},
     "A studio live room: 0.8 s, natural early reflections, nothing that draws attention to itself."},
    {"Rooms", "Large Room", {"Room", "Natural"}, 10, 1.2f, 62, 68, 70, 80, 24, 0.6f, 100, 60, 34, 0, 26, {},
     "A large room just under a hall: the ensemble glue for a band recorded in separate booths."},
    {"Rooms", "Ambience", {"Room", "Ambience"}, 2, 0.4f, 24, 72, 74, 96, 12, 0.8f, 110, 46, 30, 0, 20, {},
     "Early reflections and almost no tail: width and depth for a close-miked source."},
    {"Rooms", "Drum Room", {"Room", "Drums"}, 4, 0.7f, 40, 70, 72, 92, 14, 0.75f, 96, 50, 44, 4, 26, {},
     "A punchy room for the whole kit: loud reflections, a short tail and a lifted top."},
    {"Rooms", "Wood Room", {"Room", "Dark"}, 5, 0.9f, 50, 62, 66, 80, 18, 0.6f, 92, 78, 24, -6, 24, {},
     "A soft, dark room with the highs absorbed early: acoustic instruments that should sound close."},
    {"Vintage", "Rack Hall 79", {"Hall", "Warm", "Vintage"}, 20, 2.8f, 96, 82, 82, 52, 42, 0.5f, 112, 74, 30, -4, 30, 70,
     "The concert hall pushed through Vintage at 70 %: the heavy, rounded tail of a rack unit run hot."},
    {"Vintage", "Driven Plate", {"Plate", "Warm", "Vintage"}, 4, 2.2f, 52, 114, 114, 22, 26, 0.65f, 104, 50, 40, 0, 28, 90,
     "A plate with Vintage at 90 %: dense, gritty bloom on loud hits, clean on quiet ones."},
    {"Vintage", "Old Room", {"Room", "Warm", "Vintage"}, 6, 1, 50, 66, 70, 84, 18, 0.65f, 96, 70, 30, -4, 26, 60,
     "A one-second room with Vintage at 60 %: drums that sound recorded in the late seventies."},
    {"Vintage", "Endless Hall", {"Hall", "Endless", "Vintage"}, 48, 20, 128, 96, 96, 36, 52, 0.3f, 124, 82, 40, -6, 34, 50,
     "Twenty seconds at full size with Vintage at 50 %: a held chord settles into a warmer version of itself."},
    {"Vintage", "Gold Vocal", {"Plate", "Vocal", "Vintage"}, 80, 2.1f, 58, 110, 110, 20, 30, 0.55f, 104, 62, 44, -2, 24, 40,
     "Eighty milliseconds of pre-delay into a warm plate, Vintage at 40 %: the classic ballad vocal."},
    {"Vintage", "Hot Chamber", {"Chamber", "Warm", "Vintage"}, 12, 1.7f, 72, 70, 72, 72, 30, 0.55f, 96, 70, 32, 0, 26, 100,
     "The chamber with Vintage at 100 %: everything loud comes back rounder every time it goes round."},
    {"Spaces", "Cathedral", {"Hall", "Long", "Church"}, 46, 8.2f, 124, 92, 92, 52, 46, 0.34f, 122, 78, 38, -2, 30, {},
     "Eight seconds of stone, with the early reflections far apart so the building is audible before the tail is."},
    {"Spaces", "Crypt", {"Hall", "Dark", "Church"}, 30, 4.4f, 100, 88, 90, 44, 40, 0.42f, 116, 92, 24, -10, 30, {},
     "Below the cathedral: shorter, darker and denser, with the top rolled away until only the weight is left."},
    {"Spaces", "Cave", {"Hall", "Dark", "Natural"}, 56, 6.8f, 118, 96, 88, 40, 50, 0.28f, 118, 104, 20, -14, 32, {},
     "A wide underground space with a slow, uneven bloom and almost no high end: drones and low percussion."},
    {"Spaces", "Glacier", {"Hall", "Bright", "Natural"}, 24, 7.5f, 112, 98, 96, 36, 44, 0.4f, 124, 30, 96, 12, 30, {},
     "Cold and glassy: a bright ceiling over a very long tail, with the lows kept short so nothing muddies."},
    {"Spaces", "Underpass", {"Hall", "Natural", "Urban"}, 8, 5.2f, 104, 74, 82, 78, 34, 0.5f, 110, 60, 46, -2, 30, {},
     "Concrete: hard early reflections a short distance apart, then a long flat tail that never sweetens."},
    {"Spaces", "Canyon", {"Hall", "Long", "Natural"}, 88, 9, 120, 86, 84, 58, 48, 0.3f, 126, 84, 30, -4, 32, {},
     "Reflections that come back twice as long as they should: the tail arrives late and stays wide."},
    {"Spaces", "Temple", {"Hall", "Long", "Church"}, 34, 5, 112, 88, 88, 50, 42, 0.38f, 118, 72, 40, -4, 30, {},
     "A wooden hall with a stone floor: warm and even, five seconds, the sound a choir is recorded in."},
    {"Spaces", "Bunker", {"Room", "Dark", "Urban"}, 4, 1.1f, 62, 62, 66, 96, 18, 0.7f, 88, 86, 52, -6, 26, {},
     "A sealed concrete room: short, hard and claustrophobic, with the reflections louder than the tail."},
    {"Spaces", "Skyline", {"Hall", "Wide", "Urban"}, 64, 6, 116, 90, 86, 42, 52, 0.32f, 128, 68, 44, 0, 32, {},
     "Huge and open, reflections arriving from very far apart: the width here is the whole point."},
    {"Spaces", "Cistern", {"Hall", "Long", "Natural"}, 40, 11, 126, 94, 92, 38, 46, 0.26f, 124, 96, 26, -8, 30, {},
     "Water and stone: an enormous decay with a soft, dark top and a low end that sits under the music."},
    {"Motion", "Swirl", {"Motion", "Wide"}, 14, 2.8f, 84, 84, 84, 60, 92, 0.22f, 118, 58, 34, 0, 30, {},
     "Deep, slow movement on a medium hall: the tail turns in the stereo field instead of sitting still."},
    {"Motion", "Drift", {"Motion", "Ambient"}, 22, 6, 104, 86, 86, 50, 76, 0.18f, 120, 66, 36, -2, 32, {},
     "A slow wander under a long tail: chords move a little on their own, never enough to hear the pitch."},
    {"Motion", "Slow Tide", {"Motion", "Long"}, 28, 8.5f, 112, 88, 88, 44, 104, 0.12f, 122, 74, 32, -2, 32, {},
     "Very slow and very deep: the whole tail breathes in and out over several seconds."},
    {"Motion", "Chorus Hall", {"Motion", "Hall"}, 12, 3.2f, 92, 88, 88, 56, 64, 1.4f, 116, 52, 40, 2, 30, {},
     "Fast, shallow movement: a hall with a chorus inside it, for pads that need to shimmer without a shimmer."},
    {"Motion", "Rotor", {"Motion", "Experimental"}, 6, 2.2f, 76, 90, 92, 60, 112, 3.1f, 124, 60, 38, 0, 30, {},
     "Movement fast enough to hear as motion: the tail rotates rather than widens. Best under a held note."},
    {"Motion", "Undertow", {"Motion", "Dark"}, 36, 5.6f, 106, 82, 84, 46, 88, 0.16f, 114, 98, 22, -12, 32, {},
     "Slow and heavy, with the movement felt more than heard: low tails that pull backwards."},
    {"Motion", "Tremor", {"Motion", "Short"}, 3, 0.9f, 48, 70, 74, 88, 86, 4.6f, 104, 52, 46, 2, 26, {},
     "A short room with a fast flutter: the decay wobbles before it goes, which suits plucks and mallets."},
    {"Motion", "Spin Plate", {"Motion", "Plate"}, 4, 2, 50, 112, 112, 22, 96, 2.2f, 118, 44, 42, 4, 28, {},
     "A plate with the movement turned up: dense, bright and unsteady, the eighties way."},
    {"Motion", "Wobble Room", {"Motion", "Room"}, 6, 1.3f, 58, 72, 76, 84, 100, 5.4f, 110, 54, 40, 0, 28, {},
     "A medium room whose walls move: obvious on purpose, and a good cure for a stiff drum loop."},
    {"Motion", "Orbit", {"Motion", "Long", "Experimental"}, 44, 7.2f, 114, 92, 90, 40, 108, 0.24f, 126, 64, 36, 0, 32, {},
     "A long tail that circles: left and right describe different spaces, which is what Lush's two walks do best."},
    {"Studio", "Vocal Air", {"Vocal", "Short"}, 18, 1, 40, 78, 82, 74, 20, 0.7f, 108, 46, 44, 2, 16, {},
     "Barely there: a lift of space on a close vocal that should not sound like a reverb at all."},
    {"Studio", "Guitar Room", {"Studio", "Short"}, 7, 1.1f, 52, 70, 74, 82, 22, 0.65f, 100, 50, 40, 2, 22, {},
     "A small bright room for clean electric and acoustic: the amp stays close, the room stays behind it."},
    {"Studio", "Piano Hall", {"Studio", "Hall"}, 24, 2.2f, 88, 82, 82, 58, 34, 0.5f, 114, 56, 36, 0, 26, {},
     "Two seconds, wide early reflections and a clean top: a grand in a good room, heard from the bench."},
    {"Studio", "Drum Lush", {"Drums", "Studio"}, 5, 1.2f, 60, 84, 88, 88, 26, 0.7f, 118, 54, 52, 2, 24, {},
     "Short, dense and wide enough to sit behind a whole kit without smearing the kick."},
    {"Studio", "Strings Hall", {"Studio", "Hall", "Warm"}, 30, 3.6f, 100, 86, 86, 52, 40, 0.44f, 120, 50, 38, 0, 28, {},
     "Long and even, with the treble kept: an ensemble gets bigger without getting darker."},
    {"Studio", "Bass Room", {"Studio", "Room", "Dark"}, 8, 1.4f, 56, 64, 68, 80, 20, 0.6f, 96, 84, 76, -8, 22, {},
     "Lows held short and highs rolled off, so the room is heard around the note instead of under it."},
    {"Studio", "Horn Hall", {"Studio", "Hall", "Bright"}, 16, 2.6f, 94, 80, 80, 66, 30, 0.55f, 112, 40, 44, 4, 26, {},
     "Bright and open with strong reflections: brass and saxophone get their size without a plate's edge."},
    {"Studio", "Snare Air", {"Drums", "Short", "Bright"}, 2, 0.6f, 38, 86, 90, 94, 18, 0.8f, 122, 40, 72, 4, 20, {},
     "Nothing but the room around a snare: half a second, very wide, the low end removed."},
    {"Studio", "Backing Wash", {"Vocal", "Pad"}, 42, 4.6f, 104, 88, 88, 46, 36, 0.4f, 118, 72, 40, -4, 26, {},
     "A long, soft wash for stacked backing vocals: it holds them together without making them bigger."},
    {"Studio", "Close Plate", {"Studio", "Plate"}, 1, 1.3f, 42, 118, 118, 34, 20, 0.75f, 104, 48, 48, 0, 22, {},
     "A plate heard from very close: little pre-delay, a dense front and a short tail."},
    {"Long", "Half Minute", {"Long", "Ambient"}, 60, 30, 128, 94, 94, 30, 56, 0.3f, 126, 78, 40, -4, 34, {},
     "Thirty seconds at full size: a held note blooms into a chord and stays there."},
    {"Long", "Forty Seconds", {"Long", "Ambient"}, 70, 40, 128, 92, 92, 26, 60, 0.26f, 124, 92, 34, -8, 32, {},
     "Longer again, and darker: what is left after the music stops is still musical."},
    {"Long", "Minute Hall", {"Long", "Hall"}, 80, 60, 128, 96, 96, 24, 62, 0.22f, 128, 86, 36, -6, 32, {},
     "A minute of decay: the point where the tail stops being a room and becomes a backdrop."},
    {"Long", "Endless Room", {"Long", "Room"}, 20, 24, 54, 84, 88, 64, 38, 0.35f, 112, 72, 48, -2, 30, {},
     "A small room with an absurd decay: it stays a room in the mids even when it lasts half a minute."},
    {"Long", "Never Ending", {"Long", "Experimental"}, 90, 82, 128, 100, 100, 20, 64, 0.2f, 128, 90, 44, -4, 30, {},
     "Past eighty seconds with almost nothing lost per pass: treat it as a bed, not as an effect."},
    {"Long", "Slow Bloom", {"Long", "Ambient"}, 160, 18, 116, 90, 90, 28, 48, 0.3f, 122, 74, 38, -2, 32, {},
     "A long pre-delay and a long tail: the reverb starts after the phrase rather than with it."},
    {"Long", "Long Plate", {"Long", "Plate"}, 4, 12, 70, 120, 120, 18, 44, 0.4f, 124, 56, 46, 0, 30, {},
     "A plate with a tail far longer than a plate should have: dense, bright and enormous."},
    {"Long", "Long Chamber", {"Long", "Chamber"}, 26, 14, 92, 78, 78, 64, 40, 0.36f, 116, 76, 34, -2, 30, {},
     "The chamber stretched: reflections still audible, tail now measured in tens of seconds."},
    {"Long", "Long Room", {"Long", "Room"}, 12, 10, 60, 76, 80, 76, 32, 0.42f, 108, 78, 40, -4, 30, {},
     "Ten seconds out of a modest room, which is unnatural on purpose: it smears a phrase into a texture."},
    {"Long", "Forever", {"Long", "Endless"}, 100, 88, 128, 104, 104, 16, 66, 0.18f, 128, 84, 40, -6, 32, {},
     "The longest this machine goes, as open as it can be: a held chord never completely leaves."},
    {"Textures", "Silk", {"Texture", "Smooth"}, 30, 3, 86, 118, 118, 30, 34, 0.5f, 116, 60, 44, 0, 28, {},
     "Smooth and fine: high diffusion, no early edge, a tail that arrives as one piece."},
    {"Textures", "Velvet", {"Texture", "Warm"}, 24, 2.6f, 90, 110, 110, 34, 36, 0.45f, 112, 88, 30, -8, 28, {},
     "Soft and thick, with the top absorbed: close, comfortable and slightly dull on purpose."},
    {"Textures", "Smoke", {"Texture", "Ambient"}, 48, 5.5f, 100, 104, 100, 22, 54, 0.3f, 124, 82, 34, -4, 30, {},
     "Diffuse and slow, with no clear arrival: the sound appears out of the tail rather than in front of it."},
    {"Textures", "Glass", {"Texture", "Bright"}, 10, 2.4f, 64, 96, 96, 40, 40, 0.6f, 118, 24, 80, 10, 26, {},
     "Thin, bright and slightly hard: highs that ring rather than fade, good on mallets and bells."},
    {"Textures", "Fog Bank", {"Texture", "Ambient"}, 70, 9, 110, 100, 96, 8, 58, 0.25f, 120, 90, 36, -6, 30, {},
     "No early reflections at all and a very long, quiet tail: everything is heard through it."},
    {"Textures", "Dust", {"Texture", "Short"}, 6, 0.8f, 46, 88, 92, 70, 30, 0.9f, 106, 64, 58, 0, 20, {},
     "Short, quiet and granular: the sound of a room you can hear the air in."},
    {"Textures", "Water", {"Texture", "Motion"}, 18, 3.4f, 84, 92, 92, 44, 84, 0.55f, 118, 66, 40, -2, 28, {},
     "Movement with no room around it: a tremble in the tail that reads as water rather than as a hall."},
    {"Textures", "Paper", {"Texture", "Thin"}, 4, 0.9f, 40, 80, 84, 72, 24, 0.75f, 100, 38, 92, 6, 20, {},
     "Thin and dry, with the lows removed: a rustle behind the source, no weight at all."},
    {"Textures", "Static", {"Texture", "Experimental"}, 2, 2, 72, 126, 120, 36, 120, 6.2f, 126, 44, 40, 2, 26, {},
     "Very high diffusion and fast movement: the tail has no identifiable pitch or place."},
    {"Textures", "Haze", {"Texture", "Ambient"}, 50, 6, 102, 108, 104, 26, 50, 0.3f, 122, 86, 32, -4, 22, {},
     "A soft, even fog over everything at a low mix: not heard as reverb, heard as air."},
};
static_assert(std::size(kLushRows) == 80);

}  // namespace

std::span<const LushPresetRow> lush_rows() { return kLushRows; }

Preset lush_preset_from_row(const LushPresetRow& row) {
  Layers layers{LayerParams{}, off_layer(), off_layer(), off_layer()};
  LayerParams& lush = layers[0];
  ReverbSettings& r = set_reverb(lush, ReverbType::Lx224);
  r.predelayMs = row.predelayMs;
  r.timeS = row.timeS;
  r.size = row.size;
  r.diffusion = row.diffusion;
  r.density = row.density;
  r.erLevel = row.erLevel;
  r.modDepth = row.modDepth;
  r.modRate = row.modRate;
  r.width = row.width;
  r.hiDamp = row.hiDamp;
  r.loDamp = row.loDamp;
  r.tone = row.tone;
  lush.reverbMix = row.mix;
  std::vector<std::string> tags{"Lush"};
  for (std::string_view t : row.tags)
    if (!t.empty()) tags.emplace_back(t);
  Preset p = make_preset(row.name, "Lush/" + std::string(row.category), std::move(tags), row.description,
                         std::move(layers));
  if (row.warm) {
    p.strips[0].vintage = true;
    p.strips[0].warm = *row.warm;
  }
  return p;
}

std::vector<Preset> bank_lush() {
  std::vector<Preset> out;
  out.reserve(std::size(kLushRows));
  for (const LushPresetRow& row : kLushRows) out.push_back(lush_preset_from_row(row));
  return out;
}

}  // namespace caverla

// The generative player: two composing sessions (so a new seed cross-fades
// over the old one), host transport, tempo and song-position following,
// automatic re-seeding, user patches taking over layers, the sea, the music
// reverb and the master chain (high-pass, compressor, limiter, soft clip),
// all in 128-frame quanta on the player's own clock. It is reached through
// the shell's `GenerativePlayer` interface (players.h); the export plays a
// fresh session offline into a Standard MIDI File.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tonewright/engine/src/players/players.h"

namespace tonewright::genmusic {

// Beats a session catches up per quantum when placed at a song position, so
// a start an hour into a song never stalls the audio thread.
inline constexpr std::uint64_t kCatchUpBeatsPerQuantum = 64;

// The file bytes of `minutes` (clamped 0.1..60) of the seed's piece at its
// own tempo, one track per melodic layer.
std::vector<std::uint8_t> gen_export_midi_bytes(const GenSettings& settings, std::uint32_t seed, double minutes);

}  // namespace tonewright::genmusic

// Names of the effects' modes and models: each is a small enumeration with a
// name table, a parser that folds ASCII case (no trimming) and returns a
// no-match code, and, where the program writes names back, a name function.
#pragma once

#include <cstdint>
#include <string_view>

namespace tonewright::fx {

// Reverb types: room 0, hall 1, plate 2, chamber 3, moorer 4, shimmer 5, lx224 6.
// "lush" and the machine word "l224" read as lx224; "t246", "l480", "rev7" as hall.
std::uint8_t reverb_type_parse(std::string_view text);  // 255 when unknown
std::string_view reverb_type_name(std::uint8_t index);
// Machine words of the reverb type: 6 for "l224", 1 for "t246", "l480" and
// "rev7", 255 for anything else.
std::uint8_t reverb_machine_parse(std::string_view text);

// Chorus: classic 0, junoi 1, junoii 2, junoboth 3, ensemble 4, solina 5.
std::uint8_t chorus_type_parse(std::string_view text);  // 255 when unknown
std::string_view chorus_type_name(std::uint8_t index);

// Pedal: off 0, boost 1, tubescreamer 2, rat 3, bigmuff 4, fuzzface 5,
// metalzone 6, octavefuzz 7, klon 8.
std::uint8_t pedal_parse(std::string_view text);  // 255 when unknown
std::string_view pedal_name(std::uint8_t index);

// Amplifier: tweed 0, blackface 1, bassman 2, plexi 3, jcm800 4, hotrod 5,
// recto 6, 5150 7, ac30 8, dumble 9, jc120 10, modern 11.
std::uint8_t amp_model_parse(std::string_view text);  // 255 when unknown
std::string_view amp_model_name(std::uint8_t index);

// Cabinet: off 0, combo112 1, closed212 2, v30 3, greenback 4, g12t75 5,
// bass810 6, jc120 7, user 8.
std::uint8_t cabinet_parse(std::string_view text);  // 255 when unknown
std::string_view cabinet_name(std::uint8_t index);

// Wah: auto 0, manual 1 (2 when unknown).
std::uint8_t wah_mode_parse(std::string_view text);
std::string_view wah_mode_name(std::uint8_t index);

// Rotary speaker: cabinet 0, leslie122 1 (2 when unknown).
std::uint8_t rotary_mode_parse(std::string_view text);
std::string_view rotary_mode_name(std::uint8_t index);
// The field default of a positional record that lacks the rotary mode.
std::string_view default_rotary_mode();

// Echo pattern first side (`EchoFirst`): left 0, right 1, random 2 (255 when unknown).
std::uint8_t echo_pattern_side_parse(std::string_view text);
// Echo pan mode (`EchoPan`): off 0, bounce 1, pan 2 (255 when unknown).
std::uint8_t echo_pan_mode_parse(std::string_view text);

}  // namespace tonewright::fx

#include "tonewright/engine/src/classical/instruments.h"

namespace tonewright::classical {

const InstrumentInfo INSTRUMENTS[kInstruments] = {
    {"Violins I", 55, 96, 62, 86, 34, 40, 0},
    {"Violins II", 55, 96, 62, 86, 52, 40, 0},
    {"Violas", 48, 81, 55, 76, 71, 41, 0},
    {"Cellos", 36, 76, 50, 72, 85, 42, 0},
    {"Basses", 28, 60, 36, 55, 64, 43, 1},
    {"Flutes", 60, 96, 72, 93, 57, 73, 2},
    {"Oboes", 58, 88, 64, 84, 69, 68, 2},
    {"Clarinets", 50, 89, 58, 82, 55, 71, 2},
    {"Bassoons", 34, 72, 46, 67, 71, 70, 2},
    {"Horns", 41, 77, 53, 74, 43, 60, 3},
    {"Trumpets", 55, 84, 62, 82, 74, 56, 3},
    {"Trombones", 40, 72, 48, 67, 83, 57, 3},
    {"Tuba", 28, 58, 34, 53, 90, 58, 3},
    {"Timpani", 40, 57, 48, 72, 46, 47, 5},
    {"Harp", 24, 103, 60, 86, 32, 46, 6},
    {"Harpsichord", 29, 89, 60, 86, 64, 6, 6},
    {"Choir", 40, 81, 62, 79, 64, 52, 7},
    {"Celesta", 60, 108, 72, 96, 38, 8, 8},
    {"Gran cassa", 0, 127, 48, 72, 69, 0, 5},
    {"Cymbals", 0, 127, 48, 72, 79, 0, 9},
    {"Piano", 21, 108, 60, 91, 64, 0, 4},
    {"Glockenspiel", 72, 108, 79, 100, 44, 9, 8},
    {"Marimba", 45, 96, 55, 84, 51, 12, 5},
};

const MixerSection MIXER_SECTIONS[kSections] = {
    {"strings", "Violins, violas, cellos", "Strings", 55},
    {"basses", "Double basses", "Basses", 130},
    {"woodwinds", "Woodwinds", "Winds", 70},
    {"brass", "Brass", "Brass", 55},
    {"piano", "Piano", "Piano", 170},
    {"perc", "Timpani, bass drum and marimba", "Perc.", 35},
    {"harp", "Harp and harpsichord", "Harp", 160},
    {"choir", "Choir", "Choir", 55},
    {"mallets", "Glockenspiel, celesta", "Mallets", 80},
    {"cymbals", "Cymbals", "Cymb.", 100},
};

}  // namespace tonewright::classical

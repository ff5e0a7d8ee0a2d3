// The built-in impulses by category, in pack order: category name, how many
// of its entries are mono, and the entry names exactly as stored.
#pragma once

#include <vector>

struct PackCategory {
  const char* name;
  int mono;
  std::vector<const char*> entries;
};

inline const std::vector<PackCategory>& pack_categories() {
  static const std::vector<PackCategory> categories = {
  {"Halls & Churches", 11, {"1. Hall", "CHURCH D25 T50", "CUSTOM_museum hall", "Concert Hall", "Concertgebouw FC FAR fst #01", "Vantro music reverb Cathedral 1", "Vantro music reverb cathedral 2", "HW RV-7 - Hall - L0 - D4", "HW RV-7 - Hall - L10 - D6", "HW RV-7 - Hall - L2 - D6", "HW RV-7 - Hall - L4 - D8", "HW RV-7 - Hall - L6 - D8", "Hall Track 1 Render 0-ir", "Hall_3_Jazz_Hall", "INSTR_horns hall", "Islamic Delay IR (Imam Mosque)", "LIVE_utility hall", "Microverb 4 - 04 - Hall", "ORCH_concert hall", "ORCH_s hall+stage", "SE-70 - 16 Dark Hall", "TC Spark Reverb Grand Huge Hall 5sec-ir", "VOC_vocal hall2", "tc arena mod reverb"}},
  {"Plates", 8, {"4 Rv-6 Plate Reverb", "CUSTOM plate90", "Vantro music reverb Plate 5", "DRUMSplate gate2", "HW RV-7 - Plate - L0 - D2", "HW RV-7 - Plate - L10 - D2", "HW RV-7 - Plate - L2 - D2", "HW RV-7 - Plate - L4 - D2", "HW RV-7 - Plate - L6 - D4", "HW RV-7 - Plate - L8 - D4", "INSTR just plate", "LIVE clean plate", "Microverb 4 - 21 - Plate", "Microverb 4 - 27 - Plate", "Plate 44.1k Full damp", "Plate Diffused Echo", "Plate_3_Large_Plate", "SE-70 - 23 Rich Plate", "Sunset_Sound_Plate_Reverb_WetDry_MIX", "VOC voc eko plate"}},
  {"Springs", 10, {"1 Rv-6 Spring Reverb", "4. Spring", "Boss RX 100 Spring Reverb 2", "Vantro music reverb Spring 1", "Vantro music reverb Spring 6", "HW RV-7 - Spring - L10 - D10", "HW RV-7 - Spring - L6 - D10", "SPRING D25 T50", "Spring Track 1 Render 0-ir", "T-Cube Reverb_Spring_Time 0%", "T-Cube Reverb_Spring_Time 50%", "V AMP - REVERB - 7 - MEDIUM SPRING_dc", "filtered spring mono", "mid boost spring mono", "tc arena spring reverb"}},
  {"Chambers", 0, {"Chamber B -_ A", "Chamber B", "Chamber_1_Brick_Wall", "Chamber_2_Basement", "Chamber_3_Live_Concert", "Chamber_4_Percussion_1", "Chamber_5_Percussion_2", "Chamber_6_Live_Chamber", "Chamber_8_Vocal_2", "Drum Chamber", "Dual Chambers", "INSTR_large chamber", "INSTR_small chamber", "INSTR_wide chamber", "IN_L metal chamber", "Large Chamber"}},
  {"Rooms & Studios", 11, {"1 Room_LL", "Ambience_8_Marble_Foyer", "CUST inverse room2", "Vantro music reverb Room 1", "DRUMS drum room", "Electrical Audio Centerfield Room MONO", "HW RV-7 - Room - L0 - D8", "HW RV-7 - Room - L2 - D10", "HW RV-7 - Room - L4 - D10", "HW RV-7 - Room - L6 - D2", "HW RV-7 - Room - L8 - D2", "INSTR_medium room", "IN_L empty club", "IN_S living room", "Iso Booth A 3' Direct", "LIVE medium space room", "Lounge A", "Microverb 4 - 13 - Room", "Microverb 4 - 19 - Room", "ROOM D75 T50", "Room_4_Small_Room", "SE-70 - 19 Live Room", "SPATIAL wobble room", "T-Cube Reverb_Room_Time 100%", "Unica Classroom 204 high", "V AMP - REVERB - 3 - MEDUIM ROOM_dc", "Zingy Small Room1", "lxp1_room_large1"}},
  {"Rooms (MIT)", 16, {"001 Bedroom", "017 Livingroom", "034 Classroom", "051 Super Market", "068 Swimming Pool", "085 Bar", "102 Stairwell Elementray School", "119 Basement Storage", "136 Samdwich Shop", "152 Office Bathroom", "169 Ice Cream Parlor", "186 Outside Soccer Field", "203 Outside Streets Of Somerville", "220 Streets Ofcambridge", "238 Hallway MITCampus", "255 MITCampus Student Lounge"}},
  {"Tunnels & Sewers", 4, {"1920s Concrete Water Reservoir in the woods - DeConv", "DrainageTunnel", "Greenwood Catacombs _ Close + Zoom XYH-6 _ Stereo", "Greenwood Catacombs _ Middle + Lauten LA120 _ Stereo", "INSTR_drum cave", "LaGrotte_L10_H10", "LaGrotte_L8_H3", "Medium Tunnel 1", "SOA Garage 2", "SOA Metal Doors EQ", "Steel Can (20 liters) 30s", "Tunnel"}},
  {"Outdoors", 4, {"Canyon", "DIGITECH The Weapon Sitar Sim Mixer Out 25Buzz 100Verb", "Digitech The Weapon Sitar Sim Inst Out Buzz50 Rev50", "Digitech The Weapon Sitar Sim Mixer Out 0Buzz 100Verb", "Digitech The Weapon Sitar Sim Mixer Out 100 Buzz 100Verb", "Forest Path (1s)", "Forest Path (Ambience)", "Forest Path (Leaves Rustling 1)", "OUT block party", "OUT indoors out", "OUT inside out", "OUT outdoor pa2"}},
  {"Gated & Reverse", 6, {"DRUMS inverse drums", "Gate_2_Drum_Gate", "Gate_5_240_ms_Gate", "Gate_7_440_ms_Gate", "HW RV-7 - Gated - L10 - D10", "HW RV-7 - Gated - L4 - D10", "HW RV-7 - Reverse - L0 - D10", "HW RV-7 - Reverse - L4 - D10", "HW RV-7 - Reverse - L8 - D10", "INSTR_snare gate", "LIVE_cannon gate", "SE-70 - 30 Normal Gate"}},
  {"Ambience", 8, {"6 Rv-6 Mod Reverb", "AX1G Drone 2 Verb", "Air", "Ambience_7_Dark_Ambience", "CD BHS Event Horizon Reverb", "Vantro music reverb Glisten 2", "Vantro music reverb Modulated 4", "Vantro music reverb Simmer 6", "Presence Reverb", "Shimmer 1 Track 3 Render 0-ir", "T-Cube Reverb_Well_Time 100%", "jhs reverb decay 3.00 verb 3.00 eq max"}},  };
  return categories;
}

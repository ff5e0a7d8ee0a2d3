// Layout of the stored wave data behind the vintage-style wavetables, shared by
// the build tool that writes it and the generators that read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tonewright::vintage_layout {

inline constexpr int kPpgTables = 7, kWaldorfTables = 52, kTableWaves = 64;
inline constexpr std::size_t kPpgWaveLen = 128, kWaldorfWaveLen = 512;
inline constexpr std::size_t kPpgBytes = kPpgTables * kTableWaves * kPpgWaveLen * 2;              // 114,688
inline constexpr std::size_t kWaldorfBytes = kWaldorfTables * kTableWaves * kWaldorfWaveLen * 2;  // 3,407,872
inline constexpr std::size_t kSq80MemorySize = 262144;
inline constexpr int kSq80Records = 151, kSq80Waves = 75;
inline constexpr std::size_t kSq80RecordBytes = kSq80Records * 4, kSq80MapBytes = kSq80Waves * 16;

inline constexpr std::size_t kPpgOffset = 0;
inline constexpr std::size_t kWaldorfOffset = kPpgOffset + kPpgBytes;
inline constexpr std::size_t kSq80MemoryOffset = kWaldorfOffset + kWaldorfBytes;
inline constexpr std::size_t kSq80RecordsOffset = kSq80MemoryOffset + kSq80MemorySize;
inline constexpr std::size_t kSq80MapOffset = kSq80RecordsOffset + kSq80RecordBytes;
inline constexpr std::size_t kTotalSize = kSq80MapOffset + kSq80MapBytes;

// For each SQ-80-style wave, in catalogue order: the sample record its map row
// names (byte 7) and the start address and length that record gives.
struct Sq80MapRow {
  std::uint8_t record;
  std::uint32_t start;
  std::uint32_t length;
};

inline constexpr std::array<Sq80MapRow, kSq80Waves> kSq80Map = {{
    {54, 51200, 512},  // 0
    {9, 14336, 1024},  // 1
    {21, 26624, 1024},  // 2
    {72, 60416, 512},  // 3
    {3, 6144, 2048},  // 4
    {0, 0, 4096},  // 5
    {32, 37888, 1024},  // 6
    {1, 0, 2048},  // 7
    {39, 43520, 512},  // 8
    {66, 57344, 512},  // 9
    {63, 55808, 512},  // 10
    {59, 53760, 512},  // 11
    {38, 43008, 512},  // 12
    {31, 36864, 1024},  // 13
    {30, 35840, 1024},  // 14
    {13, 18432, 1024},  // 15
    {15, 20480, 1024},  // 16
    {18, 23552, 1024},  // 17
    {27, 32768, 1024},  // 18
    {49, 48640, 512},  // 19
    {48, 48128, 512},  // 20
    {47, 47616, 512},  // 21
    {46, 47104, 512},  // 22
    {45, 46592, 512},  // 23
    {7, 12288, 1024},  // 24
    {75, 61952, 512},  // 25
    {14, 19456, 1024},  // 26
    {28, 33792, 1024},  // 27
    {41, 44544, 512},  // 28
    {65, 56832, 512},  // 29
    {23, 28672, 1024},  // 30
    {26, 31744, 1024},  // 31
    {24, 29696, 1024},  // 32
    {25, 30720, 1024},  // 33
    {48, 48128, 512},  // 34
    {140, 261632, 512},  // 35
    {113, 241664, 1024},  // 36
    {112, 240640, 1024},  // 37
    {111, 239616, 1024},  // 38
    {144, 26624, 1024},  // 39
    {145, 26624, 1024},  // 40
    {146, 26624, 1024},  // 41
    {138, 260608, 512},  // 42
    {118, 248832, 512},  // 43
    {128, 256000, 256},  // 44
    {133, 258048, 512},  // 45
    {135, 259072, 512},  // 46
    {120, 249856, 1024},  // 47
    {130, 256512, 512},  // 48
    {103, 212992, 8192},  // 49
    {101, 196608, 8192},  // 50
    {100, 122880, 8192},  // 51
    {99, 114688, 8192},  // 52
    {104, 221184, 4096},  // 53
    {85, 147456, 16384},  // 54
    {92, 77824, 4096},  // 55
    {88, 180224, 16384},  // 56
    {94, 90112, 8192},  // 57
    {93, 81920, 8192},  // 58
    {87, 176128, 4096},  // 59
    {84, 143360, 4096},  // 60
    {83, 141312, 2048},  // 61
    {121, 250880, 1024},  // 62
    {90, 65536, 8192},  // 63
    {122, 251904, 2048},  // 64
    {107, 233472, 4096},  // 65
    {106, 229376, 4096},  // 66
    {97, 106496, 8192},  // 67
    {95, 98304, 8192},  // 68
    {117, 245760, 4096},  // 69
    {108, 233472, 4096},  // 70
    {96, 98304, 8192},  // 71
    {108, 233472, 4096},  // 72
    {96, 98304, 8192},  // 73
    {98, 106496, 8192},  // 74
}};

}  // namespace tonewright::vintage_layout

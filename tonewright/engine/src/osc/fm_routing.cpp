#include "tonewright/engine/src/osc/fm_routing.h"

#include <vector>

namespace tonewright {

const std::array<std::string_view, kOscFmAlgorithmCount> OSC_FM_ALGORITHMS = {
    "1 2 3 4 5 6 7 8",        "2 / 1 3 4 5 6 7 8",       "3 / 1 2 4 5 6 7 8",     "4 / 1 2 3 5 6 7 8",
    "5 / 1 2 3 4 6 7 8",      "6 / 1 2 3 4 5 7 8",       "7 / 1 2 3 4 5 6 8",     "8 / 1 2 3 4 5 6 7",
    "3 6 / 1 2 4 5 7 8",      "5 8 / 1 2 3 4 6 7",       "6 8 / 1 2 3 4 5 7",     "6 7 8 / 1 2 3 4 5",
    "5 6 7 8 / 1 2 3 4",      "3 4 5 6 7 8 / 1 2",       "2 3 4 5 6 7 8 / 1",     "4 / 3 / 1 2 5 6 7 8",
    "8 / 5 / 1 2 3 4 6 7",    "7 / 6 8 / 1 2 3 4 5",     "3 4 / 2 6 / 1 5 7 8",   "3 8 / 2 7 / 1 4 5 6",
    "4 8 / 3 7 / 1 2 5 6",    "6 / 5 7 8 / 1 2 3 4",     "6 8 / 5 7 / 1 2 3 4",   "7 8 / 3 5 / 1 2 4 6",
    "7 8 / 5 6 / 1 2 3 4",    "8 / 5 6 7 / 1 2 3 4",     "3 4 / 2 6 8 / 1 5 7",   "3 8 / 2 5 7 / 1 4 6",
    "5 6 / 3 4 8 / 1 2 7",    "7 8 / 2 4 6 / 1 3 5",     "7 8 / 4 5 6 / 1 2 3",   "3 4 7 8 / 2 6 / 1 5",
    "4 8 / 2 3 6 7 / 1 5",    "5 6 7 8 / 3 4 / 1 2",     "3 5 7 / 2 4 6 8 / 1",   "3 5 8 / 2 4 6 7 / 1",
    "3 6 8 / 2 4 5 7 / 1",    "6 7 8 / 2 3 4 5 / 1",     "7 8 / 2 3 4 5 6 / 1",   "8 / 2 3 4 5 6 7 / 1",
    "8 / 7 / 6 / 1 2 3 4 5",  "3 6 / 2 5 / 8 / 1 4 7",   "4 / 3 / 2 6 8 / 1 5 7", "4 / 3 8 / 2 7 / 1 5 6",
    "8 / 3 7 / 2 6 / 1 4 5",  "8 / 6 7 / 4 5 / 1 2 3",   "8 / 7 / 4 5 6 / 1 2 3", "4 8 / 3 7 / 2 6 / 1 5",
    "6 / 5 / 2 3 4 7 / 1 8",  "7 8 / 5 6 / 3 4 / 1 2",   "8 / 3 4 7 / 2 6 / 1 5", "8 / 5 6 7 / 3 4 / 1 2",
    "4 / 3 6 / 2 5 7 8 / 1",  "4 / 3 6 8 / 2 5 7 / 1",   "4 / 3 7 / 2 5 6 8 / 1", "4 7 / 3 6 / 2 5 8 / 1",
    "7 / 5 6 / 2 3 4 8 / 1",  "8 / 3 5 7 / 2 4 6 / 1",   "8 / 3 6 7 / 2 4 5 / 1", "8 / 4 5 7 / 2 3 6 / 1",
    "8 / 4 7 / 2 3 5 6 / 1",  "8 / 6 7 / 2 3 4 5 / 1",   "5 / 4 8 / 3 7 / 2 6 / 1", "8 / 4 7 / 3 6 / 2 5 / 1",
    "8 / 6 7 / 4 5 / 2 3 / 1", "6 / 5 / 4 / 3 8 / 2 7 / 1", "8 / 5 / 4 / 3 7 / 2 6 / 1", "8 / 7 / 6 / 3 5 / 2 4 / 1",
    "8 / 7 / 6 / 4 5 / 2 3 / 1", "8 / 7 / 6 / 5 / 4 / 3 / 2 / 1",
};

namespace {

// Rows as bit masks of oscillators (bit j = OSC j + 1).
struct Rows {
  std::array<std::uint8_t, 8> mask{};
  int count = 0;
};

Rows parse_rows(std::string_view text) {
  Rows rows;
  std::uint8_t current = 0;
  bool any = false;
  for (char c : text) {
    if (c == '/') {
      if (rows.count < 8) rows.mask[rows.count++] = current;
      current = 0;
      any = false;
    } else if (c >= '1' && c <= '8') {
      current |= static_cast<std::uint8_t>(1u << (c - '1'));
      any = true;
    }
  }
  if ((any || rows.count == 0) && rows.count < 8) rows.mask[rows.count++] = current;
  return rows;
}

}  // namespace

OscFmRouting osc_fm_routing_build(std::uint64_t index) {
  const Rows rows = parse_rows(OSC_FM_ALGORITHMS[index % kOscFmAlgorithmCount]);
  OscFmRouting r;
  const std::uint8_t last = rows.mask[rows.count - 1];
  for (int j = 0; j < 8; ++j) {
    r.carrierMask[j] = (last >> j) & 1u;
    r.modulatorMask[j] = static_cast<std::uint8_t>(1u - r.carrierMask[j]);
  }
  for (int row = 0; row + 1 < rows.count; ++row) {
    for (int j = 0; j < 8; ++j) {
      if (!((rows.mask[row] >> j) & 1u)) continue;
      for (int k = 0; k < 8; ++k) {
        if (!((rows.mask[row + 1] >> k) & 1u)) continue;
        r.matrix[j][k] = 1;
        if (r.modulatorCount[k] < 255) ++r.modulatorCount[k];
      }
    }
  }
  std::uint8_t placed = 0;
  int n = 0;
  for (int row = 0; row < rows.count; ++row) {
    for (int j = 0; j < 8; ++j) {
      if (((rows.mask[row] >> j) & 1u) && !((placed >> j) & 1u)) {
        placed |= static_cast<std::uint8_t>(1u << j);
        r.order[n++] = static_cast<std::uint8_t>(j);
      }
    }
  }
  for (int j = 0; j < 8; ++j) {
    if (!((placed >> j) & 1u)) r.order[n++] = static_cast<std::uint8_t>(j);
  }
  return r;
}

}  // namespace tonewright

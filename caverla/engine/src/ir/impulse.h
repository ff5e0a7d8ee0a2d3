// The road of an impulse response before it reaches a layer, all on the
// plug-in's worker thread: resolve an impulse reference ("factory:<name or
// index>" or "user:<path>") to decoded channels, shape them (start, length,
// fades, reverse), draw their frequency response, and prepare them for the
// host rate as a pair of convolvers.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "caverla/engine/src/ir/conv.h"
#include "caverla/engine/src/ir/decoded.h"

namespace caverla::ir {

// The IR settings that shaping and the player read (percent, dB, Hz, ms;
// width 0..128 with 64 meaning unchanged).
struct IrParams {
  float mix = 100.0f;
  float level = 0.0f;
  float lowCut = 20.0f;
  float highCut = 20000.0f;
  float delay = 0.0f;
  float width = 64.0f;
  float start = 0.0f;
  float length = 100.0f;
  float fade = 0.0f;
  bool on = false;
  bool reverse = false;
};

// Convolvers built for one host rate; moved whole between threads.
struct PreparedIr {
  ConvolverPair convolvers;
  float rate = 0.0f;
};

// Impulses longer than this are cut before they are prepared.
inline constexpr double kMaxImpulseSeconds = 30.0;

std::variant<DecodedIr, std::string> load_ir_ref(std::string_view reference);

// Whether shape_ir changes anything: with start 0, full length, no fade and
// no reverse it returns the channels as they are, and a caller may use them
// without the copy.
bool shapes(const IrParams& settings);
std::vector<std::vector<float>> shape_ir(const std::vector<std::vector<float>>& channels, float rate,
                                         const IrParams& settings);

// `points` levels in 0..1 (at least 2), log-spaced from 20 Hz to 20 kHz.
std::vector<float> ir_response(const std::vector<std::vector<float>>& channels, float rate, std::size_t points);

// Nothing when there is no first channel or it is empty.
std::unique_ptr<PreparedIr> prepare_ir(const std::vector<std::vector<float>>& channels, float impulse_rate,
                                       float host_rate);

}  // namespace caverla::ir

// The synthesizer's 25 host parameters: a fixed subset of the patch document,
// each bound to one flat parameter name, so host automation moves the most
// played controls while the document stays the one description of the sound.
// The ids are part of hosts' saved projects and never change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/plugin/params.h"

namespace tonewright {

inline constexpr std::size_t kHostParams = 25;

enum class HostParamKind : std::uint8_t { Float, Integer, Boolean };

// One row of PARAM_SPECS.
struct ParamSpecRow {
  std::string_view id;         // host id and display name
  std::string_view patch_key;  // flat parameter name in the patch document
  float min, max, default_value;
  std::uint8_t skew;  // 1: the lower end of the range gets more of the travel
  HostParamKind kind;
};

// In host order; the order of every 25-value snapshot too.
extern const std::array<ParamSpecRow, kHostParams> PARAM_SPECS;

// The row with exactly this id; only ids of the table are ever asked for.
const ParamSpecRow& param_spec(std::string_view id);

// A float host parameter from its row: linear or skewed range, 20 ms smoothing.
std::unique_ptr<tramsel::platform::plugin::Param> make_float_param(std::string_view id);

// The 25 parameter objects, built in table order.
class HostParams {
 public:
  HostParams();
  tramsel::platform::plugin::Param& operator[](std::size_t row) { return *params_[row]; }
  const tramsel::platform::plugin::Param& operator[](std::size_t row) const { return *params_[row]; }
  // The framework's host list: 25 entries, `finalGain` first, `particle` last.
  std::vector<tramsel::platform::plugin::Param*> host_param_list();
  // The current plain values as the audio thread watches them: integers as
  // floats, `mono` as 1 or 0.
  std::array<float, kHostParams> values() const;

 private:
  std::array<std::unique_ptr<tramsel::platform::plugin::Param>, kHostParams> params_;
};

}  // namespace tonewright

#include "tonewright/plugin/src/lib/host_params.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tonewright {

using tramsel::platform::plugin::Param;
using tramsel::platform::plugin::ParamKind;
using tramsel::platform::plugin::ParamSpec;

constexpr HostParamKind F = HostParamKind::Float;

const std::array<ParamSpecRow, kHostParams> PARAM_SPECS{{
    {"finalGain", "finalGain", 0, 2, 1, 0, F},
    {"patchLevel", "level", 0, 128, 64, 0, F},
    {"pan", "pan", 0, 1, 0.5f, 0, F},
    {"dCutoff", "dFilterCutoff", 0, 128, 128, 0, F},
    {"dReso", "dFilterReso", 0, 128, 0, 0, F},
    {"dMorph", "dFilterMorph", 0, 128, 0, 0, F},
    {"aCutoff", "aFilterCutoff", 0, 128, 128, 0, F},
    {"aReso", "aFilterReso", 0, 128, 0, 0, F},
    {"oscLevel", "vcaOscsLevel", 0, 128, 128, 0, F},
    {"vcaLevel", "vcaLevel", 0, 128, 128, 0, F},
    {"drive", "analog", 0, 1, 0, 0, F},
    {"ring", "ringAmount", 0, 1, 0, 0, F},
    {"fmAlgo", "algorithm", 0, 143, 1, 0, HostParamKind::Integer},
    {"fmIndex", "modIndex", 0, 10, 1, 0, F},
    {"voices", "voices", 1, 16, 8, 0, HostParamKind::Integer},
    {"mono", "mono", 0, 1, 0, 0, HostParamKind::Boolean},
    {"glide", "glide", 0, 2, 0, 0, F},
    {"bendRange", "bendRange", 0, 24, 2, 0, F},
    {"transpose", "globalPitch", -24, 24, 0, 0, F},
    {"fxChorus", "fxChorusMix", 0, 100, 50, 0, F},
    {"fxDelay", "fxDelayMix", 0, 100, 30, 0, F},
    {"fxReverb", "fxReverbMix", 0, 100, 40, 0, F},
    {"fxReverbTime", "fxReverbTime", 0.12f, 90, 2.4f, 1, F},
    {"fxDist", "fxDistDrive", 0, 128, 32, 0, F},
    {"particle", "particleMix", 0, 1, 0, 0, F},
}};

const ParamSpecRow& param_spec(std::string_view id) {
  for (const ParamSpecRow& row : PARAM_SPECS)
    if (row.id == id) return row;
  std::fprintf(stderr, "Tonewright: parameter missing from PARAM_SPECS: %.*s\n", int(id.size()), id.data());
  std::abort();
}

std::unique_ptr<Param> make_float_param(std::string_view id) {
  const ParamSpecRow& r = param_spec(id);
  // A skewed row with a range reaching 0 or below is built linear.
  float skew = r.skew == 1 && r.min > 0 ? 0.5f : 1.0f;
  return std::make_unique<Param>(ParamSpec(std::string(r.id), std::string(r.id), ParamKind::Float, r.min, r.max,
                                           r.default_value, skew, "", 20));
}

HostParams::HostParams() {
  for (std::size_t i = 0; i < kHostParams; ++i) {
    const ParamSpecRow& r = PARAM_SPECS[i];
    if (r.kind == HostParamKind::Float) {
      params_[i] = make_float_param(r.id);
    } else {
      ParamKind kind = r.kind == HostParamKind::Integer ? ParamKind::Integer : ParamKind::Boolean;
      params_[i] = std::make_unique<Param>(ParamSpec(std::string(r.id), std::string(r.id), kind, r.min, r.max, r.default_value));
    }
  }
}

std::vector<Param*> HostParams::host_param_list() {
  std::vector<Param*> out;
  for (auto& p : params_) out.push_back(p.get());
  return out;
}

std::array<float, kHostParams> HostParams::values() const {
  std::array<float, kHostParams> out{};
  for (std::size_t i = 0; i < kHostParams; ++i) out[i] = params_[i]->plain();
  return out;
}

}  // namespace tonewright

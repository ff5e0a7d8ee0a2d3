#include "tonewright/app/bridge/patch_edit.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"

namespace tonewright {
namespace {

namespace json = tramsel::base::json;

// Whether `params` carries every top-level member of the current document.
bool complete(const json::Value& params) {
  static const json::Value current = synth_params_to_value(synth_params_default());
  if (params.is_array()) return params.size() >= current.size();
  if (!params.is_object()) return false;
  for (const auto& [key, value] : current.as_object())
    if (!params.find(key)) return false;
  return true;
}

}  // namespace

void migrate_old_level(SynthParams& document, const json::Value& params) {
  if (document.level > 0 && document.level <= 2 && !complete(params)) document.level = 64;
}

}  // namespace tonewright

// Parameter paths: every edit the panel makes to the current document is a
// dotted path ("layer.0.reverb.time", "strip.2.mute", "name") with a number
// or a text. These resolve the path to its field, convert and clamp the value
// and write it; a failed call leaves the document untouched and answers one
// sentence. Pure functions of the document: no locks, no storage.
//
//   if (auto error = set_number(doc, "layer.1.echo.feedback", 90)) report(*error);
//   set_text(doc, "layer.0.kind", "echo");
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "caverla/engine/src/preset/records.h"

namespace caverla::paths {

// None on success, else the reason.
std::optional<std::string> set_number(Preset& doc, std::string_view path, float value);
std::optional<std::string> set_text(Preset& doc, std::string_view path, std::string_view text);

}  // namespace caverla::paths

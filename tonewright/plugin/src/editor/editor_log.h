// The editor's log: each line goes to standard error with the product's
// prefix and is appended, time-stamped, to "plugin-editor.log" in the
// product's local data folder. Nothing on the way may fail the caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tonewright {

void editor_log(std::string_view message);
// The product's local data folder ("Tonewright" in the local, else the
// roaming, data folder), or none.
std::optional<std::string> local_product_dir();

}  // namespace tonewright

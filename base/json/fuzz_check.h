// The property the reader is fuzzed for, shared by the libFuzzer target and
// the smoke test: any bytes give a value or one error, never a crash or a
// read past the text, and an accepted text writes and reads back equal.
#pragma once

#include <string>
#include <string_view>

namespace tramsel::base::json {

// Empty when the property holds for `data`, else what broke.
std::string check_reader_on(std::string_view data);

}  // namespace tramsel::base::json

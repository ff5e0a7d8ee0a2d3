// Helpers of the record tests: JSON text parsed into a value, failing the
// test (not crashing it) when the text itself is no JSON.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "tonewright/app/patch/patch_json.h"

namespace tonewright::record_testing {

inline Json parse(std::string_view text) {
  auto v = tramsel::base::json::parse(text);
  EXPECT_TRUE(v.ok()) << v.error().text();
  return v.ok() ? *v : Json();
}

}  // namespace tonewright::record_testing

#include <gtest/gtest.h>

#include "base/assets/asset_table.h"

const tramsel::base::AssetTable& smoke_page_assets();

namespace {

TEST(AssetTable, FindsEveryBuiltFileWithItsMime) {
  const auto& t = smoke_page_assets();
  struct Case {
    const char* path;
    const char* mime;
    bool found;
  } cases[] = {
      {"index.html", "text/html; charset=utf-8", true},
      {"/index.html", "text/html; charset=utf-8", true},
      {"", "text/html; charset=utf-8", true},
      {"main.js", "text/javascript; charset=utf-8", true},
      {"style.css", "text/css; charset=utf-8", true},
      {"greeting.js", "", false},  // bundled into main.js, not shipped
      {"index.htm", "", false},
      {"../index.html", "", false},
  };
  for (const auto& c : cases) {
    auto a = t.find(c.path);
    ASSERT_EQ(a.has_value(), c.found) << c.path;
    if (a) {
      EXPECT_EQ(a->mime, c.mime) << c.path;
    }
  }
}

TEST(AssetTable, InflatesToTheOriginalBytes) {
  const auto& t = smoke_page_assets();
  auto css = t.find("style.css");
  ASSERT_TRUE(css);
  EXPECT_EQ(tramsel::base::AssetTable::inflate(*css), "#out { color: rgb(10, 20, 30); }\n");
  auto js = t.find("main.js");
  ASSERT_TRUE(js);
  std::string code = tramsel::base::AssetTable::inflate(*js);
  EXPECT_NE(code.find("Hello from"), std::string::npos);
  EXPECT_EQ(code.size(), js->size);
  EXPECT_LT(js->brotli.size(), code.size() + 16);
}

}  // namespace

#include "caverla/engine/src/catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace caverla {
namespace {

TEST(MachineCatalogue, GathersTheFiveUnitsAndNeverChanges) {
  const auto c = machine_catalogue_json();
  std::vector<std::string> keys;
  for (const auto& [k, v] : c.as_object()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"l224", "l480", "mv4", "p80", "rev7"}));
  EXPECT_EQ(c.find("l480")->find("presets")->size(), 207u);
  EXPECT_EQ(c.find("l224")->find("presets")->size(), 10u);
  EXPECT_EQ(c.find("rev7")->find("presets")->size(), 30u);
  EXPECT_EQ(c.find("p80")->find("programs")->size(), 200u);
  EXPECT_EQ(c.find("mv4")->find("programs")->size(), 89u);
  EXPECT_EQ(c, machine_catalogue_json());
}

}  // namespace
}  // namespace caverla

// The five emulated units' catalogues in one value, as the browser carries
// them to the page: {"l224", "l480", "mv4", "p80", "rev7"}.
#pragma once

#include "base/json/value.h"

namespace caverla {

tramsel::base::json::Value machine_catalogue_json();

}  // namespace caverla

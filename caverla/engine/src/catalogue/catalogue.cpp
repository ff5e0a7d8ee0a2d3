#include "caverla/engine/src/catalogue/catalogue.h"

#include "caverla/engine/src/l224/l224.h"
#include "caverla/engine/src/l480/l480.h"
#include "caverla/engine/src/mv4/programs.h"
#include "caverla/engine/src/p80/programs.h"
#include "caverla/engine/src/rev7/rev7.h"

namespace caverla {

tramsel::base::json::Value machine_catalogue_json() {
  tramsel::base::json::Value all = tramsel::base::json::Value::object();
  all.set("l480", l480::l480_catalogue());
  all.set("l224", l224::l224_catalogue());
  all.set("rev7", rev7::rev7_catalogue());
  all.set("p80", p80::p80_catalogue());
  all.set("mv4", mv4::mv4_catalogue());
  return all;
}

}  // namespace caverla

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "platform/plugin/plugin_entry.h"

namespace {

struct Loaded {
  std::string name, category, clap_id;
};

Loaded load(const char* env) {
  const char* path = std::getenv(env);
  EXPECT_NE(path, nullptr) << env;
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(lib, nullptr) << dlerror();
  auto entry = reinterpret_cast<TramselPluginEntryFn>(dlsym(lib, TRAMSEL_PLUGIN_ENTRY_SYMBOL));
  EXPECT_NE(entry, nullptr);
  const TramselPluginIdentity* id = entry();
  Loaded out{id->name, id->category, id->clap_id};
  dlclose(lib);
  return out;
}

TEST(PluginLoad, EachLibraryOpensAndNamesItself) {
  Loaded synth = load("TONEWRIGHT_PLUGIN");
  Loaded reverb = load("CAVERLA_PLUGIN");
  EXPECT_EQ(synth.name, "Tonewright");
  EXPECT_EQ(synth.category, "Instrument");
  EXPECT_EQ(reverb.name, "Caverla");
  EXPECT_EQ(reverb.category, "Fx");
  EXPECT_NE(synth.clap_id, reverb.clap_id);
}

}  // namespace

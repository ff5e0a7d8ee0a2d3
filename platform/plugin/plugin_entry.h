// The entry every plug-in library exports: a C function that names the
// plug-in and its VST3 and CLAP identities, found by a host (or a test)
// with dlsym before anything else of the library is touched.
#pragma once

#include <cstdint>

extern "C" {

struct TramselPluginIdentity {
  const char* name;        // shown by hosts
  const char* vendor;
  const char* version;
  const char* clap_id;     // reverse-domain CLAP identifier
  std::uint8_t vst3_cid[16];  // VST3 class id
  const char* category;    // "Instrument" or "Fx"
};

// Exported by each plug-in library under this name.
using TramselPluginEntryFn = const TramselPluginIdentity* (*)();
}

#define TRAMSEL_PLUGIN_ENTRY_SYMBOL "tramsel_plugin_identity"

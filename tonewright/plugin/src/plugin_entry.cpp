#include "platform/plugin/plugin_entry.h"

namespace {
const TramselPluginIdentity kIdentity{
    "Tonewright", "Tramsel", "0.1.0", "com.tramsel.tonewright",
    {0x54, 0x52, 0x41, 0x4d, 0x53, 0x45, 0x4c, 0x54, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01},
    "Instrument"};
}  // namespace

extern "C" __attribute__((visibility("default"))) const TramselPluginIdentity* tramsel_plugin_identity() {
  return &kIdentity;
}

// An editor object as another build of a plug-in would leave it: its entries
// are there, its stamp is not this build's.
#include "platform/plugin/editor_module.h"

extern "C" __attribute__((visibility("default"))) const char* tramsel_editor_build() { return "another build"; }

extern "C" __attribute__((visibility("default"))) bool tramsel_editor_create(void*, tramsel_editor*, char* error,
                                                                              std::size_t error_size) {
  if (error_size) error[0] = '\0';
  return false;
}

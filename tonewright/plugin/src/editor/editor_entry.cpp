// The synthesizer's editor object: the plug-in hands it its shared state.
#include "platform/plugin/editor_module.h"
#include "tonewright/plugin/src/editor/synth_editor.h"

TRAMSEL_EDITOR_ENTRY(context) {
  return tonewright::new_synth_editor(*static_cast<std::shared_ptr<tonewright::PluginShared>*>(context));
}

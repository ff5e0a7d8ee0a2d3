// The reverb's editor object: the plug-in hands it its worker.
#include "caverla/plugin/src/editor/reverb_editor.h"
#include "platform/plugin/editor_module.h"

TRAMSEL_EDITOR_ENTRY(context) {
  return std::make_unique<caverla::ReverbEditor>(*static_cast<std::shared_ptr<caverla::WorkerHandle>*>(context));
}

#include "caverla/plugin/src/lib/document.h"

namespace caverla {

Preset load_document(SharedState& shared) { return patch_from_text(stored_document_text(shared)); }

std::string stored_document_text(SharedState& shared) { return shared.params->patch(); }

std::uint32_t store_document(WorkerHandle& worker, const Preset& preset) {
  std::string text = preset.to_json();
  worker.shared()->params->set_patch(std::move(text));
  return publish_document(worker, preset);
}

std::uint32_t publish_document(WorkerHandle& worker, const Preset& preset) {
  SharedState& shared = *worker.shared();
  auto copy = std::make_unique<Preset>(preset);
  std::unique_ptr<Preset> stale;
  {
    std::lock_guard lock(shared.pending_lock);
    stale = std::move(shared.pending_document);
    shared.pending_document = std::move(copy);
  }
  stale.reset();
  const std::uint32_t generation = shared.document_generation.fetch_add(1) + 1;
  request_kinds(worker, preset);
  request_ir_loads(worker, preset);
  return generation;
}

}  // namespace caverla

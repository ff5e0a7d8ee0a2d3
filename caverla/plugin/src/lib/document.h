// The current document as every thread but the audio one reaches it: the
// stored text ("patch") read as a preset, a new document stored and handed to
// the audio side, and the hand-over alone.
//
//   store_document(worker, preset);   // "patch" rewritten, published, impulses requested
#pragma once

#include <cstdint>
#include <string>

#include "caverla/plugin/src/lib/worker.h"

namespace caverla {

// A copy of the stored text, read outside the lock (patch_from_text's fallbacks).
Preset load_document(SharedState& shared);
std::string stored_document_text(SharedState& shared);
// Writes the document as the stored text and publishes it; a document that
// cannot be written changes nothing. Answers publish_document's generation.
std::uint32_t store_document(WorkerHandle& worker, const Preset& preset);
// A fresh copy for the audio side (a copy still waiting is freed), the
// document generation raised, the engines of kinds the audio side lacks and
// the impulses of changed layers requested. Answers the generation it raised
// the document to.
std::uint32_t publish_document(WorkerHandle& worker, const Preset& preset);

}  // namespace caverla

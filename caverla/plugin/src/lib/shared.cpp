#include "caverla/plugin/src/lib/shared.h"

namespace caverla {

SharedState::SharedState(std::shared_ptr<ReverbParams> p) : params(std::move(p)) {
  install_queue.reserve(kInstallRoom);
  kind_queue.reserve(kKindRoom);
  retired_list.reserve(kRetiredRoom);
  // The analyser's whole frame, so the audio side never grows the list.
  spectrum_frame.reserve(2048);
}

std::shared_ptr<void> panel_showing(std::shared_ptr<SharedState> shared) {
  shared->panels_showing.fetch_add(1);
  return std::shared_ptr<void>(nullptr, [state = std::move(shared)](void*) { state->panels_showing.fetch_sub(1); });
}

}  // namespace caverla

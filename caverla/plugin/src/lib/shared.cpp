#include "caverla/plugin/src/lib/shared.h"

namespace caverla {

SharedState::SharedState(std::shared_ptr<ReverbParams> p) : params(std::move(p)) {
  install_queue.reserve(kInstallRoom);
  retired_list.reserve(kRetiredRoom);
  // The analyser's whole frame, so the audio side never grows the list.
  spectrum_frame.reserve(2048);
}

}  // namespace caverla

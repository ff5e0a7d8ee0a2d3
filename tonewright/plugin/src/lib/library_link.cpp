#include "tonewright/plugin/src/lib/library_link.h"

#include <mutex>

#include "tonewright/app/sfpatch/sfpatch.h"
#include "tonewright/app/store/patch_commands.h"
#include "tonewright/plugin/src/lib/builder.h"

namespace tonewright {

void install_library_services() {
  static std::once_flag once;
  std::call_once(once, [] {
    LibraryServices& lib = library_services();
    // The same road as the browser's load: the path is checked to lie in the
    // library and the step sequence comes back in its full shape.
    lib.read_slot_patch = [](const std::string& path) -> std::optional<std::string> {
      Answer<std::string> a = load_qelpatch(path);
      if (!a) return std::nullopt;
      return std::move(a.value);
    };
    // As the SoundFont conversion makes its patches: 32 voices, levelled by a short render.
    lib.soundfont_instrument = [](const std::string& soundfont, std::uint16_t bank, std::uint16_t program,
                                  const std::string& preset_name) -> std::optional<SynthParams> {
      SynthParams patch = patch_from_soundfont_preset(soundfont, bank, program, preset_name);
      measure_soundfont_preset(patch);
      return patch;
    };
  });
}

}  // namespace tonewright

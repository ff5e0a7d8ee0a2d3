// Connects the players' slot patches and classical SoundFont instruments to
// the patch library: installs the two library services the swap builder calls.
#pragma once

namespace tonewright {

// Safe to call more than once; the first call installs.
void install_library_services();

}  // namespace tonewright

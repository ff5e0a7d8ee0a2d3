// The script the editor's web view runs at every page start, before the
// panel's own scripts: the desktop shell's page-API object, imitated over the
// web view's message channel, with the reply and event functions the plug-in
// calls back and the page's polls.
#pragma once

namespace tonewright {

extern const char* const kBridgeScript;

}  // namespace tonewright

// The web view's own context menu in our application pages. WebKit offers page
// navigation there (Back, Forward, Stop, Reload), links and images to open or
// save, and the inspector: in a page that is an application, Reload throws the
// page and its state away. Only the editing, clipboard, spelling and input
// method entries stay; a menu left empty is not shown at all. The pages show
// their own menus where they want one. For the same reason a navigation may
// not leave the page shown (a middle-click on a link would load the file it
// names in place of the application).
//
//   keep_editing_menu(view);   // once, after the view is made
#pragma once

#include <string_view>

#include <webkit2/webkit2.h>

namespace tramsel::platform::webmenu {

// Whether the web view's menu keeps an entry with this action.
bool is_kept(WebKitContextMenuAction action);

// Trims a menu to its kept entries, without leading, trailing or doubled separators; answers
// whether anything is left to show.
bool trim(WebKitContextMenu* menu);

// Trims every context menu the view is about to show.
void keep_editing_menu(WebKitWebView* view);

// Whether a navigation of the main frame from the page shown to `target` keeps that page: the
// same address but for its query and fragment (a reload, a jump to an anchor). With nothing
// shown yet (`shown` empty) every target is the first load.
bool stays_on_page(std::string_view shown, std::string_view target);

}  // namespace tramsel::platform::webmenu

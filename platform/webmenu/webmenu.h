// The web view's own context menu in our application pages. WebKit offers page
// navigation there (Back, Forward, Stop, Reload), links and images to open or
// save, and the inspector: in a page that is an application, Reload throws the
// page and its state away. Only the editing, clipboard, spelling and input
// method entries stay; a menu left empty is not shown at all. The pages show
// their own menus where they want one.
//
//   keep_editing_menu(view);   // once, after the view is made
#pragma once

#include <webkit2/webkit2.h>

namespace tramsel::platform::webmenu {

// Whether the web view's menu keeps an entry with this action.
bool is_kept(WebKitContextMenuAction action);

// Trims a menu to its kept entries, without leading, trailing or doubled separators; answers
// whether anything is left to show.
bool trim(WebKitContextMenu* menu);

// Trims every context menu the view is about to show.
void keep_editing_menu(WebKitWebView* view);

}  // namespace tramsel::platform::webmenu

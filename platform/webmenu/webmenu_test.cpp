// The web view's context menu keeps its editing entries and loses page navigation.
#include "platform/webmenu/webmenu.h"

#include <gtest/gtest.h>

#include <vector>

namespace tramsel::platform::webmenu {
namespace {

constexpr auto kSeparator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;

std::vector<WebKitContextMenuAction> after_trim(const std::vector<WebKitContextMenuAction>& offered, bool* shown) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (auto a : offered)
    webkit_context_menu_append(menu, a == kSeparator ? webkit_context_menu_item_new_separator() : webkit_context_menu_item_new_from_stock_action(a));
  *shown = trim(menu);
  std::vector<WebKitContextMenuAction> left;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    left.push_back(webkit_context_menu_item_is_separator(item) ? kSeparator : webkit_context_menu_item_get_stock_action(item));
  }
  g_object_unref(menu);
  return left;
}

TEST(WebMenu, KeepsEditingEntriesAndDropsNavigation) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  struct Case {
    std::vector<WebKitContextMenuAction> offered, left;
  };
  const Case cases[] = {
      // What the view offers off any field: nothing is left, so no menu.
      {{WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD}, {}},
      {{WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT}, {WEBKIT_CONTEXT_MENU_ACTION_COPY}},
      // A text field's menu: separators only between kept entries, never doubled.
      {{kSeparator, WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, kSeparator},
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_PASTE}},
      {{WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
        WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING},
       {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING}},
  };
  for (const auto& c : cases) {
    bool shown = false;
    EXPECT_EQ(after_trim(c.offered, &shown), c.left);
    EXPECT_EQ(shown, !c.left.empty());
  }
}

TEST(WebMenu, NavigationStaysOnThePageShown) {
  const char* page = "tramsel://localhost/index.html";
  struct Case {
    const char *shown, *target;
    bool stays;
  };
  const Case cases[] = {
      {"", page, true},  // the first load
      {page, page, true},
      {page, "tramsel://localhost/index.html#intro-1", true},
      {"tramsel://localhost/index.html#a", "tramsel://localhost/index.html?x=1#b", true},
      // A link to a file beside the page, or to another page of the same origin.
      {page, "tramsel://localhost/docs/b.md", false},
      {page, "tramsel://localhost/", false},
      {page, "tramsel://localhost/index.htmlx", false},
      {"tramsel://localhost/", "tramsel://localhost/#top", true},
  };
  for (const auto& c : cases) EXPECT_EQ(stays_on_page(c.shown, c.target), c.stays) << c.shown << " -> " << c.target;
}

}  // namespace
}  // namespace tramsel::platform::webmenu

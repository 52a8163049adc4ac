#pragma once

#include "shell/shortcuts/shortcut_scope.h"

#include <vector>

namespace kw {

// The seven scopes of the window command table. Every host lists global
// first and at most one of the page scopes (all priority 20) after it.
struct WindowShortcutScopes {
  static ShortcutScope global();
  static ShortcutScope chart();
  static ShortcutScope resourceManagement();
  static ShortcutScope page();
  static ShortcutScope myBlueprint();
  static ShortcutScope marketPrice();
  static ShortcutScope blueprintToolbar();

  // {global, scope}: the scopes of a page's host.
  static std::vector<ShortcutScope> withGlobal(const ShortcutScope& scope);
};

}  // namespace kw

#pragma once

#include <functional>

namespace kw {

// What the app bar's right-hand buttons open. The message centre, the user
// panel, the login window and the settings window come with their own
// screens; until then an empty hook does nothing.
struct AppBarHooks {
  std::function<void()> openMessageCentre{};
  std::function<void()> openLoginWindow{};
  std::function<void()> toggleUserPanel{};
  std::function<void()> openSettingsWindow{};
};

}  // namespace kw

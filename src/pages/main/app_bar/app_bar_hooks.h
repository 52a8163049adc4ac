#pragma once

#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "pages/window/login/login_dialog.h"
#include "pages/window/settings/settings_dialog.h"

#include <QWidget>

#include <functional>

namespace kw {

// What the app bar's right-hand buttons open. Empty message-centre and
// user-panel hooks mean the bar's own dropdowns.
struct AppBarHooks {
  std::function<void()> openMessageCentre{};
  // The login window over the main window.
  std::function<void()> openLoginWindow = [] {
    spawn(LoginDialog::show(qobject_cast<QWidget*>(ServiceRegistry::instance().navigatorContext())));
  };
  std::function<void()> toggleUserPanel{};
  // One settings window, on its first tab.
  std::function<void()> openSettingsWindow = [] { spawn(SettingsDialog::openWindow()); };
};

}  // namespace kw

#pragma once

#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "pages/window/login/login_dialog.h"

#include <QWidget>

#include <functional>

namespace kw {

// What the app bar's right-hand buttons open. The login window is there;
// the message centre, the user panel and the settings window come with their
// own screens, and until then their empty hooks do nothing.
struct AppBarHooks {
  std::function<void()> openMessageCentre{};
  // The login window over the main window.
  std::function<void()> openLoginWindow = [] {
    spawn(LoginDialog::show(qobject_cast<QWidget*>(ServiceRegistry::instance().navigatorContext())));
  };
  std::function<void()> toggleUserPanel{};
  std::function<void()> openSettingsWindow{};
};

}  // namespace kw

#pragma once

#include "pages/window/backtest/back_test_standalone_page.h"
#include "pages/window/standalone_page_host.h"
#include "windowing/models/app_window_entry.h"

#include <QString>

namespace kw {

class BluePrintsDebugController;
class BluePrintsDebugPage;
class StrategyRunHost;
class WindowTitleBar;

// The debug window's scene page, built from the window's arguments. With a
// blueprint id, a symbol and the editor registered it uses the window's
// controller registered under BluePrintsDebugController::tagFor(window id),
// registering it first when no other page of the window has, and shows the
// debug page; otherwise only the title bar and the invalid-arguments text,
// and no controller. The controller is deleted when the last page that
// uses it goes.
class BluePrintsDebugStandalonePage : public StandalonePageHost {
  Q_OBJECT
 public:
  using Arguments = BackTestStandalonePage::Arguments;
  static constexpr double kMissingMargin = 1000;

  // An empty title shows the translated "blueprint_debug".
  BluePrintsDebugStandalonePage(Arguments arguments, const QString& title, QWidget* parent = nullptr);

  static BluePrintsDebugStandalonePage* fromEntry(const AppWindowEntry& entry, QWidget* parent = nullptr);
  // As the backtest window reads its arguments, but a missing margin is 1000.
  static Arguments argumentsOf(const Value& arguments);
  // How many live pages use the controller of a tag (0 for none).
  static int controllerRefCount(const QString& tag) { return controllerUseCount(tag); }

  const Arguments& arguments() const { return arguments_; }
  // Null on the invalid-arguments page.
  BluePrintsDebugController* controller() const { return controller_; }
  BluePrintsDebugPage* page() const { return page_; }
  WindowTitleBar* titleBar() const { return titleBar_; }

 private:
  void ensureControllerReady(StrategyRunHost& host);

  Arguments arguments_;
  BluePrintsDebugController* controller_ = nullptr;
  BluePrintsDebugPage* page_ = nullptr;
  WindowTitleBar* titleBar_ = nullptr;
};

}  // namespace kw

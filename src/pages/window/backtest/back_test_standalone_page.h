#pragma once

#include "pages/window/backtest/back_test_page.h"
#include "pages/window/backtest/controller/back_test_controller.h"
#include "pages/window/standalone_page_host.h"
#include "windowing/models/app_window_entry.h"

#include <QString>

#include <optional>

namespace kw {

class StrategyRunHost;
class WindowTitleBar;

// The backtest window's scene page, built from the window's arguments. With
// a blueprint id, a symbol and the editor registered it uses the window's
// controller registered under BackTestController::tagFor(window id),
// registering it first when no other page of the window has, and shows the
// backtest page; otherwise only the title bar and the invalid-arguments
// text, and no controller. The controller is deleted when the last page
// that uses it goes.
class BackTestStandalonePage : public StandalonePageHost {
  Q_OBJECT
 public:
  struct Arguments {
    BackTestLaunch launch;
    bool autoStart = false;

    bool valid() const { return !launch.blueprintId.isEmpty() && !launch.symbol.isEmpty(); }
    // What the window's controller is made with.
    BackTestControllerArgs controllerArgs() const;
  };

  BackTestStandalonePage(Arguments arguments, QString title, QWidget* parent = nullptr);

  static BackTestStandalonePage* fromEntry(const AppWindowEntry& entry, QWidget* parent = nullptr);
  // Texts trimmed (the symbol upper-cased, the market type "futures" and the
  // interval "15m" when missing), times truncated to whole milliseconds, the
  // capital 1000, the margin `missingMargin` (the capital when none) and the
  // leverage 10 when missing; values of another kind count as missing. Auto
  // start only for the truth value true.
  static Arguments argumentsOf(const Value& arguments, std::optional<double> missingMargin = std::nullopt);
  // How many live pages use the controller of a tag (0 for none).
  static int controllerRefCount(const QString& tag) { return controllerUseCount(tag); }

  const Arguments& arguments() const { return arguments_; }
  // Null on the invalid-arguments page.
  BackTestController* controller() const { return controller_; }
  BackTestPage* page() const { return page_; }
  WindowTitleBar* titleBar() const { return titleBar_; }

 private:
  void ensureControllerReady(StrategyRunHost& host);

  Arguments arguments_;
  BackTestController* controller_ = nullptr;
  BackTestPage* page_ = nullptr;
  WindowTitleBar* titleBar_ = nullptr;
};

}  // namespace kw

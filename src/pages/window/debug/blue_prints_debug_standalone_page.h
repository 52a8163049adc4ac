#pragma once

#include "pages/window/backtest/strategy_run_standalone_page.h"
#include "windowing/models/app_window_entry.h"

#include <QString>

namespace kw {

class BluePrintsDebugController;
class BluePrintsDebugPage;

// The debug window's scene page: the debug page over the window's
// controller (BluePrintsDebugController::tagFor(window id)), or the
// invalid-arguments page.
class BluePrintsDebugStandalonePage : public StrategyRunStandalonePage {
  Q_OBJECT
 public:
  static constexpr double kMissingMargin = 1000;

  // An empty title shows the translated "blueprint_debug".
  BluePrintsDebugStandalonePage(Arguments arguments, const QString& title, QWidget* parent = nullptr);

  static BluePrintsDebugStandalonePage* fromEntry(const AppWindowEntry& entry, QWidget* parent = nullptr);
  // The run windows' reading, with a missing margin reading 1000.
  static Arguments argumentsOf(const Value& arguments) {
    return StrategyRunStandalonePage::argumentsOf(arguments, kMissingMargin);
  }

  // Null on the invalid-arguments page.
  BluePrintsDebugController* controller() const { return controller_; }
  BluePrintsDebugPage* page() const { return page_; }

 private:
  BluePrintsDebugController* controller_ = nullptr;
  BluePrintsDebugPage* page_ = nullptr;
};

}  // namespace kw

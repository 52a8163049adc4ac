#pragma once

#include "pages/window/backtest/strategy_run_standalone_page.h"
#include "windowing/models/app_window_entry.h"

#include <QString>

namespace kw {

class BackTestController;
class BackTestPage;

// The backtest window's scene page: the backtest page over the window's
// controller (BackTestController::tagFor(window id)), or the
// invalid-arguments page.
class BackTestStandalonePage : public StrategyRunStandalonePage {
  Q_OBJECT
 public:
  BackTestStandalonePage(Arguments arguments, QString title, QWidget* parent = nullptr);

  static BackTestStandalonePage* fromEntry(const AppWindowEntry& entry, QWidget* parent = nullptr);
  // The run windows' reading, with a missing margin taking the capital.
  static Arguments argumentsOf(const Value& arguments) {
    return StrategyRunStandalonePage::argumentsOf(arguments, std::nullopt);
  }

  // Null on the invalid-arguments page.
  BackTestController* controller() const { return controller_; }
  BackTestPage* page() const { return page_; }

 private:
  BackTestController* controller_ = nullptr;
  BackTestPage* page_ = nullptr;
};

}  // namespace kw

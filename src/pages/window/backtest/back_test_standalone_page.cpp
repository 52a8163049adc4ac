#include "pages/window/backtest/back_test_standalone_page.h"

#include "pages/window/backtest/back_test_page.h"
#include "pages/window/backtest/controller/back_test_controller.h"

namespace kw {

BackTestStandalonePage* BackTestStandalonePage::fromEntry(const AppWindowEntry& entry, QWidget* parent) {
  return new BackTestStandalonePage(argumentsOf(entry.arguments()), entry.title(), parent);
}

BackTestStandalonePage::BackTestStandalonePage(Arguments arguments, QString title, QWidget* parent)
    : StrategyRunStandalonePage(std::move(arguments), std::move(title), QStringLiteral("backTestStandalonePage"),
                                parent) {
  showRunPage(QStringLiteral("backtest_window_invalid_params"), QStringLiteral("backTest"), controller_, page_);
}

}  // namespace kw

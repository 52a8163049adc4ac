#include "pages/window/backtest/back_test_standalone_page.h"

namespace kw {

BackTestStandalonePage* BackTestStandalonePage::fromEntry(const AppWindowEntry& entry, QWidget* parent) {
  return new BackTestStandalonePage(entry.title(), parent);
}

}  // namespace kw

#pragma once
// A backtest controller over the fake editor, and a shown window to put
// the views in.

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "kit/widgets/kit_test_support.h"
#include "pages/window/backtest/controller/back_test_controller.h"
#include "pages/window/backtest/fake_strategy_run_host.h"
#include "support/scoped_locale.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kw::test {

// Puts view alone in window at size and shows it.
template <class W>
W* showAlone(QWidget& window, W* view, QSize size) {
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  window.resize(size);
  window.show();
  testing::pumpEvents(3);
  return view;
}

class BackTestViewTest : public ::testing::Test {
 protected:
  void SetUp() override { Translation::ensureRegistered(); }

  // Puts view alone in the window at size and shows it.
  template <class W>
  W* shown(W* view, QSize size) {
    return showAlone(window, view, size);
  }

  static BackTestControllerArgs args() {
    BackTestControllerArgs a;
    a.blueprintId = QStringLiteral("bp-1");
    a.blueprintName = QStringLiteral("Trend");
    a.symbol = QStringLiteral("BTCUSDT");
    a.marketType = QStringLiteral("futures");
    a.interval = QStringLiteral("15m");
    return a;
  }

  ScopedLocale locale{kLocaleEnUs};
  ScopedManualTime time;
  FakeStrategyRunHost host;
  BackTestController controller{args(), host};
  QWidget window;
};

}  // namespace kw::test

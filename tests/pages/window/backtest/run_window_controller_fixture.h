#pragma once
// A run window's controller (backtest or debug) over the stand-in editor on
// manual time, with recorded alerts and the window's blueprint in the
// workspace.
#include "pages/window/backtest/controller/back_test_controller.h"
#include "pages/window/backtest/fake_strategy_run_host.h"
#include "support/recorded_alerts.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace kw::test {

inline const QString kRunWindowBlueprint = QStringLiteral("bp");

template <class Controller, class Host = FakeStrategyRunHost>
class RunWindowControllerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    AppAlertDialog::installPresenter(alerts);
    host.documents[kRunWindowBlueprint] =
        BlueprintDocument::create({.id = kRunWindowBlueprint, .name = QStringLiteral("Plan")});
  }
  void TearDown() override {
    if (controller && !controller->isClosed()) controller->onClose();
    time->advance(1000);
    controller.reset();
    // A replay the test left running ends now, so its launch (for a window
    // that is gone) does not stay suspended past the program's end.
    for (const auto& replay : host.replays) replay->done.complete();
    AppAlertDialog::installPresenter(nullptr);
  }

  // Symbol, market, contract mode, interval, range 1000..3000, capital
  // 1000, margin 500, leverage 5.
  static BackTestControllerArgs defaultArgs() {
    return {kRunWindowBlueprint, QStringLiteral("Plan"), QStringLiteral(" ethusdt "), QStringLiteral("futures"),
            QStringLiteral("USDT"), QStringLiteral("1h"), 1000, 3000, 1000, 500, 5};
  }
  // A new window (an open one is closed first), initialised, its page built.
  Controller& make(BackTestControllerArgs args = defaultArgs()) {
    if (controller && !controller->isClosed()) controller->onClose();
    controller = std::make_unique<Controller>(std::move(args), host);
    controller->onInit();
    controller->setWindowContext(&window);
    return *controller;
  }
  QStringList alertMessages() const {
    QStringList out;
    for (const auto& shown : alerts->shown) out << shown.alert.message;
    return out;
  }

  ScopedManualTime time;
  Host host;
  std::shared_ptr<RecordedAlerts> alerts = std::make_shared<RecordedAlerts>();
  QObject window;
  std::unique_ptr<Controller> controller;
};

}  // namespace kw::test

#pragma once

#include "common/models/chart_window_model.h"
#include "common/utils/app_alert_dialog.h"
#include "common/shortcuts/command_service.h"
#include "common/shortcuts/shortcut_service.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "pages/window/shortcuts/chart_window_shortcut_port.h"
#include "pages/window/shortcuts/blueprint_toolbar_shortcut_bridge.h"
#include "pages/window/shortcuts/futures_position_shortcut_bridge.h"
#include "pages/window/shortcuts/market_price_shortcut_bridge.h"
#include "pages/window/shortcuts/my_blueprint_shortcut_bridge.h"
#include "pages/window/shortcuts/resource_management_shortcut_bridge.h"
#include "pages/window/shortcuts/window_shortcuts.h"
#include "windowing/models/app_window_entry.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kw::testing {

// A chart that counts what the shortcuts asked of it.
class StandInChart : public ChartWindowModel {
 public:
  explicit StandInChart(QString symbol = QStringLiteral("BTCUSDT"), QString type = QStringLiteral("Futures"))
      : symbol_(std::move(symbol)), type_(std::move(type)) {
    indicators_.assign({ChartIndicator{QStringLiteral("MARenderer"), QStringLiteral("MA")}});
  }

  QString symbol() const override { return symbol_; }
  QString prefix() const override { return QStringLiteral("BTC"); }
  QString suffix() const override { return QStringLiteral("USDT"); }
  QString interval() const override { return QStringLiteral("15m"); }
  QString type() const override { return type_; }
  std::optional<QString> mode() const override { return QStringLiteral("USDT"); }
  ObservableValue<double>& lastPrice() override { return lastPrice_; }
  ObservableValue<ChartPointerMode>& pointerMode() override { return pointerMode_; }
  ObservableValue<QString>& activeToolName() override { return activeToolName_; }
  ObservableList<ChartIndicator>& indicators() override { return indicators_; }
  void zoomIn(double factor) override { scale *= factor; }
  void zoomOut(double factor) override { scale *= factor; }
  void resetToEnd() override { ++resetsToEnd; }
  void armMeasureTool() override { measuring = true; }
  void clearTool() override { measuring = false; }
  void clearDrawings() override { ++drawingClears; }
  QObject* chartBoundary() const override { return nullptr; }
  void toggleQuickTrade() override { ++quickTradeToggles; }
  void toggleGrid() override { ++gridToggles; }
  void toggleTradeLines() override { ++tradeLineToggles; }
  // The candle feed is not what the shortcuts drive.
  ObservableValue<KLineSeries>& klines() override { return klines_; }
  KlineHistoryLoad& klineHistory() override { return klineHistory_; }
  ObservableValue<bool>& loading() override { return loading_; }
  ObservableValue<bool>& minimized() override { return minimized_; }
  JovChartController& chartController() override { return chartController_; }

  double scale = 1.0;
  bool measuring = false;
  int resetsToEnd = 0;
  int drawingClears = 0;
  int quickTradeToggles = 0;
  int gridToggles = 0;
  int tradeLineToggles = 0;

 private:
  QString symbol_;
  QString type_;
  ObservableValue<double> lastPrice_{64000.5};
  ObservableValue<ChartPointerMode> pointerMode_{ChartPointerMode::crosshair};
  ObservableValue<QString> activeToolName_;
  ObservableList<ChartIndicator> indicators_;
  ObservableValue<KLineSeries> klines_;
  KlineHistoryLoad klineHistory_;
  ObservableValue<bool> loading_{false};
  ObservableValue<bool> minimized_{false};
  JovChartController chartController_;
};

// What a detached chart window registers for the shortcuts.
class StandInChartWindowPort : public ChartWindowShortcutPort {
 public:
  explicit StandInChartWindowPort(StandInChart& chart) : chart_(&chart) {}
  ChartWindowModel& chart() override { return *chart_; }
  QCoro::Task<void> refreshChartData() override {
    ++refreshes;
    if (failRefresh) throw Error(QStringLiteral("candle reload failed"));
    co_return;
  }
  int refreshes = 0;
  bool failRefresh = false;

 private:
  StandInChart* chart_;
};

inline AppWindowEntry windowEntry(const QString& id, AppWindowSceneType scene) {
  return AppWindowEntry(id, scene, QStringLiteral("title"), Value::map(), AppWindowLifecycleState::attached, 7);
}

inline Value argumentsFor(const AppWindowEntry& entry) {
  return Value::object({{QStringLiteral("windowEntry"), entry.toArgument()}});
}

// The errors that command runs report, as "context: text".
class ReportedErrors {
 public:
  ReportedErrors() {
    setFrameworkErrorHandler([this](const FrameworkErrorDetails& d) {
      lines.push_back(d.context + QStringLiteral(": ") + describeException(d.exception));
    });
  }
  ~ReportedErrors() { setFrameworkErrorHandler({}); }
  QStringList lines;
};

class RecordedAlerts : public AppAlertPresenter {
 public:
  QCoro::Task<void> present(QPointer<QObject> context, AppAlert alert) override {
    alerts.push_back({context.data(), alert});
    co_return;
  }
  struct Shown {
    QObject* context;
    AppAlert alert;
  };
  std::vector<Shown> alerts;
};

// Both services registered and filled with the window table; every bridge
// empty, as at start-up.
class WindowShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceRegistry::instance().reset();
    clearBridges();
    commands_ = &ServiceRegistry::instance().put(std::make_unique<CommandService>());
    shortcuts_ = &ServiceRegistry::instance().put(std::make_unique<ShortcutService>(AppShortcutPlatform::linux));
    registerWindowShortcuts();
  }
  void TearDown() override {
    ServiceRegistry::instance().reset();
    clearBridges();
  }

  static void clearBridges() {
    ResourceManagementShortcutBridge::setHandlers({});
    FuturesPositionShortcutBridge::setHandlers({});
    MyBlueprintShortcutBridge::setHandlers({});
    MarketPriceShortcutBridge::setHandlers({});
    BlueprintToolbarShortcutBridge::setHandlers({});
  }

  CommandService* commands_ = nullptr;
  ShortcutService* shortcuts_ = nullptr;
};

}  // namespace kw::testing

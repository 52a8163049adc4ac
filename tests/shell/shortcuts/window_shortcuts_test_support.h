#pragma once

#include "common/utils/app_support_paths.h"
#include "services/settings/config_service.h"
#include "trading/chart_window/chart_window_model.h"
#include "common/utils/app_alert_dialog.h"
#include "shell/shortcuts/command_service.h"
#include "shell/shortcuts/shortcut_service.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "jov_view_chart/core/drawing/drawing_object.h"
#include "jov_view_chart/core/drawing/measure_tool.h"
#include "pages/window/shortcuts/chart_window_shortcut_port.h"
#include "pages/window/shortcuts/blueprint_toolbar_shortcut_bridge.h"
#include "pages/window/shortcuts/futures_position_shortcut_bridge.h"
#include "pages/window/shortcuts/market_price_shortcut_bridge.h"
#include "pages/window/shortcuts/my_blueprint_shortcut_bridge.h"
#include "pages/window/shortcuts/resource_management_shortcut_bridge.h"
#include "pages/window/shortcuts/window_shortcuts.h"
#include "support/recorded_alerts.h"
#include "windowing/models/app_window_entry.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kw::testing {

using test::RecordedAlerts;

// A panel of the home board as the home screen makes it. Needs the
// settings service registered (ChartSettingsScope).
inline std::unique_ptr<ChartWindowModel> chartPanel(const QString& symbol = QStringLiteral("BTCUSDT"),
                                                    const QString& type = QStringLiteral("Futures")) {
  auto panel = std::make_unique<ChartWindowModel>(ChartWindowModelArgs{.symbol = symbol,
                                                                       .prefix = symbol.chopped(4),
                                                                       .suffix = QStringLiteral("USDT"),
                                                                       .type = type,
                                                                       .mode = QStringLiteral("USDT"),
                                                                       .interval = QStringLiteral("15m")});
  // Laid out over 100 candles, so zooming and scrolling take effect.
  panel->chartController().updateViewport(100, 800);
  return panel;
}

inline bool isMeasuring(ChartWindowModel& chart) {
  return std::dynamic_pointer_cast<MeasureTool>(chart.chartController().currentTool()) != nullptr;
}

// A drawing the user placed; the shortcuts never paint it.
class PlacedDrawing : public DrawingObject {
 public:
  void paint(QPainter&, const ToScreen&) override {}
  void paintSelection(QPainter&, const ToScreen&) override {}
};

// The settings service the chart panels read, writing its file into a
// scratch support folder.
class ChartSettingsScope {
 public:
  ChartSettingsScope() : root_(dir_.path()) {
    config = &ServiceRegistry::instance().put(std::make_unique<ConfigService>());
  }
  ConfigService* config = nullptr;

 private:
  QTemporaryDir dir_;
  ScopedAppSupportRoot root_;
};

// What a detached chart window registers for the shortcuts.
class StandInChartWindowPort : public ChartWindowShortcutPort {
 public:
  explicit StandInChartWindowPort(ChartWindowModel& chart) : chart_(&chart) {}
  ChartWindowModel& chart() override { return *chart_; }
  QCoro::Task<void> refreshChartData() override {
    ++refreshes;
    if (failRefresh) throw Error(QStringLiteral("candle reload failed"));
    co_return;
  }
  int refreshes = 0;
  bool failRefresh = false;

 private:
  ChartWindowModel* chart_;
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

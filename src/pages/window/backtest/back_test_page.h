#pragma once

#include "foundation/value.h"
#include "pages/window/backtest/strategy_run_page.h"
#include "windowing/models/app_window_open_request.h"
#include "windowing/models/app_window_scene_type.h"

#include <QCoro/QCoroTask>
#include <QSizeF>
#include <QString>

#include <functional>

namespace kw {

class BackTestChartArea;
class BackTestController;
class BackTestResultTabs;
class BackTestToolbar;
class StrategyRunChartStyleButtons;
class StrategyRunSettingsPanel;
class StrategyRunWorkspace;
class WindowChartStyleBar;

// What a backtest or debug replay window is opened with.
struct BackTestLaunch {
  QString blueprintId{};
  QString blueprintName{};
  QString contractMode{};
  qint64 endTimeMs = 0;
  QString interval{};
  QString marketType{};
  double initialCapital = 0;
  double leverage = 0;
  double margin = 0;
  qint64 startTimeMs = 0;
  QString symbol{};

  bool operator==(const BackTestLaunch&) const = default;

  // The window's arguments: the eleven values under their names, in the
  // order the window reads them, and "autoStart" true.
  Value toWindowArguments() const;
};

// The backtest window's page over its controller: the window bar, the run
// settings panel beside the chart, the toolbar and the result tabs. Its
// static members open the window; one backtest window is open at a time.
class BackTestPage : public StrategyRunPage {
  Q_OBJECT
 public:
  BackTestPage(BackTestController& controller, std::function<void()> onClose, QWidget* parent = nullptr);
  ~BackTestPage() override;

  BackTestController& controller() const { return controller_; }

  static constexpr int kChartTabsGap = 10;
  static constexpr int kChartStretch = 5;
  static constexpr int kTabsStretch = 4;

  // The window bar's title: the blueprint name and the symbol the window
  // was opened with, joined by " · ".
  static QString windowTitle(const BackTestController& controller);
  // The candle-style buttons the toolbar places.
  static StrategyRunChartStyleButtons* buildChartStyleDropdown(BackTestController& controller,
                                                               QWidget* parent = nullptr);

  WindowChartStyleBar* windowBar() const { return windowBar_; }
  BackTestToolbar* toolbar() const { return toolbar_; }
  StrategyRunWorkspace* workspace() const { return workspace_; }
  StrategyRunSettingsPanel* parametersPanel() const { return parameters_; }
  BackTestChartArea* chartArea() const { return chartArea_; }
  BackTestResultTabs* resultTabs() const { return tabs_; }

  static constexpr QSizeF kMinSize{980, 680};
  static constexpr QSizeF kInitialSize{1360, 860};

  static AppWindowOpenRequest windowRequest(const BackTestLaunch& launch);
  // Closes the open backtest windows, then opens one that starts its run at
  // once. Throws kw::Error when the window manager is not registered.
  static QCoro::Task<void> openWindow(BackTestLaunch launch);
  // Closes every open backtest window, one after another; nothing without
  // the window manager.
  static QCoro::Task<void> closeOpenWindows();

 private:
  BackTestController& controller_;
  WindowChartStyleBar* windowBar_ = nullptr;
  BackTestToolbar* toolbar_ = nullptr;
  StrategyRunWorkspace* workspace_ = nullptr;
  StrategyRunSettingsPanel* parameters_ = nullptr;
  BackTestChartArea* chartArea_ = nullptr;
  BackTestResultTabs* tabs_ = nullptr;
};

namespace detail {

// A regular, resizable window of the scene with the translated title, its
// sizes, the launch's arguments, and its own title bar in dark grey.
AppWindowOpenRequest strategyRunWindowRequest(AppWindowSceneType scene, const QString& titleKey, QSizeF minSize,
                                              QSizeF initialSize, const BackTestLaunch& launch);
// Closes every open window of the scene, each close awaited.
QCoro::Task<void> closeWindowsOfScene(AppWindowSceneType scene);
// Replaces the open windows of the request's scene by the request's window;
// throws kw::Error with the translated `notRegisteredKey` without a manager.
QCoro::Task<void> openReplacingWindowsOfScene(AppWindowOpenRequest request, QString notRegisteredKey);

}  // namespace detail

}  // namespace kw

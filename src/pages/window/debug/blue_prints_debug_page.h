#pragma once

#include "pages/window/backtest/back_test_page.h"

#include <QCoro/QCoroTask>
#include <QSizeF>

#include <functional>

namespace kw {

class BluePrintsDebugChartArea;
class BluePrintsDebugController;
class BluePrintsDebugTabContent;
class BluePrintsDebugTabStrip;
class BluePrintsDebugTimelineRuler;
class BluePrintsDebugToolbar;

// The debug replay window's page over its controller: the window bar, the
// toolbar, and the workspace with the run settings beside the content
// column (the chart over the timeline ruler, the panel tabs and the active
// panel). It keeps no state of its own. Its static members open the
// window; one debug window is open at a time.
class BluePrintsDebugPage : public StrategyRunPage {
  Q_OBJECT
 public:
  static constexpr int kChartStretch = 5;
  static constexpr int kTabsStretch = 4;
  static constexpr QSizeF kMinSize{1080, 700};
  static constexpr QSizeF kInitialSize{1500, 920};

  BluePrintsDebugPage(BluePrintsDebugController& controller, std::function<void()> onClose, QWidget* parent = nullptr);
  ~BluePrintsDebugPage() override;

  BluePrintsDebugController& controller() const { return controller_; }

  // The window bar's title: the blueprint name and the symbol the window
  // was opened with, joined by " · ".
  static QString windowTitle(const BluePrintsDebugController& controller);
  // The candle-style buttons the toolbar places.
  static StrategyRunChartStyleButtons* buildChartStyleActions(BluePrintsDebugController& controller,
                                                              QWidget* parent = nullptr);

  WindowChartStyleBar* windowBar() const { return windowBar_; }
  BluePrintsDebugToolbar* toolbar() const { return toolbar_; }
  StrategyRunWorkspace* workspace() const { return workspace_; }
  StrategyRunSettingsPanel* parametersPanel() const { return parameters_; }
  BluePrintsDebugChartArea* chartArea() const { return chartArea_; }
  BluePrintsDebugTimelineRuler* timelineRuler() const { return ruler_; }
  BluePrintsDebugTabStrip* tabStrip() const { return tabStrip_; }
  BluePrintsDebugTabContent* tabContent() const { return tabContent_; }

  static AppWindowOpenRequest windowRequest(const BackTestLaunch& launch);
  // Closes the open debug windows, then opens one that starts its run at
  // once. Throws kw::Error when the window manager is not registered.
  static QCoro::Task<void> openWindow(BackTestLaunch launch);

 private:
  QWidget* buildDebugContent();

  BluePrintsDebugController& controller_;
  WindowChartStyleBar* windowBar_ = nullptr;
  BluePrintsDebugToolbar* toolbar_ = nullptr;
  StrategyRunWorkspace* workspace_ = nullptr;
  StrategyRunSettingsPanel* parameters_ = nullptr;
  BluePrintsDebugChartArea* chartArea_ = nullptr;
  BluePrintsDebugTimelineRuler* ruler_ = nullptr;
  BluePrintsDebugTabStrip* tabStrip_ = nullptr;
  BluePrintsDebugTabContent* tabContent_ = nullptr;
};

}  // namespace kw

#pragma once

#include "foundation/observable.h"
#include "jov_view_chart/core/jov_trade_line.h"
#include "jov_view_chart/widget/jov_chart_widget_options.h"

#include <QCoro/QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace kw {

class BlueprintTradeMountDropTarget;
class ButtonWidget;
class ChartHistoryLoadingBadge;
class ChartMountedBlueprintBadge;
class ChartToolsBarCore;
class ChartWindowChartView;
class ChartWindowController;
class ChartWindowCustomBar;
class ChartWindowModel;
class ContextMenuHost;
struct ChartToolsBarContext;

// What the page reads of its chart window and what its controls call. The
// model and the interval belong to the window and outlive the page; an
// absent action makes its control do nothing.
struct ChartWindowViewBinding {
  ChartWindowModel* model = nullptr;
  // The window's interval; it may change while the page lives.
  ObservableValue<QString>* interval = nullptr;
  std::function<void()> refreshChartData{};
  // Prepends the page of candles before the oldest one.
  std::function<QCoro::Task<void>()> loadMoreHistory{};
  std::function<void(const QString&)> changeInterval{};
  // Told the window body on every build: the window's dialogs open over it.
  std::function<void(QWidget*)> setViewContext{};
  // The chart's trade-line drops and close marks; absent: the model's own.
  std::function<void(const JovTradeLineChangeDetails&)> commitTradeLine{};
  std::function<void(const JovTradeLineRemoveDetails&)> removeTradeLine{};

  // The binding over a chart window's controller.
  static ChartWindowViewBinding of(ChartWindowController& controller);
};

struct ChartWindowViewOptions {
  // The title bar's name when the chart has neither prefix nor suffix.
  QString title{};
  // Closes the window (the window manager's close).
  std::function<void()> onClose{};
};

// The screen of a detached chart window: its own title bar, the chart tools
// bar, a divider and the chart area with its right-click menu. The chart
// area shows the symbol over a loading bar while the first page loads, a
// "no candlestick data" notice with a refresh button when there are no
// candles, else the chart. Quick buy and sell, like the toolbar's and the
// menu's new order, open the order window; the chart's depth button and
// the menu's depth row open the depth window.
class ChartWindowView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRefreshWidth = 72;
  static constexpr int kRefreshHeight = 30;
  static constexpr int kLoadingBarWidth = 300;

  ChartWindowView(ChartWindowViewBinding binding, ChartWindowViewOptions options, QWidget* parent = nullptr);
  ~ChartWindowView() override;

  // The page of the controller registered under tag; null when none is.
  static ChartWindowView* forTag(const QString& tag, ChartWindowViewOptions options, QWidget* parent = nullptr);

  ChartWindowCustomBar* titleBar() const { return titleBar_; }
  // In the title bar: the blueprint mounted on this chart.
  ChartMountedBlueprintBadge* mountBadge() const { return mountBadge_; }
  ChartToolsBarCore* toolsBar() const { return toolsBar_; }
  ContextMenuHost* menuHost() const { return menuHost_; }
  QWidget* body() const { return body_; }
  ChartWindowChartView* chartView() const { return chartView_; }
  QWidget* loadingView() const { return loadingView_; }
  QWidget* emptyView() const { return emptyView_; }
  ButtonWidget* refreshButton() const { return refreshButton_; }
  // The one of the three that shows now.
  QWidget* currentChartAreaView() const;
  ChartHistoryLoadingBadge* historyBadge() const;
  // Around the chart area: a blueprint dropped there mounts on this chart.
  BlueprintTradeMountDropTarget* dropTarget() const { return dropTarget_; }

  // The right-click menu at a global position; nothing without the host.
  void showChartContextMenu(QPoint globalPosition);
  // A fresh context for the tools bar.
  std::optional<ChartToolsBarContext> toolsBarContext();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildBody();
  QWidget* buildChartArea();
  void decorateChart(JovChartWidgetOptions& options);
  void syncChartArea();
  void syncInterval();
  void syncDropTarget();
  void watchPresses(QWidget* root);
  QString interval() const;
  void openCreateOrder();
  void openDepth();
  void openMountBlueprint();
  void saveImage();

  ChartWindowViewBinding binding_;
  ChartWindowViewOptions options_;
  ChartWindowModel& model_;
  ChartWindowCustomBar* titleBar_ = nullptr;
  ChartMountedBlueprintBadge* mountBadge_ = nullptr;
  QWidget* body_ = nullptr;
  ChartToolsBarCore* toolsBar_ = nullptr;
  ContextMenuHost* menuHost_ = nullptr;
  QStackedLayout* areaStack_ = nullptr;
  QWidget* loadingView_ = nullptr;
  QWidget* emptyView_ = nullptr;
  ButtonWidget* refreshButton_ = nullptr;
  ChartWindowChartView* chartView_ = nullptr;
  QWidget* dropHolder_ = nullptr;
  BlueprintTradeMountDropTarget* dropTarget_ = nullptr;
  // The chart's top bar takes it over; it goes with the chart.
  QPointer<QWidget> topRightOverlay_;
  QPointer<ChartHistoryLoadingBadge> historyBadge_;
  Lifetime lifetime_;
};

}  // namespace kw

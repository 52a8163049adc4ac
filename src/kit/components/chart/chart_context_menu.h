#pragma once

#include "common/models/chart_indicator.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/observable.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "kit/components/chart/chart_panel.h"
#include "kit/components/chart_indicator_option.h"
#include "kit/widgets/menus/context_menu_item.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kw {

class ContextMenuHost;

// What a detached chart window hands its menu: the values the rows show and
// the window's own actions. An absent action makes its row do nothing.
struct StandaloneChartMenuArgs {
  ContextMenuHost* host = nullptr;  // none: no menu
  QString symbol{};
  QString marketType{};
  QString prefix{};
  QString suffix{};
  QString mode{};
  bool showTradeLines = false;
  bool showGrid = true;
  std::function<void()> openDepth{};
  std::function<void()> mountBlueprint{};
  std::function<void()> toggleQuickTrade{};
  std::function<void()> refresh{};
  std::function<void()> toggleGrid{};
  std::function<void()> toggleTradeLines{};
  std::function<void()> zoomIn{};
  std::function<void()> zoomOut{};
  std::function<void()> scrollToEnd{};
  std::function<void()> saveImage{};
  std::function<void(const QString&)> selectInterval{};
  std::function<void(ChartStyle)> selectChartStyle{};
};

// The chart's right-click menu and the image export it shares with the
// keyboard. It keeps no state: every call reads the values it is given.
class ChartContextMenuService {
 public:
  // The sixteen-row menu of a home-board panel, acting on it through its
  // actions; does nothing without a host.
  static void showForChart(QPoint globalPosition, ContextMenuHost* host, ChartPanel panel);
  // The same menu for a detached chart window, acting through its actions.
  // indicators is the window's list; currentPrice goes to the order window.
  static void showForStandaloneChart(ChartStyle chartStyle, QObject* windowContext,
                                     ObservableValue<double>* currentPrice, QPoint globalPosition,
                                     ObservableList<ChartIndicator>& indicators, const QString& interval,
                                     StandaloneChartMenuArgs args);

  // The rows those menus open with, built from the current values.
  static std::vector<ContextMenuItem> boardMenuItems(ChartPanel panel);
  static std::vector<ContextMenuItem> standaloneMenuItems(ChartStyle chartStyle, QObject* windowContext,
                                                          ObservableValue<double>* currentPrice,
                                                          ObservableList<ChartIndicator>& indicators,
                                                          const QString& interval, StandaloneChartMenuArgs args);

  // Saves what the chart layer shows as a PNG in a folder the user picks.
  // captureElement is the widget under the chart's capture key (may be
  // null). Completes once the file is written, the choice was cancelled or
  // an alert was shown; it never fails towards the caller.
  static QCoro::Task<void> saveChartAsImageByContext(QObject* captureElement, QString symbol);

  // "chart_" + the symbol with every character other than A-Z, a-z, 0-9,
  // "_" and "-" made "_" + "_" + epochMs + ".png". The sanitising is what
  // keeps the file inside the chosen folder.
  static QString chartImageFileName(const QString& symbol, qint64 epochMs);

  // What the menu and the home toolbar do to a board panel alike.
  // The order window for the panel's symbol in the navigation context;
  // nothing without one. The caller does not wait for the window.
  static void openCreateOrder(const ChartPanelState& panel);
  // Adds or removes one indicator; a fifth shows the limit warning.
  static void togglePanelIndicator(const ChartPanelState& panel, const ChartIndicatorOption& option);
  // Where the alerts and the indicator picker open: the navigation context,
  // else the overlay context; none when neither exists.
  static QObject* alertContext();

 private:
  static QCoro::Task<void> saveChartAsImage(const ChartPanelState& panel);
  // The "max_four_indicators" warning of every indicator toggle here.
  static void fourIndicatorLimit();
  // The command's shortcut label within the chart scope; empty when none.
  static QString chartShortcutLabel(const QString& commandId);
  // Shown in alertContext(); nothing without one.
  static void showAlertDialog(const QString& messageKey, AppAlertType type, std::optional<QString> title = {});
};

}  // namespace kw

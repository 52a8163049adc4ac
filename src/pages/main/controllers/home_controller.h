#pragma once

#include "common/models/order_models.h"
#include "trading/presentation/home_chart_presentation.h"
#include "foundation/value.h"
#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "jov_view_chart/core/chart_pointer_mode.h"
#include "jov_view_chart/core/k_line_entity.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kw {

class ChartWindowModel;
struct KlineHistoryResult;
struct TradeLineEntity;

enum class ChartWindowArrangeMode { grid, columnQueue };

// What the board's charts ask of the market data: candle history and the
// reference-counted candle streams. Each member left empty reaches the
// registered service at the call (StreamService, WebSocketStreamService,
// BlueprintLiveRuntimeManager); tests replace them.
struct HomeChartFeeds {
  // Candles before `endTime` (oldest first); may throw.
  std::function<QCoro::Task<std::vector<KLineEntity>>(QString symbol, QString interval, QString mode,
                                                      QString marketType, std::optional<qint64> endTime)>
      fetchKline;
  std::function<void(const QString& symbol, const QString& interval)> subscribeKline;
  std::function<void(const QString& symbol, const QString& interval)> unsubscribeKline;
  // Merges the realtime candles the hub kept aside during a history load.
  std::function<void(ChartWindowModel& chart)> flushPendingRealtimeKlines;
  // True when a running strategy took the chart's stream reference over.
  std::function<bool(const QString& symbol, const QString& interval, const QString& marketType)>
      retainIfStrategyRunning;
};

// The home tab's controller: the chart panels of the board (stacking order,
// activity, minimise, maximise and arrange requests), their candle history
// and streams, the default charts of the market mode, and the board's side
// of the presentation bridge. Everything runs on the UI event loop; every
// step after an await first checks that its chart is still on the board.
class HomeController : public Service {
 public:
  using ChartPtr = std::shared_ptr<ChartWindowModel>;

  // A new chart's size on the board.
  static constexpr double kDefaultChartWidth = 560;
  static constexpr double kDefaultChartHeight = 360;

  explicit HomeController(HomeChartFeeds feeds = {});
  ~HomeController() override;
  static HomeController& to() { return find<HomeController>(); }

  // Registers the bridge callbacks and follows the chart settings.
  void onInit() override;
  // After the first frame of the home tab: the default charts.
  void onReady();
  void onClose() override;

  // ---- Pane sizes of the home page --------------------------------------
  ObservableValue<double> topHeightFraction{0.8};
  ObservableValue<double> leftPaneWidth{320};
  ObservableValue<double> marketPaneFraction{0.5};
  ObservableValue<bool> isHorizontalDragging{false};
  ObservableValue<bool> isVerticalDragging{false};
  ObservableValue<bool> isMarketDragging{false};
  ObservableValue<double> dividerHandleSize{5};
  ObservableValue<double> dividerLineWidth{1};
  ObservableValue<double> minTopHeight{120};
  ObservableValue<double> minBottomHeight{120};
  ObservableValue<double> minLeftWidth{150};
  ObservableValue<double> minRightWidth{220};
  ObservableValue<double> minMarketPaneHeight{250};
  ObservableValue<double> minResourcePaneHeight{120};

  // The bounds a divider may move within, from the space measured now.
  struct DividerBounds {
    double lower = 0;
    double upper = 0;
  };
  // Of the left column's width (pixels) within a usable width W.
  DividerBounds columnBounds(double usableWidth) const;
  // Of the chart area's share of the right column's usable height.
  DividerBounds rightColumnBounds(double usableHeight) const;
  // Of the market list's share of the left column's height; `resourceMin`
  // the resource tree's minimum share.
  DividerBounds leftColumnBounds(double height, double* resourceMin) const;
  // The column divider moved by dx: leftPaneWidth stays within its bounds.
  void updateLeftWidthFraction(double dx, double usableWidth);
  void updateTopHeightFraction(double dy, double usableHeight, double lower, double upper);
  // The first layout leaves 350 pixels to the resource tree; afterwards the
  // stored (or dragged) share, within bounds.
  double resolveMarketPaneFraction(double height, double lower, double resourceMin);
  void updateMarketPaneFraction(double dy, double height, double lower, double resourceMin);
  void setVerticalDragging(bool dragging) { isVerticalDragging.set(dragging); }
  void setHorizontalDragging(bool dragging) { isHorizontalDragging.set(dragging); }
  void setMarketDragging(bool dragging) { isMarketDragging.set(dragging); }

  // ---- The board ----------------------------------------------------------
  // List order is the panels' stacking order (last above) and the tabs'
  // order; the board draws the active chart above all.
  ObservableList<ChartPtr> chartWindows;
  ObservableValue<qint64> arrangeRequestVersion{0};
  ObservableValue<ChartWindowArrangeMode> arrangeMode{ChartWindowArrangeMode::grid};
  ObservableValue<QString> activeChartWindowKey;
  ObservableValue<bool> isChartMaximized{false};
  ObservableValue<qint64> minimizeRequestVersion{0};
  ObservableValue<QString> minimizeRequestKey;
  ObservableValue<qint64> restoreRequestVersion{0};
  ObservableValue<QString> restoreRequestKey;
  ObservableValue<ChartPointerMode> pointerMode;

  // SYMBOL|PREFIX|SUFFIX|TYPE|MODE|interval|extra: the identity of a chart
  // on the home screen. The interval is lower-cased except "1M" (a month,
  // not a minute); the tag is no part of it.
  static QString windowKey(const QString& symbol, const QString& prefix, const QString& suffix, const QString& type,
                           const std::optional<QString>& mode, const QString& interval,
                           const std::optional<QString>& extra);
  QString chartWindowKey(const ChartWindowModel& chart) const;
  bool isChartWindowActive(const ChartWindowModel& chart) const;
  // Any text is kept; a key of no chart leaves none active. Leaving a chart
  // disarms its brush or highlighter.
  void setActiveChartWindowKey(const QString& key);
  // The tab strip's anchor key of a chart, made on first request.
  QString getChartNavItemKey(const QString& windowKey);
  // Offset of the n-th chart: a cascade wrapping after 8 across, 7 down.
  static QPointF defaultOffset(size_t existingCharts);

  using ChartIdentity = HomeChartOpenRequest;

  // Brings the chart of that key to the top, or opens it: history load and
  // stream subscription started, not awaited. A spot chart carries no mode;
  // an interval outside the exchange's table opens nothing (one line).
  void openChartWindow(ChartIdentity identity);
  void closeChartWindow(const ChartIdentity& identity);
  void minimizeChartWindow(const ChartWindowModel& chart);
  void restoreChartWindow(const ChartWindowModel& chart);
  void toggleChartMaximized() { isChartMaximized.set(!isChartMaximized.current()); }
  void restoreAllMaximized() { isChartMaximized.set(false); }
  void requestArrangeWindows();
  void requestColumnArrangeWindows();
  // Drops every chart (streams released, models disposed) and opens the
  // default charts of the market mode now set.
  QCoro::Task<void> resetChartsForMode();
  void syncPendingSpotOpenOrderTradeLineOverrides(const TradeLineEntity& row, std::optional<double> takeProfitPrice,
                                                  std::optional<double> stopLossPrice);

  // ---- Candle history -----------------------------------------------------
  // One history load; an older load's answer, arriving after a newer one
  // began, is dropped and leaves the newer one's loading state alone.
  QCoro::Task<void> refreshChartData(ChartWindowModel& chart, bool showLoading = true,
                                     bool preserveDataOnEmpty = false);
  // Older candles before the first one, prepended without moving the view.
  QCoro::Task<void> loadMoreHistory(ChartWindowModel& chart);
  // Replaces the chart by one at the new interval, keeping its place, size,
  // look, indicators, quick-trade values and trade lines.
  void changeChartInterval(const QString& interval, ChartWindowModel& chart);
  // Removes every indicator of the given kind from the chart.
  void removeChartIndicatorFromWidget(const QString& rendererType, ChartWindowModel& chart);

  // ---- Quick trade ----------------------------------------------------------
  // One market order for the chart's symbol, in quote currency, on the
  // logged-in account; one in flight per chart. Refusals and outcomes are
  // alerts; returns at once.
  void submitQuickTradeOrder(ChartWindowModel& chart, OrderSide side);
  bool isQuickTradeSubmitting(const QString& windowKey) const { return quickTradeSubmittingKeys_.contains(windowKey); }
  // The chart's amount when above 0, else 300 (futures) or 0.15 (spot).
  static double resolveQuickTradeAmount(const ChartWindowModel& chart);
  // The latest trade price of the side, else the last price, else the
  // newest close; 0 when none is above 0.
  static double resolveQuickTradeReferencePrice(ChartWindowModel& chart, OrderSide side);
  // Why the account cannot trade the chart's pair (translated), or none.
  static std::optional<QString> resolveQuickTradeDisableReason(const ChartWindowModel& chart, const Value& account);
  // The catalog row of the chart's pair on that exchange, tried under the
  // chart's mode, its quote and the quote's family, then no mode.
  static std::optional<Value> resolveSymbolMetaForQuickTrade(const ChartWindowModel& chart, const QString& platform);

  // The charts in board order, as the bridge hands them out.
  std::vector<ChartWindowModel*> chartWindowsSnapshot() const;

  // The exchange's own spelling of an interval of its table (as given,
  // else lower-cased); none when the table has neither.
  static std::optional<QString> resolveTableInterval(const QString& interval);
  // A default spot symbol's base and quote: the symbol catalog's, else the
  // common quotes, else the last four characters.
  static std::pair<QString, QString> splitDefaultSymbol(const QString& symbol, bool futures);

 private:
  class BridgePresentation;

  ChartPtr findChart(const QString& key) const;
  std::optional<size_t> indexOf(const ChartWindowModel& chart) const;
  bool isListed(const ChartWindowModel& chart) const { return indexOf(chart).has_value(); }
  ChartPtr makeChart(const ChartIdentity& identity, QPointF offset, QSizeF size) const;
  void startChart(const ChartPtr& chart);
  void releaseKlineStream(const ChartWindowModel& chart);
  void initDefaultChartsIfNeeded();
  void applyChartSettings();
  QCoro::Task<void> submitQuickTradeOrderInternal(ChartPtr chart, OrderSide side);
  QCoro::Task<KlineHistoryResult> fetchKline(ChartWindowModel& chart, std::optional<qint64> endTime,
                                             bool rethrowOnError);
  void subscribe(const QString& symbol, const QString& interval);
  void unsubscribe(const QString& symbol, const QString& interval);

  HomeChartFeeds feeds_;
  bool defaultChartsInitialized_ = false;
  bool marketPaneFractionInitialized_ = false;
  std::map<QString, QString> chartNavItemKeys_;
  quint64 nextNavItemKey_ = 1;
  std::set<QString> quickTradeSubmittingKeys_;
  // Quick orders showing the shared full-window mask: it goes when the last
  // of them ends.
  int quickTradeMaskUsers_ = 0;
  std::unique_ptr<BridgePresentation> presentation_;
  Lifetime bridgeRegistration_;
  Lifetime settingsSubscription_;
  // Ends with the controller; awaited fetches check it first.
  Lifetime lifetime_;
};

}  // namespace kw

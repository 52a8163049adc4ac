#pragma once

#include "common/models/agg_trade_payload.h"
#include "common/models/chart_indicator.h"
#include "common/models/k_line_series.h"
#include "common/models/kline_history_load.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/value.h"
#include "jov_view_chart/core/chart_pointer_mode.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/jov_trade_line.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "jov_view_chart/core/visuals/jov_visual_controller.h"
#include "services/market_data/chart_window_feed.h"
#include "trading/chart_window/back_test_chart_visual_scene_builder.h"
#include "trading/trade_lines/trade_line_entity.h"
#include "trading/trade_lines/trade_line_interaction_callbacks.h"
#include "trading/trade_lines/trade_line_pending_override_store.h"
#include "trading/trade_lines/trade_line_query.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

class ConfigService;

// The identity of a chart panel and its place on the board, fixed at
// construction: ChartWindowModel({.symbol = "BTCUSDT", .type = "Futures", ...}).
struct ChartWindowModelArgs {
  QString symbol{};  // as the creator passes it
  QString prefix{};  // base asset
  QString suffix{};  // quote asset
  QString type{};    // "Spot" or "Futures"; compared trimmed and upper-cased
  // The contract mode of a futures symbol; absent or empty for spot.
  std::optional<QString> mode{};
  // The creator's own value, carried unchanged.
  Value tag{};
  QString interval{};
  // More identity text of the creator (part of the board's panel key).
  std::optional<QString> extra{};
  QPointF position{};
  QSizeF size{};
  // The scope the trade-line work of this chart runs under: "home" for a
  // board panel, "window" for a detached chart window.
  QString tradeLineScope = QStringLiteral("home");
};

// Where a chart's trade-line work shows its loading view and its failures.
// A chart without them uses the main window's full mask and its show
// context's alerts.
struct ChartTradeLineDialogs {
  std::function<void(const QString& tip)> showLoading{};
  std::function<void()> hideLoading{};
  std::function<QCoro::Task<void>(QString message)> showError{};
};

// One chart panel of the home board: its identity, its candles and their
// hand-over from the realtime stream, the latest trade prices, the trade
// lines of the user's orders, a running strategy's scene, and the chart's
// controllers and options. The home screen creates and disposes it; the
// board and chart views, the window shortcuts and the market-data hub read
// and drive it. Everything runs on the UI thread.
//
// It needs ConfigService registered; the rest is used when registered. The
// market-data hub and the trading snapshot bridge are taken at construction
// (without the hub no trade prices arrive, without the bridge the lines are
// built once); the strategy scene source and the account service at every
// scene synchronisation (without a source no scene is shown); the
// trade-line coordinator at every hand-over (TradeLineInteractionCoordinator::current()).
class ChartWindowModel : public ChartWindowFeed {
 public:
  // Trade prices reach the view at most once per this many milliseconds.
  static constexpr qint64 kTradePriceFlushMs = 120;
  // A realtime merge keeps at most this many candles, the newest.
  static constexpr int kSeriesLimit = 1500;

  explicit ChartWindowModel(ChartWindowModelArgs args);
  ~ChartWindowModel() override;
  ChartWindowModel(const ChartWindowModel&) = delete;
  ChartWindowModel& operator=(const ChartWindowModel&) = delete;

  // ---- Identity -------------------------------------------------------------
  QString symbol() const override { return args_.symbol; }
  QString prefix() const { return args_.prefix; }
  QString suffix() const { return args_.suffix; }
  QString interval() const override { return args_.interval; }
  // A detached window switches its interval in place; a board panel is
  // replaced by a new model instead.
  void setInterval(QString interval) { args_.interval = std::move(interval); }
  const QString& tradeLineScope() const { return args_.tradeLineScope; }
  // "Spot" or "Futures".
  QString type() const override { return args_.type; }
  // The contract mode of a futures symbol; absent or empty for spot.
  std::optional<QString> mode() const { return args_.mode; }
  const Value& tag() const { return args_.tag; }
  std::optional<QString> extra() const { return args_.extra; }
  bool isFutures() const;

  // ---- Observable state -----------------------------------------------------
  ObservableValue<QPointF>& position() { return position_; }
  ObservableValue<QSizeF>& size() { return size_; }
  // Empty until the history has loaded.
  ObservableValue<KLineSeries>& klines() override { return klines_; }
  // The close of the newest candle; the order window starts from it.
  ObservableValue<double>& lastPrice() override { return lastPrice_; }
  ObservableValue<double>& quickTradeAmount() { return quickTradeAmount_; }
  ObservableValue<bool>& quickTradeEnabled() { return quickTradeEnabled_; }
  ObservableValue<bool>& showTradeLines() { return showTradeLines_; }
  ObservableValue<std::optional<QString>>& focusedTradeLineGroupKey() { return focusedTradeLineGroupKey_; }
  // Always at full opacity; displayTradeLines() dims them for the focus.
  ObservableList<JovTradeLine>& tradeLines() { return tradeLines_; }
  // The latest buy-side and sell-side trade prices; absent until a trade.
  ObservableValue<std::optional<double>>& quickBuyPrice() { return quickBuyPrice_; }
  ObservableValue<std::optional<double>>& quickSellPrice() { return quickSellPrice_; }
  // The chart shows its loading state.
  ObservableValue<bool>& loading() override { return loading_; }
  ObservableValue<bool>& loadingMore() { return loadingMore_; }
  ObservableValue<bool>& hasMoreHistory() { return hasMoreHistory_; }
  // The last older page could not load; the chart says so until a page
  // loads or the history is loaded anew.
  ObservableValue<bool>& olderHistoryFailed() { return olderHistoryFailed_; }
  ObservableValue<bool>& minimized() override { return minimized_; }
  ObservableValue<bool>& maximized() { return maximized_; }
  // The armed drawing tool's name ("Measure", "Brush"); empty when none.
  ObservableValue<QString>& activeToolName() { return activeToolName_; }
  // The tool last chosen in each drawing-tool group of the toolbar (group
  // key to tool key); it only grows, and lives as long as the panel.
  ObservableValue<std::map<QString, QString>>& lastToolByGroup() { return lastToolByGroup_; }
  ObservableValue<ChartStyle>& chartStyle() { return chartStyle_; }
  ObservableValue<ChartPointerMode>& pointerMode() { return pointerMode_; }
  ObservableList<ChartIndicator>& indicators() { return indicators_; }
  // The chart's look; replaced whole, never changed in place.
  ObservableValue<std::shared_ptr<const JovChartStyle>>& style() { return style_; }
  // The settings' look with at least the decimals of the symbol's tick, so
  // the last price and the axis read at the symbol's precision. Kept up when
  // the symbol catalog changes.
  void applyDefaultStyle(const ConfigService& config);

  // ---- Owned controllers ----------------------------------------------------
  // The chart's viewport, armed tool and redraw throttle.
  JovChartController& chartController() override { return chartController_; }
  DrawingController& drawingController() { return drawingController_; }
  // The running strategy's scene over the candles.
  JovVisualController& visualController() { return visualController_; }

  // The widget the chart paints into; an image of the chart is taken from
  // it. Null while the chart is not shown.
  QObject* chartBoundary() const { return chartBoundary_.data(); }
  void setChartBoundary(QObject* boundary) { chartBoundary_ = boundary; }
  // The window the panel's alerts belong to; none: failures stay silent.
  QObject* showContext() const { return showContext_.data(); }
  void setShowContext(QObject* context) { showContext_ = context; }

  // ---- Candle history -------------------------------------------------------
  // Starts a history load: the new generation, which the loader hands back
  // to markKlineHistoryLoaded; the candles kept aside are dropped.
  quint64 beginKlineHistoryLoad() { return klineHistory_.begin(); }
  // False, changing nothing, when a later load has begun meanwhile.
  bool markKlineHistoryLoaded(quint64 generation) { return klineHistory_.markLoaded(generation); }
  // The realtime candles kept aside during the load, oldest first.
  std::vector<KLineEntity> takePendingRealtimeKlines() { return klineHistory_.takePending(); }
  // Where the hub keeps realtime candles aside while the history loads.
  KlineHistoryLoad& klineHistory() override { return klineHistory_; }
  // A history load begins: older pages may exist again and no failed one
  // is shown.
  void reopenOlderHistory() {
    hasMoreHistory_.set(true);
    olderHistoryFailed_.set(false);
  }
  // The answer to the older page asked before `first`, the oldest open time
  // shown: a failed page leaves the history open and is said; an empty one
  // ends it; the candles before `first` go in front of the series.
  void applyOlderPage(const std::vector<KLineEntity>& page, bool failed, qint64 first);
  // A realtime candle of a chart that listens to the candle stream itself:
  // merged at once when the history is in place, else kept aside.
  void takeRealtimeKline(const KLineEntity& candle);
  // The candles kept aside during the load, merged in open-time order.
  void flushPendingRealtimeKlines() { applyRealtimeKlines(takePendingRealtimeKlines()); }
  // Merges realtime candles: a candle replaces the one of its open time or
  // is inserted in time order; the series is trimmed to the newest
  // kSeriesLimit; the loading flag ends, the price follows the newest
  // close, the chart repaints and, when it showed the newest candle, keeps
  // following it.
  void applyRealtimeKlines(const std::vector<KLineEntity>& candles);

  // ---- Trade lines ----------------------------------------------------------
  std::vector<JovTradeLine> displayTradeLines() const;
  // Focuses the tapped line's group; only a synchronisation clears it.
  void handleTradeLineTap(const JovTradeLineTapDetails& details);
  // A drag step: the line shows at its dragged price. Out-of-range indexes
  // are ignored.
  void updateTradeLine(const JovTradeLineChangeDetails& details);
  // The end of a drag: the line stays where it was dropped and the change
  // goes to the trade-line coordinator.
  QCoro::Task<void> commitTradeLine(JovTradeLineChangeDetails details);
  // Asks the coordinator to cancel the line's order or clear its leg.
  QCoro::Task<void> removeTradeLine(JovTradeLineRemoveDetails details);
  // Pending take-profit and stop-loss values of a spot open order, then
  // the lines rebuilt.
  void syncPendingSpotOpenOrderTradeLineOverrides(const TradeLineEntity& row,
                                                  std::optional<double> takeProfitPrice = std::nullopt,
                                                  std::optional<double> stopLossPrice = std::nullopt);
  // Replaces where the trade-line work shows its loading view and failures.
  void setTradeLineDialogs(ChartTradeLineDialogs dialogs) { tradeLineDialogs_ = std::move(dialogs); }
  // Flips showTradeLines and stores it as the chart setting that later
  // panels start from.
  void toggleTradeLines();
  // toggleTradeLines bound to this panel, for the shortcut targets.
  std::function<void()> toggleTradeLinesAction() {
    return [this] { toggleTradeLines(); };
  }

  // ---- Chart actions of the window shortcuts --------------------------------
  void zoomIn(double factor) { chartController_.zoomIn(factor); }
  void zoomOut(double factor) { chartController_.zoomOut(factor); }
  void resetToEnd() { chartController_.resetToEnd(); }
  void armMeasureTool();
  void clearTool();
  // Removes every drawing of the chart.
  void clearDrawings() { drawingController_.clear(); }
  void toggleQuickTrade() { quickTradeEnabled_.set(!quickTradeEnabled_.current()); }
  // The style with the grid flipped; the candles are published again so
  // the chart repaints.
  void toggleGrid();

  // Releases the controllers, the subscriptions, the timer and the
  // watchers; the model is not used afterwards.
  void dispose();
  bool disposed() const { return disposed_; }

 private:
  TradeLineQuery tradeLineQuery() const;
  void bindToolListener();
  void bindAggTradeStream();
  void onAggTrade(const AggTradePayload& trade);
  void scheduleTradePriceFlush();
  void flushTradePrices();
  void bindTradeLineState();
  void syncTradeLinesFromOrders();
  void clearInvalidFocus(const std::vector<JovTradeLine>& lines);
  void applyTradeLineChange(const JovTradeLineChangeDetails& details);
  void moveTradeLine(int index, const JovTradeLine& next);
  void removeLocalTradeLine(int index);
  TradeLineInteractionCallbacks tradeLineCallbacks(bool forRemoval);
  void bindMountedScene();
  void syncMountedScene();
  // The scene of the running mount that supplies the panel, and its id.
  Value resolveRunningScene(QString& mountId) const;
  static JovTradeLine normalizeForDisplay(const JovTradeLine& line);

  ChartWindowModelArgs args_;

  ObservableValue<QPointF> position_;
  ObservableValue<QSizeF> size_;
  ObservableValue<KLineSeries> klines_;
  ObservableValue<double> lastPrice_{0.0};
  ObservableValue<double> quickTradeAmount_;
  ObservableValue<bool> quickTradeEnabled_{true};
  ObservableValue<bool> showTradeLines_;
  ObservableValue<std::optional<QString>> focusedTradeLineGroupKey_;
  ObservableList<JovTradeLine> tradeLines_;
  ObservableValue<std::optional<double>> quickBuyPrice_;
  ObservableValue<std::optional<double>> quickSellPrice_;
  ObservableValue<bool> loading_{false};
  ObservableValue<bool> loadingMore_{false};
  ObservableValue<bool> hasMoreHistory_{true};
  ObservableValue<bool> olderHistoryFailed_{false};
  ObservableValue<bool> minimized_{false};
  ObservableValue<bool> maximized_{false};
  ObservableValue<QString> activeToolName_;
  ObservableValue<std::map<QString, QString>> lastToolByGroup_;
  ObservableValue<ChartStyle> chartStyle_;
  ObservableValue<ChartPointerMode> pointerMode_;
  ObservableList<ChartIndicator> indicators_;
  ObservableValue<std::shared_ptr<const JovChartStyle>> style_;

  JovChartController chartController_;
  DrawingController drawingController_;
  JovVisualController visualController_;
  QPointer<QObject> chartBoundary_;
  QPointer<QObject> showContext_;

  KlineHistoryLoad klineHistory_;
  Lifetime toolListener_;
  Lifetime tradeSubscription_;
  TimerHandle flushTimer_;
  qint64 lastFlushMs_ = 0;
  std::optional<double> pendingBuyPrice_;
  std::optional<double> pendingSellPrice_;
  Lifetime tradeLineWatcher_;
  Lifetime sceneWatcher_;
  Lifetime catalogWatcher_;
  ChartVisualSceneFailures sceneFailures_;
  QString sceneMountId_;
  // The line as it was when a drag of that index began.
  std::map<int, JovTradeLine> dragOrigins_;
  TradeLinePendingOverrideStore pendingOverrides_{args_.tradeLineScope};
  ChartTradeLineDialogs tradeLineDialogs_;
  bool disposed_ = false;
  // Ends with dispose: late timers and awaited replies leave the model alone.
  Lifetime lifetime_;
};

}  // namespace kw

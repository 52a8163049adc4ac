#pragma once

#include "common/models/chart_indicator.h"
#include "common/models/k_line_series.h"
#include "common/models/kline_payload.h"
#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "jov_view_chart/core/chart_pointer_mode.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/jov_trade_line.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "trading/chart_window/chart_window_model.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

struct KlineHistoryResult;

// What a chart window is opened with. The texts are normalised by the
// controller: symbol, prefix and suffix trimmed and upper-cased, the type
// trimmed ("Spot" when blank), the mode trimmed (none when blank), the
// interval trimmed and lower-cased ("15m" when blank) except the month
// interval "1M", which keeps its capital.
struct ChartWindowControllerArgs {
  // The indicators the window starts with; none: one moving average.
  std::optional<std::vector<ChartIndicator>> initialIndicators{};
  QString interval{};
  std::optional<QString> mode{};
  QString prefix{};
  QString suffix{};
  QString symbol{};
  QString type{};
};

// The controller of one detached chart window, registered under
// tagFor(window id) while the window's scene lives. It holds the window's
// ChartWindowModel (trade lines under the scope "window") and adds what a
// window does beyond a board panel: it loads its own history pages,
// listens to the hub's realtime candles itself, keeps its candle
// subscription, switches its interval in place and shows its trade-line
// dialogs in its own window.
//
// Life: onInit when registered (settings, tool listener, trade lines,
// strategy scene), onReady after the first frame (streams, first page),
// onClose when the registry deletes it. Everything runs on the UI thread.
class ChartWindowController : public Service {
 public:
  static inline const QString kTagPrefix = QStringLiteral("chart_window_");
  static QString tagFor(const QString& windowId) { return kTagPrefix + windowId; }
  static inline const QString kTradeLineScope = QStringLiteral("window");
  // The series keeps at most this many candles after a realtime merge.
  static constexpr int kSeriesLimit = 1500;
  // Trade prices reach the view at most once per this many milliseconds.
  static constexpr qint64 kTradePriceFlushMs = ChartWindowModel::kTradePriceFlushMs;

  explicit ChartWindowController(ChartWindowControllerArgs args);
  ~ChartWindowController() override;
  ChartWindowController(const ChartWindowController&) = delete;
  ChartWindowController& operator=(const ChartWindowController&) = delete;

  // The interval as a window keeps it: trimmed, lower-cased, "15m" when
  // blank; "1M" (months) keeps its capital.
  static QString normalizeInterval(const QString& interval);

  // ---- Identity -------------------------------------------------------------
  QString symbol() const { return model_->symbol(); }
  QString prefix() const { return model_->prefix(); }
  QString suffix() const { return model_->suffix(); }
  QString type() const { return model_->type(); }
  std::optional<QString> mode() const { return model_->mode(); }
  QString interval() const { return interval_.current(); }
  bool isFutures() const { return model_->isFutures(); }
  // prefix followed by suffix.
  QString symbolName() const { return prefix() + suffix(); }

  // The board-panel model the window's chart is drawn from.
  ChartWindowModel& model() { return *model_; }

  // ---- Observable state -----------------------------------------------------
  // The interval; the title bar's label follows it.
  ObservableValue<QString>& intervalValue() { return interval_; }
  ObservableValue<KLineSeries>& klines() { return model_->klines(); }
  ObservableValue<double>& currentPrice() { return model_->lastPrice(); }
  ObservableValue<bool>& isLoading() { return model_->loading(); }
  ObservableValue<bool>& isLoadingMore() { return model_->loadingMore(); }
  ObservableValue<bool>& hasMoreHistory() { return model_->hasMoreHistory(); }
  ObservableValue<ChartPointerMode>& pointerMode() { return model_->pointerMode(); }
  ObservableValue<QString>& activeDrawingTool() { return model_->activeToolName(); }
  ObservableValue<std::map<QString, QString>>& lastDrawingToolByGroup() { return model_->lastToolByGroup(); }
  ObservableValue<bool>& showQuickTrade() { return model_->quickTradeEnabled(); }
  ObservableValue<bool>& showTradeLines() { return model_->showTradeLines(); }
  ObservableValue<std::optional<QString>>& focusedTradeLineKey() { return model_->focusedTradeLineGroupKey(); }
  ObservableList<JovTradeLine>& tradeLines() { return model_->tradeLines(); }
  // The last published buy-side and sell-side trade prices; none until a trade.
  ObservableValue<std::optional<double>>& buyTradePrice() { return model_->quickBuyPrice(); }
  ObservableValue<std::optional<double>>& sellTradePrice() { return model_->quickSellPrice(); }
  ObservableValue<double>& quickTradeAmount() { return model_->quickTradeAmount(); }
  ObservableList<ChartIndicator>& indicators() { return model_->indicators(); }
  ObservableValue<std::shared_ptr<const JovChartStyle>>& chartStyle() { return model_->style(); }

  // The latest trade price of each side, else currentPrice when above 0,
  // else the newest close, else 0.
  double quickBuyPrice() const;
  double quickSellPrice() const;

  // ---- Owned controllers ----------------------------------------------------
  JovChartController& chartController() { return model_->chartController(); }
  DrawingController& drawingController() { return model_->drawingController(); }
  JovVisualController& visualController() { return model_->visualController(); }
  // The widget the image export renders; null while no chart is shown.
  QObject* chartBoundary() const { return model_->chartBoundary(); }

  // The window body the dialogs of this window belong to; the view sets it
  // on each build. Null (or gone): trade-line dialogs and alerts are not shown.
  QWidget* viewContext() const { return viewContext_.data(); }
  void setViewContext(QWidget* context);

  // ---- Life cycle -----------------------------------------------------------
  void onInit() override;
  // After the window's first frame: binds the streams, loads the latest
  // page and subscribes the candle stream.
  QCoro::Task<void> onReady();
  void onClose() override;
  bool isClosing() const { return closing_; }
  // Emitted by onClose before the model lets go of anything: views over
  // the model go now.
  Signal<>& aboutToClose() { return aboutToClose_; }

  // ---- History and interval -------------------------------------------------
  // Reloads the latest page; a failed load leaves the series as it was and
  // reaches the caller.
  QCoro::Task<void> refreshChartData();
  // Prepends the page before the oldest candle; the chart's load-more callback.
  QCoro::Task<void> loadMoreHistory();
  // Switches the window to another interval: the old stream is released,
  // the new one subscribed and its latest page loaded.
  QCoro::Task<void> changeInterval(QString interval);

  // ---- Toggles and indicators -----------------------------------------------
  void toggleGrid() { model_->toggleGrid(); }
  void toggleTradeLines() { model_->toggleTradeLines(); }
  void toggleQuickTrade() { model_->toggleQuickTrade(); }
  // Drops every indicator of the renderer type of `indicator`.
  void removeIndicatorFromWidget(const ChartIndicator& indicator);

  // ---- Trade lines (the chart's callbacks) ----------------------------------
  std::vector<JovTradeLine> displayTradeLines() const { return model_->displayTradeLines(); }
  void handleTradeLineTap(const JovTradeLineTapDetails& details) { model_->handleTradeLineTap(details); }
  void updateTradeLine(const JovTradeLineChangeDetails& details) { model_->updateTradeLine(details); }
  // Not awaited by the chart; the coordinator's work runs on.
  void commitTradeLine(const JovTradeLineChangeDetails& details);
  void removeTradeLine(const JovTradeLineRemoveDetails& details);
  // Whether this window shows its trade-line loading dialog now.
  bool tradeLineLoadingVisible() const { return loadingRoute_ != nullptr; }

 private:
  void bindChartSettings();
  void bindKlinePayloadStream();
  void onKlinePayload(const KlinePayload& update);
  QCoro::Task<KlineHistoryResult> fetchKline(std::optional<qint64> endTime, bool rethrowOnError);
  QCoro::Task<void> subscribeKlineStream(std::optional<QString> intervalOverride = std::nullopt);
  QCoro::Task<void> unsubscribeKlineStream(std::optional<QString> intervalOverride = std::nullopt);
  double quickTradeFallbackPrice() const;
  void showTradeLineLoading(const QString& tip);
  void hideTradeLineLoading();
  QCoro::Task<void> showTradeLineError(QString message);

  std::unique_ptr<ChartWindowModel> model_;
  ObservableValue<QString> interval_;
  QPointer<QWidget> viewContext_;
  QPointer<DialogRoute> loadingRoute_;
  bool closing_ = false;
  Signal<> aboutToClose_;
  Lifetime settingsWorker_;
  Lifetime klineSubscription_;
  // Ends with onClose: late replies, timers and stream events do nothing.
  Lifetime lifetime_;
};

}  // namespace kw

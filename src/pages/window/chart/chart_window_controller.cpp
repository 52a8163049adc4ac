#include "pages/window/chart/chart_window_controller.h"

#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "common/utils/app_alert_dialog.h"
#include "common/utils/general_utils.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "kit/widgets/dialogs/dialog_loading.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "services/market_data/market_stream_keys.h"
#include "services/market_data/stream_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/settings/config_service.h"

#include <algorithm>

namespace kw {
namespace {

std::optional<QString> presentText(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// The candle subscription of the window goes unless a running strategy
// mounted on the same stream keeps it. Touches nothing of the controller,
// so it may finish after the controller is gone.
QCoro::Task<void> releaseKlineStream(QString symbol, QString interval, QString type) {
  try {
    auto* hub = tryFind<WebSocketStreamService>();
    if (!hub) co_return;
    if (auto* manager = tryFind<BlueprintLiveRuntimeManager>()) {
      if (manager->retainChartKlineSubscriptionIfRunning(symbol, interval, type)) co_return;
    }
    auto release = hub->unsubscribeKline(symbol, interval);
    co_await std::move(release);
  } catch (...) {
    // The window keeps what it has; a failed release is not the user's concern.
  }
}

}  // namespace

QString ChartWindowController::normalizeInterval(const QString& interval) {
  const QString trimmed = interval.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("15m");
  return market_streams::intervalKey(trimmed);
}

ChartWindowController::ChartWindowController(ChartWindowControllerArgs args) {
  QString type = args.type.trimmed();
  if (type.isEmpty()) type = QStringLiteral("Spot");
  const QString interval = normalizeInterval(args.interval);
  interval_.set(interval);
  model_ = std::make_unique<ChartWindowModel>(ChartWindowModelArgs{.symbol = args.symbol.trimmed().toUpper(),
                                                                   .prefix = args.prefix.trimmed().toUpper(),
                                                                   .suffix = args.suffix.trimmed().toUpper(),
                                                                   .type = type,
                                                                   .mode = presentText(args.mode),
                                                                   .interval = interval,
                                                                   .tradeLineScope = kTradeLineScope});
  if (args.initialIndicators) model_->indicators().assign(*args.initialIndicators);
  const LifetimeGuard guard = lifetime_.guard();
  model_->setTradeLineDialogs(ChartTradeLineDialogs{
      .showLoading = [this, guard](const QString& tip) {
        if (guard) showTradeLineLoading(tip);
      },
      .hideLoading = [this, guard] {
        if (guard) hideTradeLineLoading();
      },
      .showError = [this, guard](QString message) -> QCoro::Task<void> {
        if (!guard) return []() -> QCoro::Task<void> { co_return; }();
        return showTradeLineError(std::move(message));
      }});
}

ChartWindowController::~ChartWindowController() {
  if (!closing_) onClose();
}

void ChartWindowController::setViewContext(QWidget* context) {
  viewContext_ = context;
  model_->setShowContext(context);
}

// ---- Life cycle ---------------------------------------------------------------------

void ChartWindowController::onInit() {
  if (closing_) return;
  bindChartSettings();
}

void ChartWindowController::bindChartSettings() {
  settingsWorker_.release();
  ConfigService* config = tryFind<ConfigService>();
  if (!config) return;
  // A window-local grid or candle choice gives way to the next settings change.
  config->chartSettings().changes(
      [this](const AppChartSettings& settings) {
        if (closing_) return;
        if (ConfigService* current = tryFind<ConfigService>()) model_->applyDefaultStyle(*current);
        model_->chartStyle().set(settings.chartStyle);
        model_->pointerMode().set(settings.pointerMode);
        model_->showTradeLines().set(settings.showTradeLines);
      },
      settingsWorker_);
}

QCoro::Task<void> ChartWindowController::onReady() {
  if (closing_) co_return;
  bindKlinePayloadStream();
  auto refresh = refreshChartData();
  auto subscribe = subscribeKlineStream();
  co_await std::move(subscribe);
  co_await std::move(refresh);
}

void ChartWindowController::onClose() {
  if (closing_) return;
  closing_ = true;
  const QString symbol = this->symbol();
  const QString interval = this->interval();
  const QString type = this->type();
  aboutToClose_.emit();
  settingsWorker_.release();
  klineSubscription_.release();
  hideTradeLineLoading();
  lifetime_.release();
  // The model lets go of its tool listener, trade stream, timer, watchers,
  // kept-aside candles, pending overrides and chart controllers.
  model_->dispose();
  spawn(releaseKlineStream(symbol, interval, type));
}

// ---- Realtime candles -----------------------------------------------------------------

void ChartWindowController::bindKlinePayloadStream() {
  klineSubscription_.release();
  auto* hub = tryFind<WebSocketStreamService>();
  if (!hub) return;
  hub->klinePayloadStream().listen([this](const KlinePayload& update) { onKlinePayload(update); },
                                   klineSubscription_);
}

void ChartWindowController::onKlinePayload(const KlinePayload& update) {
  if (closing_) return;
  // Candles are not told apart by contract mode.
  if (GeneralUtils::normalizeSymbolPair(update.symbol) != GeneralUtils::normalizeSymbolPair(symbol())) return;
  if (market_streams::intervalKey(update.interval.trimmed()) != interval()) return;
  model_->takeRealtimeKline(update.kline);
}

QCoro::Task<void> ChartWindowController::subscribeKlineStream(std::optional<QString> intervalOverride) {
  auto* hub = tryFind<WebSocketStreamService>();
  if (!hub) co_return;
  try {
    auto subscribe = hub->subscribeKline(symbol(), intervalOverride.value_or(interval()));
    co_await std::move(subscribe);
  } catch (...) {
    // The window keeps its last data; the hub repairs its own streams.
  }
}

QCoro::Task<void> ChartWindowController::unsubscribeKlineStream(std::optional<QString> intervalOverride) {
  auto release = releaseKlineStream(symbol(), intervalOverride.value_or(interval()), type());
  co_await std::move(release);
}

// ---- History ------------------------------------------------------------------------

QCoro::Task<KlineHistoryResult> ChartWindowController::fetchKline(std::optional<qint64> endTime, bool rethrowOnError) {
  const QString symbol = this->symbol();
  const QString interval = this->interval();
  const QString mode = this->mode().value_or(QString());
  const QString type = this->type();
  try {
    // Without the stream service the request cannot start: an older page
    // reports that to its caller, the latest page reads as empty.
    auto fetch = find<StreamService>().fetchKlineWithRetry(symbol, endTime, interval, mode, type);
    KlineHistoryResult result = co_await std::move(fetch);
    co_return result;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    debugPrint(QStringLiteral("[ChartWindow] candle load failed: ") + describeException(error));
    if (rethrowOnError) std::rethrow_exception(error);
  }
  co_return KlineHistoryResult{};
}

QCoro::Task<void> ChartWindowController::refreshChartData() {
  if (closing_) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  const quint64 generation = model_->beginKlineHistoryLoad();
  const auto current = [&] { return guard && !closing_ && model_->klineHistory().generation() == generation; };
  model_->loading().set(true);
  model_->reopenOlderHistory();
  std::vector<KLineEntity> page;
  try {
    auto fetch = fetchKline(std::nullopt, false);
    KlineHistoryResult result = co_await std::move(fetch);
    page = std::move(result.klines);
  } catch (...) {
    if (current()) model_->loading().set(false);
    throw;
  }
  // A newer load (a refresh or an interval change) owns the series now.
  if (!current()) co_return;
  model_->klines().set(std::make_shared<const std::vector<KLineEntity>>(page));
  if (!page.empty()) {
    model_->lastPrice().set(page.back().close);
    model_->chartController().setInitialDataLength(static_cast<qint64>(page.size()));
  }
  if (model_->markKlineHistoryLoaded(generation)) model_->flushPendingRealtimeKlines();
  if (current()) model_->loading().set(false);
}

QCoro::Task<void> ChartWindowController::loadMoreHistory() {
  if (closing_ || model_->loading().current() || model_->loadingMore().current() ||
      !model_->hasMoreHistory().current()) {
    co_return;
  }
  const KLineSeries series = model_->klines().current();
  if (!series || series->empty()) co_return;
  model_->loadingMore().set(true);
  const qint64 first = series->front().timestamp;
  if (first < 1) {
    model_->hasMoreHistory().set(false);
    model_->loadingMore().set(false);
    co_return;
  }
  const LifetimeGuard guard = lifetime_.guard();
  // A page asked before an interval change or a newer load would be glued
  // to candles it does not border: it is dropped.
  const quint64 generation = model_->klineHistory().generation();
  const QString interval = this->interval();
  const auto current = [&] { return model_->klineHistory().generation() == generation && this->interval() == interval; };
  std::optional<QString> failure;
  KlineHistoryResult page;
  try {
    auto fetch = fetchKline(first - 1, true);
    page = co_await std::move(fetch);
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!guard || closing_) co_return;
  if (failure) {
    if (current()) model_->olderHistoryFailed().set(true);
    auto shown = showTradeLineError(QStringLiteral("加载更早的K线失败：") + *failure);
    co_await std::move(shown);
    if (guard && !closing_) model_->loadingMore().set(false);
    co_return;
  }
  if (current()) model_->applyOlderPage(page.klines, page.failed, first);
  model_->loadingMore().set(false);
}

QCoro::Task<void> ChartWindowController::changeInterval(QString interval) {
  if (closing_) co_return;
  const QString trimmed = interval.trimmed();
  if (trimmed.isEmpty()) co_return;
  const QString next = normalizeInterval(trimmed);
  const QString old = this->interval();
  if (next == old) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  model_->setInterval(next);
  // Drops the old interval's kept-aside candles and makes its running load stale.
  model_->beginKlineHistoryLoad();
  interval_.set(next);
  auto release = unsubscribeKlineStream(old);
  co_await std::move(release);
  if (!guard || closing_ || this->interval() != next) co_return;
  auto refresh = refreshChartData();
  auto subscribe = subscribeKlineStream(next);
  co_await std::move(subscribe);
  co_await std::move(refresh);
}

// ---- Quick trade ----------------------------------------------------------------------

double ChartWindowController::quickTradeFallbackPrice() const {
  const double price = model_->lastPrice().current();
  if (price > 0) return price;
  const KLineSeries series = model_->klines().current();
  if (series && !series->empty()) return series->back().close;
  return 0;
}

double ChartWindowController::quickBuyPrice() const {
  return model_->quickBuyPrice().current().value_or(quickTradeFallbackPrice());
}

double ChartWindowController::quickSellPrice() const {
  return model_->quickSellPrice().current().value_or(quickTradeFallbackPrice());
}

// ---- Indicators -----------------------------------------------------------------------

void ChartWindowController::removeIndicatorFromWidget(const ChartIndicator& indicator) {
  model_->indicators().update([&](std::vector<ChartIndicator>& list) {
    std::erase_if(list, [&](const ChartIndicator& entry) {
      return entry == indicator || entry.rendererType == indicator.rendererType;
    });
  });
}

// ---- Trade lines ----------------------------------------------------------------------

void ChartWindowController::commitTradeLine(const JovTradeLineChangeDetails& details) {
  if (closing_) return;
  spawn(model_->commitTradeLine(details));
}

void ChartWindowController::removeTradeLine(const JovTradeLineRemoveDetails& details) {
  if (closing_) return;
  spawn(model_->removeTradeLine(details));
}

void ChartWindowController::showTradeLineLoading(const QString& tip) {
  // One loading dialog at a time per window.
  if (closing_ || !viewContext_ || loadingRoute_) return;
  loadingRoute_ = DialogLoading::open(viewContext_.data(), tip);
}

void ChartWindowController::hideTradeLineLoading() {
  // Only the dialog this window opened: an alert on top stays.
  QPointer<DialogRoute> route = loadingRoute_;
  loadingRoute_ = nullptr;
  if (route) route->close();
}

QCoro::Task<void> ChartWindowController::showTradeLineError(QString message) {
  QPointer<QWidget> context = viewContext_;
  if (closing_ || !context) co_return;
  auto shown = AppAlertDialog::show(context.data(), std::move(message), AppAlertType::error,
                                    {.title = QStringLiteral("operation_failed")});
  co_await std::move(shown);
}

}  // namespace kw

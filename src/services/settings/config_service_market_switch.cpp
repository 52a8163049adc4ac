// The market-mode switch: six steps behind the full-screen progress panel.
#include "services/settings/config_service.h"

#include "common/utils/app_alert_dialog.h"
#include "common/utils/trade_platform.h"
#include "services/database/database_service.h"
#include "services/settings/config_service_neighbours.h"
#include "services/settings/switch_overlay_builder.h"
#include "services/settings/switch_task_flow.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"

#include <exception>
#include <utility>

namespace kw {
namespace {

using detail::MarketSwitchTaskState;
using Status = detail::MarketSwitchTaskStatus;

const QString kModeTask = QStringLiteral("mode");
const QString kQuoteTask = QStringLiteral("quote");
const QString kMarketWsTask = QStringLiteral("market_ws");
const QString kAccountWsTask = QStringLiteral("account_ws");
const QString kChartTask = QStringLiteral("chart");
const QString kDataListTask = QStringLiteral("data_list");

std::vector<MarketSwitchTaskState> freshMarketSwitchTasks() {
  return {
      {kModeTask, QStringLiteral("switch_mode_config"), Status::pending},
      {kQuoteTask, QStringLiteral("refresh_market_quotes"), Status::pending},
      {kMarketWsTask, QStringLiteral("switch_market_ws"), Status::pending},
      {kAccountWsTask, QStringLiteral("switch_account_ws"), Status::pending},
      {kChartTask, QStringLiteral("switch_chart"), Status::pending},
      {kDataListTask, QStringLiteral("switch_data_list"), Status::pending},
  };
}

// A neighbour that start-up did not install, or whose service is not
// registered, is skipped.
QCoro::Task<void> awaitNeighbour(std::optional<QCoro::Task<void>> step) {
  if (!step) co_return;
  co_await std::move(*step);
}

}  // namespace

QCoro::Task<void> ConfigService::changeMarketMode(QString mode) {
  ConfigService* self = tryFind<ConfigService>();
  if (!self) co_return;
  auto run = self->runMarketModeSwitch(mode.trimmed());
  co_await std::move(run);
}

QObject* ConfigService::changeMarketModeView(QString mode) {
  return SwitchOverlayBuilder::build(SwitchOverlayKind::marketMode, mode);
}

QCoro::Task<void> ConfigService::runMarketModeSwitch(QString mode) {
  if (mode.isEmpty() || mode == marketMode_.current() || marketModeSwitching_.current()) co_return;
  // A data source that no exchange service answers for would fail the quote
  // step half-way and put the old mode back: it is refused before anything
  // changes.
  const QString source = defaultDataSource_.current();
  if (!TradePlatform::isSupportedDataSource(source)) {
    const QString message =
        tr(QStringLiteral("trade_platform_service_unsupported"), {{QStringLiteral("platform"), source}});
    debugPrint(QStringLiteral("changeMarketMode refused: ") + message);
    if (AppAlertDialog::presenter()) {
      spawn(AppAlertDialog::show(nullptr, message, AppAlertType::warning,
                                 {.title = QStringLiteral("market_switch_exception")}));
    }
    co_return;
  }
  const LifetimeGuard guard = lifetime_.guard();
  const QString previousMode = marketMode_.current();
  const bool previousReady = symbolListReady_.current();
  const std::vector<QString> previousNavList = symbolNavList_.items();

  startMarketModeSwitchFlow(mode);
  const QPointer<QObject> view(changeMarketModeView(mode));
  showFullMask(view.data());

  bool partial = false;
  std::optional<QString> error;
  try {
    auto modeStep = runMarketSwitchTask([this, mode] { return switchModeConfig(mode); }, kModeTask);
    co_await std::move(modeStep);
    if (!guard) co_return;
    auto quoteStep = runMarketSwitchTask([this] { return refreshMarketQuotes(); }, kQuoteTask);
    co_await std::move(quoteStep);
    if (!guard) co_return;
    auto marketWs = runMarketSwitchTask([this] { return switchMarketModeStreams(); }, kMarketWsTask, false);
    if (!co_await std::move(marketWs)) partial = true;
    if (!guard) co_return;

    // Started together, in this order; each marks only its own row.
    auto accountWs =
        runMarketSwitchTask([this] { return reconnectAccountStreamsByMarketMode(); }, kAccountWsTask, false);
    auto chart = runMarketSwitchTask([this] { return resetChartsForMode(); }, kChartTask, false);
    auto dataList = runMarketSwitchTask([this, mode] { return resetDataListForMarketMode(mode); }, kDataListTask, false);
    const bool accountWsDone = co_await std::move(accountWs);
    const bool chartDone = co_await std::move(chart);
    const bool dataListDone = co_await std::move(dataList);
    if (!guard) co_return;
    if (!accountWsDone || !chartDone || !dataListDone) partial = true;
  } catch (...) {
    error = describeException(std::current_exception());
  }
  if (!guard) co_return;
  if (error) {
    debugPrint(QStringLiteral("changeMarketMode failed: ") + *error);
    // An essential step failed: the terminal stays in the mode it was in.
    auto restore = restoreMarketModeAfterFailure(previousMode, previousReady, previousNavList);
    co_await std::move(restore);
    if (!guard) co_return;
  }

  const bool success = !error && !partial;
  const QString summary = error     ? tr(QStringLiteral("market_switch_failed"))
                          : partial ? tr(QStringLiteral("market_switch_complete_partial"))
                                    : tr(QStringLiteral("market_switch_complete"));
  finishMarketModeSwitchFlow(summary, success);

  co_await scheduler().delay(kSwitchFinishHoldMs);
  if (!guard) co_return;
  // The alert belongs to whatever the main page placed the panel in.
  QPointer<QObject> context = view ? view->parent() : nullptr;
  hideFullMask();
  if (view) view->deleteLater();

  // No presenter means no UI to show the warning in: the rows and the
  // summary still tell the outcome.
  if (!success && AppAlertDialog::presenter()) {
    const QString message = error ? shortError(*error) : tr(QStringLiteral("market_switch_partial_failure"));
    spawn(AppAlertDialog::show(context.data(), message, AppAlertType::warning,
                               {.title = QStringLiteral("market_switch_exception")}));
  }
}

QCoro::Task<bool> ConfigService::runMarketSwitchTask(std::function<QCoro::Task<void>()> task, QString key,
                                                     bool strict) {
  const LifetimeGuard guard = lifetime_.guard();
  setMarketSwitchTaskState(key, Status::running);
  auto run = runSwitchTaskAction(std::move(task));
  const std::exception_ptr failure = (co_await std::move(run)).failure;
  if (!guard) co_return false;
  if (!failure) {
    setMarketSwitchTaskState(key, Status::success);
    co_return true;
  }
  setMarketSwitchTaskState(key, Status::failed);
  if (strict) std::rethrow_exception(failure);
  debugPrint(QStringLiteral("changeMarketMode soft task failed(") + key + QStringLiteral("): ") +
             describeException(failure));
  co_return false;
}

void ConfigService::setMarketSwitchTaskState(const QString& key, detail::MarketSwitchTaskStatus status) {
  std::vector<MarketSwitchTaskState> next = marketModeSwitchTasks_.items();
  for (MarketSwitchTaskState& row : next) {
    if (row.key != key) continue;
    row = row.copyWith(status);
    marketModeSwitchTasks_.assign(std::move(next));
    recalculateMarketSwitchProgress();
    return;
  }
}

void ConfigService::recalculateMarketSwitchProgress() {
  std::vector<SwitchTaskStatus> statuses;
  for (const MarketSwitchTaskState& row : marketModeSwitchTasks_.items()) statuses.push_back(row.status);
  marketModeSwitchProgress_.set(switchTaskProgress(statuses));
}

void ConfigService::startMarketModeSwitchFlow(const QString& target) {
  marketModeSwitching_.set(true);
  marketModeSwitchTarget_.set(target);
  marketModeSwitchProgress_.set(0.0);
  marketModeSwitchCurrentItem_.set(tr(QStringLiteral("market_switch_preparing"), {{QStringLiteral("mode"), target}}));
  marketModeSwitchTasks_.assign(freshMarketSwitchTasks());
}

void ConfigService::finishMarketModeSwitchFlow(const QString& summary, bool success) {
  if (success) {
    std::vector<MarketSwitchTaskState> next = marketModeSwitchTasks_.items();
    for (MarketSwitchTaskState& row : next) {
      if (row.status == Status::pending) row = row.copyWith(Status::success);
    }
    marketModeSwitchTasks_.assign(std::move(next));
    marketModeSwitchProgress_.set(100.0);
  } else {
    recalculateMarketSwitchProgress();
  }
  marketModeSwitchCurrentItem_.set(summary);
  marketModeSwitching_.set(false);
}

QString ConfigService::shortError(const QString& error) { return shortSwitchError(error); }

// ---- The steps ----------------------------------------------------------------------

QCoro::Task<void> ConfigService::switchModeConfig(QString target) {
  marketMode_.set(target);
  auto store = find<DatabaseService>().upsertConfig(target);
  co_await std::move(store);
}

QCoro::Task<void> ConfigService::refreshMarketQuotes() {
  const LifetimeGuard guard = lifetime_.guard();
  symbolListReady_.set(false);
  auto nav = getSymbolNavList();
  co_await std::move(nav);
  if (!guard) co_return;
  auto list = reloadMarketSymbolList();
  co_await std::move(list);
}

QCoro::Task<void> ConfigService::restoreMarketModeAfterFailure(QString mode, bool symbolListReady,
                                                              std::vector<QString> navList) {
  marketMode_.set(mode);
  symbolListReady_.set(symbolListReady);
  ++symbolNavGeneration_;  // the restored tabs stand over a computation still running
  symbolNavList_.assign(std::move(navList));
  try {
    auto store = find<DatabaseService>().upsertConfig(mode);
    co_await std::move(store);
  } catch (...) {
    debugPrint(QStringLiteral("[market-switch][restore-failed] mode=") + mode + QStringLiteral(" error=") +
               describeException(std::current_exception()));
  }
}

QCoro::Task<void> ConfigService::reloadMarketSymbolList() {
  const LifetimeGuard guard = lifetime_.guard();
  std::optional<QCoro::Task<void>> rows = ConfigServiceNeighbourBridge::loadMarketListRows();
  if (!rows) co_return;
  co_await std::move(*rows);
  if (!guard) co_return;
  auto prices = awaitNeighbour(ConfigServiceNeighbourBridge::loadMarketListPrices());
  co_await std::move(prices);
}

QCoro::Task<void> ConfigService::switchMarketModeStreams() {
  return awaitNeighbour(ConfigServiceNeighbourBridge::switchMarketModeStreams());
}

QCoro::Task<void> ConfigService::reconnectAccountStreamsByMarketMode() {
  return awaitNeighbour(ConfigServiceNeighbourBridge::reconnectAccountStreamsByMarketMode());
}

QCoro::Task<void> ConfigService::resetChartsForMode() {
  return awaitNeighbour(ConfigServiceNeighbourBridge::resetChartsForMode());
}

QCoro::Task<void> ConfigService::resetDataListForMarketMode(QString mode) {
  return awaitNeighbour(ConfigServiceNeighbourBridge::resetDataListForMarketMode(std::move(mode)));
}

}  // namespace kw

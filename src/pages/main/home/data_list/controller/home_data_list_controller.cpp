#include "pages/main/home/data_list/controller/home_data_list_controller.h"

#include "pages/main/home/data_list/controller/futures_open_order_fields.h"

#include "common/i18n/translation.h"
#include "common/utils/account_key_utils.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "common/values/app_constants.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "services/accounts/api_account_service.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "trading/trade_lines/trading_snapshot.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"

#include <QFontMetricsF>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

const QString kRefreshTag = QStringLiteral("[data_list][refresh] ");

// A row value as trimmed text; absent and null read as "".
QString text(const Value& row, const QString& key) {
  const Value v = row.value(key);
  return v.isNull() ? QString() : value_readers::valueText(v).trimmed();
}
QString text(const Value& row, const Key& key) {
  const Value& v = row.get(key);
  return v.isNull() ? QString() : value_readers::valueText(v).trimmed();
}

QString firstPresentText(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value v = row.value(QString::fromLatin1(key));
    if (!v.isNull()) return value_readers::valueText(v);
  }
  return {};
}

// The account key of an API account map.
QString accountKeyOf(const Value& account) { return AccountKeyUtils::resolve(account).trimmed(); }

bool sameAccount(const QString& rowKey, const QString& current) {
  if (rowKey.isEmpty() || current.isEmpty()) return false;
  return rowKey == current || AccountKeyUtils::keysReferToSameAccount(rowKey, current, {}, {});
}

}  // namespace

HomeDataListController::HomeDataListController()
    : snapshotGateway_(&OrderServiceTradingSnapshotGateway::instance()),
      futuresTabs_({QStringLiteral("current_position_tab"), QStringLiteral("current_entrust_tab"),
                    QStringLiteral("history_entrust_tab"), QStringLiteral("history_position_tab"),
                    QStringLiteral("log_tab")}),
      spotTabs_({QStringLiteral("current_entrust_tab"), QStringLiteral("history_entrust_tab"),
                 QStringLiteral("history_trade_tab"), QStringLiteral("asset_tab"), QStringLiteral("log_tab")}),
      openOrderTypeTabs_({QStringLiteral("market_limit_tab"), QStringLiteral("take_profit_stop_loss"),
                          QStringLiteral("conditional_entrust_tab")}) {
  const auto filters = [this](const ValueList& rows) { return applyFilters(rows); };
  futuresOpenOrders_ = std::make_unique<FuturesOpenOrderPipeline>(filters);
  FuturesPositionSources sources;
  sources.buildCurrentTradingSnapshot = [this] { return buildCurrentTradingSnapshot(); };
  sources.applyFilters = filters;
  sources.resolveCurrentLoginAccount = [this] { return resolveCurrentLoginAccount(); };
  futuresPositions_ = std::make_unique<FuturesPositionState>(std::move(sources));
  tabCountSources_.futuresPositions = [this](bool useListFilters) {
    const ValueList rows =
        FuturesOpenOrderPipeline::cloneSnapshotRows(buildCurrentTradingSnapshot().futuresPositions());
    return useListFilters ? countWithFilters(rows) : static_cast<int>(rows.size());
  };
  tabCountSources_.futuresOpenOrders = [this](bool useListFilters) {
    const auto rows = [this] {
      return FuturesOpenOrderPipeline::buildFuturesOpenOrderRows(buildCurrentTradingSnapshot());
    };
    auto* snapshots = tryFind<TradingSnapshotBridgeService>();
    if (!snapshots) return static_cast<int>(applyFuturesOpenOrderFilters(rows(), useListFilters).size());
    // Once per snapshot version, account and keyword, shared with the list.
    const FuturesOpenOrderPipeline::RunInputs inputs{
        .snapshotVersion = snapshots->versionSignalForMarketType(kFutures).current(),
        .accountKey = resolveCurrentLoginAccountKey().value_or(QString()),
        .keyword = keyword_.current().trimmed().toLower(),
        .useListFilters = useListFilters};
    return static_cast<int>(futuresOpenOrders_->displayRows(inputs, rows).size());
  };
  tabCountSources_.spotOpenOrders = [this] {
    return FuturesOpenOrderPipeline::cloneSnapshotRows(buildCurrentTradingSnapshot().spotOpenOrders());
  };
}

HomeDataListController::~HomeDataListController() {
  if (!closed_) onClose();
}

// ---- Lifecycle ------------------------------------------------------------

void HomeDataListController::onReady() {
  if (closed_) return;
  initData();
  if (auto* bridge = tryFind<HomePresentationBridgeService>()) bridge->registerDataListPresentation(*this, lifetime_);
  startFuturesSnapshotTimer();
  if (auto* config = tryFind<ConfigService>()) {
    config->marketMode().changes([this](const QString&) { handleMarketModeChanged(); }, marketModeWorker_);
  }
  if (auto* log = tryFind<LogService>()) {
    log->runtimeLogs().changes([this](const auto&) { handleRuntimeLogSourceChanged(); }, runtimeLogSourceWorker_);
  }
  keyword_.changes([this](const QString& text) { handleRuntimeLogKeywordChanged(text); }, runtimeLogKeywordWorker_);
  runtimeLogScrollController_.scrolled().subscribe([this] { handleRuntimeLogScroll(); }, lifetime_);
  if (isRuntimeLogTabActive()) {
    refreshRuntimeLogVisibleEntries();
    scheduleRuntimeLogScrollToLatest();
  }
  if (isFuturesMode()) scheduleRefreshFuturesForCurrentAccount(false);
}

void HomeDataListController::onClose() {
  if (closed_) return;
  closed_ = true;
  // Releasing the lifetime unregisters the bridge callbacks (when this
  // registration is still the bridge's) and expires deferred work.
  lifetime_.release();
  futuresSnapshotTimer_.cancel();
  futuresPositions_->close();
  futuresOpenOrders_->pending().close();
  marketModeWorker_.release();
  runtimeLogSourceWorker_.release();
  runtimeLogKeywordWorker_.release();
  runtimeLogScrollController_.dispose();
}

void HomeDataListController::initData() { updateRequests_.emit(kViewId); }

// ---- Tabs -----------------------------------------------------------------

QString HomeDataListController::configuredMarketMode() const {
  if (auto* config = tryFind<ConfigService>()) return config->marketMode().current();
  return kFutures;
}

const QStringList& HomeDataListController::currentTabs() const { return isFuturesMode() ? futuresTabs_ : spotTabs_; }

const std::vector<ElementKey>& HomeDataListController::currentTabKeys() {
  const bool futures = isFuturesMode();
  std::vector<ElementKey>& keys = futures ? futuresTabKeys_ : spotTabKeys_;
  const QStringList& tabs = futures ? futuresTabs_ : spotTabs_;
  if (keys.empty()) keys.resize(static_cast<size_t>(tabs.size()));
  return keys;
}

bool HomeDataListController::isRuntimeLogTabActive() const {
  return currentTabIndex_.current() + 1 == currentTabs().size();
}

int HomeDataListController::activeTabIndex() const {
  const int count = static_cast<int>(currentTabs().size());
  return std::clamp(currentTabIndex_.current(), 0, std::max(0, count - 1));
}

bool HomeDataListController::isFuturesHistoryTab(int index) const {
  return isFuturesMode() && (index == 2 || index == 3);
}

void HomeDataListController::switchMainTab(int index) {
  const bool history = isFuturesHistoryTab(index);
  const bool same = index == currentTabIndex_.current();
  if (same && history) scheduleRefreshFuturesForCurrentAccount(true);
  if (!same) {
    currentTabIndex_.set(index);
    resetListFiltersForTab();
  }
  if (isRuntimeLogTabActive()) {
    refreshRuntimeLogVisibleEntries();
    scheduleRuntimeLogScrollToLatest();
  }
  scheduleUpdateActiveRect();
  if (!same && history) scheduleRefreshFuturesForCurrentAccount(true);
}

QStringList HomeDataListController::buildTabsWithCount() const {
  const auto withCount = [](const QString& key, int count) {
    const QString label = tr(key);
    return count > 0 ? label + QStringLiteral("(") + QString::number(count) + QStringLiteral(")") : label;
  };
  const int active = activeTabIndex();
  QStringList labels;
  if (isFuturesMode()) {
    const int positions = tabCountSources_.futuresPositions ? tabCountSources_.futuresPositions(active == 0) : 0;
    const int orders = tabCountSources_.futuresOpenOrders ? tabCountSources_.futuresOpenOrders(active == 1) : 0;
    labels << withCount(futuresTabs_[0], positions) << withCount(futuresTabs_[1], orders);
    for (qsizetype i = 2; i < futuresTabs_.size(); ++i) labels << tr(futuresTabs_[i]);
  } else {
    const ValueList rows = tabCountSources_.spotOpenOrders ? tabCountSources_.spotOpenOrders() : ValueList{};
    labels << withCount(spotTabs_[0], countSpotOpenOrdersForDisplay(rows, active == 0));
    for (qsizetype i = 1; i < spotTabs_.size(); ++i) labels << tr(spotTabs_[i]);
  }
  return labels;
}

int HomeDataListController::countWithFilters(const ValueList& rows) const {
  return static_cast<int>(applyFilters(rows).size());
}

int HomeDataListController::countSpotOpenOrdersForDisplay(const ValueList& rows, bool useListFilters) const {
  const ValueList counted = useListFilters ? applyFilters(rows) : rows;
  if (counted.empty()) return 0;
  int single = 0;
  QSet<QString> groups;
  for (const Value& row : counted) {
    const QString key = resolveSpotTpSlGroupKeyForCount(row);
    if (key.isEmpty()) {
      ++single;
    } else {
      groups.insert(key);
    }
  }
  return single + static_cast<int>(groups.size());
}

QString HomeDataListController::resolveSpotTpSlGroupKeyForCount(const Value& row) {
  const QString group = text(row, QStringLiteral("groupKey"));
  const QString lowerGroup = group.toLower();
  for (const char* prefix : {"jv_spot_tpsl_", "jvspottpsl", "binance:spot:list:", "bybit:"}) {
    if (lowerGroup.startsWith(QLatin1String(prefix))) return group;
  }
  const QString client = firstPresentText(row, {"clientOrderId", "clientAlgoId", "orderLinkId"}).trimmed().toLower();
  const auto cut = [&client](qsizetype n) { return client.left(client.size() - n); };
  if (client.startsWith(QLatin1String("jv_spot_tpsl_"))) {
    if (client.endsWith(QLatin1String("_main"))) return cut(5);
    if (client.endsWith(QLatin1String("_tp")) || client.endsWith(QLatin1String("_sl"))) return cut(3);
    return {};
  }
  if (client.startsWith(QLatin1String("jvspottpsl"))) {
    if (client.endsWith(QLatin1String("main"))) return cut(4);
    if (client.endsWith(QLatin1String("tp")) || client.endsWith(QLatin1String("sl"))) return cut(2);
    return {};
  }
  if (client.startsWith(QLatin1String("jv_binance_spot_order_list_"))) {
    for (const char* ending : {"_main", "_tp", "_sl", "_list"}) {
      const QLatin1String e(ending);
      if (client.endsWith(e)) return cut(e.size());
    }
  }
  QString list = text(row, QStringLiteral("orderListId"));
  if (list == QLatin1String("-1") || list == QLatin1String("0")) list.clear();
  if (list.isEmpty()) list = text(row, QStringLiteral("listClientOrderId"));
  if (!list.isEmpty()) return QStringLiteral("binance:spot:list:") + list;
  if (text(row, QStringLiteral("platform")).toUpper() == QLatin1String("BYBIT")) {
    const QString link = text(row, QStringLiteral("parentOrderLinkId")).toLower();
    if (!link.isEmpty()) return QStringLiteral("bybit:plink:") + link;
    const QString parent = text(row, QStringLiteral("parentOrderId"));
    if (!parent.isEmpty()) return QStringLiteral("bybit:poid:") + parent;
  }
  return {};
}

QFont HomeDataListController::tabLabelFont() {
  QFont font;
  font.setPixelSize(12);
  font.setWeight(QFont::DemiBold);
  return font;
}

double HomeDataListController::calcTabWidth(const QFont& font, const QString& label) {
  return QFontMetricsF(font).horizontalAdvance(label) + 2 * kTabInset;
}

void HomeDataListController::resetForMarketMode(const QString& mode) {
  currentMarketMode_.set(mode);
  currentTabIndex_.set(0);
  openOrderTypeTabIndex_.set(0);
  historyOrderTypeTabIndex_.set(0);
  isLoading_.set(false);
  resetListFiltersForTab();
  scheduleUpdateActiveRect();
  updateRequests_.emit(kViewId);
}

void HomeDataListController::resetListFiltersForTab() { keyword_.set(QString()); }

void HomeDataListController::scheduleUpdateActiveRect() {
  scheduler().post([this, guard = lifetime_.guard()] {
    if (guard && !closed_) updateActiveRect();
  });
}

void HomeDataListController::updateActiveRect() {
  const std::vector<ElementKey>& keys = currentTabKeys();
  const int index = currentTabIndex_.current();
  if (index < 0 || index >= static_cast<int>(keys.size())) return;
  QWidget* bar = tabBarKey_.widget();
  QWidget* tab = keys[static_cast<size_t>(index)].widget();
  if (!bar || !tab || !bar->isVisible() || !tab->isVisible()) return;
  const double left = tab->mapToGlobal(QPointF(0, 0)).x() - bar->mapToGlobal(QPointF(0, 0)).x();
  const double width = tab->width();
  if (std::abs(left - activeTabLeft_.current()) < 0.5 && std::abs(width - activeTabWidth_.current()) < 0.5) return;
  activeTabLeft_.set(left);
  activeTabWidth_.set(width);
}

void HomeDataListController::handleMarketModeChanged() {
  const int last = static_cast<int>(currentTabs().size()) - 1;
  if (currentTabIndex_.current() > last) currentTabIndex_.set(last);
  scheduleUpdateActiveRect();
  if (isFuturesMode()) scheduleRefreshFuturesForCurrentAccount(false);
}

// ---- Filters and account keys ---------------------------------------------

ValueList HomeDataListController::applyFilters(const ValueList& rows) const {
  const std::optional<QString> current = resolveCurrentLoginAccountKey();
  if (!current || current->isEmpty()) return {};
  const QString kw = keyword_.current().trimmed().toLower();
  ValueList out;
  out.reserve(rows.size());
  // The rows of a list mostly share one account key: the verdict on the
  // last key is kept for the rows that follow under the same one.
  QString lastKey;
  bool lastSame = false;
  for (const Value& row : rows) {
    QString key = resolveRowAccountKey(row);
    if (key.isEmpty() || key != lastKey) {
      lastSame = sameAccount(key, *current);
      lastKey = std::move(key);
    }
    if (!lastSame) continue;
    if (!kw.isEmpty()) {
      const QString symbol = value_readers::valueText(row.value(QStringLiteral("symbol"))).toLower();
      Value name = row.value(QStringLiteral("account"));
      if (name.isNull()) name = row.value(QStringLiteral("accountName"));
      const QString account = name.isNull() ? QString() : value_readers::valueText(name).toLower();
      if (!symbol.contains(kw) && !account.contains(kw)) continue;
    }
    out.push_back(row);
  }
  return out;
}

std::optional<Value> HomeDataListController::resolveCurrentLoginAccount() const {
  if (auto* accounts = tryFind<ApiAccountService>()) return accounts->currentLoggedInAccount();
  return std::nullopt;
}

std::optional<QString> HomeDataListController::resolveCurrentLoginAccountKey() const {
  const std::optional<Value> account = resolveCurrentLoginAccount();
  if (!account) return std::nullopt;
  const QString key = accountKeyOf(*account);
  if (key.isEmpty()) return std::nullopt;
  return key;
}

QString HomeDataListController::resolveRowAccountKey(const Value& row) {
  static const Key kAccountKey("accountKey");
  static const Key kPlatform("platform");
  static const Key kAccount("account");
  const QString own = text(row, kAccountKey);
  if (!own.isEmpty()) return own;
  const QString platform = text(row, kPlatform).toUpper();
  const QString account = text(row, kAccount);
  if (platform.isEmpty() || account.isEmpty()) return {};
  for (const Value& map : AppConstants::apiAccount().items()) {
    if (text(map, QStringLiteral("platform")).toUpper() != platform) continue;
    const QString name = text(map, QStringLiteral("name"));
    const QString key = accountKeyOf(map);
    const bool matches = name.isEmpty() ? sameAccount(key, account) : name == account;
    if (matches) return key;
  }
  return {};
}

QString HomeDataListController::resolveAccountDisplayName(const Value& account) {
  const QString name = text(account, QStringLiteral("name"));
  return name.isEmpty() ? accountKeyOf(account) : name;
}

ValueList HomeDataListController::filterRowsByCurrentLoginAccount(const ValueList& rows) const {
  const QString current = resolveCurrentLoginAccountKey().value_or(QString()).trimmed();
  if (current.isEmpty()) return {};
  ValueList out;
  for (const Value& row : rows) {
    if (sameAccount(resolveRowAccountKey(row), current)) out.push_back(row.shallowCopy());
  }
  return out;
}

ValueList HomeDataListController::buildCurrentFuturesPositionHistoryRows() const {
  auto* orders = tryFind<OrderService>();
  if (!orders) return {};
  return filterRowsByCurrentLoginAccount(orders->futuresHistoryPositions.items());
}

ValueList HomeDataListController::buildCurrentFuturesOrderHistoryRows() const {
  auto* orders = tryFind<OrderService>();
  if (!orders) return {};
  return filterRowsByCurrentLoginAccount(orders->futuresHistoryOrders.items());
}

// ---- Futures open orders and positions --------------------------------------

TradingSnapshot HomeDataListController::buildCurrentTradingSnapshot() const {
  return snapshotGateway_->buildCurrentAccountSnapshot();
}

int HomeDataListController::resolveFuturesOpenOrderType(const Value& row) {
  return FuturesOpenOrderClassifier::resolveFuturesOpenOrderType(row);
}

ValueList HomeDataListController::filterFuturesOpenOrdersByType(const ValueList& rows, int typeTab) {
  return FuturesOpenOrderClassifier::filterFuturesOpenOrdersByType(rows, typeTab);
}

ValueList HomeDataListController::applyFuturesOpenOrderFilters(const ValueList& rows, bool useListFilters) {
  return futuresOpenOrders_->applyFuturesOpenOrderFilters(rows, useListFilters);
}

void HomeDataListController::setFuturesOrderCanceling(const Value& row, bool canceling) {
  futuresOpenOrders_->setFuturesOrderCanceling(row, canceling);
}

bool HomeDataListController::isFuturesOrderCanceling(const Value& row) const {
  return futuresOpenOrders_->isFuturesOrderCanceling(row);
}

void HomeDataListController::setPendingFuturesOpenOrderModify(const FuturesOpenOrderModifyOverlay& overlay) {
  futuresOpenOrders_->pending().setPendingFuturesOpenOrderModify(overlay);
}

void HomeDataListController::clearPendingFuturesOpenOrderModify(const Value& row) {
  futuresOpenOrders_->pending().clearPendingFuturesOpenOrderModify(row);
}

void HomeDataListController::updatePendingFuturesOpenOrderModifyIdentity(const Value& row, const Value& nextRow) {
  futuresOpenOrders_->pending().updatePendingFuturesOpenOrderModifyIdentity(row, nextRow);
}

ValueList HomeDataListController::buildCurrentFuturesPositionRows() const {
  return futuresPositions_->buildCurrentFuturesPositionRows();
}

ValueList HomeDataListController::applyFuturesPositionFilters(const ValueList& rows) const {
  return futuresPositions_->applyFuturesPositionFilters(rows);
}

FuturesPositionSummary HomeDataListController::buildFuturesPositionSummary(const ValueList& rows) {
  return FuturesPositionState::buildFuturesPositionSummary(rows);
}

std::vector<FuturesPositionBalance> HomeDataListController::resolveCurrentLoginAccountBalanceInfos() const {
  return futuresPositions_->resolveCurrentLoginAccountBalanceInfos();
}

void HomeDataListController::setFuturesPositionClosing(const Value& row, bool closing, bool partial) {
  futuresPositions_->setFuturesPositionClosing(row, closing, partial);
}

bool HomeDataListController::isFuturesPositionClosing(const Value& row) const {
  return futuresPositions_->isFuturesPositionClosing(row);
}

void HomeDataListController::setPendingFuturesTpSl(const Value& row, std::optional<double> tp,
                                                   std::optional<double> sl) {
  futuresPositions_->setPendingFuturesTpSl(row, tp, sl);
}

void HomeDataListController::clearPendingFuturesTpSl(const Value& row, bool clearTp, bool clearSl) {
  futuresPositions_->clearPendingFuturesTpSl(row, clearTp, clearSl);
}

// ---- Utilities ------------------------------------------------------------

HomeDataListController::SymbolParts HomeDataListController::resolveSymbolPrefixSuffix(const QString& symbol) {
  auto [prefix, suffix] = FuturesOpenOrderFields::splitSymbol(symbol);
  return {std::move(prefix), std::move(suffix)};
}

// The panel's lists read rows one way: the open-order list's readers.
double HomeDataListController::asNum(const Value& value) { return FuturesOpenOrderFields::num(value); }

bool HomeDataListController::asBool(const Value& value) { return FuturesOpenOrderFields::truthy(value); }

double HomeDataListController::parseInputDouble(const QString& text) {
  return value_readers::toDouble(Value(text.trimmed())).value_or(0);
}

// ---- Futures refresh --------------------------------------------------------

void HomeDataListController::startFuturesSnapshotTimer() {
  futuresSnapshotTimer_.cancel();
  futuresSnapshotTimer_ = scheduler().periodic(kFuturesRefreshIntervalMs, [this, guard = lifetime_.guard()] {
    if (!guard || closed_) return;
    if (isFuturesMode()) scheduleRefreshFuturesForCurrentAccount(false);
  });
}

void HomeDataListController::scheduleRefreshFuturesForCurrentAccount(bool showLoading) {
  if (futuresRefreshRunning_) {
    futuresRefreshQueued_ = true;
    return;
  }
  spawn(refreshFuturesForCurrentAccount(showLoading));
}

QCoro::Task<void> HomeDataListController::refreshFuturesForCurrentAccount(bool showLoading) {
  if (futuresRefreshRunning_) {
    futuresRefreshQueued_ = true;
    co_return;
  }
  const LifetimeGuard guard = lifetime_.guard();
  futuresRefreshRunning_ = true;
  if (showLoading) isLoading_.set(true);
  QString failure;
  try {
    do {
      futuresRefreshQueued_ = false;
      auto run = runSingleFuturesSnapshotRefresh();
      co_await std::move(run);
      if (!guard) co_return;
    } while (futuresRefreshQueued_);
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!guard) co_return;
  futuresRefreshRunning_ = false;
  if (showLoading) isLoading_.set(false);
  // A failed run keeps the rows the order service holds; the next tick or
  // request tries again.
  if (!failure.isEmpty()) debugPrint(kRefreshTag + QStringLiteral("failed: ") + failure);
}

QCoro::Task<void> HomeDataListController::runSingleFuturesSnapshotRefresh() {
  const LifetimeGuard guard = lifetime_.guard();
  std::optional<Value> account = resolveCurrentLoginAccount();
  if (!account) co_return;
  if (auto* accounts = tryFind<ApiAccountService>()) {
    auto load = accounts->ensureCurrentLoggedInCredentialsLoaded();
    account = co_await std::move(load);
    if (!guard || !account) co_return;
  }
  OrderAccount target;
  target.platform = text(*account, ApiAccountService::kPlatform);
  target.apiKey = SecretText(account->value(ApiAccountService::kApiKey).revealSecret().trimmed());
  // The order service files an account's rows under the legacy key form;
  // any other form would store a second copy of the same account's rows.
  target.accountKey = AccountKeyUtils::legacy(*account).trimmed();
  if (target.platform.isEmpty() || target.apiKey.isEmpty() || target.accountKey.isEmpty()) co_return;
  target.apiSecret = SecretText(account->value(ApiAccountService::kApiSecret).revealSecret().trimmed());
  target.apiPassphrase = SecretText(account->value(ApiAccountService::kApiPassphrase).revealSecret().trimmed());
  if (refresher_) {
    auto run = refresher_(std::move(target));
    co_await std::move(run);
    co_return;
  }
  auto* orders = tryFind<OrderService>();
  if (!orders) co_return;
  RefreshOptions options;
  options.includeHistory = true;
  options.skipOpenOrders = false;
  options.skipPositions = false;
  auto run = orders->refreshOrdersForAccount(std::move(target), true, options);
  co_await std::move(run);
}

// ---- Log tab --------------------------------------------------------------

void HomeDataListController::refreshRuntimeLogVisibleEntries() {
  auto* log = tryFind<LogService>();
  if (!log) return;
  runtimeLogLoaded_ = true;
  runtimeLogStale_ = false;
  std::vector<RuntimeLogEntry> entries = log->buildRuntimeLogs(keyword_.current().trimmed());
  std::reverse(entries.begin(), entries.end());
  runtimeLogEntries_.assign(std::move(entries));
}

bool HomeDataListController::isRuntimeLogNearLatest() const {
  if (!runtimeLogScrollController_.hasClients()) return true;
  return std::abs(runtimeLogScrollController_.offset() - runtimeLogScrollController_.minScrollExtent()) <=
         kRuntimeLogNearLatestPx;
}

void HomeDataListController::scheduleRuntimeLogScrollToLatest() {
  if (!isRuntimeLogTabActive() || runtimeLogScrollScheduled_) return;
  runtimeLogScrollScheduled_ = true;
  scheduler().post([this, guard = lifetime_.guard()] {
    if (!guard) return;
    runtimeLogScrollScheduled_ = false;
    if (closed_ || !isRuntimeLogTabActive() || !runtimeLogScrollController_.hasClients()) return;
    const double latest = runtimeLogScrollController_.minScrollExtent();
    if (std::abs(runtimeLogScrollController_.offset() - latest) >= 0.5) runtimeLogScrollController_.jumpTo(latest);
  });
}

void HomeDataListController::handleRuntimeLogKeywordChanged(const QString&) {
  if (!isRuntimeLogTabActive()) return;
  refreshRuntimeLogVisibleEntries();
  scheduleRuntimeLogScrollToLatest();
}

void HomeDataListController::handleRuntimeLogSourceChanged() {
  if (!isRuntimeLogTabActive()) {
    runtimeLogStale_ = true;
    return;
  }
  auto* log = tryFind<LogService>();
  if (!log) return;
  if (!log->runtimeLogs().empty() && runtimeLogLoaded_ && !isRuntimeLogNearLatest()) {
    runtimeLogStale_ = true;
    return;
  }
  refreshRuntimeLogVisibleEntries();
}

void HomeDataListController::handleRuntimeLogScroll() {
  if (!runtimeLogStale_ || !isRuntimeLogTabActive() || !isRuntimeLogNearLatest()) return;
  refreshRuntimeLogVisibleEntries();
  scheduleRuntimeLogScrollToLatest();
}

void HomeDataListController::clearPendingSpotOpenOrderTpSl(const Value& row, PendingSpotTpSlClear clear) {
  clearPendingSpotOpenOrderTpSl(row, clear.takeProfit, clear.stopLoss);
}

QCoro::Task<void> HomeDataListController::resetDataListForMarketMode(QString mode) {
  resetForMarketMode(mode);
  co_return;
}

void HomeDataListController::setPendingSpotOpenOrderTpSl(const Value& row, PendingSpotTpSl prices) {
  setPendingSpotOpenOrderTpSl(row, prices.takeProfit, prices.stopLoss);
}

}  // namespace kw

#include "services/order/order_service.h"

#include "common/i18n/translation.h"
#include "foundation/literal_key.h"
#include "services/accounts/api_account_service.h"
#include "services/platform/trade_platform_router.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/order/futures_quantity_validation.h"
#include "services/platform/rows/order_identity.h"
#include "common/models/order_rows.h"
#include "services/platform/spot_order_list_cancellation.h"
#include "services/platform/trade_platform_service.h"
#include "services/platform/unavailable_order_adapter.h"
#include "services/settings/config_service.h"
#include "common/utils/account_key_utils.h"
#include "common/utils/general_utils.h"
#include "common/values/app_constants.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

namespace kw {

namespace {

const QString kMountId = QStringLiteral("mountId");

// The identity keys an event payload may carry, in the order they are tried.
const std::array<QString, 13> kPayloadIdentityKeys{
    QStringLiteral("orderId"),      QStringLiteral("ordId"),
    QStringLiteral("clientOrderId"), QStringLiteral("clOrdId"),
    QStringLiteral("clientOid"),    QStringLiteral("orderLinkId"),
    QStringLiteral("algoId"),       QStringLiteral("clientAlgoId"),
    QStringLiteral("algoClOrdId"),  QStringLiteral("relationClientOrderId"),
    QStringLiteral("sourceClientOrderId"), QStringLiteral("parentClientOrderId"),
    QStringLiteral("mainClientOrderId")};

QString trimmedText(const Value& value) { return OrderRows::text(value).trimmed(); }

QString mountIdOfMap(const Value& map) {
  return OrderRows::firstText(map, {"mountId", "blueprintMountId"});
}

QString explicitMountIdOfPayload(const Value& map) {
  const QString own = mountIdOfMap(map);
  if (!own.isEmpty()) return own;
  const Value extra = map.value(QStringLiteral("extra"));
  return extra.isMap() ? mountIdOfMap(extra) : QString();
}

// An order's lifecycle is over in these states: its attribution can go.
bool isEndedStatus(const QString& status) {
  static const QSet<QString> ended{QStringLiteral("FILLED"),   QStringLiteral("CANCELED"),
                                   QStringLiteral("CANCELLED"), QStringLiteral("EXPIRED"),
                                   QStringLiteral("EXPIRED_IN_MATCH"), QStringLiteral("REJECTED"),
                                   QStringLiteral("DEACTIVATED"), QStringLiteral("FULLY_FILLED")};
  return ended.contains(status);
}

bool isFinite(const std::optional<double>& value) { return !value || std::isfinite(*value); }

QString accountText(const Value& value) {
  if (value.isSecret() || value.isString()) return value.revealSecret().trimmed();
  return OrderRows::text(value).trimmed();
}

// The base and quote of a pair ending in USDT, USDC or USD, from one reading
// of the symbol; both empty for any other pair.
struct GuessedAssets {
  QString base;
  QString quote;
};

GuessedAssets guessAssets(const QString& symbol) {
  const QString pair = GeneralUtils::normalizeSymbolPair(symbol);
  for (const QLatin1String quote : {QLatin1String("USDT"), QLatin1String("USDC"), QLatin1String("USD")}) {
    if (!pair.endsWith(quote)) continue;
    return {pair.size() > quote.size() ? pair.left(pair.size() - quote.size()) : QString(), QString(quote)};
  }
  return {};
}

// The first of the row's fields with text, trimmed and upper-cased.
QString firstUpperText(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QString text = trimmedText(row.get(literalKey(key)));
    if (!text.isEmpty()) return text.toUpper();
  }
  return {};
}

}  // namespace

// An empty position answer must not wipe a just-written optimistic row.
QCoro::Task<void> OrderService::refreshRecordsAfterAction(OrderAccount account, OrderMarketType marketType,
                                                          bool allowEmptyPositions) {
  try {
    auto refreshOrdersForAccountTask =
        refreshOrdersForAccount(std::move(account), marketType == OrderMarketType::futures,
                                RefreshOptions{.allowEmptyPositions = allowEmptyPositions});
    co_await std::move(refreshOrdersForAccountTask);
  } catch (...) {
    debugPrint(QStringLiteral("[OrderService] 操作后立即刷新记录失败: ") + describeException(std::current_exception()));
  }
}

void OrderService::onInit() {
  Service::onInit();
  registerDefaultAdapters();
  connectFollowUps();
}

namespace {

QCoro::Task<Value> cancelBinanceSpotOrderListOnExchange(OrderAccount account, QString symbol, QString listId,
                                                        QString listClientId) {
  auto* binance = dynamic_cast<SpotOrderListCancellation*>(&TradePlatformRouter::getService(QStringLiteral("Binance")));
  if (!binance) {
    co_return Value::object({{QStringLiteral("success"), false},
                             {QStringLiteral("message"), tr(QStringLiteral("binance_spot_order_list_cancel_unavailable"))}});
  }
  std::optional<QString> byId = listId.isEmpty() ? std::nullopt : std::optional<QString>(listId);
  std::optional<QString> byClientId = listClientId.isEmpty() ? std::nullopt : std::optional<QString>(listClientId);
  QCoro::Task<Value> cancel =
      binance->cancelSpotOrderList(account.apiKey, account.apiSecret, std::move(symbol), byId, byClientId);
  co_return co_await std::move(cancel);
}

}  // namespace

void OrderService::connectFollowUps() {
  // The cancels, closes and TP/SL changes reach the refreshes, the position
  // TP/SL sync and the exchange through these; tests replace them.
  ListHooks hooks;
  hooks.scheduleFuturesOpenOrdersRefresh = [this](const QString& accountKey, bool allowEmptyOpenOrders) {
    wsScheduleFuturesOpenOrdersRefresh(accountKey, allowEmptyOpenOrders);
  };
  hooks.scheduleFuturesSnapshotRefresh = [this](const QString& accountKey) { scheduleFuturesSnapshotRefresh(accountKey); };
  hooks.syncPositionsTpSl = [this](const QString& accountKey, bool preserveExistingWhenMissing) {
    syncPositionsTpSl(accountKey, preserveExistingWhenMissing);
  };
  hooks.isSameOrderIdentity = [](const QString& platform, const Value& row, const Value& order) {
    if (platform == QLatin1String("HTX")) return OrderIdentity::isSameHtxOrderIdentity(row, order);
    if (platform == QLatin1String("OKX")) return OrderIdentity::isSameOkxOrderIdentity(row, order);
    return false;
  };
  hooks.refreshSpotOrdersAfterCancel = [this](const OrderAccount& account) {
    spawn(refreshOrdersForAccount(account, false,
                                  RefreshOptions{.allowEmptyOpenOrders = true, .includeHistory = false,
                                                 .bypassGlobalLimiter = true}));
  };
  hooks.cancelBinanceSpotOrderList = &cancelBinanceSpotOrderListOnExchange;
  setListHooks(std::move(hooks));
}

void OrderService::registerDefaultAdapters() {
  // The exchanges' own adapters replace these as each is built.
  for (const char* platform : {"Binance", "ByBit", "OKX", "Bitget", "HTX"}) {
    for (const OrderMarketType market : {OrderMarketType::futures, OrderMarketType::spot}) {
      registerAdapter(std::make_shared<UnavailableOrderAdapter>(QString::fromLatin1(platform), market), market);
    }
  }
  // What start-up registered for each exchange replaces its stand-ins.
  for (const TradePlatformRegistration& registration : TradePlatformRouter::registrations()) {
    if (registration.futuresAdapter) registerAdapter(registration.futuresAdapter(), OrderMarketType::futures);
    if (registration.spotAdapter) registerAdapter(registration.spotAdapter(), OrderMarketType::spot);
  }
}

void OrderService::registerAdapter(AdapterPtr adapter, OrderMarketType marketType) {
  if (!adapter) return;
  const QString key = normalizePlatformKey(adapter->platform());
  auto platform = std::find_if(adapters_.begin(), adapters_.end(), [&](const auto& entry) { return entry.first == key; });
  if (platform == adapters_.end()) {
    adapters_.emplace_back(key, std::vector<std::pair<OrderMarketType, AdapterPtr>>{});
    platform = std::prev(adapters_.end());
  }
  auto& markets = platform->second;
  for (auto& [market, registered] : markets) {
    if (market == marketType) {
      registered = std::move(adapter);
      return;
    }
  }
  markets.emplace_back(marketType, std::move(adapter));
}

OrderService::AdapterPtr OrderService::adapterOf(const QString& platform, OrderMarketType marketType) const {
  const QString key = normalizePlatformKey(platform);
  for (const auto& [registered, markets] : adapters_) {
    if (registered != key) continue;
    for (const auto& [market, adapter] : markets) {
      if (market == marketType) return adapter;
    }
  }
  return nullptr;
}

std::vector<QString> OrderService::adapterNames() const {
  std::vector<QString> names;
  for (const auto& [key, markets] : adapters_) {
    for (const auto& [market, adapter] : markets) names.push_back(adapter->platform() + u' ' + name(market));
  }
  return names;
}

std::optional<Value> OrderService::findAccount(const QString& accountKey) {
  for (const Value& account : AppConstants::apiAccount().items()) {
    if (AccountKeyUtils::matchesAccount(account, accountKey)) return account;
  }
  return std::nullopt;
}

OrderAccount OrderService::toOrderAccount(const QString& accountKey, const Value& account) {
  return OrderAccount{accountText(account.value(QStringLiteral("platform"))),
                      SecretText(accountText(account.value(QStringLiteral("apiKey")))),
                      SecretText(accountText(account.value(QStringLiteral("apiSecret")))),
                      SecretText(accountText(account.value(QStringLiteral("apiPassphrase")))), accountKey};
}

OrderRequest OrderService::normalizeRequestPlatform(const OrderAccount& account, const OrderRequest& request) {
  const QString platform = account.platform.trimmed();
  if (platform.isEmpty() || platform == request.platform.trimmed()) return request;
  if (platform.toUpper() != request.platform.trimmed().toUpper()) {
    debugPrint(QStringLiteral("[OrderService][platform-normalized] requestPlatform=") + request.platform +
               QStringLiteral(" accountPlatform=") + account.platform);
  }
  return request.copyWith({.platform = platform});
}

std::vector<QString> OrderService::resolveFuturesOrderModeCandidates(const OrderRequest& request) {
  std::vector<QString> out;
  const auto add = [&out](const QString& raw) {
    const QString text = raw.trimmed();
    if (text.isEmpty()) return;
    for (const QString& form : {text, text.toUpper()}) {
      if (std::find(out.begin(), out.end(), form) == out.end()) out.push_back(form);
    }
  };
  add(request.mode.value_or(QString()));
  for (const char* key : {"mode", "productType", "marginCoin"}) add(trimmedText(request.extra.get(literalKey(key))));
  const QString pair = GeneralUtils::normalizeSymbolPair(request.symbol);
  for (const char* quote : {"USDT", "USDC", "USD"}) {
    if (pair.endsWith(QLatin1String(quote))) add(QString::fromLatin1(quote));
  }
  out.push_back(QString());  // no mode
  return out;
}

std::optional<Value> OrderService::resolveFuturesSymbolMetaForOrder(const OrderRequest& request) const {
  const Value meta = request.extra.value(QStringLiteral("symbolMeta"));
  if (meta.isMap()) return meta.shallowCopy();
  const ConfigService* config = tryFind<ConfigService>();
  const QString platform = request.platform.trimmed();
  if (!config || platform.isEmpty()) return std::nullopt;
  for (const QString& mode : resolveFuturesOrderModeCandidates(request)) {
    if (auto row = config->findSymbolCatalogItem(true, platform, request.symbol, mode)) return row;
  }
  return std::nullopt;
}

OrderRequest OrderService::prepareFuturesOrderRequest(const OrderRequest& request) const {
  if (request.marketType == OrderMarketType::spot) return request;
  if (request.extra.value(QStringLiteral("symbolMeta")).isMap()) return request;
  const std::optional<Value> meta = resolveFuturesSymbolMetaForOrder(request);
  if (!meta || !meta->isMap() || meta->size() == 0) return request;
  Value extra = request.extra.shallowCopy();
  extra.insert(QStringLiteral("symbolMeta"), *meta);
  return request.copyWith({.extra = extra});
}

std::optional<OrderResult> OrderService::refuseSymbolNotTrading(const OrderRequest& request) const {
  if (request.reduceOnly.value_or(false) || OrderRows::isTrueFlag(request.extra.value(QStringLiteral("closePosition"))))
    return std::nullopt;
  std::optional<Value> row;
  if (request.marketType == OrderMarketType::futures) {
    row = resolveFuturesSymbolMetaForOrder(request);
  } else if (const ConfigService* config = tryFind<ConfigService>()) {
    row = config->findSymbolCatalogItem(false, request.platform.trimmed(), request.symbol);
  }
  if (!row || !row->isMap()) return std::nullopt;
  const QString state = symbol_trading_state::of(ConfigService::parseSymbolExtra(row->value(QStringLiteral("extra"))));
  QString key;
  if (state == symbol_trading_state::halted) key = QStringLiteral("symbol_halted_on_platform");
  if (state == symbol_trading_state::delisted) key = QStringLiteral("symbol_delisted_on_platform");
  if (state == symbol_trading_state::prelaunch) key = QStringLiteral("symbol_prelaunch_on_platform");
  if (key.isEmpty()) return std::nullopt;
  return OrderResult::fail(tr(key, {{QStringLiteral("symbol"), request.symbol.trimmed().toUpper()},
                                    {QStringLiteral("platform"), request.platform.trimmed()}}),
                           request.platform, QStringLiteral("symbol-not-trading"));
}

std::optional<OrderResult> OrderService::validateFuturesOrderRequest(const OrderRequest& request) const {
  if (request.marketType != OrderMarketType::futures || request.reduceOnly.value_or(false)) return std::nullopt;
  const Value skip = request.extra.value(QStringLiteral("skipFuturesQuantityValidation"));
  if (skip.isBool() && skip.toBool()) return std::nullopt;
  const std::optional<Value> meta = resolveFuturesSymbolMetaForOrder(request);
  if (!meta || !meta->isMap() || meta->size() == 0) return std::nullopt;
  const Value& row = *meta;

  QString baseAsset = firstUpperText(row, {"base_asset", "baseAsset", "base", "prefix"});
  QString quoteAsset = firstUpperText(row, {"quote_asset", "quoteAsset", "quote", "suffix"});
  if (quoteAsset.isEmpty()) quoteAsset = firstUpperText(row.get(literalKey("extra")), {"settleCcy", "marginCoin"});
  if (baseAsset.isEmpty() || quoteAsset.isEmpty()) {
    GuessedAssets guessed = guessAssets(request.symbol);
    if (baseAsset.isEmpty()) baseAsset = std::move(guessed.base);
    if (quoteAsset.isEmpty()) quoteAsset = std::move(guessed.quote);
  }
  const double price = request.referencePrice ? *request.referencePrice
                       : request.price        ? *request.price
                                              : request.triggerPrice.value_or(0.0);

  const FuturesQuantityValidationResult result = validateFuturesOrderQuantity(FuturesQuantityCheck{
      request.type, request.platform, baseAsset, request.quantityUnit, quoteAsset, row, request.quantity, price});
  if (result.passed()) return std::nullopt;
  Value raw = Value::object({{QStringLiteral("platform"), request.platform},
                             {QStringLiteral("symbol"), request.symbol},
                             {QStringLiteral("quantity"), request.quantity},
                             {QStringLiteral("quantityUnit"), name(request.quantityUnit)},
                             {QStringLiteral("referencePrice"), price},
                             {QStringLiteral("validationKind"), name(*result.errorKind)},
                             {QStringLiteral("source"), request.extra.value(QStringLiteral("source"))},
                             {QStringLiteral("skipFuturesQuantityValidation"), skip}});
  return OrderResult::fail(futuresQuantityValidationMessage(baseAsset, result), request.platform,
                           QStringLiteral("futures-quantity-validation"), raw);
}

OrderRequest OrderService::normalizeQuantityUnit(const OrderRequest& request) {
  const QString platform = normalizePlatformKey(request.platform);
  if (platform == QLatin1String("BYBIT") && request.marketType == OrderMarketType::futures &&
      request.mode.value_or(QString()).trimmed().toUpper().contains(QLatin1String("COIN")) &&
      request.quantityUnit == OrderQuantityUnit::quote) {
    Value extra = request.extra.shallowCopy();
    extra.insert(QStringLiteral("skipQuoteQuantityNormalization"), true);
    return request.copyWith({.extra = extra});
  }
  if (request.quantityUnit == OrderQuantityUnit::base) return request;
  if (!(request.quantity > 0)) return request;
  const bool limitPriced = request.type == OrderTypeKind::limit || request.type == OrderTypeKind::limitStopLoss;
  const double price = request.referencePrice ? *request.referencePrice
                       : limitPriced          ? request.price.value_or(0.0)
                                              : 0.0;
  if (price > 0) {
    Value extra = request.extra.shallowCopy();
    extra.insert(QStringLiteral("normalizedFromQuote"), true);
    extra.insert(QStringLiteral("normalizedReferencePrice"), price);
    extra.insert(QStringLiteral("normalizedOriginalQuantity"), request.quantity);
    return request.copyWith(
        {.quantity = request.quantity / price, .quantityUnit = OrderQuantityUnit::base, .extra = extra});
  }
  debugPrint(QStringLiteral("[OrderService] quote 数量换算失败：缺少 referencePrice/price"));
  return request.copyWith({.quantity = std::nan("")});
}

namespace {

// The answer to a placement says what went out: the "normalizedQuantity"
// its adapter gave, else the base quantity the road sent the adapter (a
// quote amount already turned into base). A request counted in contracts
// is left to its adapter, which knows the size of a contract.
void noteSentQuantity(OrderResult& result, const OrderRequest& request) {
  if (!result.raw || !result.raw->isMap() || result.raw->contains(QStringLiteral("normalizedQuantity"))) return;
  if (request.quantityUnit != OrderQuantityUnit::base) return;
  for (const char* key : {"htxQuantityInContract", "okxQuantityInContract"}) {
    if (OrderRows::isTrueFlag(request.extra.value(QString::fromLatin1(key)))) return;
  }
  Value raw = result.raw->shallowCopy();
  raw.insert(QStringLiteral("normalizedQuantity"), request.quantity);
  raw.insert(QStringLiteral("normalizedQuantityUnit"), QStringLiteral("base"));
  result.raw = std::move(raw);
}

OrderResult accountNotFound(const QString& accountKey, const OrderRequest& request) {
  return OrderResult::fail(tr(QStringLiteral("account_not_found")) + QStringLiteral(": ") + accountKey,
                           request.platform, QStringLiteral("account-not-found"));
}

}  // namespace

QCoro::Task<OrderResult> OrderService::submitOrderByAccountKey(QString accountKey, OrderRequest request) {
  const std::optional<Value> account = findAccount(accountKey);
  if (!account) co_return accountNotFound(accountKey, request);
  auto submission = submitOrder(toOrderAccount(accountKey, *account), std::move(request));
  co_return co_await std::move(submission);
}

QCoro::Task<OrderResult> OrderService::submitPreparedOrderByAccountKey(QString accountKey, OrderRequest request) {
  const std::optional<Value> account = findAccount(accountKey);
  if (!account) co_return accountNotFound(accountKey, request);
  auto submission = submitOrder(toOrderAccount(accountKey, *account), std::move(request), true);
  co_return co_await std::move(submission);
}

std::optional<OrderResult> OrderService::prepareOrderRequest(const OrderAccount& account, OrderRequest& request) const {
  request = normalizeRequestPlatform(account, request);
  // An infinite or NaN figure would be signed and sent as text no exchange
  // reads as the user meant.
  if (!std::isfinite(request.quantity) || !isFinite(request.referencePrice) || !isFinite(request.price) ||
      !isFinite(request.triggerPrice)) {
    return OrderResult::fail(tr(QStringLiteral("invalid_price_or_quantity")), request.platform,
                             QStringLiteral("order-value-invalid"));
  }
  request = prepareFuturesOrderRequest(request);
  if (std::optional<OrderResult> closed = refuseSymbolNotTrading(request)) return closed;
  if (std::optional<OrderResult> invalid = validateFuturesOrderRequest(request)) return invalid;
  request = normalizeQuantityUnit(request);
  if (!std::isfinite(request.quantity) || !(request.quantity > 0)) {
    return OrderResult::fail(tr(QStringLiteral("quantity_normalize_failed_check_price_and_unit")), request.platform,
                             QStringLiteral("quantity-normalize-failed"));
  }
  if (!adapterOf(request.platform, request.marketType)) {
    return OrderResult::fail(UnavailableOrderAdapter::unavailableMessage(request.platform, request.marketType),
                             request.platform, QStringLiteral("adapter-missing"));
  }
  return std::nullopt;
}

QCoro::Task<OrderResult> OrderService::submitOrder(OrderAccount account, OrderRequest request, bool prepared) {
  if (!prepared) {
    if (std::optional<OrderResult> refused = prepareOrderRequest(account, request)) co_return std::move(*refused);
  }
  const AdapterPtr adapter = adapterOf(request.platform, request.marketType);
  // A prepared request found its adapter; one taken away since is missing.
  if (!adapter) {
    co_return OrderResult::fail(UnavailableOrderAdapter::unavailableMessage(request.platform, request.marketType),
                                request.platform, QStringLiteral("adapter-missing"));
  }

  const bool futures = request.marketType == OrderMarketType::futures;
  const LifetimeGuard guard = lifetime_.guard();
  const std::optional<PendingEntryTpSl> heldTpSl = holdEntryTpSl(account, request);
  try {
    rememberBlueprintOrderAttribution(account, request);
    const qint64 sentAt = clock().nowMs();
    OrderResult result = co_await adapter->submitOrder(account, request);
    if (!guard) co_return result;
    if (heldTpSl) settleHeldEntryTpSl(request, *heldTpSl, result);
    rememberBlueprintOrderAttribution(account, request, &result);
    if (!result.success && futures && looksLikeFuturesQuantityInvalidMessage(result.message.value_or(QString()))) {
      co_return OrderResult::fail(tr(QStringLiteral("quantity_precision_invalid_adjust_quantity")), result.platform,
                                  result.requestId, result.raw);
    }
    if (result.success) {
      noteSentQuantity(result, request);
      clearRecentFuturesPositionCloseAfterOpeningOrderIfNeeded(account, request);
      const bool optimisticPosition =
          upsertOptimisticFuturesPositionAfterOpeningOrderIfNeeded(account, request, sentAt);
      const QString platform = normalizePlatformKey(request.platform);
      if (!TradePlatformRouter::refreshesAfterSubmit(request.platform, futures)) {
        debugPrint(QStringLiteral("[OrderService][submit][skip-immediate-refresh] platform=") + platform +
                   QStringLiteral(" marketType=") + name(request.marketType) + QStringLiteral(" symbol=") +
                   request.symbol + QStringLiteral(" type=") + name(request.type));
      } else {
        spawn(refreshRecordsAfterAction(account, request.marketType, !optimisticPosition));
      }
    }
    co_return result;
  } catch (...) {
    const QString error = describeException(std::current_exception());
    if (guard && heldTpSl) dropHeldEntryTpSl(request, *heldTpSl);
    debugPrint(QStringLiteral("[OrderService] 下单异常: ") + error);
    if (futures && looksLikeFuturesQuantityInvalidMessage(error)) {
      co_return OrderResult::fail(tr(QStringLiteral("quantity_precision_invalid_adjust_quantity")), request.platform,
                                  QStringLiteral("futures-quantity-invalid"));
    }
    co_return OrderResult::fail(error, request.platform, QStringLiteral("order-exception"));
  }
}

QCoro::Task<std::optional<QString>> OrderService::warmupOrderWs(OrderAccount account, OrderMarketType marketType) {
  const AdapterPtr adapter = adapterOf(account.platform, marketType);
  if (!adapter) co_return std::nullopt;
  co_return co_await adapter->warmupConnection(std::move(account), marketType);
}

QCoro::Task<void> OrderService::preloadOrderContext(OrderAccount account, std::optional<double> leverage,
                                                    OrderMarketType marketType, QString symbol) {
  const AdapterPtr adapter = adapterOf(account.platform, marketType);
  if (!adapter) co_return;
  co_await adapter->preloadOrderContext(std::move(account), leverage, marketType, std::move(symbol));
}

QString OrderService::attributionKey(const QString& platform, const QString& accountKey, const QString& id) const {
  return normalizePlatformKey(platform) + u'|' + accountKey.trimmed() + u'|' + id;
}

void OrderService::rememberBlueprintOrderAttribution(const OrderAccount& account, const OrderRequest& request,
                                                     const OrderResult* result) {
  const QString mountId = mountIdOfMap(request.extra);
  if (mountId.isEmpty()) return;
  std::vector<QString> ids{request.clientOrderId.value_or(QString())};
  if (result) {
    ids.push_back(result->requestId);
    if (result->raw && result->raw->isMap()) {
      const Value& raw = *result->raw;
      ids.push_back(OrderRows::firstText(raw, {"orderId", "ordId"}));
      ids.push_back(OrderRows::firstText(raw, {"clientOrderId", "clOrdId", "clientOid"}));
      ids.push_back(OrderRows::firstText(raw, {"algoId"}));
      ids.push_back(OrderRows::firstText(raw, {"clientAlgoId", "algoClOrdId"}));
    }
  }
  const QString platform = request.platform.trimmed().isEmpty() ? account.platform : request.platform;
  for (const QString& id : ids) {
    const QString trimmed = id.trimmed();
    if (!trimmed.isEmpty()) blueprintMountIdByOrderRef_.insert(attributionKey(platform, account.accountKey, trimmed), mountId);
  }
}

QString OrderService::resolveBlueprintMountIdByPayload(const QString& platform, const QString& accountKey,
                                                       const Value& payload, int depth) const {
  if (depth >= 6) return {};
  if (payload.isMap()) {
    const QString own = explicitMountIdOfPayload(payload);
    if (!own.isEmpty()) return own;
    for (const QString& key : kPayloadIdentityKeys) {
      const QString id = trimmedText(payload.value(key));
      if (id.isEmpty()) continue;
      const QString mount = blueprintMountIdByOrderRef_.value(attributionKey(platform, accountKey, id));
      if (!mount.isEmpty()) return mount;
    }
    for (const auto& [key, value] : payload.asMap()) {
      const QString mount = resolveBlueprintMountIdByPayload(platform, accountKey, value, depth + 1);
      if (!mount.isEmpty()) return mount;
    }
    return {};
  }
  if (payload.isList()) {
    for (const Value& item : payload.asList()) {
      const QString mount = resolveBlueprintMountIdByPayload(platform, accountKey, item, depth + 1);
      if (!mount.isEmpty()) return mount;
    }
  }
  return {};
}

void OrderService::forgetEndedOrderAttribution(const QString& platform, const QString& accountKey,
                                               OrderServiceRuntimeEventKind kind, const Value& payload) {
  const bool ended = kind == OrderServiceRuntimeEventKind::orderRemoved ||
                     ((kind == OrderServiceRuntimeEventKind::orderUpdate ||
                       kind == OrderServiceRuntimeEventKind::orderSnapshot) &&
                      isEndedStatus(OrderRows::upperText(payload.value(QStringLiteral("status")))));
  if (!ended) return;
  for (const QString& key : kPayloadIdentityKeys) {
    const QString id = trimmedText(payload.value(key));
    if (!id.isEmpty()) blueprintMountIdByOrderRef_.remove(attributionKey(platform, accountKey, id));
  }
}

void OrderService::emitRuntimeEvent(const QString& accountKey, OrderServiceRuntimeEventKind kind,
                                    OrderMarketType marketType, const Value& payload, const QString& platform) {
  if (runtimeEvents_.isClosed()) return;
  Value copy = payload.isMap() ? payload.shallowCopy() : Value::map();
  if (!copy.contains(QStringLiteral("platform"))) copy.insert(QStringLiteral("platform"), platform);
  if (!copy.contains(QStringLiteral("accountKey"))) copy.insert(QStringLiteral("accountKey"), accountKey);
  if (!copy.contains(QStringLiteral("marketType"))) copy.insert(QStringLiteral("marketType"), name(marketType));
  if (explicitMountIdOfPayload(copy).isEmpty()) {
    const QString mount = resolveBlueprintMountIdByPayload(platform, accountKey, copy);
    if (!mount.isEmpty()) {
      copy.insert(kMountId, mount);
      const Value oldExtra = copy.value(QStringLiteral("extra"));
      Value extra = oldExtra.isMap() ? oldExtra.shallowCopy() : Value::map();
      extra.insert(kMountId, mount);
      copy.insert(QStringLiteral("extra"), extra);
    }
  }
  forgetEndedOrderAttribution(platform, accountKey, kind, copy);
  runtimeEvents_.add(OrderServiceRuntimeEvent{kind, platform, accountKey, marketType, copy, clock().nowMs()});
}

void OrderService::updatePositionPrice(const QString& symbol, double price, const QString& exchange) {
  if (symbol.isEmpty() || !(price > 0)) return;
  const QString upper = symbol.toUpper();
  positionPrices_.insert(upper, PositionPrice{price, exchange});
  lastPriceBySymbol_.insert(upper, price);
  // A stand-in exchange's candle is no mark for another exchange's position.
  const QString candleExchange = normalizePlatformKey(exchange);
  std::vector<Value> rows = futuresPositions.items();
  bool changed = false;
  for (Value& row : rows) {
    const QString platform = OrderRows::upperText(row.value(QStringLiteral("platform")));
    if (platform == QLatin1String("HTX") || platform != candleExchange) continue;
    if (OrderRows::text(row.value(QStringLiteral("symbol"))).toUpper() != upper) continue;
    Value copy = row.shallowCopy();
    OrderRows::applyPriceToPosition(copy, price);
    applyEquityMarginRatio(copy, OrderRows::text(copy.value(QStringLiteral("accountKey"))));
    row = std::move(copy);
    changed = true;
  }
  if (changed) futuresPositions.assign(std::move(rows));
}

std::optional<double> OrderService::lastKlineClose(const QString& symbol) const {
  if (const WebSocketStreamService* hub = tryFind<WebSocketStreamService>()) {
    if (std::optional<double> close = hub->getLastKlineClose(symbol)) return close;
  }
  const auto it = lastPriceBySymbol_.constFind(symbol.toUpper());
  if (it == lastPriceBySymbol_.cend()) return std::nullopt;
  return *it;
}

void OrderService::ensurePositionKlineSubscribed(const QString& platform, const QString& symbol) {
  WebSocketStreamService* hub = tryFind<WebSocketStreamService>();
  if (!hub || normalizePlatformKey(platform) == QLatin1String("HTX")) return;
  const QString upper = symbol.trimmed().toUpper();
  static const QRegularExpression plain(QStringLiteral("^[A-Z0-9]+$"));
  if (upper.isEmpty() || !plain.match(upper).hasMatch() || positionKlineSymbols_.contains(upper)) return;
  positionKlineSymbols_.insert(upper);
  spawn(hub->subscribeKline(upper));
}

QString OrderService::normalizeTradeLineModeToken(const QString& mode) {
  const QString upper = mode.trimmed().toUpper();
  if (upper.contains(QLatin1String("USDT")) || upper.contains(QLatin1String("USDC"))) return QStringLiteral("USDT");
  if (upper.contains(QLatin1String("COIN")) || upper.contains(QLatin1String("INVERSE"))) return QStringLiteral("COIN");
  return upper;
}

QString OrderService::resolveCanceledTradeLineOverrideKey(const QString& accountKey, const QString& label,
                                                          JovTradeLineType lineType, const QString& marketType,
                                                          const QString& mode, const QString& symbol) {
  const QString pair = GeneralUtils::normalizeSymbolPair(symbol);
  const QString trimmedLabel = label.trimmed();
  if (accountKey.isEmpty() || pair.isEmpty() || trimmedLabel.isEmpty()) return {};
  const QString market = marketType.trimmed().toUpper();
  const QString modeToken = market == QLatin1String("FUTURES") ? normalizeTradeLineModeToken(mode) : QString();
  return QStringList{accountKey, market, modeToken, pair, enumName(lineType), trimmedLabel}.join(QStringLiteral("::"));
}

void OrderService::rememberRecentCanceledTradeLine(const QString& key) {
  if (!key.isEmpty()) recentCanceledTradeLineAtMs_.insert(key, clock().nowMs());
}

bool OrderService::shouldSuppressRecentCanceledTradeLineOverride(const QString& accountKey, const JovTradeLine& line,
                                                                 const QString& mode, const QString& symbol,
                                                                 const QString& marketType) {
  const QString key = resolveCanceledTradeLineOverrideKey(accountKey, line.label, line.type, marketType, mode, symbol);
  const auto it = recentCanceledTradeLineAtMs_.find(key);
  if (key.isEmpty() || it == recentCanceledTradeLineAtMs_.end()) return false;
  if (clock().nowMs() - *it < 12001) return true;
  recentCanceledTradeLineAtMs_.erase(it);
  return false;
}

bool OrderService::shouldSuppressPendingTradeLineOverride(const JovTradeLine& line, const QString& mode,
                                                          const QString& symbol, const QString& marketType) {
  const std::optional<QString> accountKey = resolveCurrentLoginAccountKey();
  if (!accountKey || accountKey->isEmpty()) return false;
  return shouldSuppressRecentCanceledTradeLineOverride(*accountKey, line, mode, symbol, marketType);
}

void OrderService::applyEquityMarginRatio(Value& row, const QString& accountKey) {
  const double balance = resolveAccountBalance(accountKey);
  if (!(balance > 0)) return;
  const double maint = OrderRows::toDouble(row.value(QStringLiteral("maintMargin")));
  const double numerator = maint > 0 ? maint : OrderRows::toDouble(row.value(QStringLiteral("margin")));
  if (!(numerator > 0)) return;
  const double denominator = balance + OrderRows::toDouble(row.value(QStringLiteral("unrealizedPnl")));
  if (!(denominator > 0)) return;
  row.insert(QStringLiteral("marginRatio"), numerator / denominator);
}

double OrderService::resolveAccountBalance(const QString& accountKey) {
  if (accountKey.isEmpty()) return 0;
  const std::optional<Value> account = findAccount(accountKey);
  if (!account) return 0;
  const Value balance = account->value(QStringLiteral("balance"));
  const std::optional<double> usdt = OrderRows::resolveBalanceAmount(balance, QStringLiteral("USDT"));
  if (usdt && *usdt > 0) return *usdt;
  return OrderRows::resolveBalanceAmount(balance).value_or(0.0);
}

QString OrderService::resolveAccountLabel(const QString& accountKey) {
  if (accountKey.isEmpty()) return accountKey;
  const std::optional<Value> account = findAccount(accountKey);
  if (!account) return accountKey;
  const QString name = trimmedText(account->value(QStringLiteral("name")));
  return name.isEmpty() ? accountKey : name;
}

std::optional<QString> OrderService::resolveCurrentLoginAccountKey() {
  std::optional<Value> account;
  if (const ApiAccountService* accounts = tryFind<ApiAccountService>()) account = accounts->currentLoggedInAccount();
  if (!account) {
    for (const Value& row : AppConstants::apiAccount().items()) {
      if (OrderRows::text(row.value(QStringLiteral("status"))) == QLatin1String("1") ||
          OrderRows::text(row.value(QStringLiteral("isDefault"))) == QLatin1String("1")) {
        account = row;
        break;
      }
    }
  }
  if (!account) return std::nullopt;
  const QString key = AccountKeyUtils::legacy(*account).trimmed();
  if (key.isEmpty()) return std::nullopt;
  return key;
}

ValueList OrderService::currentAccountOrders(const ObservableList<Value>& list, const QString& accountKey) {
  ValueList out;
  for (const Value& row : list.items()) {
    if (accountKey.isEmpty() || OrderRows::text(row.value(QStringLiteral("accountKey"))) == accountKey) {
      out.push_back(row.shallowCopy());
    }
  }
  return out;
}

bool OrderService::hasAccountItems(const ObservableList<Value>& list, const QString& accountKey) {
  if (accountKey.isEmpty()) return !list.empty();
  return std::any_of(list.items().begin(), list.items().end(), [&](const Value& row) {
    return OrderRows::text(row.value(QStringLiteral("accountKey"))) == accountKey;
  });
}

std::optional<OrderService::PositionPrice> OrderService::positionPrice(const QString& symbol) const {
  const auto it = positionPrices_.constFind(symbol.toUpper());
  if (it == positionPrices_.cend()) return std::nullopt;
  return *it;
}

}  // namespace kw

#include "exchanges/bybit/futures/bybit_futures_adapter.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/futures/bybit_futures_order_frame.h"
#include "exchanges/bybit/futures/bybit_order_write.h"
#include "exchanges/bybit/market/bybit_instrument_lists.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/literal_key.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/database/database_service.h"
#include "services/database/symbols_table.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/user_stream_order_port.h"
#include "services/settings/config_service.h"
#include "services/transport/http_service.h"
#include "services/transport/maker_service_address.h"

#include <QRandomGenerator>

namespace kw {

namespace {

using value_readers::valueText;
using bybit::BybitSymbolMeta;

const QString kCreateOp = QStringLiteral("order.create");
const QString kCreatePath = QStringLiteral("/v5/order/create");
const QString kUnconfirmedKey = QStringLiteral("bybit_order_unconfirmed_not_resent");

QString trimmedText(const Value& value) { return value.isNull() ? QString() : valueText(value).trimmed(); }

bool isStopKind(OrderTypeKind type) { return type == OrderTypeKind::marketStopLoss || type == OrderTypeKind::limitStopLoss; }

bool isCloseOrder(const OrderRequest& request) {
  return request.marketType == OrderMarketType::futures && request.type == OrderTypeKind::market &&
         request.reduceOnly.value_or(false);
}

QString metaText(const std::optional<BybitSymbolMeta>& meta) {
  const auto one = [](const std::optional<double>& v) { return v ? bybit::formatNumber(*v) : QStringLiteral("null"); };
  if (!meta) return QStringLiteral("qtyStep=null minQty=null tickSize=null contractValue=null");
  return QStringLiteral("qtyStep=%1 minQty=%2 tickSize=%3 contractValue=%4")
      .arg(one(meta->qtyStep), one(meta->minQty), one(meta->tickSize), one(meta->contractValue));
}

ByBitService* bybitService() {
  try {
    return dynamic_cast<ByBitService*>(&TradePlatformRouter::getService(QStringLiteral("ByBit")));
  } catch (...) {
    return nullptr;
  }
}

// An orderLinkId of this submission when the caller gave none: at most 36
// characters of letters, digits and dashes, unique per request id.
QString makeLinkId(const QString& requestId) {
  QString id = requestId;
  id.replace(QStringLiteral("ByBit-"), QStringLiteral("kw-"));
  return id.left(36);
}

// --- The application's own metadata sources

std::optional<Value> catalogRow(bool futures, const QString& symbol, const QString& mode) {
  const ConfigService* config = tryFind<ConfigService>();
  if (!config) return std::nullopt;
  return config->findSymbolCatalogItem(futures, QStringLiteral("ByBit"), symbol, mode);
}

Value rowOf(const db::Symbol& s) {
  const auto text = [](const std::optional<QString>& v) { return v ? Value(*v) : Value(); };
  const auto number = [](const auto& v) { return v ? Value(*v) : Value(); };
  return Value::object({{QStringLiteral("id"), s.id},
                        {QStringLiteral("platform"), s.platform},
                        {QStringLiteral("type"), s.type},
                        {QStringLiteral("mode"), s.mode},
                        {QStringLiteral("symbol"), s.symbol},
                        {QStringLiteral("prefix"), text(s.prefix)},
                        {QStringLiteral("suffix"), text(s.suffix)},
                        {QStringLiteral("base_asset"), text(s.baseAsset)},
                        {QStringLiteral("quote_asset"), text(s.quoteAsset)},
                        {QStringLiteral("price_place"), number(s.pricePlace)},
                        {QStringLiteral("min_trade"), number(s.minTrade)},
                        {QStringLiteral("max_trade"), number(s.maxTrade)},
                        {QStringLiteral("min_lever"), number(s.minLever)},
                        {QStringLiteral("max_lever"), number(s.maxLever)},
                        {QStringLiteral("extra"), ConfigService::parseSymbolExtra(text(s.extra))}});
}

bool belongsTo(const Value& row, const QStringList& wanted) {
  for (const QString& candidate : ConfigService::buildSymbolLookupCandidates(trimmedText(row.get(QStringLiteral("symbol")))))
    if (wanted.contains(candidate)) return true;
  return false;
}

// The first row of the symbol whose mode fits, else the first of the
// symbol; the query's values are bound, never written into it.
QCoro::Task<std::optional<Value>> databaseRow(bool futures, QString mode, QString symbol) {
  DatabaseService* database = tryFind<DatabaseService>();
  const QStringList wanted = ConfigService::buildSymbolLookupCandidates(symbol);
  if (!database || wanted.isEmpty()) co_return std::nullopt;
  auto selecting = database->database().select(
      db::SymbolsTable(), QStringLiteral("platform IN (?, ?, ?) AND type = ?"),
      ValueList{QStringLiteral("ByBit"), QStringLiteral("Bybit"), QStringLiteral("BYBIT"),
                futures ? QStringLiteral("Futures") : QStringLiteral("Spot")},
      QStringLiteral("ORDER BY id"));
  const std::vector<db::Symbol> rows = co_await std::move(selecting);
  const QString modeKey = bybit::normalizeModeLookupKey(mode);
  std::optional<Value> first;
  for (const db::Symbol& s : rows) {
    const Value row = rowOf(s);
    if (!belongsTo(row, wanted)) continue;
    if (bybit::modeKeysMatch(modeKey, bybit::normalizeModeLookupKey(s.mode))) co_return row;
    if (!first) first = row;
  }
  co_return first;
}

QCoro::Task<std::optional<Value>> makerExchangeInfo() {
  const QUrl base = makerServiceBaseUrl();
  if (base.isEmpty()) co_return std::nullopt;
  auto getting = HttpService::to().get<Value>(base.toString() + QStringLiteral("/api/exchangeInfo"), Value(),
                                              Value::object({{QStringLiteral("platform"), QStringLiteral("ByBit")}}));
  const HttpServiceResponse<Value> response = co_await std::move(getting);
  if (response.statusCode != 200 || !response.data) co_return std::nullopt;
  co_return *response.data;
}

// The maker's answer, else (no service, or it failed) Bybit's own contract
// lists in the same form: {"data": {"futures": rows}}.
QCoro::Task<std::optional<Value>> exchangeInfoOrOwnLists() {
  std::optional<Value> served;
  try {
    auto asking = makerExchangeInfo();
    served = co_await std::move(asking);
  } catch (...) {
    debugPrint(QStringLiteral("[Bybit][Futures][meta][exchange-info-error] ") + describeException(std::current_exception()));
  }
  if (served) co_return served;
  auto reading = bybit::readFuturesSymbolRows();
  std::optional<ValueList> rows = co_await std::move(reading);
  if (!rows) co_return std::nullopt;
  co_return Value::object(
      {{QStringLiteral("data"), Value::object({{QStringLiteral("futures"), Value(std::move(*rows))}})}});
}

}  // namespace

// One placement as it goes: the request as sent, its order object and ids.
struct BybitFuturesAdapter::Placement {
  OrderAccount account;
  OrderRequest request;
  QString requestId;
  QString category;
  QString linkId;
  Value object;
  QString channel = QStringLiteral("ws");
};

BybitFuturesAdapter::BybitFuturesAdapter(WebSocketService& ws, MetaSources sources)
    : OrderWsAdapterBase(ws), socket_(ws, QStringLiteral("Futures")), sources_(std::move(sources)) {
  if (!sources_.catalog) sources_.catalog = catalogRow;
  if (!sources_.database) sources_.database = databaseRow;
  if (!sources_.exchangeInfo) sources_.exchangeInfo = exchangeInfoOrOwnLists;
}

BybitFuturesAdapter::~BybitFuturesAdapter() = default;

Value BybitFuturesAdapter::buildOrderPayload(const OrderAccount&, const OrderRequest& request, const QString& requestId) {
  return bybit::buildTradeFrame(kCreateOp, requestId, bybit::buildFuturesOrderObject(request, bybit::futuresCategory(request)),
                                clock().nowMs());
}

QString BybitFuturesAdapter::extractMessage(const Value& value) const {
  if (value.isMap()) {
    for (const char* key : {"retMsg", "msg", "message"})
      if (value.contains(literalKey(key))) return bybit::tradeReplyMessage(value);
  }
  return OrderWsAdapterBase::extractMessage(value);
}

// --- The trade socket

QCoro::Task<std::optional<QString>> BybitFuturesAdapter::warmupConnection(OrderAccount account, OrderMarketType) {
  const LifetimeGuard guard = lifetime_.guard();
  // A leverage changed elsewhere is not seen here: the account's next
  // orders set theirs again.
  const QString prefix = OrderWsSession::accountPart(account) + u'|';
  for (auto it = leverageCache_.begin(); it != leverageCache_.end();)
    it = it->first.startsWith(prefix) ? leverageCache_.erase(it) : std::next(it);
  auto opening = socket_.open(account, OrderMarketType::futures);
  const QString key = co_await std::move(opening);
  if (!guard) co_return key;
  debugPrint(QStringLiteral("[Bybit][Futures][trade-ws][warmup] wsKey=") + key +
             QStringLiteral(" ready=") + (socket_.isReady(key) ? QStringLiteral("true") : QStringLiteral("false")));
  co_return key;
}

QCoro::Task<void> BybitFuturesAdapter::preloadOrderContext(OrderAccount account, std::optional<double>,
                                                           OrderMarketType marketType, QString symbol) {
  const LifetimeGuard guard = lifetime_.guard();
  auto warming = warmupConnection(account, marketType);
  co_await std::move(warming);
  if (!guard || marketType != OrderMarketType::futures) co_return;
  const QString upper = symbol.trimmed().toUpper();
  if (upper.isEmpty()) co_return;
  const QString category = upper.endsWith(QLatin1String("USDT")) || upper.endsWith(QLatin1String("USDC"))
                               ? QStringLiteral("linear")
                               : QStringLiteral("inverse");
  try {
    auto looking = lookUpMeta(category, upper);
    co_await std::move(looking);
  } catch (...) {
    debugPrint(QStringLiteral("[BybitFuturesAdapter] preloading the symbol context failed: ") + describeException(std::current_exception()));
  }
}

// --- Metadata

QCoro::Task<BybitFuturesAdapter::MetaLookup> BybitFuturesAdapter::resolveSymbolMeta(QString category, QString symbol,
                                                                                    Value requestExtra) {
  const std::optional<BybitSymbolMeta> given = bybit::symbolMetaFromRequestExtra(requestExtra);
  if (bybit::hasUsableQuantityMeta(given, category)) co_return MetaLookup{given, QStringLiteral("request-extra")};
  auto looking = lookUpMeta(category, symbol);
  MetaLookup found = co_await std::move(looking);
  if (bybit::hasUsableQuantityMeta(found.meta, category)) co_return found;
  auto fetching = metaFromExchangeInfo(category, symbol);
  const std::optional<BybitSymbolMeta> fetched = co_await std::move(fetching);
  co_return MetaLookup{fetched, fetched ? QStringLiteral("exchange-info") : QStringLiteral("none")};
}

QCoro::Task<BybitFuturesAdapter::MetaLookup> BybitFuturesAdapter::lookUpMeta(QString category, QString symbol) {
  const LifetimeGuard guard = lifetime_.guard();
  const QString key = category.toLower() + u'|' + symbol.toUpper();
  if (const auto cached = metaCache_.find(key); cached != metaCache_.end())
    co_return MetaLookup{cached->second, QStringLiteral("cache")};
  const bool futures = category.toLower() != u"spot";
  const QString mode = bybit::resolveModeForLookup(category, symbol);
  std::optional<BybitSymbolMeta> fromCatalog;
  for (const QString& candidate : ConfigService::buildSymbolLookupCandidates(symbol)) {
    const std::optional<Value> row = sources_.catalog(futures, candidate, mode);
    if (!row) continue;
    fromCatalog = bybit::symbolMetaFromRow(*row);
    break;
  }
  if (bybit::hasUsableQuantityMeta(fromCatalog, category)) {
    metaCache_[key] = *fromCatalog;
    co_return MetaLookup{fromCatalog, QStringLiteral("catalog")};
  }
  auto reading = sources_.database(futures, mode, symbol);
  const std::optional<Value> row = co_await std::move(reading);
  if (!guard) co_return MetaLookup{std::nullopt, QStringLiteral("none")};
  const std::optional<BybitSymbolMeta> fromDatabase = row ? bybit::symbolMetaFromRow(*row) : std::nullopt;
  if (bybit::hasUsableQuantityMeta(fromDatabase, category)) {
    metaCache_[key] = *fromDatabase;
    co_return MetaLookup{fromDatabase, QStringLiteral("database")};
  }
  const std::optional<BybitSymbolMeta> weak = fromDatabase ? fromDatabase : fromCatalog;
  co_return MetaLookup{weak, weak ? QStringLiteral("weak") : QStringLiteral("none")};
}

QCoro::Task<std::optional<BybitSymbolMeta>> BybitFuturesAdapter::metaFromExchangeInfo(QString category, QString symbol) {
  const LifetimeGuard guard = lifetime_.guard();
  std::optional<Value> answer;
  try {
    auto fetching = sources_.exchangeInfo();
    answer = co_await std::move(fetching);
  } catch (...) {
    debugPrint(QStringLiteral("[Bybit][Futures][meta][exchange-info-error] symbol=") + symbol + QStringLiteral(" category=") +
               category + QStringLiteral(" error=") + describeException(std::current_exception()));
    co_return std::nullopt;
  }
  if (!guard || !answer) co_return std::nullopt;
  const Value& list = answer->get(QStringLiteral("data"))
                          .get(category.toLower() == u"spot" ? QStringLiteral("spot") : QStringLiteral("futures"));
  if (!list.isList()) {
    debugPrint(QStringLiteral("[Bybit][Futures][meta][exchange-info-miss] symbol=") + symbol + QStringLiteral(" category=") +
               category + QStringLiteral(" reason=no-list"));
    co_return std::nullopt;
  }
  const QStringList wanted = ConfigService::buildSymbolLookupCandidates(symbol);
  const QString modeKey = bybit::normalizeModeLookupKey(bybit::resolveModeForLookup(category, symbol));
  std::optional<Value> first;
  const auto keep = [&](const Value& entry) -> std::optional<BybitSymbolMeta> {
    const std::optional<BybitSymbolMeta> meta = bybit::symbolMetaFromRow(entry);
    if (!bybit::hasUsableQuantityMeta(meta, category)) return std::nullopt;
    metaCache_[category.toLower() + u'|' + symbol.toUpper()] = *meta;
    return meta;
  };
  for (const Value& entry : list.asList()) {
    if (!entry.isMap() || !belongsTo(entry, wanted)) continue;
    if (bybit::modeKeysMatch(modeKey, bybit::normalizeModeLookupKey(trimmedText(entry.get(QStringLiteral("mode")))))) {
      if (const auto meta = keep(entry)) co_return meta;
    }
    if (!first) first = entry;
  }
  if (first) co_return keep(*first);
  co_return std::nullopt;
}

// --- Placement

OrderResult BybitFuturesAdapter::sizeRefused(const QString& requestId) const {
  return OrderResult::fail(tr(QStringLiteral("quantity_precision_invalid_adjust_quantity")), platform(), requestId);
}

QCoro::Task<std::optional<OrderResult>> BybitFuturesAdapter::checkOrderSize(OrderRequest request) {
  if (request.marketType != OrderMarketType::futures) co_return std::nullopt;
  const LifetimeGuard guard = lifetime_.guard();
  const QString category = bybit::futuresCategory(request);
  std::optional<BybitSymbolMeta> rules;
  try {
    auto resolving = resolveSymbolMeta(category, request.symbol, request.extra);
    const MetaLookup meta = co_await std::move(resolving);
    if (!guard) co_return OrderResult::fail(tr(QStringLiteral("unknown_error")), QStringLiteral("ByBit"), QString());
    rules = meta.meta;
  } catch (...) {
    // Without the rules the submit itself decides.
    co_return std::nullopt;
  }
  if (bybit::applySymbolMeta(rules, request, category).quantity > 0) co_return std::nullopt;
  co_return sizeRefused(QString());
}

QCoro::Task<OrderResult> BybitFuturesAdapter::submitOrder(OrderAccount account, OrderRequest request) {
  const QString requestId = buildRequestId();
  if (request.marketType != OrderMarketType::futures) {
    co_return OrderResult::fail(tr(QStringLiteral("platform_adapter_only_supports_futures_request"),
                                   {{QStringLiteral("platform"), QStringLiteral("Bybit")}}),
                                platform(), requestId);
  }
  const LifetimeGuard guard = lifetime_.guard();
  try {
    const QString category = bybit::futuresCategory(request);
    auto resolving = resolveSymbolMeta(category, request.symbol, request.extra);
    const MetaLookup meta = co_await std::move(resolving);
    if (!guard) co_return OrderResult::fail(tr(QStringLiteral("unknown_error")), platform(), requestId);
    OrderRequest normalized = bybit::applySymbolMeta(meta.meta, request, category);
    // The caller's id fitted to Bybit's rule, as the adapter's own are.
    const QString callersId = request.clientOrderId.value_or(QString()).trimmed();
    const QString linkId = bybit::fitLinkId(callersId, makeLinkId(requestId));
    normalized = normalized.copyWith({.clientOrderId = linkId});
    const double shownPrice = request.referencePrice.value_or(request.price.value_or(request.triggerPrice.value_or(0)));
    debugPrint(QStringLiteral("[Bybit][Futures][submit][meta] requestId=%1 symbol=%2 mode=%3 category=%4 source=%5 "
                              "quantity=%6 unit=%7 price=%8 normalizedQty=%9 ")
                   .arg(requestId, request.symbol.toUpper(), request.mode.value_or(QString()), category, meta.source,
                        bybit::formatNumber(request.quantity), name(request.quantityUnit), bybit::formatNumber(shownPrice),
                        bybit::formatNumber(normalized.quantity)) +
               metaText(meta.meta));
    if (!(normalized.quantity > 0)) co_return sizeRefused(requestId);
    Placement placement{account, normalized, requestId, category, linkId,
                        bybit::buildFuturesOrderObject(normalized, category)};
    auto levering = ensureLeverage(placement);
    if (std::optional<OrderResult> refused = co_await std::move(levering)) co_return *refused;
    if (!guard) co_return OrderResult::fail(tr(QStringLiteral("unknown_error")), platform(), requestId);
    auto placing = place(placement);
    OrderResult placed = co_await std::move(placing);
    co_return bybit::namingSentLinkId(std::move(placed), callersId, linkId);
  } catch (...) {
    const QString error = describeException(std::current_exception());
    debugPrint(QStringLiteral("[ByBit][submit] placement failed: ") + error);
    co_return OrderResult::fail(error, platform(), requestId);
  }
}

QCoro::Task<OrderResult> BybitFuturesAdapter::place(Placement& placement) {
  const LifetimeGuard guard = lifetime_.guard();
  // A close is done only once Bybit fills it: watched from before it
  // leaves, as its push may come before the answer.
  std::optional<bybit::OrderStateWatch> closeWatch;
  if (isCloseOrder(placement.request)) {
    const QString accountKey = placement.account.accountKey.trimmed();
    ByBitService* service = bybitService();
    closeWatch.emplace(accountKey.isEmpty() || !service ? nullptr : ws_.stream(service->buildUserWsKey(accountKey, true)),
                       QString(), placement.linkId, placement.request.symbol);
  }
  auto sending = write(placement);
  OrderResult result = co_await std::move(sending);
  if (!guard) co_return result;
  if (result.success && closeWatch) {
    const Value placed = result.raw.value_or(Value::map());
    auto confirming = confirmClose(placement, placed, *closeWatch);
    const OrderResult closed = co_await std::move(confirming);
    if (!guard) co_return closed;
    if (!closed.success) {
      OrderResult refused = OrderResult::fail(closed.message.value_or(QString()), platform(), placement.requestId, closed.raw);
      logResult(placement, refused, QStringLiteral("close-confirm"));
      co_return refused;
    }
    Value raw = placed.isMap() ? placed.shallowCopy() : Value::object({{QStringLiteral("raw"), placed}});
    raw.insert(QStringLiteral("closeOrder"), closed.raw.value_or(Value()));
    co_return successOf(placement, raw, placement.channel);
  }
  if (result.success) co_return successOf(placement, result.raw.value_or(Value::map()), placement.channel);
  const QString leverageKey =
      OrderWsSession::accountPart(placement.account) + u'|' + placement.category.toUpper() + u'|' + placement.request.symbol.toUpper();
  if (result.message.value_or(QString()).contains(QLatin1String("leverage"), Qt::CaseInsensitive))
    leverageCache_.erase(leverageKey);
  // A trigger on the wrong side of the market: once more with the
  // direction Bybit names, under the same ids (nothing was placed).
  if (isStopKind(placement.request.type) && result.raw && result.raw->isMap() &&
      result.raw->contains(QStringLiteral("retCode"))) {
    const std::optional<int> expected = bybit::expectedTriggerDirection(extractMessage(*result.raw));
    const std::optional<int> current =
        bybit::resolveDirectionOverride(placement.request.extra.get(QStringLiteral("bybitTriggerDirection")));
    if (expected && expected != current) {
      ValueMap extra = placement.request.extra.isMap() ? placement.request.extra.asMap() : ValueMap{};
      extra[QStringLiteral("bybitTriggerDirection")] = Value(*expected);
      placement.request = placement.request.copyWith({.extra = Value(std::move(extra))});
      placement.object = bybit::buildFuturesOrderObject(placement.request, placement.category);
      placement.channel = QStringLiteral("ws-retry-direction");
      auto again = write(placement);
      OrderResult retried = co_await std::move(again);
      if (!guard) co_return retried;
      if (retried.success) co_return successOf(placement, retried.raw.value_or(Value::map()), placement.channel);
      logResult(placement, retried, placement.channel);
      co_return retried;
    }
  }
  logResult(placement, result, placement.channel);
  co_return result;
}

QCoro::Task<OrderResult> BybitFuturesAdapter::write(Placement& placement) {
  ByBitService* service = bybitService();
  const BybitOrderRef ref{placement.account.apiKey, placement.account.apiSecret, placement.request.symbol,
                          std::nullopt,             placement.linkId,          placement.category};
  exchange_shared::OrderWrite write{
      .labels = {platform(), kUnconfirmedKey},
      .tag = QStringLiteral("Futures"),
      .clientOrderId = placement.linkId,
      .requestId = placement.requestId,
      .send = [this, &placement](CallContext context) { return sendPlacement(placement, std::move(context)); },
      // Bybit holds that orderLinkId already: a send whose outcome was
      // open may have landed, and only the look-up tells.
      .read = [](const exchange_shared::WriteAnswer& answer) {
        return bybit::readOrderWrite(answer, bybit::refusalMessage, {bybit::kDuplicateLinkIdCode});
      },
      .lookUp = [service, ref] { return bybit::lookUpForWrite(service, ref); },
      .found = bybit::placementFound(placement.object, placement.linkId)};
  auto writing = exchange_shared::sendOrderWrite(std::move(write));
  co_return co_await std::move(writing);
}

QCoro::Task<exchange_shared::WriteAnswer> BybitFuturesAdapter::sendPlacement(Placement& placement, CallContext context) {
  const LifetimeGuard guard = lifetime_.guard();
  const auto gone = [] {
    exchange_shared::WriteAnswer answer;
    answer.sent = false;
    answer.text = tr(QStringLiteral("unknown_error"));
    return answer;
  };
  const QString key = bybit::tradeSocketKey(placement.account, OrderMarketType::futures);
  auto readying = socket_.ensureReady(placement.account, OrderMarketType::futures);
  const bool ready = co_await std::move(readying);
  if (!guard) co_return gone();
  // The frame never reached Bybit, or Bybit says the socket does not take
  // the operation: nothing was placed, and REST places it.
  const auto fallBack = [&](const char* reason) {
    debugPrint(QStringLiteral("[Bybit][Futures][WS][submit][fallback-rest] requestId=") + placement.requestId +
               QStringLiteral(" reason=") + QLatin1String(reason) + QStringLiteral(" symbol=") + placement.request.symbol);
    placement.channel = QStringLiteral("rest-fallback");
    return sendOverRest(placement, context);
  };
  if (!ready) {
    auto resting = fallBack("not_ready");
    co_return co_await std::move(resting);
  }
  const Value frame = bybit::buildTradeFrame(kCreateOp, placement.requestId, placement.object, clock().nowMs());
  debugPrint(QStringLiteral("[Bybit][Futures][WS][order.create][send] requestId=%1 symbol=%2 type=%3 side=%4 qty=%5 "
                            "orderLinkId=%6")
                 .arg(placement.requestId, placement.request.symbol, name(placement.request.type),
                      name(placement.request.side), bybit::formatNumber(placement.request.quantity), placement.linkId));
  auto exchanging = socket_.exchange(key, frame, placement.requestId, context.answerLimitMs());
  const OrderWsSessionExchange sent = co_await std::move(exchanging);
  if (!guard) co_return gone();
  if (sent.delivery == OrderWsDelivery::notSent) {
    auto resting = fallBack("not_sent");
    co_return co_await std::move(resting);
  }
  if (sent.delivery == OrderWsDelivery::sentUnanswered) {
    debugPrint(QStringLiteral("[Bybit][Futures][WS][order.create][unanswered] requestId=") + placement.requestId +
               QStringLiteral(" ") + sent.failure);
  } else {
    debugPrint(QStringLiteral("[Bybit][Futures][WS][order.create][resp] requestId=") + placement.requestId +
               QStringLiteral(" resp=") + json::writeText(*sent.reply));
    if (bybit::refusesTradeOperation(*sent.reply)) {
      auto resting = fallBack("op_not_offered");
      co_return co_await std::move(resting);
    }
  }
  co_return bybit::answerOfExchange(sent);
}

QCoro::Task<exchange_shared::WriteAnswer> BybitFuturesAdapter::sendOverRest(Placement& placement, CallContext context) {
  ByBitService* service = bybitService();
  if (!service) {
    exchange_shared::WriteAnswer none;
    none.sent = false;
    none.text = tr(QStringLiteral("platform_service_type_mismatch"), {{QStringLiteral("platform"), QStringLiteral("Bybit")}});
    co_return none;
  }
  const bybit::WriteSend send = bybit::signedWrite(service, placement.account.apiKey, placement.account.apiSecret,
                                                  placement.object, kCreatePath);
  auto sending = send(std::move(context));
  exchange_shared::WriteAnswer answer = co_await std::move(sending);
  debugPrint(QStringLiteral("[Bybit][Futures][REST][order.create][resp] requestId=%1 status=%2 %3")
                 .arg(placement.requestId)
                 .arg(answer.status)
                 .arg(answer.readable() ? json::writeText(answer.body) : answer.text));
  co_return answer;
}

QCoro::Task<std::optional<OrderResult>> BybitFuturesAdapter::ensureLeverage(Placement& placement) {
  const OrderRequest& request = placement.request;
  if (request.marketType != OrderMarketType::futures || request.reduceOnly.value_or(false)) co_return std::nullopt;
  const std::optional<qint64> lever = value_readers::toInt(request.extra.get(QStringLiteral("lever")));
  if (!lever || *lever <= 0) co_return std::nullopt;
  const QString key = OrderWsSession::accountPart(placement.account) + u'|' + placement.category.toUpper() + u'|' +
                      request.symbol.toUpper();
  if (const auto held = leverageCache_.find(key); held != leverageCache_.end() && held->second == *lever)
    co_return std::nullopt;
  ByBitService* service = bybitService();
  if (!service) {
    co_return OrderResult::fail(
        tr(QStringLiteral("platform_service_type_mismatch"), {{QStringLiteral("platform"), QStringLiteral("Bybit")}}),
        platform(), placement.requestId);
  }
  const LifetimeGuard guard = lifetime_.guard();
  debugPrint(QStringLiteral("[Bybit][Futures][leverage][set] symbol=%1 category=%2 leverage=%3")
                 .arg(request.symbol, placement.category, QString::number(*lever)));
  auto setting = service->setFuturesLeverage(placement.account.apiKey, placement.account.apiSecret, request.symbol,
                                             double(*lever), placement.category);
  const Value answer = co_await std::move(setting);
  if (!guard) co_return OrderResult::fail(tr(QStringLiteral("unknown_error")), platform(), placement.requestId);
  if (!(answer.get(QStringLiteral("success")).isBool() && answer.get(QStringLiteral("success")).toBool())) {
    QString message = trimmedText(answer.get(QStringLiteral("message")));
    if (message.isEmpty())
      message = tr(QStringLiteral("platform_set_leverage_failed"), {{QStringLiteral("platform"), QStringLiteral("Bybit")}});
    co_return OrderResult::fail(message, platform(), placement.requestId, answer);
  }
  leverageCache_[key] = *lever;
  debugPrint(QStringLiteral("[Bybit][Futures][leverage][ready] symbol=%1 noop=%2")
                 .arg(request.symbol, value_readers::toBool(answer.get(QStringLiteral("noop"))) ? QStringLiteral("true")
                                                                                               : QStringLiteral("false")));
  co_return std::nullopt;
}

QCoro::Task<OrderResult> BybitFuturesAdapter::confirmClose(const Placement& placement, Value placed,
                                                          bybit::OrderStateWatch& watch) {
  const LifetimeGuard guard = lifetime_.guard();
  const auto gone = [&] { return OrderResult::fail(tr(QStringLiteral("unknown_error")), platform(), placement.requestId); };
  // The road's look-up may have found the order already, in its end state.
  std::optional<Value> ended;
  if (placed.isMap() && bybit::isFinalOrderState(bybit::orderStateOf(placed))) ended = placed;
  std::optional<Value> last;
  if (!ended) {
    auto watching = watch.finalState(kCloseWatchMs);
    ended = co_await std::move(watching);
    if (!guard) co_return gone();
    last = watch.lastSeen();
  }
  ByBitService* service = bybitService();
  const QString orderId = [&] {
    const Value& answer = placed;
    for (const Value* holder : {answer.find(QStringLiteral("data")), answer.find(QStringLiteral("result")), &answer}) {
      if (!holder || !holder->isMap()) continue;
      const QString id = trimmedText(holder->get(QStringLiteral("orderId")));
      if (!id.isEmpty()) return id;
    }
    return QString();
  }();
  const BybitOrderRef ref{placement.account.apiKey,
                          placement.account.apiSecret,
                          placement.request.symbol,
                          orderId.isEmpty() ? std::nullopt : std::optional<QString>(orderId),
                          placement.linkId,
                          placement.category};
  for (int attempt = 1; !ended && service && attempt <= kClosePollAttempts; ++attempt) {
    auto looking = service->lookUpFuturesOrder(ref, CallContext().withAnswerLimit(exchange_shared::kOrderAnswerLimitMs));
    const BybitOrderLookup found = co_await std::move(looking);
    if (!guard) co_return gone();
    if (found.state == BybitOrderLookup::State::found) {
      last = found.order;
      if (bybit::isFinalOrderState(bybit::orderStateOf(found.order))) ended = found.order;
    } else {
      debugPrint(QStringLiteral("[Bybit][Futures][close][confirm-rest] requestId=%1 attempt=%2 %3")
                     .arg(placement.requestId)
                     .arg(attempt)
                     .arg(found.state == BybitOrderLookup::State::notFound ? QStringLiteral("not listed")
                                                                          : QStringLiteral("look-up failed")));
    }
    if (ended || attempt == kClosePollAttempts) break;
    co_await scheduler().delay(kClosePollDelayMs);
    if (!guard) co_return gone();
  }
  co_return bybit::closeOutcome(ended, last, placement.linkId);
}

OrderResult BybitFuturesAdapter::successOf(const Placement& placement, const Value& raw, const QString& channel) {
  const OrderRequest& request = placement.request;
  ValueMap out = raw.isMap() ? raw.shallowCopy().asMap() : ValueMap{{QStringLiteral("raw"), raw}};
  out[QStringLiteral("normalizedQuantity")] = Value(request.quantity);
  out[QStringLiteral("normalizedQuantityUnit")] = Value(name(request.quantityUnit));
  if (value_readers::toBool(request.extra.get(QStringLiteral("bybitPromotedToMinQty")))) {
    for (const char* key : {"bybitPromotedToMinQty", "bybitOriginalBaseQty", "bybitMinQty", "bybitAdjustedQty",
                            "bybitAdjustedNotional"})
      out[QString::fromLatin1(key)] = request.extra.get(literalKey(key));
  }
  const QString accountKey = placement.account.accountKey.trimmed();
  if (UserStreamOrderPort* orders = UserStreamOrderPort::installed(); orders && !accountKey.isEmpty()) {
    RefreshOptions options;
    options.skipPositions = true;
    options.includeHistory = false;
    spawn(orders->refreshOrdersForAccount(placement.account, true, options));
    if (isCloseOrder(request)) {
      for (const qint64 ms : kClosePositionRefreshMs) {
        scheduler().singleShot(ms, [accountKey] {
          if (UserStreamOrderPort* later = UserStreamOrderPort::installed())
            later->apply(ScheduleFuturesPositionFastRefresh{accountKey, true});
        });
      }
    }
  }
  // A close is named by its orderLinkId like every order: it is never
  // matched to another order of its symbol.
  OrderResult result = OrderResult::ok(platform(), Value(std::move(out)), placement.requestId);
  logResult(placement, result, channel);
  return result;
}

void BybitFuturesAdapter::logResult(const Placement& placement, const OrderResult& result, const QString& channel) const {
  debugPrint(QStringLiteral("[Bybit][Futures][submit][%1] requestId=%2 symbol=%3 type=%4 side=%5 success=%6 message=%7")
                 .arg(channel, placement.requestId, placement.request.symbol, name(placement.request.type),
                      name(placement.request.side), result.success ? QStringLiteral("true") : QStringLiteral("false"),
                      result.message.value_or(QString())));
}

}  // namespace kw

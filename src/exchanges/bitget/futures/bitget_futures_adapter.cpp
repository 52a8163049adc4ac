#include "exchanges/bitget/futures/bitget_futures_adapter.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/bitget/spot/bitget_order_numbers.h"
#include "exchanges/bitget/spot/bitget_order_write.h"
#include "exchanges/bitget/futures/bitget_futures_cancel.h"
#include "exchanges/shared/answer_fields.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/number_format.h"
#include "services/settings/config_service.h"

#include <QRegularExpression>

#include <cmath>

namespace kw {

namespace {

using exchange_shared::firstPresent;
using value_readers::valueText;

const QString kPlatform = QStringLiteral("Bitget");
const QString kPlacePath = QStringLiteral("/api/v2/mix/order/place-order");
const QString kPlanPath = QStringLiteral("/api/v2/mix/order/place-plan-order");
const QString kTpslPath = QStringLiteral("/api/v2/mix/order/place-tpsl-order");
const QString kClosePath = QStringLiteral("/api/v2/mix/order/close-positions");

std::optional<double> readDouble(const Value& value) {
  if (value.isNull()) return std::nullopt;
  return value_readers::toDouble(value);
}

Value extraOf(const OrderRequest& request, const char* key) { return request.extra.value(QString::fromLatin1(key)); }

bool isLimitType(OrderTypeKind type) { return type == OrderTypeKind::limit || type == OrderTypeKind::limitStopLoss; }
bool isStopType(OrderTypeKind type) {
  return type == OrderTypeKind::limitStopLoss || type == OrderTypeKind::marketStopLoss;
}

QString sideText(OrderSide side) { return side == OrderSide::buy ? QStringLiteral("buy") : QStringLiteral("sell"); }

// The hedge-form side: the position's direction, else the request's side,
// reversed for a close.
QString hedgeSide(const OrderRequest& request) {
  const QString position = BitgetFuturesAdapter::normalizedPositionSide(request);
  if (position == u"LONG") return QStringLiteral("buy");
  if (position == u"SHORT") return QStringLiteral("sell");
  const bool buy = request.side == OrderSide::buy;
  return sideText((buy != BitgetFuturesAdapter::isReduceOnly(request)) ? OrderSide::buy : OrderSide::sell);
}

double attachedPrice(const OrderRequest& request, bool takeProfit) {
  return request.attachedTpSlPrice(takeProfit).value_or(0);
}

std::optional<int> checkScaleOf(const Value& answer) {
  static const QRegularExpression pattern(QStringLiteral("checkScale=([0-9]+)"));
  const Value message = firstPresent(answer, {"msg", "message"});
  const QRegularExpressionMatch match = pattern.match(valueText(message));
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).toInt();
}

}  // namespace

BitgetFuturesAdapter::BitgetFuturesAdapter(WebSocketService& ws, CatalogLookup catalogRow)
    : OrderWsAdapterBase(ws), catalogRow_(std::move(catalogRow)) {
  if (!catalogRow_) {
    catalogRow_ = [](const QString& symbol, const QString& category) -> std::optional<Value> {
      ConfigService* config = tryFind<ConfigService>();
      if (!config) return std::nullopt;
      return config->findSymbolCatalogItem(true, kPlatform, symbol, category);
    };
  }
  if (ConfigService* config = tryFind<ConfigService>()) {
    config->futuresSymbolCatalog().changes([this](const std::vector<Value>&) { clearContractMeta(); },
                                           catalogReloads_);
  }
}

// --- Number and field rules.

bool BitgetFuturesAdapter::isOkResponse(const Value& answer) {
  if (!answer.isMap()) return false;
  const QString code = valueText(answer.value(QStringLiteral("code"))).trimmed();
  return code == u"00000" || code == u"0";
}

QString BitgetFuturesAdapter::formatNumber(double x) {
  if (std::isfinite(x) && x == std::trunc(x) && std::abs(x) < 1e18) return QString::number(qint64(x));
  QString text = num::formatDouble(x);
  if (text.endsWith(QLatin1String(".0"))) text.chop(2);
  return text;
}

QString BitgetFuturesAdapter::resolveCategory(const OrderRequest& request) {
  if (request.marketType == OrderMarketType::spot) return QStringLiteral("SPOT");
  const QString mode = request.mode.value_or(QString()).toUpper();
  if (mode.contains(u"USDC")) return QStringLiteral("USDC-FUTURES");
  if (mode.contains(u"COIN")) return QStringLiteral("COIN-FUTURES");
  if (mode.contains(u"USDT")) return QStringLiteral("USDT-FUTURES");
  const QString symbol = request.symbol.toUpper();
  if (symbol.endsWith(u"USDC")) return QStringLiteral("USDC-FUTURES");
  if (symbol.endsWith(u"USD")) return QStringLiteral("COIN-FUTURES");
  return QStringLiteral("USDT-FUTURES");
}

QString BitgetFuturesAdapter::resolveMarginCoin(const OrderRequest& request) {
  const QString mode = request.mode.value_or(QString()).toUpper();
  if (mode.contains(u"USDC") || resolveCategory(request) == u"USDC-FUTURES") return QStringLiteral("USDC");
  if (mode.contains(u"COIN")) {
    QString symbol = request.symbol.toUpper();
    if (symbol.endsWith(u"USD")) return symbol.remove(QStringLiteral("USD"));
  }
  return QStringLiteral("USDT");
}

QString BitgetFuturesAdapter::contractMetaCacheKey(const OrderRequest& request) {
  return resolveCategory(request) + u'|' + request.symbol.toUpper();
}

double BitgetFuturesAdapter::quantizePrice(const std::optional<ContractMeta>& meta, double x) {
  if (x <= 0 || !meta) return x;
  if (meta->priceStep && *meta->priceStep > 0) x = std::floor(x / *meta->priceStep) * *meta->priceStep;
  if (meta->priceScale && *meta->priceScale >= 0) x = bitget::truncateDecimals(*meta->priceScale, x);
  return x;
}

double BitgetFuturesAdapter::quantizeSize(const std::optional<ContractMeta>& meta, double x,
                                          std::optional<int> forceSizeScale) {
  if (x <= 0) return x;
  if (!meta) return forceSizeScale && *forceSizeScale >= 0 ? bitget::truncateDecimals(*forceSizeScale, x) : x;
  if (meta->sizeStep && *meta->sizeStep > 0) x = std::floor(x / *meta->sizeStep) * *meta->sizeStep;
  const std::optional<int> scale = forceSizeScale ? forceSizeScale : resolveSizeScale(*meta);
  if (scale && *scale >= 0) x = bitget::truncateDecimals(*scale, x);
  if (meta->minSize && *meta->minSize > 0 && x < *meta->minSize) return 0;
  return x;
}

std::optional<int> BitgetFuturesAdapter::resolveSizeScale(const ContractMeta& meta) {
  const std::optional<int> fromStep = meta.sizeStep ? bitget::decimalsFromStep(*meta.sizeStep) : std::nullopt;
  if (meta.sizeScale && fromStep) return std::max(*meta.sizeScale, *fromStep);
  return meta.sizeScale ? meta.sizeScale : fromStep;
}

BitgetFuturesAdapter::ContractMeta BitgetFuturesAdapter::contractMetaOfRow(const Value& row) {
  const Value extra = ConfigService::parseSymbolExtra(row.value(QStringLiteral("extra")));
  const Value lot = bitget::toTextKeyedMap(extra.value(QStringLiteral("LOT_SIZE")));
  const Value marketLot = bitget::toTextKeyedMap(extra.value(QStringLiteral("MARKET_LOT_SIZE")));
  Value filterSource = firstPresent(extra, {"PRICE_FILTER", "priceFilter", "price_filter"});
  const Value filter = bitget::toTextKeyedMap(filterSource);
  const auto first = [](std::initializer_list<Value> values) {
    for (const Value& v : values) {
      if (!v.isNull()) return v;
    }
    return Value();
  };
  const auto field = [](const Value& map, const char* key) { return map.value(QString::fromLatin1(key)); };

  ContractMeta meta;
  meta.sizeStep = readDouble(first({field(extra, "sizeMultiplier"), field(extra, "sizeMult"), field(extra, "qtyStep"),
                                    field(lot, "stepSize"), field(marketLot, "stepSize")}));
  if (auto scale = bitget::readInt(first({field(extra, "volumePlace"), field(extra, "sizePlace"),
                                field(extra, "quantityPrecision"), field(extra, "qtyPrecision")}))) {
    meta.sizeScale = int(*scale);
  } else {
    const double step = meta.sizeStep.value_or(readDouble(field(lot, "stepSize")).value_or(0));
    meta.sizeScale = bitget::decimalsFromStep(step);
  }
  meta.minSize = readDouble(first({field(extra, "minTradeNum"), field(extra, "minTradeQty"), field(extra, "minQty"),
                                   field(extra, "minOrderQty"), field(lot, "minQty"), field(marketLot, "minQty")}));
  meta.priceStep = readDouble(
      first({field(extra, "priceStep"), field(extra, "tickSize"), field(filter, "tickSize"), field(filter, "priceStep")}));
  if (auto scale = bitget::readInt(first({field(row, "price_place"), field(extra, "pricePlace"), field(extra, "price_place"),
                                field(extra, "pricePrecision"), field(extra, "priceScale")}))) {
    meta.priceScale = int(*scale);
  }
  if ((!meta.priceStep || *meta.priceStep <= 0) && meta.priceScale && *meta.priceScale >= 0) {
    double step = 1;
    for (int i = 0; i < *meta.priceScale; ++i) step *= 10;
    meta.priceStep = 1 / step;
  }
  if (!meta.priceScale) meta.priceScale = meta.priceStep ? bitget::decimalsFromStep(*meta.priceStep) : std::nullopt;
  return meta;
}

std::optional<BitgetFuturesAdapter::ContractMeta> BitgetFuturesAdapter::resolveContractMeta(
    const OrderRequest& request) {
  const QString key = contractMetaCacheKey(request);
  if (auto cached = contractMetaCache_.find(key); cached != contractMetaCache_.end()) return cached->second;
  const Value given = extraOf(request, "symbolMeta");
  std::optional<Value> row = given.isMap() ? std::optional<Value>(given.shallowCopy())
                                           : catalogRow_(request.symbol, resolveCategory(request));
  if (!row) return std::nullopt;
  const ContractMeta meta = contractMetaOfRow(*row);
  contractMetaCache_[key] = meta;
  return meta;
}

QString BitgetFuturesAdapter::normalizedPositionSide(const OrderRequest& request) {
  const QString side = valueText(extraOf(request, "positionSide")).trimmed().toUpper();
  if (side == u"BUY") return QStringLiteral("LONG");
  if (side == u"SELL") return QStringLiteral("SHORT");
  return side;
}

QString BitgetFuturesAdapter::tradeSide(const OrderRequest& request) {
  Value given = extraOf(request, "tradeSide");
  if (given.isNull()) given = extraOf(request, "bitgetTradeSide");
  const QString side = valueText(given).trimmed().toLower();
  if (side == u"open" || side == u"close") return side;
  return isReduceOnly(request) ? QStringLiteral("close") : QStringLiteral("open");
}

QString BitgetFuturesAdapter::holdSide(const OrderRequest& request) {
  const QString position = normalizedPositionSide(request);
  if (position == u"LONG") return QStringLiteral("long");
  if (position == u"SHORT") return QStringLiteral("short");
  return request.side == OrderSide::sell ? QStringLiteral("long") : QStringLiteral("short");
}

QString BitgetFuturesAdapter::timeInForce(const OrderRequest& request) {
  const QString force = request.timeInForce.value_or(QStringLiteral("GTC")).toLower();
  return force == u"fok" || force == u"ioc" || force == u"post_only" ? force : QStringLiteral("gtc");
}

bool BitgetFuturesAdapter::isIsolated(const OrderRequest& request) {
  return valueText(extraOf(request, "marginType")).toUpper() == u"ISOLATED";
}

QString BitgetFuturesAdapter::triggerType(const OrderRequest& request) {
  return valueText(extraOf(request, "triggerPriceType")) == u"mark" ? QStringLiteral("mark_price")
                                                                    : QStringLiteral("fill_price");
}

QString BitgetFuturesAdapter::tpslPlanType(const OrderRequest& request) {
  const QString algo = valueText(extraOf(request, "algoOrderType")).trimmed().toUpper();
  if (algo.contains(u"TAKE_PROFIT")) return QStringLiteral("profit_plan");
  if (algo.contains(u"STOP")) return QStringLiteral("loss_plan");
  const double trigger = request.triggerPrice.value_or(0);
  const double reference = request.referencePrice.value_or(0);
  if (trigger > 0 && reference > 0) {
    const bool sell = request.side == OrderSide::sell;
    if ((sell && trigger > reference) || (!sell && trigger < reference)) return QStringLiteral("profit_plan");
  }
  return QStringLiteral("loss_plan");
}

QString BitgetFuturesAdapter::requestClientOid(const OrderRequest& request) {
  return bitget::clientOidFor(request.clientOrderId.value_or(QString()));
}

bool BitgetFuturesAdapter::usesClosePositions(const OrderRequest& request) {
  const Value flag = extraOf(request, "bitgetUseClosePositionsApi");
  return flag.isBool() && flag.toBool();
}

// --- Bodies.

BitgetFuturesAdapter::RestOrder BitgetFuturesAdapter::buildClosePositions(const OrderRequest& request) {
  Value body = Value::map();
  body.insert(QStringLiteral("symbol"), request.symbol);
  body.insert(QStringLiteral("productType"), resolveCategory(request));
  body.insert(QStringLiteral("holdSide"), holdSide(request));
  return {kClosePath, body};
}

std::variant<BitgetFuturesAdapter::RestOrder, QString> BitgetFuturesAdapter::buildRestOrder(
    const OrderRequest& request, const std::optional<ContractMeta>& meta, PositionMode mode, const QString& clientOid,
    std::optional<int> forceSizeScale) {
  const bool hedge = mode == PositionMode::hedge;
  const bool reduceOnly = isReduceOnly(request);
  const QString sizeError = tr(QStringLiteral("bitget_futures_size_invalid"));
  const double tp = attachedPrice(request, true);
  const double sl = attachedPrice(request, false);
  const auto price = [&](double x) { return formatNumber(quantizePrice(meta, x)); };
  Value body = Value::map();
  const auto put = [&](const char* key, Value value) { body.insert(QString::fromLatin1(key), std::move(value)); };
  const QString side = hedge ? hedgeSide(request) : sideText(request.side);

  if (!isStopType(request.type)) {
    const double size = quantizeSize(meta, request.quantity, forceSizeScale);
    if (size <= 0) return sizeError;
    put("symbol", request.symbol);
    put("productType", resolveCategory(request));
    put("marginMode", isIsolated(request) ? QStringLiteral("isolated") : QStringLiteral("crossed"));
    put("marginCoin", resolveMarginCoin(request));
    put("size", formatNumber(size));
    put("side", side);
    put("orderType", isLimitType(request.type) ? QStringLiteral("limit") : QStringLiteral("market"));
    put("force", timeInForce(request));
    if (request.type == OrderTypeKind::limit) {
      if (request.price.value_or(0) <= 0) return tr(QStringLiteral("bitget_futures_limit_missing_price"));
      put("price", price(*request.price));
    }
    if (hedge) put("tradeSide", tradeSide(request));
    if (!hedge && reduceOnly) put("reduceOnly", QStringLiteral("YES"));
    put("clientOid", clientOid);
    if (tp > 0) put("presetStopSurplusPrice", price(tp));
    if (sl > 0) put("presetStopLossPrice", price(sl));
    return RestOrder{kPlacePath, body};
  }

  if (request.triggerPrice.value_or(0) <= 0) return tr(QStringLiteral("bitget_futures_tpsl_missing_trigger"));
  const double size = quantizeSize(meta, request.quantity, forceSizeScale);
  if (size <= 0) return sizeError;
  const QString trigger = price(*request.triggerPrice);
  const bool limit = request.type == OrderTypeKind::limitStopLoss;
  const QString limitPriceError = tr(QStringLiteral("bitget_futures_limit_tpsl_missing_price"));

  if (reduceOnly) {
    const QString hold = holdSide(request);
    if (hold.isEmpty()) return tr(QStringLiteral("bitget_tpsl_missing_hold_side"));
    put("marginCoin", resolveMarginCoin(request));
    put("productType", resolveCategory(request));
    put("symbol", request.symbol);
    put("planType", tpslPlanType(request));
    put("triggerPrice", trigger);
    put("triggerType", triggerType(request));
    put("holdSide", hold);
    put("size", formatNumber(size));
    if (limit) {
      if (request.price.value_or(0) <= 0) return limitPriceError;
      put("executePrice", price(*request.price));
    } else {
      put("executePrice", QStringLiteral("0"));
    }
    put("clientOid", clientOid);
    return RestOrder{kTpslPath, body};
  }

  put("planType", QStringLiteral("normal_plan"));
  put("symbol", request.symbol);
  put("productType", resolveCategory(request));
  put("marginMode", isIsolated(request) ? QStringLiteral("isolated") : QStringLiteral("crossed"));
  put("marginCoin", resolveMarginCoin(request));
  put("size", formatNumber(size));
  put("triggerPrice", trigger);
  put("triggerType", triggerType(request));
  put("side", side);
  put("orderType", limit ? QStringLiteral("limit") : QStringLiteral("market"));
  if (limit) {
    if (request.price.value_or(0) <= 0) return limitPriceError;
    put("price", price(*request.price));
  }
  if (hedge) put("tradeSide", tradeSide(request));
  put("clientOid", clientOid);
  if (tp > 0) {
    put("stopSurplusTriggerPrice", price(tp));
    put("stopSurplusTriggerType", triggerType(request));
    put("presetStopSurplusPrice", price(tp));
  }
  if (sl > 0) {
    put("stopLossTriggerPrice", price(sl));
    put("stopLossTriggerType", triggerType(request));
    put("presetStopLossPrice", price(sl));
  }
  return RestOrder{kPlanPath, body};
}

// --- Sending.

QCoro::Task<OrderResult> BitgetFuturesAdapter::submitOrder(OrderAccount account, OrderRequest request) {
  const QString requestId = buildRequestId();
  if (request.marketType != OrderMarketType::futures) {
    co_return OrderResult::fail(tr(QStringLiteral("bitget_futures_adapter_futures_only")), kPlatform, requestId);
  }
  if (account.apiPassphrase.reveal().trimmed().isEmpty()) {
    co_return OrderResult::fail(tr(QStringLiteral("bitget_missing_passphrase_place")), kPlatform, requestId);
  }
  if (isReduceOnly(request) && request.type == OrderTypeKind::market && usesClosePositions(request)) {
    auto closing = closePositions(std::move(account), std::move(request), requestId);
    co_return co_await std::move(closing);
  }
  auto placing = placeOrder(std::move(account), std::move(request), requestId);
  co_return co_await std::move(placing);
}

QCoro::Task<OrderResult> BitgetFuturesAdapter::closePositions(OrderAccount account, OrderRequest request,
                                                              QString requestId) {
  // The close takes no clientOid and cannot be looked up: an answer that
  // never came is reported as such, and closing again is the user's call.
  const RestOrder order = buildClosePositions(request);
  exchange_shared::OrderWrite write = bitget::orderWrite(account, order.path, order.body, QStringLiteral("Close"),
                                                         request.symbol, requestId,
                                                         "bitget_close_unconfirmed_not_resent");
  auto sending = exchange_shared::sendOrderWrite(std::move(write));
  OrderResult result = co_await std::move(sending);
  if (result.success && result.raw) handleFuturesSubmitSuccess(account, *result.raw, request, std::nullopt);
  co_return result;
}

QCoro::Task<bitget::WriteOutcome> BitgetFuturesAdapter::sendOnce(OrderAccount account, OrderRequest request,
                                                                 RestOrder order, QString clientOid, QString requestId) {
  ValueMap query{{QStringLiteral("symbol"), Value(request.symbol)},
                 {QStringLiteral("productType"), Value(resolveCategory(request))}};
  QString path = QStringLiteral("/api/v2/mix/order/detail");
  QString tag = QStringLiteral("Futures");
  if (order.path != kPlacePath) {
    // Plan and TP/SL orders are found among the open plan orders.
    path = QStringLiteral("/api/v2/mix/order/orders-plan-pending");
    tag = QStringLiteral("Plan");
    query[QStringLiteral("planType")] =
        Value(order.path == kPlanPath ? QStringLiteral("normal_plan") : QStringLiteral("profit_loss"));
  }
  exchange_shared::OrderWrite write =
      bitget::orderWrite(account, order.path, order.body, tag, clientOid, std::move(requestId));
  write.lookUp = bitget::lookUpByClientOid(account, path, std::move(query), clientOid);
  write.found = bitget::placementFound(order.body, clientOid);
  auto sending = bitget::sendWrite(std::move(write));
  co_return co_await std::move(sending);
}

QCoro::Task<OrderResult> BitgetFuturesAdapter::placeOrder(OrderAccount account, OrderRequest request,
                                                          QString requestId) {
  const std::optional<ContractMeta> meta = resolveContractMeta(request);
  const QString clientOid = requestClientOid(request);
  std::variant<RestOrder, QString> built = buildRestOrder(request, meta, PositionMode::hedge, clientOid);
  // The first form, then at most one more: the exchange's refusals alone
  // lead to it (a size scale it names, or the one-way form for an account
  // in one-way mode).
  for (int attempt = 0;; ++attempt) {
    if (auto* error = std::get_if<QString>(&built)) {
      co_return OrderResult::fail(QStringLiteral("Exception: ") + *error, kPlatform, requestId);
    }
    auto sending = sendOnce(account, request, std::get<RestOrder>(built), clientOid, requestId);
    bitget::WriteOutcome sent = co_await std::move(sending);
    if (sent.result.success) {
      // An acceptance carries {"data": {orderId, clientOid}}; a row found
      // by the look-up is the order itself.
      const Value raw = sent.result.raw.value_or(Value());
      const Value answer = raw.contains(QStringLiteral("data")) ? raw : Value::object({{QStringLiteral("data"), raw}});
      handleFuturesSubmitSuccess(account, answer, request, meta, clientOid);
      co_return std::move(sent.result);
    }
    if (!sent.refusal || attempt > 0) co_return std::move(sent.result);
    if (const std::optional<int> scale = checkScaleOf(*sent.refusal)) {
      built = buildRestOrder(request, meta, PositionMode::hedge, clientOid, scale);
    } else if (bitget::answerCode(*sent.refusal) == u"40774") {
      debugPrint(QStringLiteral("[Bitget] 40774: the account is in one-way mode, sending the one-way form once"));
      built = buildRestOrder(request, meta, PositionMode::oneWay, clientOid);
    } else {
      co_return std::move(sent.result);
    }
  }
}

QCoro::Task<void> BitgetFuturesAdapter::preloadOrderContext(OrderAccount, std::optional<double>,
                                                            OrderMarketType marketType, QString symbol) {
  if (marketType != OrderMarketType::futures || symbol.trimmed().isEmpty()) co_return;
  OrderRequest probe;
  probe.platform = kPlatform;
  probe.symbol = symbol.toUpper();
  probe.marketType = OrderMarketType::futures;
  probe.type = OrderTypeKind::limit;
  probe.quantity = 1;
  try {
    resolveContractMeta(probe);
  } catch (...) {
    debugPrint(QStringLiteral("[Bitget][preload-context] contract rules not loaded: ") +
               describeException(std::current_exception()));
  }
}

QCoro::Task<Value> BitgetFuturesAdapter::cancelOrderByContext(OrderAccount account, Value order,
                                                              TradePlatformService& service) {
  if (!dynamic_cast<BitGetService*>(&service)) {
    co_return Value::object(
        {{QStringLiteral("success"), false}, {QStringLiteral("message"), tr(QStringLiteral("bitget_service_mismatch"))}});
  }
  auto cancelling = bitget::cancelFuturesOrderByMap({account.apiKey, account.apiSecret, account.apiPassphrase},
                                                    std::move(order));
  co_return co_await std::move(cancelling);
}

}  // namespace kw

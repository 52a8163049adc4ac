#include "blueprint_app/services/gateway/blueprint_live_runtime_gateway.h"

#include "blueprint_app/services/gateway/blueprint_live_runtime_gateway_support.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/utils/trade_platform.h"
#include "foundation/diagnostics.h"

#include <cmath>

namespace kw {

using runtime::BlueprintRuntimeGatewayContext;
using runtime::BlueprintRuntimeLiveOrderResult;
namespace gw = runtime::gateway;
using namespace detail;

namespace {

OrderMarketType toOrderMarketType(runtime::OrderMarketType type) {
  return type == runtime::OrderMarketType::futures ? OrderMarketType::futures : OrderMarketType::spot;
}

QString metaText(const Value& meta, const char* key) {
  const QString name = QString::fromLatin1(key);
  const Value extra = meta.value(QStringLiteral("extra"));
  if (extra.isMap() && !extra.value(name).isNull()) return runtime::valueText(extra.value(name));
  return runtime::valueText(meta.value(name));
}

}  // namespace

// ---- Futures symbol metadata -------------------------------------------------------

bool BlueprintLiveRuntimeGateway::isOkxPlatformName(const QString& name) {
  const QString upper = name.trimmed().toUpper();
  return upper.contains(QLatin1String("OKX")) || upper.contains(QLatin1String("OKEX"));
}

QString BlueprintLiveRuntimeGateway::resolveQuoteAssetFromSymbol(const QString& symbol) {
  const QString normalized = gw::normalizeSymbolPair(symbol);
  for (const char* quote : {"USDT", "USDC", "USD"})
    if (normalized.endsWith(QLatin1String(quote))) return QString::fromLatin1(quote);
  return {};
}

QString BlueprintLiveRuntimeGateway::resolveBaseAssetFromSymbol(const QString& symbol) {
  const QString normalized = gw::normalizeSymbolPair(symbol);
  const QString quote = resolveQuoteAssetFromSymbol(normalized);
  if (quote.isEmpty() || quote.size() >= normalized.size()) return {};
  return normalized.left(normalized.size() - quote.size());
}

QString BlueprintLiveRuntimeGateway::buildOkxSwapInstId(const QString& symbol) {
  const QString base = resolveBaseAssetFromSymbol(symbol);
  const QString quote = resolveQuoteAssetFromSymbol(symbol);
  if (base.isEmpty() || quote.isEmpty()) return {};
  return base + u'-' + quote + QStringLiteral("-SWAP");
}

std::vector<std::optional<QString>> BlueprintLiveRuntimeGateway::futuresModeCandidates(
    const std::optional<QString>& contractMode, const QString& symbol) {
  std::vector<std::optional<QString>> out;
  auto add = [&out](const QString& mode) {
    if (std::find(out.begin(), out.end(), std::optional<QString>(mode)) == out.end()) out.emplace_back(mode);
  };
  for (const QString& raw : {contractMode.value_or(QString()), symbol}) {
    const QString family = TradePlatform::futuresMarginFamily(raw);
    if (!family.isEmpty()) add(family);
  }
  out.emplace_back(std::nullopt);
  return out;
}

Value BlueprintLiveRuntimeGateway::mergeOkxFuturesSymbolMeta(const Value& catalogRow, const Value& okxMeta) {
  Value merged = catalogRow.isMap() ? catalogRow.deepCopy() : Value::map();
  if (okxMeta.isMap()) {
    for (const auto& [key, value] : okxMeta.asMap()) {
      if (key == QLatin1String("extra") || value.isNull()) continue;
      if (runtime::valueText(merged.value(key)).trimmed().isEmpty()) merged.insert(key, value);
    }
  }
  Value extra = toStringDynamicMap(merged.value(QStringLiteral("extra")));
  const Value okxExtra = toStringDynamicMap(okxMeta.value(QStringLiteral("extra")));
  for (const auto& [key, value] : okxExtra.asMap()) extra.insert(key, value);
  merged.insert(QStringLiteral("extra"), extra);
  return merged;
}

QCoro::Task<std::optional<Value>> BlueprintLiveRuntimeGateway::fetchOkxPublicFuturesSymbolMeta(QString symbol) const {
  const QString instId = buildOkxSwapInstId(symbol);
  if (instId.isEmpty()) co_return std::nullopt;
  try {
    // The instrument id goes as an encoded query value, never spliced into the path.
    Value query = Value::object({{QStringLiteral("instType"), "SWAP"}, {QStringLiteral("instId"), instId}});
    auto task = services_->httpGet(services_->okxRestBase() + QStringLiteral("/api/v5/public/instruments"), query);
    const GatewayHttpAnswer answer = co_await std::move(task);
    if (answer.statusCode != 200 || !answer.body.isMap()) co_return std::nullopt;
    if (runtime::valueText(answer.body.value(QStringLiteral("code"))) != QLatin1String("0")) co_return std::nullopt;
    const Value data = answer.body.value(QStringLiteral("data"));
    if (!data.isList() || data.size() == 0 || !data.at(0).isMap()) co_return std::nullopt;
    const Value row = data.at(0);
    const QString upper = symbol.trimmed().toUpper();
    const QString base = resolveBaseAssetFromSymbol(upper);
    const QString quote = resolveQuoteAssetFromSymbol(upper);
    Value extra = Value::map();
    for (const char* key : {"ctVal", "ctValCcy", "lotSz", "minSz", "tickSz", "settleCcy", "instIdCode"})
      extra.insert(QString::fromLatin1(key), row.value(QString::fromLatin1(key)));
    co_return Value::object({{QStringLiteral("platform"), "OKX"},
                             {QStringLiteral("type"), "Futures"},
                             {QStringLiteral("mode"), TradePlatform::futuresMarginFamily(quote)},
                             {QStringLiteral("symbol"), upper},
                             {QStringLiteral("prefix"), base},
                             {QStringLiteral("base_asset"), base},
                             {QStringLiteral("suffix"), quote},
                             {QStringLiteral("quote_asset"), quote},
                             {QStringLiteral("extra"), extra}});
  } catch (...) {
    debugPrint(QStringLiteral("[BlueprintGateway] fetch OKX futures symbol meta failed: ") + gatewayErrorText());
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<Value>> BlueprintLiveRuntimeGateway::resolveFuturesSymbolMeta(
    BlueprintRuntimeGatewayContext context, QString platform, QString symbol) const {
  if (!services_->hasSettings()) co_return std::nullopt;
  const QString chosen = (platform.trimmed().isEmpty() ? context.platform : platform).trimmed();
  const QString normalized = gw::normalizeSymbolPair(symbol);
  if (chosen.isEmpty() || normalized.isEmpty()) co_return std::nullopt;
  std::optional<Value> catalogRow;
  for (const auto& mode : futuresModeCandidates(context.contractMode, normalized)) {
    catalogRow = services_->findFuturesSymbolCatalogItem(chosen, normalized, mode.value_or(QString()));
    if (catalogRow) break;
  }
  if (isOkxPlatformName(chosen)) {
    auto task = fetchOkxPublicFuturesSymbolMeta(normalized);
    const std::optional<Value> okx = co_await std::move(task);
    if (okx && okx->size() > 0) co_return catalogRow ? mergeOkxFuturesSymbolMeta(*catalogRow, *okx) : *okx;
  }
  co_return catalogRow;
}

// ---- Submitting --------------------------------------------------------------------

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintLiveRuntimeGateway::submitLiveOrder(
    runtime::LiveOrderSubmit request) const {
  // Failures before the order service was asked land here and write nothing.
  auto task = submitLiveOrderUnguarded(std::move(request));
  auto guarded = gatewayGuard("submitLiveOrder", "runtime_gateway_submit_exception", std::move(task));
  co_return co_await std::move(guarded);
}

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintLiveRuntimeGateway::submitLiveOrderUnguarded(
    runtime::LiveOrderSubmit request) const {
  if (auto refusal = rejectIfAutoTradingDisabled()) co_return *refusal;
  if (!services_->hasOrderService()) co_return gatewayRefusal("runtime_gateway_order_service_unavailable_submit_live_order");
  const BlueprintRuntimeGatewayContext& context = request.context;
  if (!context.hasAccount()) co_return gatewayRefusal("runtime_gateway_no_available_account_submit_live_order");
  if (!(request.quantity > 0)) co_return gatewayRefusal("runtime_gateway_order_quantity_must_be_greater_than_zero");

  const QString symbol = gw::normalizeSymbolPair(request.symbol);
  const bool isLimit = request.kind.trimmed().toLower() == QLatin1String("place_limit");
  const bool isSell = request.side.trimmed().toUpper() == QLatin1String("SELL");
  const bool isQuote = request.quantityUnit.trimmed().toLower() == QLatin1String("quote");
  const bool isFutures = context.marketType == runtime::OrderMarketType::futures;
  const QString unitName = isQuote ? QStringLiteral("quote") : QStringLiteral("base");

  bool closeAll = false;
  QString positionSide;
  if (request.reduceOnly && isFutures) {
    const auto position = gw::findFuturesPosition(services_->futuresPositions(), context.accountKey, symbol,
                                                  isSell ? QStringLiteral("SELL") : QStringLiteral("BUY"));
    const double size = position ? std::abs(gw::toDouble(position->value(QStringLiteral("qty")))) : 0.0;
    if (size == 0.0) co_return gatewayResult(false, QStringLiteral("LIVE_SKIPPED"), kNoOpenPositionToClose);
    closeAll = request.quantity >= size - 1e-8;
    positionSide = runtime::valueText(position->value(QStringLiteral("positionSide"))).trimmed();
  }

  const std::optional<QString> clientOrderId =
      buildClientOrderId(request.intentId, context.mountId, (clock_ ? *clock_ : clock()).nowUs());
  Value extra = request.extra.isMap() ? request.extra.deepCopy() : Value::map();
  const QString orderPlatform = effectiveOrderPlatform(context);
  std::optional<Value> symbolMeta;
  if (isFutures) {
    auto task = resolveFuturesSymbolMeta(context, orderPlatform, symbol);
    symbolMeta = co_await std::move(task);
  }
  if (isFutures && isOkxPlatformName(orderPlatform)) {
    const Value meta = symbolMeta.value_or(Value::map());
    debugPrint(QStringLiteral("[BlueprintGateway][live-order][prepare] contextPlatform=") + context.platform +
               QStringLiteral(" accountPlatform=") + orderPlatform + QStringLiteral(" symbol=") + symbol +
               QStringLiteral(" qty=") + runtime::valueText(request.quantity) + QStringLiteral(" unit=") + unitName +
               QStringLiteral(" ctVal=") + metaText(meta, "ctVal") + QStringLiteral(" ctValCcy=") +
               metaText(meta, "ctValCcy") + QStringLiteral(" lotSz=") + metaText(meta, "lotSz") +
               QStringLiteral(" minSz=") + metaText(meta, "minSz") + QStringLiteral(" tickSz=") +
               metaText(meta, "tickSz"));
  }

  const QString intentSource = runtime::valueText(extra.value(QStringLiteral("source"))).trimmed().toLower();
  extra.insert(QStringLiteral("dataSource"), services_->defaultDataSource().value_or(context.platform));
  extra.insert(QStringLiteral("source"), "blueprint");
  extra.insert(QStringLiteral("intentId"), request.intentId);
  if (!context.platform.trimmed().isEmpty()) extra.insert(QStringLiteral("contextPlatform"), context.platform.trimmed());
  if (!orderPlatform.isEmpty()) extra.insert(QStringLiteral("accountPlatform"), orderPlatform);
  extra.insert(QStringLiteral("inputQuantity"), request.quantity);
  extra.insert(QStringLiteral("inputQuantityUnit"), unitName);
  extra.insert(QStringLiteral("quantityUnit"), unitName);
  if (!context.mountId.trimmed().isEmpty()) extra.insert(QStringLiteral("mountId"), context.mountId);
  extra.insert(QStringLiteral("runtimeMode"), context.runtimeMode);
  if (closeAll) extra.insert(QStringLiteral("closeAll"), true);
  if (isFutures) {
    extra.insert(QStringLiteral("lever"), static_cast<long long>(std::llround(context.leverage)));
    for (const char* key : {"leverage", "runtimeLeverage", "mountLeverage", "contextLeverage"})
      extra.insert(QString::fromLatin1(key), context.leverage);
    if (symbolMeta && symbolMeta->isMap() && symbolMeta->size() > 0) extra.insert(QStringLiteral("symbolMeta"), *symbolMeta);
    if (isQuote && (intentSource == QLatin1String("blueprint") || context.runtimeMode == QLatin1String("live")))
      extra.insert(QStringLiteral("skipFuturesQuantityValidation"), true);
  }
  if (!positionSide.isEmpty()) extra.insert(QStringLiteral("positionSide"), positionSide);

  OrderRequest order;
  order.platform = orderPlatform;
  order.symbol = symbol;
  order.marketType = toOrderMarketType(context.marketType);
  order.side = isSell ? OrderSide::sell : OrderSide::buy;
  order.type = isLimit ? OrderTypeKind::limit : OrderTypeKind::market;
  order.quantity = request.quantity;
  order.quantityUnit = isQuote ? OrderQuantityUnit::quote : OrderQuantityUnit::base;
  if (request.price > 0) order.referencePrice = request.price;
  if (isLimit) order.price = request.price;
  if (request.reduceOnly) order.reduceOnly = true;
  order.clientOrderId = clientOrderId;
  order.mode = context.contractMode;
  order.extra = extra;

  RecordWrite record;
  record.clientOrderId = clientOrderId.value_or(QString());
  record.context = context;
  record.intentId = request.intentId;
  record.orderType = isLimit ? QStringLiteral("limit") : QStringLiteral("market");
  record.status = QStringLiteral("LIVE_PENDING");
  record.symbol = symbol;
  record.side = isSell ? QStringLiteral("sell") : QStringLiteral("buy");
  record.quantity = request.quantity;
  record.price = request.price;
  {
    auto pending = persistRecord(record);
    co_await std::move(pending);
  }

  std::optional<BlueprintRuntimeLiveOrderResult> outcome;
  QString error;
  try {
    auto task = services_->submitOrder(context.accountKey, order);
    const OrderResult answer = co_await std::move(task);
    const QString message = answer.message.value_or(QString()).trimmed();
    outcome = record.settle(answer, !message.isEmpty() ? message
                                    : answer.success   ? QStringLiteral("Trade gateway accepted the request.")
                                                       : QStringLiteral("Trade gateway rejected the request."));
  } catch (...) {
    error = gatewayErrorText();
  }
  if (!outcome) {
    debugPrint(QStringLiteral("[BlueprintGateway] submitLiveOrder failed: ") + error);
    outcome = record.fail(gatewayExceptionReason("runtime_gateway_submit_exception", error));
  }
  // The record shows what went out (a quote amount sent as its base
  // quantity, a size cut to the step), not what the strategy asked for.
  if (outcome->accepted) record.quantity = outcome->sentQuantityOr(record.quantity);
  auto written = persistRecord(record);
  co_await std::move(written);
  co_return *outcome;
}

}  // namespace kw

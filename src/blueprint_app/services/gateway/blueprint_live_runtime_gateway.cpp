#include "blueprint_app/services/gateway/blueprint_live_runtime_gateway.h"

#include "blueprint_app/services/gateway/blueprint_live_runtime_gateway_support.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/json_writer.h"

#include <algorithm>
#include <exception>

namespace kw {

using runtime::BlueprintRuntimeGatewayContext;
using runtime::BlueprintRuntimeLiveOrderResult;
using runtime::BlueprintRuntimeMarketSnapshot;
namespace gw = runtime::gateway;

BlueprintLiveRuntimeGateway::BlueprintLiveRuntimeGateway(
    std::shared_ptr<const BlueprintLiveRuntimeGatewayServices> services, const Clock* clock)
    : services_(services ? std::move(services) : std::make_shared<const BlueprintLiveRuntimeGatewayServices>()),
      clock_(clock) {}

runtime::GatewayServiceView BlueprintLiveRuntimeGateway::view() const {
  runtime::GatewayServiceView view;
  view.marketMode = services_->marketMode();
  view.defaultInterval = services_->defaultInterval();
  view.accounts = services_->accounts();
  if (services_->hasOrderService()) view.futuresPositions = services_->futuresPositions();
  return view;
}

BlueprintRuntimeGatewayContext BlueprintLiveRuntimeGateway::resolveContext(const Value& metadata,
                                                                           const QString& runtimeMode,
                                                                           Value& state) const {
  try {
    return runtime::resolveGatewayContext(view(), metadata, runtimeMode, state);
  } catch (const std::exception& e) {
    // Without its services the step still gets the context the metadata gives.
    debugPrint(QStringLiteral("[BlueprintGateway] resolveContext failed: ") + QString::fromUtf8(e.what()));
    return runtime::resolveGatewayContext(runtime::GatewayServiceView{}, metadata, runtimeMode, state);
  }
}

Value BlueprintLiveRuntimeGateway::buildAccountSnapshot(const BlueprintRuntimeGatewayContext& context,
                                                        const QStringList& symbols) const {
  try {
    return runtime::buildGatewayAccountSnapshot(view(), context, runtime::normalizedGatewaySymbols(symbols));
  } catch (const std::exception& e) {
    debugPrint(QStringLiteral("[BlueprintGateway] buildAccountSnapshot failed: ") + QString::fromUtf8(e.what()));
    return runtime::defaultAccountSnapshot();
  }
}

std::optional<double> BlueprintLiveRuntimeGateway::readCachedPrice(const QString& symbol) const {
  const QString wanted = gw::normalizeSymbolPair(symbol);
  if (wanted.isEmpty()) return std::nullopt;
  try {
    if (const auto rows = services_->marketRows()) {
      for (const SymbolModel& row : *rows) {
        if (gw::normalizeSymbolPair(row.symbol) != wanted) continue;
        if (row.latestPrice && *row.latestPrice > 0) return *row.latestPrice;
      }
    }
    const std::optional<double> close = services_->lastKlineClose(wanted);
    if (close && *close > 0) return close;
  } catch (const std::exception& e) {
    debugPrint(QStringLiteral("[BlueprintGateway] readCachedPrice failed: ") + QString::fromUtf8(e.what()));
  }
  return std::nullopt;
}

QCoro::Task<BlueprintRuntimeMarketSnapshot> BlueprintLiveRuntimeGateway::buildMarketSnapshot(
    BlueprintRuntimeGatewayContext context, runtime::OhlcvRequests requests, QStringList symbols) const {
  runtime::GatewayMarketSources sources;
  sources.cachedPrice = [this](const QString& symbol) { return readCachedPrice(symbol); };
  auto services = services_;
  sources.fetch = [services](std::optional<QString> contractMode, QString interval, qint64 limit,
                             runtime::OrderMarketType marketType,
                             QString symbol) -> QCoro::Task<runtime::GatewayOhlcvPayload> {
    const int bounded = static_cast<int>(std::clamp<qint64>(limit, 1, 1500));
    auto task = services->fetchKline(gw::normalizeSymbolPair(symbol), std::move(interval), bounded,
                                     contractMode.value_or(QString()),
                                     marketType == runtime::OrderMarketType::futures ? QStringLiteral("Futures")
                                                                                     : QStringLiteral("Spot"));
    const std::vector<KLineEntity> candles = co_await std::move(task);
    co_return runtime::GatewayOhlcvPayload::fromCandles(candles);
  };
  BlueprintRuntimeMarketSnapshot snapshot;
  try {
    auto task = runtime::buildGatewayMarketData(view(), context, std::move(requests), symbols, std::move(sources));
    snapshot = co_await std::move(task);
  } catch (const std::exception& e) {
    debugPrint(QStringLiteral("[BlueprintGateway] buildMarketSnapshot failed: ") + QString::fromUtf8(e.what()));
    snapshot = BlueprintRuntimeMarketSnapshot::empty();
  }
  // Read after the fetches: the order lists may have changed meanwhile.
  snapshot.account = buildAccountSnapshot(context, symbols);
  co_return snapshot;
}

// ---- Client order ids and answers ---------------------------------------------

QString BlueprintLiveRuntimeGateway::mountTail(const QString& mountId) {
  QString tail;
  for (QChar c : mountId)
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) tail += c.toLower();
  return tail.right(8);
}

quint32 BlueprintLiveRuntimeGateway::intentHash(const QString& intentId) {
  quint32 hash = 0;
  for (QChar c : intentId) {
    hash += c.unicode();
    hash += hash << 10;
    hash ^= hash >> 6;
  }
  hash += hash << 3;
  hash ^= hash >> 11;
  hash += hash << 15;
  hash &= 0x3fffffffu;
  return hash == 0 ? 1u : hash;
}

std::optional<QString> BlueprintLiveRuntimeGateway::buildClientOrderId(const QString& intentId, const QString& mountId,
                                                                       qint64 nowUs) {
  const QString tail = mountTail(mountId);
  if (tail.isEmpty()) return std::nullopt;
  const QString hash = QString::number(intentHash(intentId), 36).rightJustified(4, u'0');
  return QStringLiteral("zqb_") + tail + u'_' + hash + u'_' + QString::number(nowUs, 36);
}

QStringList BlueprintLiveRuntimeGateway::clientOrderIdMountPrefixes(const QString& mountId) {
  const QString tail = mountTail(mountId);
  if (tail.isEmpty()) return {};
  return {QStringLiteral("zqb_") + tail + u'_', QStringLiteral("jv_") + tail + u'_'};
}

QString BlueprintLiveRuntimeGateway::extractTextByKeys(const Value& value, const QStringList& keys, int depth) {
  if (depth > 6 || value.isNull()) return {};
  if (value.isMap()) {
    for (const auto& [key, entry] : value.asMap()) {
      if (!keys.contains(key.trimmed().toLower())) continue;
      const QString text = entry.isNull() ? QString() : runtime::valueText(entry).trimmed();
      if (!text.isEmpty()) return text;
    }
    for (const auto& [key, entry] : value.asMap()) {
      const QString found = extractTextByKeys(entry, keys, depth + 1);
      if (!found.isEmpty()) return found;
    }
    return {};
  }
  if (value.isList()) {
    for (const Value& element : value.asList()) {
      const QString found = extractTextByKeys(element, keys, depth + 1);
      if (!found.isEmpty()) return found;
    }
  }
  return {};
}

QString BlueprintLiveRuntimeGateway::extractOrderIdFromRaw(const Value& raw) {
  const QString named = extractTextByKeys(raw, {QStringLiteral("orderid"), QStringLiteral("ordid"), QStringLiteral("algoid")});
  if (!named.isEmpty()) return named;
  return extractTextByKeys(raw, {QStringLiteral("id")});
}

QString BlueprintLiveRuntimeGateway::encodeOrderRawJson(const Value& raw) {
  if (raw.isNull()) return {};
  return json::writeText(raw);
}

Value BlueprintLiveRuntimeGateway::toStringDynamicMap(const Value& value) {
  if (value.isMap()) return value.deepCopy();
  if (value.isString() && !value.stringRef().trimmed().isEmpty()) {
    const Value decoded = detail::gatewayDecodeJson(value.stringRef());
    if (decoded.isMap()) return decoded;
  }
  return Value::map();
}

// ---- Shared steps ----------------------------------------------------------------

std::optional<BlueprintRuntimeLiveOrderResult> BlueprintLiveRuntimeGateway::rejectIfAutoTradingDisabled() const {
  // Closed without the settings service: no switch read means no consent.
  const std::optional<bool> enabled = services_->autoTradingEnabled();
  if (enabled.value_or(false)) return std::nullopt;
  return BlueprintRuntimeLiveOrderResult::rejected(tr(QStringLiteral("runtime_gateway_auto_trading_disabled")));
}

QString BlueprintLiveRuntimeGateway::effectiveOrderPlatform(const BlueprintRuntimeGatewayContext& context) const {
  const auto account = gw::findAccountByKey(services_->accounts(), context.accountKey, context.platform);
  const QString platform = account ? runtime::valueText(account->value(QStringLiteral("platform"))).trimmed() : QString();
  return platform.isEmpty() ? context.platform.trimmed() : platform;
}

BlueprintRuntimeLiveOrderResult BlueprintLiveRuntimeGateway::RecordWrite::settle(const OrderResult& answer,
                                                                                const QString& answerReason) {
  raw = answer.raw.value_or(Value());
  status = answer.success ? QStringLiteral("LIVE_ACCEPTED") : QStringLiteral("LIVE_REJECTED");
  reason = answerReason;
  exchangeOrderId = extractOrderIdFromRaw(raw);
  requestId = answer.requestId;
  return {answer.success, status, reason, requestId, raw};
}

BlueprintRuntimeLiveOrderResult BlueprintLiveRuntimeGateway::RecordWrite::fail(const QString& failureReason) {
  status = QStringLiteral("LIVE_REJECTED");
  reason = failureReason;
  exchangeOrderId.clear();
  requestId.clear();
  raw = Value();
  return BlueprintRuntimeLiveOrderResult::rejected(reason);
}

QCoro::Task<void> BlueprintLiveRuntimeGateway::persistRecord(RecordWrite record) const {
  const QString clientOrderId = record.clientOrderId.trimmed();
  if (clientOrderId.isEmpty() || record.context.mountId.trimmed().isEmpty()) co_return;
  try {
    if (!services_->hasDatabase()) co_return;
    BlueprintLiveOrderWrite write;
    write.accountKey = record.context.accountKey;
    write.clientOrderId = clientOrderId;
    write.exchangeOrderId = record.exchangeOrderId;
    write.marketType = runtime::name(record.context.marketType);
    write.mountId = record.context.mountId;
    write.orderType = record.orderType;
    write.platform = record.context.platform;
    write.price = record.price;
    write.quantity = record.quantity;
    write.rawJson = encodeOrderRawJson(record.raw);
    write.side = record.side;
    write.status = record.status;
    write.symbol = record.symbol;
    write.intentId = record.intentId;
    write.reason = record.reason;
    write.requestId = record.requestId;
    write.runtimeMode = record.context.runtimeMode;
    write.timeMs = (clock_ ? *clock_ : clock()).nowMs();
    auto task = services_->upsertLiveOrder(std::move(write));
    co_await std::move(task);
  } catch (const std::exception& e) {
    debugPrint(QStringLiteral("写入蓝图 live 订单记录失败: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace kw

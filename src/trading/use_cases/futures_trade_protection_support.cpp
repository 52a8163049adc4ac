#include "trading/use_cases/futures_trade_protection_support.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/platform/rows/order_answer.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/trade_platform_service.h"

#include <QHash>

#include <cmath>
#include <initializer_list>

namespace kw {

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }
QString text(const Value& row, const char* name) { return value_readers::valueText(row.value(key(name))); }
QString trimmed(const Value& row, const char* name) { return text(row, name).trimmed(); }
QString upper(const Value& row, const char* name) { return trimmed(row, name).toUpper(); }
bool holds(const Value& row, const char* name) { return !row.value(key(name)).isNull(); }

double number(const Value& row, const char* name) {
  const double parsed = value_readers::asDouble(row.value(key(name)));
  return std::isfinite(parsed) ? parsed : 0.0;
}

// Only the boolean true counts.
bool flag(const Value& row, const char* name) {
  const Value value = row.value(key(name));
  return value.isBool() && value.toBool();
}

bool isProtectiveOrConditional(const Value& row) {
  return flag(row, "reduceOnly") || flag(row, "closePosition") || flag(row, "isAlgo") || flag(row, "isPlan");
}

QString keySideOf(const Value& row) {
  return FuturesTradeProtectionSupport::resolvePositionKeySide(text(row, "positionSide"), text(row, "side"));
}

QSet<QString> idsOf(const Value& row) {
  QSet<QString> ids;
  for (const char* name : {"algoId", "orderId", "clientAlgoId", "clientOrderId"}) {
    const QString id = trimmed(row, name);
    if (!id.isEmpty()) ids.insert(id);
  }
  return ids;
}

// Rows of the account, exchange and symbol, as copies.
ValueList rowsOf(const FuturesTradeProtectionSupport::Ports& ports, const QString& accountKey,
                 const QString& upperPlatform, const QString& upperSymbol) {
  ValueList rows;
  if (!ports.futuresOpenOrders) return rows;
  for (const Value& row : ports.futuresOpenOrders()) {
    if (!row.isMap() || text(row, "accountKey") != accountKey || upper(row, "platform") != upperPlatform ||
        upper(row, "symbol") != upperSymbol) {
      continue;
    }
    rows.push_back(row.shallowCopy());
  }
  return rows;
}

QString messageOr(const OrderResult& result, const char* fallbackKey) {
  const QString message = result.message.value_or(QString()).trimmed();
  return message.isEmpty() ? tr(key(fallbackKey)) : message;
}

OrderResult unavailable() {
  return OrderResult::fail(tr(QStringLiteral("please_retry_later")), QString(), QStringLiteral("order-service-missing"));
}

QCoro::Task<OrderResult> cancelThroughService(QString accountKey, Value order) {
  OrderService* service = ServiceRegistry::instance().tryFind<OrderService>();
  if (!service) co_return unavailable();
  QCoro::Task<OrderResult> cancel = service->cancelFuturesOrderByAccountKey(std::move(accountKey), std::move(order));
  co_return co_await std::move(cancel);
}

QCoro::Task<OrderResult> amendThroughService(QString accountKey, std::optional<QString> algoId,
                                             std::optional<QString> clientAlgoId, std::optional<double> stopLossPrice,
                                             QString symbol, std::optional<double> takeProfitPrice) {
  OrderService* service = ServiceRegistry::instance().tryFind<OrderService>();
  if (!service) co_return unavailable();
  QCoro::Task<OrderResult> amend = service->amendOkxFuturesAlgoOrderByAccountKey(
      std::move(accountKey), std::move(algoId), std::move(clientAlgoId), stopLossPrice, std::move(symbol),
      takeProfitPrice);
  co_return co_await std::move(amend);
}

QCoro::Task<ValueList> readExchangeFuturesOpenOrders(QString accountKey) {
  const std::optional<Value> account = OrderService::findAccount(accountKey);
  if (!account) throw Error(tr(QStringLiteral("account_not_found")) + QStringLiteral(": ") + accountKey);
  const OrderAccount target = OrderService::toOrderAccount(accountKey, *account);
  TradePlatformService& service = TradePlatformRouter::getService(target.platform);
  QCoro::Task<ValueList> reading =
      service.fetchFuturesOpenOrders(target.apiKey, target.apiPassphrase, target.apiSecret);
  const ValueList rows = co_await std::move(reading);
  co_return OrderRows::decorateOrders(rows, accountKey, QString(), target.platform);
}

QCoro::Task<OrderResult> cancelThrough(const FuturesTradeProtectionSupport::Ports& ports, QString accountKey, Value order) {
  if (!ports.cancelFuturesOrder) co_return unavailable();
  QCoro::Task<OrderResult> cancel = ports.cancelFuturesOrder(std::move(accountKey), std::move(order));
  co_return co_await std::move(cancel);
}

// The OKX amend of one leg by its ids; throws the answer's message.
QCoro::Task<void> amendOkxLeg(const FuturesTradeProtectionSupport::Ports& ports, QString accountKey, QString algoId,
                              QString clientAlgoId, bool isTakeProfit, double price, QString symbol) {
  if (!ports.amendOkxFuturesAlgoOrder) throw Error(tr(QStringLiteral("modify_take_profit_stop_loss_failed")));
  const std::optional<QString> byAlgo = algoId.isEmpty() ? std::nullopt : std::optional<QString>(algoId);
  const std::optional<QString> byClient = algoId.isEmpty() ? std::optional<QString>(clientAlgoId) : std::nullopt;
  const std::optional<double> stopLoss = isTakeProfit ? std::nullopt : std::optional<double>(price);
  const std::optional<double> takeProfit = isTakeProfit ? std::optional<double>(price) : std::nullopt;
  QCoro::Task<OrderResult> amend =
      ports.amendOkxFuturesAlgoOrder(std::move(accountKey), byAlgo, byClient, stopLoss, std::move(symbol), takeProfit);
  const OrderResult result = co_await std::move(amend);
  if (!result.success) throw Error(messageOr(result, "modify_take_profit_stop_loss_failed"));
}

}  // namespace

FuturesTradeProtectionSupport::Ports FuturesTradeProtectionSupport::orderServicePorts() {
  Ports ports;
  ports.futuresOpenOrders = [] {
    ValueList rows;
    if (OrderService* service = ServiceRegistry::instance().tryFind<OrderService>()) {
      rows.reserve(service->futuresOpenOrders.items().size());
      for (const Value& row : service->futuresOpenOrders.items()) rows.push_back(row.shallowCopy());
    }
    return rows;
  };
  ports.exchangeFuturesOpenOrders = readExchangeFuturesOpenOrders;
  ports.cancelFuturesOrder = cancelThroughService;
  ports.amendOkxFuturesAlgoOrder = amendThroughService;
  return ports;
}

FuturesTradeProtectionSupport::Ports FuturesTradeProtectionSupport::portsOf(OrderService& service) {
  Ports ports;
  ports.futuresOpenOrders = [&service] {
    ValueList rows;
    rows.reserve(service.futuresOpenOrders.items().size());
    for (const Value& row : service.futuresOpenOrders.items()) rows.push_back(row.shallowCopy());
    return rows;
  };
  ports.exchangeFuturesOpenOrders = readExchangeFuturesOpenOrders;
  ports.cancelFuturesOrder = [&service](QString accountKey, Value order) {
    return service.cancelFuturesOrderByAccountKey(std::move(accountKey), std::move(order));
  };
  ports.amendOkxFuturesAlgoOrder = [&service](QString accountKey, std::optional<QString> algoId,
                                              std::optional<QString> clientAlgoId, std::optional<double> stopLossPrice,
                                              QString symbol, std::optional<double> takeProfitPrice) {
    return service.amendOkxFuturesAlgoOrderByAccountKey(std::move(accountKey), std::move(algoId),
                                                        std::move(clientAlgoId), stopLossPrice, std::move(symbol),
                                                        takeProfitPrice);
  };
  return ports;
}

QString FuturesTradeProtectionSupport::resolvePositionKeySide(const QString& positionSide, const QString& side) {
  const QString position = positionSide.trimmed().toUpper();
  if (position == QLatin1String("LONG")) return QStringLiteral("BUY");
  if (position == QLatin1String("SHORT")) return QStringLiteral("SELL");
  return side.trimmed().toUpper();
}

bool FuturesTradeProtectionSupport::isBinanceTpAlgoOrder(const Value& row) {
  if (upper(row, "type").contains(QLatin1String("TAKE_PROFIT"))) return true;
  const QString planType = upper(row, "planType");
  if (planType == QLatin1String("PROFIT_LOSS") || planType == QLatin1String("NORMAL_PLAN")) return false;
  if (planType.contains(QLatin1String("TAKE")) || planType.contains(QLatin1String("PROFIT"))) return true;
  if (text(row, "clientAlgoId").toLower().endsWith(QLatin1String("_tp"))) return true;
  return number(row, "takeProfitPrice") > 0 && !(number(row, "stopLossPrice") > 0);
}

bool FuturesTradeProtectionSupport::isBinanceSlAlgoOrder(const Value& row) {
  const QString type = upper(row, "type");
  if (type.startsWith(QLatin1String("STOP")) || type.contains(QLatin1String("STOP_LOSS"))) return true;
  const QString planType = upper(row, "planType");
  if (planType == QLatin1String("PROFIT_LOSS") || planType == QLatin1String("NORMAL_PLAN")) return false;
  if (planType.contains(QLatin1String("STOP")) || planType.contains(QLatin1String("LOSS"))) return true;
  if (text(row, "clientAlgoId").toLower().endsWith(QLatin1String("_sl"))) return true;
  return number(row, "stopLossPrice") > 0 && !(number(row, "takeProfitPrice") > 0);
}

bool FuturesTradeProtectionSupport::isBinanceTargetOrderStillOpen(const QString& accountKey, const QString& sideKey,
                                                                  const QString& symbol, const Value& target,
                                                                  const Ports& ports) {
  const QString upperSymbol = symbol.trimmed().toUpper();
  if (upperSymbol.isEmpty()) return false;
  const QSet<QString> targetIds = idsOf(target);
  const bool targetTp = isBinanceTpAlgoOrder(target);
  const bool targetSl = isBinanceSlAlgoOrder(target);
  for (const Value& row : rowsOf(ports, accountKey, QStringLiteral("BINANCE"), upperSymbol)) {
    if (!targetIds.isEmpty()) {
      if (idsOf(row).intersects(targetIds)) return true;
      continue;
    }
    if (!sideKey.isEmpty() && keySideOf(row) != sideKey) continue;
    if (targetTp ? isBinanceTpAlgoOrder(row) : (targetSl && isBinanceSlAlgoOrder(row))) return true;
  }
  return false;
}

QString FuturesTradeProtectionSupport::resolveAlgoOrderIdentity(const Value& row) {
  const QString algoId = trimmed(row, "algoId");
  if (!algoId.isEmpty()) return QStringLiteral("algo:") + algoId;
  const QString clientId = holds(row, "clientAlgoId") ? trimmed(row, "clientAlgoId") : trimmed(row, "clientOrderId");
  if (!clientId.isEmpty()) return QStringLiteral("client:") + clientId;
  const QString orderId = trimmed(row, "orderId");
  if (!orderId.isEmpty()) return QStringLiteral("order:") + orderId;
  return QString::number(qHash(row.debugString()));
}

QString FuturesTradeProtectionSupport::groupStemOf(const QString& clientAlgoId) {
  const QString id = clientAlgoId.trimmed();
  if (!id.startsWith(QLatin1String(kGroupPrefix))) return {};
  if (!id.endsWith(QLatin1String("_tp")) && !id.endsWith(QLatin1String("_sl"))) return {};
  return id.left(id.size() - 3);
}

QString FuturesTradeProtectionSupport::resolveBinanceTpSlGroupId(const QString& slClientAlgoId,
                                                               const QString& tpClientAlgoId) {
  const QString tpStem = groupStemOf(tpClientAlgoId);
  if (!tpStem.isEmpty()) return tpStem;
  const QString slStem = groupStemOf(slClientAlgoId);
  if (!slStem.isEmpty()) return slStem;
  return OrderRows::newTpSlGroupId(clock().nowMs());
}

bool FuturesTradeProtectionSupport::isPositionQuantityInContracts(const Value& position) {
  const QString platform = upper(position, "platform");
  const bool htx = platform == QLatin1String("HTX");
  if (!htx && platform != QLatin1String("OKX")) return false;
  if (flag(position, "quantityInContract") || (htx && flag(position, "htxQuantityInContract"))) return true;
  return trimmed(position, "qtyUnit").toLower() == QLatin1String("contract");
}

bool FuturesTradeProtectionSupport::isCancelFailureForGoneOrder(const OrderResult& cancel) {
  return OrderService::isCancelFailureForGoneOrder(cancel);
}

QCoro::Task<void> FuturesTradeProtectionSupport::cancelBinancePositionTpSlOrders(AlgoLegCancel request, Ports ports) {
  QCoro::Task<ValueList> cancel = cancelBinancePositionTpSlOrdersLeavingOpen(std::move(request), std::move(ports));
  co_await std::move(cancel);
}

QCoro::Task<ValueList> FuturesTradeProtectionSupport::cancelBinancePositionTpSlOrdersLeavingOpen(AlgoLegCancel request,
                                                                                                Ports ports) {
  ValueList left;
  if (!request.cancelStopLoss && !request.cancelTakeProfit) co_return left;
  const QString symbol = request.symbol.trimmed().toUpper();
  const QString sideKey = resolvePositionKeySide(request.positionSide, request.side);
  if (symbol.isEmpty() || sideKey.isEmpty()) co_return left;

  ValueList queue;
  QSet<QString> queued;
  const auto enqueue = [&](const Value& row) {
    Value copy = row.shallowCopy();
    copy.insert(QStringLiteral("disableGroupedCancel"), true);
    QString queueKey;
    for (const char* name : {"algoId", "orderId", "clientAlgoId", "clientOrderId"}) {
      if (!holds(copy, name)) continue;
      queueKey = trimmed(copy, name);
      break;
    }
    if (queueKey.isEmpty()) {
      queueKey = QStringList{text(copy, "symbol"), text(copy, "side"), text(copy, "type"), text(copy, "positionSide")}.join(u'_');
    }
    if (queued.contains(queueKey)) return;
    queued.insert(queueKey);
    queue.push_back(copy);
  };
  const auto namedLeg = [&](const QString& algoId, const QString& clientAlgoId) {
    return Value::object({{QStringLiteral("platform"), QStringLiteral("Binance")},
                          {QStringLiteral("symbol"), symbol},
                          {QStringLiteral("accountKey"), request.accountKey},
                          {QStringLiteral("isAlgo"), true},
                          {QStringLiteral("algoId"), algoId},
                          {QStringLiteral("orderId"), algoId},
                          {QStringLiteral("clientAlgoId"), clientAlgoId},
                          {QStringLiteral("clientOrderId"), clientAlgoId},
                          {QStringLiteral("positionSide"), request.positionSide},
                          {QStringLiteral("reduceOnly"), true}});
  };
  const bool tpNamed = !request.tpAlgoId.trimmed().isEmpty() || !request.tpClientAlgoId.trimmed().isEmpty();
  const bool slNamed = !request.slAlgoId.trimmed().isEmpty() || !request.slClientAlgoId.trimmed().isEmpty();
  if (request.cancelTakeProfit && tpNamed) enqueue(namedLeg(request.tpAlgoId, request.tpClientAlgoId));
  if (request.cancelStopLoss && slNamed) enqueue(namedLeg(request.slAlgoId, request.slClientAlgoId));

  const bool scanTp = request.cancelTakeProfit && !tpNamed;
  const bool scanSl = request.cancelStopLoss && !slNamed;
  if (scanTp || scanSl) {
    const QString ownPositionSide = request.positionSide.trimmed().toUpper();
    const bool sided = !ownPositionSide.isEmpty() && ownPositionSide != QLatin1String("BOTH");
    for (const Value& row : rowsOf(ports, request.accountKey, QStringLiteral("BINANCE"), symbol)) {
      if (!flag(row, "reduceOnly")) continue;
      if (sided && keySideOf(row) != sideKey) continue;
      if ((scanTp && isBinanceTpAlgoOrder(row)) || (scanSl && isBinanceSlAlgoOrder(row))) enqueue(row);
      const QString stem = groupStemOf(text(row, "clientAlgoId"));
      if (stem.isEmpty()) continue;
      const auto sibling = [&](const char* suffix) {
        Value copy = row.shallowCopy();
        copy.insert(QStringLiteral("isAlgo"), true);
        copy.insert(QStringLiteral("algoId"), QString());
        copy.insert(QStringLiteral("orderId"), QString());
        copy.insert(QStringLiteral("clientAlgoId"), stem + QLatin1String(suffix));
        copy.insert(QStringLiteral("clientOrderId"), stem + QLatin1String(suffix));
        enqueue(copy);
      };
      if (scanTp) sibling("_tp");
      if (scanSl) sibling("_sl");
    }
  }

  for (const Value& row : queue) {
    QString accountKey = request.accountKey;
    Value order = row.shallowCopy();
    QCoro::Task<OrderResult> cancel = cancelThrough(ports, std::move(accountKey), std::move(order));
    const OrderResult result = co_await std::move(cancel);
    if (result.success) continue;
    // Filled, triggered or cancelled elsewhere: nothing is left to cancel.
    if (isCancelFailureForGoneOrder(result)) continue;
    if (request.failOnOpenLeg) throw Error(messageOr(result, "cancel_original_tpsl_order_failed"));
    const QString message = result.message.value_or(QString()).trimmed();
    debugPrint(QStringLiteral("[Binance] 撤销仓位 TP/SL 失败（已忽略）: ") +
               (message.isEmpty() ? QStringLiteral("unknown") : message));
    left.push_back(row);
  }
  co_return left;
}

QCoro::Task<void> FuturesTradeProtectionSupport::cancelPositionTpSlOrdersGeneric(GenericCancel request, Ports ports) {
  if (!request.cancelStopLoss && !request.cancelTakeProfit) co_return;
  const QString symbol = request.symbol.trimmed().toUpper();
  const QString platform = request.platform.trimmed().toUpper();
  const QString sideKey = resolvePositionKeySide(request.positionSide, request.side);
  if (symbol.isEmpty() || sideKey.isEmpty()) co_return;
  for (const Value& row : rowsOf(ports, request.accountKey, platform, symbol)) {
    if (!isProtectiveOrConditional(row) || keySideOf(row) != sideKey) continue;
    if (!((request.cancelTakeProfit && isBinanceTpAlgoOrder(row)) || (request.cancelStopLoss && isBinanceSlAlgoOrder(row)))) {
      continue;
    }
    QString accountKey = request.accountKey;
    Value order = row;
    QCoro::Task<OrderResult> cancel = cancelThrough(ports, std::move(accountKey), std::move(order));
    const OrderResult result = co_await std::move(cancel);
    if (!result.success) throw Error(messageOr(result, "cancel_original_tpsl_order_failed"));
  }
}

QCoro::Task<bool> FuturesTradeProtectionSupport::amendOkxPositionTpSlOrderIfPossible(AlgoLegAmend request, Ports ports) {
  if (!(request.newTriggerPrice > 0)) co_return false;
  const QString algoId = request.algoId.trimmed();
  const QString clientAlgoId = request.clientAlgoId.trimmed();
  if (!algoId.isEmpty() || !clientAlgoId.isEmpty()) {
    QCoro::Task<void> amend = amendOkxLeg(ports, request.accountKey, algoId, clientAlgoId, request.isTakeProfit,
                                          request.newTriggerPrice, request.symbol);
    co_await std::move(amend);
    co_return true;
  }
  const QString symbol = request.symbol.trimmed().toUpper();
  const QString sideKey = resolvePositionKeySide(request.positionSide, request.side);
  if (symbol.isEmpty() || sideKey.isEmpty()) co_return false;
  ValueList candidates;
  for (const Value& row : rowsOf(ports, request.accountKey, QStringLiteral("OKX"), symbol)) {
    if (isProtectiveOrConditional(row)) candidates.push_back(row);
  }
  if (candidates.empty()) co_return false;
  const auto ofKind = [&](const Value& row) {
    return request.isTakeProfit ? isBinanceTpAlgoOrder(row) : isBinanceSlAlgoOrder(row);
  };
  ValueList kept;
  for (const Value& row : candidates) {
    if (keySideOf(row) == sideKey && ofKind(row)) kept.push_back(row);
  }
  if (kept.empty()) {
    // A position row without a usable side: only a single order of the kind
    // on the symbol is taken as its leg.
    ValueList anySide;
    for (const Value& row : candidates) {
      if (ofKind(row)) anySide.push_back(row);
    }
    if (anySide.size() != 1) co_return false;
    kept = anySide;
  }
  const Value* target = nullptr;
  for (const Value& row : kept) {
    if (!trimmed(row, "algoId").isEmpty() || !trimmed(row, "clientAlgoId").isEmpty()) {
      target = &row;
      break;
    }
  }
  if (!target) co_return false;
  const Value chosen = *target;
  QCoro::Task<void> amend = amendOkxLeg(ports, request.accountKey, trimmed(chosen, "algoId"),
                                        trimmed(chosen, "clientAlgoId"), request.isTakeProfit, request.newTriggerPrice,
                                        request.symbol);
  co_await std::move(amend);
  const QString chosenIdentity = resolveAlgoOrderIdentity(chosen);
  for (const Value& row : kept) {
    if (resolveAlgoOrderIdentity(row) == chosenIdentity) continue;
    QString accountKey = request.accountKey;
    Value order = row;
    QCoro::Task<OrderResult> cancel = cancelThrough(ports, std::move(accountKey), std::move(order));
    const OrderResult result = co_await std::move(cancel);
    if (!result.success) throw Error(messageOr(result, "cancel_duplicate_tpsl_order_failed"));
  }
  co_return true;
}

}  // namespace kw

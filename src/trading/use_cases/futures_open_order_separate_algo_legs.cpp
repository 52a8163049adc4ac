// Binance's protective legs of a futures open order: algo orders kept
// apart from the order they protect, found, named and placed again here.
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "trading/use_cases/futures_open_order_modify_run.h"
#include "trading/use_cases/futures_trade_protection_support.h"
#include "trading/trade_lines/trading_snapshot.h"

namespace kw {
namespace {

using namespace open_order_modify;
using Support = FuturesOpenOrderModifySupport;
using Protection = FuturesTradeProtectionSupport;

// A leg's id: its client algo id, else its client order id, lower-cased.
QString legIdOf(const Value& leg) {
  QString id = trimmed(leg, "clientAlgoId");
  if (id.isEmpty()) id = trimmed(leg, "clientOrderId");
  return id.toLower();
}

bool isOfKind(const Value& row, bool isTp) {
  return isTp ? Protection::isBinanceTpAlgoOrder(row) : Protection::isBinanceSlAlgoOrder(row);
}

}  // namespace

std::optional<Value> FuturesOpenOrderModifyUseCase::Run::resolveSeparateAlgoLegOrder(bool isTp,
                                                                                     bool live) const {
  const Value& base = live ? intent.row : source;
  const ValueList legs = legsOf(base);
  const QString suffix = suffixOf(isTp);
  for (const Value& leg : legs) {
    if (legIdOf(leg).endsWith(suffix)) return leg.shallowCopy();
  }
  for (const Value& leg : legs) {
    if (isProtective(leg) && isOfKind(leg, isTp)) return leg.shallowCopy();
  }
  if (live) {
    const QString wantedSymbol = symbol.trimmed().toUpper();
    const QString lowerGroup = groupKey.toLower();
    const TradingSnapshot snapshot = Support::snapshotGateway().buildSnapshot(accountKey);
    for (const UnifiedOrder& order : snapshot.futuresOpenOrders()) {
      const Value& row = order.raw();
      if (trimmed(row, "accountKey") != accountKey) continue;
      if (OrderRows::upperText(row.value(QStringLiteral("platform"))) != QLatin1String("BINANCE")) continue;
      if (OrderRows::upperText(row.value(QStringLiteral("symbol"))) != wantedSymbol) continue;
      const QString id = legIdOf(row);
      if (!id.endsWith(suffix)) continue;
      if (!lowerGroup.isEmpty() && id.startsWith(kGroupPrefix) && !id.startsWith(lowerGroup)) continue;
      if (isOfKind(row, isTp)) return row.deepCopy();
    }
  }
  if (isProtective(base) && isOfKind(base, isTp)) return base.shallowCopy();
  return std::nullopt;
}

QString FuturesOpenOrderModifyUseCase::Run::resolveSeparateAlgoLegClientAlgoId(bool isTp,
                                                                             const std::optional<Value>& leg) const {
  if (leg) {
    QString id = trimmed(*leg, "clientAlgoId");
    if (id.isEmpty()) id = trimmed(*leg, "clientOrderId");
    const QString lower = id.toLower();
    if (lower.startsWith(kGroupPrefix) && lower.endsWith(suffixOf(isTp))) return id;
  }
  return groupKey + suffixOf(isTp);
}

OrderRequest FuturesOpenOrderModifyUseCase::Run::buildSeparateAlgoLegOrder(bool isTp, double trigger,
                                                                           const std::optional<Value>& leg,
                                                                           const QString& clientAlgoId,
                                                                           bool groupRebuild) const {
  const Value copy = (leg ? *leg : source).shallowCopy();
  const OrderSide closeSide = Support::resolveBinanceTpSlCloseSide(copy);
  QString legPositionSide = trimmed(copy, "positionSide");
  if (legPositionSide.isEmpty()) legPositionSide = positionSide.trimmed();
  const QString legAlgoType = Support::resolveBinanceProtectiveAlgoType(leg, source, isTp);
  const OrderTypeKind legKind = Support::resolveOrderTypeKind(true, legAlgoType, copy);
  const bool limitLeg = legKind == OrderTypeKind::limitStopLoss;
  const QString workingType = Support::resolveBinanceWorkingType(leg, source);
  const std::optional<bool> priceProtect = Support::resolveBinancePriceProtect(leg, source);
  QString legTimeInForce = trimmed(copy, "timeInForce");
  if (legTimeInForce.isEmpty()) legTimeInForce = timeInForce.trimmed();
  const double reference = Support::resolveReferencePrice(copy, positive(newPrice) ? newPrice : oldPrice);
  if (const std::optional<QString> refused =
          Support::validateBinanceProtectiveTrigger(legAlgoType, isTp, closeSide, reference, trigger)) {
    throw Error(*refused);
  }
  debugPrint((groupRebuild ? QStringLiteral("[Binance][inline-modify][group-rebuild][submit] symbol=")
                           : QStringLiteral("[Binance][inline-modify][tpsl][submit] symbol=")) +
             symbol + QStringLiteral(" isTp=") + boolText(isTp) + QStringLiteral(" triggerPrice=") +
             numberText(trigger) + QStringLiteral(" referencePrice=") + numberText(reference) +
             QStringLiteral(" closeSide=") +
             (closeSide == OrderSide::buy ? QStringLiteral("BUY") : QStringLiteral("SELL")) +
             QStringLiteral(" algoOrderType=") + legAlgoType + QStringLiteral(" orderType=") +
             (limitLeg ? QStringLiteral("limitStopLoss") : QStringLiteral("marketStopLoss")) +
             QStringLiteral(" workingType=") + workingType + QStringLiteral(" clientAlgoId=") + clientAlgoId +
             QStringLiteral(" positionSide=") + legPositionSide + QStringLiteral(" priceProtect=") +
             (priceProtect ? boolText(*priceProtect) : QStringLiteral("-")));
  Value extra = Value::map();
  extra.insert(QStringLiteral("algoOrderType"), legAlgoType);
  extra.insert(QStringLiteral("clientAlgoId"), clientAlgoId);
  if (!legPositionSide.isEmpty()) extra.insert(QStringLiteral("positionSide"), legPositionSide);
  if (!workingType.isEmpty()) extra.insert(QStringLiteral("workingType"), workingType);
  if (priceProtect) extra.insert(QStringLiteral("priceProtect"), *priceProtect);
  OrderRequest request;
  request.platform = platform;
  request.symbol = symbol;
  request.marketType = OrderMarketType::futures;
  request.side = closeSide;
  request.type = legKind;
  request.quantity = quantity;
  request.quantityUnit = OrderQuantityUnit::base;
  if (positive(reference)) request.referencePrice = reference;
  if (limitLeg) {
    request.price = number(copy, "price");
    request.timeInForce = legTimeInForce.isEmpty() ? QStringLiteral("GTC") : legTimeInForce;
  }
  request.triggerPrice = trigger;
  request.reduceOnly = true;
  if (!productType.isEmpty()) request.mode = productType;
  request.extra = extra;
  return request;
}

}  // namespace kw

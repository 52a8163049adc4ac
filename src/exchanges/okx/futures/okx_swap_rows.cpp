#include "exchanges/okx/futures/okx_swap_rows.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/shared/answer_fields.h"
#include "foundation/number_format.h"

#include <cmath>
#include <initializer_list>

namespace kw::okx {

namespace {

// Keys hashed once: a history answer maps a thousand rows at a time.
#define KW_OKX_KEY(name) const Key k_##name(#name)
KW_OKX_KEY(instId); KW_OKX_KEY(symbol); KW_OKX_KEY(side); KW_OKX_KEY(posSide); KW_OKX_KEY(positionSide);
KW_OKX_KEY(ordType); KW_OKX_KEY(algoOrdType); KW_OKX_KEY(orderType); KW_OKX_KEY(state); KW_OKX_KEY(status);
KW_OKX_KEY(algoStatus); KW_OKX_KEY(triggerState); KW_OKX_KEY(px); KW_OKX_KEY(price); KW_OKX_KEY(ordPx);
KW_OKX_KEY(orderPx); KW_OKX_KEY(sz); KW_OKX_KEY(qty); KW_OKX_KEY(accFillSz); KW_OKX_KEY(fillSz);
KW_OKX_KEY(triggerPx); KW_OKX_KEY(stopPx); KW_OKX_KEY(triggerPrice); KW_OKX_KEY(tpTriggerPx); KW_OKX_KEY(tpOrdPx);
KW_OKX_KEY(takeProfit); KW_OKX_KEY(tpPx); KW_OKX_KEY(slTriggerPx); KW_OKX_KEY(slOrdPx); KW_OKX_KEY(stopLoss);
KW_OKX_KEY(slPx); KW_OKX_KEY(attachAlgoOrds); KW_OKX_KEY(reduceOnly); KW_OKX_KEY(closePosition); KW_OKX_KEY(uTime);
KW_OKX_KEY(updateTime); KW_OKX_KEY(cTime); KW_OKX_KEY(ctime); KW_OKX_KEY(createdTime); KW_OKX_KEY(ordId);
KW_OKX_KEY(orderId); KW_OKX_KEY(clOrdId); KW_OKX_KEY(clientOrderId); KW_OKX_KEY(algoId); KW_OKX_KEY(algoID);
KW_OKX_KEY(algoClOrdId); KW_OKX_KEY(clientAlgoId); KW_OKX_KEY(tif); KW_OKX_KEY(timeInForce); KW_OKX_KEY(lever);
KW_OKX_KEY(leverage); KW_OKX_KEY(avgPx); KW_OKX_KEY(avgPrice); KW_OKX_KEY(productType); KW_OKX_KEY(marginCoin);
KW_OKX_KEY(type); KW_OKX_KEY(typeLabel); KW_OKX_KEY(okxOpenOrderTypeTab); KW_OKX_KEY(isAlgo); KW_OKX_KEY(isPlan);
KW_OKX_KEY(planType); KW_OKX_KEY(executedQty); KW_OKX_KEY(stopPrice); KW_OKX_KEY(takeProfitPrice);
KW_OKX_KEY(stopLossPrice); KW_OKX_KEY(isTpSl); KW_OKX_KEY(statusLabel); KW_OKX_KEY(time); KW_OKX_KEY(isPerpetual);
KW_OKX_KEY(marginType); KW_OKX_KEY(ccy); KW_OKX_KEY(pos); KW_OKX_KEY(size); KW_OKX_KEY(avgEntryPx);
KW_OKX_KEY(openAvgPrice); KW_OKX_KEY(liqPx); KW_OKX_KEY(liqPrice); KW_OKX_KEY(closePrice); KW_OKX_KEY(markPx);
KW_OKX_KEY(markPrice); KW_OKX_KEY(currentPrice); KW_OKX_KEY(upl); KW_OKX_KEY(unrealizedPnl); KW_OKX_KEY(pnlRatio);
KW_OKX_KEY(margin); KW_OKX_KEY(posMargin); KW_OKX_KEY(marginBalance); KW_OKX_KEY(mmr); KW_OKX_KEY(maintMargin);
KW_OKX_KEY(imr); KW_OKX_KEY(initialMargin); KW_OKX_KEY(notionalUsd); KW_OKX_KEY(notional); KW_OKX_KEY(marginRatio);
KW_OKX_KEY(mgnMode); KW_OKX_KEY(marginMode); KW_OKX_KEY(openTime); KW_OKX_KEY(contractValue);
KW_OKX_KEY(tradeSide); KW_OKX_KEY(closeDirection); KW_OKX_KEY(direction); KW_OKX_KEY(dir);
KW_OKX_KEY(closeTotalPos); KW_OKX_KEY(closePos); KW_OKX_KEY(closeSz); KW_OKX_KEY(openAvgPx); KW_OKX_KEY(closeAvgPx);
KW_OKX_KEY(avgExitPx); KW_OKX_KEY(realizedPnl); KW_OKX_KEY(pnl); KW_OKX_KEY(closedPnl); KW_OKX_KEY(closeNotional);
KW_OKX_KEY(closeValue); KW_OKX_KEY(closeTotalPosUsd); KW_OKX_KEY(settleCoin); KW_OKX_KEY(settleCcy);
KW_OKX_KEY(closeTime); KW_OKX_KEY(updatedTime); KW_OKX_KEY(posId);
#undef KW_OKX_KEY

// The first present, non-null value of the chain; null when none is.
const Value& chain(const Value& raw, std::initializer_list<const Key*> keys) {
  return exchange_shared::firstPresentRef(raw, keys);
}

double number(const Value& raw, std::initializer_list<const Key*> keys) { return toDouble(chain(raw, keys)); }
QString text(const Value& raw, std::initializer_list<const Key*> keys) {
  return value_readers::valueText(chain(raw, keys));
}
qint64 integer(const Value& raw, std::initializer_list<const Key*> keys) { return toInt(chain(raw, keys)); }

bool containsAny(const QString& text, std::initializer_list<const char*> parts) {
  for (const char* part : parts)
    if (text.contains(QLatin1String(part))) return true;
  return false;
}

QString label(const char* key) { return tr(QString::fromLatin1(key)); }

// Take-profit and stop-loss of an order, the attached legs filling in what
// the order itself lacks.
std::pair<double, double> orderTpSl(const Value& raw) {
  double tp = number(raw, {&k_tpTriggerPx, &k_tpOrdPx, &k_takeProfit});
  double sl = number(raw, {&k_slTriggerPx, &k_slOrdPx, &k_stopLoss});
  const Value& legs = raw.get(k_attachAlgoOrds);
  if ((tp > 0 && sl > 0) || !legs.isList()) return {tp, sl};
  for (const Value& leg : legs.asList()) {
    if (!leg.isMap()) continue;
    if (!(tp > 0)) tp = number(leg, {&k_tpTriggerPx, &k_tpOrdPx, &k_takeProfit, &k_tpPx});
    // An attached leg's order price is no stop-loss trigger.
    if (!(sl > 0)) sl = number(leg, {&k_slTriggerPx, &k_stopLoss, &k_slPx});
    if (tp > 0 && sl > 0) break;
  }
  return {tp, sl};
}

}  // namespace

double toDouble(const Value& value) { return value_readers::asDouble(value); }

qint64 toInt(const Value& value) { return value_readers::toInt(value).value_or(0); }

bool toBool(const Value& value) { return value_readers::toBool(value); }

QString resolveOrderStatusLabel(const QString& status) {
  const QString upper = status.toUpper();
  if (upper.contains(QLatin1String("PARTIALLY"))) return label("partially_filled_label");
  if (upper.contains(QLatin1String("FILLED"))) return label("fully_filled_label");
  if (containsAny(upper, {"LIVE", "EFFECTIVE"})) return label("unfilled_label");
  if (containsAny(upper, {"CANCELED", "CANCELLED"})) return label("canceled_label");
  if (upper.contains(QLatin1String("FAILED"))) return label("failed_status_label");
  return status;
}

QString resolveOrderTypeLabel(bool isPlan, const QString& text, double price) {
  const QString lower = text.toLower();
  const bool limitLike = lower.contains(QLatin1String("limit")) || price > 0;
  if (!isPlan) return label(limitLike ? "limit_entrust_label" : "market_entrust_label");
  if (containsAny(lower, {"conditional", "oco", "take_profit", "stop_loss"}))
    return label(limitLike ? "limit_take_profit_stop_loss_label" : "market_take_profit_stop_loss_label");
  return label(limitLike ? "conditional_limit_order_label" : "conditional_market_order_label");
}

std::optional<int> resolveOkxCurrentOpenOrderTypeTab(const QString& planType) {
  const QString type = planType.trimmed().toLower();
  if (type == u"conditional" || type == u"oco") return 1;
  for (const char* kind : {"trigger", "move_order_stop", "twap", "chase", "iceberg"})
    if (type == QLatin1String(kind)) return 2;
  return std::nullopt;
}

QString resolvePositionSide(const QString& posSide, const QString& side) {
  const QString upper = posSide.toUpper();
  if (upper == u"LONG" || upper == u"SHORT") return upper;
  if (side == u"BUY") return QStringLiteral("LONG");
  if (side == u"SELL") return QStringLiteral("SHORT");
  return {};
}

QString resolveSideFromPos(const QString& posSide, const QString& side, double pos) {
  const QString upperSide = side.toUpper();
  if (upperSide == u"BUY" || upperSide == u"SELL") return upperSide;
  const QString upper = posSide.toUpper();
  if (upper == u"LONG") return QStringLiteral("BUY");
  if (upper == u"SHORT") return QStringLiteral("SELL");
  if (pos < 0) return QStringLiteral("SELL");
  if (pos > 0) return QStringLiteral("BUY");
  return {};
}

QString resolvePositionKey(const QString& positionSide, const QString& side, const QString& symbol) {
  const QString upperSymbol = symbol.toUpper();
  const QString upperPosition = positionSide.toUpper();
  if (!upperPosition.isEmpty()) return upperSymbol + QStringLiteral("::") + upperPosition;
  const QString upperSide = side.toUpper();
  if (!upperSide.isEmpty()) return upperSymbol + QStringLiteral("::") + upperSide;
  return upperSymbol;
}

QString resolveOkxHistoryMarginCoin(const Value& raw, const QString& symbol) {
  const QString coin = text(raw, {&k_ccy, &k_settleCcy, &k_settleCoin}).trimmed().toUpper();
  if (!coin.isEmpty()) return coin;
  const QString upper = symbol.trimmed().toUpper();
  for (const char* family : {"USDC", "USDT", "USD"})
    if (upper.contains(QLatin1String(family))) return QString::fromLatin1(family);
  return {};
}

void mergeIfZero(Value& row, const Value& existing, const QString& key) {
  if (toDouble(row.get(key)) != 0 || !existing.contains(key)) return;
  row.insert(key, existing.value(key));
}

void mergeIfEmpty(Value& row, const Value& existing, const QString& key) {
  if (!value_readers::valueText(row.get(key)).isEmpty() || !existing.contains(key)) return;
  row.insert(key, existing.value(key));
}

bool isActiveOrderStatus(const Value& status) {
  const QString upper = value_readers::valueText(status).toUpper();
  return containsAny(upper, {"LIVE", "NEW", "EFFECTIVE", "PARTIALLY"});
}

bool isFinishedHistoryStatus(const Value& status) {
  if (value_readers::valueText(status).trimmed().toUpper() == u"EFFECTIVE") return true;
  return !isActiveOrderStatus(status);
}

QString formatOkxNumber(double value) {
  if (!(value > 0)) return QStringLiteral("0");
  QString out = num::formatDouble(value);
  if (out.endsWith(QLatin1String(".0"))) out.chop(2);
  return out;
}

Value mapFuturesOrder(const Value& raw, bool algo, bool plan, bool preferCreateTime) {
  const QString symbol = text(raw, {&k_instId, &k_symbol});
  const QString side = text(raw, {&k_side}).toUpper();
  const QString rawPositionSide = text(raw, {&k_posSide, &k_positionSide});
  const QString type = text(raw, {&k_ordType, &k_algoOrdType, &k_orderType}).trimmed();
  const QString planType = text(raw, {&k_algoOrdType, &k_ordType, &k_orderType}).trimmed().toLower();
  const QString status = text(raw, {&k_state, &k_status, &k_algoStatus, &k_triggerState});
  const double price = std::max(0.0, number(raw, {&k_px, &k_price, &k_ordPx, &k_orderPx}));
  const double trigger = number(raw, {&k_triggerPx, &k_stopPx, &k_triggerPrice});
  const bool triggerLike = plan || containsAny(planType, {"trigger", "conditional", "oco", "move_order_stop"});
  const bool isPlan = plan || triggerLike || trigger > 0;
  const bool reduceOnly = toBool(raw.get(k_reduceOnly));
  const bool closePosition = reduceOnly || toBool(raw.get(k_closePosition));
  QString positionSide = resolvePositionSide(rawPositionSide, side);
  if (rawPositionSide.toUpper() == u"NET" && closePosition) {
    // A one-way close names the position it reduces.
    if (side == u"SELL") positionSide = QStringLiteral("LONG");
    if (side == u"BUY") positionSide = QStringLiteral("SHORT");
  }
  const auto [takeProfit, stopLoss] = orderTpSl(raw);
  double stopPrice = trigger;
  if (!(trigger > 0) && triggerLike) stopPrice = takeProfit > 0 ? takeProfit : stopLoss > 0 ? stopLoss : trigger;
  const qint64 time = preferCreateTime
                          ? integer(raw, {&k_cTime, &k_ctime, &k_createdTime, &k_uTime, &k_updateTime})
                          : integer(raw, {&k_uTime, &k_updateTime, &k_cTime, &k_ctime, &k_createdTime});
  const QString algoId = text(raw, {&k_algoId, &k_algoID});
  const QString clientAlgoId = text(raw, {&k_algoClOrdId, &k_clientAlgoId});
  QString orderId = text(raw, {&k_ordId, &k_orderId}).trimmed();
  if (orderId.isEmpty()) orderId = algoId;
  QString clientOrderId = text(raw, {&k_clOrdId, &k_clientOrderId}).trimmed();
  if (clientOrderId.isEmpty()) clientOrderId = clientAlgoId;

  // Room for every key below (and the decoration the lists add): a history
  // answer maps a thousand rows, and growing each map costs more than the
  // mapping itself.
  ValueMap fields;
  fields.reserve(48);
  Value row(std::move(fields));
  row.insert(k_symbol, symbol);
  row.insert(k_productType, QStringLiteral("SWAP"));
  row.insert(k_marginCoin, symbol.contains(QLatin1String("USDT")) ? QStringLiteral("USDT") : QString());
  row.insert(k_side, side);
  row.insert(k_positionSide, positionSide);
  row.insert(k_type, type.toUpper());
  row.insert(k_typeLabel, resolveOrderTypeLabel(isPlan, planType.isEmpty() ? type : planType, price));
  if (const std::optional<int> tab = resolveOkxCurrentOpenOrderTypeTab(planType)) row.insert(k_okxOpenOrderTypeTab, *tab);
  row.insert(k_isAlgo, algo || isPlan);
  row.insert(k_isPlan, isPlan);
  row.insert(k_planType, planType);
  row.insert(k_reduceOnly, reduceOnly);
  row.insert(k_closePosition, closePosition);
  row.insert(k_price, price);
  row.insert(k_qty, std::abs(number(raw, {&k_sz, &k_qty})));
  row.insert(k_executedQty, std::abs(number(raw, {&k_accFillSz, &k_fillSz})));
  row.insert(k_stopPrice, stopPrice);
  row.insert(k_takeProfitPrice, takeProfit);
  row.insert(k_stopLossPrice, stopLoss);
  row.insert(k_attachAlgoOrds, raw.value(k_attachAlgoOrds));
  row.insert(k_tpOrdPx, raw.value(k_tpOrdPx));
  row.insert(k_slOrdPx, raw.value(k_slOrdPx));
  row.insert(k_isTpSl, takeProfit > 0 || stopLoss > 0 ||
                           containsAny(planType, {"conditional", "oco", "take_profit", "stop_loss"}));
  row.insert(k_status, status.toUpper());
  row.insert(k_statusLabel, resolveOrderStatusLabel(status));
  row.insert(k_time, time);
  row.insert(k_orderId, orderId);
  row.insert(k_clientOrderId, clientOrderId);
  row.insert(k_algoId, algoId);
  row.insert(k_clientAlgoId, clientAlgoId);
  row.insert(k_timeInForce, text(raw, {&k_tif, &k_timeInForce}));
  row.insert(k_isPerpetual, GeneralUtils::resolveIsPerpetual(Value(symbol)));
  row.insert(k_leverage, number(raw, {&k_lever, &k_leverage}));
  row.insert(k_marginType, QString());
  row.insert(k_avgPrice, number(raw, {&k_avgPx, &k_avgPrice}));
  return row;
}

Value mapFuturesPosition(const Value& raw, const Value* existing, std::optional<double> contractValue) {
  const QString symbol = text(raw, {&k_instId, &k_symbol});
  const QString posSide = text(raw, {&k_posSide, &k_positionSide});
  const double pos = number(raw, {&k_pos, &k_size, &k_qty});
  const QString side = resolveSideFromPos(posSide, text(raw, {&k_side}), pos);
  const double qty = std::abs(pos);
  const double current = number(raw, {&k_markPx, &k_markPrice});
  const double pnl = number(raw, {&k_upl, &k_unrealizedPnl});
  const double initial = number(raw, {&k_imr, &k_initialMargin});
  const double margin = initial > 0 ? initial : number(raw, {&k_margin, &k_posMargin});
  const QString marginType = text(raw, {&k_mgnMode, &k_marginMode}).toUpper();
  const double marginBalance = marginType == u"ISOLATED" ? margin + pnl : 0.0;
  const double maint = number(raw, {&k_mmr, &k_maintMargin});
  double notional = number(raw, {&k_notionalUsd, &k_notional});
  if (!(notional > 0)) notional = current * qty * (contractValue && *contractValue > 0 ? *contractValue : 1.0);

  Value row = Value::map();
  row.insert(k_symbol, symbol);
  row.insert(k_productType, QStringLiteral("SWAP"));
  row.insert(k_marginCoin, text(raw, {&k_ccy}));
  row.insert(k_side, side);
  row.insert(k_positionSide, resolvePositionSide(posSide, side));
  row.insert(k_qty, qty);
  row.insert(k_openAvgPrice, number(raw, {&k_avgPx, &k_avgEntryPx}));
  // OKX's liquidation price, under the key the position panels read.
  row.insert(k_closePrice, number(raw, {&k_liqPx, &k_liqPrice}));
  row.insert(k_currentPrice, current);
  row.insert(k_unrealizedPnl, pnl);
  row.insert(k_pnlRatio, margin > 0 ? pnl / margin * 100 : 0.0);
  row.insert(k_margin, margin);
  row.insert(k_marginBalance, marginBalance);
  row.insert(k_maintMargin, maint);
  row.insert(k_initialMargin, initial);
  row.insert(k_notional, notional);
  row.insert(k_marginRatio, marginBalance > 0 ? maint / marginBalance : 0.0);
  row.insert(k_leverage, number(raw, {&k_lever, &k_leverage}));
  row.insert(k_marginType, marginType);
  row.insert(k_isPerpetual, GeneralUtils::resolveIsPerpetual(Value(symbol)));
  row.insert(k_takeProfitPrice, number(raw, {&k_tpTriggerPx, &k_tpOrdPx, &k_takeProfit}));
  row.insert(k_stopLossPrice, number(raw, {&k_slTriggerPx}));
  row.insert(k_openTime, integer(raw, {&k_cTime, &k_openTime, &k_createdTime}));
  row.insert(k_time, integer(raw, {&k_uTime, &k_updateTime, &k_cTime, &k_openTime, &k_createdTime}));
  if (contractValue) row.insert(k_contractValue, *contractValue);
  if (!existing || !existing->isMap()) return row;
  for (const char* key : {"openAvgPrice", "closePrice", "leverage", "margin", "maintMargin", "initialMargin", "notional",
                          "openTime", "time", "takeProfitPrice", "stopLossPrice"})
    mergeIfZero(row, *existing, QString::fromLatin1(key));
  for (const char* key : {"tpAlgoId", "tpClientAlgoId", "slAlgoId", "slClientAlgoId", "marginType"})
    mergeIfEmpty(row, *existing, QString::fromLatin1(key));
  if (!contractValue && existing->contains(k_contractValue)) row.insert(k_contractValue, existing->value(k_contractValue));
  return row;
}

namespace {

// The closing side of a closed position: the explicit side, else the
// position side, else OKX's "direction" (what one-way mode sends), and only
// then the sign of "pos". The closed size is unsigned and says nothing.
QString historySide(const Value& raw, const QString& posSide) {
  const QString explicitSide = text(raw, {&k_side, &k_tradeSide, &k_closeDirection}).toUpper();
  if (explicitSide == u"BUY" || explicitSide == u"SELL") return explicitSide;
  const QString upper = posSide.toUpper();
  if (upper == u"LONG") return QStringLiteral("BUY");
  if (upper == u"SHORT") return QStringLiteral("SELL");
  const QString direction = text(raw, {&k_direction, &k_dir}).trimmed().toUpper();
  if (containsAny(direction, {"SELL", "SHORT"})) return QStringLiteral("SELL");
  if (containsAny(direction, {"BUY", "LONG"})) return QStringLiteral("BUY");
  const double pos = number(raw, {&k_pos});
  if (pos < 0) return QStringLiteral("SELL");
  if (pos > 0) return QStringLiteral("BUY");
  return {};
}

}  // namespace

Value mapFuturesPositionHistory(const Value& raw) {
  const QString symbol = text(raw, {&k_instId, &k_symbol});
  const QString posSide = text(raw, {&k_posSide});
  const QString side = historySide(raw, posSide);
  const double qty =
      std::abs(number(raw, {&k_closeTotalPos, &k_closePos, &k_closeSz, &k_sz, &k_qty, &k_size, &k_pos}));
  const double open = number(raw, {&k_openAvgPx, &k_avgEntryPx});
  const double close = number(raw, {&k_closeAvgPx, &k_avgExitPx});
  const double realized = number(raw, {&k_realizedPnl, &k_pnl, &k_closedPnl});
  const double leverage = number(raw, {&k_lever, &k_leverage});
  double notional = number(raw, {&k_notionalUsd, &k_notional, &k_closeNotional, &k_closeValue, &k_closeTotalPosUsd});
  if (!(notional > 0)) notional = (close > 0 ? close : open) * qty;
  double margin = number(raw, {&k_imr, &k_initialMargin, &k_margin, &k_posMargin});
  if (!(margin > 0)) margin = notional > 0 && leverage > 0 ? notional / leverage : 0.0;
  const double ratio = margin > 0 ? realized / margin * 100 : notional > 0 ? realized / notional * 100 : 0.0;
  const QString coin = resolveOkxHistoryMarginCoin(raw, symbol);

  Value row = Value::map();
  row.insert(k_symbol, symbol);
  row.insert(k_side, side);
  row.insert(k_positionSide, resolvePositionSide(posSide, side));
  row.insert(k_qty, qty);
  row.insert(k_openAvgPrice, open);
  row.insert(k_closePrice, close);
  row.insert(k_unrealizedPnl, realized);
  row.insert(k_realizedPnl, realized);
  row.insert(k_pnlRatio, ratio);
  row.insert(k_margin, margin);
  row.insert(k_notional, notional);
  row.insert(k_marginCoin, coin);
  row.insert(k_settleCoin, coin);
  row.insert(k_marginType, text(raw, {&k_mgnMode, &k_marginMode}).toUpper());
  row.insert(k_statusLabel, label("fully_closed_label"));
  row.insert(k_openTime, integer(raw, {&k_cTime, &k_openTime, &k_createdTime}));
  row.insert(k_closeTime, integer(raw, {&k_uTime, &k_closeTime, &k_updatedTime}));
  const Value& id = chain(raw, {&k_ordId, &k_orderId, &k_posId});
  row.insert(k_orderId, id.isNull() ? Value(QString()) : id);
  row.insert(k_isPerpetual, GeneralUtils::resolveIsPerpetual(Value(symbol)));
  row.insert(k_leverage, leverage);
  return row;
}

}  // namespace kw::okx

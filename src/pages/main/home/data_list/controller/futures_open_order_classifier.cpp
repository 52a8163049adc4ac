#include "pages/main/home/data_list/controller/futures_open_order_classifier.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "pages/main/home/data_list/controller/futures_open_order_fields.h"

#include <cmath>

namespace kw {

namespace {

using F = FuturesOpenOrderFields;

const Value& field(const Value& row, const char* key) { return F::get(row, key); }

// The kind texts as the rules compare them: upper-cased, not trimmed.
QString upperRaw(const Value& row, const char* key) { return F::text(field(row, key)).toUpper(); }

bool containsAny(const QString& text, std::initializer_list<const char*> needles) {
  for (const char* n : needles) {
    if (text.contains(QLatin1String(n))) return true;
  }
  return false;
}

bool equalsAny(const QString& text, std::initializer_list<const char*> options) {
  for (const char* o : options) {
    if (text == QLatin1String(o)) return true;
  }
  return false;
}

bool containsKeyword(const QString& label, const QString& keyword) {
  return !keyword.isEmpty() && label.contains(keyword);
}

// TP/SL wording in plan types: "TP", "SL" or a profit/loss word.
bool planLooksTpSl(const QString& plan) {
  return plan == QLatin1String("TP") || plan == QLatin1String("SL") ||
         containsAny(plan, {"TAKE_PROFIT", "STOP_LOSS", "PROFIT", "LOSS"});
}

bool endsWithTpSlSuffix(const QString& clientId) {
  const QString id = clientId.trimmed().toLower();
  return id.endsWith(QLatin1String("_tp")) || id.endsWith(QLatin1String("_sl"));
}

// The first of the keys that the row holds (null counts as absent).
const Value* firstPresent(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value* v = F::find(row, key);
    if (v && !v->isNull()) return v;
  }
  return nullptr;
}

}  // namespace

// The current language's keywords, upper-cased, read once per row or list.
struct FuturesOpenOrderClassifier::Keywords {
  QString conditional = tr(QStringLiteral("conditional_keyword")).toUpper();
  QString plan = tr(QStringLiteral("plan_keyword")).toUpper();
  QString trigger = tr(QStringLiteral("trigger_keyword")).toUpper();
  QString takeProfit = tr(QStringLiteral("take_profit_label")).toUpper();
  QString stopLoss = tr(QStringLiteral("stop_loss_label")).toUpper();

  bool conditionalWord(const QString& label) const {
    return containsKeyword(label, conditional) || containsKeyword(label, plan) || containsKeyword(label, trigger);
  }
  bool tpSlWord(const QString& label) const {
    return containsKeyword(label, takeProfit) || containsKeyword(label, stopLoss);
  }
};

int FuturesOpenOrderClassifier::resolveFuturesOpenOrderType(const Value& row) {
  const Keywords words;
  return resolveType(row, words);
}

int FuturesOpenOrderClassifier::resolveType(const Value& row, const Keywords& words) {
  if (F::isTrue(field(row, "isPendingModify"))) {
    if (const Value* tab = row.find(QStringLiteral("pendingOpenOrderTypeTab"))) {
      const double n = F::num(*tab);
      if (std::isfinite(n)) {
        const auto whole = static_cast<qint64>(std::trunc(n));
        if (whole >= 0 && whole < kTypeTabCount) return static_cast<int>(whole);
      }
    }
  }
  if (isGroupedWithPrimaryOrder(row)) return kMarketLimitTab;
  const QString platform = resolveOrderPlatform(row);
  if (platform == QLatin1String("BINANCE")) return resolveBinanceOpenOrderType(row, words);
  if (platform == QLatin1String("BYBIT")) return resolveBybitOpenOrderType(row, words);
  if (platform == QLatin1String("OKX")) return resolveOkxOpenOrderType(row, words);
  if (platform == QLatin1String("HTX")) return resolveHtxOpenOrderType(row);
  if (platform == QLatin1String("BITGET")) return resolveBitgetOpenOrderType(row, words);
  if (isTpSlOrderLike(row, words)) return kTakeProfitStopLossTab;
  if (isConditionalOrderLike(row, words)) return kConditionalTab;
  return kMarketLimitTab;
}

ValueList FuturesOpenOrderClassifier::filterFuturesOpenOrdersByType(const ValueList& rows, int typeTab) {
  const Keywords words;
  ValueList kept;
  for (const Value& row : rows) {
    if (resolveType(row, words) == typeTab) kept.push_back(row);
  }
  if (typeTab == kTakeProfitStopLossTab) return splitOkxTpSlRowsForDisplay(kept);
  return kept;
}

std::optional<int> FuturesOpenOrderClassifier::tryResolveExplicitTypeTab(const Value& row, const QString& key) {
  const Value* v = row.find(key);
  if (!v || v->isNull()) return std::nullopt;
  std::optional<qint64> whole;
  if (v->isNumber()) {
    const double n = v->toDouble();
    if (std::isfinite(n)) whole = static_cast<qint64>(std::trunc(n));
  } else {
    bool ok = false;
    const qint64 parsed = F::text(*v).trimmed().toLongLong(&ok);
    if (ok) whole = parsed;
  }
  if (whole && *whole >= 0 && *whole < kTypeTabCount) return static_cast<int>(*whole);
  return std::nullopt;
}

QString FuturesOpenOrderClassifier::resolveOrderPlatform(const Value& row) { return F::upper(field(row, "platform")); }

int FuturesOpenOrderClassifier::resolveBinanceOpenOrderType(const Value& row, const Keywords& words) {
  const QString type = upperRaw(row, "type");
  const bool algo = F::isAlgo(row);
  if (!algo && (type == QLatin1String("LIMIT") || type == QLatin1String("MARKET"))) return kMarketLimitTab;
  const bool stopLike = type.contains(QLatin1String("TAKE_PROFIT")) || type.startsWith(QLatin1String("STOP")) ||
                        type.contains(QLatin1String("STOP_LOSS"));
  if (algo && stopLike) return kConditionalTab;
  if (stopLike && F::isProtective(row)) return kTakeProfitStopLossTab;
  if (stopLike) return kConditionalTab;
  if (type.contains(QLatin1String("TRAILING")) || algo) return kConditionalTab;
  if (isConditionalOrderLike(row, words)) return kConditionalTab;
  if (isTpSlOrderLike(row, words)) return kTakeProfitStopLossTab;
  return kMarketLimitTab;
}

int FuturesOpenOrderClassifier::resolveBybitOpenOrderType(const Value& row, const Keywords& words) {
  if (!F::isTrue(field(row, "isPlan")) && !F::isTrue(field(row, "isAlgo"))) return kMarketLimitTab;
  const QString plan = upperRaw(row, "planType");
  const bool planTpSl = containsAny(plan, {"TAKE_PROFIT", "STOP_LOSS", "PARTIALTAKEPROFIT", "PARTIALSTOPLOSS"}) ||
                        plan == QLatin1String("TP") || plan == QLatin1String("SL");
  if (!planTpSl && !isTpSlOrderLike(row, words)) return kConditionalTab;
  return F::isProtective(row) ? kTakeProfitStopLossTab : kConditionalTab;
}

int FuturesOpenOrderClassifier::resolveOkxOpenOrderType(const Value& row, const Keywords& words) {
  if (const auto tab = tryResolveExplicitTypeTab(row, QStringLiteral("okxHistoryTypeTab"))) return *tab;
  if (const auto tab = tryResolveExplicitTypeTab(row, QStringLiteral("okxOpenOrderTypeTab"))) return *tab;
  const bool algoLike = !F::trimmed(field(row, "algoId")).isEmpty() ||
                        !F::trimmed(field(row, "clientAlgoId")).isEmpty() ||
                        !F::trimmed(field(row, "algoClOrdId")).isEmpty() || F::isAlgo(row);
  const QString token = resolveOkxOpenOrderTypeToken(row);
  const QString label = upperRaw(row, "typeLabel");
  if (!algoLike && !words.conditionalWord(label) && !words.tpSlWord(label)) return kMarketLimitTab;
  if (token == QLatin1String("conditional") || token == QLatin1String("oco")) return kTakeProfitStopLossTab;
  if (equalsAny(token, {"trigger", "move_order_stop", "twap", "chase", "iceberg"})) return kConditionalTab;
  if (words.conditionalWord(label)) return kConditionalTab;
  if (words.tpSlWord(label)) return kTakeProfitStopLossTab;
  if (F::isTrue(field(row, "isTpSl"))) return kTakeProfitStopLossTab;
  if (isConditionalOrderLike(row, words)) return kConditionalTab;
  if (isTpSlOrderLike(row, words)) return kTakeProfitStopLossTab;
  return algoLike ? kConditionalTab : kMarketLimitTab;
}

QString FuturesOpenOrderClassifier::resolveOkxOpenOrderTypeToken(const Value& row) {
  for (const char* key : {"algoOrdType", "planType", "ordType", "type"}) {
    const QString token = F::text(field(row, key)).trimmed().toLower();
    if (!token.isEmpty()) return token;
  }
  return {};
}

int FuturesOpenOrderClassifier::resolveHtxOpenOrderType(const Value& row) {
  if (const auto tab = tryResolveExplicitTypeTab(row, QStringLiteral("htxHistoryTypeTab"))) return *tab;
  const QString sub = upperRaw(row, "algoSubType");
  const Value* tpslValue = firstPresent(row, {"tpslOrderType", "tpsl_order_type"});
  const QString tpslType = tpslValue ? F::text(*tpslValue).toLower() : QString();
  const double stop = F::num(field(row, "stopPrice"));
  const double tp = extractOrderTakeProfitPrice(row);
  const double sl = extractOrderStopLossPrice(row);
  const bool tpslLike = F::isTrue(field(row, "isTpSl")) || sub == QLatin1String("TPSL") ||
                        tpslType.contains(QLatin1String("tp")) || tpslType.contains(QLatin1String("sl")) || tp > 0 ||
                        sl > 0;
  if (!tpslLike && !(stop > 0) && sub.trimmed().isEmpty()) return kMarketLimitTab;
  if (!F::isAlgo(row)) return kMarketLimitTab;
  if (tpslLike) return kTakeProfitStopLossTab;
  if (sub == QLatin1String("TRIGGER") || stop > 0) return kConditionalTab;
  return kMarketLimitTab;
}

int FuturesOpenOrderClassifier::resolveBitgetOpenOrderType(const Value& row, const Keywords& words) {
  if (!F::isTrue(field(row, "isPlan")) && !F::isTrue(field(row, "isAlgo"))) return kMarketLimitTab;
  const QString p = normalizeBitgetPlanType(field(row, "planType"));
  const QString r = normalizeBitgetPlanType(field(row, "rawPlanType"));
  for (const QString& plan : {p, r}) {
    if (equalsAny(plan, {"profit_plan", "loss_plan", "pos_profit", "pos_loss"})) return kTakeProfitStopLossTab;
  }
  for (const QString& plan : {p, r}) {
    if (equalsAny(plan, {"normal_plan", "moving_plan", "profit_loss"})) return kConditionalTab;
  }
  if (isConditionalOrderLike(row, words)) return kConditionalTab;
  if (isTpSlOrderLike(row, words) && F::isProtective(row)) return kTakeProfitStopLossTab;
  return kConditionalTab;
}

QString FuturesOpenOrderClassifier::normalizeBitgetPlanType(const Value& value) {
  const QString plan = F::text(value).trimmed().toLower();
  if (plan.isEmpty()) return plan;
  if (plan == QLatin1String("tp")) return QStringLiteral("profit_plan");
  if (plan == QLatin1String("ptp")) return QStringLiteral("pos_profit");
  if (plan == QLatin1String("sl")) return QStringLiteral("loss_plan");
  if (plan == QLatin1String("psl")) return QStringLiteral("pos_loss");
  if (plan == QLatin1String("pl")) return QStringLiteral("profit_loss");
  if (equalsAny(plan, {"track", "track_plan", "mtpsl", "moving_plan"})) return QStringLiteral("moving_plan");
  return plan;
}

bool FuturesOpenOrderClassifier::isConditionalOrderLike(const Value& row) { return isConditionalOrderLike(row, Keywords{}); }

bool FuturesOpenOrderClassifier::isConditionalOrderLike(const Value& row, const Keywords& words) {
  const QString type = upperRaw(row, "type");
  if (type.contains(QLatin1String("TRIGGER")) || type.contains(QLatin1String("CONDITION"))) return true;
  if (containsAny(upperRaw(row, "planType"), {"PLAN", "TRIGGER", "CONDITION"})) return true;
  if (words.conditionalWord(upperRaw(row, "typeLabel"))) return true;
  return F::isAlgo(row) && F::num(field(row, "stopPrice")) > 0;
}

bool FuturesOpenOrderClassifier::isTpSlOrderLike(const Value& row) { return isTpSlOrderLike(row, Keywords{}); }

bool FuturesOpenOrderClassifier::isTpSlOrderLike(const Value& row, const Keywords& words) {
  const QString type = upperRaw(row, "type");
  const bool algo = F::isAlgo(row);
  if (!algo && (type == QLatin1String("MARKET") || type == QLatin1String("LIMIT"))) return false;
  if (type.contains(QLatin1String("TAKE_PROFIT")) || type == QLatin1String("STOP") ||
      type == QLatin1String("STOP_MARKET") || type.contains(QLatin1String("STOP_LOSS")))
    return true;
  if (planLooksTpSl(upperRaw(row, "planType"))) return true;
  if (endsWithTpSlSuffix(F::text(field(row, "clientAlgoId")))) return true;
  if (words.tpSlWord(upperRaw(row, "typeLabel"))) return true;
  return algo && (extractOrderTakeProfitPrice(row) > 0 || extractOrderStopLossPrice(row) > 0);
}

bool FuturesOpenOrderClassifier::isGroupedWithPrimaryOrder(const Value& row) {
  const Value& grouped = field(row, "groupedOrders");
  if (!grouped.isList()) return false;
  for (const Value& member : grouped.asList()) {
    if (member.isMap() && !isSecondaryAlgoOrder(member.get(QStringLiteral("type")))) return true;
  }
  return false;
}

bool FuturesOpenOrderClassifier::isSecondaryAlgoOrder(const Value& type) {
  const QString t = F::text(type).toUpper();
  return t.contains(QLatin1String("TAKE_PROFIT")) || t == QLatin1String("STOP") || t == QLatin1String("STOP_MARKET");
}

double FuturesOpenOrderClassifier::extractOrderOwnTpSlPrice(const Value& row, bool takeProfit) {
  const Value* v = takeProfit ? firstPresent(row, {"takeProfitPrice", "tpOrdPx", "tpTriggerPx"})
                              : firstPresent(row, {"stopLossPrice", "slOrdPx", "slTriggerPx"});
  if (v) {
    const double price = F::num(*v);
    if (price > 0) return price;
  }
  const double attached = extractOrderAttachAlgoPrice(row, takeProfit);
  return attached > 0 ? attached : 0;
}

double FuturesOpenOrderClassifier::extractOrderTakeProfitPrice(const Value& row) {
  if (const double own = extractOrderOwnTpSlPrice(row, true); own > 0) return own;
  if (shouldUseStopPriceAsTpSlFallback(row)) {
    const double stop = F::num(field(row, "stopPrice"));
    if (stop > 0 && upperRaw(row, "type").contains(QLatin1String("TAKE_PROFIT"))) return stop;
  }
  return 0;
}

double FuturesOpenOrderClassifier::extractOrderStopLossPrice(const Value& row) {
  if (const double own = extractOrderOwnTpSlPrice(row, false); own > 0) return own;
  if (shouldUseStopPriceAsTpSlFallback(row)) {
    const double stop = F::num(field(row, "stopPrice"));
    const QString type = upperRaw(row, "type");
    if (stop > 0 && (type == QLatin1String("STOP") || type == QLatin1String("STOP_MARKET"))) return stop;
  }
  return 0;
}

double FuturesOpenOrderClassifier::extractOrderAttachAlgoPrice(const Value& row, bool takeProfit) {
  const Value& attached = field(row, "attachAlgoOrds");
  if (!attached.isList()) return 0;
  for (const Value& entry : attached.asList()) {
    if (!entry.isMap()) continue;
    const Value* v = takeProfit ? firstPresent(entry, {"tpOrdPx", "tpTriggerPx", "takeProfit", "tpPx"})
                                : firstPresent(entry, {"slTriggerPx", "slOrdPx", "stopLoss", "slPx"});
    if (!v) continue;
    const double price = F::num(*v);
    if (price > 0) return price;
  }
  return 0;
}

bool FuturesOpenOrderClassifier::shouldUseStopPriceAsTpSlFallback(const Value& row) {
  if (F::truthy(field(row, "reduceOnly")) || F::truthy(field(row, "closePosition"))) return true;
  if (planLooksTpSl(upperRaw(row, "planType"))) return true;
  const Value* clientId = firstPresent(row, {"clientAlgoId", "clientOrderId"});
  return clientId && endsWithTpSlSuffix(F::text(*clientId));
}

ValueList FuturesOpenOrderClassifier::splitOkxTpSlRowsForDisplay(const ValueList& rows) {
  if (rows.empty()) return rows;
  ValueList out;
  for (const Value& row : rows) {
    const double tp = extractOrderTakeProfitPrice(row);
    const double sl = extractOrderStopLossPrice(row);
    if (resolveOrderPlatform(row) != QLatin1String("OKX") || (!(tp > 0) && !(sl > 0))) {
      out.push_back(row);
      continue;
    }
    const Value* idValue = firstPresent(row, {"orderId", "algoId"});
    const QString id = idValue ? F::text(*idValue) : QString();
    const auto leg = [&](bool takeProfit) {
      Value copy = row.shallowCopy();
      const double price = takeProfit ? tp : sl;
      copy.insert(QStringLiteral("takeProfitPrice"), takeProfit ? price : 0.0);
      copy.insert(QStringLiteral("stopLossPrice"), takeProfit ? 0.0 : price);
      copy.insert(QStringLiteral("stopPrice"), price);
      copy.insert(QStringLiteral("typeLabel"), resolveOkxTpSlLegTypeLabel(row, takeProfit));
      copy.insert(QStringLiteral("okxTpSlSplitLeg"), takeProfit ? QStringLiteral("TP") : QStringLiteral("SL"));
      copy.insert(QStringLiteral("okxTpSlSplitKey"), id + (takeProfit ? QStringLiteral("_tp") : QStringLiteral("_sl")));
      out.push_back(std::move(copy));
    };
    if (tp > 0) leg(true);
    if (sl > 0) leg(false);
  }
  return out;
}

QString FuturesOpenOrderClassifier::resolveOkxTpSlLegTypeLabel(const Value& row, bool takeProfit) {
  const QString limitWord = tr(QStringLiteral("limit_keyword"));
  const bool limit = (!limitWord.isEmpty() && F::text(field(row, "typeLabel")).contains(limitWord)) ||
                     upperRaw(row, "type").contains(QLatin1String("LIMIT")) || F::num(field(row, "price")) > 0;
  const QString prefix = tr(limit ? QStringLiteral("limit_label") : QStringLiteral("market_keyword"));
  return prefix + tr(takeProfit ? QStringLiteral("take_profit") : QStringLiteral("stop_loss"));
}

QString FuturesOpenOrderClassifier::buildFuturesCancelKey(const Value& row) {
  const QString base = F::accountKey(row) + QLatin1Char('|') + F::symbol(row);
  const QString group = F::trimmed(field(row, "groupKey"));
  if (!group.isEmpty()) return base + QStringLiteral("|group:") + group;
  for (const char* key : {"orderId", "clientOrderId", "algoId", "clientAlgoId"}) {
    const QString id = F::trimmed(field(row, key));
    if (!id.isEmpty()) return base + QLatin1Char('|') + QLatin1String(key) + QLatin1Char(':') + id;
  }
  return base;
}

}  // namespace kw

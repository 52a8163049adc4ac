#include "trading/presentation/order_display_support.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "foundation/literal_key.h"
#include "services/platform/rows/trade_line_rule_support.h"

#include <cmath>
#include <initializer_list>
#include <optional>

namespace kw {

namespace {

// Field names are literals: their keys are made once.
const Key& key(const char* name) { return literalKey(name); }

QString text(const Value& row, const char* name) { return value_readers::valueText(row.get(key(name))); }
QString trimmed(const Value& row, const char* name) { return text(row, name).trimmed(); }
QString upper(const Value& row, const char* name) { return trimmed(row, name).toUpper(); }
QString lower(const Value& row, const char* name) { return trimmed(row, name).toLower(); }

bool present(const Value& row, const char* name) { return !row.get(key(name)).isNull(); }

double number(const Value& row, const char* name) { return FuturesOrderDisplaySupport::toDouble(row.get(key(name))); }

// The first key the row holds a value under; none counts as 0.
double firstPresentNumber(const Value& row, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (present(row, name)) return number(row, name);
  }
  return 0;
}

bool isNonEmptyList(const Value& value) { return value.isList() && !value.asList().empty(); }

// A row's control flag: the boolean true or the text "true".
bool isFlag(const Value& row, const char* name) {
  const Value& value = row.get(key(name));
  return value.isBool() ? value.toBool() : lower(row, name) == QLatin1String("true");
}

// The first non-blank of the keys, trimmed.
QString firstText(const Value& row, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const QString found = trimmed(row, name);
    if (!found.isEmpty()) return found;
  }
  return {};
}

bool containsAny(const QString& text, std::initializer_list<QString> needles) {
  for (const QString& needle : needles) {
    if (!needle.isEmpty() && text.contains(needle)) return true;
  }
  return false;
}

QString upperTr(const char* name) { return tr(key(name)).toUpper(); }

Value orEmptyText(const Value& row, const char* name) {
  const Value& value = row.get(key(name));
  return value.isNull() ? Value(QString()) : value;
}

// The translated label of an exchange's status code where a row carries no
// label of its own (the code itself is no text for a trader).
std::optional<QString> spotStatusCodeLabel(const QString& code) {
  static const struct {
    const char* code;
    const char* key;
  } kLabels[] = {
      {"PARTIALLY_FILLED", "partially_filled_label"},
      {"PARTIAL_FILLED", "partially_filled_label"},
      {"PARTIALLY-FILLED", "partially_filled_label"},
      {"FILLED", "fully_filled_label"},
      {"CANCELED", "canceled_label"},
      {"CANCELLED", "canceled_label"},
      {"EXPIRED", "expired_label"},
      {"REJECTED", "rejected_label"},
      {"PENDING_CANCEL", "canceling_label"},
  };
  for (const auto& entry : kLabels) {
    if (code == QLatin1String(entry.code)) return tr(QString::fromLatin1(entry.key));
  }
  return std::nullopt;
}

}  // namespace

double FuturesOrderDisplaySupport::toDouble(const Value& value) {
  const double parsed = value_readers::asDouble(value);
  return std::isfinite(parsed) ? parsed : 0.0;
}

QString FuturesOrderDisplaySupport::platform(const Value& row) { return upper(row, "platform"); }

double FuturesOrderDisplaySupport::resolvePositionHistoryPnlRatio(const Value& row) {
  const double unrealized = number(row, "unrealizedPnl");
  const double pnl = unrealized != 0 ? unrealized : number(row, "realizedPnl");
  const double margin = number(row, "margin");
  if (platform(row) == QLatin1String("BINANCE") && margin > 0 && pnl != 0) return pnl / margin * 100;
  for (const char* name : {"pnlRatio", "profitRate", "pnlRate", "returnRate", "roe", "roeRate", "yieldRate"}) {
    if (!present(row, name)) continue;
    const QString raw = trimmed(row, name);
    if (raw.isEmpty() || raw == QLatin1String("--")) continue;
    const double ratio = number(row, name);
    // "pnlRatio" is ours and already a percentage; the exchanges' keys are
    // fractions up to 1 and percentages beyond.
    if (QLatin1String(name) == QLatin1String("pnlRatio")) return ratio;
    if (ratio == 0) return 0;
    return std::abs(ratio) <= 1 ? ratio * 100 : ratio;
  }
  const double notional = number(row, "openNotional");
  return notional > 0 && pnl != 0 ? pnl / notional * 100 : 0;
}

Value FuturesOrderDisplaySupport::normalizeHistoryOrderDisplayRow(const Value& row) {
  const bool binance = platform(row) == QLatin1String("BINANCE");
  const double qty = number(row, "qty");
  const double executedQty = number(row, "executedQty");
  const double quoteQty = number(row, "quoteQty");
  const double quoteExecutedQty = number(row, "quoteExecutedQty");
  const double baseQty = number(row, "baseQty");
  // Built as one map of known size: a history tab makes thousands per rebuild.
  ValueMap out;
  out.reserve(32);
  const auto put = [&out](const char* name, Value v) { out.emplace(key(name).text(), std::move(v)); };
  for (const char* name : {"platform", "account", "symbol", "marginCoin", "productType", "side", "type", "typeLabel"}) {
    put(name, orEmptyText(row, name));
  }
  if (const Value* avg = row.find(key("avgPrice")); avg && !avg->isNull()) put("avgPrice", *avg);
  put("price", number(row, "price"));
  put("qty", qty);
  put("executedQty", executedQty);
  put("quoteQty", quoteQty > 0 ? quoteQty : (binance ? qty : 0.0));
  put("quoteExecutedQty", quoteExecutedQty > 0 ? quoteExecutedQty : (binance ? executedQty : 0.0));
  put("baseQty", baseQty > 0 ? baseQty : (binance ? 0.0 : qty));
  for (const char* name : {"stopPrice", "takeProfitPrice", "stopLossPrice"}) put(name, number(row, name));
  for (const char* name : {"timeInForce", "status", "statusLabel", "time", "triggerType", "quoteAsset", "baseAsset"}) {
    put(name, orEmptyText(row, name));
  }
  const Value* reduceOnly = row.find(key("reduceOnly"));
  put("reduceOnly", reduceOnly && !reduceOnly->isNull() ? *reduceOnly : Value(false));
  for (const char* name : {"clientOrderId", "clientAlgoId", "algoId", "orderId"}) put(name, orEmptyText(row, name));
  return Value(std::move(out));
}

QString FuturesOrderDisplaySupport::resolveHistoryStatusText(const Value& row, const QString& text) {
  const QString exchange = platform(row);
  if ((exchange == QLatin1String("OKX") || exchange == QLatin1String("BYBIT")) &&
      text == tr(QStringLiteral("canceled_label"))) {
    return tr(QStringLiteral("revoked_label"));
  }
  return text;
}

bool FuturesOrderDisplaySupport::isTpSlCombinedConditionalOrder(const Value& row) {
  const QString label = trimmed(row, "typeLabel");
  const QString combined = tr(QStringLiteral("take_profit_stop_loss"));
  return (!combined.isEmpty() && label.contains(combined)) || label.toUpper().contains(QLatin1String("TPSL")) ||
         upper(row, "planType") == QLatin1String("PROFIT_LOSS") ||
         (number(row, "takeProfitPrice") > 0 && number(row, "stopLossPrice") > 0);
}

bool FuturesOrderDisplaySupport::isMarketTpSlConditionalOrder(const Value& row) {
  const QString type = upper(row, "type");
  const QString planType = upper(row, "planType");
  const QString label = trimmed(row, "typeLabel");
  const QString exchange = platform(row);
  bool byType = false;
  if (exchange == QLatin1String("BINANCE") || exchange == QLatin1String("BYBIT")) {
    byType = type.contains(QLatin1String("TAKE_PROFIT")) || type.startsWith(QLatin1String("STOP")) ||
             containsAny(planType, {QStringLiteral("TAKE_PROFIT"), QStringLiteral("STOP_LOSS"), QStringLiteral("PROFIT"),
                                    QStringLiteral("LOSS")}) ||
             containsAny(label, {tr(QStringLiteral("take_profit_label")), tr(QStringLiteral("stop_loss_label"))}) ||
             number(row, "takeProfitPrice") > 0 || number(row, "stopLossPrice") > 0;
  }
  if (!byType && !isTpSlCombinedConditionalOrder(row)) return false;
  if (type.contains(QLatin1String("LIMIT")) || label.toUpper().contains(QLatin1String("LIMIT")) ||
      containsAny(label, {tr(QStringLiteral("limit_keyword"))})) {
    return false;
  }
  return true;
}

bool FuturesOrderDisplaySupport::shouldDisableConditionalInlineTpSlEdit(const Value& row) {
  return platform(row) == QLatin1String("HTX");
}

QString SpotOpenOrderDisplaySupport::resolveStatusText(const Value& row) {
  QString label = trimmed(row, "statusLabel");
  if (label.isEmpty()) label = spotStatusCodeLabel(upper(row, "status")).value_or(trimmed(row, "status"));
  const QString status = upper(row, "status");
  const QString waiting = tr(QStringLiteral("waiting_match_label"));
  if (label == tr(QStringLiteral("new_status_label")) || label == tr(QStringLiteral("unfilled_label")) ||
      label == tr(QStringLiteral("pending_fill_label"))) {
    return waiting;
  }
  for (const char* state : {"NEW", "PENDING_NEW", "LIVE", "SUBMITTED", "PRE_SUBMITTED", "CREATED", "EFFECTIVE", "ORDERING"}) {
    if (status == QLatin1String(state)) return waiting;
  }
  if (label.isEmpty()) return QStringLiteral("--");
  const QString exchange = FuturesOrderDisplaySupport::platform(row);
  if (exchange == QLatin1String("BYBIT") &&
      (label == tr(QStringLiteral("triggered_label")) || status == QLatin1String("TRIGGERED") ||
       status == QLatin1String("UNTRIGGERED"))) {
    return waiting;
  }
  if ((exchange == QLatin1String("OKX") || exchange == QLatin1String("BYBIT")) && label == tr(QStringLiteral("canceled_label"))) {
    return tr(QStringLiteral("revoked_label"));
  }
  return label;
}

SpotOpenOrderStatusColor SpotOpenOrderDisplaySupport::resolveStatusColor(const Value& row) {
  const QString status = text(row, "status").toUpper();
  const QString shown = resolveStatusText(row).toUpper();
  const QString both = status + u' ' + shown;
  if (containsAny(shown, {upperTr("waiting_match_label")})) return SpotOpenOrderStatusColor::waiting;
  if (status == QLatin1String("NEW") || status == QLatin1String("PENDING_NEW")) return SpotOpenOrderStatusColor::waiting;
  // Partial is looked at before filled: "PARTIALLY_FILLED" holds "FILLED" too,
  // and a partly filled order is still waiting for the rest (unless it was
  // canceled, which the failure test below takes).
  const bool partial = both.contains(QLatin1String("PARTIAL")) || containsAny(shown, {upperTr("partial_keyword")});
  const bool canceled =
      containsAny(both, {QStringLiteral("CANCEL"), upperTr("canceled_label"), upperTr("revoked_label"),
                         upperTr("partially_filled_canceled_label")});
  if (partial && !canceled) return SpotOpenOrderStatusColor::waiting;
  if (!partial && containsAny(both, {QStringLiteral("FILLED"), QStringLiteral("COMPLETE"), QStringLiteral("TRIGGER"),
                                     upperTr("filled_keyword"), upperTr("triggered_label")})) {
    return SpotOpenOrderStatusColor::filled;
  }
  if (canceled || containsAny(both, {QStringLiteral("REJECT"), QStringLiteral("FAIL"), QStringLiteral("EXPIRE")})) {
    return SpotOpenOrderStatusColor::failed;
  }
  if (!both.contains(QLatin1String("ERROR")) &&
      !containsAny(shown, {upperTr("revoked_label"), upperTr("canceled_label"), upperTr("rejected_keyword"),
                           upperTr("failed_keyword")})) {
    return SpotOpenOrderStatusColor::other;
  }
  return SpotOpenOrderStatusColor::failed;
}

double SpotOpenOrderDisplaySupport::resolveExplicitTriggerPrice(const Value& row) {
  return firstPresentNumber(row, {"explicitTriggerPrice", "triggerPrice", "stopPrice", "triggerPx"});
}

bool SpotOpenOrderDisplaySupport::isQuoteSizedOrder(const Value& row) {
  if (lower(row, "quantityUnit") == QLatin1String("quote") || lower(row, "tgtCcy") == QLatin1String("quote_ccy")) {
    return true;
  }
  const QString side = upper(row, "side");
  if (side != QLatin1String("BUY") && !TradeLineRuleSupport::isLongSideTag(side)) return false;
  const QString tradeQuote = upper(row, "tradeQuoteCcy");
  if (tradeQuote.isEmpty() || tradeQuote != upper(row, "quoteAsset")) return false;
  // A market buy sized in its quote currency has no price.
  return !(firstPresentNumber(row, {"orderPrice", "price", "ordPx", "orderPx"}) > 0);
}

double SpotOpenOrderDisplaySupport::resolveDisplayOrderQuantity(const Value& row) {
  if (isQuoteSizedOrder(row)) {
    const double base = firstPresentNumber(row, {"baseQty", "resolvedBaseQty", "convertedBaseQty"});
    if (base > 0) return base;
  }
  return firstPresentNumber(row, {"qty", "origQty", "size", "orderQty", "orderSize"});
}

QString SpotOpenOrderDisplaySupport::resolveDisplayOrderQuantityAsset(const Value& row) {
  const QString base = trimmed(row, "baseAsset");
  if (!isQuoteSizedOrder(row) || !base.isEmpty()) return base;
  const QString quote = trimmed(row, "quoteAsset");
  return quote.isEmpty() ? trimmed(row, "tradeQuoteCcy") : quote;
}

bool SpotOpenOrderDisplaySupport::canModifyTpSl(const Value& row) {
  const QString exchange = FuturesOrderDisplaySupport::platform(row);
  const bool hasTpSl = number(row, "takeProfitPrice") > 0 || number(row, "stopLossPrice") > 0;
  if (exchange == QLatin1String("OKX")) {
    if (isNonEmptyList(row.value(QStringLiteral("attachAlgoOrds"))) || hasTpSl ||
        !firstText(row, {"algoId"}).isEmpty() || !firstText(row, {"clientAlgoId", "algoClOrdId"}).isEmpty()) {
      return true;
    }
    return !firstText(row, {"orderId", "ordId"}).isEmpty() || !firstText(row, {"clientOrderId", "clOrdId"}).isEmpty();
  }
  if (exchange == QLatin1String("BYBIT")) {
    if (!hasTpSl) return false;
    const QString clientId = firstText(row, {"clientOrderId", "orderLinkId"}).toLower();
    const bool child = isFlag(row, "isTpSl") &&
                       (!firstText(row, {"parentOrderId", "parentOrderLinkId"}).isEmpty() ||
                        clientId.endsWith(QLatin1String("_tp")) || clientId.endsWith(QLatin1String("_sl")));
    return !(child && !isNonEmptyList(row.value(QStringLiteral("groupedOrders"))));
  }
  if (exchange == QLatin1String("BINANCE")) {
    if (!hasTpSl) return false;
    return !trimmed(row, "orderListId").isEmpty() || !trimmed(row, "listClientOrderId").isEmpty() ||
           isNonEmptyList(row.value(QStringLiteral("groupedOrders")));
  }
  if (exchange == QLatin1String("BITGET")) {
    return !isFlag(row, "isPlan") && !isFlag(row, "isAlgo") && !(resolveExplicitTriggerPrice(row) > 0);
  }
  return false;
}

QString SpotOpenOrderDisplaySupport::resolveTpSlUnsupportedMessage(const Value& row) {
  const QString exchange = FuturesOrderDisplaySupport::platform(row);
  const struct {
    const char* token;
    const char* name;
  } names[] = {{"BITGET", "Bitget"}, {"BYBIT", "Bybit"}, {"BINANCE", "Binance"}, {"OKX", "OKX"}, {"HTX", "HTX"}};
  for (const auto& entry : names) {
    if (exchange == QLatin1String(entry.token)) {
      return tr(QStringLiteral("spot_open_order_tpsl_modify_unsupported"),
                {{QStringLiteral("platform"), QString::fromLatin1(entry.name)}});
    }
  }
  return tr(QStringLiteral("current_platform_spot_open_order_tpsl_modify_unsupported"));
}

}  // namespace kw

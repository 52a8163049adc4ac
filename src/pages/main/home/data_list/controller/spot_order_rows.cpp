#include "pages/main/home/data_list/controller/spot_order_rows.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/number_format_utils.h"
#include "common/utils/time_format_utils.h"
#include "common/utils/time_zone_utils.h"
#include "common/utils/utility_service_bridge.h"
#include "common/utils/value_readers.h"
#include "foundation/literal_key.h"
#include "pages/main/home/data_list/controller/data_list_figures.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/controller/spot_row_fields.h"
#include "trading/presentation/order_display_support.h"
#include "trading/trade_lines/trade_line_target_rules.h"

#include <QHash>

#include <cmath>
#include <initializer_list>

namespace kw {

using namespace spot_fields;

namespace {

// The most order times orderTimeText keeps written.
constexpr qsizetype kWrittenTimes = 4096;

// The first key the row holds a value under, read as a number; 0 when the
// row holds none of them.
double firstPresentNumber(const Value& row, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (const Value& v = field(row, name); !v.isNull()) return numberOf(v);
  }
  return 0;
}

// The value under the first key the row holds; none when it holds none.
Value firstPresent(const Value& row, std::initializer_list<const char*> names) {
  const Value* v = findFirstPresent(row, names);
  return v ? *v : Value();
}

bool isTrue(const Value& value) { return value.isBool() && value.toBool(); }

// Writes a display row's fields in the order buildDisplayRow puts them,
// always the same: the first row on the thread is built by inserting each
// field, and its keys are kept with no values as the shape a later row
// starts from, copied with its buckets, so each value is written into its
// place without hashing its key again (some 1,600 instructions a row). A
// key met out of its place (none is, the order being fixed) drops the
// places not yet written and is inserted as the first row's were.
class DisplayRowWriter {
 public:
  DisplayRowWriter() : row_(shape()) {
    if (row_.empty()) row_.reserve(kDisplayRowKeys);
  }

  void put(const char* name, Value value) {
    const Key& key = literalKey(name);
    if (!inserting_ && next_ < row_.size()) {
      auto at = row_.begin() + static_cast<std::ptrdiff_t>(next_);
      if (at->first.constData() == key.text().constData() || at->first == key.text()) {
        at.value() = std::move(value);
        ++next_;
        return;
      }
    }
    if (!inserting_) {
      row_.erase(row_.begin() + static_cast<std::ptrdiff_t>(next_), row_.end());
      inserting_ = true;
    }
    row_.insert_or_assign(key, std::move(value));
  }

  Value finish() && {
    if (!inserting_) {
      // Places the row never reached hold no field of it.
      row_.erase(row_.begin() + static_cast<std::ptrdiff_t>(next_), row_.end());
    } else {
      ValueMap keys = row_;
      for (auto it = keys.begin(); it != keys.end(); ++it) it.value() = Value();
      shape() = std::move(keys);
    }
    return Value(std::move(row_));
  }

 private:
  static constexpr size_t kDisplayRowKeys = 58;

  static ValueMap& shape() {
    thread_local ValueMap kept;
    return kept;
  }

  ValueMap row_;
  size_t next_ = 0;
  bool inserting_ = false;
};

bool positive(double v) { return v > 0; }

}  // namespace

QString SpotOrderRows::clientOrderId(const Value& row) {
  for (const char* name : kClientOrderIdKeys) {
    if (const Value& v = field(row, name); !v.isNull()) return textOf(v);
  }
  return {};
}

QString SpotOrderRows::orderListId(const Value& row) { return orderListIdOf(field(row, "orderListId")); }

QString SpotOrderRows::orderListIdOf(const Value& value) {
  QString id = textOf(value);
  if (id == QLatin1String("-1") || id == QLatin1String("0")) return {};
  return id;
}

QString SpotOrderRows::typeValue(const Value& row) {
  for (const char* name :
       {"type", "orderType", "order-type", "ordType", "order_type", "algoType", "planType", "typeLabel"}) {
    QString found = text(row, name);
    if (!found.isEmpty()) return found;
  }
  return {};
}

qint64 SpotOrderRows::orderTime(const Value& row) {
  for (const char* name : {"time", "openTime", "uTime", "updateTime", "updatedTime", "updated-at", "updatedAt", "cTime",
                           "createTime", "createdTime", "created-at", "createdAt", "timestamp", "ts", "transactTime"}) {
    const Value& v = field(row, name);
    if (v.isNull()) continue;
    if (const qint64 t = value_readers::parseTimeToInt(v); t > 0) return t;
  }
  return 0;
}

double SpotOrderRows::qty(const Value& row) {
  return firstPresentNumber(row, {"qty", "origQty", "size", "orderQty", "orderSize"});
}

double SpotOrderRows::executedQty(const Value& row) {
  return firstPresentNumber(row, {"executedQty", "filledQty", "cumExecQty", "accFillSz", "fillQuantity", "baseVolume"});
}

double SpotOrderRows::valuePrice(const Value& row) {
  // OKX's rows carry their price as "px" (or "ordPx") alone.
  return firstPresentNumber(row, {"price", "orderPrice", "orderPx", "ordPx", "px", "avgPrice"});
}

double SpotOrderRows::orderValue(const Value& row) {
  const double own =
      firstPresentNumber(row, {"orderValue", "quoteQty", "origQuoteOrderQty", "cumExecValue", "quoteExecutedQty"});
  if (positive(own)) return own;
  const double q = qty(row);
  if (!positive(q)) return 0;
  if (const double price = valuePrice(row); positive(price)) return q * price;
  if (const double trigger = SpotOpenOrderDisplaySupport::resolveExplicitTriggerPrice(row); positive(trigger)) {
    return q * trigger;
  }
  return 0;
}

QString SpotOrderRows::normalizeSide(const Value& side) {
  const QString s = textOf(side).toUpper();
  if (s == QLatin1String("BUY") || s == QLatin1String("B") || s == QLatin1String("BUY_OPEN"))
    return QStringLiteral("BUY");
  if (s == QLatin1String("SELL") || s == QLatin1String("S") || s == QLatin1String("SELL_OPEN")) {
    return QStringLiteral("SELL");
  }
  return s;
}

SpotOrderRows::SymbolParts SpotOrderRows::symbolParts(const QString& symbol) {
  const QString cleaned = cleanSymbol(symbol);
  if (cleaned.isEmpty()) return {QStringLiteral("--"), QStringLiteral("--")};
  const HomeDataListController::SymbolParts parts = HomeDataListController::resolveSymbolPrefixSuffix(cleaned);
  const QString base = parts.prefix.trimmed();
  const QString quote = parts.suffix.trimmed();
  return {base.isEmpty() ? cleaned : base, quote.isEmpty() ? QStringLiteral("--") : quote};
}

QString SpotOrderRows::typeLabel(const Value& row) {
  if (QString own = text(row, "typeLabel"); !own.isEmpty()) return own;
  const QString t = typeValue(row).toUpper();
  const QString plan = text(row, "planType").toUpper();
  const bool limit = t.contains(QLatin1String("LIMIT")) || positive(number(row, "price"));
  const bool takeProfit = t.contains(QLatin1String("TAKE_PROFIT")) || plan.contains(QLatin1String("PROFIT")) ||
                          positive(number(row, "takeProfitPrice"));
  const bool stopLoss = t.contains(QLatin1String("STOP_LOSS")) || t.startsWith(QLatin1String("STOP")) ||
                        plan.contains(QLatin1String("LOSS")) || positive(number(row, "stopLossPrice"));
  const char* key = nullptr;
  if (takeProfit && stopLoss) {
    key = limit ? "limit_take_profit_stop_loss_label" : "market_take_profit_stop_loss_label";
  } else if (takeProfit) {
    key = limit ? "limit_take_profit_label_compact" : "market_take_profit_label_compact";
  } else if (stopLoss) {
    key = limit ? "limit_stop_loss_label_compact" : "market_stop_loss_label_compact";
  } else if (t.contains(QLatin1String("TRIGGER")) || t.contains(QLatin1String("CONDITIONAL")) ||
             t.contains(QLatin1String("PLAN")) || plan.contains(QLatin1String("PLAN")) ||
             plan.contains(QLatin1String("TRIGGER")) ||
             positive(SpotOpenOrderDisplaySupport::resolveExplicitTriggerPrice(row))) {
    key = limit ? "conditional_limit_order_label" : "conditional_market_order_label";
  } else {
    key = limit ? "limit_entrust_label" : "market_entrust_label";
  }
  return tr(literalKey(key));
}

Value SpotOrderRows::buildDisplayRow(const Value& source) {
  const QString rawSymbol = text(source, "symbol");
  const SymbolParts parts = symbolParts(rawSymbol);
  const double executed = executedQty(source);
  const double trigger = SpotOpenOrderDisplaySupport::resolveExplicitTriggerPrice(source);
  const Value grouped = field(source, "groupedOrders");

  // The label reads the type through the same chain as "type" below, so
  // the source row itself serves where a copy with its type replaced would.
  DisplayRowWriter row;
  const auto put = [&row](const char* name, Value value) { row.put(name, std::move(value)); };
  const auto copy = [&](const char* name) { put(name, orEmpty(field(source, name))); };
  const auto keep = [&](const char* name) { put(name, field(source, name)); };

  copy("platform");
  copy("account");
  copy("accountKey");
  put("rawSymbol", rawSymbol);
  put("symbol", GeneralUtils::normalizeSymbolPair(Value(rawSymbol)));
  put("baseAsset", parts.base);
  put("quoteAsset", parts.quote);
  put("side", normalizeSide(field(source, "side")));
  put("type", typeValue(source));
  put("typeLabel", typeLabel(source));
  put("price", TradeLineTargetRules::resolveSpotDisplayOrderPrice(source));
  put("qty", qty(source));
  put("baseQty", number(source, "baseQty"));
  put("inputQuantity", firstPresentNumber(source, {"inputQuantity", "qty"}));
  copy("tgtCcy");
  copy("tradeQuoteCcy");
  copy("quantityUnit");
  put("executedQty", executed);
  put("filledQty", executed);
  put("quoteQty", number(source, "quoteQty"));
  put("quoteExecutedQty", firstPresentNumber(source, {"quoteExecutedQty", "cumExecValue"}));
  put("orderValue", orderValue(source));
  put("triggerPrice", trigger);
  put("stopPrice", trigger);
  put("takeProfitPrice", number(source, "takeProfitPrice"));
  put("stopLossPrice", number(source, "stopLossPrice"));
  copy("status");
  copy("statusLabel");
  put("time", orderTime(source));
  copy("orderId");
  put("clientOrderId", orEmpty(firstPresent(source, {"clientOrderId", "orderLinkId"})));
  put("ordId", orEmpty(firstPresent(source, {"ordId", "orderId"})));
  put("clOrdId", orEmpty(firstPresent(source, {"clOrdId", "clientOrderId"})));
  put("timeInForce", orEmpty(firstPresent(source, {"timeInForce", "force"})));
  copy("triggerDirection");
  copy("orderFilter");
  copy("algoId");
  copy("planType");
  put("clientAlgoId", orEmpty(firstPresent(source, {"clientAlgoId", "algoClOrdId"})));
  put("algoClOrdId", orEmpty(firstPresent(source, {"algoClOrdId", "clientAlgoId"})));
  put("isPlan", isTrue(field(source, "isPlan")));
  put("isAlgo", isTrue(field(source, "isAlgo")));
  for (const char* name : {"attachAlgoOrds", "tpOrdPx", "tpTriggerPx", "tpOrdKind", "tpTriggerPxType", "slTriggerPx",
                           "slOrdPx", "slTriggerPxType", "amendPxOnTriggerType"}) {
    keep(name);
  }
  put("okxTickSz", firstPresent(source, {"okxTickSz", "tickSz"}));
  put("tickSz", firstPresent(source, {"tickSz", "okxTickSz"}));
  copy("groupKey");
  put("isGrouped", isTrue(field(source, "isGrouped")));
  put("groupedOrderCount", truncated(number(source, "groupedOrderCount")));
  put("groupedOrders", grouped.isList() ? grouped : Value::list());
  // The row it was made from: pending TP/SL values are keyed by it.
  put("sourceRow", source);
  return std::move(row).finish();
}

QString SpotOrderRows::qtyText(const Value& row, bool isExecuted) {
  const double amount = isExecuted ? executedQty(row) : SpotOpenOrderDisplaySupport::resolveDisplayOrderQuantity(row);
  if (!positive(amount)) return QStringLiteral("--");
  const QString unit = isExecuted ? text(row, "baseAsset")
                                  : SpotOpenOrderDisplaySupport::resolveDisplayOrderQuantityAsset(row).trimmed();
  // An order sized in the quote asset shows an amount of it, any other its
  // base quantity at the lot step.
  const bool inQuote = !unit.isEmpty() && unit != text(row, "baseAsset") && unit == text(row, "quoteAsset");
  return withUnit(inQuote ? NumberFormatUtils::formatAmount(amount, unit) : data_list_figures::size(amount, row, false),
                  unit);
}

QString SpotOrderRows::orderValueText(const Value& row) {
  const double value = orderValue(row);
  if (!positive(value)) return QStringLiteral("--");
  const QString quote = text(row, "quoteAsset");
  return withUnit(NumberFormatUtils::formatAmount(value, quote), quote);
}

QString SpotOrderRows::orderTimeText(const Value& value) {
  const qint64 time = value_readers::parseTimeToInt(value);
  if (time <= 0) return QStringLiteral("--");
  // An order's time stays across pushes, and its text is made of the stamp,
  // the zone and the format alone: each stamp is written once per zone and
  // format instead of being turned into the zone's date at every push of
  // the rows in view. A handful of orders at a time; a bound keeps few.
  struct Written {
    QString zone;
    QString format;
    QHash<qint64, QString> texts;
  };
  thread_local Written written;
  QString zone = UtilityServiceBridge::timeZoneId().value_or(AppTimeZoneUtils::kDefaultId);
  QString format = UtilityServiceBridge::timeFormatId().value_or(AppTimeFormatUtils::kDefaultId);
  if (zone != written.zone || format != written.format || written.texts.size() >= kWrittenTimes) {
    written.texts.clear();
    written.zone = std::move(zone);
    written.format = std::move(format);
  }
  if (const auto found = written.texts.constFind(time); found != written.texts.constEnd()) return *found;
  QString text = GeneralUtils::formatTimestamp(Value(time));
  written.texts.insert(time, text);
  return text;
}

}  // namespace kw

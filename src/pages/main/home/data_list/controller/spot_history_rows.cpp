/*
 * Joins spot trades with the orders they belong to, turns each pair into a table row, and sums an
 * account's balances per asset. Orders are first indexed by account, symbol and order id; each
 * trade then finds its order under the same key, and its type, side, price and quantities fall
 * back on that order where the trade has none. SpotTradeRowCache takes the same two steps, lookup
 * before rows, but carries keys and rows over from its previous run for records whose data it
 * still knows. The cell texts are made from the finished row.
 */
#include "pages/main/home/data_list/controller/spot_history_rows.h"

#include "common/utils/account_key_utils.h"
#include "common/utils/general_utils.h"
#include "common/utils/number_format_utils.h"
#include "common/utils/value_readers.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "pages/main/home/data_list/controller/data_list_figures.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/controller/spot_order_rows.h"
#include "pages/main/home/data_list/controller/spot_row_fields.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace kw {

using namespace spot_fields;

namespace {

// The trade's keys first; the order's only when the trade holds none.
double firstPresentNumber(const Value& trade, std::initializer_list<const char*> tradeKeys,
                          const std::optional<Value>& order, std::initializer_list<const char*> orderKeys) {
  // A value found in the trade settles the result even when it reads as 0; the order is then not
  // asked.
  if (const Value* v = findFirstPresent(trade, tradeKeys)) return numberOf(*v);
  if (order) {
    if (const Value* v = findFirstPresent(*order, orderKeys)) return numberOf(*v);
  }
  return 0;
}

// A finite number read from the whole text, else from its first number run.
std::optional<double> parseFeeText(const Value& value) {
  const QString trimmed = value_readers::valueText(value).trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // The finite check keeps a text that parses as infinity or NaN from being returned here; it goes
  // on to the number-run reader instead.
  if (const std::optional<double> whole = num::tryParseDouble(trimmed); whole && std::isfinite(*whole)) return whole;
  return value_readers::parseNumeric(Value(trimmed));
}

template <typename Sequence>
std::optional<double> firstParsed(const Sequence& items) {
  // The first item that gives a fee wins and nothing is summed: a list of 0.1 and 0.2 gives 0.1.
  // Series items are wrapped in a Value so that they pass through the same reader as list items.
  for (const auto& item : items) {
    if (std::optional<double> fee = SpotHistoryRows::parseFlexibleFee(Value(item))) return fee;
  }
  return std::nullopt;
}

// Asset and amount of one stored balance map.
SpotHistoryRows::BalanceEntry balanceOf(const Value& map) {
  const Value* asset = findFirstPresent(map, {"asset", "symbol", "currency"});
  const Value* amount = findFirstPresent(map, {"amount", "balance", "total"});
  // A map with no known amount key counts as 0, which resolveAllBalanceInfos then drops.
  return {asset ? textOf(*asset).toUpper() : QString(), amount ? numberOf(*amount) : 0.0};
}

}  // namespace

SpotHistoryRows::TradeOrderLookup SpotHistoryRows::buildTradeOrderLookup(const ValueList& historyOrders,
                                                                         const ValueList& openOrders) {
  return buildTradeOrderLookup(historyOrders, openOrders, &SpotHistoryRows::recordLookupKey);
}

SpotHistoryRows::TradeOrderLookup SpotHistoryRows::buildTradeOrderLookup(const ValueList& historyOrders,
                                                                         const ValueList& openOrders,
                                                                         const RecordKey& keyOf) {
  TradeOrderLookup lookup;
  lookup.reserve(static_cast<qsizetype>(historyOrders.size() + openOrders.size()));
  const auto add = [&lookup, &keyOf](const Value& row) {
    const QString key = keyOf(row);
    // An empty key means the row cannot be tied to a trade. Storing such rows would also let
    // unrelated orders replace one another under the same entry.
    if (key.isEmpty()) return;
    auto found = lookup.find(key);
    if (found == lookup.end()) {
      lookup.insert(key, row);
      return;
    }
    // The newest row wins; on equal times the later one.
    if (truncated(number(row, "time")) >= truncated(number(*found, "time"))) *found = row;
  };
  for (const Value& row : historyOrders) add(row);
  for (const Value& row : openOrders) add(row);
  return lookup;
}

QString SpotHistoryRows::recordLookupKey(const Value& record) {
  // Trades and orders are keyed from the same three fields, which is what lets a trade find its
  // order. A change to the key has to reach both sides.
  return tradeLookupKey(field(record, "accountKey"), field(record, "orderId"), field(record, "symbol"));
}

QString SpotHistoryRows::tradeLookupKey(const Value& accountKey, const Value& orderId, const Value& symbol) {
  const QString a = textOf(accountKey);
  const QString o = textOf(orderId);
  const QString s = cleanSymbol(textOf(symbol));
  if (a.isEmpty() || o.isEmpty() || s.isEmpty()) return {};
  // The parts are joined as account, symbol, order, unlike the parameter order: account a1, order
  // 42 and a symbol that cleans to BTCUSDT give "a1|BTCUSDT|42".
  return a + u'|' + s + u'|' + o;
}

namespace {

std::optional<Value> orderUnder(const QString& key, const SpotHistoryRows::TradeOrderLookup& lookup) {
  if (key.isEmpty()) return std::nullopt;
  const auto found = lookup.constFind(key);
  if (found == lookup.constEnd()) return std::nullopt;
  return *found;
}

// What a record is known by while it is held: its shared data. Only values
// that copy on write keep their data while a copy is held: with shared
// references a record changed in place would keep its identity, so none is
// known and every row is built afresh.
const void* identityOf(const Value& record) {
  if (!detail::copiesOnWrite()) return nullptr;
  // Records that are not maps, and empty maps, have no identity either, so the cache works out
  // their keys and rows anew each time.
  return record.isMap() && !record.asMap().empty() ? &record.asMap() : nullptr;
}

}  // namespace

std::optional<Value> SpotHistoryRows::findTradeOrder(const Value& trade, const TradeOrderLookup& lookup) {
  return orderUnder(recordLookupKey(trade), lookup);
}

Value SpotHistoryRows::buildTradeRow(const Value& trade, const TradeOrderLookup& lookup) {
  return buildTradeRowWith(trade, findTradeOrder(trade, lookup));
}

Value SpotHistoryRows::buildTradeRowWith(const Value& trade, const std::optional<Value>& order) {
  const QString rawSymbol = text(trade, "symbol");
  const SpotOrderRows::SymbolParts parts = SpotOrderRows::symbolParts(rawSymbol);
  // The pointer may lead into the trade or into the order; both are the caller's and stay in place
  // until the row is built. It stays null when neither has a side, and a null Value is then
  // normalized.
  const Value* side = findFirstPresent(trade, {"side"});
  if (!side && order) side = findFirstPresent(*order, {"side"});
  // Price and quantity come first because the quote amount may have to be computed from them.
  const double price = tradePrice(trade, order);
  const double qty = tradeQty(trade, order);
  const std::optional<double> fee = tradeFee(trade);
  const Value* time = findFirstPresent(trade, {"time", "updateTime", "createdTime"});
  const Value* tradeId = findFirstPresent(trade, {"tradeId", "id"});

  ValueMap row;
  row.reserve(18);
  const auto put = [&row](const char* name, Value value) { row.insert_or_assign(literalKey(name), std::move(value)); };
  put("platform", orEmpty(field(trade, "platform")));
  put("account", orEmpty(field(trade, "account")));
  put("accountKey", orEmpty(field(trade, "accountKey")));
  put("rawSymbol", rawSymbol);
  put("symbol", GeneralUtils::normalizeSymbolPair(Value(rawSymbol)));
  put("baseAsset", parts.base);
  put("quoteAsset", parts.quote);
  put("type", tradeTypeValue(trade, order));
  put("typeLabel", tradeTypeLabel(trade, order));
  put("side", SpotOrderRows::normalizeSide(side ? *side : Value()));
  put("price", price);
  put("qty", qty);
  put("quoteQty", tradeQuoteQty(trade, order, price, qty));
  // A missing fee is stored as null rather than 0, so that tradeFeeText can tell "no fee known"
  // from a fee of zero.
  put("fee", fee ? Value(*fee) : Value());
  put("feeAsset", tradeFeeAsset(trade));
  put("time", time ? *time : Value(QString()));
  put("orderId", orEmpty(field(trade, "orderId")));
  put("tradeId", tradeId ? *tradeId : Value(QString()));
  return Value(std::move(row));
}

QString SpotHistoryRows::tradeTypeValue(const Value& trade, const std::optional<Value>& order) {
  if (const Value* own = findFirstPresent(trade, {"type", "orderType"})) {
    // A type that is found but reads as empty text does not settle the matter; the order's type is
    // tried next.
    if (QString t = textOf(*own); !t.isEmpty()) return t;
  }
  if (order) {
    if (const Value* theirs = findFirstPresent(*order, {"type", "orderType"})) return textOf(*theirs);
  }
  return {};
}

QString SpotHistoryRows::tradeTypeLabel(const Value& trade, const std::optional<Value>& order) {
  // A ready label wins, the trade's before the order's. Only without one is a label derived from
  // the type and the price fields, and without a type there is nothing to derive it from, hence
  // "--".
  if (QString own = text(trade, "typeLabel"); !own.isEmpty()) return own;
  if (order) {
    if (QString theirs = text(*order, "typeLabel"); !theirs.isEmpty()) return theirs;
  }
  const QString type = tradeTypeValue(trade, order).toUpper();
  if (type.isEmpty()) return QStringLiteral("--");
  // The order's keys overlaid by the trade's, typed by the upper-cased value:
  // only the keys the label reads, so no row is copied whole per trade.
  ValueMap combined;
  combined.reserve(16);
  for (const char* name : {"typeLabel", "order-type", "ordType", "order_type", "algoType", "planType", "price",
                           "takeProfitPrice", "stopLossPrice", "symbol", "explicitTriggerPrice", "triggerPrice",
                           "stopPrice", "triggerPx"}) {
    const Key& key = literalKey(name);
    const Value* value = trade.find(key);
    if (!value && order) value = order->find(key);
    if (value) combined.emplace(key.text(), *value);
  }
  // Neither "type" nor "orderType" is among the names copied above, so both enter here with the
  // resolved, upper-cased type and not with a raw value from either record.
  combined.emplace(literalKey("type").text(), type);
  combined.emplace(literalKey("orderType").text(), type);
  return SpotOrderRows::typeLabel(Value(std::move(combined)));
}

double SpotHistoryRows::tradePrice(const Value& trade, const std::optional<Value>& order) {
  const Value* own =
      findFirstPresent(trade, {"price", "fillPrice", "execPrice", "tradePrice", "priceAvg", "avgPrice", "orderPrice"});
  const double price = own ? numberOf(*own) : 0;
  // Unlike the quantity, a trade price of 0 counts as no price: 0 in the trade and 25 in the order
  // give 25. Signs are dropped on both paths.
  if (price != 0) return std::fabs(price);
  if (!order) return 0;
  const Value* theirs = findFirstPresent(*order, {"price", "orderPrice", "avgPrice"});
  return theirs ? std::fabs(numberOf(*theirs)) : 0;
}

double SpotHistoryRows::tradeQty(const Value& trade, const std::optional<Value>& order) {
  // The sign is dropped, so a fill stored as -2 counts as 2.
  return std::fabs(firstPresentNumber(trade,
                                      {"qty", "execQty", "fillQuantity", "fillSize", "fillSz", "lastFillQty",
                                       "tradeVolume", "baseVolume", "accBaseVolume"},
                                      order, {"executedQty", "filledQty", "qty"}));
}

double SpotHistoryRows::tradeQuoteQty(const Value& trade, const std::optional<Value>& order, double price, double qty) {
  const double quote = firstPresentNumber(trade,
                                          {"quoteQty", "execValue", "fillTotalAmount", "quoteVolume", "fillNotional",
                                           "fillNotionalUsd", "tradeTurnover", "filled-cash-amount"},
                                          order, {"quoteExecutedQty", "quoteQty", "orderValue"});
  if (quote != 0) return std::fabs(quote);
  // Without a usable quote amount it is worked out from the price and quantity passed in, which
  // may themselves come from the order: 0.5 at 200 gives 100. Both must be positive, else the
  // result is 0.
  if (qty > 0 && price > 0) return qty * price;
  return 0;
}

std::optional<double> SpotHistoryRows::tradeFee(const Value& row) {
  for (const char* name : {"fee", "commission", "execFee", "fillFee", "tradeFee", "transactionFee", "fees", "totalFee",
                           "makerFee", "takerFee", "filled-fees", "filledFees", "feeAmount", "feeAmt", "feePaid",
                           "feeDetail", "fillFeeDetail", "newFees", "deduction"}) {
    // A name whose value gives no number does not stop the search; the next one is tried. The
    // order is not consulted for fees. A finished row carries its number under "fee", the first
    // name, so this reads raw trades and finished rows alike.
    if (std::optional<double> fee = parseFlexibleFee(field(row, name))) return fee;
  }
  return std::nullopt;
}

std::optional<double> SpotHistoryRows::parseFlexibleFee(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
      return std::nullopt;
    case Value::Kind::integer:
    case Value::Kind::real:
    case Value::Kind::bigInteger:
      // The sign is kept here; tradeFeeText drops it for display.
      return value.toDouble();
    case Value::Kind::map: {
      // The known names go before the sweep over all members, so that an unrelated number is not
      // taken for the fee: a map with id 7 and fee 0.1 gives 0.1.
      for (const char* name : {"fee", "feeAmount", "feeAmt", "amount", "f", "d"}) {
        if (const Value* v = value.find(literalKey(name))) {
          if (std::optional<double> fee = parseFlexibleFee(*v)) return fee;
        }
      }
      // Reaches fees nested under names that are not known beforehand, such as one keyed by coin:
      // {"BNB": {"fee": "0.01"}} has no listed name at the top, but the recursion into its member
      // finds 0.01.
      for (const auto& [key, member] : value.asMap()) {
        if (std::optional<double> fee = parseFlexibleFee(member)) return fee;
      }
      return std::nullopt;
    }
    case Value::Kind::list:
      return firstParsed(value.asList());
    case Value::Kind::realSeries:
      return firstParsed(value.asRealSeries());
    case Value::Kind::intSeries:
      return firstParsed(value.asIntSeries());
    default:
      return parseFeeText(value);
  }
}

QString SpotHistoryRows::tradeFeeAsset(const Value& trade) {
  const Value* asset =
      findFirstPresent(trade, {"feeAsset", "commissionAsset", "feeCcy", "feeCoin", "feeCurrency", "fee-currency"});
  const QString text = asset ? textOf(*asset).toUpper() : QString();
  // A missing asset and an empty one end up as the same "--".
  return text.isEmpty() ? QStringLiteral("--") : text;
}

QString SpotHistoryRows::decimal8(double value) { return QString::number(value, 'f', 8); }

QString SpotHistoryRows::tradeFeeText(const Value& row) {
  const std::optional<double> fee = tradeFee(row);
  // Only an unreadable or missing fee shows "--"; a fee of 0 is still written out with its
  // decimals. A fee of -0.1 shows as 0.10000000.
  if (!fee) return QStringLiteral("--");
  return withUnit(decimal8(std::fabs(*fee)), text(row, "feeAsset"));
}

QString SpotHistoryRows::tradeQtyText(const Value& row) {
  const double qty = number(row, "qty");
  // Written as a negated comparison so that NaN, which compares false with everything, shows "--"
  // too.
  if (!(qty > 0)) return QStringLiteral("--");
  const std::optional<int> decimals = data_list_figures::precisionOf(row, false).size;
  // The pair's size precision is used when one is known; eight decimals are the fallback.
  return withUnit(decimals ? NumberFormatUtils::formatFigure(qty, decimals) : decimal8(qty), text(row, "baseAsset"));
}

QString SpotHistoryRows::tradeQuoteText(const Value& row) {
  const double quote = number(row, "quoteQty");
  if (!(quote > 0)) return QStringLiteral("--");
  const QString asset = text(row, "quoteAsset");
  // formatAmount is given the asset to format for, so a row without a quote asset takes the plain
  // eight decimals.
  return withUnit(asset.isEmpty() ? decimal8(quote) : NumberFormatUtils::formatAmount(quote, asset), asset);
}

// Accepts a bare number or text, one balance map, or a list of maps. The first two shapes give at
// most one entry; a list is merged per asset and sorted. Other shapes, and amounts that are not
// above 0, give nothing.
std::vector<SpotHistoryRows::BalanceEntry> SpotHistoryRows::resolveAllBalanceInfos(const Value& balance) {
  if (balance.isNumber() || balance.isString()) {
    const double amount = numberOf(balance);
    if (amount > 0) return {{QString(), amount}};
    return {};
  }
  if (balance.isMap()) {
    BalanceEntry entry = balanceOf(balance);
    if (entry.amount > 0) return {std::move(entry)};
    return {};
  }
  if (!balance.isList()) return {};
  std::vector<BalanceEntry> entries;
  // Maps an asset to its position in entries. The positions hold because entries only grows at its
  // end while the index is in use; the sort below moves the entries, so the index must not be used
  // after it.
  QHash<QString, size_t> indexByAsset;
  for (const Value& element : balance.asList()) {
    if (!element.isMap()) continue;
    BalanceEntry entry = balanceOf(element);
    // Dropped before merging, so a negative entry does not reduce the asset's sum.
    if (!(entry.amount > 0)) continue;
    const auto found = indexByAsset.constFind(entry.asset);
    if (found != indexByAsset.constEnd()) {
      // USDT 5, BTC 1, USDT 3 become USDT 8 and BTC 1. Assets were upper-cased by balanceOf, so
      // "usdt" and "USDT" meet in one entry.
      entries[*found].amount += entry.amount;
    } else {
      indexByAsset.insert(entry.asset, entries.size());
      entries.push_back(std::move(entry));
    }
  }
  std::sort(entries.begin(), entries.end(), [](const BalanceEntry& a, const BalanceEntry& b) {
    // Larger amounts go first, compared as bare numbers whatever the asset. After merging each
    // asset occurs once, so the name settles every tie and the order is the same on each run.
    if (a.amount != b.amount) return a.amount > b.amount;
    return a.asset < b.asset;
  });
  return entries;
}

ValueList SpotHistoryRows::assetRows(const Value& account) {
  if (!account.isMap()) return {};
  const std::vector<BalanceEntry> entries = resolveAllBalanceInfos(field(account, "balance"));
  if (entries.empty()) return {};
  const QString platform = text(account, "platform");
  const QString name = HomeDataListController::resolveAccountDisplayName(account);
  // "id:<id>", else "<platform>::<name>": the key the order rows carry.
  const QString key = AccountKeyUtils::legacy(account).trimmed();
  ValueList rows;
  rows.reserve(entries.size());
  for (const BalanceEntry& entry : entries) {
    rows.push_back(Value::object({{QStringLiteral("platform"), platform},
                                  {QStringLiteral("account"), name},
                                  {QStringLiteral("accountKey"), key},
                                  {QStringLiteral("asset"), entry.asset.toUpper()},
                                  {QStringLiteral("amount"), entry.amount}}));
  }
  return rows;
}

ValueList SpotHistoryRows::filterAssetRowsByKeyword(const ValueList& rows, const QString& keyword) {
  const QString k = keyword.trimmed().toLower();
  // A blank keyword filters nothing.
  if (k.isEmpty()) return rows;
  ValueList out;
  for (const Value& row : rows) {
    if (text(row, "asset").toLower().contains(k) || text(row, "account").toLower().contains(k)) out.push_back(row);
  }
  return out;
}

QString SpotTradeRowCache::keyOf(const Value& record, const QHash<const void*, Keyed>& previous,
                                 QHash<const void*, Keyed>& seen) {
  const void* identity = identityOf(record);
  // Without an identity there is nothing to remember the record by, so its key is computed and not
  // stored.
  if (identity == nullptr) return SpotHistoryRows::recordLookupKey(record);
  if (const auto kept = seen.constFind(identity); kept != seen.constEnd()) return kept->key;
  if (const auto kept = previous.constFind(identity); kept != previous.constEnd()) {
    // Copying the entry into seen is what carries it to the next run, since the caller replaces
    // its stored keys with seen.
    seen.insert(identity, *kept);
    return kept->key;
  }
  Keyed keyed{record, SpotHistoryRows::recordLookupKey(record)};
  // Taken before the move below, which leaves keyed without its contents.
  QString key = keyed.key;
  seen.insert(identity, std::move(keyed));
  return key;
}

SpotHistoryRows::TradeOrderLookup SpotTradeRowCache::lookup(const ValueList& historyOrders,
                                                            const ValueList& openOrders) {
  QHash<const void*, Keyed> seen;
  seen.reserve(static_cast<qsizetype>(historyOrders.size() + openOrders.size()));
  const auto keyed = [&](const Value& record) { return keyOf(record, orderKeys_, seen); };
  SpotHistoryRows::TradeOrderLookup made = SpotHistoryRows::buildTradeOrderLookup(historyOrders, openOrders, keyed);
  // Replaced only after the build, because keyOf reads the old keys throughout it. Orders absent
  // from this run are dropped here along with the copies that held their data.
  orderKeys_ = std::move(seen);
  return made;
}

ValueList SpotTradeRowCache::rows(const ValueList& trades, const SpotHistoryRows::TradeOrderLookup& lookup) {
  QHash<const void*, Keyed> seenKeys;
  QHash<const void*, Built> seenRows;
  seenKeys.reserve(static_cast<qsizetype>(trades.size()));
  seenRows.reserve(static_cast<qsizetype>(trades.size()));
  ValueList out;
  out.reserve(trades.size());
  for (const Value& trade : trades) {
    const void* identity = identityOf(trade);
    if (identity == nullptr) {
      out.push_back(SpotHistoryRows::buildTradeRow(trade, lookup));
      continue;
    }
    const QString key = keyOf(trade, tradeKeys_, seenKeys);
    const std::optional<Value> order = orderUnder(key, lookup);
    // A null Value stands for "no order", so the comparison below also notices an order that has
    // appeared or gone since the row was made.
    const Value orderValue = order.value_or(Value());
    const auto earlier = built_.constFind(identity);
    // Knowing the trade is not enough, as the row also holds values from the order. A known trade
    // whose order now differs is built again.
    if (earlier != built_.constEnd() && earlier->order == orderValue) {
      out.push_back(earlier->row);
      seenRows.insert(identity, *earlier);
      continue;
    }
    Value row = SpotHistoryRows::buildTradeRowWith(trade, order);
    // The list gets its copy first; the row is then moved into the cache entry.
    out.push_back(row);
    seenRows.insert(identity, Built{trade, orderValue, std::move(row)});
  }
  // Both stores are replaced after the loop: until then keyOf reads tradeKeys_, and earlier points
  // into built_. Trades not in this list are forgotten.
  tradeKeys_ = std::move(seenKeys);
  built_ = std::move(seenRows);
  return out;
}

}  // namespace kw

// Reading the stored order rows and pairing them into trades.
#include "blueprint_app/services/blueprint_runtime_payload_search.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_scenes.h"
#include "pages/window/blueprints_order/controller/blue_prints_order_record_controller.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace kw {

namespace {

using Search = BlueprintRuntimePayloadSearch;
using Record = BluePrintsOrderTradeRecord;
using Row = detail::BlueprintLiveOrderRow;

constexpr double kEpsilon = Record::kEpsilon;
constexpr int kMaxSearchDepth = 5;

// The raw payload's key sets, with "_" removed and in lower case.
enum KeySet : quint8 {
  fillPriceKeys,
  orderPriceKeys,
  executedQuantityKeys,
  orderQuantityKeys,
  symbolKeys,
  sideKeys,
  orderTypeKeys,
  statusKeys,
  reduceOnlyKeys,
  closeAllKeys,
  quoteAmountKeys,
  keySetCount
};

const std::array<QSet<QString>, keySetCount>& keySets() {
  static const std::array<QSet<QString>, keySetCount> sets = {
      QSet<QString>{QStringLiteral("avgprice"), QStringLiteral("avgpx"), QStringLiteral("fillprice"),
                    QStringLiteral("filledprice"), QStringLiteral("executedprice")},
      QSet<QString>{QStringLiteral("price"), QStringLiteral("px"), QStringLiteral("p")},
      QSet<QString>{QStringLiteral("executedqty"), QStringLiteral("executedquantity"), QStringLiteral("filledqty"),
                    QStringLiteral("fillqty"), QStringLiteral("cumqty"), QStringLiteral("accfillqty")},
      QSet<QString>{QStringLiteral("quantity"), QStringLiteral("qty"), QStringLiteral("size"), QStringLiteral("sz"),
                    QStringLiteral("q")},
      QSet<QString>{QStringLiteral("symbol"), QStringLiteral("instid")},
      QSet<QString>{QStringLiteral("side"), QStringLiteral("s")},
      QSet<QString>{QStringLiteral("ordertype"), QStringLiteral("ordtype")},
      QSet<QString>{QStringLiteral("status"), QStringLiteral("state")},
      QSet<QString>{QStringLiteral("reduceonly")},
      QSet<QString>{QStringLiteral("closeall")},
      QSet<QString>{QStringLiteral("quoteqty"), QStringLiteral("quotequantity"), QStringLiteral("quoteamount"),
                    QStringLiteral("cumquote"), QStringLiteral("notional"), QStringLiteral("ordervalue"),
                    QStringLiteral("executedvalue"), QStringLiteral("amount")}};
  return sets;
}

// Every key of the sets, with the sets it belongs to as bits.
const QHash<QString, quint32>& setsByKey() {
  static const QHash<QString, quint32> byKey = [] {
    QHash<QString, quint32> out;
    for (int set = 0; set < keySetCount; ++set) {
      for (const QString& key : keySets()[set]) out[key] |= 1u << set;
    }
    return out;
  }();
  return byKey;
}

// The row keys whose merged value is the first non-empty text.
const std::array<QString, 15> kMergedTextKeys = {
    QStringLiteral("clientOrderId"), QStringLiteral("exchangeOrderId"), QStringLiteral("requestId"),
    QStringLiteral("mountId"),       QStringLiteral("accountKey"),      QStringLiteral("platform"),
    QStringLiteral("marketType"),    QStringLiteral("runtimeMode"),     QStringLiteral("symbol"),
    QStringLiteral("side"),          QStringLiteral("intentId"),        QStringLiteral("sourceNodeId"),
    QStringLiteral("status"),        QStringLiteral("reason"),          QStringLiteral("rawJson")};

QString trimmedText(const Value& value) { return Search::text(value).trimmed(); }

QString rowText(const Value& row, const QString& key) { return trimmedText(row.value(key)); }

bool usable(double value) { return std::isfinite(value) && value > kEpsilon; }

// The first finite value above 1e-7, each read only when the ones before
// it gave none.
double firstPositiveDouble(std::initializer_list<std::function<double()>> reads) {
  for (const std::function<double()>& read : reads) {
    const double value = read();
    if (usable(value)) return value;
  }
  return 0;
}

// A key without its "_" and in lower case; the key itself, with no copy,
// when it already is.
QString normalizedKey(const QString& key) {
  for (const QChar c : key) {
    if (c == u'_' || c.isUpper()) return QString(key).remove(u'_').toLower();
  }
  return key;
}

// The first value of each key set in a payload, as the value search finds
// it: the payload's own keys are read once, in their order, and only a set
// none of them names is looked for in the nested values.
class PayloadKeys {
 public:
  explicit PayloadKeys(const Value& raw) : raw_(raw) {
    if (!raw.isMap()) return;
    const QHash<QString, quint32>& byKey = setsByKey();
    for (const auto& [key, item] : raw.asMap()) {
      const auto it = byKey.constFind(normalizedKey(key));
      if (it == byKey.cend()) continue;
      for (int set = 0; set < keySetCount; ++set) {
        if ((*it & (1u << set)) != 0 && !found_[set]) {
          found_[set] = true;
          values_[set] = item;
        }
      }
    }
  }

  Value find(KeySet set) const {
    if (found_[set]) return values_[set];
    if (!raw_.isMap()) return BluePrintsOrderRecordController::findFirstValue(raw_, keySets()[set]);
    for (const auto& [key, item] : raw_.asMap()) {
      Value nested = BluePrintsOrderRecordController::findFirstValue(item, keySets()[set], 1);
      if (!nested.isNull()) return nested;
    }
    return {};
  }
  double number(KeySet set) const { return Search::toDouble(find(set)); }
  QString text(KeySet set) const { return trimmedText(find(set)); }

 private:
  const Value& raw_;
  std::array<bool, keySetCount> found_{};
  std::array<Value, keySetCount> values_{};
};

bool isTrueText(const QString& text) {
  const QString lower = text.toLower();
  return lower == QLatin1String("true") || lower == QLatin1String("1");
}

}  // namespace

// ---- Orders ----------------------------------------------------------------------

bool detail::BlueprintLiveOrderRow::isCloseOrder() const {
  return closesPosition || orderType.toLower().contains(QLatin1String("close"));
}

bool detail::BlueprintLiveOrderRow::isCancelOrder() const {
  const QString upper = status.toUpper();
  return orderType.toLower().contains(QLatin1String("cancel")) || upper.contains(QLatin1String("CANCEL")) ||
         upper.contains(QLatin1String("REMOVED"));
}

bool detail::BlueprintLiveOrderRow::statusShowsFill() const {
  const QString upper = status.toUpper();
  return upper.contains(QLatin1String("FILL")) || upper.contains(QLatin1String("DONE")) ||
         upper.contains(QLatin1String("TRADE"));
}

bool detail::BlueprintLiveOrderRow::canAffectTradeRecord() const {
  const QString upper = status.toUpper();
  if (upper.contains(QLatin1String("REJECTED")) || upper.contains(QLatin1String("SKIPPED"))) return false;
  if (orderType.toLower().contains(QLatin1String("cancel")) || symbol.isEmpty() || direction.isEmpty()) return false;
  // An order cancelled after part of it was filled keeps what it traded;
  // one cancelled before any fill traded nothing.
  if (isCancelOrder() && !reportsExecution) return false;
  // An accepted order that is still resting has a size and a limit price,
  // but nothing was traded yet.
  if (!reportsExecution && !statusShowsFill()) return false;
  return std::fabs(quantity) > kEpsilon && price > kEpsilon;
}

// ---- Value functions -------------------------------------------------------------

Value BluePrintsOrderRecordController::findFirstValue(const Value& value, const QSet<QString>& keys, int depth) {
  if (depth >= kMaxSearchDepth) return {};
  if (value.isList()) {
    for (const Value& item : value.asList()) {
      Value found = findFirstValue(item, keys, depth + 1);
      if (!found.isNull()) return found;
    }
    return {};
  }
  if (!value.isMap()) return {};
  const ValueMap& map = value.asMap();
  for (const auto& [key, item] : map) {
    if (keys.contains(normalizedKey(key))) return item;
  }
  for (const auto& [key, item] : map) {
    Value found = findFirstValue(item, keys, depth + 1);
    if (!found.isNull()) return found;
  }
  return {};
}

Value BluePrintsOrderRecordController::decodeJsonMap(const Value& value) {
  if (value.isMap()) return value;
  return BlueprintLiveRuntimeManagerScenes::decodeJsonMap(value);
}

QString BluePrintsOrderRecordController::normalizeDirection(const QString& text) {
  const QString upper = text.trimmed().toUpper();
  if (upper == QLatin1String("LONG")) return QStringLiteral("BUY");
  if (upper == QLatin1String("SHORT")) return QStringLiteral("SELL");
  if (upper.contains(QLatin1String("BUY"))) return QStringLiteral("BUY");
  if (upper.contains(QLatin1String("SELL"))) return QStringLiteral("SELL");
  return upper;
}

detail::BlueprintLiveOrderRow BluePrintsOrderRecordController::toLiveOrderRow(const Value& row) {
  Row order;
  order.raw = decodeJsonMap(row.value(QStringLiteral("rawJson")));
  const PayloadKeys raw(order.raw);
  // What the exchange reports as executed comes before the requested size
  // and limit price the row was written with.
  const double executed = std::fabs(raw.number(executedQuantityKeys));
  order.reportsExecution = usable(executed);
  order.price = firstPositiveDouble({[&] { return raw.number(fillPriceKeys); },
                                     [&] { return Search::toDouble(row.value(QStringLiteral("price"))); },
                                     [&] { return raw.number(orderPriceKeys); }});
  order.quantity = firstPositiveDouble({[&] { return executed; },
                                        [&] { return Search::toDouble(row.value(QStringLiteral("quantity"))); },
                                        [&] { return raw.number(orderQuantityKeys); }});
  const auto rowOrRaw = [&](const char* column, KeySet set) {
    const QString own = rowText(row, QString::fromLatin1(column));
    return own.isEmpty() ? raw.text(set) : own;
  };
  order.symbol = rowOrRaw("symbol", symbolKeys).toUpper();
  order.direction = normalizeDirection(rowOrRaw("side", sideKeys));
  order.orderType = rowOrRaw("orderType", orderTypeKeys);
  order.status = rowOrRaw("status", statusKeys);
  order.closesPosition = isTrueText(raw.text(reduceOnlyKeys)) || isTrueText(raw.text(closeAllKeys));
  order.quoteAmount = raw.number(quoteAmountKeys);
  order.timeMs = Search::toInt(row.value(QStringLiteral("updatedAtMs")));
  if (order.timeMs < 1) order.timeMs = Search::toInt(row.value(QStringLiteral("createdAtMs")));
  return order;
}

// ---- Duplicate rows --------------------------------------------------------------

int BluePrintsOrderRecordController::rawOrderRowScore(const Value& row) {
  int score = 0;
  for (const char* key : {"symbol", "side", "orderType", "status", "rawJson"}) {
    if (!rowText(row, QString::fromLatin1(key)).isEmpty()) ++score;
  }
  if (Search::toDouble(row.value(QStringLiteral("quantity"))) > 0) score += 4;
  if (Search::toDouble(row.value(QStringLiteral("price"))) > 0) score += 4;
  const QString status = rowText(row, QStringLiteral("status")).toUpper();
  if (status.contains(QLatin1String("FILLED")) || status.contains(QLatin1String("DONE"))) score += 2;
  if (rowText(row, QStringLiteral("orderType")).toLower().contains(QLatin1String("close"))) score += 3;
  return score;
}

Value BluePrintsOrderRecordController::mergeDuplicateRawOrderRows(const ValueList& group) {
  if (group.size() == 1) return group.front();
  std::vector<Value> sorted(group.begin(), group.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const Value& a, const Value& b) {
    const int sa = rawOrderRowScore(a);
    const int sb = rawOrderRowScore(b);
    if (sa != sb) return sa > sb;
    return Search::toInt(a.value(QStringLiteral("updatedAtMs"))) > Search::toInt(b.value(QStringLiteral("updatedAtMs")));
  });
  Value merged = sorted.front().shallowCopy();
  for (const QString& key : kMergedTextKeys) {
    QString text;
    for (const Value& row : sorted) {
      text = rowText(row, key);
      if (!text.isEmpty()) break;
    }
    merged.insert(key, text);
  }
  QString closeType;
  QString anyType;
  for (const Value& row : sorted) {
    const QString type = rowText(row, QStringLiteral("orderType"));
    if (type.isEmpty()) continue;
    if (anyType.isEmpty()) anyType = type;
    if (closeType.isEmpty() && type.toLower().contains(QLatin1String("close"))) closeType = type;
  }
  merged.insert(QStringLiteral("orderType"), closeType.isEmpty() ? anyType : closeType);
  for (const char* name : {"quantity", "price"}) {
    const QString key = QString::fromLatin1(name);
    double found = 0;
    for (const Value& row : sorted) {
      const double value = Search::toDouble(row.value(key));
      if (usable(value)) {
        found = value;
        break;
      }
    }
    merged.insert(key, found);
  }
  qint64 created = std::numeric_limits<qint64>::max();
  qint64 updated = 0;
  for (const Value& row : sorted) {
    const qint64 c = Search::toInt(row.value(QStringLiteral("createdAtMs")));
    const qint64 u = Search::toInt(row.value(QStringLiteral("updatedAtMs")));
    if (c > 0) created = std::min(created, c);
    if (u > 0) updated = std::max(updated, u);
  }
  if (created != std::numeric_limits<qint64>::max()) merged.insert(QStringLiteral("createdAtMs"), created);
  if (updated > 0) merged.insert(QStringLiteral("updatedAtMs"), updated);
  return merged;
}

ValueList BluePrintsOrderRecordController::dedupeRawOrderRows(const ValueList& rows) {
  ValueList out;
  std::vector<ValueList> groups;
  QHash<QString, size_t> groupOf;
  for (const Value& row : rows) {
    const QString exchangeOrderId = rowText(row, QStringLiteral("exchangeOrderId"));
    if (exchangeOrderId.isEmpty()) {
      out.push_back(row);
      continue;
    }
    const QString key = rowText(row, QStringLiteral("symbol")).toUpper() + u'|' + exchangeOrderId;
    const auto it = groupOf.constFind(key);
    if (it == groupOf.cend()) {
      groupOf.insert(key, groups.size());
      groups.push_back(ValueList{row});
    } else {
      groups[*it].push_back(row);
    }
  }
  for (const ValueList& group : groups) out.push_back(mergeDuplicateRawOrderRows(group));
  return out;
}

// ---- Pairing ---------------------------------------------------------------------

double BluePrintsOrderRecordController::resolveOpenAmount(const Row& order) {
  if (usable(order.quoteAmount)) return order.quoteAmount;
  return std::fabs(order.quantity) * order.price;
}

BluePrintsOrderTradeRecord BluePrintsOrderRecordController::openRecordFromOrder(const Row& order) {
  return Record{.symbol = order.symbol,
                .direction = normalizeDirection(order.direction),
                .openTimeMs = order.timeMs,
                .openAmount = resolveOpenAmount(order),
                .openPrice = order.price,
                .quantity = std::fabs(order.quantity),
                .status = order.status};
}

double BluePrintsOrderRecordController::resolveProfit(const Record& record, double closePrice, double closedQuantity) {
  if (!(record.openPrice > 0 && closePrice > 0 && closedQuantity > 0)) return 0;
  if (record.direction == QLatin1String("BUY")) return (closePrice - record.openPrice) * closedQuantity;
  if (record.direction == QLatin1String("SELL")) return (record.openPrice - closePrice) * closedQuantity;
  return 0;
}

std::vector<size_t> BluePrintsOrderRecordController::prioritizeOpenIndexesForClose(
    const QString& closeDirection, const std::vector<size_t>& openIndexes, const std::vector<Record>& records) {
  QString opposite;
  if (closeDirection == QLatin1String("BUY")) opposite = QStringLiteral("SELL");
  if (closeDirection == QLatin1String("SELL")) opposite = QStringLiteral("BUY");
  std::vector<size_t> out;
  for (const size_t index : openIndexes) {
    const Record& record = records[index];
    if (record.isClosed()) continue;
    // A buy closes shorts and a sell closes longs, never a record of its own
    // side; a close of another direction takes any open record.
    if (opposite.isEmpty() || record.direction == opposite) out.push_back(index);
  }
  return out;
}

void BluePrintsOrderRecordController::applyCloseOrder(std::vector<size_t>& openIndexes, const Row& close,
                                                      std::vector<Record>& records) {
  if (openIndexes.empty()) return;
  const std::vector<size_t> order = prioritizeOpenIndexesForClose(close.direction, openIndexes, records);
  QSet<size_t> consumed;
  double remaining = std::fabs(close.quantity);
  for (const size_t index : order) {
    if (!(remaining > kEpsilon)) break;
    const Record before = records[index];
    if (before.isClosed()) {
      consumed.insert(index);
      continue;
    }
    const double q = std::fabs(before.quantity);
    const double closed = remaining >= q ? q : remaining;
    const double profit = resolveProfit(before, close.price, closed);
    Record closedRecord = before.copyWithClose(close.timeMs, close.status, close.price, closed, profit);
    if (closed >= q - kEpsilon) {
      records[index] = std::move(closedRecord);
      consumed.insert(index);
    } else {
      records.push_back(std::move(closedRecord));
      records[index] = before.copyWithOpenRemainder(q - closed);
    }
    remaining -= closed;
  }
  std::erase_if(openIndexes,
                [&](size_t index) { return consumed.contains(index) || records[index].isClosed(); });
}

std::vector<BluePrintsOrderTradeRecord> BluePrintsOrderRecordController::buildTradeRecords(const ValueList& rows) {
  std::vector<Row> orders;
  for (const Value& row : dedupeRawOrderRows(rows)) {
    Row order = toLiveOrderRow(row);
    if (order.canAffectTradeRecord()) orders.push_back(std::move(order));
  }
  std::stable_sort(orders.begin(), orders.end(), [](const Row& a, const Row& b) { return a.timeMs < b.timeMs; });
  std::vector<Record> records;
  QHash<QString, std::vector<size_t>> openBySymbol;
  for (const Row& order : orders) {
    if (order.isCloseOrder()) {
      const auto it = openBySymbol.find(order.symbol);
      if (it != openBySymbol.end()) applyCloseOrder(*it, order, records);
      continue;
    }
    openBySymbol[order.symbol].push_back(records.size());
    records.push_back(openRecordFromOrder(order));
  }
  std::vector<Record> listed;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (it->isListed) listed.push_back(*it);
  }
  return listed;
}

BluePrintsOrderSummary BluePrintsOrderRecordController::summaryOf(const std::vector<Record>& records) {
  BluePrintsOrderSummary summary;
  summary.recordCount = static_cast<int>(records.size());
  for (const Record& record : records) {
    if (!record.isClosed()) continue;
    ++summary.closedCount;
    summary.totalProfit += record.profit;
    if (record.profit > 0) ++summary.winCount;
  }
  if (summary.closedCount > 0) summary.winRate = double(summary.winCount) / summary.closedCount * 100;
  return summary;
}

}  // namespace kw

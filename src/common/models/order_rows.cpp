/*
 * Derives identity keys, amounts, times and profit figures from neutral order and position rows.
 * Orders have three kinds of key: resolveOrderKey and hasOrderKey share the segments of
 * orderKeyParts, openOrderKey combines the row's ids with side and type, and lifecycleKeys gives a
 * key per identifier. All three turn to resolveOrderGroupKey for OKX rows, so a change there moves
 * every one of them. The pending cue keys build on positionKey and openOrderKey. The only state
 * that changes between calls is the counter behind newTpSlGroupId; applyPriceToPosition writes
 * into the row it is given.
 */
#include "common/models/order_rows.h"

#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "foundation/literal_key.h"
#include "common/models/order_row_keys.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <initializer_list>

namespace kw {

namespace {

using namespace order_keys;

// The first non-empty id ends the search, so reordering this list changes the key of a row that
// carries several ids.
const std::array<const Key*, 4> kOrderIdKeys{&kOrderId, &kClientOrderId, &kAlgoId, &kClientAlgoId};

// A field of spaces counts as missing, and the next key is tried.
QString firstNonEmpty(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QString text = OrderRows::text(row.value(literalKey(key))).trimmed();
    if (!text.isEmpty()) return text;
  }
  return {};
}

// The exchange's instId stands last, so the break drops just that name. Position keys leave it
// out: a position row with nothing but instId has no symbol and therefore no key.
QString rowSymbol(const Value& row, bool withInstId) {
  for (const char* key : {"symbol", "rawSymbol", "instId"}) {
    if (!withInstId && QLatin1String(key) == QLatin1String("instId")) break;
    const QString text = OrderRows::text(row.value(literalKey(key)));
    if (!text.isEmpty()) return GeneralUtils::normalizeSymbolPair(text);
  }
  return {};
}

// What lifecycleKeys reads, by keys made once: the lists build the keys of
// every row a replacement holds.
const Key kRawSymbol{"rawSymbol"};
const Key kInstId{"instId"};
const Key kOrdId{"ordId"};
const Key kClOrdId{"clOrdId"};
const Key kAlgoClOrdId{"algoClOrdId"};

// The result is trimmed, so lifecycleKeys can compare two ids without padding making them differ.
QString firstNonEmptyOf(const Value& row, std::initializer_list<const Key*> keys) {
  for (const Key* key : keys) {
    QString text = OrderRows::text(row.get(*key)).trimmed();
    if (!text.isEmpty()) return text;
  }
  return {};
}

QString cueSuffix(bool isTakeProfit) { return isTakeProfit ? QStringLiteral("TP") : QStringLiteral("SL"); }

}  // namespace

// Empty parts keep their separator, so later parts cannot shift: positionSide "both", side "buy",
// no mode and platform "okx" give the symbol followed by "|BUY||OKX".
QString OrderRows::positionKey(const Value& row) {
  const QString symbol = rowSymbol(row, false);
  if (symbol.isEmpty()) return {};
  QString side = upperText(row.value(QStringLiteral("positionSide")));
  // BOTH and NET name no direction, so the row's side has to supply it.
  if (side.isEmpty() || side == QLatin1String("BOTH") || side == QLatin1String("NET")) {
    side = upperText(row.value(QStringLiteral("side")));
  }
  const QString mode = firstNonEmpty(row, {"productType", "mode"}).toUpper();
  // Same-symbol positions of two exchanges under one account stay apart.
  return symbol + u'|' + side + u'|' + mode + u'|' + upperText(row.value(QStringLiteral("platform")));
}

QString OrderRows::pendingPositionCueKey(const QString& accountKey, bool isTakeProfit, const Value& row) {
  const QString key = positionKey(row);
  if (key.isEmpty() || accountKey.isEmpty()) return {};
  return accountKey + QStringLiteral("::") + key + QStringLiteral("::") + cueSuffix(isTakeProfit);
}

// Side and type are part of this key, so a row whose type changes gets a different one;
// lifecycleKeys is the way to follow an order through such a change.
QString OrderRows::openOrderKey(const QString& accountKey, const Value& row) {
  const QString symbol = rowSymbol(row, true);
  const QString platform = upperText(row.value(QStringLiteral("platform")));
  const QString side = upperText(row.value(QStringLiteral("side")));
  const QString type = upperText(row.value(QStringLiteral("type")));
  const QString group = resolveOrderGroupKey(row);
  // An OKX row with a group is keyed by it and its ids are left out, so rows of one group with
  // equal side and type share a key. The extra "gk" segment keeps a group apart from an id of the
  // same text.
  if (platform == QLatin1String("OKX") && !group.isEmpty()) {
    return QStringList{accountKey, platform, symbol, QStringLiteral("gk"), group, side, type}.join(QStringLiteral("::"));
  }
  static const Key idKeys[] = {Key("orderId"), Key("clientOrderId"), Key("algoId"), Key("clientAlgoId"),
                               Key("ordId"),   Key("clOrdId"),       Key("algoClOrdId")};
  QStringList ids;
  for (const Key& key : idKeys) {
    const QString id = text(row.get(key)).trimmed();
    // The same id under two fields counts once. With the sort below, the key does not depend on
    // which field held which id: orderId "9" and algoId "12" give "12|9", since the order is that
    // of text, not of numbers.
    if (!id.isEmpty() && !ids.contains(id)) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  return QStringList{accountKey, platform, symbol, ids.join(u'|'), side, type}.join(QStringLiteral("::"));
}

// No check for empty parts is needed, unlike in pendingPositionCueKey, because openOrderKey always
// returns at least its separators.
QString OrderRows::pendingOrderCueKey(const QString& accountKey, bool isTakeProfit, const Value& row) {
  return openOrderKey(accountKey, row) + QStringLiteral("::") + cueSuffix(isTakeProfit);
}

QStringList OrderRows::lifecycleKeys(const QString& accountKey, const Value& row) {
  QString symbol;
  for (const Key* key : {&kSymbol, &kRawSymbol, &kInstId}) {
    const QString text = OrderRows::text(row.get(*key));
    if (text.isEmpty()) continue;
    symbol = GeneralUtils::normalizeSymbolPair(text);
    break;
  }
  const QString platform = upperText(row.get(kPlatform));
  if (accountKey.isEmpty() || symbol.isEmpty() || platform.isEmpty()) return {};
  // An id names the order whatever side or type a row of it shows: a
  // triggered stop comes back as a market order.
  QStringList keys;
  const QString prefix = accountKey + QLatin1String("::") + platform + QLatin1String("::") + symbol + QLatin1String("::");
  // The label keeps kinds of identifier apart: order id "7" and algo id "7" of two orders give
  // different keys. Empty values add nothing, which lets the last step see whether the row had any
  // identifier.
  const auto add = [&](QLatin1String label, const QString& value) {
    if (!value.isEmpty()) keys.push_back(prefix + label + QLatin1String("::") + value);
  };
  // A conditional row repeats its algo ids as order ids: they stay algo ids,
  // so the order a trigger places (which may reuse the client id) is
  // another order.
  const QString algoId = firstNonEmptyOf(row, {&kAlgoId});
  const QString clientAlgoId = firstNonEmptyOf(row, {&kClientAlgoId, &kAlgoClOrdId});
  // With orderId "5" and algoId "5" only the "aid" key is made; with orderId "7" and algoId "5"
  // both are. When both are empty they are equal too, and nothing is added.
  if (const QString id = firstNonEmptyOf(row, {&kOrderId, &kOrdId}); id != algoId) add(QLatin1String("oid"), id);
  if (const QString id = firstNonEmptyOf(row, {&kClientOrderId, &kClOrdId}); id != clientAlgoId) {
    add(QLatin1String("cid"), id);
  }
  add(QLatin1String("aid"), algoId);
  add(QLatin1String("caid"), clientAlgoId);
  // Legs of one OKX group share this key beside their own ids, so a mark under it reaches the
  // whole group.
  if (platform == QLatin1String("OKX")) add(QLatin1String("gk"), resolveOrderGroupKey(row));
  if (keys.isEmpty()) keys.push_back(openOrderKey(accountKey, row));
  return keys;
}

// For 50000 the tolerance is 0.05, so 50000.04 is near and 50000.06 is not. Below 0.01 the fixed
// floor of 1e-8 takes over, which keeps the test usable around zero. NaN is near nothing.
bool OrderRows::isNearDouble(double a, double b) {
  const double diff = std::abs(a - b);
  return diff <= std::max(std::max(std::abs(a), std::abs(b)) * 0.000001, 0.00000001);
}

double OrderRows::toDouble(const Value& value) { return value_readers::asDouble(value); }

double OrderRows::filledQuantity(const Value& row) {
  for (const char* key : {"executedQty", "filledQty"}) {
    // Presence decides, not the value: a row with "executedQty" 0 and "filledQty" 3 has filled 0.
    if (!row.contains(literalKey(key))) continue;
    const double filled = toDouble(row.value(literalKey(key)));
    return std::isfinite(filled) && filled > 0 ? filled : 0;
  }
  return 0;
}

// An order of 1 with 1.2 filled has 0 left, and a quantity that is not finite gives 0 as well.
double OrderRows::unfilledQuantity(double quantity, const Value& row) {
  const double rest = quantity - filledQuantity(row);
  return std::isfinite(rest) && rest > 0 ? rest : 0;
}

std::optional<double> OrderRows::parseNumeric(const Value& value) { return value_readers::parseNumeric(value); }

std::optional<double> OrderRows::resolveBalanceAmount(const Value& value, const QString& preferredAsset) {
  if (value.isNull()) return std::nullopt;
  if (value.isNumber() || value.isString()) return parseNumeric(value);
  // The first key that is not null decides: if its text holds no number the amount is 0, and the
  // later keys are not tried. "total" counts for list members, not for a single map.
  const auto amountOf = [](const Value& map, bool withTotal) {
    for (const char* key : {"amount", "balance", "total"}) {
      if (!withTotal && QLatin1String(key) == QLatin1String("total")) break;
      const Value v = map.value(literalKey(key));
      if (!v.isNull()) return parseNumeric(v).value_or(0.0);
    }
    return 0.0;
  };
  if (value.isMap()) {
    const double amount = amountOf(value, false);
    // A map with no positive amount gives no value, whereas a plain number or text above is
    // returned as parsed, zero and negatives included.
    return amount > 0 ? std::optional(amount) : std::nullopt;
  }
  if (!value.isList()) return std::nullopt;
  const QString preferred = preferredAsset.trimmed().toUpper();
  std::optional<double> firstPositive;
  for (const Value& item : value.asList()) {
    if (!item.isMap()) continue;
    const double amount = amountOf(item, true);
    // Written as a negated comparison so that NaN is skipped along with zero and negatives.
    if (!(amount > 0)) continue;
    if (!preferred.isEmpty() && firstNonEmpty(item, {"asset", "symbol", "currency"}).toUpper() == preferred) return amount;
    // The loop goes on after the first positive amount, because the preferred asset may come
    // later: from USDC 5 and USDT 10, "usdt" gives 10 and "BTC" gives 5.
    if (!firstPositive) firstPositive = amount;
  }
  return firstPositive;
}

// The quantity is first brought to base units, then the price figures are worked out from it. The
// early returns for an unknown contract size come before the first insert, so such a row keeps all
// its figures, even its old "currentPrice".
void OrderRows::applyPriceToPosition(Value& row, double price) {
  double qty = toDouble(row.value(QStringLiteral("qty")));
  // A row that counts contracts carries the base units of one; where that is
  // unknown (0) or no base amount (coin-margined), the exchange's own
  // figures stand.
  if (const Value* contract = row.find(QStringLiteral("contractValue"))) {
    const double units = toDouble(*contract);
    if (!(units > 0)) return;
    // Three contracts of 0.01 make a quantity of 0.03.
    qty *= units;
  } else if (const Value* htxContracts = row.find(QStringLiteral("htxQuantityInContract"));
             htxContracts && htxContracts->isBool() && htxContracts->toBool()) {
    // HTX rows in whole contracts carry the contract's size when it is known.
    const double units = toDouble(row.value(QStringLiteral("htxContractSize")));
    if (!(units > 0)) return;
    qty *= units;
  }
  const double avg = toDouble(row.value(QStringLiteral("openAvgPrice")));
  row.insert(QStringLiteral("currentPrice"), price);
  // With no quantity the new price and a zero notional are written, while "unrealizedPnl" and
  // "pnlRatio" keep what they held.
  if (!(qty > 0)) {
    row.insert(QStringLiteral("notional"), 0.0);
    return;
  }
  // The direction comes from "side" alone; whatever is not SELL counts as long.
  const bool isShort = text(row.value(QStringLiteral("side"))).toUpper() == QLatin1String("SELL");
  // A short of 2 opened at 100 earns (90 - 100) * 2 * -1 = 20 at a price of 90.
  const double pnl = (price - avg) * qty * (isShort ? -1.0 : 1.0);
  row.insert(QStringLiteral("unrealizedPnl"), pnl);
  row.insert(QStringLiteral("notional"), price * qty);
  const double margin = toDouble(row.value(QStringLiteral("margin")));
  // That profit of 20 is 50 percent of a margin of 40; without a margin the cost is 100 * 2 = 200
  // and the ratio 10 percent. With neither, the ratio is 0 rather than a division by zero.
  const double cost = margin > 0 ? margin : avg > 0 ? avg * qty : 0.0;
  row.insert(QStringLiteral("pnlRatio"), cost > 0 ? pnl / cost * 100 : 0.0);
}

QString OrderRows::text(const Value& value) { return value_readers::valueText(value); }

bool OrderRows::isOfAccount(const Value& row, const QString& accountKey) {
  const Value& account = row.get(kAccountKey);
  // A string key is compared in place, which spares making a text for each row when a long list is
  // searched.
  return account.isString() ? account.stringRef() == accountKey : text(account) == accountKey;
}

QString OrderRows::firstText(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    QString found = text(row.value(literalKey(key))).trimmed();
    if (!found.isEmpty()) return found;
  }
  return {};
}

QString OrderRows::upperText(const Value& value) { return text(value).trimmed().toUpper(); }

// Numbers and texts differ here: the number 2 is true, but the text "2" is not, as only three
// words are accepted.
bool OrderRows::isTruthyFlag(const Value& value) {
  if (value.isBool()) return value.toBool();
  if (value.isNumber()) return value.toDouble() != 0;
  if (value.isNull()) return false;
  const QString text = upperText(value);
  return text == QLatin1String("TRUE") || text == QLatin1String("1") || text == QLatin1String("YES");
}

ValueList OrderRows::decorateOrders(const ValueList& rows, const QString& accountKey, const QString& accountLabel,
                                    const QString& platform) {
  ValueList out;
  out.reserve(rows.size());
  for (const Value& row : rows) {
    // The inserts go to a copy, so the caller's rows keep their own account fields.
    Value copy = row.shallowCopy();
    copy.insert(QStringLiteral("platform"), platform);
    copy.insert(QStringLiteral("accountKey"), accountKey);
    copy.insert(QStringLiteral("account"), accountLabel);
    copy.insert(QStringLiteral("accountName"), accountLabel);
    out.push_back(std::move(copy));
  }
  return out;
}

ValueList OrderRows::filterHistoryOrders(const ValueList& rows) {
  ValueList out;
  for (const Value& row : rows) {
    // A row without a status is kept.
    if (text(row.value(QStringLiteral("status"))).toUpper() != QLatin1String("NEW")) out.push_back(row);
  }
  return out;
}

qint64 OrderRows::updateTimeValue(const Value& row) {
  for (const Key* key : {&kUpdateTime, &kUTime}) {
    const Value& value = row.get(*key);
    // The first field that is not null settles the result, whatever it parses to; a later field
    // does not step in.
    if (!value.isNull()) return value_readers::parseTimeToInt(value);
  }
  return 0;
}

qint64 OrderRows::resolveTimeValue(const Value& row) {
  static const std::array<const Key*, 8> keys{&kOpenTime,  &kTime,       &kUTime,        &kUpdateTime,
                                              &kCTime,     &kCreateTime, &kCreatedTime, &kTimestamp};
  for (const Key* key : keys) {
    const Value& value = row.get(*key);
    if (!value.isNull()) return value_readers::parseTimeToInt(value);
  }
  return 0;
}

ValueList OrderRows::groupedOrdersOf(const Value& row) {
  const Value grouped = row.value(QStringLiteral("groupedOrders"));
  ValueList out;
  if (!grouped.isList()) return out;
  for (const Value& member : grouped.asList()) {
    if (member.isMap()) out.push_back(member.shallowCopy());
  }
  return out;
}

// Each row's time is worked out once and sorted with its index, instead of being parsed again in
// every comparison. Rows without a time count as 0 and so come after all rows with a positive one.
ValueList OrderRows::sortByTimeDesc(const ValueList& rows) {
  if (rows.size() < 2) return rows;
  std::vector<std::pair<qint64, size_t>> order;
  order.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) order.emplace_back(resolveTimeValue(rows[i]), i);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  ValueList out;
  out.reserve(rows.size());
  for (const auto& [time, index] : order) out.push_back(rows[index]);
  return out;
}

// The segments stay apart so that hasOrderKey can compare them without joining. The symbol is only
// trimmed and upper-cased, not normalised as in openOrderKey, so the two kinds of key are not
// interchangeable.
OrderRows::OrderKeyParts OrderRows::orderKeyParts(const Value& row) {
  QString symbol = text(row.get(kSymbol)).trimmed().toUpper();
  for (const Key* key : kOrderIdKeys) {
    QString id = text(row.get(*key)).trimmed();
    if (!id.isEmpty()) return {std::move(symbol), QLatin1String("|"), std::move(id)};
  }
  if (upperText(row.get(kPlatform)) == QLatin1String("OKX")) {
    QString group = resolveOrderGroupKey(row);
    if (!group.isEmpty()) return {std::move(symbol), QLatin1String("|group:"), std::move(group)};
  }
  // Without an id or group the key is the bare symbol, and all such rows of one symbol share it.
  return {std::move(symbol), QLatin1String(""), QString()};
}

QString OrderRows::resolveOrderKey(const Value& row) {
  const OrderKeyParts parts = orderKeyParts(row);
  return parts.symbol + parts.separator + parts.tail;
}

bool OrderRows::hasOrderKey(const Value& row, QStringView key) {
  const OrderKeyParts parts = orderKeyParts(row);
  const qsizetype symbol = parts.symbol.size();
  const qsizetype separator = parts.separator.size();
  // The length test must come first: it ensures that the slices after it lie within the key. For
  // "BTCUSDT|42" the lengths are 7 + 1 + 2 = 10.
  return key.size() == symbol + separator + parts.tail.size() && key.first(symbol) == parts.symbol &&
         key.sliced(symbol, separator) == parts.separator && key.sliced(symbol + separator) == parts.tail;
}

// Expects a literal already in upper case: the row's letters are folded and the literal's are not,
// so a lower-case letter in it matches no ASCII text.
bool OrderRows::upperTextIs(const Value& value, QLatin1String upper) {
  if (!value.isString()) return upperText(value) == upper;
  const QStringView text = QStringView(value.stringRef()).trimmed();
  if (text.size() != upper.size()) {
    // Only a text beyond ASCII can change its length when upper-cased.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    return !ascii && upperText(value) == upper;
  }
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    // Beyond ASCII, upper-casing is more than shifting a letter, so the full conversion decides
    // from here.
    if (c >= 0x80) return upperText(value) == upper;
    const char16_t folded = c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
    if (folded != char16_t(static_cast<unsigned char>(upper[i].toLatin1()))) return false;
  }
  return true;
}

QString OrderRows::newTpSlGroupId(qint64 nowMs) {
  static std::atomic<quint32> sequence{0};
  // At time 1295 the first id of a run is "jv_otsl_zz_0". The atomic count separates ids made in
  // the same millisecond, on several threads too; it starts again at 0 with each run, where the
  // time tells them apart.
  return QStringLiteral("jv_otsl_%1_%2").arg(QString::number(nowMs, 36), QString::number(sequence.fetch_add(1), 36));
}

// An explicit group key wins. Otherwise one client id is examined, the algo one first;
// clientOrderId is read only when that is blank, not when it merely yields no group.
QString OrderRows::resolveOrderGroupKey(const Value& row) {
  const QString groupKey = text(row.value(QStringLiteral("groupKey"))).trimmed();
  if (!groupKey.isEmpty()) return groupKey;
  QString id = text(row.value(QStringLiteral("clientAlgoId"))).trimmed();
  if (id.isEmpty()) id = text(row.value(QStringLiteral("clientOrderId"))).trimmed();
  if (id.isEmpty()) return {};
  if (id.startsWith(QLatin1String("jv_otsl_"))) {
    // Cutting at the last underscore takes off the leg's suffix: "jv_otsl_zz_0_tp" and
    // "jv_otsl_zz_0_sl" both give "jv_otsl_zz_0". An id passed here must carry such a suffix, as a
    // bare group id would lose its count.
    const qsizetype last = id.lastIndexOf(u'_');
    return last > 0 ? id.left(last) : QString();
  }
  const QString upper = id.toUpper();
  if (upper.contains(QLatin1String("OTOCO")) || upper.contains(QLatin1String("OCO"))) {
    static const QRegularExpression trailingNumber(QStringLiteral("_(\\d+)$"));
    // "myOco_1" and "myOco_2" both become "myOco". The match ignores case, but the id keeps its
    // own; without a trailing number the whole id is the group.
    return id.remove(trailingNumber);
  }
  return {};
}

}  // namespace kw

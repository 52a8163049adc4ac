#pragma once

#include "foundation/value.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

// Pure functions over the neutral order and position rows: string-keyed maps
// with one vocabulary for every exchange ("symbol", "orderId", "qty",
// "accountKey", ...). None changes its input or fails.
namespace kw {

class OrderRows {
 public:
  // Copies with "platform", "accountKey", "account" and "accountName" set,
  // earlier values overwritten.
  static ValueList decorateOrders(const ValueList& rows, const QString& accountKey, const QString& accountLabel,
                                  const QString& platform);
  // Without the rows whose upper-cased status is "NEW": a waiting order is
  // no history.
  static ValueList filterHistoryOrders(const ValueList& rows);
  // Newest first by resolveTimeValue; equal times keep their order.
  static ValueList sortByTimeDesc(const ValueList& rows);
  // Copies of the map members of the row's "groupedOrders" (an order
  // list's or leg group's legs); none when it holds no list.
  static ValueList groupedOrdersOf(const Value& row);
  // The first present of "openTime", "time", "uTime", "updateTime", "cTime",
  // "createTime", "createdTime", "timestamp" as epoch ms; 0 for none.
  static qint64 resolveTimeValue(const Value& row);
  // The exchange's time of the order's last change: "updateTime", else
  // "uTime", as epoch ms; 0 for none.
  static qint64 updateTimeValue(const Value& row);
  // Upper-cased symbol, "|" and the first non-empty order id; an OKX row
  // without ids falls back to its group key.
  static QString resolveOrderKey(const Value& row);
  // resolveOrderKey(row) == key, without joining the row's key.
  static bool hasOrderKey(const Value& row, QStringView key);
  // The row's group key, else one derived from its client ids (the system's
  // "jv_otsl_" legs, OCO and OTOCO lists); empty when none.
  static QString resolveOrderGroupKey(const Value& row);
  // A new group of an entry and its take profit and stop loss, unique within
  // the run: "jv_otsl_" and the time and a count in base 36. Its legs and
  // its entry add "_tp", "_sl" and "_main", within every venue's id rule.
  static QString newTpSlGroupId(qint64 nowMs);
  // Position identity: normalised symbol, "|", side (positionSide, else
  // side for one-way), "|", productType or mode, "|", upper-cased platform;
  // empty without a symbol.
  static QString positionKey(const Value& row);
  // Account key, "::", position key, "::", "TP" or "SL"; empty when either
  // key is.
  static QString pendingPositionCueKey(const QString& accountKey, bool isTakeProfit, const Value& row);
  // Account, platform, symbol, the sorted ids (an OKX group instead), side
  // and type joined by "::"; never empty.
  static QString openOrderKey(const QString& accountKey, const Value& row);
  static QString pendingOrderCueKey(const QString& accountKey, bool isTakeProfit, const Value& row);
  // One key per identifier the row carries (account, platform, symbol and
  // the id, never side or type), so a mark under any of them matches a later
  // row sharing one; a row without ids has its open-order key. Empty without
  // account, symbol or platform.
  static QStringList lifecycleKeys(const QString& accountKey, const Value& row);
  // Within a millionth of the larger price, at least 1e-8.
  static bool isNearDouble(double a, double b);

  // A number, or text that reads wholly as one; else 0.
  static double toDouble(const Value& value);
  // What an order row has filled: its "executedQty", else its "filledQty"
  // (the first of them it carries); 0 when that is no number or below 0.
  static double filledQuantity(const Value& row);
  // The part of `quantity` the order row has not filled yet, never below 0.
  static double unfilledQuantity(double quantity, const Value& row);
  // The first number run of a value's text, with its fraction and exponent
  // ("1e-5", "1234.5 USDT"); none when there is none.
  static std::optional<double> parseNumeric(const Value& value);
  // A balance as a number, a text, a {"asset","amount"} map or a list of
  // them; from a list the preferred asset's positive amount, else the first
  // positive one.
  static std::optional<double> resolveBalanceAmount(const Value& value, const QString& preferredAsset = {});
  // Sets "currentPrice", "unrealizedPnl", "notional" and "pnlRatio" (a
  // percentage of the margin, else of the cost) of a position row in place.
  // A row with "contractValue" counts "qty" in contracts of that many base
  // units, as does an HTX row in contracts with its "htxContractSize"; one
  // whose contract value or size is not above 0 is left as it is.
  static void applyPriceToPosition(Value& row, double price);

  // The text of an identifier or label: null gives "", numbers their text.
  static QString text(const Value& value);
  // text(row's "accountKey") == accountKey.
  static bool isOfAccount(const Value& row, const QString& accountKey);
  // The first of the keys whose text is not blank, trimmed; "" when none.
  static QString firstText(const Value& row, std::initializer_list<const char*> keys);
  // Trimmed, upper-cased text, for platform, side, type, status comparisons.
  static QString upperText(const Value& value);
  // upperText(value) == upper for an upper-case ASCII literal; an ASCII text
  // is compared where it lies.
  static bool upperTextIs(const Value& value, QLatin1String upper);
  // A flag written by this program: the boolean true only.
  static bool isTrue(const Value& value) { return value.isBool() && value.toBool(); }
  // A control flag of a row: the boolean true or the text "true".
  static bool isTrueFlag(const Value& value) {
    if (value.isBool()) return value.toBool();
    return value.isString() && value.stringRef().trimmed().toLower() == QLatin1String("true");
  }
  // A flag of an order's extra or a local row mark, however written: a
  // boolean, a non-zero number, or "true", "1", "yes" in any case.
  static bool isTruthyFlag(const Value& value);

 private:
  // The segments resolveOrderKey joins.
  struct OrderKeyParts {
    QString symbol;
    QLatin1String separator;
    QString tail;
  };
  static OrderKeyParts orderKeyParts(const Value& row);
};

}  // namespace kw

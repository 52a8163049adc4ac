#pragma once

#include "foundation/value.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kw {

// Symbol normalisation, error bodies, rounding and display of numbers,
// timestamps and interval names.
class GeneralUtils {
 public:
  // btc-usdt-swap and BTC-USDT give BTCUSDT; an underscore stays.
  static QString normalizeSymbolPair(const Value& symbol);
  // Perpetual unless the symbol contains "_".
  static bool resolveIsPerpetual(const Value& symbol);
  // JSON text decoded (the text itself when it is not JSON or is null);
  // bytes read as strict UTF-8 first (kw::Error when they are not); other
  // values unchanged.
  static Value decodeErrorBody(const Value& body);
  static Value decodeErrorBody(const QByteArray& body);

  // Rounded half away from zero (or floored) to `digits` decimals; negative
  // digits round to tens, hundreds, ... Without digits: 8, or 4 when
  // `symbol`'s market-list row is quoted in USDT.
  static double formatDecimal(double value, std::optional<int> digits = {}, bool round = true,
                              const QString& symbol = {});
  // Grouped display text with `digits` decimals (4 by default); `symbol`
  // does not change that default.
  static QString formatDecimalText(const Value& value, std::optional<int> digits = {}, bool padZero = true,
                                   bool round = true, const QString& symbol = {});
  // Grouped, at most 3 decimals.
  static QString formatNumber(double value);
  // Seconds (10 digits), milliseconds or ISO-8601 date-time text (local
  // time without an offset) in the user's time zone and date format; "" for
  // absent, zero, negative or unreadable values.
  static QString formatTimestamp(const Value& value,
                                 const QString& format = QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  // "4h" gives "H4" from the data source's interval list; unknown codes come back.
  static QString getIntervalName(const QString& interval);
};

}  // namespace kw

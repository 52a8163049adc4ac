#include "common/utils/general_utils.h"

#include "common/utils/number_format_utils.h"
#include "common/utils/time_format_utils.h"
#include "common/utils/time_zone_utils.h"
#include "common/utils/trade_platform.h"
#include "common/utils/utility_service_bridge.h"
#include "common/utils/value_readers.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/number_format.h"

#include <QStringDecoder>

#include <cmath>

namespace kw {
namespace {

QString textOf(const Value& value) {
  if (value.isNull()) return {};
  if (value.isString()) return value.stringRef();
  if (value.isInt()) return num::formatInt(value.toInt());
  if (value.isReal()) return num::formatDouble(value.toDouble());
  return value.debugString();
}

}  // namespace

QString GeneralUtils::normalizeSymbolPair(const Value& symbol) {
  QString text = textOf(symbol);
  if (text.isEmpty()) return {};
  text = text.toUpper().trimmed();
  // Upper-cased already, so the suffix of any case reads "-SWAP" here.
  if (text.endsWith(QLatin1String("-SWAP"))) text.chop(5);
  text.remove(u'-');
  return text;
}

bool GeneralUtils::resolveIsPerpetual(const Value& symbol) { return !textOf(symbol).toUpper().contains(u'_'); }

Value GeneralUtils::decodeErrorBody(const QByteArray& body) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  QString text = decoder.decode(body);
  if (decoder.hasError()) throw Error(QStringLiteral("The error body is not valid UTF-8"));
  return decodeErrorBody(Value(std::move(text)));
}

Value GeneralUtils::decodeErrorBody(const Value& body) {
  if (body.isNull() || !body.isString()) return body;
  const json::ParseResult parsed = json::parseText(body.stringRef());
  if (!parsed.ok() || parsed.value.isNull()) return body;
  return parsed.value;
}

double GeneralUtils::formatDecimal(double value, std::optional<int> digits, bool round, const QString& symbol) {
  int decimals = 8;
  if (digits) {
    decimals = *digits;
  } else if (!symbol.isEmpty()) {
    const auto row = UtilityServiceBridge::findMarketSymbol(symbol);
    decimals = row && row->suffix == QStringLiteral("USDT") ? 4 : 8;
  }
  const double factor = std::pow(10.0, decimals);
  const double scaled = value * factor;
  // std::round rounds halves away from zero.
  return (round ? std::round(scaled) : std::floor(scaled)) / factor;
}

QString GeneralUtils::formatDecimalText(const Value& value, std::optional<int> digits, bool padZero, bool round,
                                        const QString& symbol) {
  (void)symbol;  // the default stays 4 decimals whatever the symbol
  double number = 0.0;
  if (value.isNumber()) {
    number = value.toDouble();
  } else if (value.isString()) {
    number = num::tryParseDouble(value.stringRef()).value_or(0.0);
  }
  const int decimals = digits.value_or(4);
  const double rounded = formatDecimal(number, decimals, round);
  return NumberFormatUtils::formatThousands(rounded, decimals, {}, !padZero);
}

QString GeneralUtils::formatNumber(double value) { return NumberFormatUtils::formatThousands(value, 3); }

QString GeneralUtils::formatTimestamp(const Value& value, const QString& format) {
  qint64 stamp = 0;
  if (value.isInt()) {
    stamp = value.toInt();
  } else if (value.isReal()) {
    const double d = std::trunc(value.toDouble());
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return {};
    stamp = static_cast<qint64>(d);
  } else if (value.isString()) {
    // Integer text, or an ISO-8601 date and time as the rows carry them.
    const QString text = value.stringRef().trimmed();
    stamp = value_readers::toInt(value).value_or(value_readers::isoDateTimeMs(text));
  } else {
    return {};
  }
  if (stamp <= 0) return {};
  if (QString::number(stamp).size() == 10) stamp *= 1000;
  const QString zone = UtilityServiceBridge::timeZoneId().value_or(AppTimeZoneUtils::kDefaultId);
  const QString formatId = UtilityServiceBridge::timeFormatId().value_or(AppTimeFormatUtils::kDefaultId);
  return AppTimeFormatUtils::formatTimestamp(stamp, format, formatId, zone);
}

QString GeneralUtils::getIntervalName(const QString& interval) {
  const QString source = TradePlatform::dataSourceSetting();
  const Value rows = TradePlatform::platformRows();
  for (const Value& row : rows.asList()) {
    if (row.value(QStringLiteral("name")).toString() != source) continue;
    const Value list = row.value(QStringLiteral("interval"));
    if (!list.isList()) return interval;
    for (const Value& entry : list.asList()) {
      if (!entry.isMap() || !entry.contains(QStringLiteral("value"))) continue;
      const Value code = entry.value(QStringLiteral("value"));
      if (code.isNull() || textOf(code) != interval) continue;
      const Value name = entry.value(QStringLiteral("name"));
      return name.isNull() ? textOf(code) : textOf(name);
    }
    return interval;
  }
  return interval;
}

}  // namespace kw

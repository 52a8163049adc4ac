#include "exchanges/shared/arg_channel_candles.h"

namespace kw::market_frames {

std::optional<KlineUpdate> argChannelKline(const Value& frame, const QString&) {
  if (!frame.isMap()) return std::nullopt;
  const Value arg = mapOrNull(frame.value(QStringLiteral("arg")), QStringLiteral("arg"));
  const QString channel = readText(arg.value(QStringLiteral("channel")));
  if (!channel.startsWith(QStringLiteral("candle"), Qt::CaseInsensitive)) return std::nullopt;
  const QString symbol = normalized(readText(arg.value(QStringLiteral("instId"))).toUpper());
  if (symbol.isEmpty()) return std::nullopt;
  const QString interval = normalizeBitgetWsInterval(channel);
  if (interval.isEmpty()) return std::nullopt;
  const Value data = listOrNull(frame.value(QStringLiteral("data")), QStringLiteral("data"));
  if (data.size() == 0) return std::nullopt;
  const Value row = data.asList().back();

  KLineEntity kline;
  std::optional<qint64> openTime;
  if (row.isList()) {
    if (row.size() < 6) return std::nullopt;
    openTime = readInteger(row.at(0));
    kline = {orZero(readNumber(row.at(1))), orZero(readNumber(row.at(2))), orZero(readNumber(row.at(3))),
             orZero(readNumber(row.at(4))), orZero(readNumber(row.at(5))), 0};
  } else if (row.isMap()) {
    openTime = readInteger(firstOf(row, {QStringLiteral("ts"), QStringLiteral("t")}));
    kline = {orZero(readNumber(firstOf(row, {QStringLiteral("open"), QStringLiteral("o")}))),
             orZero(readNumber(firstOf(row, {QStringLiteral("high"), QStringLiteral("h")}))),
             orZero(readNumber(firstOf(row, {QStringLiteral("low"), QStringLiteral("l")}))),
             orZero(readNumber(firstOf(row, {QStringLiteral("close"), QStringLiteral("c")}))),
             orZero(readNumber(firstOf(row, {QStringLiteral("volume"), QStringLiteral("v")}))),
             0};
  } else {
    return std::nullopt;
  }
  if (!openTime || *openTime < 1) return std::nullopt;
  kline.timestamp = *openTime;
  return KlineUpdate{{symbol, interval, kline}, false};
}

QString normalizeBitgetWsInterval(const QString& channel) {
  QStringView rest(channel);
  if (rest.startsWith(u"candle", Qt::CaseInsensitive)) rest = rest.sliced(6);
  // OKX writes hours, days and weeks in capitals, Bitget in both; "1m" is
  // a minute, "1M" a month.
  static constexpr IntervalName names[] = {
      {u"1m", u"1m"}, {u"3m", u"3m"}, {u"5m", u"5m"},   {u"15", u"15m"},  {u"15m", u"15m"}, {u"30m", u"30m"},
      {u"1H", u"1h"}, {u"1h", u"1h"}, {u"2H", u"2h"},   {u"2h", u"2h"},   {u"4H", u"4h"},   {u"4h", u"4h"},
      {u"6H", u"6h"}, {u"6h", u"6h"}, {u"12H", u"12h"}, {u"12h", u"12h"}, {u"1D", u"1d"},   {u"1d", u"1d"},
      {u"3D", u"3d"}, {u"3d", u"3d"}, {u"1W", u"1w"},   {u"1w", u"1w"},   {u"1M", u"1M"}};
  return lookUpInterval(names, rest);
}

}  // namespace kw::market_frames

#include "exchanges/bybit/market/bybit_market_rules.h"

#include "common/utils/value_readers.h"
#include "exchanges/bybit/futures/bybit_value_readers.h"

#include <QHash>
#include <QSet>

namespace kw::bybit {

namespace {

const QString kSpot = QStringLiteral("spot");
const QString kLinear = QStringLiteral("linear");
const QString kInverse = QStringLiteral("inverse");

QString upperSymbol(const QString& symbol) { return symbol.trimmed().toUpper(); }

// The first of two keys that is present and not null.
Value firstPresent(const Value& raw, const QString& first, const QString& second) {
  const Value value = raw.value(first);
  return value.isNull() ? raw.value(second) : value;
}

}  // namespace

std::optional<QString> intervalCode(const QString& interval) {
  static const QHash<QString, QString> codes{
      {QStringLiteral("1m"), QStringLiteral("1")},   {QStringLiteral("3m"), QStringLiteral("3")},
      {QStringLiteral("5m"), QStringLiteral("5")},   {QStringLiteral("15m"), QStringLiteral("15")},
      {QStringLiteral("30m"), QStringLiteral("30")}, {QStringLiteral("1h"), QStringLiteral("60")},
      {QStringLiteral("2h"), QStringLiteral("120")}, {QStringLiteral("4h"), QStringLiteral("240")},
      {QStringLiteral("6h"), QStringLiteral("360")}, {QStringLiteral("12h"), QStringLiteral("720")},
      {QStringLiteral("1d"), QStringLiteral("D")},   {QStringLiteral("1w"), QStringLiteral("W")},
      {QStringLiteral("1M"), QStringLiteral("M")}};
  const auto found = codes.constFind(interval);
  if (found == codes.constEnd()) return std::nullopt;
  return *found;
}

QString klineCategory(const QString& contractType, const QString& symbol, const QString& marketType) {
  if (marketType == QLatin1String("Spot")) return kSpot;
  const QString contract = contractType.trimmed().toUpper();
  if (contract.contains(QLatin1String("COIN"))) return kInverse;
  if (contract.contains(QLatin1String("USDT"))) return kLinear;
  if (!contract.contains(QLatin1String("USDC")) && upperSymbol(symbol).endsWith(QLatin1String("USD"))) return kInverse;
  return kLinear;
}

QString tickerMode(const QString& category, const QString& symbol) {
  if (category == kSpot) return {};
  if (symbol.endsWith(QLatin1String("USDT"))) return QStringLiteral("USDT");
  if (symbol.endsWith(QLatin1String("USDC"))) return QStringLiteral("USDC");
  if (category == kInverse) return QStringLiteral("COIN");
  return {};
}

double tickerPercent(const Value& raw) {
  const double fraction = toDouble(raw.value(QStringLiteral("price24hPcnt")));
  if (fraction != 0) return fraction * 100;
  const double previous = toDouble(raw.value(QStringLiteral("prevPrice24h")));
  if (!(previous > 0)) return 0;
  return (toDouble(raw.value(QStringLiteral("lastPrice"))) - previous) / previous * 100;
}

std::optional<Value> normalizeTicker(const Value& raw, const QString& category) {
  const QString symbol = upperSymbol(value_readers::valueText(raw.value(QStringLiteral("symbol"))));
  if (symbol.isEmpty()) return std::nullopt;
  return Value::object(
      {{QStringLiteral("symbol"), symbol},
       {QStringLiteral("mode"), tickerMode(category, symbol)},
       {QStringLiteral("priceChangePercent"), tickerPercent(raw)},
       {QStringLiteral("highPrice"),
        toDouble(firstPresent(raw, QStringLiteral("highPrice24h"), QStringLiteral("highPrice")))},
       {QStringLiteral("lowPrice"),
        toDouble(firstPresent(raw, QStringLiteral("lowPrice24h"), QStringLiteral("lowPrice")))},
       {QStringLiteral("volume"), toDouble(firstPresent(raw, QStringLiteral("volume24h"), QStringLiteral("volume")))},
       {QStringLiteral("quoteVolume"),
        toDouble(firstPresent(raw, QStringLiteral("turnover24h"), QStringLiteral("quoteVolume")))},
       {QStringLiteral("lastPrice"), toDouble(raw.value(QStringLiteral("lastPrice")))}});
}

QStringList uniqueSymbols(const QStringList& symbols) {
  QStringList out;
  QSet<QString> seen;
  for (const QString& symbol : symbols) {
    const QString upper = upperSymbol(symbol);
    if (upper.isEmpty() || seen.contains(upper)) continue;
    seen.insert(upper);
    out.append(upper);
  }
  return out;
}

QString klineTopic(const QString& code, const QString& symbol) {
  return QStringLiteral("kline.") + code + QLatin1Char('.') + upperSymbol(symbol);
}

QString tradeTopic(const QString& symbol) { return QStringLiteral("publicTrade.") + upperSymbol(symbol); }

QString depthTopic(const QString& symbol) { return QStringLiteral("orderbook.50.") + upperSymbol(symbol); }

QString tickerTopic(const QString& symbol) { return QStringLiteral("tickers.") + upperSymbol(symbol); }

Value commonFrame(const QString& method, const QString& topic, const std::optional<QString>& id) {
  Value frame =
      Value::object({{QStringLiteral("method"), method}, {QStringLiteral("params"), ValueList{Value(topic)}}});
  if (id) frame.insert(QStringLiteral("id"), *id);
  return frame;
}

Value toBybitFrame(const Value& frame) {
  const QString method = value_readers::valueText(frame.value(QStringLiteral("method"))).trimmed().toUpper();
  const Value params = frame.value(QStringLiteral("params"));
  if (method.isEmpty() || !params.isList() || params.size() == 0) return frame;
  Value out =
      Value::object({{QStringLiteral("op"), method == QLatin1String("UNSUBSCRIBE") ? QStringLiteral("unsubscribe")
                                                                                   : QStringLiteral("subscribe")},
                     {QStringLiteral("args"), params}});
  const Value id = frame.value(QStringLiteral("id"));
  if (!id.isNull()) out.insert(QStringLiteral("req_id"), value_readers::valueText(id));
  return out;
}

Value subscribeFrame(const QStringList& topics) {
  ValueList args;
  args.reserve(static_cast<size_t>(topics.size()));
  for (const QString& topic : topics) args.push_back(Value(topic));
  return Value::object(
      {{QStringLiteral("op"), QStringLiteral("subscribe")}, {QStringLiteral("args"), Value(std::move(args))}});
}

int tickerBatchSize(const QString& socketKey) { return socketKey == QLatin1String("ByBit_market") ? 10 : 50; }

bool isCoinMarginedChartList(const std::vector<Value>& chartSymbols) {
  if (chartSymbols.empty()) return false;
  for (const Value& entry : chartSymbols) {
    if (value_readers::valueText(entry.value(QStringLiteral("mode"))).trimmed().toUpper() != QLatin1String("COIN"))
      return false;
  }
  return true;
}

std::optional<KLineEntity> candleFromRow(const Value& row) {
  if (!row.isList() || row.size() < 6) return std::nullopt;
  const qint64 openTime = toInt(row.at(0));
  if (openTime <= 0) return std::nullopt;
  KLineEntity candle;
  candle.open = toDouble(row.at(1));
  candle.high = toDouble(row.at(2));
  candle.low = toDouble(row.at(3));
  candle.close = toDouble(row.at(4));
  candle.volume = toDouble(row.at(5));
  candle.timestamp = openTime;
  return candle;
}

}  // namespace kw::bybit

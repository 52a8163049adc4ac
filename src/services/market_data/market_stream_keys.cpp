#include "services/market_data/market_stream_keys.h"

#include "common/utils/general_utils.h"

#include <QHash>
#include <QStringList>

#include <utility>

namespace kw::market_streams {
namespace {

const QString kKlineMark = QStringLiteral("@kline_");

// Every frame of the candle socket names a stream, and building a name
// allocates several texts: the few names a socket uses are kept per thread.
// Past this many the memory starts again.
constexpr qsizetype kMaxRemembered = 512;

template <class Key, class Make>
QString remembered(QHash<Key, QString>& memory, const Key& key, Make make) {
  if (const auto it = memory.constFind(key); it != memory.constEnd()) return it.value();
  if (memory.size() >= kMaxRemembered) memory.clear();
  return memory.insert(key, make()).value();
}

QString lowerPair(const QString& symbol) { return GeneralUtils::normalizeSymbolPair(symbol).toLower(); }

}  // namespace

QString intervalKey(const QString& interval) {
  if (interval.endsWith(u'M')) return interval;
  return interval.toLower();
}

QString klineStreamKey(const QString& symbol, const QString& interval) {
  thread_local QHash<std::pair<QString, QString>, QString> keys;
  return remembered(keys, std::pair(symbol, interval),
                    [&] { return lowerPair(symbol) + kKlineMark + intervalKey(interval); });
}

QString aggTradeStreamKey(const QString& symbol) {
  thread_local QHash<QString, QString> keys;
  return remembered(keys, symbol, [&] { return lowerPair(symbol) + QStringLiteral("@aggTrade"); });
}

std::optional<std::pair<QString, QString>> splitKlineStream(const QString& key) {
  const QStringList parts = key.split(kKlineMark);
  if (parts.size() != 2) return std::nullopt;
  return std::make_pair(parts[0], parts[1]);
}

qint64 intervalMilliseconds(const QString& interval) {
  static const std::pair<const char*, qint64> kTable[] = {
      {"1m", 60'000},         {"3m", 180'000},        {"5m", 300'000},        {"15m", 900'000},
      {"30m", 1'800'000},     {"1h", 3'600'000},      {"2h", 7'200'000},      {"4h", 14'400'000},
      {"6h", 21'600'000},     {"8h", 28'800'000},     {"12h", 43'200'000},    {"1d", 86'400'000},
      {"3d", 259'200'000},    {"1w", 604'800'000},
  };
  const QString key = intervalKey(interval);
  for (const auto& [name, ms] : kTable) {
    if (key == QLatin1String(name)) return ms;
  }
  return 0;
}

QString closeKey(const QString& symbol) {
  thread_local QHash<QString, QString> keys;
  return remembered(keys, symbol, [&] { return GeneralUtils::normalizeSymbolPair(symbol); });
}

}  // namespace kw::market_streams

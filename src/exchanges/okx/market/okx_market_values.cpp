#include "exchanges/okx/market/okx_market_values.h"

#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/market/okx_market_frames.h"

#include <utility>

namespace kw::okx {

namespace {

// Tried in this order, so FDUSD wins over USD; OKB, which only the order
// side meets, comes last.
const char* const kQuoteAssets[] = {"USDT", "USDC", "FDUSD", "USD", "BTC", "ETH", "BNB", "OKB"};

const std::pair<const char*, const char*> kBars[] = {
    {"1m", "1m"},   {"3m", "3m"},   {"5m", "5m"},   {"15m", "15m"}, {"30m", "30m"}, {"1h", "1H"},  {"2h", "2H"},
    {"4h", "4H"},   {"6h", "6H"},   {"12h", "12H"}, {"1d", "1D"},   {"3d", "3D"},   {"1w", "1W"},  {"1M", "1M"},
};

QString withSwap(const QString& id, bool spot) {
  if (spot || id.endsWith(QLatin1String("-SWAP"))) return id;
  return id + QStringLiteral("-SWAP");
}

}  // namespace

QString resolveMarketInstId(const QString& symbol, const QString& marketKind) {
  const QString text = symbol.trimmed().toUpper();
  if (text.isEmpty()) return {};
  const bool spot = marketKind == QLatin1String("Spot");
  if (text.contains(QLatin1Char('-'))) return withSwap(text, spot);
  for (const char* quote : kQuoteAssets) {
    const QLatin1String q(quote);
    if (text.size() > q.size() && text.endsWith(q)) {
      return withSwap(text.left(text.size() - q.size()) + QLatin1Char('-') + q, spot);
    }
  }
  return text;
}

std::optional<QString> barOf(const QString& interval) {
  for (const auto& [name, bar] : kBars) {
    if (interval == QLatin1String(name)) return QString::fromLatin1(bar);
  }
  return std::nullopt;
}

std::optional<Value> normalizeTicker(const Value& raw, const QString& instType) {
  if (!raw.isMap()) return std::nullopt;
  const QString instId = value_readers::valueText(raw.get(QStringLiteral("instId"))).trimmed().toUpper();
  if (instId.isEmpty()) return std::nullopt;
  const QString symbol = GeneralUtils::normalizeSymbolPair(Value(instId));
  if (symbol.isEmpty()) return std::nullopt;
  const auto number = [&](const char* key) { return value_readers::asDouble(raw.get(QString::fromLatin1(key))); };
  const double last = number("last");
  const double open = number("open24h");
  const bool swap = instType == QLatin1String("SWAP");
  return Value::object({{QStringLiteral("symbol"), symbol},
                        {QStringLiteral("mode"), swap ? market_frames::resolveOkxTickerMode(instId, instType) : QString()},
                        {QStringLiteral("priceChangePercent"), open > 0 ? (last - open) / open * 100 : 0.0},
                        {QStringLiteral("highPrice"), number("high24h")},
                        {QStringLiteral("lowPrice"), number("low24h")},
                        {QStringLiteral("volume"), number("vol24h")},
                        {QStringLiteral("quoteVolume"), number("volCcy24h")},
                        {QStringLiteral("lastPrice"), last}});
}

std::optional<KLineEntity> candleFromRow(const Value& row) {
  if (!row.isList() || row.size() < 6) return std::nullopt;
  // The cells by reference: a thousand rows of copies add up.
  const ValueList& cells = row.asList();
  const qint64 time = value_readers::toInt(cells[0]).value_or(0);
  if (time <= 0) return std::nullopt;
  const auto number = [&](size_t i) { return value_readers::asDouble(cells[i]); };
  return KLineEntity{number(1), number(2), number(3), number(4), number(5), time};
}

}  // namespace kw::okx

#include "exchanges/bitget/market/hot_bitget_frames.h"

#include "services/market_data/hot_frame_scanner.h"

#include <iterator>

// {"action", "arg": {"instType", "channel": "trade", "instId"}, "data":
// [{"ts", "price", "size", "side", ...}, ...], "ts"} in the plain forms
// Bitget sends, read with the shared scanner.
namespace kw::market_frames {
namespace {

using hot::Span;

// The rule falls back to "S" without "side"; "action" and the push's "ts"
// are read by no rule.
constexpr hot::ArgTradeForm kBitgetTrades{"trade", "price", "size", "ts", "side", true, {"action", "ts"}};

template <class C>
std::optional<AggTradePayload> readTrade(const C* begin, const C* end) {
  hot::ArgTrade<C> trade;
  if (!hot::ArgTradeScanner<C>(begin, end, kBitgetTrades).frame(trade)) return std::nullopt;
  return bitgetTradeUpdate(trade.instId.text().trimmed().toUpper(), trade.price, trade.qty, trade.time, trade.sold);
}

// The keys of a ticker row that the ticker rule reads: the two texts that
// name its symbol, then its numbers (all of every alias the rule tries).
const QString kTickerTexts[] = {QStringLiteral("symbol"), QStringLiteral("instId")};
const QString kTickerNumbers[] = {
    QStringLiteral("lastPr"),     QStringLiteral("last"),         QStringLiteral("close"),
    QStringLiteral("high24h"),    QStringLiteral("high"),         QStringLiteral("low24h"),
    QStringLiteral("low"),        QStringLiteral("baseVolume"),   QStringLiteral("volume"),
    QStringLiteral("vol24h"),     QStringLiteral("quoteVolume"),  QStringLiteral("usdtVolume"),
    QStringLiteral("turnover"),   QStringLiteral("volCcy24h"),    QStringLiteral("change24h"),
    QStringLiteral("chgUTC"),     QStringLiteral("changeUtc24h"), QStringLiteral("priceChangePercent"),
    QStringLiteral("open24h"),    QStringLiteral("open")};

template <class C>
const QString* knownKey(const Span<C>& key, const QString* begin, const QString* end) {
  for (const QString* known = begin; known != end; ++known) {
    if (key.size() != known->size()) continue;
    bool same = true;
    for (qsizetype i = 0; same && i < known->size(); ++i) same = key.begin[i] == known->at(i).unicode();
    if (same) return known;
  }
  return nullptr;
}

enum TickerKey : std::uint32_t { tArg = 1, tData = 2, tChannel = 4, tArgInstId = 8 };

// {"action", "arg": {"channel": "ticker", ...}, "data": [{...}], "ts"},
// the row's keys that the rule reads kept in a small map: texts as texts,
// numbers as the number rule reads them, so the rule gives the ticker.
template <class C>
class BitgetTickerScanner : public hot::Scanner<C> {
  using Base = hot::Scanner<C>;

 public:
  using Base::Base;

  bool frame() {
    const bool read = this->members([&](const Span<C>& key) {
      if (key.is("arg")) return Base::once(seen_, tArg) && arg();
      if (key.is("data")) return Base::once(seen_, tData) && this->take('[') && row() && this->take(']');
      // Scalars no rule reads; any other key may be another rule's.
      if (key.is("action") || key.is("ts")) return this->skipScalar();
      return false;
    });
    return read && this->atEnd() && (seen_ & (tArg | tData | tChannel)) == (tArg | tData | tChannel);
  }

  Value element = Value::map();
  Span<C> argInstId;

 private:
  // Another channel gives up here.
  bool arg() {
    return this->members([&](const Span<C>& key) {
      if (key.is("channel")) {
        Span<C> channel;
        return Base::once(seen_, tChannel) && this->string(channel) && channel.is("ticker");
      }
      if (key.is("instId")) return Base::once(seen_, tArgInstId) && this->string(argInstId);
      return this->skipScalar();
    });
  }

  bool row() {
    return this->members([&](const Span<C>& key) {
      if (const QString* text = knownKey(key, std::begin(kTickerTexts), std::end(kTickerTexts))) {
        Span<C> value;
        return !element.contains(*text) && this->string(value) && (element.insert(*text, value.text()), true);
      }
      if (const QString* number = knownKey(key, std::begin(kTickerNumbers), std::end(kTickerNumbers))) {
        double value = 0;
        return !element.contains(*number) && this->decimal(value) && (element.insert(*number, value), true);
      }
      return this->skipScalar();
    });
  }

  std::uint32_t seen_ = 0;
};

template <class C>
std::optional<SymbolTickerPayload> readTicker(const C* begin, const C* end) {
  BitgetTickerScanner<C> scanner(begin, end);
  if (!scanner.frame()) return std::nullopt;
  return bitgetTickerOf(scanner.element, bitgetArgSymbol(scanner.argInstId.text().trimmed()));
}

}  // namespace

std::optional<SymbolTickerPayload> readHotBitgetTickerFrame(const WebSocketFrame& frame) {
  return hot::readUnits(frame, [](const auto* begin, const auto* end) { return readTicker(begin, end); });
}

std::optional<AggTradePayload> readHotBitgetTradeFrame(const WebSocketFrame& frame) {
  return hot::readUnits(frame, [](const auto* begin, const auto* end) { return readTrade(begin, end); });
}

}  // namespace kw::market_frames

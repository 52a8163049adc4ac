#include "exchanges/bybit/market/hot_bybit_frames.h"

#include "services/market_data/hot_frame_scanner.h"

#include <cstdint>

// {"topic": "publicTrade.<symbol>", "type", "ts", "data": [{"T", "s", "S",
// "v", "p", ...}, ...]} in the plain form Bybit sends, read with the shared
// scanner.
namespace kw::market_frames {
namespace {

using hot::Span;

template <class C>
struct BybitTrade {
  Span<C> symbol;
  double price = 0, qty = 0;
  qint64 time = 0;
  // "S" said "Sell"; without "S", a buy.
  bool sold = false;
};

template <class C>
class BybitTradeScanner : public hot::Scanner<C> {
  using Base = hot::Scanner<C>;
  using Base::decimal;
  using Base::integer;
  using Base::members;
  using Base::once;
  using Base::skipScalar;
  using Base::string;

 public:
  using Base::Base;

  bool frame(BybitTrade<C>& out) {
    const bool read = members([&](const Span<C>& key) {
      if (key.is("topic")) return once(seen_, kTopic) && topic();
      if (key.is("data")) return once(seen_, kData) && data(out);
      if (key.is("type") || key.is("ts")) return skipScalar();
      // A key another exchange's rule reads, or one of no known form.
      return false;
    });
    if (!read || !this->atEnd()) return false;
    const std::uint32_t trade = kSymbol | kPrice | kSize | kTime;
    return (seen_ & (kTopic | kData)) == (kTopic | kData) && (last_ & trade) == trade;
  }

 private:
  enum Key : std::uint32_t { kTopic = 1, kData = 2 };
  enum Member : std::uint32_t { kSymbol = 1, kPrice = 2, kSize = 4, kTime = 8, kSide = 16 };

  // Only trades: the symbol is read from the trade, never from the topic.
  bool topic() {
    Span<C> text;
    if (!string(text) || text.size() < 12) return false;
    return Span<C>{text.begin, text.begin + 12}.is("publicTrade.");
  }

  // One trade or more; each is read whole, the last one is kept.
  bool data(BybitTrade<C>& out) {
    return this->items([&] {
      last_ = 0;
      out.sold = false;
      return trade(out);
    });
  }

  bool trade(BybitTrade<C>& out) {
    return members([&](const Span<C>& key) {
      if (key.is("s")) return once(last_, kSymbol) && string(out.symbol);
      if (key.is("p")) return once(last_, kPrice) && decimal(out.price);
      if (key.is("v")) return once(last_, kSize) && decimal(out.qty);
      if (key.is("T")) return once(last_, kTime) && integer(out.time);
      if (key.is("S")) return once(last_, kSide) && this->sideWord(out.sold, "Sell", "Buy");
      // The rule's other spellings of the same cells.
      if (key.is("symbol") || key.is("price") || key.is("size") || key.is("ts") || key.is("side")) return false;
      return skipScalar();
    });
  }

  std::uint32_t seen_ = 0;
  std::uint32_t last_ = 0;
};

template <class C>
std::optional<AggTradePayload> readTrade(const C* begin, const C* end, const QString& marketMode) {
  BybitTrade<C> trade;
  if (!BybitTradeScanner<C>(begin, end).frame(trade)) return std::nullopt;
  const QString symbol = trade.symbol.text().trimmed().toUpper();
  if (symbol.isEmpty()) return std::nullopt;
  return AggTradePayload{symbol, resolveFuturesMode(symbol, marketMode), trade.price, trade.qty, trade.time,
                         trade.sold};
}

}  // namespace

std::optional<AggTradePayload> readHotBybitTradeFrame(const WebSocketFrame& frame, const QString& marketMode) {
  return hot::readUnits(frame,
                        [&](const auto* begin, const auto* end) { return readTrade(begin, end, marketMode); });
}

}  // namespace kw::market_frames

#include "exchanges/binance/market/hot_binance_frames.h"

#include "services/market_data/hot_frame_scanner.h"

#include <cstdint>
#include <vector>

// The plain forms Binance sends, read with the shared scanner; anything
// else goes the long way.
namespace kw::market_frames {
namespace {

using hot::Span;

// The keys of a kline's "k" that the rules read.
enum KlineKey : std::uint32_t { kI = 1, kT = 2, kO = 4, kH = 8, kL = 16, kC = 32, kV = 64, kX = 128 };

template <class C>
struct KlineFields {
  std::uint32_t seen = 0;
  Span<C> interval;
  qint64 openTime = 0;
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
  bool closed = false;
};

// The event keys the Binance rules read.
enum EventKey : std::uint32_t {
  eE = 1, eS = 2, eK = 4, eP = 8, eQ = 16, eBigT = 32, eM = 64, eBigE = 128, eBigU = 256, eU = 512,
  eB = 1024, eA = 2048, eData = 4096, ePu = 8192
};

template <class C>
struct EventFields {
  std::uint32_t seen = 0;
  Span<C> type;
  Span<C> symbol;
  double price = 0, qty = 0;
  qint64 tradeTime = 0, eventTime = 0, firstId = 0, finalId = 0, previousFinalId = 0;
  bool buyerMaker = false;
  KlineFields<C> kline;
  std::vector<DepthLevel> bids, asks;
};

template <class C>
class BinanceScanner : public hot::Scanner<C> {
  using Base = hot::Scanner<C>;
  using Base::boolean;
  using Base::decimal;
  using Base::integer;
  using Base::levels;
  using Base::members;
  using Base::once;
  using Base::peek;
  using Base::skipScalar;
  using Base::string;

 public:
  using Base::Base;

  // The whole text is one event object, or a wrapper with one in "data".
  bool frame(EventFields<C>& outer, EventFields<C>& inner) { return object(outer, &inner) && this->atEnd(); }

 private:
  bool klineMember(const Span<C>& key, KlineFields<C>& k) {
    if (key.size() == 1) {
      switch (static_cast<char16_t>(*key.begin)) {
        case 'i': return once(k.seen, kI) && string(k.interval);
        case 't': return once(k.seen, kT) && integer(k.openTime);
        case 'o': return once(k.seen, kO) && decimal(k.open);
        case 'h': return once(k.seen, kH) && decimal(k.high);
        case 'l': return once(k.seen, kL) && decimal(k.low);
        case 'c': return once(k.seen, kC) && decimal(k.close);
        case 'v': return once(k.seen, kV) && decimal(k.volume);
        case 'x': return once(k.seen, kX) && boolean(k.closed);
        default: break;
      }
    }
    return skipScalar();
  }

  bool kline(KlineFields<C>& k) {
    return members([&](const Span<C>& key) { return klineMember(key, k); });
  }

  // "a" and "b" are books in a depth update but ids or prices elsewhere.
  bool levelsOrScalar(std::vector<DepthLevel>& out) { return peek('[') ? levels(out) : skipScalar(); }

  bool eventMember(const Span<C>& key, EventFields<C>& f, EventFields<C>* inner) {
    if (key.size() == 1) {
      switch (static_cast<char16_t>(*key.begin)) {
        case 'e': return once(f.seen, eE) && string(f.type);
        case 's': return once(f.seen, eS) && string(f.symbol);
        case 'k': return once(f.seen, eK) && kline(f.kline);
        case 'p': return once(f.seen, eP) && decimal(f.price);
        case 'q': return once(f.seen, eQ) && decimal(f.qty);
        case 'T': return once(f.seen, eBigT) && integer(f.tradeTime);
        case 'm': return once(f.seen, eM) && boolean(f.buyerMaker);
        case 'E': return once(f.seen, eBigE) && integer(f.eventTime);
        case 'U': return once(f.seen, eBigU) && integer(f.firstId);
        case 'u': return once(f.seen, eU) && integer(f.finalId);
        case 'b': return once(f.seen, eB) && levelsOrScalar(f.bids);
        case 'a': return once(f.seen, eA) && levelsOrScalar(f.asks);
        default: return skipScalar();
      }
    }
    // The wrapper's "data" holds the event; the keys the other exchanges'
    // rules look at first would let them speak.
    if (key.is("data")) return inner && once(f.seen, eData) && object(*inner, nullptr);
    if (key.is("pu")) return once(f.seen, ePu) && integer(f.previousFinalId);
    if (key.is("topic") || key.is("arg") || key.is("ch") || key.is("eventType")) return false;
    return skipScalar();
  }

  bool object(EventFields<C>& f, EventFields<C>* inner) {
    return members([&](const Span<C>& key) { return eventMember(key, f, inner); });
  }
};

// The symbol's text, shared with earlier frames' where a memory is given.
template <class C>
QString symbolText(const Span<C>& symbol, hot::RepeatedTexts* symbols) {
  return symbols ? symbols->of(symbol) : symbol.text();
}

template <class C>
std::optional<CandleSocketRecord> readEvent(EventFields<C>& f, const QString& marketMode, hot::RepeatedTexts* symbols) {
  if (!(f.seen & eE)) return std::nullopt;
  if (f.type.is("kline")) {
    const KlineFields<C>& k = f.kline;
    if (!(f.seen & eS) || !(f.seen & eK) || !(k.seen & kI) || !(k.seen & kT)) return std::nullopt;
    QString interval = k.interval.interval();
    if (interval.isEmpty()) return std::nullopt;
    return KlineUpdate{{symbolText(f.symbol, symbols), std::move(interval),
                        {k.open, k.high, k.low, k.close, k.volume, k.openTime}},
                       k.closed};
  }
  if (f.type.is("aggTrade")) {
    if (!(f.seen & eS) || f.symbol.size() == 0 || !(f.seen & eP) || !(f.seen & eQ) || !(f.seen & eBigT)) {
      return std::nullopt;
    }
    QString symbol = symbolText(f.symbol, symbols);
    std::optional<QString> mode = resolveFuturesMode(symbol, marketMode);
    return AggTradePayload{std::move(symbol), std::move(mode), f.price, f.qty, f.tradeTime, f.buyerMaker};
  }
  if (f.type.is("depthUpdate")) {
    if (!(f.seen & eS) || !(f.seen & eBigE) || !(f.seen & eBigU) || !(f.seen & eU)) return std::nullopt;
    DepthPayload depth;
    depth.symbol = symbolText(f.symbol, symbols).trimmed();
    if (depth.symbol.isEmpty()) return std::nullopt;
    depth.mode = resolveFuturesMode(depth.symbol, marketMode);
    depth.updateId = f.finalId;
    depth.previousUpdateId = (f.seen & ePu) ? f.previousFinalId : f.firstId - 1;
    depth.bids = std::move(f.bids);
    depth.asks = std::move(f.asks);
    depth.sequence = DepthUpdateSequence::binance;
    return depth;
  }
  return std::nullopt;
}

template <class C>
std::optional<CandleSocketRecord> readHot(const C* begin, const C* end, const QString& marketMode,
                                          hot::RepeatedTexts* symbols) {
  EventFields<C> outer;
  EventFields<C> inner;
  if (!BinanceScanner<C>(begin, end).frame(outer, inner)) return std::nullopt;
  return readEvent((outer.seen & eData) ? inner : outer, marketMode, symbols);
}

std::optional<CandleSocketRecord> readHotFrame(const WebSocketFrame& frame, const QString& marketMode,
                                               hot::RepeatedTexts* symbols) {
  return hot::readUnits(frame,
                        [&](const auto* begin, const auto* end) { return readHot(begin, end, marketMode, symbols); });
}

}  // namespace

std::optional<CandleSocketRecord> readHotBinanceFrame(const WebSocketFrame& frame, const QString& marketMode) {
  return readHotFrame(frame, marketMode, nullptr);
}

std::optional<CandleSocketRecord> readHotBinanceFrameSharing(const WebSocketFrame& frame, const QString& marketMode,
                                                             hot::RepeatedTexts& symbols) {
  return readHotFrame(frame, marketMode, &symbols);
}

}  // namespace kw::market_frames

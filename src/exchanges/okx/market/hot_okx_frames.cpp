#include "exchanges/okx/market/hot_okx_frames.h"

#include "services/market_data/hot_frame_scanner.h"

#include <cstdint>
#include <vector>

// {"arg": {"channel", "instId"}, "action", "data": [{"asks", "bids", "ts",
// ...}]}, {"arg", "data": [{"px", "sz", "side", "ts", ...}, ...]} and
// {"arg", "data": [{"instId", "last", "open24h", ...}]} in the plain forms
// OKX sends, read with the shared scanner.
namespace kw::market_frames {
namespace {

using hot::Span;

enum BookKey : std::uint32_t {
  bArg = 1, bAction = 2, bData = 4, bChannel = 8, bInstId = 16, bAsks = 32, bBids = 64, bTs = 128,
  bSeqId = 256, bPrevSeqId = 512
};

template <class C>
struct BookFields {
  std::uint32_t seen = 0;
  Span<C> channel, instId, action;
  qint64 ts = 0, seqId = 0, prevSeqId = 0;
  std::vector<DepthLevel> bids, asks;
};

template <class C>
class OkxBookScanner : public hot::Scanner<C> {
  using Base = hot::Scanner<C>;
  using Base::levels;
  using Base::members;
  using Base::once;
  using Base::quotedInteger;
  using Base::skipScalar;
  using Base::string;
  using Base::take;

 public:
  using Base::Base;

  bool frame(BookFields<C>& f) {
    // The top level holds nothing the other exchanges' rules look at.
    const bool read = members([&](const Span<C>& key) {
      if (key.is("arg")) return once(f.seen, bArg) && arg(f);
      if (key.is("action")) return once(f.seen, bAction) && string(f.action);
      if (key.is("data")) return once(f.seen, bData) && data(f);
      return false;
    });
    return read && this->atEnd();
  }

 private:
  // Another channel (trades, most often) gives up here.
  bool arg(BookFields<C>& f) {
    return members([&](const Span<C>& key) {
      if (key.is("channel")) {
        return once(f.seen, bChannel) && string(f.channel) && (f.channel.is("books") || f.channel.is("books5"));
      }
      // Bitget's books (ids without a dash) give up here, before their levels.
      if (key.is("instId")) return once(f.seen, bInstId) && string(f.instId) && dashed(f.instId);
      return skipScalar();
    });
  }

  static bool dashed(const Span<C>& instId) {
    for (const C* c = instId.begin; c != instId.end; ++c) {
      if (*c == '-') return true;
    }
    return false;
  }

  // A list of exactly one book; the rule reads the first only.
  bool data(BookFields<C>& f) {
    if (!take('[') || !book(f)) return false;
    return take(']');
  }

  bool book(BookFields<C>& f) {
    return members([&](const Span<C>& key) {
      if (key.is("asks")) return once(f.seen, bAsks) && levels(f.asks, true);
      if (key.is("bids")) return once(f.seen, bBids) && levels(f.bids, true);
      if (key.is("ts")) return once(f.seen, bTs) && quotedInteger(f.ts);
      if (key.is("seqId")) return once(f.seen, bSeqId) && this->integer(f.seqId);
      if (key.is("prevSeqId")) return once(f.seen, bPrevSeqId) && signedInteger(f.prevSeqId);
      return skipScalar();
    });
  }

  // A snapshot's prevSeqId is -1.
  bool signedInteger(qint64& out) {
    this->space();
    const bool negative = this->take('-');
    if (!this->digits(out)) return false;
    if (negative) out = -out;
    return true;
  }
};

template <class C>
std::optional<DepthPayload> readBook(const C* begin, const C* end) {
  // A frame of another shape gives up at its first key.
  BookFields<C> f;
  if (!OkxBookScanner<C>(begin, end).frame(f)) return std::nullopt;
  const std::uint32_t needed = bArg | bData | bChannel | bInstId | bTs;
  if ((f.seen & needed) != needed || f.ts <= 0) return std::nullopt;
  const bool fiveLevels = f.channel.is("books5");
  if (!fiveLevels && !f.channel.is("books")) return std::nullopt;
  // The rule trims the action; only the two words OKX sends are read here.
  bool snapshot = false;
  if (f.seen & bAction) {
    snapshot = f.action.is("snapshot");
    if (!snapshot && !f.action.is("update")) return std::nullopt;
  }
  // Bitget's books share the rule but not the form.
  const QString instId = f.instId.text().trimmed().toUpper();
  if (!instId.contains(u'-')) return std::nullopt;
  // The rule goes by the time when seqId is none it can read.
  if ((f.seen & bSeqId) && f.seqId <= 0) return std::nullopt;
  const bool sequenced = f.seen & bSeqId;
  std::optional<qint64> previous;
  if (sequenced && (f.seen & bPrevSeqId)) previous = f.prevSeqId;
  return okxBookUpdate(instId, sequenced ? f.seqId : f.ts, previous, std::move(f.bids), std::move(f.asks),
                       fiveLevels || snapshot);
}

// OKX's trades: {"arg": {"channel": "trades", "instId"}, "data": [{"px",
// "sz", "side", "ts", ...}, ...]} and nothing else at the top.
constexpr hot::ArgTradeForm kOkxTrades{"trades", "px", "sz", "ts", "side"};

template <class C>
std::optional<AggTradePayload> readTrade(const C* begin, const C* end) {
  hot::ArgTrade<C> trade;
  if (!hot::ArgTradeScanner<C>(begin, end, kOkxTrades).frame(trade)) return std::nullopt;
  return okxTradeUpdate(trade.instId.text().trimmed().toUpper(), trade.price, trade.qty, trade.time, trade.sold);
}

enum TickerKey : std::uint32_t {
  tArg = 1, tData = 2, tChannel = 4, tInstId = 8, tInstType = 16,
  tLast = 32, tHigh = 64, tLow = 128, tVolume = 256, tCurrencyVolume = 512, tOpen = 1024
};

template <class C>
struct TickerFields {
  std::uint32_t seen = 0;
  Span<C> instId, instType;
  double last = 0, high = 0, low = 0, volume = 0, currencyVolume = 0, open = 0;
};

// {"arg": {"channel": "tickers", ...}, "data": [{"instType", "instId",
// "last", "open24h", "high24h", "low24h", "volCcy24h", "vol24h", ...}]} and
// nothing else at the top.
template <class C>
class OkxTickerScanner : public hot::Scanner<C> {
  using Base = hot::Scanner<C>;
  using Base::decimal;
  using Base::members;
  using Base::once;
  using Base::skipScalar;
  using Base::string;
  using Base::take;

 public:
  using Base::Base;

  bool frame(TickerFields<C>& f) {
    const bool read = members([&](const Span<C>& key) {
      if (key.is("arg")) return once(f.seen, tArg) && arg(f);
      if (key.is("data")) return once(f.seen, tData) && data(f);
      return false;
    });
    return read && this->atEnd();
  }

 private:
  // Another channel gives up here.
  bool arg(TickerFields<C>& f) {
    return members([&](const Span<C>& key) {
      if (key.is("channel")) {
        Span<C> channel;
        return once(f.seen, tChannel) && string(channel) && channel.is("tickers");
      }
      return skipScalar();
    });
  }

  // A list of exactly one ticker.
  bool data(TickerFields<C>& f) { return take('[') && ticker(f) && take(']'); }

  bool ticker(TickerFields<C>& f) {
    return members([&](const Span<C>& key) {
      if (key.is("instId")) return once(f.seen, tInstId) && string(f.instId);
      if (key.is("instType")) return once(f.seen, tInstType) && string(f.instType);
      if (key.is("last")) return once(f.seen, tLast) && decimal(f.last);
      if (key.is("high24h")) return once(f.seen, tHigh) && decimal(f.high);
      if (key.is("low24h")) return once(f.seen, tLow) && decimal(f.low);
      if (key.is("vol24h")) return once(f.seen, tVolume) && decimal(f.volume);
      if (key.is("volCcy24h")) return once(f.seen, tCurrencyVolume) && decimal(f.currencyVolume);
      if (key.is("open24h")) return once(f.seen, tOpen) && decimal(f.open);
      return skipScalar();
    });
  }
};

template <class C>
std::optional<SymbolTickerPayload> readTicker(const C* begin, const C* end) {
  TickerFields<C> f;
  if (!OkxTickerScanner<C>(begin, end).frame(f)) return std::nullopt;
  const std::uint32_t needed =
      tArg | tData | tChannel | tInstId | tInstType | tLast | tHigh | tLow | tVolume | tCurrencyVolume | tOpen;
  if ((f.seen & needed) != needed) return std::nullopt;
  // The rule trims both texts and upper-cases the instrument.
  return okxTickerOf(f.instId.text().trimmed().toUpper(), f.instType.text().trimmed(),
                     OkxTickerNumbers{f.last, f.high, f.low, f.volume, f.currencyVolume, f.open});
}

}  // namespace

std::optional<DepthPayload> readHotOkxBookFrame(const WebSocketFrame& frame) {
  return hot::readUnits(frame, [](const auto* begin, const auto* end) { return readBook(begin, end); });
}

std::optional<AggTradePayload> readHotOkxTradeFrame(const WebSocketFrame& frame) {
  return hot::readUnits(frame, [](const auto* begin, const auto* end) { return readTrade(begin, end); });
}

std::optional<SymbolTickerPayload> readHotOkxTickerFrame(const WebSocketFrame& frame) {
  return hot::readUnits(frame, [](const auto* begin, const auto* end) { return readTicker(begin, end); });
}

}  // namespace kw::market_frames

#include "services/market_data/hot_okx_frames.h"

#include "services/market_data/hot_frame_scanner.h"

#include <cstdint>
#include <vector>

// {"arg": {"channel", "instId"}, "action", "data": [{"asks", "bids", "ts",
// ...}]} and {"arg", "data": [{"px", "sz", "side", "ts", ...}, ...]} in the
// plain forms OKX sends, read with the shared scanner.
namespace kw::market_frames {
namespace {

using hot::Span;

enum BookKey : std::uint32_t {
  bArg = 1, bAction = 2, bData = 4, bChannel = 8, bInstId = 16, bAsks = 32, bBids = 64, bTs = 128
};

template <class C>
struct BookFields {
  std::uint32_t seen = 0;
  Span<C> channel, instId, action;
  qint64 ts = 0;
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
      return skipScalar();
    });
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
  return okxBookUpdate(instId, f.ts, std::move(f.bids), std::move(f.asks), fiveLevels || snapshot);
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

}  // namespace

std::optional<DepthPayload> readHotOkxBookFrame(const WebSocketFrame& frame) {
  return hot::readUnits(frame, [](const auto* begin, const auto* end) { return readBook(begin, end); });
}

std::optional<AggTradePayload> readHotOkxTradeFrame(const WebSocketFrame& frame) {
  return hot::readUnits(frame, [](const auto* begin, const auto* end) { return readTrade(begin, end); });
}

}  // namespace kw::market_frames

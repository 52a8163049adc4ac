#include "exchanges/htx/market/hot_htx_frames.h"

#include "services/market_data/hot_frame_scanner.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

// HTX's inflated pushes in the plain forms HTX sends, read with the shared
// scanner. Their numbers are JSON numbers, not texts.
namespace kw::market_frames {
namespace {

using hot::Span;
using Byte = unsigned char;

enum Key : std::uint32_t { kCh = 1, kTs = 2, kTick = 4, kTickId = 8, kTickTs = 16, kData = 32 };

// {"ch": channel, "ts": n, "tick": {...}} and nothing else at the top: any
// other key may be another rule's. The channel is kept as it stands; the
// caller decides whether it is its own.
class HtxScanner : public hot::Scanner<Byte> {
  using Base = hot::Scanner<Byte>;

 public:
  using Base::Base;

  template <class Tick>
  bool frame(Span<Byte>& ch, Tick&& tick) {
    const bool read = members([&](const Span<Byte>& key) {
      if (key.is("ch")) return once(seen_, kCh) && string(ch);
      if (key.is("ts")) return once(seen_, kTs) && skipNumber();
      if (key.is("tick")) return once(seen_, kTick) && tick();
      return false;
    });
    return read && atEnd() && (seen_ & (kCh | kTick)) == (kCh | kTick);
  }

  // A trade tick: {"id", "ts", "data": [trade, ...]}, the last trade kept.
  bool tradeTick(double& price, double& qty, qint64& time, bool& sold) {
    const bool read = members([&](const Span<Byte>& key) {
      if (key.is("id")) return once(seen_, kTickId) && skipNumber();
      if (key.is("ts")) return once(seen_, kTickTs) && skipNumber();
      if (key.is("data")) {
        return once(seen_, kData) && items([&] {
                 std::uint32_t got = 0;
                 const bool read = members([&](const Span<Byte>& field) {
                   if (field.is("price")) return once(got, 1) && number(price);
                   if (field.is("amount")) return once(got, 2) && number(qty);
                   if (field.is("ts")) return once(got, 4) && integer(time);
                   if (field.is("direction")) return once(got, 8) && sideWord(sold, "sell", "buy");
                   return skipValue();
                 });
                 return read && got == 15;
               });
      }
      return false;
    });
    return read && (seen_ & kData);
  }

  // A detail tick: its numbers, each at most once; others only checked.
  bool detailTick(HtxTickerNumbers& numbers) {
    std::uint32_t got = 0;
    return members([&](const Span<Byte>& key) {
      const auto read = [&](std::uint32_t bit, std::optional<double>& out) {
        double value = 0;
        if (!once(got, bit) || !number(value)) return false;
        out = value;
        return true;
      };
      if (key.is("close")) return read(1, numbers.close);
      if (key.is("high")) return read(2, numbers.high);
      if (key.is("low")) return read(4, numbers.low);
      if (key.is("amount")) return read(8, numbers.amount);
      if (key.is("vol")) return read(16, numbers.vol);
      if (key.is("open")) return read(32, numbers.open);
      return skipValue();
    });
  }

 private:
  // A scalar no rule reads, a wide integer included.
  bool skipValue() {
    space();
    if (p_ != end_ && (isDigit(*p_) || *p_ == '-')) return skipNumber();
    return skipScalar();
  }

  std::uint32_t seen_ = 0;
};

const Byte* bytesOf(const QByteArray& text) { return reinterpret_cast<const Byte*>(text.constData()); }

// What a channel names, worked out once per channel and thread: a stream's
// pushes repeat a few channels, and the symbol and its margin tag are the
// rules' own (htxTradeUpdate, htxTickerOf) for that channel.
struct ChannelNames {
  bool ours = false;  // a channel this reader takes that names a symbol
  QString symbol;
  std::optional<QString> mode;
};

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

template <class Work>
const ChannelNames& namesOf(const Span<Byte>& ch, bool trades, Work&& work) {
  thread_local std::unordered_map<std::string, ChannelNames, TextHash, std::equal_to<>> known[2];
  auto& cache = known[trades ? 1 : 0];
  const std::string_view text(reinterpret_cast<const char*>(ch.begin), size_t(ch.size()));
  if (const auto found = cache.find(text); found != cache.end()) return found->second;
  if (cache.size() >= 4096) cache.clear();
  return cache.emplace(std::string(text), work(ch.text())).first->second;
}

// The channel as the rules read it (trimmed) must be the one the reader
// takes; a channel with blanks, escapes or a candle in it goes the long way.
bool isChannel(const QString& ch, bool trades) {
  if (!ch.startsWith(QLatin1String("market.")) || ch.contains(QLatin1String(".kline."))) return false;
  if (ch != ch.trimmed()) return false;
  return trades ? ch.endsWith(QLatin1String(".trade.detail"))
                : ch.endsWith(QLatin1String(".detail")) && !ch.endsWith(QLatin1String(".trade.detail"));
}

}  // namespace

std::optional<AggTradePayload> readHotHtxTradeText(const QByteArray& inflated) {
  HtxScanner scanner(bytesOf(inflated), bytesOf(inflated) + inflated.size());
  Span<Byte> ch;
  double price = 0, qty = 0;
  qint64 time = 0;
  bool sold = false;
  if (!scanner.frame(ch, [&] { return scanner.tradeTick(price, qty, time, sold); })) return std::nullopt;
  const ChannelNames& names = namesOf(ch, true, [](const QString& channel) {
    if (!isChannel(channel, true)) return ChannelNames{};
    const std::optional<AggTradePayload> trade = htxTradeUpdate(channel, 0, 0, 0, false);
    return trade ? ChannelNames{true, trade->symbol, trade->mode} : ChannelNames{};
  });
  if (!names.ours) return std::nullopt;
  return AggTradePayload{names.symbol, names.mode, price, qty, time, sold};
}

std::optional<SymbolTickerPayload> readHotHtxTickerText(const QByteArray& inflated) {
  HtxScanner scanner(bytesOf(inflated), bytesOf(inflated) + inflated.size());
  Span<Byte> ch;
  HtxTickerNumbers numbers;
  if (!scanner.frame(ch, [&] { return scanner.detailTick(numbers); })) return std::nullopt;
  const QString channel = ch.text();
  if (!isChannel(channel, false)) return std::nullopt;
  // "amount" stands in for itself, else "vol".
  if (!numbers.amount) numbers.amount = numbers.vol;
  return htxTickerOf(channel, numbers);
}

}  // namespace kw::market_frames

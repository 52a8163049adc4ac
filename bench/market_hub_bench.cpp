// The market-data hub's whole path: a WebSocket peer on its own thread
// pushes Binance futures frames on the candle socket's key, and the hub
// decodes them into a loaded chart window of the board, a counting trade
// listener and a depth listener that keeps a DepthBookModel. Beside it, in
// the same run: a bare QWebSocket that only counts the same frames, the hub
// fed the frames without a socket, and the JSON readers alone on the texts.
//
// "per_core" is frames per CPU second of the hub's thread (the main thread,
// where Qt reads the socket too); "wall" is frames per second of real time.
// A run is skipped with an error unless the window's last candle, the trade
// count and the book's best levels match what the frames say.
//
// The latency runs pace the peer at half and at the full rate the flood
// reached, and time each candle and depth update from the peer's send of
// its frame to the hub's stream listener.
#include "bench_application.h"
#include "common/models/depth_book_model.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/market/binance_market_frames.h"
#include "exchanges/binance/market/hot_binance_frames.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/market/bitget_market_frames.h"
#include "exchanges/bitget/signing/bitget_time_sync.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/market/bybit_market_frames.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_frames.h"
#include "exchanges/okx/market/okx_market_frames.h"
#include "exchanges/okx/okx_service.h"
#include "foundation/async.h"
#include "foundation/gzip.h"
#include "foundation/json_reader.h"
#include "foundation/service_registry.h"
#include "process_measures.h"
#include "services/market_data/market_frame_rules.h"
#include "services/market_data/market_hub_fakes.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/settings/config_service.h"
#include "services/switching/service_bindings.h"
#include "services/switching/trade_platform_bindings.h"
#include "services/transport/http_service.h"
#include "services/transport/web_socket_service.h"
#include "foundation/async.h"
#include "foundation/gzip.h"
#include "foundation/json_reader.h"
#include "foundation/service_registry.h"
#include "trading/presentation/home_presentation_bindings.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "support/await_sync.h"
#include "support/bare_websocket_peer.h"
#include "support/binance/binance_imitation.h"
#include "support/bitget/bitget_imitation.h"
#include "support/bybit/bybit_imitation.h"
#include "support/htx/htx_imitation.h"
#include "support/loopback.h"
#include "support/okx/okx_imitation.h"
#include "support/scoped_env.h"
#include "trading/presentation/home_presentation_bindings.h"
#include "trading/presentation/home_presentation_bridge_service.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QWebSocket>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using kw::KLineEntity;
using kw::test::pumpUntil;

// ---------------------------------------------------------------- frames

enum class Kind { kline, aggTrade, depth };

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::kline: return "kline";
    case Kind::aggTrade: return "aggTrade";
    case Kind::depth: return "depthUpdate";
  }
  return "";
}

constexpr int kTexts = 20'000;
constexpr int kUpdatesPerCandle = 60;
constexpr int kCandlesPerPass = (kTexts + kUpdatesPerCandle - 1) / kUpdatesPerCandle;
constexpr qint64 kFirstOpenMs = 1'700'000'040'000;  // a minute boundary
constexpr qint64 kMinuteMs = 60'000;
constexpr int kDepthLevels = 20;
constexpr int kDepthGrid = 250;  // prices per side, under the book's 300-level cap
constexpr qint64 kFirstUpdateId = 40'000'000'000;
const QString kSymbol = QStringLiteral("BTCUSDT");
const QString kInterval = QStringLiteral("1m");

// A field of fixed width whose digits move with every pass through the
// texts, so candles keep moving forward and depth ids run without a gap.
struct Patch {
  std::size_t offset = 0;  // into the wire bytes
  int width = 0;
  qint64 value = 0;        // in the first pass
  qint64 perPass = 0;
};

// 20,000 distinct texts of one kind, as server frames back to back, with
// what the hub should make of them.
struct FrameSet {
  Kind kind = Kind::kline;
  std::vector<QByteArray> texts;  // the first pass
  std::string wire;
  std::vector<std::size_t> ends;
  std::vector<Patch> patches;
  // kline: each text's candle in the first pass.
  std::vector<KLineEntity> candles;
  // depth: each text's levels.
  std::vector<kw::DepthPayload> depths;
  // aggTrade: each text's price and size.
  std::vector<std::pair<double, double>> trades;
  // Sent as gzip binary frames, as HTX sends its market data: the peer
  // packs each pass's texts (patched in `wire`, whose texts start at
  // textStarts) before sending them.
  bool gzip = false;
  std::vector<std::size_t> textStarts;

  qint64 averageSize() const { return static_cast<qint64>(wire.size() / texts.size()); }

  // The candle the text of global frame number `seq` carries.
  KLineEntity candleOf(qint64 seq) const {
    KLineEntity k = candles[static_cast<std::size_t>(seq % kTexts)];
    k.timestamp += (seq / kTexts) * kCandlesPerPass * kMinuteMs;
    return k;
  }
  // The global frame number of a candle the hub passed on; -1 if none.
  qint64 seqOfCandle(const KLineEntity& k) const {
    const qint64 minute = (k.timestamp - kFirstOpenMs) / kMinuteMs;
    const qint64 pass = minute / kCandlesPerPass;
    const qint64 first = (minute % kCandlesPerPass) * kUpdatesPerCandle;
    for (qint64 i = first; i < std::min<qint64>(first + kUpdatesPerCandle, kTexts); ++i) {
      if (candles[static_cast<std::size_t>(i)].volume == k.volume) return pass * kTexts + i;
    }
    return -1;
  }
  static qint64 finalIdOf(qint64 seq) { return kFirstUpdateId + (seq + 1) * 2 * kDepthLevels; }
  static qint64 seqOfFinalId(qint64 id) { return (id - kFirstUpdateId) / (2 * kDepthLevels) - 1; }
};

// Deterministic noise, so every run sends the same texts.
struct Noise {
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  std::uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

// Builds a text piece by piece and notes where the moving numbers stand.
class TextBuilder {
 public:
  TextBuilder& add(const char* text) {
    text_ += text;
    return *this;
  }
  TextBuilder& add(const QByteArray& text) {
    text_ += text;
    return *this;
  }
  TextBuilder& moving(qint64 value, qint64 perPass) {
    const QByteArray digits = QByteArray::number(value);
    patches_.push_back(Patch{static_cast<std::size_t>(text_.size()), static_cast<int>(digits.size()), value, perPass});
    text_ += digits;
    return *this;
  }
  QByteArray text() const { return text_; }
  const std::vector<Patch>& patches() const { return patches_; }

 private:
  QByteArray text_;
  std::vector<Patch> patches_;
};

QByteArray fixed(qint64 units, int decimals) {
  static constexpr qint64 kScale[] = {1, 10, 100, 1000, 10'000, 100'000};
  const qint64 scale = kScale[decimals];
  QByteArray fraction = QByteArray::number(units % scale).rightJustified(decimals, '0');
  return QByteArray::number(units / scale) + '.' + fraction;
}

void appendFrame(FrameSet& set, const TextBuilder& builder) {
  const QByteArray text = builder.text();
  const QByteArray frame = kw::test::BareWebSocketPeer::frame(kw::test::BareWebSocketPeer::Text, text);
  const std::size_t start = set.wire.size() + static_cast<std::size_t>(frame.size() - text.size());
  for (Patch patch : builder.patches()) {
    patch.offset += start;
    set.patches.push_back(patch);
  }
  set.wire.append(frame.constData(), static_cast<std::size_t>(frame.size()));
  set.ends.push_back(set.wire.size());
  set.textStarts.push_back(start);
  set.texts.push_back(text);
}

// Gzip streams of texts, one after the other on one deflater reset between
// them, so packing a pass of 20,000 costs the peer a fraction of a second.
class GzipPacker {
 public:
  GzipPacker() { ready_ = deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~GzipPacker() {
    if (ready_) deflateEnd(&z_);
  }
  GzipPacker(const GzipPacker&) = delete;
  GzipPacker& operator=(const GzipPacker&) = delete;

  QByteArray pack(const char* data, std::size_t size) {
    if (!ready_ || deflateReset(&z_) != Z_OK) return {};
    QByteArray out(qsizetype(deflateBound(&z_, uLong(size))), Qt::Uninitialized);
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z_.avail_in = uInt(size);
    z_.next_out = reinterpret_cast<Bytef*>(out.data());
    z_.avail_out = uInt(out.size());
    if (deflate(&z_, Z_FINISH) != Z_STREAM_END) return {};
    out.resize(out.size() - qsizetype(z_.avail_out));
    return out;
  }

 private:
  z_stream z_{};
  bool ready_ = false;
};

// About 300 bytes each: the open candle updated 60 times before the next,
// its close wandering, its volume growing, closed on the last update.
FrameSet klineFrames(const char* symbol = "BTCUSDT") {
  FrameSet set;
  set.kind = Kind::kline;
  Noise noise;
  const qint64 passMs = qint64{kCandlesPerPass} * kMinuteMs;
  qint64 close = 3'750'000;  // cents
  for (int c = 0; c < kCandlesPerPass; ++c) {
    const qint64 openTime = kFirstOpenMs + c * kMinuteMs;
    const qint64 open = close;
    qint64 high = open, low = open, volume = 0;
    for (int u = 0; u < kUpdatesPerCandle && int(set.texts.size()) < kTexts; ++u) {
      close += noise.below(201) - 100;
      high = std::max(high, close);
      low = std::min(low, close);
      volume += 1 + noise.below(5000);
      TextBuilder b;
      b.add(R"({"e":"kline","E":)").moving(openTime + u * 1000 + 123, passMs);
      b.add(R"(,"s":")").add(symbol).add(R"(","k":{"t":)").moving(openTime, passMs);
      b.add(R"(,"T":)").moving(openTime + kMinuteMs - 1, passMs);
      b.add(R"(,"s":")").add(symbol).add(R"(","i":"1m","f":4000000001,"L":)");
      b.add(QByteArray::number(4'000'000'001LL + u * 7));
      b.add(R"(,"o":")").add(fixed(open, 2)).add(R"(","c":")").add(fixed(close, 2));
      b.add(R"(","h":")").add(fixed(high, 2)).add(R"(","l":")").add(fixed(low, 2));
      b.add(R"(","v":")").add(fixed(volume, 3)).add(R"(","n":)").add(QByteArray::number(u * 7 + 3));
      b.add(R"(,"x":)").add(u == kUpdatesPerCandle - 1 ? "true" : "false");
      b.add(R"(,"q":")").add(fixed(volume * (close / 100), 3)).add(R"(","V":")").add(fixed(volume / 2, 3));
      b.add(R"(","Q":")").add(fixed(volume / 2 * (close / 100), 3)).add(R"(","B":"0"}})");
      appendFrame(set, b);
      set.candles.push_back(KLineEntity{open / 100.0, high / 100.0, low / 100.0, close / 100.0, volume / 1000.0, openTime});
    }
  }
  return set;
}

// About 160 bytes each.
FrameSet aggTradeFrames(const char* symbol = "BTCUSDT") {
  FrameSet set;
  set.kind = Kind::aggTrade;
  Noise noise;
  qint64 price = 3'750'000;
  for (int i = 0; i < kTexts; ++i) {
    price += noise.below(41) - 20;
    const qint64 qty = 1 + noise.below(90'000);
    const qint64 time = kFirstOpenMs + i * 3;
    TextBuilder b;
    b.add(R"({"e":"aggTrade","E":)").add(QByteArray::number(time + 2)).add(R"(,"s":")").add(symbol).add(R"(","a":)");
    b.add(QByteArray::number(2'100'000'001LL + i)).add(R"(,"p":")").add(fixed(price, 2)).add(R"(","q":")");
    b.add(fixed(qty, 3)).add(R"(","f":)").add(QByteArray::number(4'000'000'001LL + 3 * i)).add(R"(,"l":)");
    b.add(QByteArray::number(4'000'000'003LL + 3 * i)).add(R"(,"T":)").add(QByteArray::number(time));
    b.add(R"(,"m":)").add(noise.below(2) ? "true" : "false").add("}");
    appendFrame(set, b);
    set.trades.emplace_back(price / 100.0, qty / 1000.0);
  }
  return set;
}

// About 1.1 KB each: 20 bids and 20 asks drawn from a grid of 250 prices a
// side, one in five a deletion; each update's ids follow the last one's.
FrameSet depthFrames(const char* symbol = "BTCUSDT") {
  FrameSet set;
  set.kind = Kind::depth;
  Noise noise;
  const qint64 idsPerPass = qint64{kTexts} * 2 * kDepthLevels;
  const qint64 passMs = qint64{kTexts} * 5;
  auto side = [&](TextBuilder& b, std::vector<kw::DepthLevel>& out, bool bids) {
    std::vector<int> picked;
    while (picked.size() < size_t(kDepthLevels)) {
      const int step = noise.below(kDepthGrid);
      if (std::find(picked.begin(), picked.end(), step) == picked.end()) picked.push_back(step);
    }
    std::sort(picked.begin(), picked.end());
    for (size_t i = 0; i < picked.size(); ++i) {
      const qint64 price = bids ? 3'600'000 - picked[i] * 10 : 3'600'010 + picked[i] * 10;
      const qint64 qty = noise.below(5) == 0 ? 0 : 1 + noise.below(2'000'000);
      if (i) b.add(",");
      b.add("[\"").add(fixed(price, 2)).add("\",\"").add(fixed(qty, 5)).add("\"]");
      out.push_back(kw::DepthLevel{price / 100.0, qty / 100'000.0});
    }
  };
  for (int i = 0; i < kTexts; ++i) {
    const qint64 previous = FrameSet::finalIdOf(i - 1);
    const qint64 time = kFirstOpenMs + i * 5;
    kw::DepthPayload depth;
    depth.symbol = kSymbol;
    TextBuilder b;
    b.add(R"({"e":"depthUpdate","E":)").moving(time + 3, passMs).add(R"(,"T":)").moving(time, passMs);
    b.add(R"(,"s":")").add(symbol).add(R"(","U":)").moving(previous + 1, idsPerPass).add(R"(,"u":)");
    b.moving(FrameSet::finalIdOf(i), idsPerPass).add(R"(,"pu":)").moving(previous, idsPerPass).add(R"(,"b":[)");
    side(b, depth.bids, true);
    b.add(R"(],"a":[)");
    side(b, depth.asks, false);
    b.add("]}");
    appendFrame(set, b);
    set.depths.push_back(std::move(depth));
  }
  return set;
}

// The wire bytes as the frames of pass `pass` carry them.
void patchPass(std::string& wire, const FrameSet& set, qint64 pass) {
  for (const Patch& patch : set.patches) {
    qint64 value = patch.value + pass * patch.perPass;
    for (int i = patch.width - 1; i >= 0; --i, value /= 10) wire[patch.offset + size_t(i)] = char('0' + value % 10);
  }
}

const FrameSet& framesOf(Kind kind) {
  static const FrameSet kline = klineFrames();
  static const FrameSet trades = aggTradeFrames();
  static const FrameSet depth = depthFrames();
  switch (kind) {
    case Kind::kline: return kline;
    case Kind::aggTrade: return trades;
    case Kind::depth: return depth;
  }
  return kline;
}

// ---------------------------------------------------------------- OKX frames

// The same content in OKX's wire form: the candle, trade and book updates
// of the Binance sets above on "BTC-USDT-SWAP", each number written as
// OKX writes it (texts), the moving ones moving alike from pass to pass.
qint64 unitsOf(double value, int decimals) {
  static constexpr double kScale[] = {1, 10, 100, 1000, 10'000, 100'000};
  return qint64(std::llround(value * kScale[decimals]));
}

// A set of the same content as Binance's of `kind`, frame i written by
// write(builder, i, binance).
template <class Write>
FrameSet sameContent(Kind kind, Write&& write) {
  const FrameSet& binance = framesOf(kind);
  FrameSet set;
  set.kind = kind;
  for (size_t i = 0; i < binance.texts.size(); ++i) {
    TextBuilder b;
    write(b, i, binance);
    appendFrame(set, b);
  }
  set.candles = binance.candles;
  set.trades = binance.trades;
  set.depths = binance.depths;
  return set;
}

constexpr qint64 kCandlePassMs = qint64{kCandlesPerPass} * kMinuteMs;
constexpr qint64 kIdsPerPass = qint64{kTexts} * 2 * kDepthLevels;

QByteArray money(double value) { return fixed(unitsOf(value, 2), 2); }

FrameSet okxKlineFrames() {
  return sameContent(Kind::kline, [](TextBuilder& b, size_t i, const FrameSet& binance) {
    const KLineEntity& k = binance.candles[i];
    const qint64 close = unitsOf(k.close, 2), volume = unitsOf(k.volume, 3);
    b.add(R"({"arg":{"channel":"candle1m","instId":"BTC-USDT-SWAP"},"data":[[")").moving(k.timestamp, kCandlePassMs);
    b.add(R"(",")").add(money(k.open)).add(R"(",")").add(money(k.high));
    b.add(R"(",")").add(money(k.low)).add(R"(",")").add(fixed(close, 2));
    b.add(R"(",")").add(fixed(volume, 3)).add(R"(",")").add(fixed(volume * (close / 100), 3));
    b.add(R"(",")").add(fixed(volume * (close / 100), 3)).add(R"(",")");
    b.add(i % kUpdatesPerCandle == kUpdatesPerCandle - 1 ? "1" : "0").add(R"("]]})");
  });
}

FrameSet okxTradeFrames() {
  return sameContent(Kind::aggTrade, [](TextBuilder& b, size_t i, const FrameSet& binance) {
    const auto& [price, qty] = binance.trades[i];
    b.add(R"({"arg":{"channel":"trades","instId":"BTC-USDT-SWAP"},"data":[{"instId":"BTC-USDT-SWAP","tradeId":")");
    b.add(QByteArray::number(2'100'000'001LL + qint64(i))).add(R"(","px":")").add(money(price));
    b.add(R"(","sz":")").add(fixed(unitsOf(qty, 3), 3)).add(R"(","side":")").add(i % 2 ? "sell" : "buy");
    b.add(R"(","ts":")").add(QByteArray::number(kFirstOpenMs + qint64(i) * 3)).add(R"(","count":"1"}]})");
  });
}

// A book side as [["price", "size"], ...]; OKX's levels go on with "0"
// and their order count.
void bookSide(TextBuilder& b, const std::vector<kw::DepthLevel>& levels, bool okx = false) {
  for (size_t i = 0; i < levels.size(); ++i) {
    if (i) b.add(",");
    b.add("[\"").add(money(levels[i].price)).add("\",\"").add(fixed(unitsOf(levels[i].qty, 5), 5));
    b.add(!okx ? "\"]" : levels[i].qty > 0 ? "\",\"0\",\"3\"]" : "\",\"0\",\"0\"]");
  }
}

// The book's update number is OKX's "ts": the final ids of the Binance set.
FrameSet okxDepthFrames() {
  return sameContent(Kind::depth, [](TextBuilder& b, size_t i, const FrameSet& binance) {
    const kw::DepthPayload& depth = binance.depths[i];
    b.add(R"({"arg":{"channel":"books","instId":"BTC-USDT-SWAP"},"action":"update","data":[{"asks":[)");
    bookSide(b, depth.asks, true);
    b.add(R"(],"bids":[)");
    bookSide(b, depth.bids, true);
    b.add(R"(],"ts":")").moving(FrameSet::finalIdOf(qint64(i)), kIdsPerPass);
    b.add(R"(","checksum":-1200119424,"prevSeqId":)").moving(FrameSet::finalIdOf(qint64(i) - 1), kIdsPerPass);
    b.add(R"(,"seqId":)").moving(FrameSet::finalIdOf(qint64(i)), kIdsPerPass).add("}]}");
  });
}

// ---------------------------------------------------------------- Bybit and Bitget frames

// The same content again in Bybit's wire form ("kline.1", "publicTrade",
// "orderbook.50" deltas whose "u" runs as the Binance final ids) and in
// Bitget's ("candle1m", "trade", "books" whose "ts" runs so).
FrameSet bybitKlineFrames() {
  return sameContent(Kind::kline, [](TextBuilder& b, size_t i, const FrameSet& binance) {
    const KLineEntity& k = binance.candles[i];
    const qint64 pushed = k.timestamp + 1000;
    b.add(R"({"topic":"kline.1.BTCUSDT","data":[{"start":)").moving(k.timestamp, kCandlePassMs);
    b.add(R"(,"end":)").moving(k.timestamp + kMinuteMs - 1, kCandlePassMs).add(R"(,"interval":"1","open":")");
    b.add(money(k.open)).add(R"(","close":")").add(money(k.close)).add(R"(","high":")").add(money(k.high));
    b.add(R"(","low":")").add(money(k.low)).add(R"(","volume":")").add(fixed(unitsOf(k.volume, 3), 3));
    b.add(R"(","turnover":"0","confirm":)").add((i + 1) % kUpdatesPerCandle == 0 ? "true" : "false");
    b.add(R"(,"timestamp":)").moving(pushed, kCandlePassMs).add(R"(}],"ts":)").moving(pushed, kCandlePassMs);
    b.add(R"(,"type":"snapshot"})");
  });
}

FrameSet bybitTradeFrames() {
  return sameContent(Kind::aggTrade, [](TextBuilder& b, size_t i, const FrameSet& binance) {
    const auto& [price, qty] = binance.trades[i];
    const QByteArray time = QByteArray::number(kFirstOpenMs + qint64(i) * 3);
    b.add(R"({"topic":"publicTrade.BTCUSDT","type":"snapshot","ts":)").add(time).add(R"(,"data":[{"T":)").add(time);
    b.add(R"(,"s":"BTCUSDT","S":")").add(i % 2 ? "Buy" : "Sell").add(R"(","v":")").add(fixed(unitsOf(qty, 3), 3));
    b.add(R"(","p":")").add(money(price));
    b.add(R"(","L":"PlusTick","i":"20f43950-d8dd-5b31-9112-a178eb6023af","BT":false}]})");
  });
}

FrameSet bybitDepthFrames() {
  return sameContent(Kind::depth, [](TextBuilder& b, size_t i, const FrameSet& binance) {
    const kw::DepthPayload& depth = binance.depths[i];
    const QByteArray time = QByteArray::number(kFirstOpenMs + qint64(i) * 5);
    b.add(R"({"topic":"orderbook.50.BTCUSDT","type":"delta","ts":)").add(time).add(R"(,"data":{"s":"BTCUSDT","b":[)");
    bookSide(b, depth.bids);
    b.add(R"(],"a":[)");
    bookSide(b, depth.asks);
    b.add(R"(],"u":)").moving(FrameSet::finalIdOf(qint64(i)), kIdsPerPass).add(R"(,"seq":)");
    b.moving(FrameSet::finalIdOf(qint64(i)) * 3, kIdsPerPass * 3).add(R"(},"cts":)").add(time).add("}");
  });
}

const char* const kBitgetArg = R"("arg":{"instType":"USDT-FUTURES","instId":"BTCUSDT","channel":)";

FrameSet bitgetKlineFrames() {
  return sameContent(Kind::kline, [](TextBuilder& b, size_t i, const FrameSet& binance) {
    const KLineEntity& k = binance.candles[i];
    const qint64 volume = unitsOf(k.volume, 3);
    const QByteArray quote = fixed(volume * (unitsOf(k.close, 2) / 100), 3);
    b.add(R"({"action":"update",)").add(kBitgetArg).add(R"("candle1m"},"data":[[")").moving(k.timestamp, kCandlePassMs);
    b.add(R"(",")").add(money(k.open)).add(R"(",")").add(money(k.high)).add(R"(",")").add(money(k.low));
    b.add(R"(",")").add(money(k.close)).add(R"(",")").add(fixed(volume, 3)).add(R"(",")").add(quote);
    b.add(R"(",")").add(quote).add(R"("]],"ts":)").moving(k.timestamp + 1000, kCandlePassMs).add("}");
  });
}

FrameSet bitgetTradeFrames() {
  return sameContent(Kind::aggTrade, [](TextBuilder& b, size_t i, const FrameSet& binance) {
    const auto& [price, qty] = binance.trades[i];
    const QByteArray time = QByteArray::number(kFirstOpenMs + qint64(i) * 3);
    b.add(R"({"action":"update",)").add(kBitgetArg).add(R"("trade"},"data":[{"ts":")").add(time);
    b.add(R"(","price":")").add(money(price)).add(R"(","size":")").add(fixed(unitsOf(qty, 3), 3));
    b.add(R"(","side":")").add(i % 2 ? "sell" : "buy").add(R"(","tradeId":")");
    b.add(QByteArray::number(1'111'111'111'111'111'111LL + qint64(i))).add(R"("}],"ts":)").add(time).add("}");
  });
}

FrameSet bitgetDepthFrames() {
  return sameContent(Kind::depth, [](TextBuilder& b, size_t i, const FrameSet& binance) {
    const kw::DepthPayload& depth = binance.depths[i];
    b.add(R"({"action":"update",)").add(kBitgetArg).add(R"("books"},"data":[{"asks":[)");
    bookSide(b, depth.asks);
    b.add(R"(],"bids":[)");
    bookSide(b, depth.bids);
    b.add(R"(],"checksum":0,"seq":)").moving(FrameSet::finalIdOf(qint64(i)), kIdsPerPass).add(R"(,"ts":")");
    b.moving(FrameSet::finalIdOf(qint64(i)), kIdsPerPass).add(R"("}],"ts":)");
    b.add(QByteArray::number(kFirstOpenMs + qint64(i) * 5)).add("}");
  });
}

// ---------------------------------------------------------------- HTX frames

// The same content in HTX's wire form on "BTC-USDT", gzip-compressed:
// "kline.1min" ticks named by their open second, "trade.detail" ticks,
// "depth.step0" books of 20 + 20 levels (each the whole book as the
// Binance updates leave it, numbered by "version" as the Binance final
// ids run) and numbers as JSON numbers, as HTX writes them.
FrameSet htxKlineFrames() {
  FrameSet set = sameContent(Kind::kline, [](TextBuilder& b, size_t i, const FrameSet& binance) {
    const KLineEntity& k = binance.candles[i];
    const qint64 volume = unitsOf(k.volume, 3);
    b.add(R"({"ch":"market.BTC-USDT.kline.1min","ts":)").moving(k.timestamp + 1000, kCandlePassMs);
    b.add(R"(,"tick":{"id":)").moving(k.timestamp / 1000, kCandlePassMs / 1000);
    b.add(R"(,"mrid":)").add(QByteArray::number(100'000'000'000LL + qint64(i)));
    b.add(R"(,"open":)").add(money(k.open)).add(R"(,"close":)").add(money(k.close));
    b.add(R"(,"low":)").add(money(k.low)).add(R"(,"high":)").add(money(k.high));
    b.add(R"(,"amount":)").add(fixed(volume, 3)).add(R"(,"vol":)").add(QByteArray::number(volume));
    b.add(R"(,"trade_turnover":)").add(fixed(volume * (unitsOf(k.close, 2) / 100), 3));
    b.add(R"(,"count":)").add(QByteArray::number(qint64(i % kUpdatesPerCandle) * 7 + 3)).add("}}");
  });
  set.gzip = true;
  return set;
}

FrameSet htxTradeFrames() {
  FrameSet set = sameContent(Kind::aggTrade, [](TextBuilder& b, size_t i, const FrameSet& binance) {
    const auto& [price, qty] = binance.trades[i];
    const QByteArray time = QByteArray::number(kFirstOpenMs + qint64(i) * 3);
    const QByteArray id = QByteArray::number(100'000'000'000LL + qint64(i));
    b.add(R"({"ch":"market.BTC-USDT.trade.detail","ts":)").add(time).add(R"(,"tick":{"id":)").add(id);
    b.add(R"(,"ts":)").add(time).add(R"(,"data":[{"amount":)").add(fixed(unitsOf(qty, 3), 3));
    b.add(R"(,"quantity":)").add(fixed(unitsOf(qty, 3), 3)).add(R"(,"trade_turnover":1,"ts":)").add(time);
    b.add(R"(,"id":)").add(id).add(R"(00,"price":)").add(money(price)).add(R"(,"direction":")");
    b.add(i % 2 ? "sell" : "buy").add(R"("}]}})");
  });
  set.gzip = true;
  return set;
}

// A book kept with plain maps, as the frames say: a size of 0 deletes.
struct PlainBook {
  std::map<double, double, std::greater<>> bids;
  std::map<double, double> asks;

  void apply(const kw::DepthPayload& update) {
    side(bids, update.bids);
    side(asks, update.asks);
  }
  template <class Side>
  static void side(Side& book, const std::vector<kw::DepthLevel>& levels) {
    for (const kw::DepthLevel& level : levels) {
      if (level.qty > 0) book[level.price] = level.qty;
      else book.erase(level.price);
    }
  }
};

// The book one whole pass of the depth texts leaves (later passes change
// nothing: each touches the same prices the same way).
PlainBook bookAfterOnePass() {
  PlainBook book;
  for (const kw::DepthPayload& d : framesOf(Kind::depth).depths) book.apply(d);
  return book;
}

// A book side of the levels kept, best first, as [[price, size], ...].
template <class Book>
void htxBookSide(TextBuilder& b, const Book& book) {
  int written = 0;
  for (auto it = book.begin(); it != book.end() && written < kDepthLevels; ++it, ++written) {
    if (written) b.add(",");
    b.add("[").add(money(it->first)).add(",").add(fixed(unitsOf(it->second, 5), 5)).add("]");
  }
}

FrameSet htxDepthFrames() {
  // The book a whole pass of the Binance updates leaves, then each update
  // applied to it in turn: every frame is the top of a full book.
  PlainBook book = bookAfterOnePass();
  FrameSet set = sameContent(Kind::depth, [&](TextBuilder& b, size_t i, const FrameSet& binance) {
    const kw::DepthPayload& depth = binance.depths[i];
    book.apply(depth);
    auto& bids = book.bids;
    auto& asks = book.asks;
    const QByteArray time = QByteArray::number(kFirstOpenMs + qint64(i) * 5);
    b.add(R"({"ch":"market.BTC-USDT.depth.step0","ts":)").add(time).add(R"(,"tick":{"mrid":)");
    b.moving(FrameSet::finalIdOf(qint64(i)), kIdsPerPass).add(R"(,"id":)").add(time).add(R"(,"bids":[)");
    htxBookSide(b, bids);
    b.add(R"(],"asks":[)");
    htxBookSide(b, asks);
    b.add(R"(],"ts":)").add(time).add(R"(,"version":)").moving(FrameSet::finalIdOf(qint64(i)), kIdsPerPass);
    b.add(R"(,"ch":"market.BTC-USDT.depth.step0"}})");
  });
  set.gzip = true;
  return set;
}

// Whose frames the peer sends, as the data source. binanceLongWay: the
// Binance texts with the symbol's last letter escaped ("BTCUSD\u0054"),
// the same frames once decoded, which the Binance fast path leaves to the
// decoder and the rules.
enum class Venue { binance, okx, bybit, bitget, binanceLongWay, htx };
constexpr const char* kEscapedSymbol = R"(BTCUSD\u0054)";

// The content of the Binance sets in a venue's wire form, made once.
const FrameSet& framesOf(Venue venue, Kind kind) {
  using Build = FrameSet (*)();
  static const Build builds[][3] = {
      {nullptr, nullptr, nullptr},
      {okxKlineFrames, okxTradeFrames, okxDepthFrames},
      {bybitKlineFrames, bybitTradeFrames, bybitDepthFrames},
      {bitgetKlineFrames, bitgetTradeFrames, bitgetDepthFrames},
      {[] { return klineFrames(kEscapedSymbol); }, [] { return aggTradeFrames(kEscapedSymbol); },
       [] { return depthFrames(kEscapedSymbol); }},
      {htxKlineFrames, htxTradeFrames, htxDepthFrames}};
  if (venue == Venue::binance) return framesOf(kind);
  static std::map<std::pair<Venue, Kind>, FrameSet> made;
  auto [at, fresh] = made.try_emplace({venue, kind});
  if (fresh) at->second = builds[int(venue)][int(kind)]();
  return at->second;
}

// 20,000 ticker pushes over 500 made-up swaps, one ticker a frame, in
// Binance's ticker-array form, in OKX's and as HTX's gzip "detail" pushes,
// with the same numbers.
struct TickerTexts {
  std::vector<kw::WebSocketFrame> binance, okx, htx;
};

const TickerTexts& tickerTexts() {
  static const TickerTexts texts = [] {
    TickerTexts out;
    Noise noise;
    GzipPacker packer;
    for (int i = 0; i < kTexts; ++i) {
      const QByteArray base = "C" + QByteArray::number(i % 500).rightJustified(4, '0');
      const qint64 last = 100'000 + noise.below(900'000), open = 100'000 + noise.below(900'000);
      const QByteArray lastText = fixed(last, 4), openText = fixed(open, 4);
      const QByteArray high = fixed(std::max(last, open) + 50, 4), low = fixed(std::min(last, open) - 50, 4);
      const QByteArray volume = fixed(1 + noise.below(9'000'000), 3), quote = fixed(1 + noise.below(90'000'000), 2);
      const QByteArray time = QByteArray::number(kFirstOpenMs + i * 7);
      out.binance.emplace_back(QString::fromUtf8(
          R"([{"e":"24hrTicker","E":)" + time + R"(,"s":")" + base + R"(USDT","p":"0","P":"0","w":")" + lastText +
          R"(","c":")" + lastText + R"(","Q":"1","o":")" + openText + R"(","h":")" + high + R"(","l":")" + low +
          R"(","v":")" + volume + R"(","q":")" + quote + R"(","O":1,"C":)" + time + R"(,"F":1,"L":100,"n":100}])"));
      out.okx.emplace_back(QString::fromUtf8(
          R"({"arg":{"channel":"tickers","instId":")" + base + R"(-USDT-SWAP"},"data":[{"instType":"SWAP","instId":")" +
          base + R"(-USDT-SWAP","last":")" + lastText + R"(","lastSz":"1","askPx":")" + lastText +
          R"(","askSz":"1","bidPx":")" + lastText + R"(","bidSz":"1","open24h":")" + openText + R"(","high24h":")" +
          high + R"(","low24h":")" + low + R"(","volCcy24h":")" + quote + R"(","vol24h":")" + volume +
          R"(","sodUtc0":")" + openText + R"(","sodUtc8":")" + openText + R"(","ts":")" + time + R"("}]})"));
      const QByteArray detail = R"({"ch":"market.)" + base + R"(-USDT.detail","ts":)" + time + R"(,"tick":{"id":)" +
                                time + R"(,"mrid":)" + time + R"(,"open":)" + openText + R"(,"close":)" + lastText +
                                R"(,"high":)" + high + R"(,"low":)" + low + R"(,"amount":)" + volume + R"(,"vol":)" +
                                quote + R"(,"count":100,"trade_turnover":)" + quote + "}}";
      out.htx.emplace_back(packer.pack(detail.constData(), std::size_t(detail.size())));
    }
    return out;
  }();
  return texts;
}

// The best levels a side should show after one whole pass of the depth
// texts (later passes change nothing: each touches the same prices the
// same way), built with a plain map, as the frames say.
struct BestLevels {
  std::vector<kw::DepthLevel> bids;
  std::vector<kw::DepthLevel> asks;
  bool operator==(const BestLevels&) const = default;
};
constexpr int kBestLevels = 10;

BestLevels expectedBook() {
  const PlainBook book = bookAfterOnePass();
  const auto& bids = book.bids;
  const auto& asks = book.asks;
  BestLevels out;
  for (auto it = bids.begin(); it != bids.end() && out.bids.size() < size_t(kBestLevels); ++it) {
    out.bids.push_back({it->first, it->second});
  }
  for (auto it = asks.begin(); it != asks.end() && out.asks.size() < size_t(kBestLevels); ++it) {
    out.asks.push_back({it->first, it->second});
  }
  return out;
}

BestLevels bestOf(const kw::DepthBookModel& book) {
  BestLevels out;
  for (size_t i = 0; i < book.bids.size() && i < size_t(kBestLevels); ++i) {
    out.bids.push_back({book.bids[i].price, book.bids[i].qty});
  }
  for (size_t i = 0; i < book.asks.size() && i < size_t(kBestLevels); ++i) {
    out.asks.push_back({book.asks[i].price, book.asks[i].qty});
  }
  return out;
}

// ---------------------------------------------------------------- clocks

qint64 monotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

using kw::bench::threadCpuNs;

// The longest wait between two deliveries, in milliseconds.
double longestGapMs(const std::vector<qint64>& timesNs) {
  qint64 longest = 0;
  for (size_t i = 1; i < timesNs.size(); ++i) longest = std::max(longest, timesNs[i] - timesNs[i - 1]);
  return double(longest) / 1e6;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1) + 0.5))];
}

// ---------------------------------------------------------------- the peer

// A WebSocket server on 127.0.0.1 with a thread of its own: it accepts one
// client at a time, answers its pings and closes, and sends the frames of
// a job as fast as the client reads them or paced at a rate. Plain POSIX
// sockets, so nothing of it runs on the hub's thread.
class ThreadedFramePeer {
 public:
  struct Job {
    const FrameSet* set = nullptr;
    // Frames are numbered on from one job to the next, in whole passes.
    qint64 firstSeq = 0;
    qint64 frames = 0;
    double rate = 0;  // frames per second; 0 floods
    // When given, each frame's send time (monotonicNs), by frame number
    // less firstSeq.
    std::vector<std::atomic<qint64>>* sentAt = nullptr;
  };

  ThreadedFramePeer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 4) != 0) {
      ::close(listenFd_);
      listenFd_ = -1;
      return;
    }
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~ThreadedFramePeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (clientFd_ >= 0) ::close(clientFd_);
    if (listenFd_ >= 0) ::close(listenFd_);
  }
  ThreadedFramePeer(const ThreadedFramePeer&) = delete;
  ThreadedFramePeer& operator=(const ThreadedFramePeer&) = delete;

  bool listening() const { return port_ != 0; }
  QUrl url(const QString& path) const { return QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port_).arg(path)); }
  bool clientOpen() const { return clientOpen_; }

  void start(Job job) {
    std::lock_guard lock(mutex_);
    job_ = job;
    busy_ = true;
  }
  bool busy() const { return busy_; }

 private:
  void run() {
    while (!stop_) {
      if (clientFd_ < 0) {
        acceptClient();
        continue;
      }
      std::optional<Job> job;
      {
        std::lock_guard lock(mutex_);
        job = std::exchange(job_, std::nullopt);
      }
      if (job) {
        runJob(*job);
        busy_ = false;
        continue;
      }
      pollfd p{clientFd_, POLLIN, 0};
      if (::poll(&p, 1, 2) > 0) serveClient();
    }
  }

  void acceptClient() {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 5) <= 0) return;
    const int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) return;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string request;
    char buffer[4096];
    const qint64 deadline = monotonicNs() + 2'000'000'000;
    while (request.find("\r\n\r\n") == std::string::npos && monotonicNs() < deadline && !stop_) {
      pollfd q{fd, POLLIN, 0};
      if (::poll(&q, 1, 10) <= 0) continue;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    const std::string header = "Sec-WebSocket-Key: ";
    const size_t at = request.find(header);
    if (at == std::string::npos) {
      ::close(fd);
      return;
    }
    const size_t end = request.find("\r\n", at);
    const QByteArray key = QByteArray::fromStdString(request.substr(at + header.size(), end - at - header.size()));
    const QByteArray accept =
        QCryptographicHash::hash(key.trimmed() + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
            .toBase64();
    const QByteArray answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Accept: " + accept + "\r\n\r\n";
    inbox_.clear();
    clientFd_ = fd;
    clientOpen_ = true;
    sendAll(answer.constData(), static_cast<size_t>(answer.size()));
  }

  void dropClient() {
    if (clientFd_ >= 0) ::close(clientFd_);
    clientFd_ = -1;
    clientOpen_ = false;
  }

  bool sendAll(const char* data, size_t size) {
    while (size > 0 && clientFd_ >= 0) {
      const ssize_t n = ::send(clientFd_, data, size, MSG_NOSIGNAL);
      if (n <= 0) {
        dropClient();
        return false;
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return clientFd_ >= 0;
  }

  // The client's frames: pings are answered, a close ends the connection,
  // the rest (the hub's subscriptions) is read and let go.
  void serveClient() {
    char buffer[16384];
    for (;;) {
      const ssize_t n = ::recv(clientFd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0) {
        dropClient();
        return;
      }
      if (n < 0) break;
      inbox_.append(buffer, static_cast<size_t>(n));
    }
    for (;;) {
      if (inbox_.size() < 2) return;
      const auto* bytes = reinterpret_cast<const unsigned char*>(inbox_.data());
      const int opcode = bytes[0] & 0x0F;
      quint64 length = bytes[1] & 0x7F;
      size_t at = 2;
      if (length == 126) {
        if (inbox_.size() < 4) return;
        length = (quint64{bytes[2]} << 8) | bytes[3];
        at = 4;
      } else if (length == 127) {
        if (inbox_.size() < 10) return;
        length = 0;
        for (int i = 0; i < 8; ++i) length = (length << 8) | bytes[2 + i];
        at = 10;
      }
      const bool masked = (bytes[1] & 0x80) != 0;
      const size_t maskAt = at;
      if (masked) at += 4;
      if (inbox_.size() < at + length) return;
      QByteArray payload(inbox_.data() + at, static_cast<qsizetype>(length));
      if (masked) {
        for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = char(payload[i] ^ inbox_[maskAt + size_t(i) % 4]);
      }
      inbox_.erase(0, at + length);
      if (opcode == kw::test::BareWebSocketPeer::Ping) {
        const QByteArray pong = kw::test::BareWebSocketPeer::frame(kw::test::BareWebSocketPeer::Pong, payload);
        sendAll(pong.constData(), static_cast<size_t>(pong.size()));
      } else if (opcode == kw::test::BareWebSocketPeer::Close) {
        const QByteArray close = kw::test::BareWebSocketPeer::frame(kw::test::BareWebSocketPeer::Close, payload);
        sendAll(close.constData(), static_cast<size_t>(close.size()));
        dropClient();
        return;
      }
    }
  }

  // The pass's texts, patched in wire_, as gzip binary frames.
  void packPass(const FrameSet& set) {
    packed_.clear();
    packedEnds_.clear();
    for (std::size_t i = 0; i < set.ends.size(); ++i) {
      const QByteArray body = packer_.pack(wire_.data() + set.textStarts[i], set.ends[i] - set.textStarts[i]);
      const QByteArray frame = kw::test::BareWebSocketPeer::frame(kw::test::BareWebSocketPeer::Binary, body);
      packed_.append(frame.constData(), static_cast<std::size_t>(frame.size()));
      packedEnds_.push_back(packed_.size());
    }
  }

  void runJob(const Job& job) {
    const FrameSet& set = *job.set;
    wire_ = set.wire;
    const std::string& wire = set.gzip ? packed_ : wire_;
    const std::vector<std::size_t>& ends = set.gzip ? packedEnds_ : set.ends;
    const qint64 startNs = monotonicNs();
    const qint64 endSeq = job.firstSeq + job.frames;
    qint64 seq = job.firstSeq;
    while (seq < endSeq && clientFd_ >= 0 && !stop_) {
      const qint64 pass = seq / kTexts;
      patchPass(wire_, set, pass);
      if (set.gzip) packPass(set);
      const qint64 passEnd = std::min(endSeq, (pass + 1) * kTexts);
      while (seq < passEnd && clientFd_ >= 0 && !stop_) {
        // Flooding sends about 256 KB a call; paced, whatever is due by now.
        qint64 until = passEnd;
        if (job.rate > 0) {
          const double elapsed = double(monotonicNs() - startNs) / 1e9;
          until = std::min(passEnd, job.firstSeq + static_cast<qint64>(elapsed * job.rate) + 1);
          if (until <= seq) {
            // Nothing due yet: wait a little on the client's side.
            pollfd p{clientFd_, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0) serveClient();
            const timespec pause{0, 20'000};
            nanosleep(&pause, nullptr);
            continue;
          }
        }
        const size_t begin = seq % kTexts == 0 ? 0 : ends[static_cast<size_t>(seq % kTexts - 1)];
        size_t end = begin;
        qint64 next = seq;
        while (next < until && end - begin < 256 * 1024) end = ends[static_cast<size_t>(next++ % kTexts)];
        if (job.sentAt) {
          const qint64 now = monotonicNs();
          for (qint64 i = seq; i < next; ++i) {
            (*job.sentAt)[static_cast<size_t>(i - job.firstSeq)].store(now, std::memory_order_relaxed);
          }
        }
        if (!sendAll(wire.data() + begin, end - begin)) return;
        seq = next;
        pollfd p{clientFd_, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) serveClient();
      }
    }
  }

  int listenFd_ = -1;
  int clientFd_ = -1;
  quint16 port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> busy_{false};
  std::atomic<bool> clientOpen_{false};
  std::mutex mutex_;
  std::optional<Job> job_;
  std::string inbox_;
  std::string wire_;
  GzipPacker packer_;
  std::string packed_;
  std::vector<std::size_t> packedEnds_;
};

// ---------------------------------------------------------------- the hub

// A data source as the rig sets it up: its name in the settings, the
// endpoint of its USDT futures candle socket (on the threaded peer) and the
// path the peer is asked for.
struct VenueSetup {
  const char* source;
  const char* candleSocketKey;
  const char* path;
};

const VenueSetup& setupOf(Venue venue) {
  static const VenueSetup setups[] = {
      {"Binance", "KWELT_ENDPOINT_BINANCE_FUTURES_KLINE_USDT_WS", "/market/ws"},
      {"OKX", "KWELT_ENDPOINT_OKX_FUTURES_KLINE_USDT_WS", "/ws/v5/business"},
      {"ByBit", "KWELT_ENDPOINT_BYBIT_FUTURES_KLINE_USDT_WS", "/v5/public/linear"},
      {"Bitget", "KWELT_ENDPOINT_BITGET_FUTURES_KLINE_USDT_WS", "/v2/ws/public"},
      {"Binance", "KWELT_ENDPOINT_BINANCE_FUTURES_KLINE_USDT_WS", "/market/ws"},
      {"HTX", "KWELT_ENDPOINT_HTX_FUTURES_KLINE_USDT_WS", "/linear-swap-ws"}};
  return setups[int(venue)];
}

// The hub among the services it works with in the terminal: the settings
// on the data source's futures, the real WebSocketService and the
// exchange's service, the candle socket's endpoint on the threaded peer and
// every other endpoint on the imitations, a board with one loaded BTCUSDT
// 1m window.
struct HubRig {
  bool application = kw::bench::ensureApplication();
  ThreadedFramePeer peer;
  kw::test::BinanceImitation binance;
  kw::test::OkxImitation okx;
  kw::test::BybitImitation bybit;
  kw::test::BitgetImitation bitget;
  kw::test::HtxImitation htx;
  std::optional<kw::test::ScopedEnv> env;
  kw::test::FakeBoard board;
  kw::Lifetime boardLifetime;
  kw::ChartWindowModel* window = nullptr;
  kw::WebSocketStreamService* hub = nullptr;
  kw::Lifetime listeners;
  bool ok = false;

  // What the listeners saw.
  qint64 framesOnKey = 0;
  qint64 target = 0;
  qint64 doneCpuNs = 0;
  qint64 doneWallNs = 0;
  qint64 trades = 0;
  std::optional<kw::AggTradePayload> lastTrade;
  std::optional<kw::KlinePayload> lastKline;
  kw::DepthBookModel book;
  // The number of the next frame the peer sends.
  qint64 nextSeq = 0;
  // Latency samples, when a run asks for them: for each delivery, the
  // newest frame in it, and every frame it was the first to carry.
  const FrameSet* timedSet = nullptr;
  qint64 timedFirstSeq = 0;
  std::vector<std::atomic<qint64>>* sentAt = nullptr;
  struct Latencies {
    qint64 lastSeq = -1;
    std::vector<double> newestMs;
    std::vector<double> everyFrameMs;
  };
  Latencies klineLatency;
  Latencies depthLatency;
  std::vector<qint64> klineDeliveriesNs;

  explicit HubRig(Venue venue = Venue::binance) {
    if (!peer.listening()) return;
    auto& registry = kw::ServiceRegistry::instance();
    registry.reset();
    kw::BitgetTimeSync::reset();
    const VenueSetup& setup = setupOf(venue);
    auto endpoints = binance.endpointEnvironment();
    for (const auto& more : {okx.endpointEnvironment(), bybit.endpointEnvironment(), bitget.endpointEnvironment(),
                             htx.endpointEnvironment()}) {
      endpoints.insert(endpoints.end(), more.begin(), more.end());
    }
    const QByteArray peerUrl = peer.url(QString::fromLatin1(setup.path)).toString().toLatin1();
    for (auto& [name, value] : endpoints) {
      if (std::strcmp(name, setup.candleSocketKey) == 0) value = peerUrl;
    }
    env.emplace(endpoints);
    auto* http = &registry.put(std::make_unique<kw::HttpService>());
    http->proxyResolver().setInputs(kw::ProxyInputs{
        [] { return QString(); }, [] { return false; }, [](const char*) { return QString(); }});
    http->proxyResolver().setSystemProxyReader(nullptr);
    auto* config = &registry.put(std::make_unique<kw::ConfigService>());
    config->marketMode().set(QStringLiteral("Futures"));
    config->defaultDataSource().set(QString::fromLatin1(setup.source));
    registry.put(std::make_unique<kw::WebSocketService>(kw::WebSocketProxyHooks{}));
    kw::TradePlatformService* exchange = &registry.put(std::make_unique<kw::BinanceService>());
    if (venue == Venue::okx) exchange = &registry.put(std::make_unique<kw::OkxService>());
    if (venue == Venue::bybit) exchange = &registry.put(std::make_unique<kw::ByBitService>());
    if (venue == Venue::bitget) exchange = &registry.put(std::make_unique<kw::BitGetService>());
    if (venue == Venue::htx) exchange = &registry.put(std::make_unique<kw::HtxService>());
    auto* bridge = &registry.put(std::make_unique<kw::HomePresentationBridgeService>());
    hub = &registry.put(std::make_unique<kw::WebSocketStreamService>());
    // The hub finds the data source's service through the router, as at start-up.
    kw::TradePlatformRouter::install(kw::BinanceService::platformRegistration());
    kw::TradePlatformRouter::install(kw::TradePlatformRegistration::serviceOf<kw::OkxService>(QStringLiteral("OKX")));
    kw::TradePlatformRouter::install(
        kw::TradePlatformRegistration::serviceOf<kw::ByBitService>(QStringLiteral("ByBit")));
    kw::TradePlatformRouter::install(
        kw::TradePlatformRegistration::serviceOf<kw::BitGetService>(QStringLiteral("Bitget")));
    kw::TradePlatformRouter::install(kw::TradePlatformRegistration::serviceOf<kw::HtxService>(QStringLiteral("HTX")));
    kw::installTradePlatformBindings();
    kw::installServiceBindings();
    kw::installHomePresentationBindings();
    kw::test::awaitSync(http->init());

    window = &board.add(kSymbol, kInterval, QStringLiteral("Futures"));
    std::vector<KLineEntity> history;
    for (int i = 1000; i >= 1; --i) history.push_back(KLineEntity{37'500.0, 37'500.0, 37'500.0, 37'500.0, 1.0, kFirstOpenMs - i * kMinuteMs});
    kw::test::loadHistory(*window, std::move(history));
    bridge->registerChartPresentation(board, boardLifetime);

    hub->klinePayloadStream().listen([this](const kw::KlinePayload& p) { onKline(p); }, listeners);
    hub->aggTradeStream().listen(
        [this](const kw::AggTradePayload& t) {
          ++trades;
          lastTrade = t;
        },
        listeners);
    hub->depthStream().listen([this](const kw::DepthPayload& d) { onDepth(d); }, listeners);

    kw::spawn(hub->initInBackground());
    if (!pumpUntil([&] { return hub->klineStreamReady() && peer.clientOpen(); }, 5000)) return;
    bool subscribed = false;
    // Named: a temporary lambda would leave its coroutine reading captures that are gone.
    const auto subscribingBody = [&]() -> QCoro::Task<void> {
      co_await hub->subscribeKline(kSymbol, kInterval);
      subscribed = true;
    };
    auto subscribing = subscribingBody();
    if (!pumpUntil([&] { return subscribed; }, 5000)) return;
    // Counted after the hub's own listener: a frame counted here was handled.
    std::shared_ptr<kw::WebSocketFrameStream> stream = exchange->futuresKlineStream();
    if (!stream) return;
    stream->listen(
        [this](const kw::WebSocketFrame&) {
          if (++framesOnKey == target) {
            doneCpuNs = threadCpuNs();
            doneWallNs = monotonicNs();
          }
        },
        listeners);
    ok = true;
  }
  ~HubRig() {
    listeners.release();
    boardLifetime.release();
    kw::ServiceRegistry::instance().reset();
    kw::test::pumpPending();
  }

  void onKline(const kw::KlinePayload& p) {
    lastKline = p;
    const qint64 now = monotonicNs();
    klineDeliveriesNs.push_back(now);
    if (sentAt) note(klineLatency, timedSet->seqOfCandle(p.kline), now);
  }
  void onDepth(const kw::DepthPayload& d) {
    book = book.applyDelta(d);
    if (sentAt) note(depthLatency, FrameSet::seqOfFinalId(d.updateId), monotonicNs());
  }
  void note(Latencies& latencies, qint64 seq, qint64 now) {
    const qint64 size = qint64(sentAt->size());
    auto sentOf = [&](qint64 s) { return (*sentAt)[size_t(s - timedFirstSeq)].load(std::memory_order_relaxed); };
    if (seq < timedFirstSeq || seq >= timedFirstSeq + size || seq <= latencies.lastSeq) return;
    latencies.newestMs.push_back(double(now - sentOf(seq)) / 1e6);
    for (qint64 s = std::max(latencies.lastSeq + 1, timedFirstSeq); s <= seq; ++s) {
      latencies.everyFrameMs.push_back(double(now - sentOf(s)) / 1e6);
    }
    latencies.lastSeq = seq;
  }

  struct Run {
    bool ok = false;
    double cpuSeconds = 0;
    double wallSeconds = 0;
  };
  // Sends `frames` frames of the set and waits until the hub has handled them.
  Run push(const FrameSet& set, qint64 frames, double rate, std::vector<std::atomic<qint64>>* times) {
    target = framesOnKey + frames;
    const qint64 firstSeq = std::exchange(nextSeq, nextSeq + frames);
    timedFirstSeq = firstSeq;
    const qint64 cpu0 = threadCpuNs();
    const qint64 wall0 = monotonicNs();
    peer.start({&set, firstSeq, frames, rate, times});
    const int limitMs = 20'000 + (rate > 0 ? int(1000.0 * double(frames) / rate) : 0);
    const bool done = pumpUntil([&] { return framesOnKey >= target; }, limitMs);
    pumpUntil([&] { return !peer.busy(); }, 2000);
    return Run{done, double(doneCpuNs - cpu0) / 1e9, double(doneWallNs - wall0) / 1e9};
  }

  // What the frames say has arrived where it belongs; empty when it has,
  // else what is wrong. Waits for the 60 ms and 200 ms flushes.
  // `last` is the number of the last frame sent.
  std::string check(const FrameSet& set, qint64 last, qint64 frames, qint64 tradesBefore) {
    switch (set.kind) {
      case Kind::kline: {
        const KLineEntity expected = set.candleOf(last);
        const auto windowHasIt = [&] {
          const auto candles = window->klines().current();
          return candles && !candles->empty() && candles->back() == expected;
        };
        // The window has it at the flush, the stream's listeners a step later.
        const auto streamHasIt = [&] { return lastKline && lastKline->kline == expected; };
        pumpUntil([&] { return windowHasIt() && streamHasIt(); }, 3000);
        if (!windowHasIt()) return "the window's last candle is not the last frame's";
        if (!streamHasIt()) return "the candle stream's last candle is not the last frame's";
        return {};
      }
      case Kind::aggTrade: {
        const auto& [price, qty] = set.trades[size_t(last % kTexts)];
        if (!pumpUntil([&] { return trades - tradesBefore >= frames; }, 3000)) return "trades were lost";
        if (trades - tradesBefore != frames) return "more trades than frames";
        if (!lastTrade || lastTrade->price != price || lastTrade->qty != qty) return "the last trade is not the last frame's";
        return {};
      }
      case Kind::depth: {
        const qint64 finalId = FrameSet::finalIdOf(last);
        if (!pumpUntil([&] { return book.lastUpdateId == finalId; }, 3000)) return "the book missed the last update";
        static const BestLevels expected = expectedBook();
        if (!(bestOf(book) == expected)) return "the book's best levels are not the frames'";
        return {};
      }
    }
    return {};
  }
};

// The flood figures of this run, by kind: the latency runs pace at them.
std::map<Kind, std::vector<double>>& floodRates() {
  static std::map<Kind, std::vector<double>> rates;
  return rates;
}

qint64 passesOf(Kind kind) { return kind == Kind::depth ? 4 : 10; }

void reportRates(benchmark::State& state, qint64 frames, double cpuSeconds, double wallSeconds, const FrameSet& set) {
  state.SetIterationTime(wallSeconds);
  state.counters["per_core"] = double(frames) / cpuSeconds;
  state.counters["wall"] = double(frames) / wallSeconds;
  state.counters["cpu_us"] = cpuSeconds * 1e6 / double(frames);
  state.SetLabel(std::string(kindName(set.kind)) + " " + std::to_string(set.averageSize()) + " B");
}

// False, and the benchmark skipped, when the rig's hub never connected.
bool connected(benchmark::State& state, const HubRig& rig) {
  if (!rig.ok) state.SkipWithError("the hub did not connect to the peer");
  return rig.ok;
}

// One timed run per repetition for each kind, its medians reported.
void wholePathRuns(benchmark::internal::Benchmark* b) {
  b->ArgName("kind")->DenseRange(0, 2)->Iterations(1)->Repetitions(5)->UseManualTime()->ReportAggregatesOnly(true);
  b->Unit(benchmark::kMillisecond);
}

// The whole path, flooded.
void BM_MarketHubFlood(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const FrameSet& set = framesOf(kind);
  HubRig rig;
  if (!connected(state, rig)) return;
  const qint64 frames = passesOf(kind) * kTexts;
  for (auto _ : state) {
    const qint64 tradesBefore = rig.trades;
    rig.klineDeliveriesNs.clear();
    const HubRig::Run run = rig.push(set, frames, 0, nullptr);
    if (!run.ok) {
      state.SkipWithError("frames lost");
      return;
    }
    if (const std::string wrong = rig.check(set, rig.nextSeq - 1, frames, tradesBefore); !wrong.empty()) {
      state.SkipWithError(wrong.c_str());
      return;
    }
    reportRates(state, frames, run.cpuSeconds, run.wallSeconds, set);
    // While the socket floods, the 60 ms candle flush still comes round.
    if (kind == Kind::kline) state.counters["flush_gap_max_ms"] = longestGapMs(rig.klineDeliveriesNs);
    floodRates()[kind].push_back(double(frames) / run.wallSeconds);
  }
}
BENCHMARK(BM_MarketHubFlood)->Apply(wholePathRuns);

// A bare QWebSocket on its own peer, counting the same frames.
void BM_MarketHubBareSocket(benchmark::State& state) {
  kw::bench::ensureApplication();
  const Kind kind = static_cast<Kind>(state.range(0));
  const FrameSet& set = framesOf(kind);
  ThreadedFramePeer peer;
  QWebSocket socket;
  qint64 received = 0, target = 0, doneCpu = 0, doneWall = 0;
  QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString&) {
    if (++received == target) {
      doneCpu = threadCpuNs();
      doneWall = monotonicNs();
    }
  });
  socket.open(peer.url(QStringLiteral("/bare")));
  if (!pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState && peer.clientOpen(); })) {
    state.SkipWithError("no bare connection");
    return;
  }
  const qint64 frames = passesOf(kind) * kTexts;
  for (auto _ : state) {
    target = received + frames;
    const qint64 cpu0 = threadCpuNs();
    const qint64 wall0 = monotonicNs();
    peer.start({&set, 0, frames, 0, nullptr});
    if (!pumpUntil([&] { return received >= target; }, 20'000)) {
      state.SkipWithError("frames lost");
      return;
    }
    pumpUntil([&] { return !peer.busy(); }, 2000);
    reportRates(state, frames, double(doneCpu - cpu0) / 1e9, double(doneWall - wall0) / 1e9, set);
  }
  socket.close();
  kw::test::pumpPending();
}
BENCHMARK(BM_MarketHubBareSocket)->Apply(wholePathRuns);

// The hub's part alone: the same texts (as the socket hands them, UTF-16)
// added to the candle socket's key stream, no socket under it.
void BM_MarketHubWithoutSocket(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const FrameSet& set = framesOf(kind);
  HubRig rig;
  if (!connected(state, rig)) return;
  std::shared_ptr<kw::WebSocketFrameStream> stream = kw::BinanceService::to().futuresKlineStream();
  const qint64 passes = passesOf(kind);
  // Every pass's texts made beforehand, with the numbers the peer would patch.
  std::vector<kw::WebSocketFrame> frames;
  frames.reserve(size_t(passes * kTexts));
  for (qint64 pass = 0; pass < passes; ++pass) {
    std::string wire = set.wire;
    patchPass(wire, set, pass);
    for (int i = 0; i < kTexts; ++i) {
      const size_t end = set.ends[size_t(i)];
      const size_t size = size_t(set.texts[size_t(i)].size());
      frames.emplace_back(QString::fromUtf8(wire.data() + end - size, qsizetype(size)));
    }
  }
  for (auto _ : state) {
    const qint64 tradesBefore = rig.trades;
    const qint64 cpu0 = threadCpuNs();
    const qint64 wall0 = monotonicNs();
    for (const kw::WebSocketFrame& frame : frames) stream->add(frame);
    const double cpu = double(threadCpuNs() - cpu0) / 1e9;
    const double wall = double(monotonicNs() - wall0) / 1e9;
    const qint64 count = qint64(frames.size());
    if (const std::string wrong = rig.check(set, count - 1, count, tradesBefore); !wrong.empty()) {
      state.SkipWithError(wrong.c_str());
      return;
    }
    reportRates(state, qint64(frames.size()), cpu, wall, set);
  }
}
BENCHMARK(BM_MarketHubWithoutSocket)->Apply(wholePathRuns);

// The readers alone on the same texts, one after the other.
void parseLoop(benchmark::State& state, auto&& parse) {
  const FrameSet& set = framesOf(static_cast<Kind>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    parse(set, i);
    if (++i == set.texts.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::string(kindName(set.kind)) + " " + std::to_string(set.averageSize()) + " B");
}

void BM_MarketHubKwJsonParse(benchmark::State& state) {
  parseLoop(state, [](const FrameSet& set, size_t i) { benchmark::DoNotOptimize(kw::json::parse(set.texts[i])); });
}
BENCHMARK(BM_MarketHubKwJsonParse)->ArgName("kind")->DenseRange(0, 2)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MarketHubBoostJsonParse(benchmark::State& state) {
  parseLoop(state, [](const FrameSet& set, size_t i) {
    const QByteArray& text = set.texts[i];
    benchmark::DoNotOptimize(boost::json::parse(boost::json::string_view(text.constData(), size_t(text.size()))));
  });
}
BENCHMARK(BM_MarketHubBoostJsonParse)->ArgName("kind")->DenseRange(0, 2)->Repetitions(5)->ReportAggregatesOnly(true);

// The hub's reader of these frames alone, on the UTF-16 text the socket gives.
void BM_MarketHubHotFrameRead(benchmark::State& state) {
  const FrameSet& set = framesOf(static_cast<Kind>(state.range(0)));
  std::vector<kw::WebSocketFrame> frames;
  for (const QByteArray& text : set.texts) frames.emplace_back(QString::fromUtf8(text));
  const QString mode = QStringLiteral("Futures");
  parseLoop(state, [&](const FrameSet&, size_t i) {
    benchmark::DoNotOptimize(kw::market_frames::readHotBinanceFrame(frames[i], mode));
  });
}
BENCHMARK(BM_MarketHubHotFrameRead)->ArgName("kind")->DenseRange(0, 2)->Repetitions(5)->ReportAggregatesOnly(true);

// From the peer's send to the stream listener, paced at half and at the
// full rate of this run's flood (measured here when the flood did not run).
void BM_MarketHubLatency(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const double share = double(state.range(1)) / 100.0;
  const FrameSet& set = framesOf(kind);
  HubRig rig;
  if (!connected(state, rig)) return;
  std::vector<double>& floods = floodRates()[kind];
  if (floods.empty()) {
    const HubRig::Run run = rig.push(set, 2 * kTexts, 0, nullptr);
    if (!run.ok) {
      state.SkipWithError("frames lost");
      return;
    }
    floods.push_back(2.0 * kTexts / run.wallSeconds);
  }
  const double rate = percentile(floods, 0.5) * share;
  // About three seconds, in whole passes.
  const qint64 frames = std::max<qint64>(1, qint64(rate * 3.0 / kTexts + 0.5)) * kTexts;
  std::vector<std::atomic<qint64>> sentAt(static_cast<size_t>(frames));
  for (auto _ : state) {
    const qint64 tradesBefore = rig.trades;
    rig.timedSet = &set;
    rig.sentAt = &sentAt;
    rig.klineLatency = {};
    rig.depthLatency = {};
    rig.klineDeliveriesNs.clear();
    const HubRig::Run run = rig.push(set, frames, rate, &sentAt);
    if (!run.ok) {
      state.SkipWithError("frames lost");
      return;
    }
    if (const std::string wrong = rig.check(set, rig.nextSeq - 1, frames, tradesBefore); !wrong.empty()) {
      state.SkipWithError(wrong.c_str());
      return;
    }
    rig.sentAt = nullptr;
    const HubRig::Latencies& latency = kind == Kind::depth ? rig.depthLatency : rig.klineLatency;
    state.SetIterationTime(run.wallSeconds);
    state.counters["rate"] = rate;
    state.counters["achieved"] = double(frames) / run.wallSeconds;
    state.counters["deliveries"] = double(latency.newestMs.size());
    // Every frame, from its send to the first delivery that carries it.
    state.counters["p50_ms"] = percentile(latency.everyFrameMs, 0.50);
    state.counters["p99_ms"] = percentile(latency.everyFrameMs, 0.99);
    state.counters["max_ms"] = percentile(latency.everyFrameMs, 1.0);
    // The newest frame of each delivery.
    state.counters["newest_p50_ms"] = percentile(latency.newestMs, 0.50);
    state.counters["newest_p99_ms"] = percentile(latency.newestMs, 0.99);
    if (kind == Kind::kline) state.counters["flush_gap_max_ms"] = longestGapMs(rig.klineDeliveriesNs);
    state.SetLabel(std::string(kindName(kind)) + " at " + std::to_string(int(share * 100)) + " % of the flood");

  }
}
BENCHMARK(BM_MarketHubLatency)
    ->ArgNames({"kind", "pct"})
    ->ArgsProduct({{int(Kind::kline), int(Kind::depth)}, {50, 100}})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- Bybit

// The content of the Binance texts above in Bybit's wire form (candles as
// "kline.1" updates, trades as "publicTrade", depth as "orderbook.50"
// deltas of the same 20 + 20 levels) and futures ticker deltas, through the
// hub's decode-and-rules step (parseCandleSocketFrame, parseTickers), beside
// the Binance texts through the same step with the Binance fast path and
// with it off (decode, then the rules). Single-threaded: items/s is frames
// per core. The aim: Bybit at no less than 0.8x Binance.
enum class BybitKind { kline, publicTrade, orderbook, tickers };

std::vector<kw::WebSocketFrame> bybitFrames(BybitKind kind) {
  std::vector<kw::WebSocketFrame> out;
  out.reserve(size_t(kTexts));
  const auto text = [&](const QByteArray& json) { out.emplace_back(QString::fromUtf8(json)); };
  if (kind != BybitKind::tickers) {
    for (const QByteArray& json : framesOf(Venue::bybit, Kind(int(kind))).texts) text(json);
    return out;
  }
  // Futures ticker deltas of one symbol.
  Noise noise;
  qint64 price = 3'750'000;
  for (int i = 0; i < kTexts; ++i) {
    price += noise.below(41) - 20;
    text(R"({"topic":"tickers.BTCUSDT","type":"delta","data":{"symbol":"BTCUSDT","tickDirection":"PlusTick",)"
         R"("price24hPcnt":"0.0171","lastPrice":")" + fixed(price, 2) + R"(","turnover24h":")" +
         fixed(157'038'312'194LL + i, 3) + R"(","volume24h":")" + fixed(91'705'276LL + i, 3) +
         R"(","bid1Price":")" + fixed(price - 50, 2) + R"(","bid1Size":"84.489","ask1Price":")" + fixed(price, 2) +
         R"(","ask1Size":"83.020"},"cs":24987956059,"ts":)" + QByteArray::number(kFirstOpenMs + i * 100) + "}");
  }
  return out;
}

// Runs the step over the frames in turn; a frame the rules do not take
// skips the run, so a slow path that reads nothing cannot pass for fast.
void decodeRulesLoop(benchmark::State& state, const std::vector<kw::WebSocketFrame>& frames, auto&& step) {
  size_t i = 0;
  for (auto _ : state) {
    if (!step(frames[i])) {
      state.SkipWithError("a frame gave no record");
      return;
    }
    if (++i == frames.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

bool isRecord(const kw::market_frames::CandleSocketRecord& record) {
  return !std::holds_alternative<std::monostate>(record);
}

void BM_MarketHubBybitDecodeRules(benchmark::State& state) {
  const auto kind = static_cast<BybitKind>(state.range(0));
  const std::vector<kw::WebSocketFrame> frames = bybitFrames(kind);
  const QString mode = QStringLiteral("Futures");
  static const char* const names[] = {"kline", "publicTrade", "orderbook.50", "tickers"};
  state.SetLabel(names[state.range(0)]);
  if (kind == BybitKind::tickers) {
    decodeRulesLoop(state, frames, [&](const kw::WebSocketFrame& frame) {
      const std::optional<kw::Value> decoded = kw::market_frames::decodeFrame(frame);
      return decoded &&
             !kw::market_frames::readDecodedTickers(kw::market_frames::bybitFrameRules(), *decoded, mode).empty();
    });
    return;
  }
  decodeRulesLoop(state, frames, [&](const kw::WebSocketFrame& frame) {
    return isRecord(kw::market_frames::readCandleSocketFrame(kw::market_frames::bybitFrameRules(), frame, mode));
  });
}
BENCHMARK(BM_MarketHubBybitDecodeRules)->ArgName("kind")->DenseRange(0, 3)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MarketHubBinanceDecodeRules(benchmark::State& state) {
  const FrameSet& set = framesOf(static_cast<Kind>(state.range(0)));
  const bool fastPath = state.range(1) != 0;
  std::vector<kw::WebSocketFrame> frames;
  for (const QByteArray& text : set.texts) frames.emplace_back(QString::fromUtf8(text));
  const QString mode = QStringLiteral("Futures");
  state.SetLabel(std::string(kindName(set.kind)) + (fastPath ? " fast path" : " fast path off"));
  decodeRulesLoop(state, frames, [&](const kw::WebSocketFrame& frame) {
    if (fastPath)
      return isRecord(kw::market_frames::readCandleSocketFrame(kw::market_frames::binanceFrameRules(), frame, mode));
    const std::optional<kw::Value> decoded = kw::market_frames::decodeFrame(frame);
    return decoded &&
           isRecord(kw::market_frames::readDecodedCandles(kw::market_frames::binanceFrameRules(), *decoded, mode));
  });
}
BENCHMARK(BM_MarketHubBinanceDecodeRules)
    ->ArgNames({"kind", "fast"})
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// ---------------------------------------------------------------- the other venues

// The whole path with another exchange the data source: the same content
// in its wire form on its USDT futures candle socket, flooded.
void venueFlood(benchmark::State& state, Venue venue) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const FrameSet& set = framesOf(venue, kind);
  HubRig rig(venue);
  if (!connected(state, rig)) return;
  const qint64 frames = passesOf(kind) * kTexts;
  for (auto _ : state) {
    const qint64 tradesBefore = rig.trades;
    const HubRig::Run run = rig.push(set, frames, 0, nullptr);
    if (!run.ok) {
      state.SkipWithError("frames lost");
      return;
    }
    if (const std::string wrong = rig.check(set, rig.nextSeq - 1, frames, tradesBefore); !wrong.empty()) {
      state.SkipWithError(wrong.c_str());
      return;
    }
    reportRates(state, frames, run.cpuSeconds, run.wallSeconds, set);
  }
}

// Binance's frames the long way (decoder and rules), for the ratios.
void BM_MarketHubBinanceLongWayFlood(benchmark::State& state) { venueFlood(state, Venue::binanceLongWay); }
BENCHMARK(BM_MarketHubBinanceLongWayFlood)->Apply(wholePathRuns);

void BM_MarketHubOkxFlood(benchmark::State& state) { venueFlood(state, Venue::okx); }
BENCHMARK(BM_MarketHubOkxFlood)->Apply(wholePathRuns);

void BM_MarketHubBybitFlood(benchmark::State& state) { venueFlood(state, Venue::bybit); }
BENCHMARK(BM_MarketHubBybitFlood)->Apply(wholePathRuns);

void BM_MarketHubBitgetFlood(benchmark::State& state) { venueFlood(state, Venue::bitget); }
BENCHMARK(BM_MarketHubBitgetFlood)->Apply(wholePathRuns);

// HTX's frames arrive gzip-compressed: the whole path inflates each.
void BM_MarketHubHtxFlood(benchmark::State& state) { venueFlood(state, Venue::htx); }
BENCHMARK(BM_MarketHubHtxFlood)->Apply(wholePathRuns);

// The first pass of HTX's frames of a kind, each text a gzip stream as the
// socket hands it over.
std::vector<kw::WebSocketFrame> htxPackedFrames(Kind kind) {
  std::vector<kw::WebSocketFrame> frames;
  GzipPacker packer;
  for (const QByteArray& text : framesOf(Venue::htx, kind).texts) {
    frames.emplace_back(packer.pack(text.constData(), std::size_t(text.size())));
  }
  return frames;
}

// Inflating HTX's frames alone: the inflate share of its decode-and-rules
// figure (venue 5 above) for the same frames; with "zlib" 1, by zlib alone
// as before frames went through libdeflate in one call.
void BM_MarketHubHtxInflate(benchmark::State& state) {
  const std::vector<kw::WebSocketFrame> frames = htxPackedFrames(Kind(state.range(0)));
  const bool zlibAlone = state.range(1) != 0;
  size_t i = 0;
  qint64 inflated = 0;
  for (auto _ : state) {
    const QByteArray& packed = std::get<QByteArray>(frames[i]);
    const std::optional<QByteArray> plain = zlibAlone ? kw::gunzipByZlib(packed) : kw::gunzip(packed);
    if (!plain) {
      state.SkipWithError("a frame did not inflate");
      return;
    }
    inflated += plain->size();
    if (++i == frames.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  static const char* const kKinds[] = {"kline", "trade", "depth"};
  state.SetLabel(std::string(kKinds[state.range(0)]) + " " + std::to_string(inflated / state.iterations()) + " bytes" +
                 (zlibAlone ? " zlib" : ""));
}
BENCHMARK(BM_MarketHubHtxInflate)
    ->ArgNames({"kind", "zlib"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Decoding and the hub's frame rules alone, per frame on one core, for the
// same content: Binance through its fast path (venue 0) and with it off
// (venue 1: the JSON reader and the rules), OKX (venue 2), Bybit (3),
// Bitget (4) and HTX (5: gzip bytes, inflated on the way). Kind 3 is the tickers of the ticker sockets, Binance's and
// OKX's here (venue 1 by the rules alone, the others as the hub reads them:
// OKX's by their fast path, Binance's have none); Bybit's and Bitget's have
// benchmarks of their own.
void BM_MarketHubFrameRules(benchmark::State& state) {
  const int kind = int(state.range(0));
  const int venue = int(state.range(1));
  const QString mode = QStringLiteral("Futures");
  std::vector<kw::WebSocketFrame> frames;
  qint64 bytes = 0;
  if (kind == 3) {
    frames = venue == 2 ? tickerTexts().okx : venue == 5 ? tickerTexts().htx : tickerTexts().binance;
  } else if (venue == 5) {
    frames = htxPackedFrames(Kind(kind));
  } else {
    const FrameSet& set = framesOf(venue < 2 ? Venue::binance : Venue(venue - 1), Kind(kind));
    for (const QByteArray& text : set.texts) frames.emplace_back(QString::fromUtf8(text));
  }
  for (const kw::WebSocketFrame& frame : frames) {
    bytes += std::holds_alternative<QString>(frame) ? std::get<QString>(frame).size() : std::get<QByteArray>(frame).size();
  }
  // The reader the venue's registration installs, as the hub holds it.
  const std::unique_ptr<kw::MarketFrameReader> reader = venue == 2   ? kw::market_frames::makeOkxMarketFrameReader()
                                                        : venue == 3 ? kw::market_frames::makeBybitMarketFrameReader()
                                                        : venue == 4 ? kw::market_frames::makeBitgetMarketFrameReader()
                                                        : venue == 5
                                                            ? kw::market_frames::makeHtxMarketFrameReader()
                                                            : kw::market_frames::makeBinanceMarketFrameReader();
  size_t i = 0, recognised = 0;
  for (auto _ : state) {
    const kw::WebSocketFrame& frame = frames[i];
    if (kind == 3 && venue == 1) {
      const std::optional<kw::Value> decoded = kw::market_frames::decodeFrame(frame);
      const auto tickers =
          kw::market_frames::readDecodedTickers(kw::market_frames::binanceFrameRules(), *decoded, mode);
      recognised += tickers.size();
    } else if (kind == 3) {
      recognised += reader->readTickerSocketFrame(frame, mode).size();
    } else if (venue == 1) {
      const std::optional<kw::Value> decoded = kw::market_frames::decodeFrame(frame);
      const auto record = kw::market_frames::readDecodedCandles(kw::market_frames::binanceFrameRules(), *decoded, mode);
      recognised += record.index() != 0;
    } else {
      const auto record = reader->readCandleSocketFrame(frame, mode);
      recognised += record.index() != 0;
    }
    if (++i == frames.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["recognised"] = double(recognised) / double(state.iterations());
  static const char* const kKinds[] = {"kline", "trade", "depth", "ticker"};
  static const char* const kVenues[] = {"Binance fast path", "Binance rules", "OKX", "Bybit", "Bitget", "HTX gzip"};
  state.SetLabel(std::string(kKinds[kind]) + " " + kVenues[venue] + " " + std::to_string(bytes / qint64(frames.size())) +
                 " chars");
}
BENCHMARK(BM_MarketHubFrameRules)
    ->ArgNames({"kind", "venue"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4, 5}})
    ->ArgsProduct({{3}, {0, 1, 2, 5}})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

#pragma once

#include "services/market_data/market_hub_fakes.h"
#include "services/market_data/stream_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/order/order_service.h"
#include "services/platform/unavailable_trade_platform_service.h"
#include "services/settings/config_service.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/presentation/home_chart_presentation.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "common/utils/utility_service_bridge.h"
#include "exchanges/binance/market/binance_market_frames.h"
#include "exchanges/bitget/market/bitget_market_frames.h"
#include "exchanges/bybit/market/bybit_market_frames.h"
#include "exchanges/htx/market/htx_market_frames.h"
#include "exchanges/okx/market/okx_market_frames.h"
#include "foundation/completion.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/market_data/market_hub_fakes.h"
#include "services/market_data/stream_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/order/order_service.h"
#include "services/platform/scoped_registrations.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/unavailable_trade_platform_service.h"
#include "services/scoped_service_bindings.h"
#include "services/settings/config_service.h"
#include "services/transport/http_test_support.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/presentation/home_chart_presentation.h"
#include "trading/presentation/home_presentation_bridge_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace kw::test {

// The subscription frames an exchange builds.
enum class FrameFormat { binance, okx, htx, none };

// An exchange service whose sockets the test drives: it records what is
// connected, sent and closed, and its streams are plain broadcast streams.
// The one of four values that belongs to the role, given in the enum's order.
template <class T>
const T& byRole(SocketRole role, const T& market, const T& futuresMarket, const T& candles, const T& futuresCandles) {
  switch (role) {
    case SocketRole::market: return market;
    case SocketRole::futuresMarket: return futuresMarket;
    case SocketRole::candles: return candles;
    case SocketRole::futuresCandles: return futuresCandles;
  }
  return market;
}

class FakeExchange : public UnavailableTradePlatformService {
 public:
  explicit FakeExchange(QString name, FrameFormat format = FrameFormat::binance)
      : UnavailableTradePlatformService(name, {}), name_(std::move(name)), format_(format) {}

  // --- what the test sets
  bool connectFails = false;
  // Connected, but the role's stream stays null.
  bool streamMissing = false;
  bool sendFails = false;
  // While set, candle-socket connects wait for it.
  std::optional<Completion> connectGate;
  ValueList marketRows;
  std::optional<Completion> marketPriceGate;
  // Intervals the exchange has no candle channel for: no candle frame.
  QStringList intervalsWithoutChannel;

  // --- what the test reads
  QStringList calls;
  struct Sent {
    bool futures;
    QString frame;  // compact JSON
  };
  std::vector<Sent> sent;
  OnConnected onConnected;
  int marketPriceCalls = 0;

  // From the `from`th frame on, as text.
  std::vector<std::string> sentFrames(size_t from = 0) const {
    std::vector<std::string> out;
    for (size_t i = from; i < sent.size(); ++i) out.push_back(sent[i].frame.toStdString());
    return out;
  }
  int callCount(const QString& call) const { return calls.count(call); }
  const QString& exchangeName() const { return name_; }
  std::shared_ptr<WebSocketFrameStream>& spotKline() { return spotKline_; }
  std::shared_ptr<WebSocketFrameStream>& futuresKline() { return futuresKline_; }
  std::shared_ptr<WebSocketFrameStream>& spotTicker() { return spotTicker_; }
  std::shared_ptr<WebSocketFrameStream>& futuresTicker() { return futuresTicker_; }

  QCoro::Task<void> connectSocket(SocketRole role, OnConnected hook) override {
    const QString call = byRole(role, QStringLiteral("connectMarketWs"), QStringLiteral("connectFuturesWs"),
                                QStringLiteral("connectKlineWs"), QStringLiteral("connectFuturesKlineWs"));
    if (!isCandleSocket(role)) return connectTicker(call, roleStream(role));
    return connectCandles(call, roleStream(role), std::move(hook));
  }
  std::shared_ptr<WebSocketFrameStream> socketStream(SocketRole role) override { return roleStream(role); }
  QCoro::Task<void> sendOnSocket(SocketRole role, Value payload) override {
    return send(isFuturesSocket(role), std::move(payload));
  }
  QCoro::Task<void> closeSocket(SocketRole role) override {
    const QString call = byRole(role, QStringLiteral("closeSpotWs"), QStringLiteral("closeFuturesWs"),
                                QStringLiteral("closeKlineWs"), QStringLiteral("closeFuturesKlineWs"));
    return closeRole(call, roleStream(role));
  }

  Value buildKlineSubscribe(const QString& interval, const QString& id, const QString& symbol) override {
    return klineFrame(true, interval, id, symbol);
  }
  Value buildKlineUnsubscribe(const QString& interval, const QString& id, const QString& symbol) override {
    return klineFrame(false, interval, id, symbol);
  }
  Value buildAggTradeSubscribe(const QString& id, const QString& symbol) override { return tradeFrame(true, id, symbol); }
  Value buildAggTradeUnsubscribe(const QString& id, const QString& symbol) override {
    return tradeFrame(false, id, symbol);
  }
  QCoro::Task<ValueList> getMarketPrice() override {
    ++marketPriceCalls;
    if (marketPriceGate) co_await marketPriceGate->wait();
    co_return marketRows;
  }

 private:
  std::shared_ptr<WebSocketFrameStream>& roleStream(SocketRole role) {
    switch (role) {
      case SocketRole::market: return spotTicker_;
      case SocketRole::futuresMarket: return futuresTicker_;
      case SocketRole::candles: return spotKline_;
      case SocketRole::futuresCandles: return futuresKline_;
    }
    return spotTicker_;
  }
  QCoro::Task<void> connectTicker(QString call, std::shared_ptr<WebSocketFrameStream>& stream) {
    calls << call;
    if (connectFails) throw Error(QStringLiteral("not available"));
    if (!streamMissing && !stream) stream = std::make_shared<WebSocketFrameStream>();
    co_return;
  }
  QCoro::Task<void> connectCandles(QString call, std::shared_ptr<WebSocketFrameStream>& stream, OnConnected hook) {
    calls << call;
    if (connectFails) throw Error(QStringLiteral("not available"));
    if (connectGate) co_await connectGate->wait();
    onConnected = std::move(hook);
    if (!streamMissing && !stream) stream = std::make_shared<WebSocketFrameStream>();
    co_await onConnected();
  }
  QCoro::Task<void> send(bool futures, Value payload) {
    if (sendFails) throw Error(QStringLiteral("socket gone"));
    sent.push_back(Sent{futures, json::writeText(payload)});
    co_return;
  }
  QCoro::Task<void> closeRole(QString call, std::shared_ptr<WebSocketFrameStream>& stream) {
    calls << call;
    if (stream) stream->close();
    stream.reset();
    co_return;
  }

  Value klineFrame(bool subscribe, const QString& interval, const QString& id, const QString& symbol) const {
    if (intervalsWithoutChannel.contains(interval)) return {};
    const QString pair = GeneralUtils::normalizeSymbolPair(symbol).toLower();
    switch (format_) {
      case FrameFormat::binance:
        return Value::object({{QStringLiteral("method"), subscribe ? "SUBSCRIBE" : "UNSUBSCRIBE"},
                              {QStringLiteral("params"), Value(ValueList{pair + QStringLiteral("@kline_") + interval})},
                              {QStringLiteral("id"), id}});
      case FrameFormat::okx:
        return okxFrame(subscribe, QStringLiteral("candle") + interval, symbol);
      case FrameFormat::htx:
        return Value::object({{QString::fromLatin1(subscribe ? "sub" : "unsub"),
                               QStringLiteral("market.%1.kline.%2").arg(pair, interval)},
                              {QStringLiteral("id"), id}});
      case FrameFormat::none:
        return {};
    }
    return {};
  }
  Value tradeFrame(bool subscribe, const QString& id, const QString& symbol) const {
    const QString pair = GeneralUtils::normalizeSymbolPair(symbol).toLower();
    switch (format_) {
      case FrameFormat::binance:
        return Value::object({{QStringLiteral("method"), subscribe ? "SUBSCRIBE" : "UNSUBSCRIBE"},
                              {QStringLiteral("params"), Value(ValueList{pair + QStringLiteral("@aggTrade")})},
                              {QStringLiteral("id"), id}});
      case FrameFormat::htx:
        return Value::object({{QString::fromLatin1(subscribe ? "sub" : "unsub"),
                               QStringLiteral("market.%1.trade.detail").arg(pair)},
                              {QStringLiteral("id"), id}});
      case FrameFormat::okx:
        return okxFrame(subscribe, QStringLiteral("trades"), symbol);
      case FrameFormat::none:
        return {};
    }
    return {};
  }
  static Value okxFrame(bool subscribe, const QString& channel, const QString& symbol) {
    return Value::object({{QStringLiteral("op"), subscribe ? "subscribe" : "unsubscribe"},
                          {QStringLiteral("args"), Value(ValueList{Value::object({{QStringLiteral("channel"), channel},
                                                                                  {QStringLiteral("instId"), symbol}})})}});
  }

  QString name_;
  FrameFormat format_;
  std::shared_ptr<WebSocketFrameStream> spotTicker_;
  std::shared_ptr<WebSocketFrameStream> futuresTicker_;
  std::shared_ptr<WebSocketFrameStream> spotKline_;
  std::shared_ptr<WebSocketFrameStream> futuresKline_;
};

inline KLineEntity candleAt(qint64 openTime, double close, double volume = 1.0) {
  return KLineEntity{close, close, close, close, volume, openTime};
}

// Binance's stream events, as its sockets push them (numbers as decimal texts).
inline Value decimal(double v) { return QString::number(v, 'g', 17); }
inline QString binanceKlineFrame(const QString& symbol, const QString& interval, const KLineEntity& k) {
  return json::writeText(Value::object(
      {{"e", "kline"},
       {"E", k.timestamp},
       {"s", symbol},
       {"k", Value::object({{"t", k.timestamp}, {"T", k.timestamp + 59'999}, {"s", symbol}, {"i", interval},
                            {"o", decimal(k.open)}, {"h", decimal(k.high)}, {"l", decimal(k.low)},
                            {"c", decimal(k.close)}, {"v", decimal(k.volume)}, {"x", false}})}}));
}
inline QString binanceTradeFrame(const QString& symbol, double price, double qty, qint64 time, bool sold = false) {
  return json::writeText(Value::object({{"e", "aggTrade"}, {"E", time}, {"s", symbol}, {"a", 1}, {"p", decimal(price)},
                                        {"q", decimal(qty)}, {"f", 1}, {"l", 1}, {"T", time}, {"m", sold}}));
}
inline QString binanceDepthFrame(const QString& symbol, qint64 firstId, qint64 finalId, double bidPrice, double bidQty) {
  return json::writeText(Value::object(
      {{"e", "depthUpdate"}, {"E", finalId}, {"s", symbol}, {"U", firstId}, {"u", finalId},
       {"b", Value(ValueList{Value(ValueList{decimal(bidPrice), decimal(bidQty)})})}, {"a", Value::list()}}));
}
inline QString binanceTickersFrame(std::initializer_list<std::pair<const char*, double>> lastPrices) {
  ValueList rows;
  for (const auto& [symbol, last] : lastPrices) {
    rows.push_back(Value::object({{"e", "24hrTicker"}, {"s", symbol}, {"c", decimal(last)}}));
  }
  return json::writeText(Value(std::move(rows)));
}

// Reads frames of every landed exchange's form, whichever fake sends
// them: the exchanges' rules in turn, a candle before a trade before a
// depth update, each exchange's fast paths first; Bitget's books held to
// their checksums.
class LandedFormsReader final : public MarketFrameReader {
 public:
  market_frames::CandleSocketRecord readCandleSocketFrame(const WebSocketFrame& frame, const QString& mode) override {
    using namespace market_frames;
    for (const ExchangeFrameRules* rules : landed()) {
      if (!rules->hotCandles) continue;
      if (auto hot = rules->hotCandles(frame, mode)) return std::move(*hot);
    }
    const Inflated inflated = inflatedOf(frame);
    for (const ExchangeFrameRules* rules : landed()) {
      if (!inflated.text || !rules->hotInflatedTrade) continue;
      if (auto trade = rules->hotInflatedTrade(*inflated.text)) return std::move(*trade);
    }
    const std::optional<Value> decoded = inflated.decode(frame);
    if (!decoded) return {};
    for (const ExchangeFrameRules* rules : landed()) {
      if (auto update = rules->kline(*decoded, mode)) return std::move(*update);
    }
    for (const ExchangeFrameRules* rules : landed()) {
      if (auto trade = rules->trade(*decoded, mode)) return std::move(*trade);
    }
    for (const ExchangeFrameRules* rules : landed()) {
      if (auto depth = rules->depth(*decoded, mode)) {
        bitgetBooks_.check(*decoded, *depth);
        return std::move(*depth);
      }
    }
    return {};
  }
  std::vector<SymbolTickerPayload> readTickerSocketFrame(const WebSocketFrame& frame, const QString& mode) override {
    using namespace market_frames;
    for (const ExchangeFrameRules* rules : landed()) {
      if (!rules->hotTicker) continue;
      if (auto ticker = rules->hotTicker(frame)) return {std::move(*ticker)};
    }
    const Inflated inflated = inflatedOf(frame);
    for (const ExchangeFrameRules* rules : landed()) {
      if (!inflated.text || !rules->hotInflatedTicker) continue;
      if (auto ticker = rules->hotInflatedTicker(*inflated.text)) return {std::move(*ticker)};
    }
    const std::optional<Value> decoded = inflated.decode(frame);
    if (!decoded) return {};
    for (const ExchangeFrameRules* rules : landed()) {
      if (Tickers tickers = rules->tickers(*decoded, mode)) return std::move(*tickers);
    }
    return {};
  }

 private:
  // Binance's ticker rule takes any list or map: it comes last.
  static std::vector<const market_frames::ExchangeFrameRules*> landed() {
    using namespace market_frames;
    return {&bybitFrameRules(), &okxFrameRules(), &bitgetFrameRules(), &htxFrameRules(), &binanceFrameRules()};
  }
  market_frames::BitgetBookChecksum bitgetBooks_;
};

// The hub among its neighbours: the settings, the symbol list, the order
// service, the bridge with a board, and one fake service per exchange, all on manual time.
class MarketHubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = ServiceRegistry::instance();
    r.reset();
    config = &r.put(std::make_unique<ConfigService>());
    orders = &r.put(std::make_unique<OrderService>());
    bridge = &r.put(std::make_unique<HomePresentationBridgeService>());
    bridge->registerChartPresentation(board, boardLifetime);
    symbols = &r.put(std::make_unique<StreamService>());
    hub = &r.put(std::make_unique<WebSocketStreamService>());
    for (auto [name, format] : {std::pair{"Binance", FrameFormat::binance}, std::pair{"ByBit", FrameFormat::binance},
                                std::pair{"Bitget", FrameFormat::binance}, std::pair{"OKX", FrameFormat::okx},
                                std::pair{"HTX", FrameFormat::htx}}) {
      exchanges[name] = std::make_unique<FakeExchange>(QString::fromLatin1(name), format);
      // A fake sends frames of any landed exchange's form.
      frameReaders.install(QString::fromLatin1(name), [] { return std::make_unique<LandedFormsReader>(); });
    }
    UtilityServiceReaders readers;
    readers.defaultDataSource = [this]() -> std::optional<QString> { return config->defaultDataSource().current(); };
    // The five fakes, else what a test registered.
    readers.tradePlatformService = [this](const QString& name) -> TradePlatformService* {
      const auto it = exchanges.find(name);
      return it == exchanges.end() ? TradePlatformRouter::installedService(name) : it->second.get();
    };
    readers.registeredExchange = &TradePlatformRouter::isRegistered;
    UtilityServiceBridge::install(std::move(readers));
    setZoneErrorHandler([this](std::exception_ptr e, const QString&) { errors << describeException(e); });
  }
  void TearDown() override {
    setZoneErrorHandler({});
    boardLifetime.release();
    ServiceRegistry::instance().reset();
    UtilityServiceBridge::reset();
  }

  FakeExchange& exchange(const char* name) { return *exchanges.at(name); }
  FakeExchange& binance() { return exchange("Binance"); }
  void select(const QString& source, const QString& mode) {
    config->defaultDataSource().set(source);
    config->marketMode().set(mode);
  }
  // Runs what is due now: posted stream deliveries among them.
  void turn() { time->runPending(); }
  void advance(qint64 ms) { time->advance(ms); }
  // Starts a hub call; manual time moves only when the test moves it.
  std::shared_ptr<Pending<void>> subscribe(const QString& symbol, const QString& interval = QStringLiteral("15m")) {
    return launch(hub->subscribeKline(symbol, interval));
  }
  std::shared_ptr<Pending<void>> unsubscribe(const QString& symbol, const QString& interval = QStringLiteral("15m")) {
    return launch(hub->unsubscribeKline(symbol, interval));
  }
  // Binance-format events on the candle socket of `from`, which the hub
  // listens to (the socket opens first when it is not open yet).
  void candle(const QString& symbol, const QString& interval, const KLineEntity& k, const char* from = "Binance") {
    pushCandleFrame(from, binanceKlineFrame(symbol, interval, k));
  }
  void trade(const QString& symbol, double price, double qty, qint64 at, const char* from = "Binance") {
    pushCandleFrame(from, binanceTradeFrame(symbol, price, qty, at));
  }
  // A message no rule recognises (an acknowledgement) on that socket.
  void pushFrame(const char* from = "Binance") { pushCandleFrame(from, QStringLiteral(R"({"result":null,"id":0})")); }
  void pushCandleFrame(const char* from, const QString& frame) { pushCandleFrame(exchange(from), frame); }
  void pushCandleFrame(FakeExchange& ex, const QString& frame) {
    auto stream = [&] {
      return config->marketMode().current() == QLatin1String("Futures") ? ex.futuresKline() : ex.spotKline();
    };
    if (!stream() || stream()->listenerCount() == 0) launch(hub->switchMarketModeWs());
    ASSERT_TRUE(stream() && stream()->listenerCount() > 0) << "the hub listens to " << ex.exchangeName().toStdString();
    stream()->add(frame);
  }
  // Binance tickers on the open ticker socket of `from`.
  void pushTickers(const char* from, std::initializer_list<std::pair<const char*, double>> lastPrices) {
    FakeExchange& ex = exchange(from);
    auto& stream = config->marketMode().current() == QLatin1String("Futures") ? ex.futuresTicker() : ex.spotTicker();
    ASSERT_TRUE(stream && stream->listenerCount() > 0) << "the hub listens to the tickers of " << from;
    stream->add(binanceTickersFrame(lastPrices));
  }

  ScopedManualTime time;
  ScopedServiceBindings bindings;
  ConfigService* config = nullptr;
  OrderService* orders = nullptr;
  HomePresentationBridgeService* bridge = nullptr;
  StreamService* symbols = nullptr;
  WebSocketStreamService* hub = nullptr;
  FakeBoard board;
  Lifetime boardLifetime;
  std::map<QString, std::unique_ptr<FakeExchange>> exchanges;
  ScopedRegistrations frameReaders;
  QStringList errors;
};

}  // namespace kw::test

#pragma once

// The market data of the terminal on the loopback Binance imitation: the
// real HTTP and WebSocket clients, the settings, BinanceService, the symbol
// list (StreamService) and the hub, the exchange table pointed at the
// imitation, time on the manual clock. What the market list, a board panel
// or a chart window reads of the market; the board's own services on top
// with putBoardServices().

#include "common/utils/utility_service_bridge.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/market_data/stream_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/platform/landed_exchanges.h"
#include "services/settings/config_service.h"
#include "services/switching/trade_platform_bindings.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "services/transport/web_socket_frame.h"
#include "services/transport/web_socket_service.h"
#include "support/await_sync.h"
#include "support/binance/binance_imitation.h"
#include "support/board_services.h"
#include "support/loopback.h"
#include "support/scoped_env.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace kw::test {

inline constexpr qint64 kQuarterMs = 900'000;

// One candle as the imitation serves it: the body from `open` to `close`,
// a wick of one either side, volume 3. `open` defaults to the close.
inline BinanceKline binanceCandle(qint64 openTime, double close, std::optional<double> open = std::nullopt,
                                  qint64 spanMs = kQuarterMs) {
  const double o = open.value_or(close);
  const auto text = [](double v) { return QString::number(v, 'f', 2); };
  return {openTime, text(o), text(std::max(o, close) + 1), text(std::min(o, close) - 1), text(close),
          QStringLiteral("3"), openTime + spanMs - 1};
}

// `count` candles ending with the one opening at `newest`: closes a saw
// tooth of seven steps up from `base`; even candles open `evenOpen` above
// their close, odd ones `oddOpen` above.
inline QList<BinanceKline> sawToothCandles(qint64 newest, int count, double base, qint64 spanMs = kQuarterMs,
                                           double evenOpen = 0, double oddOpen = 0) {
  QList<BinanceKline> rows;
  for (int i = 0; i < count; ++i) {
    const double close = base + (i % 7);
    rows << binanceCandle(newest - qint64(count - 1 - i) * spanMs, close, close + (i % 2 == 0 ? evenOpen : oddOpen),
                          spanMs);
  }
  return rows;
}

// A kline answer as Binance's REST writes it.
inline QByteArray binanceKlineAnswer(const QList<BinanceKline>& rows) {
  QByteArray out = "[";
  for (const BinanceKline& k : rows) {
    if (out.size() > 1) out += ',';
    out += '[' + QByteArray::number(k.openTime) + ",\"" + k.open.toUtf8() + "\",\"" + k.high.toUtf8() + "\",\"" +
           k.low.toUtf8() + "\",\"" + k.close.toUtf8() + "\",\"" + k.volume.toUtf8() + "\"," +
           QByteArray::number(k.closeTime) + ",\"0\",0,\"0\",\"0\",\"0\"]";
  }
  return out + ']';
}

// The market services over the imitation. Start with start(); put further
// services after it; stop() before the imitation goes.
struct BinanceMarketOptions {
  // HTX registered too, a second exchange beside Binance.
  bool withHtx = false;
};

class BinanceMarketStack {
 public:
  using Options = BinanceMarketOptions;

  void start(Options options = {}) {
    BinanceTimeSync::reset();
    // The signed requests' time sync checks the wall clock against the
    // monotonic one: both are manual, or the check reads the machine's pace.
    setMonotonicClock(&*time);
    installLandedExchanges();
    http = &putIsolatedHttpService();
    auto& r = ServiceRegistry::instance();
    config = &r.put(std::make_unique<ConfigService>());
    r.put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    r.put(std::make_unique<BinanceService>());
    if (options.withHtx) r.put(std::make_unique<HtxService>());
    stream = &r.put(std::make_unique<StreamService>());
    hub = &r.put(std::make_unique<WebSocketStreamService>());
    installTradePlatformBindings();
    awaitSync(http->init());
    env.emplace(binance.endpointEnvironment());
  }
  void stop() {
    ServiceRegistry::instance().reset();
    pumpPending();
    env.reset();
    UtilityServiceBridge::reset();
    BinanceTimeSync::reset();
    setMonotonicClock(nullptr);
  }

  // Loopback I/O lands (socket frames with their ready events, requests
  // until answered); manual time moves by `stepMs` only once nothing is on
  // the wire, at most 200 times.
  bool settle(const std::function<bool()>& done, qint64 stepMs = 60) {
    return settleOnManualTime(*time, done, stepMs, 200, [&] { return http->requestsInFlight() > 0; });
  }

  // Pushes a candle to the candle socket of `market` and waits until the
  // candle's own frame is in (the subscriptions' answers may still be on
  // their way ahead of it). settle() then lets the hub's flush deliver it.
  bool pushCandle(BinanceMarket market, const QString& symbol, const QString& interval, const BinanceKline& candle) {
    BinanceService& service = BinanceService::to();
    const auto socket = market == BinanceMarket::Spot ? service.kLineStream() : service.futuresKlineStream();
    if (!socket) return false;
    const QString marker = QStringLiteral("\"s\":\"%1\",\"k\"").arg(symbol.toUpper());
    int frames = 0;
    Lifetime counting;
    socket->listen(
        [&](const WebSocketFrame& frame) {
          if (const QString* text = std::get_if<QString>(&frame); text && text->contains(marker)) ++frames;
        },
        counting);
    if (binance.pushKline(market, symbol, interval, candle) < 1) return false;
    return pumpUntil([&] { return frames > 0; });
  }

  // Pushes the imitation's tickers of `market` to its ticker socket, waits
  // for the frame and lets the hub's one-second ticker flush run.
  bool pushTickers(BinanceMarket market) {
    const auto tickerSocket = [market] {
      BinanceService& service = BinanceService::to();
      return market == BinanceMarket::Spot ? service.marketStream() : service.futuresStream();
    };
    if (!pumpUntil([&] { return tickerSocket() != nullptr; })) return false;
    const auto socket = tickerSocket();
    int frames = 0;
    Lifetime counting;
    socket->listen([&](const WebSocketFrame&) { ++frames; }, counting);
    if (!pumpUntil([&] { return binance.pushTickers(market) == 1; })) return false;
    if (!pumpUntil([&] { return frames > 0; })) return false;
    time->advance(WebSocketStreamService::kTickerFlushMs);
    return true;
  }

  ScopedManualTime time;
  BinanceImitation binance;
  std::optional<ScopedEnv> env;
  HttpService* http = nullptr;
  ConfigService* config = nullptr;
  StreamService* stream = nullptr;
  WebSocketStreamService* hub = nullptr;
};

// A test fixture (plain or parameterised, `Base`) over the market stack:
// started before the test's own set-up, stopped after its tear-down.
template <class Base = ::testing::Test>
class BinanceMarketTest : public Base, public BinanceMarketStack {
 protected:
  void SetUp() override { start(options()); }
  void TearDown() override { stop(); }
  virtual Options options() const { return {}; }
};

}  // namespace kw::test

/*
 * Builds five exchange services in the service registry and checks that settings, utilities and
 * the router lead to those same objects, then what the services answer to calls made without a
 * real account. A second group of tests needs no registry: a recording service stands in for an
 * exchange and shows which socket role each named entry reaches. The registry, the translations
 * and the utility bridge are shared by the whole process, so the fixture resets them around each
 * of its tests.
 */
#include "services/platform/trade_platform_service.h"

#include "common/i18n/translation.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bybit/bybit_service.h"
#include "services/settings/config_service.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/okx/okx_service.h"
#include "services/transport/platform_endpoints.h"
#include "services/switching/trade_platform_bindings.h"
#include "services/platform/landed_exchanges.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/unavailable_trade_platform_service.h"
#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "common/utils/utility_service_bridge.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "support/await_sync.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kw {
namespace {

using test::awaitSync;

// Holds raw pointers to services that the registry owns. They are valid from SetUp until the
// registry is reset or the service is removed, so a test that removes one must not use its pointer
// afterwards. Tests compare these pointers with what a lookup returns, which proves that the
// registered object itself was found and not merely one of the same kind.
class TradePlatformServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translations::instance().reset();
    Translation::ensureRegistered();
    auto& r = ServiceRegistry::instance();
    // The registry starts empty, so a service left by an earlier test cannot answer a lookup in
    // this one.
    r.reset();
    config = &r.put(std::make_unique<ConfigService>());
    binance = &r.put(std::make_unique<BinanceService>());
    bybit = &r.put(std::make_unique<ByBitService>());
    okx = &r.put(std::make_unique<OkxService>());
    htx = &r.put(std::make_unique<HtxService>());
    bitget = &r.put(std::make_unique<BitGetService>());
    // Runs after the services are in the registry; the tests then reach them through the settings,
    // the utilities and the router.
    installTradePlatformBindings();
    test::installLandedExchanges();
  }
  void TearDown() override {
    ServiceRegistry::instance().reset();
    UtilityServiceBridge::reset();
    Translations::instance().reset();
  }

  std::vector<TradePlatformService*> all() const { return {binance, bybit, okx, htx, bitget}; }

  ConfigService* config = nullptr;
  BinanceService* binance = nullptr;
  ByBitService* bybit = nullptr;
  OkxService* okx = nullptr;
  HtxService* htx = nullptr;
  BitGetService* bitget = nullptr;
};

TEST_F(TradePlatformServiceTest, DataSourceSettingPicksTheRegisteredService) {
  // The spellings differ on purpose: " BYBIT " with its spaces and capitals and "bitget" in lower
  // case must still find their services, so the lookup ignores case and surrounding blanks.
  const std::pair<QString, TradePlatformService*> cases[] = {
      {"Binance", binance}, {"bitget", bitget}, {" BYBIT ", bybit}, {"okx", okx}, {"HTX", htx}};
  for (const auto& [setting, expected] : cases) {
    config->defaultDataSource().set(setting);
    EXPECT_EQ(&TradePlatform::getTradePlatformService(), expected) << setting.toStdString();
  }
  // Two failures are kept apart: a name that no exchange has gives Error, while a known name whose
  // service is gone from the registry gives ServiceNotFound.
  config->defaultDataSource().set("Kraken");
  EXPECT_THROW(TradePlatform::getTradePlatformService(), Error);
  config->defaultDataSource().set("HTX");
  // This destroys the service, so the htx member dangles for the rest of the test.
  ServiceRegistry::instance().remove<HtxService>();
  EXPECT_THROW(TradePlatform::getTradePlatformService(), ServiceNotFound);
}

TEST_F(TradePlatformServiceTest, UtilitiesReadTheSettings) {
  test::ScopedEnv asWritten(test::ScopedEnv::exchangeTableAsWritten());
  config->defaultDataSource().set("HTX");
  EXPECT_EQ(TradePlatform::getTradePlatformUrl("spot_order_ws"), "wss://api.huobi.pro/ws/trade");
  config->timeZoneId().set("UTC");
  config->timeFormatId().set("mm_dd_yyyy");
  // The timestamp is in milliseconds: 1000 is one second after the epoch, hence 00:00:01 on
  // 01/01/1970. The zone is set to UTC first, since another zone could shift the hour and even the
  // day.
  EXPECT_EQ(GeneralUtils::formatTimestamp(Value(1000)), "01/01/1970 00:00:01");
}

TEST_F(TradePlatformServiceTest, PlatformEndpointReadsTheExchangeTable) {
  test::ScopedEnv asWritten(test::ScopedEnv::exchangeTableAsWritten());
  EXPECT_EQ(platformEndpoint("spot_http", "HTX"), "https://api.huobi.pro");
  // The variable's name joins the exchange and the endpoint key in capitals. It is set after the
  // first lookup and still takes effect, so an earlier answer must not be kept and reused.
  qputenv("KWELT_ENDPOINT_HTX_SPOT_HTTP", "http://127.0.0.1:1");
  EXPECT_EQ(platformEndpoint("spot_http", "HTX"), "http://127.0.0.1:1");
  // The environment belongs to the process, so the override would otherwise reach later lookups.
  qunsetenv("KWELT_ENDPOINT_HTX_SPOT_HTTP");
  // An endpoint the table lacks for this exchange is an error, not an empty address.
  EXPECT_THROW(platformEndpoint("spot_user_ws", "HTX"), Error);
}

TEST_F(TradePlatformServiceTest, StandInsAnswerNotAvailable) {
  const SecretText key("k"), pass, secret("s");
  for (TradePlatformService* s : all()) {
    // Every exchange answers its market data and market sockets itself.
    if (s != binance && s != okx && s != bybit && s != bitget && s != htx) {
      EXPECT_TRUE(awaitSync(s->fetchKline("BTCUSDT", "1m", 100, "", "Spot")).empty());
      EXPECT_FALSE(awaitSync(s->getDepth("USDT", "BTCUSDT", "Futures")).has_value());
      EXPECT_TRUE(awaitSync(s->getMarketPrice()).empty());
      EXPECT_THROW(awaitSync(s->connectMarketWs()), Error);
      EXPECT_THROW(awaitSync(s->sendKline(Value::map())), Error);
      awaitSync(s->closeKlineWs());
      EXPECT_EQ(s->kLineStream(), nullptr);
      EXPECT_TRUE(s->buildKlineSubscribe("15m", "probe", "BTCUSDT").isNull());
    }
    // Binance is the last of the exchanges built on the stand-in: its key
    // check refuses these keys; the others check keys, read balances and log
    // in on their private sockets themselves, and their own tests run them
    // against their imitations.
    if (s == binance) {
      EXPECT_FALSE(awaitSync(s->loginHandle({.platform = "OKX"})));
      // Refused keys come back as a value with a status and a message, so a caller has to read the
      // status instead of waiting for an exception.
      const Value verified = awaitSync(s->verifyApiKey(key, secret));
      EXPECT_EQ(verified.value("status"), Value(1));
      EXPECT_EQ(verified.value("message"), Value("Verification failed"));
      awaitSync(s->initUserWs(key, pass, secret, false, "k"));
      EXPECT_FALSE(awaitSync(s->createUserListenKey(key, false)).has_value());
      // No value means that the frame held no balance list, which a caller can tell from a list
      // that is present but empty.
      EXPECT_FALSE(s->parseUserBalanceList(WebSocketFrame(QStringLiteral("{}"))).has_value());
      EXPECT_TRUE(awaitSync(s->fetchUserBalanceList(key, pass, secret, true)).empty());
    }
    // HTX needs no listen key: any text lets the session ask for the
    // address. Its balances come from REST and the pushes, so the balance
    // request does nothing; with no chart symbols the position history asks
    // for nothing.
    if (s == htx) {
      awaitSync(s->requestUserBalance(key, pass, secret, true, "k"));
      EXPECT_TRUE(s->buildUserWsUrl(false, "lk").endsWith(u"/ws/v2"));
      awaitSync(s->keepAliveUserListenKey(key, false, "lk"));
      const std::optional<QString> listenKey = awaitSync(s->createUserListenKey(key, false));
      // Stops the test here when there is no key, because the next lines dereference the optional.
      ASSERT_TRUE(listenKey.has_value());
      EXPECT_FALSE(listenKey->isEmpty());
      EXPECT_TRUE(std::all_of(listenKey->cbegin(), listenKey->cend(), [](QChar c) { return c.isDigit(); }));
      EXPECT_FALSE(s->parseUserBalanceList(WebSocketFrame(QStringLiteral("{}"))).has_value());
      EXPECT_TRUE(awaitSync(s->fetchFuturesPositionHistory(key, pass, secret)).empty());
    }
    // A list fetch fails rather than answer "no orders", which would wipe
    // the rows the order lists hold. Binance and Bybit fetch their lists
    // themselves, OKX its swap lists.
    if (s != binance && s != bybit) {
      if (s != okx) {
        EXPECT_THROW(awaitSync(s->fetchFuturesPositions(key, pass, secret)), Error);
      }
      EXPECT_THROW(awaitSync(s->fetchSpotTradeHistory(key, pass, secret)), Error);
      EXPECT_THROW(awaitSync(s->fetchSpotOpenOrders(key, pass, secret)), Error);
    }
    EXPECT_EQ(s->buildContractTag("BTCUSDT"), "Perpetual");
    // Binance answers the label itself: a past delivery, followed by its MMDD.
    EXPECT_TRUE(s->getContractTagText("ETHUSDT_251226").startsWith(u"Delivery"));
    if (s == bybit) {
      EXPECT_EQ(s->getContractTagText("BTCUSDT"), "Perpetual");
    }
  }
}

TEST_F(TradePlatformServiceTest, UserSocketKeysFollowEachExchangesPattern) {
  // The caller's prefix is kept unchanged, even where it names another exchange; the exchange's
  // own part and then the market follow it. For OKX futures, "Binance:id:7" gains "_okx" and
  // "_futures_user", while Binance adds no part of its own. Spot and futures keys must differ, or
  // two sockets of one account would share a key.
  const std::tuple<TradePlatformService*, QString, QString> cases[] = {
      {binance, "Binance:id:7_futures_user", "Binance:id:7_spot_user"},
      {okx, "Binance:id:7_okx_futures_user", "Binance:id:7_okx_spot_user"},
      {bybit, "Binance:id:7_bybit_futures_user", "Binance:id:7_bybit_spot_user"},
      {bitget, "Binance:id:7_bitget_futures_user", "Binance:id:7_bitget_spot_user"},
      {htx, "Binance:id:7_htx_futures_user", "Binance:id:7_htx_spot_user"},
  };
  for (const auto& [service, futures, spot] : cases) {
    EXPECT_EQ(service->buildUserWsKey("Binance:id:7", true), futures);
    EXPECT_EQ(service->buildUserWsKey("Binance:id:7", false), spot);
  }
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// Every exchange checks its keys itself now: the router asks each of them.
TEST_F(TradePlatformServiceTest, EveryExchangeChecksItsKeysAndTheRouterAsksIt) {
  EXPECT_TRUE(binance->checksApiKeys());
  EXPECT_TRUE(okx->checksApiKeys());
  EXPECT_TRUE(bybit->checksApiKeys());
  EXPECT_TRUE(bitget->checksApiKeys());
  EXPECT_TRUE(htx->checksApiKeys());
  // Comparing addresses shows that the router hands out the registered object and not a
  // substitute.
  EXPECT_EQ(&TradePlatformRouter::getService("Binance"), binance);
  EXPECT_EQ(&TradePlatformRouter::getService("OKX"), okx);
  EXPECT_EQ(&TradePlatformRouter::getService("ByBit"), bybit);
  EXPECT_EQ(&TradePlatformRouter::getService("Bitget"), bitget);
  EXPECT_EQ(&TradePlatformRouter::getService("HTX"), htx);
}

// An exchange that records which of its sockets each call reached.
class RecordingSockets : public UnavailableTradePlatformService {
 public:
  RecordingSockets() : UnavailableTradePlatformService(QStringLiteral("Recording"), QString()) {}
  QCoro::Task<void> connectSocket(SocketRole role, OnConnected onConnected) override {
    note("connect", role);
    // Notes only whether a hook was passed. The hook is never run, so a test can't rely on its
    // effects.
    hooked = static_cast<bool>(onConnected);
    co_return;
  }
  std::shared_ptr<WebSocketFrameStream> socketStream(SocketRole role) override {
    note("stream", role);
    // There is no stream to give; callers of this recorder may only look at the recorded call.
    return nullptr;
  }
  QCoro::Task<void> sendOnSocket(SocketRole role, Value payload) override {
    note("send", role);
    sent = payload;
    co_return;
  }
  QCoro::Task<void> closeSocket(SocketRole role) override {
    note("close", role);
    co_return;
  }
  // Calls are kept in order and never cleared, so a count is meaningful only on a fresh recorder.
  void note(const char* what, SocketRole role) { calls.push_back({what, role}); }

  std::vector<std::pair<std::string, SocketRole>> calls;
  bool hooked = false;
  Value sent;
};

TEST(TradePlatformSocketEntriesTest, EachNamedEntryReachesItsRole) {
  using R = SocketRole;
  // The hook does nothing but is not empty, which is what the recorder's check for a passed hook
  // needs.
  const TradePlatformService::OnConnected hook = []() -> QCoro::Task<void> { co_return; };
  const Value payload = Value::object({{QStringLiteral("op"), QStringLiteral("subscribe")}});
  // Each row pairs a named entry with the one generic call and role it must turn into. For
  // example, sendFuturesKline has to arrive as "send" on futuresCandles. A new named entry needs a
  // row here to be covered.
  const struct {
    const char* entry;
    std::function<void(TradePlatformService&)> call;
    const char* what;
    SocketRole role;
  } cases[] = {
      {"connectMarketWs", [](TradePlatformService& s) { awaitSync(s.connectMarketWs()); }, "connect", R::market},
      {"connectFuturesWs", [](TradePlatformService& s) { awaitSync(s.connectFuturesWs()); }, "connect", R::futuresMarket},
      {"connectKlineWs", [&](TradePlatformService& s) { awaitSync(s.connectKlineWs(hook)); }, "connect", R::candles},
      {"connectFuturesKlineWs", [&](TradePlatformService& s) { awaitSync(s.connectFuturesKlineWs(hook)); }, "connect",
       R::futuresCandles},
      {"marketStream", [](TradePlatformService& s) { s.marketStream(); }, "stream", R::market},
      {"futuresStream", [](TradePlatformService& s) { s.futuresStream(); }, "stream", R::futuresMarket},
      {"kLineStream", [](TradePlatformService& s) { s.kLineStream(); }, "stream", R::candles},
      {"futuresKlineStream", [](TradePlatformService& s) { s.futuresKlineStream(); }, "stream", R::futuresCandles},
      {"sendKline", [&](TradePlatformService& s) { awaitSync(s.sendKline(payload)); }, "send", R::candles},
      {"sendFuturesKline", [&](TradePlatformService& s) { awaitSync(s.sendFuturesKline(payload)); }, "send",
       R::futuresCandles},
      {"closeSpotWs", [](TradePlatformService& s) { awaitSync(s.closeSpotWs()); }, "close", R::market},
      {"closeFuturesWs", [](TradePlatformService& s) { awaitSync(s.closeFuturesWs()); }, "close", R::futuresMarket},
      {"closeKlineWs", [](TradePlatformService& s) { awaitSync(s.closeKlineWs()); }, "close", R::candles},
      {"closeFuturesKlineWs", [](TradePlatformService& s) { awaitSync(s.closeFuturesKlineWs()); }, "close",
       R::futuresCandles},
  };
  for (const auto& c : cases) {
    RecordingSockets sockets;
    c.call(sockets);
    // Exactly one call is expected, so an entry that reaches two sockets fails as well as one that
    // reaches none. The assertion ends the test on failure, because calls[0] would not exist in an
    // empty list.
    ASSERT_EQ(sockets.calls.size(), 1u) << c.entry;
    EXPECT_EQ(sockets.calls[0].first, c.what) << c.entry;
    EXPECT_EQ(sockets.calls[0].second, c.role) << c.entry;
    // The candle sockets hand on the caller's hook and payload; the market sockets get no hook.
    if (std::string(c.what) == "connect") {
      EXPECT_EQ(sockets.hooked, isCandleSocket(c.role)) << c.entry;
    }
    if (std::string(c.what) == "send") {
      EXPECT_EQ(sockets.sent, payload) << c.entry;
    }
  }
}

}  // namespace
}  // namespace kw

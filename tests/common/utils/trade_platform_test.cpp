#include "common/utils/trade_platform.h"

#include "common/i18n/translation.h"
#include "common/utils/utility_service_bridge.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"

#include <QUrl>

#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kw {
namespace {

using test::ScopedEnv;

class TradePlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translations::instance().reset();
    Translation::ensureRegistered();
  }
  void TearDown() override {
    UtilityServiceBridge::reset();
    Translations::instance().reset();
  }

  static void useDataSource(const QString& source) {
    UtilityServiceReaders readers;
    readers.defaultDataSource = [source] { return std::optional<QString>(source); };
    readers.tradePlatformService = [](const QString& name) {
      // Stands in for the registered services: any distinct address will do.
      static char slots[5];
      const QStringList names{"Binance", "ByBit", "OKX", "Bitget", "HTX"};
      const auto i = names.indexOf(name);
      return i < 0 ? nullptr : reinterpret_cast<TradePlatformService*>(&slots[i]);
    };
    UtilityServiceBridge::install(std::move(readers));
  }

  static QString failureOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const Error& e) {
      return e.text();
    }
    return "no failure";
  }
};

TEST_F(TradePlatformTest, RowsInTableOrderWithTheirColumns) {
  const Value rows = TradePlatform::platformRows();
  ASSERT_EQ(rows.size(), 5);
  const QStringList names{"Binance", "ByBit", "OKX", "Bitget", "HTX"};
  const QStringList colors{"0xFFF0B90B", "0xFFF7A60F", "0xFF000000", "0xFF00F0FF", "0xFF0E78CC"};
  const QStringList futuresNav{"USDT,USDC", "USDT,USDC", "USDT", "USDT,USDC", "USDT"};
  for (int i = 0; i < 5; ++i) {
    const Value row = rows.at(i);
    EXPECT_EQ(row.value("name"), Value(names[i]));
    EXPECT_EQ(row.value("value"), Value(names[i]));
    EXPECT_EQ(row.value("color"), Value(colors[i]));
    EXPECT_EQ(row.value("logo"), Value("assets/svg/" + names[i].toLower() + "_logo.svg"));
    EXPECT_EQ(row.value("spot_nav"), Value("USDT,USDC,USD1,FDUSD,USD,BNB,BTC,ALTS,FITA"));
    EXPECT_EQ(row.value("futures_nav"), Value(futuresNav[i]));
    EXPECT_EQ(row.value("futures_max_lever"), Value(50));
    EXPECT_EQ(row.value("time_in_force"), Value(ValueList{"GTC", "IOC", "FOK"}));
    const Value intervals = row.value("interval");
    ASSERT_EQ(intervals.size(), 15);
    EXPECT_EQ(intervals.at(0), Value::object({{"name", "M1"}, {"value", "1m"}}));
    EXPECT_EQ(intervals.at(14), Value::object({{"name", "1M"}, {"value", "1M"}}));
    EXPECT_EQ(row.value("spot_order_type").at(2).value("name"), Value("market_take_profit_stop_loss_label"));
  }
  const Value htxFutures = rows.at(4).value("futures_order_type");
  EXPECT_EQ(htxFutures.at(2), Value::object({{"name", "conditional_market_order_label"}, {"value", "MARKET_STOP_LOSS"}}));
  EXPECT_EQ(htxFutures.at(3), Value::object({{"name", "conditional_limit_order_label"}, {"value", "LIMIT_STOP_LOSS"}}));
}

TEST_F(TradePlatformTest, RowsAreCopiesTheTableNeverShares) {
  Value row = TradePlatform::platformRow("binance");
  row.insert("color", "changed");
  EXPECT_EQ(TradePlatform::platformRow("Binance").value("color"), Value("0xFFF0B90B"));
  EXPECT_TRUE(TradePlatform::platformRow("Kraken").isNull());
}

// Every address's scheme and path, as the roles ask; "" where a role has none.
TEST_F(TradePlatformTest, EndpointPathsAndSchemes) {
  struct Case {
    const char* platform;
    const char* key;
    const char* suffix;  // what the address ends with; nullptr: empty or absent
  };
  const Case cases[] = {
      {"Binance", "spot_ws", "/ws/!miniTicker@arr"},
      {"Binance", "spot_kline_ws", "/ws"},
      {"Binance", "spot_user_ws", "/ws-api/v3"},
      {"Binance", "futures_usdt_ws", "/market/stream?streams=!ticker@arr"},
      {"Binance", "futures_coin_ws", "/market/stream?streams=!ticker@arr"},
      {"Binance", "futures_kline_usdt_ws", "/market/ws"},
      {"Binance", "futures_kline_coin_ws", "/market/ws"},
      {"Binance", "futures_user_ws", nullptr},
      {"Binance", "spot_order_ws", nullptr},
      {"ByBit", "spot_ws", "/v5/public/spot"},
      {"ByBit", "spot_user_ws", "/v5/private"},
      {"ByBit", "futures_usdt_ws", "/v5/public/linear"},
      {"ByBit", "futures_kline_coin_ws", "/v5/public/inverse"},
      {"ByBit", "futures_user_ws", "/v5/private"},
      {"OKX", "spot_ws", "/ws/v5/public"},
      {"OKX", "spot_kline_ws", "/ws/v5/business"},
      {"OKX", "spot_user_ws", nullptr},
      {"OKX", "futures_user_ws", "/ws/v5/private"},
      {"Bitget", "spot_ws", "/v2/ws/public"},
      {"Bitget", "futures_kline_usdt_ws", "/v2/ws/public"},
      {"Bitget", "futures_user_ws", nullptr},
      {"HTX", "spot_ws", "/ws"},
      {"HTX", "spot_order_ws", "/ws/trade"},
      {"HTX", "futures_usdt_ws", "/linear-swap-ws"},
      {"HTX", "futures_coin_ws", "/swap-ws"},
      {"HTX", "futures_user_ws", "/linear-swap-notification"},
      {"HTX", "futures_order_ws", "/linear-swap-trade"},
      {"HTX", "spot_user_ws", nullptr},
  };
  for (const auto& c : cases) {
    const QString key = QString::fromLatin1(c.key);
    if (!c.suffix) {
      EXPECT_THROW(TradePlatform::getPlatformValue(key, c.platform), Error) << c.platform << " " << c.key;
      continue;
    }
    const QString address = TradePlatform::getPlatformValue(key, c.platform);
    EXPECT_TRUE(address.startsWith("wss://")) << address.toStdString();
    EXPECT_TRUE(address.endsWith(QString::fromLatin1(c.suffix))) << address.toStdString();
  }
  for (const char* platform : {"Binance", "ByBit", "OKX", "Bitget", "HTX"}) {
    for (const char* key : {"spot_http", "futures_usdt_http", "futures_coin_http"}) {
      EXPECT_TRUE(TradePlatform::getPlatformValue(key, platform).startsWith("https://")) << platform << key;
    }
  }
  // Shared hosts: OKX's three socket paths, HTX's spot and swap hosts.
  const auto host = [](const char* key, const char* platform) {
    return QUrl(TradePlatform::getPlatformValue(key, platform)).host();
  };
  EXPECT_EQ(host("spot_ws", "OKX"), host("futures_user_ws", "OKX"));
  EXPECT_EQ(host("spot_http", "HTX"), host("spot_order_ws", "HTX"));
  EXPECT_EQ(host("futures_usdt_http", "HTX"), host("futures_order_ws", "HTX"));
  EXPECT_EQ(TradePlatform::getPlatformValue("futures_usdt_http", "ByBit"), TradePlatform::getPlatformValue("spot_http", "ByBit"));
}

TEST_F(TradePlatformTest, GetPlatformValueNormalisesNamesAndFailsOnEmptyValues) {
  EXPECT_EQ(TradePlatform::getPlatformValue("spot_http", " okx "), TradePlatform::getPlatformValue("spot_http", "OKX"));
  EXPECT_EQ(TradePlatform::getPlatformValue("name", "bybit"), "ByBit");
  EXPECT_EQ(failureOf([] { TradePlatform::getPlatformValue("spot_user_ws", "OKX"); }),
            "OKX configuration item spot_user_ws is missing.");
  EXPECT_EQ(failureOf([] { TradePlatform::getPlatformValue("spot_http", " kraken "); }),
            " kraken  configuration item spot_http is missing.");
  EXPECT_EQ(failureOf([] { TradePlatform::getPlatformValue("no_such_key", "HTX"); }),
            "HTX configuration item no_such_key is missing.");
  // Only text columns are read this way.
  EXPECT_THROW(TradePlatform::getPlatformValue("interval", "HTX"), std::logic_error);
  EXPECT_THROW(TradePlatform::getPlatformValue("futures_max_lever", "HTX"), std::logic_error);
}

TEST_F(TradePlatformTest, GetTradePlatformUrlReadsTheDataSourceRow) {
  useDataSource("Binance");
  EXPECT_EQ(failureOf([] { TradePlatform::getTradePlatformUrl("spot_order_ws"); }),
            "spot_order_ws configuration is missing.");
  EXPECT_EQ(TradePlatform::getTradePlatformUrl("spot_http"), TradePlatform::getPlatformValue("spot_http", "Binance"));
  useDataSource(" htx ");
  EXPECT_EQ(TradePlatform::getTradePlatformUrl("spot_order_ws"), TradePlatform::getPlatformValue("spot_order_ws", "HTX"));
  UtilityServiceBridge::reset();  // no settings: the setting's default
  EXPECT_EQ(TradePlatform::getTradePlatformUrl("spot_http"), TradePlatform::getPlatformValue("spot_http", "Binance"));
}

TEST_F(TradePlatformTest, EnvironmentReplacesAddressesOrTheirHost) {
  ScopedEnv asWritten(ScopedEnv::exchangeTableAsWritten());
  {
    ScopedEnv whole("KWELT_ENDPOINT_HTX_SPOT_HTTP", "http://127.0.0.1:8080");
    EXPECT_EQ(TradePlatform::getPlatformValue("spot_http", "htx"), "http://127.0.0.1:8080");
  }
  {
    ScopedEnv host("KWELT_ENDPOINT_BINANCE_HOST", "127.0.0.1:9443");
    EXPECT_EQ(TradePlatform::getPlatformValue("futures_usdt_ws", "Binance"),
              "wss://127.0.0.1:9443/market/stream?streams=!ticker@arr");
    EXPECT_EQ(TradePlatform::getPlatformValue("spot_http", "Binance"), "https://127.0.0.1:9443");
    // An empty role stays empty, and other columns are not addresses.
    EXPECT_THROW(TradePlatform::getPlatformValue("futures_user_ws", "Binance"), Error);
    EXPECT_EQ(TradePlatform::getPlatformValue("logo", "Binance"), "assets/svg/binance_logo.svg");
    EXPECT_TRUE(TradePlatform::getPlatformValue("spot_http", "OKX").startsWith("https://www.okx.com"));
  }
  EXPECT_EQ(TradePlatform::getPlatformValue("spot_http", "HTX"), "https://api.huobi.pro");
}

TEST_F(TradePlatformTest, GetTradePlatformServiceByNormalisedDataSource) {
  useDataSource("bitget");
  TradePlatformService* bitget = &TradePlatform::getTradePlatformService();
  useDataSource("Bitget");
  EXPECT_EQ(&TradePlatform::getTradePlatformService(), bitget);
  useDataSource("OKX");
  EXPECT_NE(&TradePlatform::getTradePlatformService(), bitget);
  useDataSource(" Kraken");
  EXPECT_EQ(failureOf([] { TradePlatform::getTradePlatformService(); }), "Unsupported platform service:  Kraken");
  UtilityServiceReaders none;
  none.defaultDataSource = [] { return std::optional<QString>("HTX"); };
  UtilityServiceBridge::install(std::move(none));
  EXPECT_THROW(TradePlatform::getTradePlatformService(), ServiceNotFound);
}

TEST(TradePlatformMarginFamilyTest, QuotesOtherThanUsdtAndUsdcAreCoinMargined) {
  const struct {
    const char* text;
    const char* family;
  } cases[] = {
      {"BTCUSDT", "USDT"},      {"usdt", "USDT"},     {"USDCUSDT", "USDT"},      {"BTCUSDC", "USDC"},
      {"ETH-USDC-SWAP", "USDC"}, {"ETHPERP", "USDC"}, {" btcperp ", "USDC"},     {"BTCUSD_PERP", "COIN"},
      {"BTCUSD_250328", "COIN"}, {"BTC-USD-SWAP", "COIN"}, {"USD", "COIN"},    {"COIN", "COIN"},
      {"inverse", "COIN"},      {"", ""},             {"  ", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TradePlatform::futuresMarginFamily(QString::fromLatin1(c.text)), QString::fromLatin1(c.family)) << c.text;
}

}  // namespace
}  // namespace kw

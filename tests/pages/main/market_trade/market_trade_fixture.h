#pragma once

// The market quotes tab over the real settings, database, StreamService and
// market-data hub on the loopback Binance imitation.

#include "foundation/service_registry.h"
#include "pages/main/controllers/market_trade_controller.h"
#include "services/database/database_service.h"
#include "services/database/database_test_support.h"
#include "support/binance/market_fixture.h"
#include "support/loopback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kw::test {

inline const QString kSpot = QStringLiteral("Spot");
inline const QString kFutures = QStringLiteral("Futures");

inline SymbolModel row(const char* symbol, const char* prefix, const char* suffix, std::optional<double> price = {},
                       std::optional<double> quoteVolume = {}, const char* mode = "") {
  SymbolModel m;
  m.symbol = QString::fromLatin1(symbol);
  if (prefix) m.prefix = QString::fromLatin1(prefix);
  if (suffix) m.suffix = QString::fromLatin1(suffix);
  m.mode = QString::fromLatin1(mode);
  m.latestPrice = price;
  m.quoteVolume = quoteVolume;
  return m;
}

inline std::vector<QString> keysOf(const std::vector<SymbolModel>& rows) {
  std::vector<QString> keys;
  for (const SymbolModel& r : rows) keys.push_back(MarketTradeController::resolveSymbolKey(r));
  return keys;
}

// The market stack on the imitation with a database in a temporary home:
// Binance's spot BTCUSDT, ETHUSDT and ETHBTC and futures BTCUSDT and
// ETHUSDT in the symbols table, their tickers on the imitation.
class MarketTradeTest : public test::DatabaseTest, public test::BinanceMarketStack {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    BinanceMarketStack::start();
    database = &putDatabase();
    test::storeSymbols(*database, {{"Binance", "Spot", "", "BTCUSDT", "BTC", "USDT"},
                                   {"Binance", "Spot", "", "ETHUSDT", "ETH", "USDT"},
                                   {"Binance", "Spot", "", "ETHBTC", "ETH", "BTC"},
                                   {"Binance", "Futures", "USDT", "BTCUSDT", "BTC", "USDT"},
                                   {"Binance", "Futures", "USDT", "ETHUSDT", "ETH", "USDT"}});
    binance.setTickers(BinanceMarket::Spot, {{"BTCUSDT", "65000.5", "64000", "66000", "63000", "12.5", "812500"},
                                             {"ETHUSDT", "3200", "3100", "3300", "3000", "100", "320000"},
                                             {"ETHBTC", "0.05", "0.05", "0.06", "0.04", "1000", "50"}});
    binance.setTickers(BinanceMarket::UsdtFutures, {{"BTCUSDT", "65010", "64000", "66000", "63000", "20", "1300000"},
                                                    {"ETHUSDT", "3210", "3100", "3300", "3000", "150", "481500"}});
    config->marketMode().set(kSpot);
  }
  void TearDown() override {
    stop();
    DatabaseTest::TearDown();
  }

  DatabaseService& putDatabase() {
    auto fresh = std::make_unique<DatabaseService>();
    fresh->setTemplateSourceDirectory(templatesSource());
    DatabaseService& put = ServiceRegistry::instance().put(std::move(fresh));
    test::awaitSync(put.init());
    return put;
  }
  MarketTradeController& make() { return ServiceRegistry::instance().put(std::make_unique<MarketTradeController>()); }
  // Database replies come from its worker thread, the imitation's over
  // loopback sockets; manual time moves on while neither is there.
  bool waitFor(const std::function<bool()>& done) {
    return test::settleOnManualTime(*time, done, 60, 100,
                                    [&] { return http->requestsInFlight() > 0 || database->jobsInFlight() > 0; });
  }
  // A load to its end, and the price fetch it may start.
  void load(MarketTradeController& quotes) {
    test::awaitSync(quotes.loadMarketQuoteData());
    ASSERT_TRUE(waitFor([&] {
      const auto& rows = stream->marketData().items();
      return std::any_of(rows.begin(), rows.end(), [](const SymbolModel& r) { return r.latestPrice; });
    }));
  }
  // The controller closed and made again over a database opened anew.
  MarketTradeController& restart() {
    auto& r = ServiceRegistry::instance();
    r.remove<MarketTradeController>();
    r.remove<DatabaseService>();
    database = &putDatabase();
    return make();
  }

  DatabaseService* database = nullptr;
};

}  // namespace kw::test

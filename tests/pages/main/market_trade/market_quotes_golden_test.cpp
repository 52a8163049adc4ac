// The main window on the market quotes tab at 1920 x 1080, in both
// languages, as the list and as the grid: the tabs, the search, rows of the
// imitation's tickers (rising, falling, flat and one without a change),
// sorted by the 24 h change descending, one of them a favourite; prices at
// the catalog's ticks.
#include "pages/main/market_trade/market_quotes_view.h"

#include "kit/widgets/kit_test_support.h"
#include "pages/main/controllers/main_controller.h"
#include "pages/main/controllers/market_trade_controller.h"
#include "pages/main/main_page.h"
#include "pages/main/main_page_test_support.h"
#include "services/market_data/stream_service.h"
#include "services/settings/config_service.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using testing::MainPageTest;

SymbolModel ticker(const char* base, const char* quote, double price, std::optional<double> change, double high,
                   double low, double volume) {
  SymbolModel m;
  m.prefix = QString::fromLatin1(base);
  m.suffix = QString::fromLatin1(quote);
  m.symbol = *m.prefix + *m.suffix;
  m.latestPrice = price;
  m.priceChangePercent = change;
  m.highPrice = high;
  m.lowPrice = low;
  m.volume = volume;
  m.quoteVolume = volume * price;
  return m;
}

std::vector<SymbolModel> tickers() {
  return {ticker("BTC", "USDT", 65000.5, 1.5625, 66000, 63000, 12500),
          ticker("ETH", "USDT", 3200, 3.2258, 3300, 3000, 100000),
          ticker("SOL", "USDT", 148.305, 5.125, 151.2, 139.85, 2.4e6),
          ticker("BNB", "USDT", 589.4, 0, 596, 580.1, 310000),
          ticker("XRP", "USDT", 0.5231, -3.4, 0.5492, 0.5188, 2.1e8),
          ticker("DOGE", "USDT", 0.12834, 12.5, 0.13, 0.112, 1.9e9),
          ticker("ADA", "USDT", 0.4412, -0.85, 0.4511, 0.4375, 3.3e8),
          ticker("AVAX", "USDT", 36.72, 1.05, 37.4, 35.9, 4.1e6),
          ticker("LINK", "USDT", 14.386, -2.2, 14.92, 14.2, 7.7e6),
          ticker("TON", "USDT", 7.012, 0.4, 7.1, 6.95, 1.2e7),
          ticker("DOT", "USDT", 6.845, -4.75, 7.21, 6.8, 9.5e6),
          ticker("TRX", "USDT", 0.1215, 0.12, 0.1221, 0.1207, 8.1e8),
          ticker("SHIB", "USDT", 0.00002412, -6.3, 0.00002601, 0.00002398, 4.4e12),
          ticker("PEPE", "USDT", 0.00000123, 21.4, 0.0000013, 0.00000099, 9.8e12),
          ticker("LTC", "USDT", 84.12, -0.5, 85.3, 83.6, 410000),
          ticker("NEAR", "USDT", 5.918, std::nullopt, 6.05, 5.81, 6.2e6),
          ticker("ETH", "BTC", 0.05, 0, 0.06, 0.04, 1000)};
}

// The spot catalog's price ticks; NEARUSDT has no row and shows its own decimals.
std::vector<Value> catalog() {
  const std::pair<const char*, const char*> ticks[] = {
      {"BTCUSDT", "0.01"},   {"ETHUSDT", "0.01"},     {"SOLUSDT", "0.01"},       {"BNBUSDT", "0.1"},
      {"XRPUSDT", "0.0001"}, {"DOGEUSDT", "0.00001"}, {"ADAUSDT", "0.0001"},     {"AVAXUSDT", "0.01"},
      {"LINKUSDT", "0.001"}, {"TONUSDT", "0.001"},    {"DOTUSDT", "0.001"},      {"TRXUSDT", "0.0001"},
      {"SHIBUSDT", "0.00000001"}, {"PEPEUSDT", "0.00000001"}, {"LTCUSDT", "0.01"}, {"ETHBTC", "0.00001"}};
  std::vector<Value> rows;
  for (const auto& [symbol, tick] : ticks) {
    rows.push_back(Value::object(
        {{QStringLiteral("platform"), QStringLiteral("Binance")},
         {QStringLiteral("symbol"), QString::fromLatin1(symbol)},
         {QStringLiteral("extra"),
          QStringLiteral(R"({"PRICE_FILTER":{"tickSize":"%1"}})").arg(QString::fromLatin1(tick))}}));
  }
  return rows;
}

struct FormCase {
  const char* name;
  MarketTradeViewMode mode;
};

class MarketQuotesGoldenTest : public MainPageTest, public ::testing::WithParamInterface<FormCase> {
 protected:
  void SetUp() override {
    MainPageTest::SetUp();
    auto& r = ServiceRegistry::instance();
    config = &r.put(std::make_unique<ConfigService>());
    config->marketMode().set(QStringLiteral("Spot"));
    config->spotSymbolCatalog().assign(catalog());
    stream = &r.put(std::make_unique<StreamService>());
  }

  ConfigService* config = nullptr;
  StreamService* stream = nullptr;
};

TEST_P(MarketQuotesGoldenTest, TheQuotesTab) {
  MainPage& page = showPage(QSize(1920, 1080));
  find<MainController>().setActiveNavIndex(1);
  // The first load runs out (no exchange here); the rows come from the stream.
  for (int i = 0; i < 10; ++i) {
    time_->advance(1000);
    testing::FakeWindowControl::settle();
  }
  MarketTradeController& quotes = find<MarketTradeController>();
  config->symbolNavList().assign({QStringLiteral("USDT"), QStringLiteral("BTC"), QStringLiteral("FDUSD")});
  stream->marketData().assign(tickers());
  quotes.setActiveNavIndex(1);
  quotes.favoriteSymbols().set({QStringLiteral("ETHUSDT")});
  quotes.toggleSort(MarketTradeSortField::change);
  quotes.toggleSort(MarketTradeSortField::change);
  quotes.setViewMode(GetParam().mode);
  ASSERT_EQ(quotes.rows().size(), 16u);
  ASSERT_NE(page.findChild<MarketQuotesView*>(), nullptr);
  expectGoldenInBothLanguages(page, QStringLiteral("main_window_market_quotes_%1_").arg(QString::fromLatin1(GetParam().name)) + QStringLiteral("%1"));
}

INSTANTIATE_TEST_SUITE_P(Forms, MarketQuotesGoldenTest,
                         ::testing::Values(FormCase{"list", MarketTradeViewMode::list},
                                           FormCase{"grid", MarketTradeViewMode::grid}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw

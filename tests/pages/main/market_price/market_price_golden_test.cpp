// The main window on the home tab with a filled market list, at the two
// common screen sizes, in both languages: quote tabs, search field, the
// header with its sort arrows, rows with star, pair, price and coloured
// change (in futures with the contract tag under the pair), one row starred
// and one selected.
#include "pages/main/home/market_price/market_price_widget.h"

#include "pages/main/main_page_test_support.h"
#include "pages/main/home/market_price/market_price_controller.h"
#include "pages/main/main_page.h"
#include "common/utils/utility_service_bridge.h"
#include "kit/widgets/kit_test_support.h"
#include "services/market_data/stream_service.h"
#include "services/platform/unavailable_trade_platform_service.h"
#include "services/settings/config_service.h"

#include <QListView>

#include <gtest/gtest.h>

namespace kw {
namespace {

using testing::MainPageTest;

SymbolModel row(const char* base, const char* quote, double price, double change, const char* contract = "") {
  SymbolModel m;
  m.prefix = QString::fromLatin1(base);
  m.suffix = QString::fromLatin1(quote);
  m.symbol = *m.prefix + *m.suffix + QString::fromLatin1(contract);
  m.mode = *m.suffix;
  m.latestPrice = price;
  m.priceChangePercent = change;
  m.quoteVolume = price * 1000;
  return m;
}

struct ScreenCase {
  const char* name;
  QSize size;
  QString mode;  // the market mode
};

class MarketPriceGoldenTest : public MainPageTest, public ::testing::WithParamInterface<ScreenCase> {
 protected:
  void SetUp() override {
    MainPageTest::SetUp();
    auto& r = ServiceRegistry::instance();
    config = &r.put(std::make_unique<ConfigService>());
    config->marketMode().set(GetParam().mode);
    stream = &r.put(std::make_unique<StreamService>());
    // The futures rows' contract tags come from the data source's service.
    UtilityServiceReaders readers;
    readers.defaultDataSource = []() -> std::optional<QString> { return QStringLiteral("Binance"); };
    readers.tradePlatformService = [this](const QString&) -> TradePlatformService* { return &exchange; };
    UtilityServiceBridge::install(std::move(readers));
  }
  void TearDown() override {
    MainPageTest::TearDown();
    UtilityServiceBridge::reset();
  }

  UnavailableTradePlatformService exchange{QStringLiteral("Binance"), {}};
  ConfigService* config = nullptr;
  StreamService* stream = nullptr;
};

TEST_P(MarketPriceGoldenTest, TheHomeTabWithAFilledMarketList) {
  MainPage& page = showPage(GetParam().size);
  auto* list = page.findChild<MarketPriceWidget*>();
  ASSERT_NE(list, nullptr);
  // The first load runs out (no exchange here); the rows come from the stream.
  for (int i = 0; i < 10; ++i) {
    time_->advance(1000);
    testing::FakeWindowControl::settle();
  }
  const bool futures = GetParam().mode == QLatin1String("Futures");
  config->symbolNavList().assign(futures ? std::vector<QString>{QStringLiteral("USDT"), QStringLiteral("USDC")}
                                         : std::vector<QString>{QStringLiteral("USDT"), QStringLiteral("BTC"),
                                                                QStringLiteral("FDUSD")});
  std::vector<SymbolModel> rows{row("BTC", "USDT", 65012.5, 2.35), row("ETH", "USDT", 3421.18, -1.2),
                               row("SOL", "USDT", 148.305, 5.125), row("BNB", "USDT", 589.4, 0),
                               row("XRP", "USDT", 0.5231, -3.4), row("DOGE", "USDT", 0.12834, 12.5),
                               row("ADA", "USDT", 0.4412, -0.85), row("AVAX", "USDT", 36.72, 1.05),
                               row("LINK", "USDT", 14.386, -2.2), row("TON", "USDT", 7.012, 0.4),
                               row("DOT", "USDT", 6.845, -4.75), row("TRX", "USDT", 0.1215, 0.12),
                               row("SHIB", "USDT", 0.00002412, -6.3), row("PEPE", "USDT", 0.00000123, 21.4),
                               row("ETH", "BTC", 0.05262, -3.1), row("BTC", "FDUSD", 65008, 2.3)};
  if (futures) rows.push_back(row("BTC", "USDT", 65890.2, 2.9, "_250328"));  // a quarterly contract
  stream->marketData().assign(rows);
  MarketPriceListModel& model = list->model();
  model.setFavoriteSymbols({QStringLiteral("ETHUSDT")});
  model.setShortcutTargetKey(QStringLiteral("SOLUSDT"));
  ASSERT_EQ(model.rowCount(), futures ? 15 : 14);
  expectGoldenInBothLanguages(page, QStringLiteral("main_window_home_%1_").arg(QString::fromLatin1(GetParam().name)) + QStringLiteral("%1"));
}

INSTANTIATE_TEST_SUITE_P(Screens, MarketPriceGoldenTest,
                         ::testing::Values(ScreenCase{"1280x800", QSize(1280, 800), QStringLiteral("Spot")},
                                           ScreenCase{"1920x1080", QSize(1920, 1080), QStringLiteral("Spot")},
                                           ScreenCase{"1280x800_futures", QSize(1280, 800), QStringLiteral("Futures")}),
                         [](const auto& info) {
                           return QString::fromLatin1(info.param.name).replace(u'x', u'_').toStdString();
                         });

}  // namespace
}  // namespace kw

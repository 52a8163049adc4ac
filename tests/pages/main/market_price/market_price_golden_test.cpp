// The main window on the home tab with a filled market list, at the two
// common screen sizes, in both languages: quote tabs, search field, the
// header with its sort arrows, rows with star, pair, price and coloured
// change, one row starred and one selected.
#include "pages/main/home/market_price/market_price_widget.h"

#include "pages/main/main_page_test_support.h"
#include "pages/main/home/market_price/market_price_controller.h"
#include "pages/main/main_page.h"
#include "services/market_data/stream_service.h"
#include "services/settings/config_service.h"

#include <QListView>

#include <gtest/gtest.h>

namespace kw {
namespace {

using testing::MainPageTest;

SymbolModel row(const char* base, const char* quote, double price, double change) {
  SymbolModel m;
  m.prefix = QString::fromLatin1(base);
  m.suffix = QString::fromLatin1(quote);
  m.symbol = *m.prefix + *m.suffix;
  m.latestPrice = price;
  m.priceChangePercent = change;
  m.quoteVolume = price * 1000;
  return m;
}

QImage shoot(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(1);
  image.fill(Qt::transparent);
  widget.render(&image);
  return image.convertToFormat(QImage::Format_ARGB32);
}

struct ScreenCase {
  const char* name;
  QSize size;
};

class MarketPriceGoldenTest : public MainPageTest, public ::testing::WithParamInterface<ScreenCase> {
 protected:
  void SetUp() override {
    MainPageTest::SetUp();
    auto& r = ServiceRegistry::instance();
    config = &r.put(std::make_unique<ConfigService>());
    config->marketMode().set(QStringLiteral("Spot"));
    stream = &r.put(std::make_unique<StreamService>());
  }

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
  config->symbolNavList().assign({QStringLiteral("USDT"), QStringLiteral("BTC"), QStringLiteral("FDUSD")});
  stream->marketData().assign({row("BTC", "USDT", 65012.5, 2.35), row("ETH", "USDT", 3421.18, -1.2),
                               row("SOL", "USDT", 148.305, 5.125), row("BNB", "USDT", 589.4, 0),
                               row("XRP", "USDT", 0.5231, -3.4), row("DOGE", "USDT", 0.12834, 12.5),
                               row("ADA", "USDT", 0.4412, -0.85), row("AVAX", "USDT", 36.72, 1.05),
                               row("LINK", "USDT", 14.386, -2.2), row("TON", "USDT", 7.012, 0.4),
                               row("DOT", "USDT", 6.845, -4.75), row("TRX", "USDT", 0.1215, 0.12),
                               row("SHIB", "USDT", 0.00002412, -6.3), row("PEPE", "USDT", 0.00000123, 21.4),
                               row("ETH", "BTC", 0.05262, -3.1), row("BTC", "FDUSD", 65008, 2.3)});
  MarketPriceListModel& model = list->model();
  model.setFavoriteSymbols({QStringLiteral("ETHUSDT")});
  model.setShortcutTargetKey(QStringLiteral("SOLUSDT"));
  ASSERT_EQ(model.rowCount(), 14);
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    Translations::instance().setLocale(locale);
    time_->advance(1000);
    testing::FakeWindowControl::settle();
    const QString language = locale == kLocaleEnUs ? QStringLiteral("en") : QStringLiteral("zh");
    EXPECT_TRUE(testing::matchesGoldenIn(shoot(page), QStringLiteral("pages/main/golden"),
                                         QStringLiteral("main_window_home_%1_%2")
                                             .arg(QString::fromLatin1(GetParam().name), language)));
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, MarketPriceGoldenTest,
                         ::testing::Values(ScreenCase{"1280x800", QSize(1280, 800)},
                                           ScreenCase{"1920x1080", QSize(1920, 1080)}),
                         [](const auto& info) {
                           return QString::fromLatin1(info.param.name).replace(u'x', u'_').toStdString();
                         });

}  // namespace
}  // namespace kw

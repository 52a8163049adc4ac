// The depth window at its fixed size over a filled book, its prices at the
// symbol's tick, in English and Chinese.
#include "common/i18n/translation.h"
#include "common/models/depth_book_model.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/widgets/kit_test_support.h"
#include "pages/window/depth/depth_controller.h"
#include "pages/window/depth/depth_page.h"
#include "services/settings/config_service.h"
#include "support/golden_image.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kw {
namespace {

// A BTCUSDT book around 65,000 with uneven sizes, deeper than the lists.
DepthBookModel filledBook() {
  DepthBookModel book;
  book.symbol = QStringLiteral("BTCUSDT");
  book.lastUpdateId = 1;
  for (int i = 0; i < 25; ++i) {
    const double wave = 1.0 + 0.8 * std::sin(i * 1.3);
    book.bids.push_back({65000.5 - i * 0.5, std::round((0.35 + i * 0.12) * wave * 1000) / 1000});
    book.asks.push_back({65001.0 + i * 0.5, std::round((0.3 + i * 0.1) * (2.0 - wave * 0.6) * 1000) / 1000});
  }
  book.bids[3].qty = 12.5;  // a wall near the best bid
  book.asks[6].qty = 0.004;  // a tiny level still shows its bar
  return book;
}

struct GoldenCase {
  const char* name;
  bool chinese;
};

class DepthPageGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(DepthPageGoldenTest, MatchesThePicture) {
  Translation::ensureRegistered();
  ServiceRegistry::instance().reset();
  test::ScopedLocale locale{GetParam().chinese ? kLocaleZhCn : kLocaleEnUs};
  ScopedManualTime time;
  // The symbol's tick: every price shows its one decimal.
  ServiceRegistry::instance()
      .put(std::make_unique<ConfigService>())
      .futuresSymbolCatalog()
      .assign({Value::object({{QStringLiteral("platform"), QStringLiteral("Binance")},
                              {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                              {QStringLiteral("mode"), QStringLiteral("USDT")},
                              {QStringLiteral("extra"), QStringLiteral(R"({"PRICE_FILTER":{"tickSize":"0.10"}})")}})});
  {
    DepthController controller;
    controller.setOrderData(QStringLiteral("USDT"), QStringLiteral("BTCUSDT"), QStringLiteral("Futures"));
    DepthPage page(controller, QString(), [] {}, kw::tr(QStringLiteral("trading_depth")));
    page.resize(int(DepthPage::kWidth), int(DepthPage::kHeight));
    static_cast<QWidget&>(page).show();
    controller.depthBook().set(filledBook());
    controller.isLoading().set(false);
    testing::pumpEvents(3);
    ASSERT_EQ(page.listedCount(true), DepthPage::kListedLevels);
    ASSERT_EQ(page.listedCount(false), DepthPage::kListedLevels);
    EXPECT_TRUE(testing::matchesGoldenIn(testing::renderAt(page), QStringLiteral("pages/window/depth/golden"),
                                         QStringLiteral("depth_window_") + QString::fromLatin1(GetParam().name)));
  }
  ServiceRegistry::instance().reset();
}

INSTANTIATE_TEST_SUITE_P(Languages, DepthPageGoldenTest,
                         ::testing::Values(GoldenCase{"en", false}, GoldenCase{"zh", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw

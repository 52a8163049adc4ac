// The order record window at its fixed size with open and closed trades of
// both sides, in English and Chinese.
#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/widgets/kit_test_support.h"
#include "pages/window/blueprints_order/blue_prints_order_page.h"
#include "pages/window/blueprints_order/blue_prints_order_standalone_page.h"
#include "pages/window/blueprints_order/order_record_database.h"
#include "support/golden_image.h"
#include "support/loopback.h"
#include "support/scoped_locale.h"
#include "support/scoped_machine_zone.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

struct GoldenCase {
  const char* name;
  bool chinese;
};

class OrderRecordWindowGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(OrderRecordWindowGoldenTest, MatchesThePicture) {
  ServiceRegistry::instance().reset();
  test::ScopedLocale locale{GetParam().chinese ? kLocaleZhCn : kLocaleEnUs};
  test::ScopedMachineZone zone{"UTC"};
  ScopedManualTime time;
  {
    test::OrderRecordDatabase database;
    constexpr qint64 kStart = 1767139200000;  // 2025-12-31 00:00 UTC
    database.store({"c1", "BUY", 0.5, 64250.5, kStart});
    database.store({"c2", "SELL", 0.5, 65120.25, kStart + 5'400'000, true});
    database.store({"c3", "SELL", 2, 3420, kStart + 7'200'000, false, "ETHUSDT"});
    database.store({"c4", "BUY", 2, 3468.75, kStart + 9'000'000, true, "ETHUSDT"});
    database.store({"c5", "BUY", 0.25, 64890, kStart + 12'600'000});
    BluePrintsOrderStandalonePage standalone(QString::fromLatin1("m1"), QStringLiteral("blueprint_order_records"));
    standalone.resize(int(BluePrintsOrderPage::kSize.width()), int(BluePrintsOrderPage::kSize.height()));
    standalone.show();
    ASSERT_TRUE(test::pumpUntil([&] { return standalone.page()->cards().size() == 3; }, 5000));
    testing::pumpEvents(3);
    EXPECT_TRUE(testing::matchesGoldenIn(testing::renderAt(standalone),
                                         QStringLiteral("pages/window/blueprints_order/golden"),
                                         QStringLiteral("order_record_window_") + QString::fromLatin1(GetParam().name)));
    ServiceRegistry::instance().reset();
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, OrderRecordWindowGoldenTest,
                         ::testing::Values(GoldenCase{"en", false}, GoldenCase{"zh", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw

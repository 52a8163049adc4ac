// The spot open order's TP/SL dialog as it is shown, in English and Chinese.
#include "pages/main/data_list/data_list_actions_support.h"
#include "pages/main/data_list/data_list_page_fixture.h"

#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/kit_test_support.h"
#include "services/transport/http_test_support.h"
#include "support/golden_image.h"
#include "support/scoped_locale.h"

namespace kw::test {
namespace {

// The name serves twice: it ends the test's own name and that of the golden image, so "en" is
// compared with spot_tp_sl_dialog_en. It has to be unique and use only characters gtest allows in
// a test name.
struct GoldenCase {
  const char* name;
  bool chinese;
};

class SpotOpenOrderDialogGoldenTest : public DataListPageTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(SpotOpenOrderDialogGoldenTest, TheTpSlDialog) {
  Translation::ensureRegistered();
  // The locale is set before the page is shown and the dialog launched, so the texts they build
  // come out in the case's language.
  ScopedLocale locale{GetParam().chinese ? kLocaleZhCn : kLocaleEnUs};
  ScopedRowActionAlerts alerts;
  show();
  // The take profit is set and the stop loss is 0, so the picture holds one price and one zero.
  const Value row = Value::object({{"accountKey", Value("id:7")},
                                   {"platform", Value("OKX")},
                                   {"symbol", Value("BTC-USDT")},
                                   {"side", Value("BUY")},
                                   {"type", Value("LIMIT")},
                                   {"price", Value(100)},
                                   {"qty", Value(1)},
                                   {"orderId", Value("5")},
                                   {"takeProfitPrice", Value(125.5)},
                                   {"stopLossPrice", Value(0)}});
  auto shown = launch(page->showSpotOpenOrderTpSlDialog(page, row));
  runRowActionTransitions(time);
  const std::vector<DialogRoute*> routes = DialogRoute::stackOf(window.get());
  // back() on an empty list would be undefined, so the test stops here and prints the alert lines
  // raised instead of a dialog.
  ASSERT_FALSE(routes.empty()) << alerts->lines().join(u'\n').toStdString();
  auto* frame = routes.back()->findChild<AppDialog*>();
  ASSERT_NE(frame, nullptr);
  // Looked up by object name, so that the image is not taken of some other AppDialog.
  ASSERT_NE(frame->findChild<QWidget*>(QStringLiteral("spotOpenOrderTpSlDialog")), nullptr);
  EXPECT_TRUE(kw::testing::matchesGoldenIn(kw::testing::renderAt(*frame),
                                           QStringLiteral("pages/main/data_list/golden"),
                                           QStringLiteral("spot_tp_sl_dialog_") + QLatin1String(GetParam().name)));
}

INSTANTIATE_TEST_SUITE_P(Languages, SpotOpenOrderDialogGoldenTest,
                         ::testing::Values(GoldenCase{"en", false}, GoldenCase{"zh", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw::test

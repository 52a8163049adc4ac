// The position TP/SL and partial-close dialogs as they are shown, in
// English and Chinese.
#include "pages/main/home/data_list/view/futures_position_dialogs.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "pages/window/maker_service_dialog_test.h"
#include "support/golden_image.h"
#include "support/scoped_locale.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace kw {
namespace {

struct GoldenCase {
  const char* name;
  bool chinese;
};

class FuturesPositionDialogGoldenTest : public ::testing::TestWithParam<GoldenCase> {
 protected:
  void SetUp() override {
    Translation::ensureRegistered();
    ServiceRegistry::instance().reset();
  }
  void TearDown() override { ServiceRegistry::instance().reset(); }
  QString name(const char* dialog) const { return QLatin1String(dialog) + u'_' + QLatin1String(GetParam().name); }
  const QString folder = QStringLiteral("pages/main/data_list/golden");
};

TEST_P(FuturesPositionDialogGoldenTest, TheTpSlDialog) {
  test::ScopedLocale locale{GetParam().chinese ? kLocaleZhCn : kLocaleEnUs};
  ScopedManualTime time;  // no caret blink between two runs
  auto* dialog = new FuturesPositionTpSlDialog(QStringLiteral("125.5"), QString(), {});
  EXPECT_TRUE(kw::testing::matchesGoldenIn(
      test::renderInDialogFrame(dialog, FuturesPositionTpSlDialog::kWidth, QStringLiteral("take_profit_stop_loss")), folder,
      name("tp_sl_dialog")));
}

TEST_P(FuturesPositionDialogGoldenTest, ThePartialCloseDialog) {
  test::ScopedLocale locale{GetParam().chinese ? kLocaleZhCn : kLocaleEnUs};
  ScopedManualTime time;
  auto* dialog = new FuturesPartialCloseDialog(0.3);
  EXPECT_TRUE(kw::testing::matchesGoldenIn(
      test::renderInDialogFrame(dialog, FuturesPartialCloseDialog::kWidth, QStringLiteral("partial_close")), folder,
      name("partial_close_dialog")));
}

INSTANTIATE_TEST_SUITE_P(Languages, FuturesPositionDialogGoldenTest,
                         ::testing::Values(GoldenCase{"en", false}, GoldenCase{"zh", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw

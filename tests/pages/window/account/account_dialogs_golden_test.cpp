// The add-account and key-verification dialogs as they are shown, in both
// languages.
#include "pages/window/account/account_add_dialog.h"
#include "pages/window/account/account_api_verify_dialog.h"
#include "pages/window/account/account_dialog_test.h"

#include "kit/widgets/dialogs/app_dialog.h"
#include "support/golden_image.h"

namespace kw {
namespace {

struct GoldenCase {
  const char* name;
  bool chinese;
};

class AccountDialogsGoldenTest : public test::AccountDialogTest, public ::testing::WithParamInterface<GoldenCase> {
 protected:
  QString suffix() const { return QStringLiteral("_") + QString::fromLatin1(GetParam().name); }
  static QString folder() { return QStringLiteral("pages/window/account/golden"); }
  // The dialog's card with its first run ended, its spinners gone.
  QImage verified() {
    auto answer = test::launch(AccountApiVerifyDialog::show(&window, SecretText(QString::fromLatin1(kKey)),
                                                            SecretText(), SecretText(QString::fromLatin1(kSecret)),
                                                            QStringLiteral("Binance")));
    settle([&] { return find<AccountApiVerifyDialog>() && find<AccountApiVerifyDialog>()->finished(); });
    AccountApiVerifyDialog* dialog = find<AccountApiVerifyDialog>();
    if (!dialog) return {};
    settle([&] { return DialogRoute::of(dialog)->opacity() == 1.0; });
    return kw::testing::renderAt(*dialog);
  }
};

TEST_P(AccountDialogsGoldenTest, TheAddAccountDialog) {
  test::ScopedLocale language{GetParam().chinese ? kLocaleZhCn : kLocaleEnUs};
  auto opened = test::launch(AccountAddDialog::show(&window));
  ASSERT_TRUE(settle([&] { return find<AccountAddDialog>() != nullptr; }));
  settle([&] { return DialogRoute::of(find<AccountAddDialog>())->opacity() == 1.0; });
  type(find<AccountAddDialog>()->remarkField(), QStringLiteral("main"));
  type(find<AccountAddDialog>()->apiKeyField(), QStringLiteral("vmPUZE6mv9SD5VNHk4HlWFsOr6aKE2zvsw0MuIgwCIPy6utIco14y7Ju91duEh8A"));
  find<AccountAddDialog>()->remarkField()->lineEditor()->clearFocus();
  find<AccountAddDialog>()->apiKeyField()->lineEditor()->clearFocus();
  time->advance(1);
  test::pumpPending();
  AppDialog* frame = find<AppDialog>();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(::kw::testing::matchesGoldenIn(kw::testing::renderAt(*frame), folder(),
                                             QStringLiteral("account_add") + suffix()));
}

TEST_P(AccountDialogsGoldenTest, TheVerifyDialogAllPassed) {
  test::ScopedLocale language{GetParam().chinese ? kLocaleZhCn : kLocaleEnUs};
  EXPECT_TRUE(::kw::testing::matchesGoldenIn(verified(), folder(), QStringLiteral("api_verify_passed") + suffix()));
}

TEST_P(AccountDialogsGoldenTest, TheVerifyDialogWithOneFailedStep) {
  test::ScopedLocale language{GetParam().chinese ? kLocaleZhCn : kLocaleEnUs};
  setRights("trading", Value::object({{"enableFutures", false}}));
  EXPECT_TRUE(::kw::testing::matchesGoldenIn(verified(), folder(), QStringLiteral("api_verify_failed") + suffix()));
}

INSTANTIATE_TEST_SUITE_P(Languages, AccountDialogsGoldenTest,
                         ::testing::Values(GoldenCase{"en", false}, GoldenCase{"zh", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw

#include "pages/window/account/account_api_verify_dialog.h"

#include "pages/window/account/account_dialog_test.h"

#include "kit/components/window_bar.h"
#include "kit/widgets/app_tooltip.h"

namespace kw {
namespace {

using detail::VerifyStatus;
using Dialog = AccountApiVerifyDialog;
using test::BinanceImitation;
using test::HttpAnswer;

const QString kRestrictions = QStringLiteral("/sapi/v1/account/apiRestrictions");

class AccountApiVerifyDialogTest : public test::AccountDialogTest {
 protected:
  // Opens the dialog with the test key (or another) and waits for its first run to end.
  Dialog* open(const QByteArray& key = kKey, const QString& platform = QStringLiteral("Binance")) {
    answer = test::launch(Dialog::show(&window, SecretText(QString::fromLatin1(key)), SecretText(),
                                       SecretText(QString::fromLatin1(kSecret)), platform));
    settle([&] { return find<Dialog>() != nullptr && find<Dialog>()->finished(); });
    return find<Dialog>();
  }
  std::vector<VerifyStatus> statuses() const {
    std::vector<VerifyStatus> out;
    for (auto step : {Dialog::apiKeyStep, Dialog::spotStep, Dialog::futuresStep, Dialog::withdrawalStep}) {
      out.push_back(find<Dialog>()->status(step));
    }
    return out;
  }
  QString buttonLabel() const { return find<Dialog>()->actionButton()->options().text.value_or(QString()); }
  // Closes with the title bar's close button and answers what the opener got.
  std::optional<bool> closeByTitleBar() {
    click(find<Dialog>()->titleBar()->findChild<ButtonWidget*>());
    settle([&] { return answer->done; });
    EXPECT_TRUE(answer->done);
    return answer->value ? *answer->value : std::nullopt;
  }

  std::shared_ptr<test::Pending<std::optional<bool>>> answer;
};

TEST_F(AccountApiVerifyDialogTest, EveryStepPassedFinishesWithTrueAndTheTitleBarAnswersTheSame) {
  struct Case {
    const char* name;
    bool byFinish;
  };
  for (const Case c : {Case{"finish", true}, Case{"title bar", false}}) {
    SCOPED_TRACE(c.name);
    Dialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(statuses(), std::vector<VerifyStatus>(4, VerifyStatus::success))
        << dialog->message(Dialog::apiKeyStep).toStdString();
    EXPECT_TRUE(dialog->allPassed());
    EXPECT_EQ(buttonLabel(), QStringLiteral("finish_label"));
    if (c.byFinish) {
      click(dialog->actionButton());
      ASSERT_TRUE(settle([&] { return answer->done; }));
      EXPECT_EQ(*answer->value, std::optional<bool>(true));
    } else {
      EXPECT_EQ(closeByTitleBar(), std::optional<bool>(true));
    }
    EXPECT_TRUE(settle([&] { return gone<Dialog>(); }));
  }
}

// Each refused requirement: its row in error with the router's explanation,
// a retry offered, and closing answers false.
TEST_F(AccountApiVerifyDialogTest, AMissingRequirementShowsItsRowAndClosingAnswersFalse) {
  struct Case {
    const char* name;
    const char* variant;
    Value changes;
    std::vector<VerifyStatus> expected;
    Dialog::Step failedStep;
    QString message;
  };
  const auto ok = VerifyStatus::success;
  const auto bad = VerifyStatus::error;
  const Case cases[] = {
      {"spot off", "trading", Value::object({{"enableSpotAndMarginTrading", false}}), {ok, bad, ok, ok},
       Dialog::spotStep, tr(QStringLiteral("spot_margin_trading_permission_not_enabled"))},
      {"futures off", "trading", Value::object({{"enableFutures", false}}), {ok, ok, bad, ok}, Dialog::futuresStep,
       tr(QStringLiteral("futures_trading_permission_not_enabled"))},
      {"withdrawals on", "withdrawals", Value::map(), {ok, ok, ok, bad}, Dialog::withdrawalStep,
       tr(QStringLiteral("disable_withdrawal_permission_required"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setRights(c.variant, c.changes);
    Dialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(statuses(), c.expected);
    EXPECT_EQ(dialog->message(c.failedStep), c.message);
    const AppTooltip* tip = AppTooltip::of(dialog->statusCell(c.failedStep)->content());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->options().message, c.message);
    EXPECT_FALSE(dialog->allPassed());
    EXPECT_EQ(buttonLabel(), QStringLiteral("retry_verification"));
    EXPECT_EQ(closeByTitleBar(), std::optional<bool>(false));
    EXPECT_TRUE(settle([&] { return gone<Dialog>(); }));
  }
}

// A row with a green tick says what passed; a row that did not pass names
// what it checks, never the failure of a check that succeeded.
TEST_F(AccountApiVerifyDialogTest, EachRowSaysWhatPassedOrWhatItChecks) {
  struct Case {
    const char* name;
    Locale locale;
    std::array<const char16_t*, 4> labels;
  };
  const Case cases[] = {
      {"en", kLocaleEnUs,
       {u"API key verified", u"Spot trading permission enabled", u"Futures trading permission",
        u"Withdrawal permission disabled"}},
      {"zh", kLocaleZhCn, {u"API Key 已验证", u"现货交易权限已开启", u"合约交易权限", u"提现权限已关闭"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedLocale language{c.locale};
    setRights("trading", Value::object({{"enableFutures", false}}));
    Dialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(statuses(), (std::vector<VerifyStatus>{VerifyStatus::success, VerifyStatus::success,
                                                     VerifyStatus::error, VerifyStatus::success}));
    for (auto step : {Dialog::apiKeyStep, Dialog::spotStep, Dialog::futuresStep, Dialog::withdrawalStep}) {
      EXPECT_EQ(dialog->stepLabel(step)->text(), QString::fromUtf16(c.labels[step])) << step;
    }
    // The retry brings every row back to what it checks.
    click(dialog->actionButton());
    EXPECT_EQ(dialog->stepLabel(Dialog::spotStep)->text(), tr(QStringLiteral("spot_trading_permission")));
    ASSERT_TRUE(settle([&] { return dialog->finished(); }));
    EXPECT_EQ(closeByTitleBar(), std::optional<bool>(false));
    EXPECT_TRUE(settle([&] { return gone<Dialog>(); }));
  }
}

TEST_F(AccountApiVerifyDialogTest, ARefusedKeyFailsTheFirstStepWithTheExchangesMessage) {
  Dialog* dialog = open("unknown-key");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(statuses(), (std::vector<VerifyStatus>{VerifyStatus::error, VerifyStatus::pending, VerifyStatus::pending,
                                                   VerifyStatus::pending}));
  EXPECT_FALSE(dialog->message(Dialog::apiKeyStep).isEmpty());
  EXPECT_EQ(AppTooltip::of(dialog->statusCell(Dialog::apiKeyStep)->content())->options().message,
            dialog->message(Dialog::apiKeyStep));
  EXPECT_EQ(alert(), nullptr);
  EXPECT_EQ(closeByTitleBar(), std::optional<bool>(false));
}

TEST_F(AccountApiVerifyDialogTest, APortfolioMarginKeyShowsTheUnifiedAccountAlert) {
  setRights("documented");
  answer = test::launch(Dialog::show(&window, SecretText(QString::fromLatin1(kKey)), SecretText(),
                                     SecretText(QString::fromLatin1(kSecret)), QStringLiteral("Binance")));
  const auto shown = takeAlert();
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->type, AppAlertType::error);
  EXPECT_EQ(shown->message, QStringLiteral("Unified account is not supported yet"));
  ASSERT_TRUE(settle([&] { return find<Dialog>()->finished(); }));
  EXPECT_EQ(find<Dialog>()->status(Dialog::apiKeyStep), VerifyStatus::error);
  EXPECT_EQ(find<Dialog>()->message(Dialog::apiKeyStep), QStringLiteral("Unified account is not supported yet"));
  EXPECT_EQ(closeByTitleBar(), std::optional<bool>(false));
}

// A dropped answer fails the run on the first step; the retry resets the
// rows and asks again.
TEST_F(AccountApiVerifyDialogTest, ADroppedAnswerOffersARetryThatStartsAfresh) {
  binance.failNext(kRestrictions, HttpAnswer::dropped(), 100);
  Dialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->status(Dialog::apiKeyStep), VerifyStatus::error);
  EXPECT_EQ(dialog->message(Dialog::apiKeyStep), QStringLiteral("Verification failed"));
  EXPECT_EQ(buttonLabel(), QStringLiteral("retry_verification"));
  binance.failNext(kRestrictions, HttpAnswer::dropped(), 0);

  click(dialog->actionButton());
  // The rows start again before the exchange answers.
  EXPECT_FALSE(dialog->finished());
  EXPECT_EQ(statuses(), (std::vector<VerifyStatus>{VerifyStatus::running, VerifyStatus::pending,
                                                   VerifyStatus::pending, VerifyStatus::pending}));
  EXPECT_EQ(buttonLabel(), QStringLiteral("verifying"));
  EXPECT_FALSE(dialog->actionButton()->reacts());
  ASSERT_TRUE(settle([&] { return dialog->finished(); }));
  EXPECT_EQ(statuses(), std::vector<VerifyStatus>(4, VerifyStatus::success));
  EXPECT_EQ(closeByTitleBar(), std::optional<bool>(true));
}

TEST_F(AccountApiVerifyDialogTest, AnExchangeWithoutAServiceFailsTheKeyStepWithTheFailure) {
  Dialog* dialog = open(kKey, QStringLiteral("Kraken"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(statuses(), (std::vector<VerifyStatus>{VerifyStatus::error, VerifyStatus::pending, VerifyStatus::pending,
                                                   VerifyStatus::pending}));
  EXPECT_FALSE(dialog->message(Dialog::apiKeyStep).isEmpty());
  EXPECT_EQ(closeByTitleBar(), std::optional<bool>(false));
}

}  // namespace
}  // namespace kw

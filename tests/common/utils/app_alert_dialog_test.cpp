#include "common/utils/app_alert_dialog.h"

#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "support/await_sync.h"

#include <gtest/gtest.h>

#include <vector>

namespace kw {
namespace {

using test::awaitSync;

// Keeps each alert open until the test closes it (after closeAfterMs on the
// manual scheduler), then answers `answer`.
struct RecordingPresenter : AppAlertPresenter {
  QCoro::Task<std::optional<bool>> present(QPointer<QObject> context, AppAlert alert) override {
    contexts.push_back(context);
    alerts.push_back(alert);
    co_await scheduler().delay(closeAfterMs);
    contextAtClose.push_back(context);
    co_return answer;
  }
  qint64 closeAfterMs = 0;
  std::optional<bool> answer;
  std::vector<QPointer<QObject>> contexts;
  std::vector<QPointer<QObject>> contextAtClose;
  std::vector<AppAlert> alerts;
};

class AppAlertDialogTest : public ::testing::Test {
 protected:
  void TearDown() override { AppAlertDialog::installPresenter(nullptr); }
  ScopedManualTime time;
};

TEST_F(AppAlertDialogTest, WithoutAPresenterOneLineIsPrintedAndTheAlertCompletesWithNoAnswer) {
  CapturedDiagnostics out;
  QPointer<QObject> content = new QObject();
  QCoro::Task<std::optional<bool>> shown = AppAlertDialog::show(
      nullptr, "no_available_accounts", AppAlertType::warning,
      {.title = QStringLiteral("account_exception"), .content = content.data()});
  ASSERT_TRUE(shown.isReady());
  EXPECT_EQ(awaitSync(std::move(shown)), std::nullopt);
  EXPECT_EQ(out.lines(), (QStringList{"[alert][warning][no-presenter] no_available_accounts"}));
  EXPECT_TRUE(content.isNull()) << "the content nobody took over is not left behind";
}

TEST_F(AppAlertDialogTest, ThePresenterGetsTheAlertAndTheShowLastsUntilItClosesWithItsAnswer) {
  auto presenter = std::make_shared<RecordingPresenter>();
  presenter->closeAfterMs = 500;
  presenter->answer = true;
  AppAlertDialog::installPresenter(presenter);
  auto window = std::make_unique<QObject>();
  int confirmed = 0;
  QCoro::Task<std::optional<bool>> shown =
      AppAlertDialog::show(window.get(), "delete_confirm", AppAlertType::caution,
                           {.confirmText = QStringLiteral("delete"), .onConfirm = [&] { ++confirmed; }, .width = 400});
  ASSERT_EQ(presenter->alerts.size(), 1u);
  const AppAlert& alert = presenter->alerts[0];
  EXPECT_EQ(alert.type, AppAlertType::caution);
  EXPECT_EQ(alert.message, "delete_confirm");
  EXPECT_EQ(alert.options.confirmText, "delete");
  EXPECT_EQ(alert.options.cancelText, "cancel");
  EXPECT_DOUBLE_EQ(alert.options.width, 400);
  EXPECT_DOUBLE_EQ(alert.options.minHeight, 180);
  EXPECT_TRUE(alert.options.showCloseButton);
  alert.options.onConfirm();
  EXPECT_EQ(confirmed, 1) << "the presenter runs the caller's own action";
  EXPECT_EQ(presenter->contexts[0].data(), window.get());

  // The window goes while the alert is open: the presenter sees it go.
  window.reset();
  time->advance(499);
  EXPECT_FALSE(shown.isReady());
  // Replacing the presenter meanwhile does not end the open alert.
  AppAlertDialog::installPresenter(nullptr);
  time->advance(1);
  ASSERT_TRUE(shown.isReady());
  EXPECT_EQ(awaitSync(std::move(shown)), std::optional<bool>(true));
  ASSERT_EQ(presenter->contextAtClose.size(), 1u);
  EXPECT_TRUE(presenter->contextAtClose[0].isNull());
}

struct TypeCase {
  AppAlertType type;
  const char* text;
  const char* defaultTitle;
  bool errorCue;
  bool cancelByDefault;
};

TEST(AppAlertTypeTest, EachTypeHasItsTextTitleCueAndCancelButton) {
  const TypeCase cases[] = {
      {AppAlertType::success, "AppAlertType.success", "operation_success", false, false},
      {AppAlertType::error, "AppAlertType.error", "operation_failed", true, false},
      {AppAlertType::warning, "AppAlertType.warning", "warning_title", true, false},
      {AppAlertType::caution, "AppAlertType.caution", "confirm_action", false, true},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(toString(c.type), c.text);
    const AppAlert plain{c.type, QStringLiteral("m")};
    EXPECT_EQ(plain.resolvedTitle(), c.defaultTitle);
    EXPECT_EQ(plain.playsErrorCue(), c.errorCue);
    EXPECT_EQ(plain.showsCancelButton(), c.cancelByDefault);
    EXPECT_EQ((AppAlert{c.type, {}, {.title = QString()}}).resolvedTitle(), c.defaultTitle) << "an empty title falls back";
    EXPECT_EQ((AppAlert{c.type, {}, {.title = QStringLiteral("tip")}}).resolvedTitle(), "tip");
    EXPECT_TRUE((AppAlert{c.type, {}, {.showCancelButton = true}}).showsCancelButton());
    EXPECT_FALSE((AppAlert{c.type, {}, {.showCancelButton = false}}).showsCancelButton());
  }
}

}  // namespace
}  // namespace kw

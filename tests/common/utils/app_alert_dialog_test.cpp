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
// manual scheduler).
struct RecordingPresenter : AppAlertPresenter {
  QCoro::Task<void> present(QPointer<QObject> context, AppAlert alert) override {
    contexts.push_back(context);
    alerts.push_back(alert);
    co_await scheduler().delay(closeAfterMs);
    contextAtClose.push_back(context);
  }
  qint64 closeAfterMs = 0;
  std::vector<QPointer<QObject>> contexts;
  std::vector<QPointer<QObject>> contextAtClose;
  std::vector<AppAlert> alerts;
};

class AppAlertDialogTest : public ::testing::Test {
 protected:
  void TearDown() override { AppAlertDialog::installPresenter(nullptr); }
  ScopedManualTime time;
};

TEST_F(AppAlertDialogTest, WithoutAPresenterOneLineIsPrintedAndTheAlertCompletes) {
  CapturedDiagnostics out;
  QCoro::Task<void> shown = AppAlertDialog::show(nullptr, "no_available_accounts", AppAlertType::warning,
                                                 QStringLiteral("account_exception"));
  EXPECT_TRUE(shown.isReady());
  EXPECT_EQ(out.lines(), (QStringList{"[alert][warning][no-presenter] no_available_accounts"}));
}

TEST_F(AppAlertDialogTest, ThePresenterGetsTheAlertAndTheShowLastsUntilItCloses) {
  auto presenter = std::make_shared<RecordingPresenter>();
  presenter->closeAfterMs = 500;
  AppAlertDialog::installPresenter(presenter);
  auto window = std::make_unique<QObject>();
  QCoro::Task<void> shown = AppAlertDialog::show(window.get(), "save_success", AppAlertType::success);
  ASSERT_EQ(presenter->alerts.size(), 1u);
  EXPECT_EQ(presenter->alerts[0].type, AppAlertType::success);
  EXPECT_EQ(presenter->alerts[0].message, "save_success");
  EXPECT_FALSE(presenter->alerts[0].title.has_value());
  EXPECT_EQ(presenter->contexts[0].data(), window.get());

  // The window goes while the alert is open: the presenter sees it go.
  window.reset();
  time->advance(499);
  EXPECT_FALSE(shown.isReady());
  // Replacing the presenter meanwhile does not end the open alert.
  AppAlertDialog::installPresenter(nullptr);
  time->advance(1);
  EXPECT_TRUE(shown.isReady());
  ASSERT_EQ(presenter->contextAtClose.size(), 1u);
  EXPECT_TRUE(presenter->contextAtClose[0].isNull());
}

}  // namespace
}  // namespace kw

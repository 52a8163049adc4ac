#include "services/system/manual_install_updater.h"

#include "common/i18n/translation.h"
#include "support/await_sync.h"
#include "support/recorded_alerts.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

class ManualInstallUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override { AppAlertDialog::installPresenter(alerts); }
  void TearDown() override { AppAlertDialog::installPresenter(nullptr); }

  test::ScopedLocale locale{kLocaleEnUs};
  std::shared_ptr<test::RecordedAlerts> alerts = std::make_shared<test::RecordedAlerts>();
  ManualInstallUpdater updater;
};

TEST_F(ManualInstallUpdaterTest, KeepsTheFeedAndTheIntervalItIsGiven) {
  test::awaitSync(updater.setFeedUrl(QStringLiteral("https://maker.example/feed.xml")));
  test::awaitSync(updater.setScheduledCheckInterval(0));
  EXPECT_EQ(updater.feedUrl(), QStringLiteral("https://maker.example/feed.xml"));
  EXPECT_EQ(updater.scheduledCheckInterval(), 0);
}

TEST_F(ManualInstallUpdaterTest, OnlyACheckTheUserAskedForShowsTheManualInstallNotice) {
  test::awaitSync(updater.checkForUpdates(true));
  EXPECT_TRUE(alerts->shown.empty());

  test::awaitSync(updater.checkForUpdates(false));
  ASSERT_EQ(alerts->shown.size(), 1u);
  const AppAlert& notice = alerts->shown[0].alert;
  EXPECT_EQ(notice.message, tr(QStringLiteral("update_manual_install_message")));
  EXPECT_EQ(notice.resolvedTitle(), tr(QStringLiteral("update_available_short")));
  EXPECT_FALSE(notice.showsCancelButton());
  EXPECT_FALSE(notice.playsErrorCue());
}

TEST_F(ManualInstallUpdaterTest, ListenersAreKeptOnce) {
  struct Silent : NativeUpdaterListener {
    void onUpdaterError(const std::optional<QString>&) override {}
    void onUpdaterCheckingForUpdate(const std::optional<Appcast>&) override {}
    void onUpdaterUpdateAvailable(const std::optional<AppcastItem>&) override {}
    void onUpdaterUpdateNotAvailable(const std::optional<QString>&) override {}
    void onUpdaterUpdateDownloaded(const std::optional<AppcastItem>&) override {}
    void onUpdaterBeforeQuitForUpdate(const std::optional<AppcastItem>&) override {}
  } listener;
  updater.addListener(&listener);
  updater.addListener(&listener);
  EXPECT_EQ(updater.listeners().size(), 1u);
  updater.removeListener(&listener);
  EXPECT_TRUE(updater.listeners().empty());
}

}  // namespace
}  // namespace kw

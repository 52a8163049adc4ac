#include "pages/main/footer/footer_widgets.h"

#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/main_footer.h"
#include "services/system/app_info_service.h"
#include "services/system/app_update_service.h"
#include "services/system/manual_install_updater.h"
#include "services/transport/http_test_support.h"
#include "services/transport/maker_service_address.h"
#include "support/alert_answer_script.h"
#include "support/loopback.h"
#include "support/loopback_http_server.h"
#include "support/scoped_locale.h"
#include "support/test_certificate.h"

#include <QTest>

#include <memory>

namespace kw {
namespace {

constexpr qint64 kStart = 1'700'000'000'000;

class FooterUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppAlertDialog::installPresenter(alerts);
    window = std::make_unique<QWidget>();
    window->resize(1000, 25);
    footer = new FooterWidgets({.version = &version,
                                .updateAvailable = &available,
                                .availableVersion = &availableVersion,
                                .updateMandatory = &mandatory,
                                .canOpenUpdateFlow = [this] { return canOpen; },
                                .openUpdateFlow = [this] { return openFlow(); }},
                               window.get());
    footer->setGeometry(0, 0, 1000, 25);
    window->show();
    testing::pumpEvents(3);
  }
  void TearDown() override {
    window.reset();
    AppAlertDialog::installPresenter(nullptr);
  }

  QCoro::Task<bool> openFlow() {
    ++opened;
    if (flowWaitsMs > 0) co_await scheduler().delay(flowWaitsMs);
    co_return flowOpens;
  }
  void tapUpdate() { QTest::mouseClick(footer->updateButton(), Qt::LeftButton, {}, QPoint(3, 3)); }
  void knowUpdate() {
    availableVersion.set(QStringLiteral("2.0"));
    available.set(true);
    testing::pumpEvents(2);
  }

  test::ScopedLocale locale{kLocaleEnUs};
  ScopedManualTime time{kStart};
  std::shared_ptr<test::AlertAnswerScript> alerts = std::make_shared<test::AlertAnswerScript>();
  CapturedDiagnostics logs;
  ObservableValue<QString> version{QStringLiteral("1.4.2")};
  ObservableValue<bool> available{false};
  ObservableValue<QString> availableVersion;
  ObservableValue<bool> mandatory{false};
  bool canOpen = true;
  bool flowOpens = true;
  qint64 flowWaitsMs = 0;
  int opened = 0;
  std::unique_ptr<QWidget> window;
  FooterWidgets* footer = nullptr;
};

TEST_F(FooterUpdateTest, TheVersionGivesWayToTheUpdateButtonWhileAnUpdateIsKnown) {
  EXPECT_TRUE(footer->versionText()->isVisible());
  EXPECT_FALSE(footer->updateButton()->isVisible());
  knowUpdate();
  EXPECT_FALSE(footer->versionText()->isVisible());
  EXPECT_TRUE(footer->updateButton()->isVisible());
  available.set(false);
  EXPECT_TRUE(footer->versionText()->isVisible());
  EXPECT_FALSE(footer->updateButton()->isVisible());
}

TEST_F(FooterUpdateTest, ConfirmingOpensTheFlowAndAnOpenFlowShowsNothingMore) {
  knowUpdate();
  alerts->answers = {true};
  tapUpdate();
  ASSERT_EQ(alerts->shown.size(), 1u);
  const AppAlert& asked = alerts->shown[0];
  EXPECT_EQ(asked.type, AppAlertType::caution);
  EXPECT_EQ(asked.message, tr(QStringLiteral("update_open_native_flow_message")));
  EXPECT_EQ(asked.options.title, tr(QStringLiteral("update_available_short")));
  EXPECT_EQ(asked.options.confirmText, tr(QStringLiteral("confirm")));
  EXPECT_TRUE(asked.showsCancelButton());
  EXPECT_TRUE(asked.options.showCloseButton);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(logs.lines(), (QStringList{"[Updater][footer][tap] availableVersion=2.0 updateAvailable=true "
                                       "canOpenUpdateFlow=true",
                                       "[Updater][footer][dialog-result] confirmed=true"}));
}

TEST_F(FooterUpdateTest, AMandatoryUpdateCannotBeDeclined) {
  mandatory.set(true);
  knowUpdate();
  tapUpdate();  // the alert closes unanswered
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_FALSE(alerts->shown[0].showsCancelButton());
  EXPECT_FALSE(alerts->shown[0].options.showCloseButton);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(logs.lines().last(), QStringLiteral("[Updater][footer][dialog-result] confirmed=null"));
}

TEST_F(FooterUpdateTest, TheWarningFollowsWhenNoFlowOpens) {
  struct Case {
    const char* name;
    bool canOpen;
    bool flowOpens;
    size_t alerts;  // the warning is the last
    int opened;
  };
  for (const Case& c : {Case{"NoFeed", false, true, 1, 0}, Case{"FlowDidNotOpen", true, false, 2, 1}}) {
    alerts->shown.clear();
    alerts->answers = {true};
    opened = 0;
    canOpen = c.canOpen;
    flowOpens = c.flowOpens;
    knowUpdate();
    tapUpdate();
    ASSERT_EQ(alerts->shown.size(), c.alerts) << c.name;
    const AppAlert& warning = alerts->shown.back();
    EXPECT_EQ(warning.type, AppAlertType::warning) << c.name;
    EXPECT_EQ(warning.message, tr(QStringLiteral("update_feed_unavailable_message"))) << c.name;
    EXPECT_EQ(warning.options.title, tr(QStringLiteral("update_available_short"))) << c.name;
    EXPECT_EQ(warning.options.confirmText, tr(QStringLiteral("close_label"))) << c.name;
    EXPECT_FALSE(warning.showsCancelButton()) << c.name;
    EXPECT_EQ(opened, c.opened) << c.name;
  }
}

TEST_F(FooterUpdateTest, DecliningShowsNothingMore) {
  knowUpdate();
  alerts->answers = {false};
  tapUpdate();
  EXPECT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(opened, 0);
}

TEST_F(FooterUpdateTest, NoWarningAfterTheFooterIsGone) {
  flowOpens = false;
  flowWaitsMs = 50;
  knowUpdate();
  alerts->answers = {true};
  tapUpdate();
  ASSERT_EQ(opened, 1);
  window.reset();
  time->advance(50);
  EXPECT_EQ(alerts->shown.size(), 1u);  // the confirmation only
}

// Through the page's own wiring: a newer build the updater announced, no
// feed yet, so the tap ends in the warning.
TEST(MainFooterUpdateTest, TheFooterFollowsTheRegisteredUpdateService) {
  test::ScopedLocale locale{kLocaleEnUs};
  ScopedManualTime time{kStart};
  CapturedDiagnostics logs;
  ServiceRegistry::instance().reset();
  auto& update = ServiceRegistry::instance().put(std::make_unique<AppUpdateService>());
  auto alerts = std::make_shared<test::AlertAnswerScript>();
  AppAlertDialog::installPresenter(alerts);
  {
    QWidget window;
    window.resize(1000, 25);
    auto* footer = qobject_cast<FooterWidgets*>(createMainFooter(&window));
    ASSERT_NE(footer, nullptr);
    footer->setGeometry(0, 0, 1000, 25);
    window.show();
    testing::pumpEvents(2);
    EXPECT_FALSE(footer->updateButton()->isVisible());
    update.onUpdaterUpdateAvailable(AppcastItem{QStringLiteral("2.0"), QString(), QString()});
    EXPECT_TRUE(footer->updateButton()->isVisible());
    QTest::mouseClick(footer->updateButton(), Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].type, AppAlertType::warning);
  }
  AppAlertDialog::installPresenter(nullptr);
  ServiceRegistry::instance().reset();
}

// The whole road on this build: the maker's service announces a newer Linux
// build, the button appears, and confirming ends in the notice to install
// the new package by hand.
TEST(MainFooterUpdateTest, ANewerBuildOnTheMakersServiceEndsInTheManualInstallNotice) {
  test::ScopedLocale locale{kLocaleEnUs};
  ScopedManualTime time{kStart};
  CapturedDiagnostics logs;
  test::ScopedTrustedTestCa trust;
  test::LoopbackHttpServer server{test::LoopbackHttpServer::Scheme::Https};
  server.answer("GET", QStringLiteral("/api/updater"),
                test::HttpAnswer::json(R"({"data":{"items":[{"version":"1.5.0","shortVersion":58,"platform":"linux",)"
                                       R"("feedUrl":"/feeds/appcast.xml"}]}})"));
  HttpService& http = test::putIsolatedHttpService();
  test::runToResult(http.init(), *time, http);
  auto& info = ServiceRegistry::instance().put(
      std::make_unique<AppInfoService>(AppVersionInfo{QStringLiteral("Kwelt"), QStringLiteral("1.4.2"),
                                                      QStringLiteral("57")}));
  test::runToResult(info.init(), *time, http);
  auto& update = ServiceRegistry::instance().put(std::make_unique<AppUpdateService>(
      std::make_shared<ManualInstallUpdater>(), parseMakerServiceBaseUrl(server.url(u"/").toString())));
  test::runToResult(update.init(), *time, http);
  auto alerts = std::make_shared<test::AlertAnswerScript>();
  alerts->answers = {true};
  AppAlertDialog::installPresenter(alerts);
  {
    QWidget window;
    window.resize(1000, 25);
    auto* footer = qobject_cast<FooterWidgets*>(createMainFooter(&window));
    footer->setGeometry(0, 0, 1000, 25);
    window.show();
    test::runToResult(update.refreshUpdateState(), *time, http);
    testing::pumpEvents(2);
    EXPECT_TRUE(footer->updateButton()->isVisible());

    QTest::mouseClick(footer->updateButton(), Qt::LeftButton, {}, QPoint(3, 3));
    test::pumpUntilQuiet([&] { return alerts->shown.size() == 2; }, [&] { return http.requestsInFlight() > 0; });
    ASSERT_EQ(alerts->shown.size(), 2u);
    EXPECT_EQ(alerts->shown[0].message, tr(QStringLiteral("update_open_native_flow_message")));
    EXPECT_EQ(alerts->shown[1].message, tr(QStringLiteral("update_manual_install_message")));
    EXPECT_EQ(server.requests().size(), 2);
  }
  AppAlertDialog::installPresenter(nullptr);
  ServiceRegistry::instance().reset();
}

}  // namespace
}  // namespace kw

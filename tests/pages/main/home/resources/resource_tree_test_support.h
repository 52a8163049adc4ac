#pragma once

#include "kit/widgets/context_menu_test_support.h"
#include "common/i18n/translation.h"
#include "common/utils/account_key_utils.h"
#include "common/utils/app_alert_dialog.h"
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "global.h"
#include "kit/widgets/kit_window_shell.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/tables/collapsible_tree.h"
#include "pages/main/home/resources/resource_management_controller.h"
#include "pages/main/home/resources/resource_management_page.h"
#include "services/accounts/api_account_service.h"
#include "services/database/database_service.h"
#include "services/database/database_test_support.h"
#include "services/scoped_service_bindings.h"
#include "services/settings/config_service.h"
#include "services/switching/trade_platform_bindings.h"
#include "services/system/audio_service.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "services/transport/web_socket_service.h"
#include "exchanges/binance/binance_service.h"
#include "support/await_sync.h"
#include "support/binance/binance_imitation.h"
#include "support/event_turns.h"
#include "support/loopback.h"
#include "support/memory_secure_key_store.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace kw::test {

// Records every alert and answers each as the test says (unanswered by
// default), as a user closing it would.
struct AnsweringAlerts : AppAlertPresenter {
  QCoro::Task<std::optional<bool>> present(QPointer<QObject>, AppAlert alert) override {
    alerts.push_back(std::move(alert));
    co_return answer;
  }
  std::vector<AppAlert> alerts;
  std::optional<bool> answer;
};

struct CountingAudio : AudioService {
  void playError() override {}
  void playLoginSuccess() override { ++loginCues; }
  int loginCues = 0;
};

// The catalogue refresh of an account switch goes to the maker's service:
// here it has nothing to do.
struct QuietConfig : ConfigService {
  QCoro::Task<void> syncSymbolsFromServer() override { co_return; }
};

// One window, the kit's view for every widget.
using testing::OneWindowShell;

// The real account service and database on a temporary home, the real
// router and BinanceService on the loopback Binance, manual time, an
// in-memory secure store and answered alerts.
class ResourceTreeTest : public DatabaseTest {
 protected:
  static inline const QByteArray kKey = "tree-test-key-7f31";
  static inline const QByteArray kSecret = "tree-test-secret-c9a2";

  void SetUp() override {
    DatabaseTest::SetUp();
    BinanceTimeSync::reset();
    // The signed requests' time sync checks the wall clock against it.
    setMonotonicClock(&*time);
    AppConstants::apiAccount().clear();
    ServiceRegistry::instance().reset();
    Global::registerExchanges();
    http = &putIsolatedHttpService();
    auto& r = ServiceRegistry::instance();
    r.put<ConfigService>(std::make_unique<QuietConfig>());
    database = &r.put(std::make_unique<DatabaseService>());
    database->setTemplateSourceDirectory(templatesSource());
    awaitSync(database->init());
    r.put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    r.put(std::make_unique<BinanceService>());
    accounts = &r.put(std::make_unique<ApiAccountService>());
    audio = static_cast<CountingAudio*>(&r.put<AudioService>(std::make_unique<CountingAudio>()));
    installTradePlatformBindings();
    awaitSync(http->init());
    env.emplace(binance.endpointEnvironment());
    binance.addKey(kKey, kSecret);
    AppAlertDialog::installPresenter(alerts);
    previousShell = KitWindowShell::install(std::make_shared<OneWindowShell>());
  }
  void TearDown() override {
    window.reset();
    time->advance(60'000);
    pumpPending();
    KitWindowShell::install(previousShell);
    AppAlertDialog::installPresenter(nullptr);
    ServiceRegistry::instance().reset();
    UtilityServiceBridge::reset();
    env.reset();
    AppConstants::apiAccount().clear();
    BinanceTimeSync::reset();
    setMonotonicClock(nullptr);
    if (HasFailure()) {
      for (const AppAlert& a : alerts->alerts) ADD_FAILURE() << "alert: " << a.message.toStdString();
      ADD_FAILURE() << diagnostics.joined().left(3000).toStdString();
    }
    for (const QString& line : diagnostics.lines()) {
      EXPECT_FALSE(line.contains(QString::fromLatin1(kKey))) << line.toStdString();
      EXPECT_FALSE(line.contains(QString::fromLatin1(kSecret))) << line.toStdString();
    }
    DatabaseTest::TearDown();
  }

  // Stores an account (the last stored is the current one) and reloads the
  // account list.
  void store(const QString& name, const QString& platform = QStringLiteral("Binance"),
             const QByteArray& key = kKey, const QByteArray& secret = kSecret, const QString& passphrase = {}) {
    awaitSync(accounts->saveAccount(SecretText(QString::fromLatin1(key)), SecretText(passphrase),
                                    SecretText(QString::fromLatin1(secret)), name, platform));
    awaitSync(accounts->initAccountCache(false));
  }
  void makeCurrent(const QString& name, const QString& platform = QStringLiteral("Binance")) {
    awaitSync(database->switchLoggedInApiAccount(name, platform));
    awaitSync(accounts->initAccountCache(false));
  }
  // A verdict as the database holds it.
  struct Stored {
    qint64 status = -1;
    QString message;
    QString checkedAt;
  };
  Stored stored(const QString& name) {
    const std::vector<db::ApiAccount> rows = awaitSync(database->getApiAccounts());
    for (const db::ApiAccount& row : rows) {
      if (row.name == name) return {row.status, row.message, row.lastCheckedAt};
    }
    return {};
  }
  std::optional<Value> cached(const QString& name) const {
    for (const Value& a : AppConstants::apiAccount().items()) {
      if (a.value(ApiAccountService::kName).toString() == name) return a;
    }
    return std::nullopt;
  }

  ResourceManagementPage& showPage(QSize size = {320, 480}) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    page = new ResourceManagementPage(window.get());
    page->setGeometry(QRect(QPoint(), size));
    window->show();
    testing::pumpEvents(5);
    return *page;
  }
  ResourceManagementController& controller() { return page->controller(); }

  // Loopback and database answers land, and manual time moves on in small
  // steps only while neither an HTTP request nor a statement is on its way,
  // so a loaded machine's slow answer is not taken for a wait that ran out.
  bool settle(const std::function<bool()>& done) {
    return settleOnManualTime(*time, done, 50, 200,
                              [&] { return http->requestsInFlight() > 0 || database->jobsInFlight() > 0; });
  }

  // The pointer on a tree row, as the window system delivers it.
  QPoint rowCentre(const QString& id) const { return page->tree()->rowBox(id).center(); }
  void press(const QString& id, Qt::MouseButton button) {
    CollapsibleTree* tree = page->tree();
    const QPoint at = rowCentre(id);
    QWidget* under = tree->childAt(at);
    pressed_ = under ? under : tree;
    QTest::mousePress(pressed_, button, {}, pressed_->mapFrom(tree, at));
    QTest::mouseRelease(pressed_, button, {}, pressed_->mapFrom(tree, at));
  }
  void doubleClick(const QString& id) {
    press(id, Qt::LeftButton);
    CollapsibleTree* tree = page->tree();
    const QPoint at = rowCentre(id);
    QWidget* under = tree->childAt(at);
    QWidget* target = under ? under : tree;
    QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(tree, at));
    QTest::mouseDClick(target, Qt::LeftButton, {}, target->mapFrom(tree, at));
    QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(tree, at));
  }
  // Opens a node's menu with a secondary press and chooses the row with
  // the item id.
  bool choose(const QString& nodeId, const QString& itemId);

  QString nodeOf(const QString& name) const {
    const std::optional<Value> account = cached(name);
    return account ? ResourceManagementPage::kAccountNodePrefix + AccountKeyUtils::resolve(*account) : QString();
  }

  ScopedManualTime time;
  ScopedServiceBindings bindings;
  BinanceImitation binance;
  std::optional<ScopedEnv> env;
  ScopedLocale locale{kLocaleEnUs};
  ScopedMemorySecureKeyStore secureStore;
  CapturedDiagnostics diagnostics;
  std::shared_ptr<AnsweringAlerts> alerts = std::make_shared<AnsweringAlerts>();
  std::shared_ptr<KitWindowShell> previousShell;
  HttpService* http = nullptr;
  DatabaseService* database = nullptr;
  ApiAccountService* accounts = nullptr;
  CountingAudio* audio = nullptr;
  std::unique_ptr<QWidget> window;
  ResourceManagementPage* page = nullptr;
  QPointer<QWidget> pressed_;
};

}  // namespace kw::test

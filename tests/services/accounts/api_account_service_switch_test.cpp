#include "services/accounts/api_account_service.h"

#include "common/i18n/translation.h"
#include "services/accounts/account_user_ws_service.h"
#include "common/utils/app_alert_dialog.h"
#include "exchanges/binance/binance_service.h"
#include "services/settings/config_service.h"
#include "services/database/database_service.h"
#include "exchanges/okx/okx_service.h"
#include "services/settings/switch_overlay_builder.h"
#include "services/switching/trade_platform_bindings.h"
#include "services/platform/landed_exchanges.h"
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/database/database_test_support.h"
#include "services/registered_services_test.h"
#include "services/transport/http_test_support.h"
#include "support/loopback.h"
#include "support/memory_secure_key_store.h"

#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

// g++ 12 at -O2 takes the engaged flag of an optional inside the constant
// case tables below for maybe-uninitialized (a false positive of its
// inliner); the optimised build with warnings as errors would stop here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace kw {
namespace {

using test::awaitSync;
using Status = detail::AccountSwitchTaskStatus;

// How a scripted step answers: at once, with an error, or only after a while.
struct Answer {
  qint64 afterMs = 0;
  std::optional<QString> error;
};

QCoro::Task<void> play(Answer a) {
  if (a.afterMs > 0) co_await scheduler().delay(a.afterMs);
  if (a.error) throw Error(*a.error);
}

struct ScriptedConfig : ConfigService {
  QCoro::Task<void> syncSymbolsFromServer() override {
    ++catalogSyncs;
    return play(catalog);
  }
  Answer catalog;
  int catalogSyncs = 0;
};

struct ScriptedAccounts : ApiAccountService {
  QCoro::Task<void> initAccountCache(bool verifyNow) override {
    loads.push_back(verifyNow);
    if (verifyNow && failVerifiedLoads) return play({0, QStringLiteral("verification store gone")});
    return ApiAccountService::initAccountCache(verifyNow);
  }
  QCoro::Task<void> syncAccountStreamsAfterSwitch() override {
    ++streamSyncs;
    return play(streams);
  }
  std::vector<bool> loads;
  bool failVerifiedLoads = false;
  Answer streams;
  int streamSyncs = 0;
};

ApiAccountService::AccountSwitchPrecheck answering(std::optional<QString> answer, int* asked = nullptr) {
  return [answer, asked]() -> QCoro::Task<std::optional<QString>> {
    if (asked) ++*asked;
    co_return answer;
  };
}

class AccountSwitchTest : public test::RegisteredServicesTest<ScriptedConfig> {
 protected:
  void SetUp() override {
    RegisteredServicesTest::SetUp();
    auto& r = ServiceRegistry::instance();
    r.put(std::make_unique<BinanceService>());
    installTradePlatformBindings();
    test::installLandedExchanges();
    test::installOkxStandIn();
    accounts = static_cast<ScriptedAccounts*>(&r.put<ApiAccountService>(std::make_unique<ScriptedAccounts>()));
    awaitSync(accounts->saveAccountAndCache(SecretText(QStringLiteral("AK-1")), SecretText(QStringLiteral("PP-1")),
                                            SecretText(QStringLiteral("SK-1")), QStringLiteral("main"),
                                            QStringLiteral("OKX")));
    time->advance(2000);  // the table keeps whole seconds
    awaitSync(accounts->saveAccountAndCache(SecretText(QStringLiteral("AK-2")), SecretText(),
                                            SecretText(QStringLiteral("SK-2")), QStringLiteral("spot"),
                                            QStringLiteral("Binance")));
    time->advance(2000);
    accounts->loads.clear();
    config->catalogSyncs = 0;
  }
  void TearDown() override {
    time->advance(60'000);  // lets late step answers end
    test::pumpPending();
    SwitchOverlayBuilder::install({});
    RegisteredServicesTest::TearDown();
  }

  // Starts a switch to OKX / main and lets database answers land until
  // `reached` holds (by default: the switch has finished).
  std::shared_ptr<test::Pending<void>> start(ApiAccountService::AccountSwitchPrecheck precheck,
                                             std::function<bool()> reached = {}, QString name = "main",
                                             QString platform = "OKX") {
    auto pending = test::launch(accounts->loginAccountWithProgress(name, platform, std::move(precheck)));
    if (!reached) reached = [this] { return !accounts->accountSwitching().current(); };
    EXPECT_TRUE(test::pumpUntil(reached));
    test::pumpPending();
    return pending;
  }

  std::vector<Status> statuses() const {
    std::vector<Status> out;
    for (const auto& row : accounts->accountSwitchTasks().items()) out.push_back(row.status);
    return out;
  }
  QString detailOf(const char* id) const {
    for (const auto& row : accounts->accountSwitchTasks().items()) {
      if (row.id == QLatin1String(id)) return row.detail;
    }
    return QStringLiteral("<none>");
  }
  QString currentInDatabase() {
    return awaitSync(database->database().run<QString>([](SQLite::Database& db) {
      return QString::fromStdString(db.execAndGet("SELECT name FROM api_accounts WHERE is_default = 1").getString());
    }));
  }
  QString currentInCache() const {
    const auto current = accounts->currentLoggedInAccount();
    return current ? current->value(ApiAccountService::kName).toString() : QStringLiteral("<none>");
  }

  ScopedManualTime time;
  test::ScopedMemorySecureKeyStore store;
  CapturedDiagnostics diagnostics;
  ScriptedAccounts* accounts = nullptr;
};

TEST_F(AccountSwitchTest, BlankNamesOrABusySwitchDoNothing) {
  for (auto [name, platform] : {std::pair{"", "OKX"}, {" ", "OKX"}, {"main", ""}, {"main", "  "}}) {
    auto run = test::launch(accounts->loginAccountWithProgress(name, platform, {}));
    ASSERT_TRUE(run->done);
    EXPECT_NO_THROW(test::resultOf(run));
  }
  EXPECT_TRUE(accounts->accountSwitchTasks().empty());
  EXPECT_FALSE(config->fullMaskVisible().current());

  config->catalog = {1'000, std::nullopt};
  auto first = start(answering(std::nullopt), [this] { return config->catalogSyncs == 1; });
  ASSERT_TRUE(accounts->accountSwitching().current());
  int asked = 0;
  auto second = test::launch(accounts->loginAccountWithProgress("spot", "Binance", answering(std::nullopt, &asked)));
  EXPECT_TRUE(second->done);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(accounts->accountSwitchTarget().current(), QStringLiteral("OKX / main"));
  time->advance(1'000);
  test::pumpUntil([this] { return !accounts->accountSwitching().current(); });
  time->advance(450);
  EXPECT_TRUE(first->done);
}

TEST_F(AccountSwitchTest, ASuccessfulSwitchEndsAt100WithEveryStepDone) {
  QObject* view = new QObject;
  SwitchOverlayBuilder::install([&](SwitchOverlayKind kind, const QString& label) -> QObject* {
    EXPECT_EQ(kind, SwitchOverlayKind::account);
    EXPECT_EQ(label, QStringLiteral("OKX / main"));
    return view;
  });
  QStringList items;
  Lifetime watch;
  accounts->accountSwitchCurrentItem().changes([&](const QString& t) { items << t; }, watch);
  ASSERT_EQ(currentInCache(), QStringLiteral("spot"));

  int asked = 0;
  // A blank refusal is no refusal.
  auto run = start(answering(QStringLiteral("   "), &asked));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(statuses(), std::vector<Status>(6, Status::success));
  EXPECT_EQ(detailOf("account_ws"), QStringLiteral("Done"));
  EXPECT_DOUBLE_EQ(accounts->accountSwitchProgress().current(), 100);
  EXPECT_EQ(items, (QStringList{"Switching to account OKX / main", "Check permission", "Switch login account",
                                "Reload account cache", "Sync account runtime", "Sync symbol catalog",
                                "Reconnect account subscriptions", "Account switch complete"}));
  EXPECT_EQ(currentInDatabase(), QStringLiteral("main"));
  EXPECT_EQ(currentInCache(), QStringLiteral("main"));
  EXPECT_EQ(accounts->loads, (std::vector<bool>{true}));
  EXPECT_EQ(config->catalogSyncs, 1);
  EXPECT_EQ(config->defaultDataSource().current(), QStringLiteral("OKX"));

  EXPECT_TRUE(config->fullMaskVisible().current());
  EXPECT_EQ(config->fullMaskWidget().current().data(), view);
  time->advance(449);
  EXPECT_TRUE(config->fullMaskVisible().current());
  time->advance(1);
  ASSERT_TRUE(run->done);
  EXPECT_NO_THROW(test::resultOf(run));
  EXPECT_FALSE(config->fullMaskVisible().current());
  EXPECT_TRUE(presenter->alerts.empty());
  test::pumpPending();  // the overlay is deleted with the mask
}

TEST_F(AccountSwitchTest, ARefusedPrecheckFailsTheFirstStepAndSwitchesNothing) {
  auto run = start(answering(QStringLiteral(" The key cannot trade futures ")));
  EXPECT_EQ(statuses(), (std::vector<Status>{Status::failed, Status::pending, Status::pending, Status::pending,
                                             Status::pending, Status::pending}));
  EXPECT_EQ(switchProgressPercent(accounts->accountSwitchProgress().current()), 17);
  EXPECT_EQ(detailOf("precheck"), QStringLiteral("The key cannot trade futures"));
  EXPECT_EQ(detailOf("login"), QStringLiteral("switch_current_login_account_and_persist"));
  EXPECT_EQ(accounts->accountSwitchCurrentItem().current(), QStringLiteral("Account switch failed"));
  EXPECT_EQ(currentInDatabase(), QStringLiteral("spot"));
  EXPECT_EQ(currentInCache(), QStringLiteral("spot"));
  EXPECT_TRUE(accounts->loads.empty()) << "nothing was written, nothing to reload";
  EXPECT_FALSE(run->done) << "the error waits for the overlay to close";
  time->advance(450);
  ASSERT_TRUE(run->done);
  try {
    test::resultOf(run);
    ADD_FAILURE() << "the refusal reaches the caller";
  } catch (const ApiAccountSwitchPrecheckException& e) {
    EXPECT_EQ(e.message(), QStringLiteral("The key cannot trade futures"));
  }
  EXPECT_TRUE(presenter->alerts.empty()) << "the caller shows the refusal";
  EXPECT_EQ(diagnostics.count(QStringLiteral("loginAccountWithProgress failed: The key cannot trade futures")), 1);
}

TEST_F(AccountSwitchTest, AFailedSoftStepMakesThePartialSwitch) {
  struct Case {
    const char* what;
    Answer catalog;
    Answer streams;
    const char* failedId;
    QString detail;
  };
  const Case cases[] = {
      {"catalog throws a long error", {0, QString(200, u'c')}, {}, "symbols", QString(120, u'c') + "..."},
      {"streams exceed 20 s", {}, {25'000, std::nullopt}, "account_ws", "Timed out after 20 seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    presenter->alerts.clear();
    config->catalog = c.catalog;
    accounts->streams = c.streams;
    accounts->streamSyncs = 0;
    const bool slow = c.streams.afterMs > 0;
    const QString name = slow ? QStringLiteral("spot") : QStringLiteral("main");
    const QString platform = slow ? QStringLiteral("Binance") : QStringLiteral("OKX");
    auto run = start(answering(std::nullopt),
                     slow ? std::function<bool()>([this] { return accounts->streamSyncs > 0; }) : std::function<bool()>(),
                     name, platform);
    if (slow) {
      time->advance(19'999);
      EXPECT_TRUE(accounts->accountSwitching().current());
      time->advance(1);
    }
    EXPECT_FALSE(accounts->accountSwitching().current());
    EXPECT_EQ(detailOf(c.failedId), c.detail);
    EXPECT_DOUBLE_EQ(accounts->accountSwitchProgress().current(), 100) << "a failed step counts as done";
    EXPECT_EQ(accounts->accountSwitchCurrentItem().current(), QStringLiteral("Switch complete (some steps failed)"));
    EXPECT_EQ(currentInCache(), name);
    EXPECT_TRUE(presenter->alerts.empty());
    time->advance(450);
    ASSERT_TRUE(run->done);
    EXPECT_NO_THROW(test::resultOf(run));
    ASSERT_EQ(presenter->alerts.size(), 1u);
    EXPECT_EQ(presenter->alerts[0].type, AppAlertType::warning);
    EXPECT_EQ(presenter->alerts[0].options.title, QStringLiteral("account_switch_exception"));
    EXPECT_EQ(presenter->alerts[0].message,
              QStringLiteral("Some services failed to switch. Please check the network or exchange connection status."));
    EXPECT_EQ(diagnostics.count(QStringLiteral("loginAccountWithProgress soft task failed(") + c.failedId), 1);
  }
}

// The cache step fails after the database was switched: the cache is read
// once more, so memory and database name the same current account.
TEST_F(AccountSwitchTest, AStrictFailureAfterLoginLeavesCacheAndDatabaseAgreeing) {
  accounts->failVerifiedLoads = true;
  auto run = start(answering(std::nullopt));
  EXPECT_EQ(statuses(), (std::vector<Status>{Status::success, Status::success, Status::failed, Status::pending,
                                             Status::pending, Status::pending}));
  EXPECT_EQ(detailOf("cache"), QStringLiteral("verification store gone"));
  EXPECT_EQ(accounts->loads, (std::vector<bool>{true, false}));
  EXPECT_EQ(currentInDatabase(), QStringLiteral("main"));
  EXPECT_EQ(currentInCache(), QStringLiteral("main"));
  EXPECT_EQ(config->defaultDataSource().current(), QStringLiteral("OKX"));
  time->advance(450);
  ASSERT_TRUE(run->done);
  EXPECT_THROW(test::resultOf(run), Error);
  EXPECT_TRUE(presenter->alerts.empty());
}

// The registered user-stream service starts no session for the OKX stand-in,
// so its step succeeds.
TEST_F(AccountSwitchTest, TheRegisteredUserStreamsStepSucceedsForAStandInExchange) {
  // The account service as the application registers it.
  auto& r = ServiceRegistry::instance();
  r.remove<ApiAccountService>();
  auto* plain = &r.put(std::make_unique<ApiAccountService>());
  r.put(std::make_unique<AccountUserWsService>());
  auto run = test::launch(plain->loginAccountWithProgress("main", "OKX", {}));
  ASSERT_TRUE(test::pumpUntil([&] { return !plain->accountSwitching().current(); }));
  std::vector<Status> got;
  for (const auto& row : plain->accountSwitchTasks().items()) got.push_back(row.status);
  EXPECT_EQ(got.back(), Status::success);
  EXPECT_EQ(plain->accountSwitchCurrentItem().current(), QStringLiteral("Account switch complete"));
  EXPECT_TRUE(find<AccountUserWsService>().sessionKeys().empty());
  time->advance(450);
  EXPECT_TRUE(run->done);
}

}  // namespace
}  // namespace kw

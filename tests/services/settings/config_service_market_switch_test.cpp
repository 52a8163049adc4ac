#include "services/settings/config_service.h"
#include "services/settings/switch_task_flow.h"

#include "common/i18n/translation.h"
#include "services/accounts/account_user_ws_service.h"
#include "common/utils/app_alert_dialog.h"
#include "common/utils/trade_platform.h"
#include "services/database/database_service.h"
#include "services/settings/switch_overlay_builder.h"
#include "services/market_data/web_socket_stream_service.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "common/values/app_constants.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/database/database_test_support.h"
#include "services/registered_services_test.h"
#include "services/transport/http_test_support.h"
#include "support/loopback.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <map>

namespace kw {
namespace {

using test::awaitSync;
using Status = detail::MarketSwitchTaskStatus;

// How a neighbour answers: at once, with an error, or only after a while.
struct Answer {
  qint64 afterMs = 0;
  std::optional<QString> error;
};

// The settings service with the neighbours of the switch scripted.
struct ScriptedConfig : ConfigService {
  std::map<QString, Answer> answers;  // by step key
  QStringList calls;

  QCoro::Task<void> answer(QString key) {
    calls << key;
    const Answer a = answers[key];
    if (a.afterMs > 0) co_await scheduler().delay(a.afterMs);
    if (a.error) throw Error(*a.error);
  }
  QCoro::Task<void> reloadMarketSymbolList() override { return answer(QStringLiteral("quote")); }
  QCoro::Task<void> switchMarketModeStreams() override { return answer(QStringLiteral("market_ws")); }
  QCoro::Task<void> reconnectAccountStreamsByMarketMode() override { return answer(QStringLiteral("account_ws")); }
  QCoro::Task<void> resetChartsForMode() override { return answer(QStringLiteral("chart")); }
  QCoro::Task<void> resetDataListForMarketMode(QString mode) override {
    return answer(QStringLiteral("data_list:") + mode);
  }
};

class MarketSwitchTest : public test::RegisteredServicesTest<ScriptedConfig> {
 protected:
  void SetUp() override {
    RegisteredServicesTest::SetUp();
    config->symbolListReady().set(true);
    config->symbolNavList().assign({QStringLiteral("USDT"), QStringLiteral("USDC")});
  }
  void TearDown() override {
    (*time).advance(60'000);  // lets late neighbour answers end
    SwitchOverlayBuilder::install({});
    RegisteredServicesTest::TearDown();
  }

  void registerNeighbours() {
    auto& r = ServiceRegistry::instance();
    r.put(std::make_unique<WebSocketStreamService>());
    r.put(std::make_unique<AccountUserWsService>());
    r.put(std::make_unique<HomePresentationBridgeService>());
  }

  // Starts a switch and lets database answers land until `reached` holds
  // (by default: the switch has finished); time stands still.
  std::shared_ptr<test::Pending<void>> start(const char* mode, std::function<bool()> reached = {}) {
    auto pending = test::launch(ConfigService::changeMarketMode(QString::fromLatin1(mode)));
    settle(std::move(reached));
    return pending;
  }
  void settle(std::function<bool()> reached = {}) {
    if (!reached) reached = [this] { return !config->marketModeSwitching().current(); };
    EXPECT_TRUE(test::pumpUntil(reached));
    test::pumpPending();
  }
  std::function<bool()> running(size_t row) {
    return [this, row] { return statuses().size() > row && statuses()[row] == Status::running; };
  }

  std::vector<Status> statuses() const {
    std::vector<Status> out;
    for (const auto& row : config->marketModeSwitchTasks().items()) out.push_back(row.status);
    return out;
  }
  QString storedMode() {
    return awaitSync(database->database().run<QString>([](SQLite::Database& db) {
      return QString::fromStdString(db.execAndGet("SELECT value FROM configs WHERE key = 'marketMode'").getString());
    }));
  }
  void failConfigWrites(const std::string& message) {
    awaitSync(database->database().run<void>([message](SQLite::Database& db) {
      db.exec("CREATE TRIGGER no_insert BEFORE INSERT ON configs BEGIN SELECT RAISE(ABORT, '" + message +
              "'); END; CREATE TRIGGER no_update BEFORE UPDATE ON configs BEGIN SELECT RAISE(ABORT, '" + message +
              "'); END;");
    }));
  }

  ScopedManualTime time;
  CapturedDiagnostics diagnostics;
};

TEST_F(MarketSwitchTest, BlankOrCurrentModeDoesNothing) {
  int built = 0;
  SwitchOverlayBuilder::install([&](SwitchOverlayKind, const QString&) -> QObject* {
    ++built;
    return nullptr;
  });
  for (const char* mode : {"", "   ", "Futures", " Futures "}) {
    auto run = test::launch(ConfigService::changeMarketMode(QString::fromLatin1(mode)));
    ASSERT_TRUE(run->done) << mode;
  }
  EXPECT_EQ(built, 0);
  EXPECT_FALSE(config->fullMaskVisible().current());
  EXPECT_TRUE(config->marketModeSwitchTasks().empty());
  EXPECT_EQ(config->marketMode().current(), QStringLiteral("Futures"));
  EXPECT_TRUE(config->calls.isEmpty());
}

TEST_F(MarketSwitchTest, AllStepsSucceedThenThePanelGoesAfter450Ms) {
  registerNeighbours();
  QObject* view = new QObject;
  QString builtFor;
  SwitchOverlayBuilder::install([&](SwitchOverlayKind kind, const QString& label) -> QObject* {
    EXPECT_EQ(kind, SwitchOverlayKind::marketMode);
    builtFor = label;
    return view;
  });
  std::vector<double> progress;
  Lifetime watch;
  config->marketModeSwitchProgress().changes([&](const double& p) { progress.push_back(p); }, watch);

  auto run = start(" Spot ");
  EXPECT_EQ(builtFor, QStringLiteral("Spot"));
  EXPECT_EQ(config->marketMode().current(), QStringLiteral("Spot"));
  EXPECT_EQ(storedMode(), QStringLiteral("Spot"));
  EXPECT_EQ(config->calls, (QStringList{"quote", "market_ws", "account_ws", "chart", "data_list:Spot"}));
  EXPECT_EQ(statuses(), std::vector<Status>(6, Status::success));
  EXPECT_DOUBLE_EQ(config->marketModeSwitchProgress().current(), 100);
  ASSERT_GE(progress.size(), 2u);
  EXPECT_NEAR(progress[0], 0.45 / 6 * 100, 1e-9) << "mode running";
  EXPECT_NEAR(progress[2], (1 + 0.45) / 6 * 100, 1e-9) << "mode done, quote running";
  EXPECT_EQ(config->marketModeSwitchCurrentItem().current(), QStringLiteral("Market mode switch complete"));
  EXPECT_EQ(config->marketModeSwitchTarget().current(), QStringLiteral("Spot"));

  EXPECT_TRUE(config->fullMaskVisible().current());
  EXPECT_EQ(config->fullMaskWidget().current().data(), view);
  (*time).advance(449);
  EXPECT_TRUE(config->fullMaskVisible().current());
  EXPECT_FALSE(run->done);
  (*time).advance(1);
  ASSERT_TRUE(run->done);
  EXPECT_FALSE(config->fullMaskVisible().current());
  EXPECT_TRUE(presenter->alerts.empty());
  test::pumpPending();  // the panel is deleted with the mask
}

TEST_F(MarketSwitchTest, ASecondCallWhileSwitchingIsIgnored) {
  registerNeighbours();
  config->answers[QStringLiteral("chart")] = {1'000, std::nullopt};
  auto first = start("Spot", running(4));
  ASSERT_TRUE(config->marketModeSwitching().current());
  auto second = test::launch(ConfigService::changeMarketMode(QStringLiteral("Futures")));
  EXPECT_TRUE(second->done);
  EXPECT_EQ(config->marketModeSwitchTarget().current(), QStringLiteral("Spot"));
  EXPECT_EQ(config->calls.count(QStringLiteral("quote")), 1);
  (*time).advance(1'000 + 450);
  EXPECT_TRUE(first->done);
  EXPECT_EQ(config->marketMode().current(), QStringLiteral("Spot"));
}

// The settings service goes while the last steps still run: their late
// ends and the panel's hold touch nothing of it, so the panel stays as it
// was and no alert opens.
TEST_F(MarketSwitchTest, ARemovedServiceDropsTheStepsStillRunning) {
  registerNeighbours();
  QPointer<QObject> view = new QObject;
  SwitchOverlayBuilder::install([&](SwitchOverlayKind, const QString&) -> QObject* { return view.data(); });
  config->answers[QStringLiteral("chart")] = {1'000, std::nullopt};
  auto run = start("Spot", running(4));
  ASSERT_FALSE(run->done);
  ASSERT_TRUE(ServiceRegistry::instance().remove<ConfigService>());
  config = nullptr;
  (*time).advance(2'000);
  test::pumpPending();
  EXPECT_TRUE(run->done);
  EXPECT_FALSE(view.isNull()) << "the finish after the hold did not run";
  EXPECT_TRUE(presenter->alerts.empty());
  EXPECT_EQ(diagnostics.count(QStringLiteral("changeMarketMode")), 0) << diagnostics.joined().toStdString();
  delete view.data();
}

TEST_F(MarketSwitchTest, AccountStreamTimeOutMakesThePartialSwitch) {
  registerNeighbours();
  config->answers[QStringLiteral("account_ws")] = {25'000, std::nullopt};
  auto run = start("Spot", [this] { return statuses()[5] == Status::success; });
  ASSERT_EQ(statuses()[3], Status::running);
  EXPECT_EQ(statuses()[4], Status::success) << "the last three run together";
  (*time).advance(19'999);
  EXPECT_EQ(statuses()[3], Status::running);
  (*time).advance(1);
  EXPECT_EQ(statuses()[3], Status::failed);
  EXPECT_FALSE(config->marketModeSwitching().current());
  EXPECT_DOUBLE_EQ(config->marketModeSwitchProgress().current(), 100);
  EXPECT_EQ(config->marketModeSwitchCurrentItem().current(), QStringLiteral("Switch complete (some steps failed)"));
  EXPECT_EQ(config->marketMode().current(), QStringLiteral("Spot")) << "best-effort steps undo nothing";
  EXPECT_TRUE(presenter->alerts.empty()) << "the dialog comes after the panel";
  (*time).advance(450);
  ASSERT_TRUE(run->done);
  ASSERT_EQ(presenter->alerts.size(), 1u);
  EXPECT_EQ(presenter->alerts[0].type, AppAlertType::warning);
  EXPECT_EQ(presenter->alerts[0].options.title, QStringLiteral("market_switch_exception"));
  EXPECT_EQ(presenter->alerts[0].message,
            QStringLiteral("Some services failed to switch. Please check the network or exchange connection status."));
  EXPECT_EQ(diagnostics.count(QStringLiteral("changeMarketMode soft task failed(account_ws): Timed out after 20")), 1);
}

// The account streams have no session to reconnect and succeed; the market
// hub is missing and skipped; the presentation bridge has no board or panel
// registered, so resetting them does nothing and succeeds.
TEST_F(MarketSwitchTest, RegisteredStandInsSucceedAndMissingOnesAreSkipped) {
  // The bare settings service, as the application registers it.
  ServiceRegistry::instance().reset();
  auto& r = ServiceRegistry::instance();
  ConfigService* plain = &r.put(std::make_unique<ConfigService>());
  database = &r.put(std::make_unique<DatabaseService>());
  database->setTemplateSourceDirectory(templatesSource());
  awaitSync(database->init());
  r.put(std::make_unique<AccountUserWsService>());
  r.put(std::make_unique<HomePresentationBridgeService>());

  auto run = test::launch(ConfigService::changeMarketMode(QStringLiteral("Spot")));
  test::pumpUntil([&] { return !plain->marketModeSwitching().current(); });
  std::vector<Status> got;
  for (const auto& row : plain->marketModeSwitchTasks().items()) got.push_back(row.status);
  EXPECT_EQ(got, (std::vector<Status>{Status::success, Status::success, Status::success, Status::success,
                                      Status::success, Status::success}));
  EXPECT_EQ(plain->marketModeSwitchCurrentItem().current(), QStringLiteral("Market mode switch complete"));
  (*time).advance(450);
  EXPECT_TRUE(run->done);
  EXPECT_TRUE(presenter->alerts.empty());
}

TEST_F(MarketSwitchTest, FailedStoreStopsTheSwitchAndKeepsThePreviousMode) {
  registerNeighbours();
  const std::string cause(200, 'd');
  failConfigWrites(cause);
  auto run = start("Spot");
  EXPECT_EQ(statuses(), (std::vector<Status>{Status::failed, Status::pending, Status::pending, Status::pending,
                                             Status::pending, Status::pending}));
  EXPECT_EQ(switchProgressPercent(config->marketModeSwitchProgress().current()), 17);
  EXPECT_EQ(config->marketModeSwitchCurrentItem().current(), QStringLiteral("Market mode switch failed"));
  EXPECT_TRUE(config->calls.isEmpty());
  EXPECT_EQ(config->marketMode().current(), QStringLiteral("Futures"));
  EXPECT_EQ(storedMode(), QStringLiteral("Futures"));
  (*time).advance(450);
  ASSERT_TRUE(run->done);
  ASSERT_EQ(presenter->alerts.size(), 1u);
  EXPECT_EQ(presenter->alerts[0].options.title, QStringLiteral("market_switch_exception"));
  EXPECT_EQ(presenter->alerts[0].message.size(), 123);
  EXPECT_TRUE(presenter->alerts[0].message.endsWith(QStringLiteral("ddd...")));
  EXPECT_EQ(diagnostics.count(QStringLiteral("changeMarketMode failed: ")), 1);
}

// The quote step fails after the new mode was stored: memory and the stored
// row go back to the previous mode, and the symbol list flag and tabs too.
TEST_F(MarketSwitchTest, FailedQuoteRestoresModeRowAndSymbolState) {
  registerNeighbours();
  struct Case {
    Answer quote;
    QString message;
  };
  const Case cases[] = {
      {{0, QString()}, QStringLiteral("Unknown error")},
      {{25'000, std::nullopt}, QStringLiteral("Timed out after 20 seconds")},
  };
  for (const Case& c : cases) {
    presenter->alerts.clear();
    config->answers[QStringLiteral("quote")] = c.quote;
    config->calls.clear();
    std::vector<QString> modes;
    Lifetime watch;
    config->marketMode().changes([&](const QString& m) { modes.push_back(m); }, watch);
    // A slow quote step is waited for where it reaches the market-data list.
    auto run = start("Spot", c.quote.afterMs > 0 ? std::function<bool()>([this] { return config->calls.contains("quote"); })
                                                 : std::function<bool()>());
    if (c.quote.afterMs > 0) {
      EXPECT_FALSE(config->symbolListReady().current()) << "the quote step begins by clearing it";
      (*time).advance(kSwitchTaskTimeLimitMs);
      settle();
    }
    EXPECT_EQ(statuses(), (std::vector<Status>{Status::success, Status::failed, Status::pending, Status::pending,
                                               Status::pending, Status::pending}));
    EXPECT_EQ(modes, (std::vector<QString>{"Spot", "Futures"}));
    EXPECT_EQ(storedMode(), QStringLiteral("Futures"));
    EXPECT_TRUE(config->symbolListReady().current());
    EXPECT_EQ(config->symbolNavList().items(), (std::vector<QString>{"USDT", "USDC"}));
    EXPECT_EQ(config->marketModeSwitchCurrentItem().current(), QStringLiteral("Market mode switch failed"));
    (*time).advance(450);
    ASSERT_TRUE(run->done);
    ASSERT_EQ(presenter->alerts.size(), 1u);
    EXPECT_EQ(presenter->alerts[0].message, c.message);
    (*time).advance(10'000);  // the late answer of the timed-out step changes nothing
    EXPECT_EQ(config->marketMode().current(), QStringLiteral("Futures"));
  }
}

// A data source that no exchange service answers for is refused before the
// switch starts: no panel, no step, the mode and the lists as they were, and
// a translated warning.
TEST_F(MarketSwitchTest, UnsupportedDataSourceIsRefusedBeforeTheSwitch) {
  registerNeighbours();
  int built = 0;
  SwitchOverlayBuilder::install([&](SwitchOverlayKind, const QString&) -> QObject* {
    ++built;
    return nullptr;
  });
  config->defaultDataSource().set(QStringLiteral("Kraken"));
  auto run = test::launch(ConfigService::changeMarketMode(QStringLiteral("Spot")));
  test::pumpPending();
  ASSERT_TRUE(run->done);
  EXPECT_EQ(built, 0);
  EXPECT_FALSE(config->fullMaskVisible().current());
  EXPECT_TRUE(config->marketModeSwitchTasks().empty());
  EXPECT_TRUE(config->calls.isEmpty());
  EXPECT_EQ(config->marketMode().current(), QStringLiteral("Futures"));
  EXPECT_TRUE(config->symbolListReady().current());
  EXPECT_EQ(config->symbolNavList().items(), (std::vector<QString>{"USDT", "USDC"}));
  ASSERT_EQ(presenter->alerts.size(), 1u);
  EXPECT_EQ(presenter->alerts[0].type, AppAlertType::warning);
  EXPECT_EQ(presenter->alerts[0].message, QStringLiteral("Unsupported platform service: Kraken"));
  // Any spelling of one of the five exchanges is a data source.
  for (const char* name : {"binance", " OKX ", "BYBIT", "htx", "bitget"})
    EXPECT_TRUE(TradePlatform::isSupportedDataSource(QString::fromLatin1(name))) << name;
}

TEST_F(MarketSwitchTest, NoPresenterNoDialog) {
  registerNeighbours();
  AppAlertDialog::installPresenter(nullptr);
  config->answers[QStringLiteral("chart")] = {0, QStringLiteral("board gone")};
  auto run = start("Spot");
  (*time).advance(450);
  ASSERT_TRUE(run->done);
  EXPECT_EQ(config->marketModeSwitchCurrentItem().current(), QStringLiteral("Switch complete (some steps failed)"));
  EXPECT_EQ(diagnostics.count(QStringLiteral("[alert]")), 0);
}

}  // namespace
}  // namespace kw

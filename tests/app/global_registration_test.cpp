#include "app_test_support.h"

#include "services/accounts/account_user_ws_service.h"
#include "services/accounts/api_account_service.h"
#include "services/accounts/api_key_verify_service.h"
#include "services/system/app_info_service.h"
#include "services/system/app_update_service.h"
#include "services/system/audio_service.h"
#include "services/auth/auth_service.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/bitget/bitget_service.h"
#include "blueprint_app/services/blueprint_workspace_service.h"
#include "exchanges/bybit/bybit_service.h"
#include "services/settings/config_service.h"
#include "services/database/database_service.h"
#include "services/settings/db_config_service.h"
#include "services/system/extension_service.h"
#include "exchanges/htx/htx_service.h"
#include "services/transport/http_service.h"
#include "services/market_data/kline_ping_service.h"
#include "services/system/log_service.h"
#include "exchanges/okx/okx_service.h"
#include "services/order/order_service.h"
#include "trading/trade_lines/order_service_trade_line_mutation_gateway.h"
#include "services/settings/order_config_service.h"
#include "services/market_data/stream_service.h"
#include "services/system/system_keep_alive_service.h"
#include "services/transport/web_socket_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "shell/shortcuts/command_service.h"
#include "shell/shortcuts/shortcut_service.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "trading/chart_window/loading_view_builder.h"
#include "trading/use_cases/order_progress_mask.h"
#include "trading/trade_lines/trade_line_interaction_coordinator.h"
#include "trading/trade_lines/trade_line_mutation_gateway.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"
#include "foundation/scheduler.h"
#include "kit/widgets/dialogs/dialog_loading.h"
#include "kit/widgets/dialogs/order_dialog.h"
#include "windowing/services/app_window_command_bus.h"
#include "windowing/services/app_window_manager_service.h"
#include "windowing/services/app_window_scene_factory.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace kw {
namespace {

using testing::StartupTest;

std::vector<std::string> names(const std::vector<std::type_index>& types) {
  std::vector<std::string> out;
  for (const auto& t : types) out.push_back(t.name());
  return out;
}

template <class... T>
std::vector<std::string> namesOf() {
  return {std::type_index(typeid(T)).name()...};
}

// The table of start-up, in order, and the stream hub after the chain.
std::vector<std::string> expectedOrder() {
  return namesOf<CommandService, ShortcutService, AppWindowCommandBus, AppWindowSceneFactory,
                 AppWindowManagerService, ConfigService, DatabaseService, DbConfigService, HttpService,
                 WebSocketService, BinanceService, ByBitService, OkxService, HtxService, BitGetService,
                 StreamService, LogService, ApiAccountService, ApiKeyVerifyService, AppInfoService,
                 AppUpdateService, HomePresentationBridgeService, SystemKeepAliveService, AudioService,
                 KlinePingService, AccountUserWsService, OrderConfigService, AuthService, ExtensionService,
                 BlueprintWorkspaceService, OrderService, TradeLineMutationGateway,
                 TradeLineInteractionCoordinator, TradingSnapshotBridgeService, WebSocketStreamService>();
}

class GlobalRegistrationTest : public StartupTest {};

TEST_F(GlobalRegistrationTest, RegistersTheThirtyFourRowsInOrderAndTheStreamHubLast) {
  testing::await(Global::init());
  EXPECT_EQ(names(ServiceRegistry::instance().instanceOrder()), expectedOrder());
  EXPECT_NE(dynamic_cast<OrderServiceTradeLineMutationGateway*>(&find<TradeLineMutationGateway>()), nullptr);
}

TEST_F(GlobalRegistrationTest, OnlyTheRowsMarkedPermanentSurviveTheCleanUp) {
  testing::await(Global::init());
  ServiceRegistry::instance().removeOrdinary();
  EXPECT_EQ(names(ServiceRegistry::instance().instanceOrder()),
            (namesOf<CommandService, ShortcutService, AppWindowCommandBus, AppWindowSceneFactory,
                     AppWindowManagerService, SystemKeepAliveService, TradeLineMutationGateway,
                     TradeLineInteractionCoordinator>()));
}

TEST_F(GlobalRegistrationTest, APreRegisteredAudioServiceAndWindowServicesStay) {
  auto& registry = ServiceRegistry::instance();
  AudioService* audio = &registry.put(std::make_unique<AudioService>());
  CommandService* commands = &registry.put(std::make_unique<CommandService>());
  AppWindowSceneFactory* factory = &registry.put(std::make_unique<AppWindowSceneFactory>());

  testing::await(Global::init());

  EXPECT_EQ(&find<AudioService>(), audio);
  EXPECT_EQ(&find<CommandService>(), commands);
  EXPECT_EQ(&find<AppWindowSceneFactory>(), factory);
  EXPECT_EQ(&find<AppWindowManagerService>().sceneFactory(), factory);
  const auto order = names(registry.instanceOrder());
  EXPECT_EQ(order.size(), expectedOrder().size());
  EXPECT_EQ(order.front(), std::type_index(typeid(AudioService)).name());
}

TEST_F(GlobalRegistrationTest, IfAbsentRowsLeaveAWaitingFactoryUncalled) {
  // A lazy registration counts as present: start-up must not create its own
  // instance, so the factory's instance appears only at the first look-up.
  auto& registry = ServiceRegistry::instance();
  int audioMade = 0;
  registry.lazyPut<AudioService>([&] {
    ++audioMade;
    return std::make_unique<AudioService>();
  });
  testing::await(Global::init());  // awaits AudioService::init(), which looks it up
  EXPECT_EQ(audioMade, 1);

  registry.reset();
  int busMade = 0;
  registry.lazyPut<AppWindowCommandBus>([&] {
    ++busMade;
    return std::make_unique<AppWindowCommandBus>(nullptr);
  });
  testing::await(Global::init());  // the manager finds the bus through the factory
  EXPECT_EQ(busMade, 1);
  EXPECT_EQ(&find<AppWindowManagerService>().commandBus(), &find<AppWindowCommandBus>());
}

TEST_F(GlobalRegistrationTest, TheLoginIsTheHttpClientsSessionHookUntilItCloses) {
  testing::await(Global::init());
  HttpService& http = find<HttpService>();
  const HttpSessionHook* login = &find<AuthService>();
  EXPECT_EQ(http.sessionHook(), login);
  ServiceRegistry::instance().remove<AuthService>();
  EXPECT_EQ(http.sessionHook(), nullptr);
}

TEST_F(GlobalRegistrationTest, TheSnapshotBridgeNeedsTheOrderServiceBeforeIt) {
  auto& registry = ServiceRegistry::instance();
  EXPECT_THROW(registry.put(std::make_unique<TradingSnapshotBridgeService>()), ServiceNotFound);
  registry.reset();
  registry.put(std::make_unique<OrderService>());
  EXPECT_NO_THROW(registry.put(std::make_unique<TradingSnapshotBridgeService>()));
}

TEST_F(GlobalRegistrationTest, TheFullMaskOfAChartsOrderChangeHoldsTheKitsWaitingCard) {
  LoadingViewBuilder::install({});
  testing::await(Global::init());
  std::unique_ptr<QObject> view(LoadingViewBuilder::build(QStringLiteral("order_execution")));
  auto* card = qobject_cast<DialogLoading*>(view.get());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->message(), QStringLiteral("order_execution"));
}

TEST_F(GlobalRegistrationTest, TheListPanelsOrderMaskHoldsTheKitsOrderCard) {
  OrderProgressMask::install({});
  testing::await(Global::init());
  OrderProgressMask mask;
  mask.show();
  EXPECT_TRUE(ConfigService::to().fullMaskVisible().current());
  EXPECT_NE(qobject_cast<OrderDialog*>(ConfigService::to().fullMaskWidget().current().data()), nullptr);
  mask.hide();
  EXPECT_FALSE(ConfigService::to().fullMaskVisible().current());
}

struct SceneCase {
  AppWindowSceneType scene;
  const char* pageClass;
};

TEST_F(GlobalRegistrationTest, NineSceneBuildersReplaceThePlaceholder) {
  testing::await(Global::init());
  const SceneCase cases[] = {
      {AppWindowSceneType::main, "kw::AppWindowPlaceholderPage"},
      {AppWindowSceneType::placeholder, "kw::AppWindowPlaceholderPage"},
      {AppWindowSceneType::settings, "kw::SettingsStandalonePage"},
      {AppWindowSceneType::depth, "kw::DepthStandalonePage"},
      {AppWindowSceneType::createOrder, "kw::CreateOrderStandalonePage"},
      {AppWindowSceneType::blueprintTradeMount, "kw::BlueprintTradeMountStandalonePage"},
      {AppWindowSceneType::blueprintsOrderRecord, "kw::BluePrintsOrderStandalonePage"},
      {AppWindowSceneType::blueprintProjectParameter, "kw::BlueprintProjectParameterStandalonePage"},
      {AppWindowSceneType::chart, "kw::ChartWindowStandalonePage"},
      {AppWindowSceneType::backtest, "kw::BackTestStandalonePage"},
      {AppWindowSceneType::market, "kw::AppWindowPlaceholderPage"},
      {AppWindowSceneType::account, "kw::AppWindowPlaceholderPage"},
      {AppWindowSceneType::debug, "kw::BluePrintsDebugStandalonePage"},
  };
  ASSERT_EQ(std::size(cases), kAllAppWindowSceneTypes.size());
  QWidget parent;
  const AppWindowSceneFactory& factory = find<AppWindowSceneFactory>();
  for (const SceneCase& c : cases) {
    const AppWindowEntry entry(sceneKey(c.scene) + QStringLiteral("_1"), c.scene, QStringLiteral("title"),
                               Value::map(), AppWindowLifecycleState::attached, 3);
    QWidget* page = factory.buildScene(&parent, entry);
    ASSERT_NE(page, nullptr) << sceneKey(c.scene).toStdString();
    EXPECT_STREQ(page->metaObject()->className(), c.pageClass) << sceneKey(c.scene).toStdString();
    EXPECT_EQ(page->parent(), &parent);
  }
}

// Init steps that note their turn; one of them waits on the clock, to show
// that the next step does not start before it has completed.
std::vector<std::string>* g_trace = nullptr;
void note(const std::string& step) {
  if (g_trace) g_trace->push_back(step);
}

struct TracingHttp : HttpService {
  QCoro::Task<HttpService*> init() override {
    note("HttpService");
    return HttpService::init();
  }
};
struct TracingAuth : AuthService {
  QCoro::Task<void> initFromStorage() override {
    note("AuthService");
    return AuthService::initFromStorage();
  }
};
struct TracingConfig : ConfigService {
  QCoro::Task<void> init() override {
    note("ConfigService");
    return ConfigService::init();
  }
};
struct TracingAppInfo : AppInfoService {
  QCoro::Task<AppInfoService*> init() override {
    note("AppInfoService");
    return AppInfoService::init();
  }
};
struct TracingAppUpdate : AppUpdateService {
  QCoro::Task<AppUpdateService*> init() override {
    note("AppUpdateService");
    return AppUpdateService::init();
  }
};
struct SlowDatabase : DatabaseService {
  QCoro::Task<void> init() override {
    note("DatabaseService:start");
    co_await scheduler().delay(50);
    note("DatabaseService:done");
  }
};
struct TracingLog : LogService {
  QCoro::Task<void> init() override {
    note("LogService");
    return LogService::init();
  }
};
struct TracingOrderConfig : OrderConfigService {
  QCoro::Task<void> init() override {
    note("OrderConfigService");
    return OrderConfigService::init();
  }
};
struct TracingDbConfig : DbConfigService {
  QCoro::Task<void> init() override {
    note("DbConfigService");
    return DbConfigService::init();
  }
};
struct TracingAudio : AudioService {
  QCoro::Task<AudioService*> init() override {
    note("AudioService");
    return AudioService::init();
  }
};
struct TracingKlinePing : KlinePingService {
  QCoro::Task<KlinePingService*> init() override {
    note(isRegistered<WebSocketStreamService>() ? "KlinePingService:hub-exists" : "KlinePingService");
    return KlinePingService::init();
  }
};

TEST_F(GlobalRegistrationTest, AwaitsTheElevenInitialisationsOneAfterAnother) {
  std::vector<std::string> trace;
  g_trace = &trace;
  ScopedManualTime time;
  auto& r = ServiceRegistry::instance();
  // Registration keeps the first instance, so these take the rows' places.
  r.put<KlinePingService>(std::make_unique<TracingKlinePing>());
  r.put<AudioService>(std::make_unique<TracingAudio>());
  r.put<DbConfigService>(std::make_unique<TracingDbConfig>());
  r.put<OrderConfigService>(std::make_unique<TracingOrderConfig>());
  r.put<LogService>(std::make_unique<TracingLog>());
  r.put<DatabaseService>(std::make_unique<SlowDatabase>());
  r.put<AppUpdateService>(std::make_unique<TracingAppUpdate>());
  r.put<AppInfoService>(std::make_unique<TracingAppInfo>());
  r.put<ConfigService>(std::make_unique<TracingConfig>());
  r.put<AuthService>(std::make_unique<TracingAuth>());
  r.put<HttpService>(std::make_unique<TracingHttp>());

  QCoro::Task<void> init = Global::init();
  EXPECT_EQ(trace, (std::vector<std::string>{"HttpService", "AuthService", "ConfigService", "AppInfoService",
                                             "AppUpdateService", "DatabaseService:start"}));
  EXPECT_FALSE(init.isReady());
  EXPECT_FALSE(isRegistered<WebSocketStreamService>());

  time->advance(50);
  // The log store and the two configurations read the database on its
  // worker thread: their answers arrive through the event loop.
  testing::await(std::move(init));
  EXPECT_EQ(trace, (std::vector<std::string>{"HttpService", "AuthService", "ConfigService", "AppInfoService",
                                             "AppUpdateService", "DatabaseService:start", "DatabaseService:done",
                                             "LogService", "OrderConfigService", "DbConfigService",
                                             "AudioService", "KlinePingService"}));
  EXPECT_TRUE(isRegistered<WebSocketStreamService>());
  EXPECT_EQ(names(r.instanceOrder()).back(), std::type_index(typeid(WebSocketStreamService)).name());
  g_trace = nullptr;
}

}  // namespace
}  // namespace kw

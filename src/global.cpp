#include "global.h"

#include "services/accounts/account_user_ws_service.h"
#include "services/accounts/api_account_service.h"
#include "services/accounts/api_key_verify_service.h"
#include "common/utils/app_alert_dialog.h"
#include "services/system/app_info_service.h"
#include "services/system/app_update_service.h"
#include "services/system/audio_service.h"
#include "services/auth/auth_service.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/bitget/bitget_service.h"
#include "blueprint_app/services/blueprint_workspace_service.h"
#include "exchanges/bybit/bybit_service.h"
#include "services/settings/config_chart_toolbar_settings.h"
#include "services/settings/config_proxy_inputs.h"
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
#include "services/settings/switch_overlay_builder.h"
#include "services/switching/service_bindings.h"
#include "services/system/system_keep_alive_service.h"
#include "services/switching/trade_platform_bindings.h"
#include "services/platform/trade_platform_router.h"
#include "services/transport/web_socket_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "shell/shortcuts/command_service.h"
#include "shell/shortcuts/shortcut_service.h"
#include "trading/presentation/home_presentation_bindings.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "trading/presentation/trade_line_pending_display_bridge.h"
#include "trading/chart_window/loading_view_builder.h"
#include "trading/use_cases/order_progress_mask.h"
#include "trading/trade_lines/trade_line_interaction_coordinator.h"
#include "trading/trade_lines/trade_line_mutation_gateway.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"
#include "kit/widgets/dialogs/app_alert_dialog_view.h"
#include "kit/widgets/dialogs/dialog_loading.h"
#include "kit/widgets/dialogs/order_dialog.h"
#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "pages/window/backtest/back_test_standalone_page.h"
#include "pages/window/backtest/chart_visual_scene_builder/chart_visual_scene_builder.h"
#include "pages/window/blueprint_project_parameter/blueprint_project_parameter_standalone_page.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_standalone_page.h"
#include "pages/window/blueprints_order/blue_prints_order_standalone_page.h"
#include "pages/window/chart/chart_window_standalone_page.h"
#include "pages/window/create_order/create_order_standalone_page.h"
#include "pages/window/debug/blue_prints_debug_standalone_page.h"
#include "pages/window/depth/depth_standalone_page.h"
#include "pages/window/page_chart_window_openers.h"
#include "pages/window/settings/settings_standalone_page.h"
#include "pages/window/shortcuts/window_shortcuts.h"
#include "windowing/services/app_window_command_bus.h"
#include "windowing/services/app_window_manager_service.h"
#include "windowing/services/app_window_scene_factory.h"
#include "windowing/widgets/kit_window_shell_binding.h"
#include "windowing/widgets/switch_progress_overlays.h"

namespace kw {
namespace {

bool g_backgroundTasksStarted = false;

// An ordinary entry; a type that already has an instance keeps it.
template <class T>
void put(std::unique_ptr<T> service) {
  ServiceRegistry::instance().put<T>(std::move(service));
}

template <class T>
void putPermanent(std::unique_ptr<T> service) {
  ServiceRegistry::instance().put<T>(std::move(service), RegisterOptions{{}, true});
}

template <class T>
bool absent() {
  return !ServiceRegistry::instance().isRegistered<T>();
}

}  // namespace

QCoro::Task<void> Global::init() {
  registerServices();
  co_await initServices();
  // The only service created after the chain; it starts in the background.
  put(std::make_unique<WebSocketStreamService>());
}

void Global::registerServices() {
  // The shared utilities read the data source and the exchange services
  // through these readers.
  installTradePlatformBindings();
  registerExchanges();
  // The settings and the market-data hub reach the services above them
  // through these.
  installServiceBindings();
  installHomePresentationBindings();
  // The HTTP and WebSocket clients take their proxy settings from here.
  ProxyInputs::installDefault(configProxyInputs());
  if (absent<CommandService>()) putPermanent(std::make_unique<CommandService>());
  if (absent<ShortcutService>()) putPermanent(std::make_unique<ShortcutService>());
  registerWindowShortcuts();
  if (absent<AppWindowCommandBus>()) {
    putPermanent(std::make_unique<AppWindowCommandBus>(std::make_unique<BroadcastStream<AppWindowCommand>>()));
  }
  if (absent<AppWindowSceneFactory>()) putPermanent(std::make_unique<AppWindowSceneFactory>());
  if (absent<AppWindowManagerService>()) {
    putPermanent(std::make_unique<AppWindowManagerService>(find<AppWindowCommandBus>(),
                                                           find<AppWindowSceneFactory>()));
  }
  registerSceneBuilders();
  // Services show their alerts in the kit's alert card; a presenter
  // installed before (tests record them) stays. The error cue is looked up
  // as it plays: the audio service comes later in the chain.
  if (!AppAlertDialog::presenter()) {
    AppAlertDialog::installPresenter(std::make_shared<AppAlertDialogView>([] {
      if (AudioService* audio = tryFind<AudioService>()) audio->playError();
    }));
  }
  // The market-mode and account switches show their progress in these panels.
  if (!SwitchOverlayBuilder::installed()) SwitchProgressOverlays::install();
  // A chart's order change shows the kit's waiting card in the full-window mask.
  if (!LoadingViewBuilder::installed()) {
    LoadingViewBuilder::install([](const QString& text) -> QObject* { return new DialogLoading(text); });
  }
  // The list panels' order changes show the order card in the mask.
  if (!OrderProgressMask::installed()) OrderProgressMask::install([]() -> QObject* { return new OrderDialog(); });
  // The kit's menus reach view focus and window activation through the shell.
  KitWindowShellBinding::install();

  auto config = std::make_unique<ConfigService>();
  // Each exchange's own instrument lists stand in where the maker's service
  // gives no rules.
  std::vector<SymbolRuleSource> ruleSources;
  for (const TradePlatformRegistration& registration : TradePlatformRouter::registrations()) {
    if (registration.symbolRules) ruleSources.push_back({registration.platform, registration.symbolRules});
  }
  config->setSymbolRuleSources(std::move(ruleSources));
  put(std::move(config));
  // The chart toolbar and menus read the data source and auto-trading here.
  ChartToolbarSettings::install(std::make_shared<ConfigChartToolbarSettings>());
  // The windows the chart menus and shortcuts open, as far as they exist.
  ChartWindowOpeners::install(std::make_shared<PageChartWindowOpeners>());
  // Chart panels and chart windows draw a mounted strategy's scene with it.
  ChartVisualSceneBuilder::install();
  put(std::make_unique<DatabaseService>());
  put(std::make_unique<DbConfigService>());
  put(std::make_unique<HttpService>());
  put(std::make_unique<WebSocketService>());
  put(std::make_unique<BinanceService>());
  put(std::make_unique<ByBitService>());
  put(std::make_unique<OkxService>());
  put(std::make_unique<HtxService>());
  put(std::make_unique<BitGetService>());
  put(std::make_unique<StreamService>());
  put(std::make_unique<LogService>());
  put(std::make_unique<ApiAccountService>());
  put(std::make_unique<ApiKeyVerifyService>());
  put(std::make_unique<AppInfoService>());
  put(std::make_unique<AppUpdateService>());
  put(std::make_unique<HomePresentationBridgeService>());
  // A dragged spot order's pending TP/SL reaches the positions panel.
  TradeLinePendingDisplayBridge::install();
  putPermanent(std::make_unique<SystemKeepAliveService>());
  if (absent<AudioService>()) put(std::make_unique<AudioService>());
  put(std::make_unique<KlinePingService>());
  put(std::make_unique<AccountUserWsService>());
  put(std::make_unique<OrderConfigService>());
  put(std::make_unique<AuthService>());
  // The HTTP client reaches the login only through its session hook; the
  // hook lapses when the login service closes.
  AuthService& auth = find<AuthService>();
  find<HttpService>().setSessionHook(&auth, auth.lifetimeGuard());
  put(std::make_unique<ExtensionService>());
  put(std::make_unique<BlueprintWorkspaceService>());
  put(std::make_unique<OrderService>());
  // Every route looks the order service up at each call.
  putPermanent<TradeLineMutationGateway>(std::make_unique<OrderServiceTradeLineMutationGateway>(
      OrderServiceTradeLineMutationGateway::orderServiceRoutes()));
  putPermanent(std::make_unique<TradeLineInteractionCoordinator>());
  // Looks up OrderService while it registers.
  put(std::make_unique<TradingSnapshotBridgeService>());
}

void Global::registerExchanges() {
  // The one place that names the exchanges: the services reach them only
  // through the router and the interfaces the platform theme defines.
  TradePlatformRegistration binance = BinanceService::platformRegistration();
  // Binance's spot candles stand in where another exchange's are empty.
  binance.fallbackCandleSource = true;
  TradePlatformRouter::install(std::move(binance));
  TradePlatformRouter::install(ByBitService::platformRegistration());
  TradePlatformRouter::install(OkxService::platformRegistration());
  TradePlatformRouter::install(BitGetService::platformRegistration());
  TradePlatformRouter::install(HtxService::platformRegistration());
}

void Global::registerSceneBuilders() {
  AppWindowSceneFactory& factory = find<AppWindowSceneFactory>();
  using Type = AppWindowSceneType;
  factory.registerSceneBuilder(Type::settings, [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
    return new SettingsStandalonePage(entry.title(), parent);
  });
  factory.registerSceneBuilder(Type::depth, [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
    return DepthStandalonePage::fromEntry(entry, parent);
  });
  factory.registerSceneBuilder(Type::createOrder, [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
    return CreateOrderStandalonePage::fromEntry(entry, parent);
  });
  factory.registerSceneBuilder(Type::blueprintTradeMount,
                               [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
                                 return BlueprintTradeMountStandalonePage::fromEntry(entry, parent);
                               });
  factory.registerSceneBuilder(Type::blueprintsOrderRecord,
                               [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
                                 return BluePrintsOrderStandalonePage::fromEntry(entry, parent);
                               });
  factory.registerSceneBuilder(Type::blueprintProjectParameter,
                               [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
                                 return BlueprintProjectParameterStandalonePage::fromEntry(entry, parent);
                               });
  factory.registerSceneBuilder(Type::chart, [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
    return ChartWindowStandalonePage::fromEntry(entry, parent);
  });
  factory.registerSceneBuilder(Type::backtest, [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
    return BackTestStandalonePage::fromEntry(entry, parent);
  });
  factory.registerSceneBuilder(Type::debug, [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
    return BluePrintsDebugStandalonePage::fromEntry(entry, parent);
  });
}

QCoro::Task<void> Global::initServices() {
  co_await HttpService::to().init();
  co_await AuthService::to().initFromStorage();
  co_await ConfigService::to().init();
  co_await AppInfoService::to().init();
  co_await AppUpdateService::to().init();
  co_await DatabaseService::to().init();
  co_await LogService::to().init();
  // Reads the order settings from the database, so it follows it.
  co_await OrderConfigService::to().init();
  co_await DbConfigService::to().init();
  co_await AudioService::to().init();
  co_await KlinePingService::to().init();
}

QCoro::Task<void> Global::startBackgroundTasks() {
  if (g_backgroundTasksStarted) co_return;
  g_backgroundTasksStarted = true;
  // Each task looks its service up when it runs, so a missing one fails
  // that task alone. None is awaited here.
  spawn(runBackgroundTask([] { return SystemKeepAliveService::to().start(); }));
  spawn(runBackgroundTask([] { return ConfigService::to().bootstrapSymbolCatalogFromDatabase(); }, 80));
  spawn(runBackgroundTask(
      []() -> QCoro::Task<void> { co_await AccountUserWsService::to().init(); }, 120));
  spawn(runBackgroundTask(
      []() -> QCoro::Task<void> {
        AuthService::to().startUserInfoWatcher();
        co_return;
      },
      160));
  spawn(runBackgroundTask([] { return ApiKeyVerifyService::to().startStatusWatcher(); }, 2000));
  spawn(runBackgroundTask([] { return AppUpdateService::to().startWatcher(); }));
  spawn(runBackgroundTask([] { return WebSocketStreamService::to().initInBackground(); }, 120));
  spawn(runBackgroundTask([] { return ConfigService::to().syncSymbolsFromServer(); }, 180));
}

bool Global::backgroundTasksStarted() { return g_backgroundTasksStarted; }

void Global::resetBackgroundTasksStartedForTests() { g_backgroundTasksStarted = false; }

QCoro::Task<void> Global::runBackgroundTask(BackgroundTask task, qint64 delayMs) {
  if (delayMs > 0) {
    // Its timer starts it, rather than a coroutine suspended for the delay:
    // a terminal that quits first drops the timer and leaves no frame behind.
    scheduler().singleShot(delayMs, [task = std::move(task)] { spawn(runBackgroundTask(task)); });
    co_return;
  }
  try {
    co_await task();
  } catch (...) {
    // A failed background task is dropped; the others go on.
  }
}

}  // namespace kw

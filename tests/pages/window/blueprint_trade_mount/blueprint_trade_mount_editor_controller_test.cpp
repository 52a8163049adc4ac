#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_editor_controller.h"

#include "blueprint_app/services/mounts/blueprint_mount_binding.h"
#include "common/values/app_constants.h"
#include "foundation/async.h"
#include "common/i18n/translation.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "pages/main/controllers/home_controller.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_choices.h"
#include "pages/window/leverage_platform_service.h"
#include "services/accounts/api_account_service.h"
#include "services/settings/config_service.h"
#include "support/alert_answer_script.h"
#include "support/scoped_locale.h"
#include "trading/chart_window/chart_window_model.h"

namespace kw::test {
namespace {

using Status = BlueprintTradeMountStatus;

const QString kFastPeriod = QStringLiteral("n_trend_ema_fast::period");

// The editor's controller with the mount operations recorded in one list
// with the leverage calls and the questions asked.
class MountOpsEditor : public BlueprintController {
 public:
  MountOpsEditor(BlueprintLiveRuntimeManager& manager, BlueprintTradeMountService& store,
                 BlueprintControllerOptions options, QStringList& calls)
      : BlueprintController(manager, store, std::move(options)), calls_(calls), store_(store) {}

  QCoro::Task<bool> saveTradeMount(BlueprintTradeMount mount) override {
    calls_ << QStringLiteral("save:") + mount.id;
    saved.push_back(mount);
    if (!stores) co_return false;
    auto storing = store_.upsert(std::move(mount));
    co_await std::move(storing);
    co_return true;
  }
  QCoro::Task<bool> startTradeMount(QString id) override {
    calls_ << QStringLiteral("start:") + id;
    if (!starts) {
      auto marking = store_.updateStatus(id, Status::error, startError);
      co_await std::move(marking);
    }
    co_return starts;
  }
  QCoro::Task<void> stopTradeMount(QString id) override {
    calls_ << QStringLiteral("stop:") + id;
    co_return;
  }
  QCoro::Task<void> deleteTradeMount(QString id) override {
    calls_ << QStringLiteral("delete:") + id;
    auto removing = store_.remove(std::move(id));
    co_await std::move(removing);
  }
  QCoro::Task<void> reloadTradeMountBlueprint(QString id) override {
    calls_ << QStringLiteral("reload:") + id;
    if (reloaded) {
      auto storing = store_.upsert(*reloaded);
      co_await std::move(storing);
    }
  }
  QCoro::Task<bool> updateRunningTradeMount(BlueprintTradeMount mount) override {
    calls_ << QStringLiteral("update:") + mount.id;
    if (updates) saved.push_back(mount);
    co_return updates;
  }
  bool isTradeMountRunning(const QString& id) const override { return running.contains(id); }

  bool stores = true;
  bool starts = true;
  bool updates = true;
  QString startError;
  QSet<QString> running;
  std::optional<BlueprintTradeMount> reloaded;
  std::vector<BlueprintTradeMount> saved;

 private:
  QStringList& calls_;
  BlueprintTradeMountService& store_;
};

class TradeMountEditorTest : public BlueprintControllerFixture {
 protected:
  void SetUp() override {
    BlueprintControllerFixture::SetUp();
    ServiceRegistry::instance().reset();
    AppAlertDialog::installPresenter(script);
    script->onShow = [this](const AppAlert& alert) {
      if (alert.type == AppAlertType::caution) calls << QStringLiteral("ask:") + alert.resolvedTitle();
    };
    leverage.service.onCall = [this] { calls << QStringLiteral("leverage"); };
    ServiceRegistry::instance().put(std::make_unique<ApiAccountService>());
    login(QStringLiteral("Binance"));
    auto owned = std::make_unique<MountOpsEditor>(*manager, *store, options(), calls);
    editor = owned.get();
    controller = std::move(owned);
    trend = trendTemplate();
    spotOnly = editorDocument(QStringLiteral("bp_spot"), {},
                              {}, Value::object({{QStringLiteral("projectMarketScope"), QStringLiteral("spot")}}));
    openDocuments({trend, spotOnly});
  }
  void TearDown() override {
    if (mount) mount->close();
    mount.reset();
    BlueprintControllerFixture::TearDown();
    AppConstants::apiAccount().assign({});
    ServiceRegistry::instance().reset();
  }

  void login(const QString& platform) {
    AppConstants::apiAccount().assign({Value::object({{QStringLiteral("id"), 7},
                                                      {QStringLiteral("platform"), platform},
                                                      {QStringLiteral("name"), QStringLiteral("main")},
                                                      {QStringLiteral("isDefault"), 1},
                                                      {QStringLiteral("status"), 1},
                                                      {QStringLiteral("apiKey"), QStringLiteral("key-7")},
                                                      {QStringLiteral("apiSecret"), QStringLiteral("secret-7")}})});
  }

  // The editor as a chart opens it: symbol, market and blueprint given.
  BlueprintTradeMountEditorController& open(BlueprintTradeMountEditorInputs inputs = {}) {
    inputs.controller = editor;
    inputs.onClose = [this] { ++closes; };
    if (inputs.symbol.isEmpty() && !inputs.initialMount) inputs.symbol = QStringLiteral("BTC-USDT");
    if (inputs.blueprintId.isEmpty()) inputs.blueprintId = trend->id();
    if (mount) mount->close();
    mount = std::make_unique<BlueprintTradeMountEditorController>(std::move(inputs));
    mount->setWindowContext(&window);
    return *mount;
  }
  BlueprintTradeMount storedMount(const QString& id, const QString& symbol = QStringLiteral("BTCUSDT")) {
    BlueprintTradeMount m;
    m.id = id;
    m.accountKey = QStringLiteral("Binance:id:7");
    m.accountName = QStringLiteral("main");
    m.accountPlatform = QStringLiteral("Binance");
    m.blueprintId = trend->id();
    m.blueprintName = QStringLiteral("Old");
    m.symbol = symbol;
    m.createdAtMs = 111;
    m.startedAtMs = 222;
    m.lastError = QStringLiteral("earlier");
    return m;
  }
  void keep(const BlueprintTradeMount& m) { awaitSync(store->upsert(m)); }
  void save() { awaitSync(mount->save()); }
  // The save's refusals: errors, and warnings with a title of their own.
  std::vector<const AppAlert*> warnings() const {
    std::vector<const AppAlert*> out;
    for (const AppAlert& alert : script->shown) {
      const bool titled = alert.options.title && !alert.options.title->isEmpty();
      if (alert.type == AppAlertType::error || (alert.type == AppAlertType::warning && titled)) out.push_back(&alert);
    }
    return out;
  }

  ScopedLocale english{kLocaleEnUs};
  std::shared_ptr<AlertAnswerScript> script = std::make_shared<AlertAnswerScript>();
  InstalledLeverageService leverage;
  QStringList calls;
  MountOpsEditor* editor = nullptr;
  BlueprintDocumentPtr trend;
  BlueprintDocumentPtr spotOnly;
  QWidget window;
  std::unique_ptr<BlueprintTradeMountEditorController> mount;
  int closes = 0;
};

TEST_F(TradeMountEditorTest, ANewMountFromAChartStartsFromItsArguments) {
  BlueprintTradeMountEditorController& c =
      open({.marketType = QStringLiteral("FUTURES"), .initialTabIndex = 7});
  const BlueprintTradeMountEditorState& s = c.state();
  EXPECT_EQ(s.symbol, "BTCUSDT");
  EXPECT_TRUE(s.symbolLocked);
  EXPECT_EQ(s.marketType, "futures");
  EXPECT_EQ(s.runtimeMode, "paper");
  EXPECT_TRUE(s.autoTradingEnabled);
  EXPECT_EQ(s.mountId, QStringLiteral("mount_") + QString::number(clock().nowUs()));
  EXPECT_EQ(s.blueprintId, trend->id());
  EXPECT_EQ(s.activeTabIndex, 3);
  EXPECT_EQ(c.leverageInput().text(), "10");
  EXPECT_EQ(c.maxOrderValueInput().text(), "0");
  EXPECT_EQ(c.maxDailyOrdersInput().text(), "0");
  EXPECT_TRUE(s.parameterValues.contains(kFastPeriod));
  EXPECT_FALSE(c.canReload());

  // A spot chart: the spot-only blueprint is not asked for, so the first
  // blueprint allowing spot is chosen, with no leverage.
  BlueprintTradeMountEditorController& spot = open({.marketType = QStringLiteral("spot")});
  EXPECT_EQ(spot.state().marketType, "spot");
  EXPECT_EQ(spot.leverageInput().text(), "1");
}

TEST_F(TradeMountEditorTest, AnExistingMountShowsItsStoredLeverageWithinTheSymbolsMaximum) {
  struct Case {
    const char* key;
    Value stored;
    const char* shown;
  };
  const std::vector<Case> cases{{"leverage", Value(12.6), "13"},
                                {"leverage", Value("12.6"), "10"},
                                {"lever", Value(20), "20"},
                                {"leverage", Value(300), "50"}};
  for (const Case& c : cases) {
    BlueprintTradeMount m = storedMount(QStringLiteral("m1"));
    m.status = Status::running;
    m.riskConfig = Value::object({{QString::fromLatin1(c.key), c.stored},
                                  {QStringLiteral("maxOrderValue"), 250.5},
                                  {QStringLiteral("maxDailyOrders"), 4}});
    m.parameterValues = Value::object({{kFastPeriod, 7}});
    BlueprintTradeMountEditorController& editorState = open({.initialMount = m});
    EXPECT_EQ(editorState.leverageInput().text(), QString::fromLatin1(c.shown)) << c.key << " " << c.shown;
    EXPECT_EQ(editorState.maxOrderValueInput().text(), "250.5");
    EXPECT_EQ(editorState.maxDailyOrdersInput().text(), "4");
    EXPECT_EQ(editorState.state().mountId, "m1");
    EXPECT_FALSE(editorState.state().symbolLocked) << "only the opener's symbol locks it";
    EXPECT_TRUE(editorState.state().autoTradingEnabled);
    EXPECT_EQ(editorState.state().parameterValues.value(kFastPeriod), Value(7));
    EXPECT_TRUE(editorState.canReload());
  }
}

TEST_F(TradeMountEditorTest, HandlersKeepTheLeverageInBoundsAndTheParametersOfTheChosenBlueprint) {
  BlueprintTradeMountEditorController& c = open();
  c.handleLeverageChanged(QStringLiteral("200"));
  EXPECT_EQ(c.leverageInput().text(), "50");
  c.leverageInput().setText(QString());
  c.handleLeverageChanged(QString());
  EXPECT_EQ(c.leverageInput().text(), "") << "a cleared field stays empty";
  c.setLeverageValue(0);
  EXPECT_EQ(c.leverageInput().text(), "1");

  const std::vector<BlueprintProjectParameterOption> options = c.parameters();
  ASSERT_FALSE(options.empty());
  const BlueprintProjectParameterOption& fast = *std::find_if(
      options.begin(), options.end(), [](const BlueprintProjectParameterOption& o) { return o.id() == kFastPeriod; });
  c.setParameterText(fast, QStringLiteral("21"));
  EXPECT_EQ(c.parameterValueFor(fast), BlueprintController::parseParamRawValue(fast.param, QStringLiteral("21")));

  int changes = 0;
  Lifetime watching;
  c.changed().subscribe([&] { ++changes; }, watching);
  c.handleBlueprintChanged(trend->id());
  EXPECT_EQ(c.parameterValueFor(fast), fast.value) << "choosing a blueprint drops the typed values";
  c.setActiveTab(2);
  c.setActiveTab(2);
  EXPECT_EQ(c.state().activeTabIndex, 2);
  EXPECT_EQ(changes, 2);
}

TEST_F(TradeMountEditorTest, APaperSaveStoresTheRecordAndStartsItWithoutTouchingTheExchange) {
  BlueprintTradeMountEditorController& c = open();
  c.maxOrderValueInput().setText(QStringLiteral("1e3"));
  c.maxDailyOrdersInput().setText(QStringLiteral("5.5"));
  c.leverageInput().setText(QString());
  save();

  EXPECT_EQ(calls, (QStringList{"save:" + c.state().mountId, "start:" + c.state().mountId}));
  EXPECT_TRUE(leverage.service.calls.empty()) << "a paper mount sends no leverage";
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(c.leverageInput().text(), "10") << "an empty leverage saves 10 and shows it";
  EXPECT_FALSE(c.state().saving);
  ASSERT_EQ(editor->saved.size(), 1u);
  const BlueprintTradeMount& m = editor->saved.front();
  const qint64 now = clock().nowMs();
  EXPECT_EQ(m.id, c.state().mountId);
  EXPECT_EQ(m.accountKey, "Binance:id:7");
  EXPECT_EQ(m.accountName, "main");
  EXPECT_EQ(m.accountPlatform, "Binance");
  EXPECT_EQ(m.blueprintId, trend->id());
  EXPECT_EQ(m.blueprintName, editor->blueprintDisplayName(*trend));
  EXPECT_EQ(m.blueprintVersion, trend->version());
  EXPECT_EQ(m.blueprintHash, BlueprintMountBinding::blueprintDocumentHash(*trend));
  EXPECT_EQ(m.symbol, "BTCUSDT");
  EXPECT_EQ(m.marketType, BlueprintTradeMountMarketType::futures);
  EXPECT_EQ(m.runtimeMode, BlueprintTradeMountRuntimeMode::paper);
  EXPECT_EQ(m.status, Status::stopped);
  EXPECT_TRUE(m.parameterValues.contains(kFastPeriod));
  EXPECT_EQ(m.riskConfig, Value::object({{QStringLiteral("maxOrderValue"), 1000.0},
                                         {QStringLiteral("maxDailyOrders"), 0},
                                         {QStringLiteral("leverage"), 10},
                                         {QStringLiteral("allowReverse"), false},
                                         {QStringLiteral("liveConfirmed"), false}}));
  EXPECT_EQ(m.createdAtMs, now);
  EXPECT_EQ(m.updatedAtMs, now);
  EXPECT_EQ(m.startedAtMs, std::nullopt);
  EXPECT_EQ(m.stoppedAtMs, std::nullopt);
  EXPECT_EQ(m.lastError, "");
  EXPECT_EQ(m.chartVisualScene, Value::map());
}

TEST_F(TradeMountEditorTest, ALiveSaveAsksFirstThenSetsTheLeverageAndTrades) {
  BlueprintTradeMountEditorController& c = open();
  c.setRuntimeMode(QStringLiteral("live"));
  c.leverageInput().setText(QStringLiteral("20"));

  script->answers = {false};
  save();
  EXPECT_EQ(calls, QStringList{"ask:live_trading"});
  ASSERT_EQ(script->shown.size(), 1u);
  const QString question = script->shown[0].message;
  for (const QString& part : {QStringLiteral("main"), QStringLiteral("BTCUSDT"), editor->blueprintDisplayName(*trend)}) {
    EXPECT_TRUE(question.contains(part)) << question.toStdString();
  }
  EXPECT_FALSE(question.contains(QStringLiteral("key-7")) || question.contains(QStringLiteral("secret-7")));
  EXPECT_EQ(closes, 0) << "cancel keeps the window";
  EXPECT_EQ(c.leverageInput().text(), "20");
  EXPECT_TRUE(editor->saved.empty());

  calls.clear();
  script->answers = {true};
  save();
  const QString id = c.state().mountId;
  EXPECT_EQ(calls, (QStringList{"ask:live_trading", "leverage", "save:" + id, "start:" + id}));
  ASSERT_EQ(leverage.service.calls.size(), 1u);
  EXPECT_EQ(leverage.service.calls[0].key, "key-7");
  EXPECT_EQ(leverage.service.calls[0].secret, "secret-7");
  EXPECT_EQ(leverage.service.calls[0].symbol, "BTCUSDT");
  EXPECT_EQ(leverage.service.calls[0].leverage, 20);
  ASSERT_EQ(editor->saved.size(), 1u);
  EXPECT_TRUE(editor->saved[0].liveConfirmed());
  EXPECT_EQ(closes, 1);

  // Saved again once confirmed: no second question.
  calls.clear();
  open({.initialMount = editor->saved[0]});
  save();
  EXPECT_EQ(calls.first(), "leverage");
  EXPECT_TRUE(editor->saved.back().liveConfirmed());
}

TEST_F(TradeMountEditorTest, OnlyALiveBinanceFuturesMountSendsTheLeverage) {
  struct Case {
    const char* platform;
    const char* market;
    const char* mode;
    bool sends;
  };
  for (const Case& k : {Case{"OKX", "futures", "live", false}, Case{"Bybit", "futures", "live", false},
                        Case{"Binance", "spot", "live", false}, Case{"Binance", "futures", "paper", false},
                        Case{"Binance", "futures", "live", true}}) {
    login(QString::fromLatin1(k.platform));
    leverage.service.calls.clear();
    editor->saved.clear();
    script->answers = {true, true};
    BlueprintTradeMountEditorController& c = open({.marketType = QString::fromLatin1(k.market)});
    c.setRuntimeMode(QString::fromLatin1(k.mode));
    save();
    EXPECT_EQ(leverage.service.calls.size(), k.sends ? 1u : 0u) << k.platform << " " << k.market << " " << k.mode;
    ASSERT_EQ(editor->saved.size(), 1u) << k.platform;
    if (QLatin1String(k.market) == QLatin1String("spot")) {
      EXPECT_EQ(editor->saved[0].riskConfig.value(QStringLiteral("leverage")), Value(1));
    }
  }
}

TEST_F(TradeMountEditorTest, AReplacedMountIsDeletedOnlyAfterTheNewOneIsStored) {
  keep(storedMount(QStringLiteral("x")));
  BlueprintTradeMountEditorController& c = open();
  const QString id = c.state().mountId;

  script->answers = {false};
  save();
  EXPECT_EQ(calls, QStringList{"ask:confirm_action"});
  EXPECT_TRUE(script->shown[0].message.contains(QStringLiteral("Old")));

  // A store that fails deletes nothing and says so.
  calls.clear();
  editor->stores = false;
  script->answers = {true};
  save();
  EXPECT_EQ(calls, (QStringList{"ask:confirm_action", "save:" + id}));
  EXPECT_EQ(warnings().size(), 1u);
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(store->mounts().size(), 1u);

  calls.clear();
  editor->stores = true;
  script->answers = {true};
  save();
  EXPECT_EQ(calls, (QStringList{"ask:confirm_action", "save:" + id, "delete:x", "start:" + id}));
  EXPECT_EQ(closes, 1);

  // Agreed to before the window opened: no question.
  keep(storedMount(QStringLiteral("y")));
  calls.clear();
  open({.preconfirmedReplaceMountId = QStringLiteral(" y ")});
  save();
  EXPECT_FALSE(calls.contains(QStringLiteral("ask:confirm_action")));
  EXPECT_TRUE(calls.contains(QStringLiteral("delete:y")));
}

TEST_F(TradeMountEditorTest, AnEditedMountIsUpdatedInPlaceStartedOrStopped) {
  struct Case {
    const char* name;
    bool running;
    bool autoTrading;
    bool updates;
    QStringList calls;
  };
  const std::vector<Case> cases{
      {"running, updated in place", true, true, true, {"update:m1"}},
      {"running, refused in place", true, true, false, {"update:m1", "save:m1", "start:m1"}},
      {"running, auto trading off", true, false, true, {"save:m1", "stop:m1"}},
      {"stopped, auto trading off", false, false, true, {"save:m1"}},
  };
  for (const Case& k : cases) {
    BlueprintTradeMount m = storedMount(QStringLiteral("m1"));
    m.status = k.running ? Status::running : Status::stopped;
    keep(m);
    editor->running = k.running ? QSet<QString>{QStringLiteral("m1")} : QSet<QString>{};
    editor->updates = k.updates;
    editor->saved.clear();
    calls.clear();
    closes = 0;
    BlueprintTradeMountEditorController& c = open({.initialMount = m});
    c.setAutoTradingEnabled(k.autoTrading);
    save();
    EXPECT_EQ(calls, k.calls) << k.name;
    EXPECT_EQ(closes, 1) << k.name;
    ASSERT_FALSE(editor->saved.empty()) << k.name;
    const BlueprintTradeMount& saved = editor->saved.back();
    EXPECT_EQ(saved.createdAtMs, 111) << k.name;
    EXPECT_EQ(saved.lastError, "earlier") << k.name;
    if (!k.autoTrading) {
      EXPECT_EQ(saved.status, Status::stopped) << k.name;
      EXPECT_EQ(saved.stoppedAtMs, clock().nowMs()) << k.name;
    } else {
      EXPECT_EQ(saved.status, Status::running) << k.name;
    }
  }
}

TEST_F(TradeMountEditorTest, EachRefusalKeepsTheWindowAndTellsWhy) {
  // The start fails: the stored mount's error is shown, the window stays.
  editor->starts = false;
  editor->startError = QStringLiteral(" blueprint gone ");
  BlueprintTradeMountEditorController& failing = open();
  save();
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0]->resolvedTitle(),
            tr(QStringLiteral("blueprint_trade_mount_start_failed_log"),
               {{QStringLiteral("blueprint"), editor->blueprintDisplayName(*trend)},
                {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}}));
  EXPECT_EQ(warnings()[0]->message, "blueprint gone");
  EXPECT_EQ(closes, 0);
  calls.clear();
  save();
  EXPECT_EQ(calls.first(), "save:" + failing.state().mountId) << "saved again under its id, asked nothing";
  editor->starts = true;

  // Binance refuses the leverage: nothing is stored.
  script->shown.clear();
  calls.clear();
  leverage.service.answer = Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), " too high "}});
  script->answers = {true};
  BlueprintTradeMountEditorController& live = open();
  live.setRuntimeMode(QStringLiteral("live"));
  save();
  EXPECT_EQ(calls, (QStringList{"ask:live_trading", "leverage"}));
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0]->resolvedTitle(), "invalid_leverage");
  EXPECT_EQ(warnings()[0]->message, "too high");

  // No account.
  AppConstants::apiAccount().assign({});
  script->shown.clear();
  calls.clear();
  open();
  save();
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0]->resolvedTitle(), "account_exception");
  EXPECT_EQ(warnings()[0]->message, "blueprint_trade_mount_no_available_account");
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_EQ(closes, 0);
}

TEST_F(TradeMountEditorTest, AReloadTakesTheStoredMountEvenWhenTheSymbolWasLocked) {
  BlueprintTradeMount m = storedMount(QStringLiteral("m1"));
  keep(m);
  BlueprintTradeMount changed = m;
  changed.symbol = QStringLiteral("ETHUSDT");
  changed.runtimeMode = BlueprintTradeMountRuntimeMode::live;
  changed.riskConfig = Value::object({{QStringLiteral("lever"), 5}});
  editor->reloaded = changed;
  BlueprintTradeMountEditorController& c =
      open({.initialMount = m, .symbol = QStringLiteral("BTCUSDT"), .initialTabIndex = 2});
  ASSERT_TRUE(c.state().symbolLocked);
  awaitSync(c.reloadMount());
  EXPECT_EQ(calls, QStringList{"reload:m1"});
  EXPECT_EQ(c.state().symbol, "ETHUSDT");
  EXPECT_EQ(c.state().runtimeMode, "live");
  EXPECT_EQ(c.leverageInput().text(), "5");
  EXPECT_TRUE(c.state().symbolLocked);
  EXPECT_EQ(c.state().activeTabIndex, 2);
  EXPECT_EQ(c.state().mountId, "m1");
  EXPECT_FALSE(c.state().reloading);
}

TEST_F(TradeMountEditorTest, ASecondConfirmDuringASaveAndAClosedWindowChangeNothing) {
  BlueprintTradeMountEditorController& c = open();
  c.setRuntimeMode(QStringLiteral("live"));
  // While the question is open: a second confirm and a reload are ignored.
  script->onShow = [&](const AppAlert&) {
    EXPECT_TRUE(c.state().saving);
    EXPECT_FALSE(c.canReload());
    spawn(c.save());
    spawn(c.reloadMount());
  };
  script->answers = {true};
  save();
  EXPECT_EQ(calls, (QStringList{"leverage", "save:" + c.state().mountId, "start:" + c.state().mountId}));
  EXPECT_FALSE(c.state().saving);

  // The window goes while the question is open: nothing more happens.
  calls.clear();
  editor->saved.clear();
  closes = 0;
  time->advance(1);  // a new mount id
  BlueprintTradeMountEditorController& gone = open({.symbol = QStringLiteral("ETHUSDT")});
  gone.setRuntimeMode(QStringLiteral("live"));
  script->onShow = [&](const AppAlert&) { gone.close(); };
  script->answers = {true};
  save();
  EXPECT_TRUE(calls.isEmpty()) << calls.join(u',').toStdString();
  EXPECT_TRUE(editor->saved.empty());
  EXPECT_EQ(closes, 0);
}

TEST_F(TradeMountEditorTest, ChangingTheSymbolKeepsTheBlueprintItsMarketAllowsElseTakesTheActiveOne) {
  ServiceRegistry::instance().put(std::make_unique<ConfigService>());
  auto& home = ServiceRegistry::instance().put(std::make_unique<HomeController>());
  home.chartWindows.assign(
      {std::make_shared<ChartWindowModel>(ChartWindowModelArgs{.symbol = "ETHUSDT", .type = "Futures"}),
       std::make_shared<ChartWindowModel>(ChartWindowModelArgs{.symbol = "BTC-USDT", .type = "Spot"})});
  // From the blueprint tree: no chart given, the first option is taken.
  BlueprintTradeMountEditorController& c = open({.blueprintId = spotOnly->id(), .symbol = QStringLiteral(" ")});
  EXPECT_FALSE(c.state().symbolLocked);
  EXPECT_EQ(c.state().symbol, "BTCUSDT");
  EXPECT_EQ(c.state().marketType, "spot");
  EXPECT_EQ(c.state().blueprintId, spotOnly->id());
  EXPECT_EQ(c.symbolOptionForCurrent(c.availableSymbolOptions())->key(), "BTCUSDT|spot");

  c.leverageInput().setText(QStringLiteral("abc"));
  c.handleSymbolChanged(QStringLiteral("XRPUSDT|futures"));
  EXPECT_EQ(c.state().symbol, "BTCUSDT") << "an unknown option changes nothing";

  c.handleSymbolChanged(QStringLiteral("ETHUSDT|futures"));
  EXPECT_EQ(c.state().symbol, "ETHUSDT");
  EXPECT_EQ(c.state().marketType, "futures");
  EXPECT_EQ(c.state().blueprintId, trend->id()) << "the spot-only blueprint gives way to the active one";
  EXPECT_EQ(c.leverageInput().text(), "10");
  EXPECT_TRUE(c.state().parameterValues.contains(kFastPeriod));

  c.handleSymbolChanged(QStringLiteral("BTCUSDT|spot"));
  EXPECT_EQ(c.state().blueprintId, trend->id()) << "kept: its scope allows spot";
  home.chartWindows.clear();
}

}  // namespace
}  // namespace kw::test

// A spot open order's take-profit and stop-loss edited in the positions
// panel: the checks before anything is shown, Binance's order lists on the
// loopback imitation through the real order service and adapters, Bitget's
// cancel and new placement and the OKX and Bybit routes on recording
// adapters. The panel's callbacks, the mask and the cues are recorded.
#include "trading/use_cases/spot_open_order_tp_sl_modify_use_case.h"

#include "trading/use_cases/order_progress_mask.h"

#include "common/i18n/translation.h"
#include "common/values/app_constants.h"
#include "services/order/modify/order_modify_fixture.h"
#include "services/platform/order_modify_paths.h"
#include "exchanges/bitget/modify/bitget_modify_fixture.h"
#include "services/order/modify/order_trade_line_end_to_end.h"
#include "services/system/audio_service.h"
#include "trading/presentation/home_presentation_bridge_service.h"

#include <QObject>

#include <limits>
#include <map>

namespace kw {
namespace {

using test::BinanceMarket;

// A log as one readable line, for comparisons.
std::string lines(const QStringList& log) { return log.join(QStringLiteral(" | ")).toStdString(); }

QString price(std::optional<double> value) { return value ? QString::number(*value) : QStringLiteral("-"); }

// The cues in the order they were played.
struct CueRecorder : AudioService {
  explicit CueRecorder(QStringList& out) : out_(out) {}
  void playOpenPosition() override { out_ << QStringLiteral("open"); }
  void playClosePosition() override { out_ << QStringLiteral("close"); }
  void playError() override { out_ << QStringLiteral("error"); }
  QStringList& out_;
};

// The board's side of the chart line sync.
class SyncRecordingBoard : public HomeChartPresentation {
 public:
  std::vector<ChartWindowModel*> chartWindows() const override { return {}; }
  QString chartWindowKey(const ChartWindowModel&) const override { return {}; }
  QString activeChartWindowKey() const override { return {}; }
  QCoro::Task<void> refreshChartData(ChartWindowModel&, bool, bool) override { co_return; }
  QCoro::Task<void> resetChartsForMode() override { co_return; }
  void syncPendingSpotOpenOrderTradeLineOverrides(const TradeLineEntity& row, std::optional<double> takeProfitPrice,
                                                  std::optional<double> stopLossPrice) override {
    syncs << OrderRows::text(row.row.value(QStringLiteral("symbol"))) + QStringLiteral(" tp=") +
                 price(takeProfitPrice) + QStringLiteral(" sl=") + price(stopLossPrice);
  }
  QStringList syncs;
};

// The positions panel as the use case sees it: every callback, the mask's
// card and the mask itself written into one log, in order.
class RecordedPanel {
 public:
  explicit RecordedPanel(ConfigService& config) {
    config.fullMaskVisible().changes([this](const bool& shown) { log << (shown ? "mask:on" : "mask:off"); }, lifetime_);
    OrderProgressMask::install([this] {
      log << "card";
      return new QObject(&cards_);
    });
  }
  ~RecordedPanel() {
    OrderProgressMask::install({});
  }
  SpotOpenOrderTpSlModifyPanel panel(std::function<std::optional<OrderAccount>(const QString&)> accounts) {
    SpotOpenOrderTpSlModifyPanel p;
    p.resolveSpotOrderAccountByKey = std::move(accounts);
    p.setPendingSpotOpenOrderTpSl = [this](const Value&, PendingSpotTpSl prices) {
      log << QStringLiteral("pending tp=") + price(prices.takeProfit) + QStringLiteral(" sl=") + price(prices.stopLoss);
    };
    p.clearPendingSpotOpenOrderTpSl = [this](const Value&, PendingSpotTpSlClear clear) {
      log << QStringLiteral("clear tp=%1 sl=%2").arg(clear.takeProfit).arg(clear.stopLoss);
    };
    p.showTpSlModifyErrorDialog = [this](const QString& message) { log << QStringLiteral("alert: ") + message; };
    return p;
  }
  QStringList log;

 private:
  QObject cards_;
  Lifetime lifetime_;
};

// --- Recording adapters: Bitget, OKX, Bybit and the checks ------------------------

const QString kBitget = QStringLiteral("id:3");

class SpotTpSlFakeRoadTest : public ::testing::Test {
 protected:
  SpotTpSlFakeRoadTest() {
    ServiceRegistry::instance().reset();
    test::installLandedModifyPaths(registrations);
    UtilityServiceReaders readers;
    readers.tradePlatformService = [this](const QString& exchange) -> TradePlatformService* {
      auto it = exchanges.find(exchange);
      return it == exchanges.end() ? nullptr : it->second.get();
    };
    UtilityServiceBridge::install(std::move(readers));
    modifyPathRegistrations.installModifyPathsOf({OkxService::platformRegistration()});
    ValueList accounts;
    int id = 1;
    for (const char* name : {"Binance", "OKX", "Bitget", "ByBit"}) {
      const QString platform = QString::fromLatin1(name);
      exchanges[platform] = std::make_unique<test::ListsFakeExchange>(platform);
      accounts.push_back(test::row({{"id", id++},
                                    {"platform", platform},
                                    {"name", platform},
                                    {"apiKey", test::kListsApiKey},
                                    {"apiSecret", test::kListsSecret}}));
    }
    AppConstants::apiAccount().assign(accounts);
    config = &ServiceRegistry::instance().put(std::make_unique<ConfigService>());
    // The exchanges' rules of the market have arrived.
    ValueList rules;
    for (const char* name : {"Bitget", "OKX", "Bybit"})
      rules.push_back(test::row({{"platform", name}, {"symbol", "BTCUSDT"}}));
    config->spotSymbolCatalog().assign(rules);
    ServiceRegistry::instance().put<AudioService>(std::make_unique<CueRecorder>(cues));
    orders = &ServiceRegistry::instance().put(std::make_unique<OrderService>());
    for (const char* name : {"Bitget", "OKX", "ByBit"}) {
      adapters[QString::fromLatin1(name).toUpper()] =
          std::make_shared<test::ModifyRecordingAdapter>(QString::fromLatin1(name), OrderMarketType::spot);
      orders->registerAdapter(adapters[QString::fromLatin1(name).toUpper()], OrderMarketType::spot);
    }
    OrderService::ListHooks hooks;
    hooks.refreshSpotOrdersAfterCancel = [this](const OrderAccount& a) { spotRefreshes << a.accountKey; };
    orders->setListHooks(hooks);
    recorded.emplace(*config);
    // Bybit's own modify paths, as start-up registers them.
    registrations.installModifyPaths(QStringLiteral("ByBit"), ByBitService::platformRegistration().orderModifyPaths);
  }
  ~SpotTpSlFakeRoadTest() override {
    EXPECT_FALSE(diagnostics.joined().contains(test::kListsApiKey));
    EXPECT_FALSE(diagnostics.joined().contains(test::kListsSecret));
    for (const QString& line : log()) EXPECT_FALSE(line.contains(QLatin1String("Exception"))) << line.toStdString();
    recorded.reset();
    ServiceRegistry::instance().reset();
    AppConstants::apiAccount().clear();
    UtilityServiceBridge::reset();
  }

  static std::optional<OrderAccount> accountOf(const QString& key) {
    if (key != kBitget && key != QLatin1String("id:2") && key != QLatin1String("id:4")) return std::nullopt;
    return OrderAccount{
        QStringLiteral("Bitget"), SecretText(test::kListsApiKey), SecretText(test::kListsSecret), {}, key};
  }
  bool execute(SpotOpenOrderTpSlModifyIntent intent,
               std::optional<SpotOpenOrderTpSlModifyPanel> custom = std::nullopt) {
    SpotOpenOrderTpSlModifyPanel p = custom ? *custom : panel();
    return test::awaitSync(SpotOpenOrderTpSlModifyUseCase::execute(std::move(intent), std::move(p)));
  }
  SpotOpenOrderTpSlModifyPanel panel() { return recorded->panel(accountOf); }
  QStringList& log() { return recorded->log; }
  test::ModifyRecordingAdapter& adapter(const char* platform) { return *adapters.at(QString::fromLatin1(platform)); }
  size_t sent() const {
    size_t n = 0;
    for (const auto& [name, a] : adapters) n += a->cancels.size() + a->submits.size();
    return n;
  }

  // A Bitget limit buy of 2 at 100, 0.5 filled, TP 110 and SL 90.
  static Value bitgetLimit(std::initializer_list<std::pair<QString, Value>> changes = {}) {
    Value out = test::row({{"platform", "Bitget"},
                           {"accountKey", kBitget},
                           {"symbol", "btcusdt"},
                           {"side", "buy"},
                           {"orderId", "bg-1"},
                           {"price", "100"},
                           {"qty", 2},
                           {"executedQty", "0.5"},
                           {"takeProfitPrice", 110},
                           {"stopLossPrice", "90"}});
    for (const auto& [key, value] : changes) out.insert(key, value);
    return out;
  }

  ScopedManualTime time;
  test::ScopedLocale locale{kLocaleEnUs};
  CapturedDiagnostics diagnostics;
  test::ScopedRegistrations registrations;
  std::map<QString, std::unique_ptr<test::ListsFakeExchange>> exchanges;
  test::ScopedRegistrations modifyPathRegistrations;
  ConfigService* config = nullptr;
  OrderService* orders = nullptr;
  std::map<QString, std::shared_ptr<test::ModifyRecordingAdapter>> adapters;
  QStringList cues;
  QStringList spotRefreshes;
  std::optional<RecordedPanel> recorded;
};

QString trText(const char* key, std::initializer_list<std::pair<const char*, const char*>> args = {}) {
  TranslationParams values;
  for (const auto& [name, value] : args) values.emplace_back(QString::fromLatin1(name), QString::fromUtf8(value));
  return tr(QString::fromLatin1(key), values);
}

SpotOpenOrderTpSlModifyIntent edit(Value row, std::optional<double> tp, std::optional<double> sl, bool clearTp = false,
                                   bool clearSl = false) {
  return SpotOpenOrderTpSlModifyIntent{std::move(row), tp, sl, clearTp, clearSl};
}

const QStringList kMaskOnly{"card", "mask:on", "mask:off"};

// Every check answers before the mask: nothing shown but the alert, nothing
// sent, no cue (the alert plays its own).
TEST_F(SpotTpSlFakeRoadTest, ChecksAnswerBeforeAnythingIsShownOrSent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    SpotOpenOrderTpSlModifyIntent intent;
    bool answer;
    QString alert;  // empty: none
  } cases[] = {
      {"an exchange without spot TP/SL edits", edit(bitgetLimit({{"platform", "HTX"}}), 120, {}), false,
       trText("spot_open_order_tpsl_modify_unsupported", {{"platform", "HTX"}})},
      {"an unknown exchange", edit(bitgetLimit({{"platform", "Kraken"}}), 120, {}), false,
       trText("current_platform_spot_open_order_tpsl_modify_unsupported")},
      {"a Bitget trigger order is not edited inline", edit(bitgetLimit({{"triggerPrice", 95}}), 120, {}), false,
       trText("spot_open_order_tpsl_modify_unsupported", {{"platform", "Bitget"}})},
      {"clearing a take profit that is not set", edit(bitgetLimit({{"takeProfitPrice", 0}}), {}, {}, true), true, {}},
      {"a price within the tolerance", edit(bitgetLimit(), 110 + 5e-9, 90), true, {}},
      {"a price that is no number changes nothing", edit(bitgetLimit(), nan, {}), true, {}},
      {"an unchanged edit of a row without account", edit(bitgetLimit({{"accountKey", " "}}), 110, {}), true, {}},
      {"no account key", edit(bitgetLimit({{"accountKey", ""}}), 120, {}), false,
       trText("missing_account_symbol_or_side_cannot_modify_tpsl")},
      {"no symbol", edit(bitgetLimit({{"symbol", " "}}), 120, {}), false,
       trText("missing_account_symbol_or_side_cannot_modify_tpsl")},
      {"a side that is neither buy nor sell", edit(bitgetLimit({{"side", "LONG"}}), 120, {}), false,
       trText("missing_account_symbol_or_side_cannot_modify_tpsl")},
      {"no account for the key", edit(bitgetLimit({{"accountKey", "id:9"}}), 120, {}), false,
       trText("account_not_found_cannot_modify_tpsl")},
      {"nothing to place again", edit(bitgetLimit({{"qty", 0}, {"executedQty", 0}}), 120, {}), false,
       trText("invalid_remaining_qty_cannot_modify_tpsl")},
      {"filled in full", edit(bitgetLimit({{"qty", 2}, {"executedQty", 2}}), 120, {}), false,
       trText("order_filled_nothing_to_place_again")},
      {"a take profit below zero", edit(bitgetLimit(), -5, {}), false, trText("invalid_take_profit_price")},
      {"an endless stop loss", edit(bitgetLimit(), {}, inf), false, trText("invalid_stop_loss_price")},
  };
  for (const auto& c : cases) {
    log().clear();
    EXPECT_EQ(execute(c.intent), c.answer) << c.name;
    EXPECT_EQ(lines(log()), lines(c.alert.isEmpty() ? QStringList{} : QStringList{QStringLiteral("alert: ") + c.alert}))
        << c.name;
    EXPECT_EQ(sent(), 0u) << c.name;
    EXPECT_TRUE(cues.isEmpty()) << c.name;
  }
}

TEST(SpotTpSlPanelReadersTest, RemainingQuantityAndKindForThePlacement) {
  const struct {
    Value row;
    double remaining;
    OrderTypeKind kind;
  } cases[] = {
      {test::row({{"qty", "2"}, {"executedQty", "0.5"}, {"price", "100"}}), 1.5, OrderTypeKind::limit},
      {test::row({{"qty", 2}, {"filledQty", 0.25}}), 1.75, OrderTypeKind::market},
      {test::row({{"qty", 2}, {"executedQty", 2}, {"price", 1}, {"stopPrice", 3}}), 0, OrderTypeKind::limitStopLoss},
      {test::row({{"qty", "x"}, {"triggerPrice", "3"}}), 0, OrderTypeKind::marketStopLoss},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(SpotOpenOrderTpSlModifyPanel::defaultRemainingQty(c.row), c.remaining)
        << c.row.debugString().toStdString();
    EXPECT_EQ(SpotOpenOrderTpSlModifyPanel::defaultOrderTypeKindForModify(c.row), c.kind)
        << c.row.debugString().toStdString();
  }
}

// Any Bitget edit but a TP/SL set or moved on a plain limit order cancels
// the order and places what is left of it again with the new legs attached;
// no pending values meanwhile.
TEST_F(SpotTpSlFakeRoadTest, BitgetCancelsAndPlacesTheRestAgainWithTheNewLegs) {
  const struct {
    const char* name;
    SpotOpenOrderTpSlModifyIntent intent;
    OrderTypeKind type;
    OrderSide side;
    std::optional<double> price;
    std::optional<double> trigger;
    std::optional<double> tp;
    std::optional<double> sl;
  } cases[] = {
      {"a limit order's take profit cleared",
       edit(bitgetLimit(), {}, {}, true),
       OrderTypeKind::limit,
       OrderSide::buy,
       100,
       {},
       {},
       90},
      {"both legs cleared",
       edit(bitgetLimit(), {}, {}, true, true),
       OrderTypeKind::limit,
       OrderSide::buy,
       100,
       {},
       {},
       {}},
      {"a stop loss cleared while the take profit moves",
       edit(bitgetLimit(), 130, {}, false, true),
       OrderTypeKind::limit,
       OrderSide::buy,
       100,
       {},
       130,
       {}},
      {"a trigger sell at market",
       edit(bitgetLimit(
                {{"side", "sell"}, {"price", 0}, {"triggerPrice", 95}, {"takeProfitPrice", 80}, {"stopLossPrice", 0}}),
            85, {}),
       OrderTypeKind::marketStopLoss,
       OrderSide::sell,
       {},
       95,
       85,
       {}},
      {"a plan order's stop loss moved",
       edit(bitgetLimit({{"isPlan", true}}), {}, 92),
       OrderTypeKind::limit,
       OrderSide::buy,
       100,
       {},
       110,
       92},
  };
  for (const auto& c : cases) {
    log().clear();
    cues.clear();
    adapter("BITGET").cancels.clear();
    adapter("BITGET").submits.clear();
    SpotOpenOrderTpSlModifyPanel p = panel();
    p.canModifySpotOpenOrderTpSl = [](const Value&) { return true; };  // the panel lets trigger and plan orders through
    ASSERT_TRUE(execute(c.intent, p)) << c.name << ": " << log().join(" | ").toStdString();
    EXPECT_EQ(lines(log()), lines(kMaskOnly)) << c.name;
    EXPECT_EQ(lines(cues), lines(QStringList{"open"})) << c.name;
    ASSERT_EQ(adapter("BITGET").cancels.size(), 1u) << c.name;
    EXPECT_EQ(OrderRows::text(adapter("BITGET").cancels.front().value("orderId")), QStringLiteral("bg-1")) << c.name;
    ASSERT_EQ(adapter("BITGET").submits.size(), 1u) << c.name;
    const OrderRequest& placed = adapter("BITGET").submits.front();
    EXPECT_EQ(placed.symbol, QStringLiteral("BTCUSDT")) << c.name;
    EXPECT_EQ(placed.marketType, OrderMarketType::spot) << c.name;
    EXPECT_EQ(placed.type, c.type) << c.name;
    EXPECT_EQ(placed.side, c.side) << c.name;
    EXPECT_DOUBLE_EQ(placed.quantity, 1.5) << c.name << ": what is left, not the whole order";
    EXPECT_EQ(placed.quantityUnit, OrderQuantityUnit::base) << c.name;
    EXPECT_EQ(placed.price, c.price) << c.name;
    EXPECT_EQ(placed.triggerPrice, c.trigger) << c.name;
    EXPECT_EQ(placed.timeInForce, std::optional<QString>("GTC")) << c.name;
    EXPECT_FALSE(placed.reduceOnly.has_value()) << c.name;
    EXPECT_FALSE(placed.clientOrderId.has_value()) << c.name;
    EXPECT_EQ(placed.attachedTpSlPrice(true), c.tp) << c.name;
    EXPECT_EQ(placed.attachedTpSlPrice(false), c.sl) << c.name;
    EXPECT_FALSE(config->fullMaskVisible().current()) << c.name;
  }
}

// What would refuse the new order is asked before the cancel: the order is
// never lost to a leg on the wrong side or a second change running.
TEST_F(SpotTpSlFakeRoadTest, BitgetRefusesBeforeTheCancelWhatTheNewOrderCouldNotCarry) {
  std::optional<OrderMoveGuard::Ticket> held;
  const struct {
    const char* name;
    SpotOpenOrderTpSlModifyIntent intent;
    bool busy;
    QString alert;
  } cases[] = {
      {"a buy's take profit below its price", edit(bitgetLimit(), 95, {}, false, true), false,
       trText("platform_spot_take_profit_price_must_be_above_order_price",
              {{"platform", "Bitget"}, {"price", "100.0"}})},
      {"a buy's kept stop loss above its price", edit(bitgetLimit({{"stopLossPrice", 101}}), {}, {}, true), false,
       trText("platform_spot_stop_loss_price_must_be_below_order_price", {{"platform", "Bitget"}, {"price", "100.0"}})},
      {"a sell's stop loss below its price",
       edit(bitgetLimit({{"side", "SELL"}, {"takeProfitPrice", 90}, {"stopLossPrice", 0}}), {}, 99, true), false,
       trText("platform_spot_stop_loss_price_must_be_above_order_price", {{"platform", "Bitget"}, {"price", "100.0"}})},
      {"another change of the order runs", edit(bitgetLimit(), {}, {}, true), true,
       trText("trade_line_move_in_progress")},
      // Placed again, a market order would fill at once without its legs.
      {"a market order", edit(bitgetLimit({{"price", 0}}), 130, {}), false,
       trText("spot_market_order_tpsl_resubmit_unsupported")},
  };
  for (const auto& c : cases) {
    log().clear();
    cues.clear();
    held.reset();
    if (c.busy) held = orders->moveGuard().tryBegin(OrderMoveGuard::keysOf(kBitget, bitgetLimit()));
    EXPECT_FALSE(execute(c.intent)) << c.name;
    EXPECT_EQ(lines(log()), lines(kMaskOnly + QStringList{QStringLiteral("alert: ") + c.alert})) << c.name;
    EXPECT_EQ(lines(cues), lines(QStringList{"error"})) << c.name;
    EXPECT_EQ(sent(), 0u) << c.name;
  }
}

// A new order refused after the cancel: the alert says the order was
// removed and not placed again, the lists refresh, and nothing is resent.
TEST_F(SpotTpSlFakeRoadTest, BitgetReplacementRefusedAfterTheCancelSaysWhatWasRemoved) {
  adapter("BITGET").submitAnswer =
      OrderResult::fail(QStringLiteral("price out of band"), QStringLiteral("Bitget"), "40808");
  EXPECT_FALSE(execute(edit(bitgetLimit(), {}, {}, true)));
  EXPECT_EQ(lines(log()),
            lines(kMaskOnly + QStringList{QStringLiteral("alert: ") + trText("order_cancelled_not_replaced_reason",
                                                                             {{"reason", "price out of band"}})}));
  EXPECT_EQ(lines(cues), lines(QStringList{"error"}));
  EXPECT_EQ(adapter("BITGET").cancels.size(), 1u);
  EXPECT_EQ(adapter("BITGET").submits.size(), 1u);
  EXPECT_EQ(lines(spotRefreshes), lines(QStringList{kBitget}));
}

// The same refusal in Chinese: the alert is the translated text, with the
// exchange's reason as it came.
TEST_F(SpotTpSlFakeRoadTest, TheRemovedOrderIsReportedInTheCurrentLanguage) {
  test::ScopedLocale chinese{kLocaleZhCn};
  adapter("BITGET").submitAnswer =
      OrderResult::fail(QStringLiteral("price out of band"), QStringLiteral("Bitget"), "40808");
  EXPECT_FALSE(execute(edit(bitgetLimit(), {}, {}, true)));
  EXPECT_EQ(log().value(3).toStdString(), "alert: 原订单已撤销，但未能重新下单：price out of band");
}

// A refused cancel is the exchange's word: the order stays and nothing is
// placed, whatever our list shows.
TEST_F(SpotTpSlFakeRoadTest, BitgetCancelRefusedPlacesNothing) {
  adapter("BITGET").cancelAnswer = Value::object(
      {{QStringLiteral("success"), false}, {QStringLiteral("message"), QStringLiteral("order is filling")}});
  EXPECT_FALSE(execute(edit(bitgetLimit(), {}, {}, true)));
  ASSERT_EQ(log().size(), 4);
  EXPECT_EQ(lines(log().mid(0, 3)), lines(kMaskOnly));
  EXPECT_TRUE(log().at(3).contains(QLatin1String("order is filling"))) << log().at(3).toStdString();
  EXPECT_EQ(lines(cues), lines(QStringList{"error"}));
  EXPECT_EQ(adapter("BITGET").cancels.size(), 1u);
  EXPECT_TRUE(adapter("BITGET").submits.empty());
}

// A change that cannot be carried out: pending values shown and taken
// back, the alert says why, nothing is sent. Bybit's own operation answers
// for itself.
TEST_F(SpotTpSlFakeRoadTest, OperationsNotYetAvailableTakeBackTheirPendingValues) {
  const struct {
    const char* name;
    SpotOpenOrderTpSlModifyIntent intent;
    QStringList pending;
    const char* platform;
    const char* alertKey = "spot_open_order_tpsl_modify_unavailable";
  } cases[] = {
      // Bitget's own replacement is reached; it needs Bitget's spot adapter,
      // which the recording one is not.
      {"a Bitget limit order's take profit moved",
       edit(bitgetLimit(), 115, {}),
       {"pending tp=115 sl=-", "clear tp=1 sl=0"},
       "Bitget",
       "platform_spot_adapter_unavailable"},
  };
  for (const auto& c : cases) {
    log().clear();
    cues.clear();
    EXPECT_FALSE(execute(c.intent)) << c.name;
    QStringList expected{"card", "mask:on"};
    expected << c.pending << "mask:off"
             << QStringLiteral("alert: ") + trText(c.alertKey, {{"platform", c.platform}});
    EXPECT_EQ(lines(log()), lines(expected)) << c.name;
    EXPECT_EQ(lines(cues), lines(QStringList{"error"})) << c.name;
    EXPECT_EQ(sent(), 0u) << c.name;
  }

  // Bybit's own operation is reached: here without the Bybit service, its
  // amend fails, the pending values are taken back and nothing is sent.
  log().clear();
  cues.clear();
  EXPECT_FALSE(execute(edit(bitgetLimit({{"platform", "Bybit"}, {"accountKey", "id:4"}}), {}, 80, true)));
  EXPECT_EQ(lines(log()), lines(QStringList{"card", "mask:on", "pending tp=0 sl=80", "clear tp=1 sl=1", "mask:off",
                                            "alert: ByBit service type mismatch"}));
  EXPECT_EQ(sent(), 0u);
}

// OKX's own operation: a limit order without attached legs is cancelled
// and placed again with the new stop loss attached.
TEST_F(SpotTpSlFakeRoadTest, AnOkxEditReachesTheOrderService) {
  log().clear();
  cues.clear();
  EXPECT_TRUE(execute(edit(bitgetLimit({{"platform", "OKX"}, {"accountKey", "id:2"}}), {}, 85)));
  EXPECT_EQ(lines(log()), lines(QStringList{"card", "mask:on", "pending tp=- sl=85", "mask:off"}));
  EXPECT_EQ(lines(cues), lines(QStringList{"open"}));
  EXPECT_EQ(sent(), 2u);
}

// A venue the terminal does not know, registered with paths that make the
// panel's change: the edit reaches them whole, nothing else is sent.
class PanelRecordingPaths final : public OrderModifyPaths {
 public:
  explicit PanelRecordingPaths(std::vector<SpotTpSlPanelEdit>& edits) : edits_(edits) {}
  bool offersSpotPanelTpSl() const override { return true; }
  QCoro::Task<OrderResult> changeSpotTpSlFromPanel(SpotTpSlPanelEdit edit) override {
    edits_.push_back(edit);
    co_return OrderResult::ok(edit.platform, Value::map(), QStringLiteral("fake-panel-tpsl"));
  }

 private:
  std::vector<SpotTpSlPanelEdit>& edits_;
};

TEST_F(SpotTpSlFakeRoadTest, AnExchangeOfferingThePanelsChangeThroughItsRegistrationTakesTheEdit) {
  std::vector<SpotTpSlPanelEdit> edits;
  registrations.installModifyPaths(QStringLiteral("Kraken"), [&edits](OrderModifyPort&) {
    return std::make_unique<PanelRecordingPaths>(edits);
  });
  config->spotSymbolCatalog().assign({test::row({{"platform", "Kraken"}, {"symbol", "BTCUSDT"}})});
  SpotOpenOrderTpSlModifyPanel p = panel();
  p.canModifySpotOpenOrderTpSl = [](const Value&) { return true; };
  log().clear();
  EXPECT_TRUE(execute(edit(bitgetLimit({{"platform", "Kraken"}}), 125, {}, false, true), p));
  ASSERT_EQ(edits.size(), 1u);
  const SpotTpSlPanelEdit& e = edits.front();
  EXPECT_EQ(e.platform, QStringLiteral("Kraken"));
  EXPECT_EQ(e.accountKey, kBitget);
  EXPECT_EQ(e.symbol, QStringLiteral("BTCUSDT"));
  EXPECT_EQ(e.side, QStringLiteral("BUY"));
  EXPECT_EQ(e.kind, OrderTypeKind::limit);
  EXPECT_EQ(e.price, 100);
  EXPECT_EQ(e.remaining, 1.5);
  EXPECT_EQ(e.takeProfit, 125);
  EXPECT_EQ(e.stopLoss, 0);
  EXPECT_TRUE(e.takeProfitChanged && e.stopLossChanged && e.clearStopLoss && !e.clearTakeProfit);
  EXPECT_EQ(lines(log()), lines(QStringList{"card", "mask:on", "pending tp=125 sl=0", "mask:off"}));
  EXPECT_EQ(lines(cues), lines(QStringList{"open"}));
  EXPECT_EQ(sent(), 0u);
}

// Until the exchange's rules of the market arrive a cell edit sends
// nothing: Bitget's would cancel the order before its replacement is refused.
TEST_F(SpotTpSlFakeRoadTest, AnEditBeforeTheSymbolRulesArriveSendsNothingAndSaysSo) {
  config->spotSymbolCatalog().assign({test::row({{"platform", "OKX"}, {"symbol", "BTC-USDT"}})});
  for (const char* platform : {"Bitget", "Bybit"}) {
    SCOPED_TRACE(platform);
    log().clear();
    const QString key = QString::fromLatin1(platform) == QLatin1String("Bitget") ? kBitget : QStringLiteral("id:4");
    EXPECT_FALSE(execute(edit(bitgetLimit({{"platform", platform}, {"accountKey", key}}), 120, {})));
    EXPECT_EQ(lines(log()), lines(QStringList{
                                QStringLiteral("alert: ") + tr(QStringLiteral("symbol_rules_not_arrived_nothing_sent"),
                                              {{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                               {QStringLiteral("platform"), QString::fromLatin1(platform)}})}));
    EXPECT_EQ(sent(), 0u);
  }
}

// A failure of the panel's own failure handling goes on to the caller,
// with the mask taken down.
TEST_F(SpotTpSlFakeRoadTest, TheMaskComesDownWhenTheFailureHandlingFails) {
  SpotOpenOrderTpSlModifyPanel p = panel();
  p.clearPendingSpotOpenOrderTpSl = [](const Value&, PendingSpotTpSlClear) {
    throw Error(QStringLiteral("the panel is gone"));
  };
  EXPECT_THROW(execute(edit(bitgetLimit({{"platform", "Bybit"}, {"accountKey", "id:4"}}), 120, {}), p), Error);
  EXPECT_FALSE(config->fullMaskVisible().current());
  EXPECT_EQ(lines(log()), lines(QStringList{"card", "mask:on", "pending tp=120 sl=-", "mask:off"}));
}

// --- Binance: the real order service, adapters and the loopback imitation ---------

class BinanceSpotTpSlEditTest : public test::TradeLineEndToEndTest {
 protected:
  void SetUp() override {
    test::TradeLineEndToEndTest::SetUp();
    ServiceRegistry::instance().put<AudioService>(std::make_unique<CueRecorder>(cues));
    ServiceRegistry::instance()
        .put(std::make_unique<HomePresentationBridgeService>())
        .registerChartPresentation(board, boardLifetime);
    recorded.emplace(*config);
  }
  void TearDown() override {
    for (const QString& line : recorded->log)
      EXPECT_FALSE(line.contains(QLatin1String("Exception"))) << line.toStdString();
    for (const QString& line : recorded->log) expectNoSecret(line);
    recorded.reset();
    test::TradeLineEndToEndTest::TearDown();
  }

  // A buy of 1 at 100 with its take profit at 120 and stop loss at 90, as
  // the lists show it.
  Value placeOtoco() {
    place(BinanceMarket::Spot, QStringLiteral("orderList.place.otoco"),
          {{"symbol", "BTCUSDT"},
           {"listClientOrderId", "edit_list"},
           {"workingType", "LIMIT"},
           {"workingSide", "BUY"},
           {"workingPrice", "100"},
           {"workingQuantity", "1"},
           {"workingTimeInForce", "GTC"},
           {"workingClientOrderId", "edit_main"},
           {"pendingSide", "SELL"},
           {"pendingQuantity", "1"},
           {"pendingAboveType", "TAKE_PROFIT"},
           {"pendingAboveStopPrice", "120"},
           {"pendingAboveClientOrderId", "edit_tp"},
           {"pendingBelowType", "STOP_LOSS"},
           {"pendingBelowStopPrice", "90"},
           {"pendingBelowClientOrderId", "edit_sl"}});
    refresh(false);
    EXPECT_EQ(service->spotOpenOrders.size(), 1u);
    return service->spotOpenOrders.size() == 1 ? service->spotOpenOrders.at(0) : Value::map();
  }
  // The open spot orders on the exchange: type and its price or trigger.
  QStringList book() const {
    QStringList out;
    for (const test::BinanceOrder& order : openOnExchange(BinanceMarket::Spot)) {
      out << order.type + QLatin1Char(' ') + (order.stopPrice.toDouble() > 0 ? order.stopPrice : order.price);
    }
    out.sort();
    return out;
  }
  SpotOpenOrderTpSlModifyPanel panel() {
    return recorded->panel([this](const QString& key) -> std::optional<OrderAccount> {
      if (key != test::kMoveAccount) return std::nullopt;
      return account();
    });
  }
  bool execute(SpotOpenOrderTpSlModifyIntent intent,
               std::optional<SpotOpenOrderTpSlModifyPanel> custom = std::nullopt) {
    SpotOpenOrderTpSlModifyPanel p = custom ? *custom : panel();
    return run(SpotOpenOrderTpSlModifyUseCase::execute(std::move(intent), std::move(p)));
  }
  QStringList& log() { return recorded->log; }

  QStringList cues;
  SyncRecordingBoard board;
  Lifetime boardLifetime;
  std::optional<RecordedPanel> recorded;
};

TEST_F(BinanceSpotTpSlEditTest, AnOrderListsTakeProfitMovesWithTheStopLossKept) {
  const Value row = placeOtoco();
  ASSERT_TRUE(execute(edit(row, 125, {}))) << log().join(" | ").toStdString();
  EXPECT_EQ(lines(log()), lines((QStringList{"card", "mask:on", "pending tp=125 sl=-", "mask:off"})));
  EXPECT_EQ(lines(board.syncs), lines(QStringList{"BTCUSDT tp=125 sl=-"}));
  EXPECT_EQ(cues.value(0), QStringLiteral("open"));
  EXPECT_FALSE(cues.contains("error"));
  EXPECT_EQ(callsTo("DELETE", QStringLiteral("/api/v3/orderList")), 1);
  EXPECT_EQ(lines(book()), lines((QStringList{"LIMIT 100", "STOP_LOSS 90", "TAKE_PROFIT 125"})));
}

TEST_F(BinanceSpotTpSlEditTest, ClearingTheStopLossLeavesTheTakeProfitAlone) {
  const Value row = placeOtoco();
  ASSERT_TRUE(execute(edit(row, {}, {}, false, true))) << log().join(" | ").toStdString();
  EXPECT_EQ(lines(log()), lines((QStringList{"card", "mask:on", "pending tp=- sl=0", "mask:off"})));
  EXPECT_EQ(lines(board.syncs), lines(QStringList{"BTCUSDT tp=- sl=0"}));
  EXPECT_EQ(callsTo("POST", QStringLiteral("/api/v3/orderList/oto")), 1);
  EXPECT_EQ(lines(book()), lines((QStringList{"LIMIT 100", "TAKE_PROFIT 120"})));
}

// A second edit of the order while the first one waits on the exchange is
// refused at once; the first one ends as asked, with one new list.
TEST_F(BinanceSpotTpSlEditTest, ASecondEditWhileTheFirstRunsIsRefused) {
  const Value row = placeOtoco();
  QCoro::Task<bool> first = SpotOpenOrderTpSlModifyUseCase::execute(edit(row, 125, {}), panel());
  EXPECT_FALSE(execute(edit(row, 130, {})));
  EXPECT_TRUE(log().contains(QStringLiteral("alert: ") + trText("trade_line_move_in_progress"))) << lines(log());
  EXPECT_TRUE(run(std::move(first))) << lines(log());
  EXPECT_EQ(callsTo("DELETE", QStringLiteral("/api/v3/orderList")), 1);
  EXPECT_EQ(
      framesOf(QStringLiteral("orderList.place.otoco")) + callsTo("POST", QStringLiteral("/api/v3/orderList/otoco")),
      1);
  EXPECT_EQ(lines(book()), lines((QStringList{"LIMIT 100", "STOP_LOSS 90", "TAKE_PROFIT 125"})));
  EXPECT_EQ(lines(board.syncs), lines(QStringList{"BTCUSDT tp=125 sl=-"}));
}

// The exchange refuses the new list after the old one is cancelled: the
// pending values go, the alert says what was removed, and no second list
// is tried.
TEST_F(BinanceSpotTpSlEditTest, ARefusedNewListAfterTheCancelIsReportedAndNotRetried) {
  const Value row = placeOtoco();
  binance.refuseNextAction(BinanceMarket::Spot, QStringLiteral("orderList.place.otoco"), -2010,
                           QStringLiteral("Order would immediately trigger."));
  EXPECT_FALSE(execute(edit(row, 125, 95)));
  ASSERT_EQ(log().size(), 6) << log().join(" | ").toStdString();
  EXPECT_EQ(lines(log().mid(0, 5)),
            lines((QStringList{"card", "mask:on", "pending tp=125 sl=95", "clear tp=1 sl=1", "mask:off"})));
  EXPECT_TRUE(log().at(5).startsWith(QStringLiteral("alert: ") +
                                     trText("order_cancelled_not_replaced_reason", {{"reason", ""}})))
      << log().at(5).toStdString();
  EXPECT_TRUE(board.syncs.isEmpty());
  EXPECT_TRUE(cues.contains("error"));
  EXPECT_FALSE(cues.contains("open"));
  EXPECT_EQ(callsTo("DELETE", QStringLiteral("/api/v3/orderList")), 1);
  EXPECT_EQ(
      framesOf(QStringLiteral("orderList.place.otoco")) + callsTo("POST", QStringLiteral("/api/v3/orderList/otoco")),
      1);
  EXPECT_TRUE(book().isEmpty());
}

// A plain limit order has no order list to carry legs: the panel's rule
// refuses it at once; a panel that lets it through gets the order
// service's refusal, its pending values taken back, and nothing changes.
TEST_F(BinanceSpotTpSlEditTest, APlainLimitOrderGetsNoLegsAndLosesNothing) {
  placeSpotLimit(QStringLiteral("plain_1"));
  refresh(false);
  ASSERT_EQ(service->spotOpenOrders.size(), 1u);
  const Value row = service->spotOpenOrders.at(0);
  const int before = orderChangingCalls();

  EXPECT_FALSE(execute(edit(row, 120, 80)));
  EXPECT_EQ(lines(log()),
            lines(QStringList{QStringLiteral("alert: ") +
                              trText("spot_open_order_tpsl_modify_unsupported", {{"platform", "Binance"}})}));

  log().clear();
  SpotOpenOrderTpSlModifyPanel lenient = panel();
  lenient.canModifySpotOpenOrderTpSl = [](const Value&) { return true; };
  EXPECT_FALSE(execute(edit(row, 120, 80), lenient));
  EXPECT_EQ(lines(log()), lines((QStringList{"card", "mask:on", "pending tp=120 sl=80", "clear tp=1 sl=1", "mask:off",
                                             QStringLiteral("alert: ") + trText("not_found_modifiable_tp_sl_order")})));
  EXPECT_EQ(lines(cues), lines(QStringList{"error"}));
  EXPECT_EQ(orderChangingCalls(), before);
  EXPECT_EQ(lines(book()), lines(QStringList{"LIMIT 100"}));
}

// --- Bitget: the real order service, adapters and the loopback imitation ----------

class BitgetSpotTpSlEditTest : public test::TradeLineBitgetTest {
 protected:
  void SetUp() override {
    test::TradeLineBitgetTest::SetUp();
    ServiceRegistry::instance().put<AudioService>(std::make_unique<CueRecorder>(cues));
    recorded.emplace(*config);
  }
  void TearDown() override {
    for (const QString& line : recorded->log) expectNoSecret(line);
    recorded.reset();
    test::TradeLineBitgetTest::TearDown();
  }
  bool execute(SpotOpenOrderTpSlModifyIntent intent) {
    SpotOpenOrderTpSlModifyPanel p = recorded->panel([this](const QString& key) -> std::optional<OrderAccount> {
      if (key != test::kBitgetMoveAccount) return std::nullopt;
      return account();
    });
    return run(SpotOpenOrderTpSlModifyUseCase::execute(std::move(intent), std::move(p)));
  }

  QStringList cues;
  std::optional<RecordedPanel> recorded;
};

TEST_F(BitgetSpotTpSlEditTest, ALimitOrdersTakeProfitIsReplacedOnTheExchange) {
  const QString id = rest(test::BitgetOrderKind::Spot, {{"orderType", "limit"}, {"side", "buy"}, {"force", "gtc"},
                                                        {"price", "60000"}, {"size", "0.01"}, {"clientOid", "kw-panel"},
                                                        {"presetTakeProfitPrice", "65000"},
                                                        {"presetStopLossPrice", "55000"}});
  refresh(false);
  ASSERT_TRUE(execute(edit(rowOf(false, id), 66000, {}))) << recorded->log.join(" | ").toStdString();
  EXPECT_EQ(lines(recorded->log), lines((QStringList{"card", "mask:on", "pending tp=66000 sl=-", "mask:off"})));
  EXPECT_EQ(cues.value(0), QStringLiteral("open"));
  EXPECT_EQ(callsTo(kSpotReplace), 1);
  // One order on the exchange: the replacement with the new leg and the
  // stop loss kept.
  ASSERT_EQ(openOnExchange(test::BitgetOrderKind::Spot), 1);
  for (const test::BitgetOrder& order : book().orders(test::kBitgetMoveKey, test::BitgetOrderKind::Spot)) {
    if (order.state != u"live") continue;
    EXPECT_EQ(test::field(order.fields, "presetTakeProfitPrice"), QStringLiteral("66000"));
    EXPECT_EQ(test::field(order.fields, "presetStopLossPrice"), QStringLiteral("55000"));
  }
}

}  // namespace
}  // namespace kw

// The order window end to end: the controller over the real order service,
// BinanceService and the Binance order adapters, the exchange table pointed
// at the loopback Binance.
#include "pages/window/create_order/create_order_controller.h"
#include "pages/window/create_order/create_order_submit_fixture.h"

#include "common/utils/app_alert_dialog.h"
#include "common/values/app_constants.h"
#include "exchanges/binance/binance_service.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "jov_view_chart/core/jov_chart_localizations.h"
#include "services/accounts/api_account_service.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/scoped_service_bindings.h"
#include "services/settings/config_service.h"
#include "services/settings/order_config_service.h"
#include "services/system/audio_service.h"
#include "support/binance/binance_imitation.h"
#include "support/binance/market_fixture.h"
#include "support/loopback.h"
#include "support/recorded_alerts.h"
#include "support/scoped_locale.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/trade_lines/order_service_trade_line_mutation_gateway.h"
#include "trading/trade_lines/trading_snapshot.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace kw {
namespace {

using test::BinanceImitation;
using test::BinanceMarket;
using test::BinanceOrder;
using test::BinanceOrderFault;

const QByteArray kKey = "order-window-key-61d2";
const QByteArray kSecret = "order-window-secret-0b9e";

class SilentAudio : public AudioService {
 public:
  void playError() override {}
  void playOpenPosition() override { ++opened; }
  int opened = 0;
};

class CreateOrderOnBinanceTest : public test::BinanceMarketTest<> {
 protected:
  void SetUp() override {
    BinanceMarketTest::SetUp();
    auto& r = ServiceRegistry::instance();
    orders = &r.put(std::make_unique<OrderService>());
    r.put(std::make_unique<ApiAccountService>());
    auto cues = std::make_unique<SilentAudio>();
    audio = cues.get();
    r.put<AudioService>(std::move(cues));
    orderConfig = &r.put(std::make_unique<OrderConfigService>());
    orders->onInit();
    AppAlertDialog::installPresenter(alerts);

    binance.addKey(kKey, kSecret);
    config->defaultDataSource().set(QStringLiteral("Binance"));
    AppConstants::apiAccount().assign(
        {Value::object({{QStringLiteral("id"), 1}, {QStringLiteral("platform"), QStringLiteral("Binance")},
                        {QStringLiteral("name"), QStringLiteral("main")}, {QStringLiteral("isDefault"), 1},
                        {QStringLiteral("status"), 1}, {QStringLiteral("apiKey"), QString::fromLatin1(kKey)},
                        {QStringLiteral("apiSecret"), QString::fromLatin1(kSecret)}})});
    const auto row = [](const char* mode) {
      return Value::object({{QStringLiteral("platform"), QStringLiteral("Binance")},
                            {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                            {QStringLiteral("mode"), QString::fromLatin1(mode)},
                            {QStringLiteral("max_lever"), 125}});
    };
    config->futuresSymbolCatalog().assign({row("USDT")});
    config->spotSymbolCatalog().assign({row("")});
    window.resize(480, 640);
    window.show();
  }
  void TearDown() override {
    const QString output = diagnostics.joined();
    EXPECT_FALSE(output.contains(QString::fromLatin1(kKey)));
    EXPECT_FALSE(output.contains(QString::fromLatin1(kSecret)));
    EXPECT_FALSE(output.contains(QLatin1String("signature=")));
    if (controller) controller->onClose();
    controller.reset();
    AppAlertDialog::installPresenter(nullptr);
    BinanceMarketTest::TearDown();
    AppConstants::apiAccount().clear();
  }

  CreateOrderController& open(const QString& type, double price) {
    if (controller) controller->onClose();
    controller = std::make_unique<CreateOrderController>();
    controller->setOrderData(price, type == QLatin1String("Futures") ? std::optional(QStringLiteral("USDT")) : std::nullopt,
                             QStringLiteral("BTC"), QStringLiteral("USDT"), QStringLiteral("BTCUSDT"), type);
    controller->bindManagedWindowId(QStringLiteral("w1"));
    controller->onInit();
    controller->setWindowContext(&window);
    controller->setCloseWindowCallback([this]() -> QCoro::Task<void> {
      ++closes;
      co_return;
    });
    return *controller;
  }
  // The e2e orders are typed in base units unless a case says otherwise.
  static void fill(CreateOrderController& c, test::OrderForm form) {
    if (form.unit.isEmpty()) form.unit = QStringLiteral("BTC");
    test::fillOrderForm(c, form);
  }

  // Loopback I/O lands (socket frames, requests until answered); then
  // manual time moves on.
  bool settle(const std::function<bool()>& done) {
    return test::settleOnManualTime(*time, done, 50, 300, [&] { return http->requestsInFlight() > 0; });
  }
  bool submit(QCoro::Task<void> task) {
    auto pending = test::launch(std::move(task));
    return settle([&] { return pending->done; });
  }
  QList<BinanceOrder> futuresOrders() const { return binance.ordersOf(BinanceMarket::UsdtFutures, kKey); }
  QList<BinanceOrder> spotOrders() const { return binance.ordersOf(BinanceMarket::Spot, kKey); }
  std::string alertTexts() const {
    std::string out;
    for (const auto& a : alerts->shown) out += a.alert.message.toStdString() + "; ";
    return out;
  }

  test::ScopedServiceBindings bindings;
  test::ScopedLocale locale{kLocaleEnUs};
  CapturedDiagnostics diagnostics;
  std::shared_ptr<test::RecordedAlerts> alerts = std::make_shared<test::RecordedAlerts>();
  QWidget window;
  OrderService* orders = nullptr;
  OrderConfigService* orderConfig = nullptr;
  SilentAudio* audio = nullptr;
  std::unique_ptr<CreateOrderController> controller;
  int closes = 0;
};

TEST_F(CreateOrderOnBinanceTest, AMarketBuyWithTpAndSlPlacesItsLegsOnceThePushedFillOpensThePosition) {
  CreateOrderController& c = open(QStringLiteral("Futures"), 30000);
  fill(c, {.takeProfit = QStringLiteral("33000"), .stopLoss = QStringLiteral("28000"), .tpSl = true});
  c.rememberFuturesSubmitDirection(0);
  ASSERT_TRUE(submit(c.submitFuturesOrder(0)));
  ASSERT_TRUE(alerts->shown.empty()) << alertTexts();
  QList<BinanceOrder> placed = futuresOrders();
  ASSERT_EQ(placed.size(), 1);
  EXPECT_EQ(placed[0].type, "MARKET");
  EXPECT_EQ(placed[0].side, "BUY");
  EXPECT_EQ(placed[0].quantity, "0.01");
  const QString group = placed[0].clientOrderId.chopped(5);
  EXPECT_TRUE(placed[0].clientOrderId.endsWith(QLatin1String("_main")));
  EXPECT_TRUE(group.startsWith(QLatin1String("jv_otsl_")));
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(audio->opened, 1);

  // The fill arrives on the user stream after the answer, as it usually
  // does; the legs follow the position it opens.
  ASSERT_TRUE(binance.fillOrder(BinanceMarket::UsdtFutures, kKey, placed[0].orderId, QStringLiteral("30010")));
  const QString accountKey = c.resolveCurrentLoginAccountKey().value_or(QString());
  for (const QByteArray& frame : binance.takeUserEvents(BinanceMarket::UsdtFutures, kKey)) {
    BinanceService::to().handleUserWsEvent(accountKey, WebSocketFrame(QString::fromUtf8(frame)), true);
  }
  // The stop leg's answer is read too: a request left on the wire would
  // outlive the test.
  ASSERT_TRUE(settle([&] { return futuresOrders().size() == 3 && http->requestsInFlight() == 0; }))
      << futuresOrders().size() << "\n" << diagnostics.joined().right(6000).toStdString();
  placed = futuresOrders();
  EXPECT_TRUE(placed[1].algo);
  EXPECT_EQ(placed[1].clientOrderId, group + QStringLiteral("_tp"));
  EXPECT_EQ(placed[1].type, "TAKE_PROFIT_MARKET");
  EXPECT_EQ(placed[1].side, "SELL");
  EXPECT_EQ(placed[2].clientOrderId, group + QStringLiteral("_sl"));
  EXPECT_EQ(placed[2].type, "STOP_MARKET");
  EXPECT_EQ(placed[2].stopPrice.toDouble(), 28000);
}

TEST_F(CreateOrderOnBinanceTest, ALimitAndAStopOrderReachTheExchangeAsTyped) {
  CreateOrderController& c = open(QStringLiteral("Futures"), 30000);
  fill(c, {.orderType = QStringLiteral("LIMIT"), .quantity = QStringLiteral("0.02"), .price = QStringLiteral("29500")});
  ASSERT_TRUE(submit(c.submitFuturesOrder(0)));
  ASSERT_TRUE(alerts->shown.empty()) << alertTexts();

  CreateOrderController& s = open(QStringLiteral("Futures"), 30000);
  fill(s, {.orderType = QStringLiteral("MARKET_STOP_LOSS"), .quantity = QStringLiteral("0.01"),
           .trigger = QStringLiteral("28500")});
  s.rememberFuturesSubmitDirection(1);
  ASSERT_TRUE(submit(s.submitFuturesOrder(1)));
  ASSERT_TRUE(alerts->shown.empty()) << alertTexts();

  const QList<BinanceOrder> placed = futuresOrders();
  ASSERT_EQ(placed.size(), 2);
  EXPECT_EQ(placed[0].type, "LIMIT");
  EXPECT_EQ(placed[0].price.toDouble(), 29500);
  EXPECT_EQ(placed[0].quantity, "0.02");
  EXPECT_TRUE(placed[1].algo);
  EXPECT_EQ(placed[1].type, "STOP_MARKET");
  EXPECT_EQ(placed[1].side, "SELL");
  EXPECT_EQ(placed[1].stopPrice.toDouble(), 28500);
  EXPECT_EQ(closes, 2);
}

TEST_F(CreateOrderOnBinanceTest, ALeverageChangeIsOnePostBeforeTheOrder) {
  orderConfig->lever().set(5);
  CreateOrderController& c = open(QStringLiteral("Futures"), 30000);
  c.leverInput().setText(QStringLiteral("20"));
  // What the lever dialog's confirmation runs before it stores the lever.
  auto confirming = test::launch(c.prepareExchangeLeverageForManualOrder(&window, c.resolveTempLeverForSubmit()));
  ASSERT_TRUE(settle([&] { return confirming->done; }));
  EXPECT_TRUE(test::resultOf(confirming));
  EXPECT_EQ(binance.leverage(QStringLiteral("BTCUSDT")), 20);
  orderConfig->lever().set(20);
  fill(c, {});
  ASSERT_TRUE(submit(c.submitFuturesOrder(0)));
  ASSERT_TRUE(alerts->shown.empty()) << alertTexts();
  int leveragePosts = 0;
  for (const auto& call : binance.signedCalls()) {
    if (call.path == QLatin1String("/fapi/v1/leverage")) ++leveragePosts;
  }
  EXPECT_EQ(leveragePosts, 1);
  EXPECT_EQ(futuresOrders().size(), 1);
}

TEST_F(CreateOrderOnBinanceTest, SpotMarketAndLimitOrdersInBaseAndQuoteUnits) {
  struct Case {
    const char* type;
    const char* unit;
    int side;
    const char* quantity;
    const char* sentQuantity;  // "quantity" at the exchange
    const char* sentQuote;     // "quoteOrderQty"
  };
  const std::vector<Case> cases{
      {"MARKET", "USDT", 0, "150", "", "150"},
      {"MARKET", "BTC", 1, "0.004", "0.004", ""},
      {"LIMIT", "BTC", 0, "0.003", "0.003", ""},
      {"LIMIT", "USDT", 1, "250", "0.01", ""},  // 250 USDT at 25000
  };
  int sent = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.type) + " " + test.unit);
    CreateOrderController& c = open(QStringLiteral("Spot"), 25000);
    c.side().set(test.side);
    fill(c, {.orderType = QString::fromLatin1(test.type), .quantity = QString::fromLatin1(test.quantity),
             .price = QStringLiteral("25000"), .unit = QString::fromLatin1(test.unit)});
    ASSERT_TRUE(submit(c.submitSpotOrder(test.side)));
    ASSERT_TRUE(alerts->shown.empty()) << alertTexts();
    const QList<BinanceOrder> placed = spotOrders();
    ASSERT_EQ(placed.size(), ++sent);
    EXPECT_EQ(placed.back().type, QString::fromLatin1(test.type));
    EXPECT_EQ(placed.back().side, test.side == 0 ? "BUY" : "SELL");
    EXPECT_EQ(placed.back().quantity, QString::fromLatin1(test.sentQuantity));
    EXPECT_EQ(placed.back().quoteOrderQty, QString::fromLatin1(test.sentQuote));
  }
}

// With no rules of the exchange (no service, no list read, nothing stored)
// the window says so and sends nothing, on either market.
TEST_F(CreateOrderOnBinanceTest, WithoutTheExchangesRulesTheWindowSaysSoAndSendsNothing) {
  config->futuresSymbolCatalog().assign({});
  config->spotSymbolCatalog().assign({});
  for (const QString& type : {QStringLiteral("Spot"), QStringLiteral("Futures")}) {
    SCOPED_TRACE(type.toStdString());
    alerts->shown.clear();
    CreateOrderController& c = open(type, 25000);
    fill(c, {.orderType = QStringLiteral("LIMIT"), .quantity = QStringLiteral("0.01"), .price = QStringLiteral("24800")});
    ASSERT_TRUE(submit(type == u"Spot" ? c.submitSpotOrder(0) : c.submitFuturesOrder(0)));
    ASSERT_EQ(alerts->shown.size(), 1u) << alertTexts();
    EXPECT_EQ(alerts->shown[0].alert.message, QStringLiteral("trading rules for BTCUSDT are not loaded yet"));
  }
  EXPECT_TRUE(spotOrders().isEmpty());
  EXPECT_TRUE(futuresOrders().isEmpty());
  EXPECT_EQ(closes, 0);
}

// No maker's service: the rules come from the exchange's own lists. A
// spot and a futures limit from the window reach the exchange on its tick
// and step, and a spot order under the minimum value is refused before it
// is sent, naming the exchange's figure.
TEST_F(CreateOrderOnBinanceTest, WithoutTheMakersServiceOrdersGoOnTheExchangesOwnRules) {
  config->futuresSymbolCatalog().assign({});
  config->spotSymbolCatalog().assign({});
  binance.orders().setRules(BinanceMarket::Spot, QStringLiteral("BTCUSDT"), {"0.0001", "0.01", "5"});
  binance.orders().setRules(BinanceMarket::UsdtFutures, QStringLiteral("BTCUSDT"), {"0.001", "0.1", "5"});
  config->setSymbolRuleSources({{QStringLiteral("Binance"), BinanceService::platformRegistration().symbolRules}});
  ASSERT_TRUE(submit(config->syncSymbolsFromServer()));
  ASSERT_TRUE(config->hasSymbolCatalogForPlatform(QStringLiteral("Binance"), false));

  CreateOrderController& spot = open(QStringLiteral("Spot"), 25000);
  fill(spot, {.orderType = QStringLiteral("LIMIT"), .quantity = QStringLiteral("0.00123"), .price = QStringLiteral("24800.129")});
  ASSERT_TRUE(submit(spot.submitSpotOrder(0)));
  ASSERT_TRUE(alerts->shown.empty()) << alertTexts();
  ASSERT_EQ(spotOrders().size(), 1);
  EXPECT_EQ(spotOrders().back().quantity, "0.0012");
  EXPECT_EQ(spotOrders().back().price, "24800.12");

  CreateOrderController& small = open(QStringLiteral("Spot"), 25000);
  fill(small, {.orderType = QStringLiteral("LIMIT"), .quantity = QStringLiteral("0.0001"), .price = QStringLiteral("24800")});
  ASSERT_TRUE(submit(small.submitSpotOrder(0)));
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_TRUE(alerts->shown[0].alert.message.contains(QLatin1String("5"))) << alertTexts();
  EXPECT_EQ(spotOrders().size(), 1) << "nothing more was sent";
  alerts->shown.clear();

  CreateOrderController& futures = open(QStringLiteral("Futures"), 60000);
  fill(futures, {.orderType = QStringLiteral("LIMIT"), .quantity = QStringLiteral("0.0123"), .price = QStringLiteral("60000.17")});
  ASSERT_TRUE(submit(futures.submitFuturesOrder(0)));
  ASSERT_TRUE(alerts->shown.empty()) << alertTexts();
  ASSERT_EQ(futuresOrders().size(), 1);
  EXPECT_EQ(futuresOrders().back().quantity, "0.012");
  EXPECT_EQ(futuresOrders().back().price, "60000.1");
}

TEST_F(CreateOrderOnBinanceTest, ASpotLimitWithTpAndSlIsOneOtocoList) {
  CreateOrderController& c = open(QStringLiteral("Spot"), 25000);
  fill(c, {.orderType = QStringLiteral("LIMIT"), .quantity = QStringLiteral("0.01"), .price = QStringLiteral("24800"),
           .takeProfit = QStringLiteral("27000"), .stopLoss = QStringLiteral("23000"), .tpSl = true});
  ASSERT_TRUE(submit(c.submitSpotOrder(0)));
  ASSERT_TRUE(alerts->shown.empty()) << alertTexts();
  const QList<BinanceOrder> placed = spotOrders();
  ASSERT_EQ(placed.size(), 3);
  for (const BinanceOrder& order : placed) {
    EXPECT_EQ(order.orderListId, placed[0].orderListId);
    EXPECT_TRUE(order.listClientOrderId.startsWith(QLatin1String("jv_spot_tpsl_"))) << order.listClientOrderId.toStdString();
  }
  EXPECT_EQ(placed[0].type, "LIMIT");
  EXPECT_EQ(placed[0].side, "BUY");
  EXPECT_EQ(closes, 1);
}

TEST_F(CreateOrderOnBinanceTest, AnExchangeFaultPlacesNothingTwiceAndARefusalKeepsTheWindow) {
  struct Case {
    const char* name;
    std::function<void(BinanceImitation&)> arrange;
    bool placed;  // one order at the exchange, the window closed; else none, an alert and the window open
  };
  // The adapter finds an order whose answer went missing by its client id,
  // and signs again after a clock error.
  const std::vector<Case> cases{
      {"malformed answer", [](BinanceImitation& b) { b.faultNextOrder(BinanceOrderFault::placeThenMalformed); }, true},
      {"answer dropped after the frame", [](BinanceImitation& b) { b.faultNextOrder(BinanceOrderFault::placeThenDrop); },
       true},
      {"clock two minutes behind", [](BinanceImitation& b) { b.setSkew(BinanceMarket::UsdtFutures, -120'000); }, true},
      {"refused below the minimum notional",
       [](BinanceImitation& b) {
         b.orders().setRules(BinanceMarket::UsdtFutures, QStringLiteral("BTCUSDT"),
                             {.stepSize = QString(), .tickSize = QString(), .minNotional = QStringLiteral("1000")});
       },
       false},
      // Last: the adapter then holds every order until the exchange's Retry-After has passed.
      {"rate limited", [](BinanceImitation& b) { b.faultNextOrder(BinanceOrderFault::rateLimited); }, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const int before = int(futuresOrders().size());
    alerts->shown.clear();
    closes = 0;
    test.arrange(binance);
    CreateOrderController& c = open(QStringLiteral("Futures"), 30000);
    // A limit price lets the exchange value the order.
    fill(c, {.orderType = QStringLiteral("LIMIT"), .price = QStringLiteral("29000")});
    ASSERT_TRUE(submit(c.submitFuturesOrder(0)));
    EXPECT_EQ(int(futuresOrders().size()) - before, test.placed ? 1 : 0);
    EXPECT_EQ(closes, test.placed ? 1 : 0);
    if (test.placed) {
      EXPECT_TRUE(alerts->shown.empty()) << alertTexts();
    } else {
      ASSERT_EQ(alerts->shown.size(), 1u);
      EXPECT_EQ(alerts->shown[0].alert.type, AppAlertType::error);
      EXPECT_EQ(alerts->shown[0].alert.resolvedTitle(), "order_failed");
      EXPECT_FALSE(alerts->shown[0].alert.message.trimmed().isEmpty());
      EXPECT_EQ(c.quantityInput().text(), "0.01");
    }
    binance.setSkew(BinanceMarket::UsdtFutures, 0);
  }
}

// A limit buy with TP and SL placed from the window, its line dragged on
// the chart and the order then cancelled from the panel: the legs show as
// pending and follow the entry placed again; once the cancel is confirmed,
// no line of it stays on the chart, and the limit is labelled by its type.
TEST_F(CreateOrderOnBinanceTest, AWindowLimitDraggedAndCancelledLeavesNoLineOnTheChart) {
  TradingSnapshotBridgeService& snapshots =
      ServiceRegistry::instance().put(std::make_unique<TradingSnapshotBridgeService>());
  ServiceRegistry::instance().put<TradeLineMutationGateway>(std::make_unique<OrderServiceTradeLineMutationGateway>(
      OrderServiceTradeLineMutationGateway::orderServiceRoutes()));
  CreateOrderController& c = open(QStringLiteral("Futures"), 60000);
  fill(c, {.orderType = QStringLiteral("LIMIT"), .price = QStringLiteral("60000"),
           .takeProfit = QStringLiteral("63000"), .stopLoss = QStringLiteral("58000"), .tpSl = true});
  ASSERT_TRUE(submit(c.submitFuturesOrder(0)));
  ASSERT_TRUE(alerts->shown.empty()) << alertTexts();
  // The lists' key of the logged-in account, as the chart reads them.
  const QString accountKey = OrderServiceTradingSnapshotGateway::instance().resolveCurrentAccountKey().value_or(QString());
  const OrderAccount account{QStringLiteral("Binance"), SecretText(QString::fromLatin1(kKey)),
                             SecretText(QString::fromLatin1(kSecret)), {}, accountKey};
  ChartWindowModel chart(ChartWindowModelArgs{.symbol = QStringLiteral("BTCUSDT"),
                                              .prefix = QStringLiteral("BTC"),
                                              .suffix = QStringLiteral("USDT"),
                                              .type = QStringLiteral("Futures"),
                                              .mode = QStringLiteral("USDT"),
                                              .interval = QStringLiteral("15m")});
  chart.setShowContext(&window);
  const auto shown = [&] {
    RefreshOptions options;
    options.bypassGlobalLimiter = true;
    options.allowEmptyOpenOrders = true;
    EXPECT_TRUE(submit(orders->refreshOrdersForAccount(account, true, options)));
    ObservableValue<int>& version = snapshots.versionSignalForMarketType(QStringLiteral("Futures"));
    version.set(version.current() + 1);
    QStringList pills;
    for (const JovTradeLine& line : chart.tradeLines().items()) {
      pills << line.displayLabelPrefixWith(JovChartLocalizations::english()) + u' ' +
                   QString::number(line.price, 'f', 0);
    }
    pills.sort();
    return pills;
  };
  // The legs wait for the fill and show as pending.
  const QStringList placed = shown();
  ASSERT_EQ(placed.join(u','), QStringLiteral("Limit 60000,SL 58000,TP 63000"));

  const JovTradeLine limit = *std::find_if(chart.tradeLines().items().begin(), chart.tradeLines().items().end(),
                                           [](const JovTradeLine& l) { return l.type == JovTradeLineType::limitOrder; });
  const int index = int(std::find(chart.tradeLines().items().begin(), chart.tradeLines().items().end(), limit) -
                        chart.tradeLines().items().begin());
  ASSERT_TRUE(submit(chart.commitTradeLine({index, limit, limit.copyWith({.price = 59000})})));
  ASSERT_TRUE(alerts->shown.empty()) << alertTexts();
  // Placed again at the new price, the entry is held with the same legs.
  ASSERT_EQ(shown().join(u','), QStringLiteral("Limit 59000,SL 58000,TP 63000"));
  const std::vector<PendingEntryTpSl> held = orders->pendingBinanceFuturesTriggeredTpSl(accountKey);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held.front().takeProfitPrice, 63000);
  EXPECT_EQ(held.front().stopLossPrice, 58000);

  QList<BinanceOrder> open;
  for (const BinanceOrder& order : futuresOrders()) {
    if (order.status == u"NEW") open << order;
  }
  ASSERT_EQ(open.size(), 1);
  Value row;
  for (const Value& listed : orders->futuresOpenOrders.items()) {
    if (OrderRows::text(listed.value(QStringLiteral("orderId"))) == QString::number(open[0].orderId)) row = listed;
  }
  ASSERT_TRUE(row.isMap());
  auto cancelled = orders->cancelFuturesOrderByAccountKey(accountKey, row);
  ASSERT_TRUE(submit([](QCoro::Task<OrderResult> task) -> QCoro::Task<void> {
    const OrderResult result = co_await std::move(task);
    EXPECT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
  }(std::move(cancelled))));
  EXPECT_EQ(shown().join(u','), QString());
  EXPECT_TRUE(orders->pendingBinanceFuturesTriggeredTpSl(accountKey).empty());
  time->advance(20'000);
  EXPECT_EQ(shown().join(u','), QString()) << "nor later";
}

}  // namespace
}  // namespace kw

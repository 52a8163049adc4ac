// Take-profit and stop-loss moves of Bitget futures orders and positions:
// dragged lines through the trade-line gateway and the positions panel's
// edit, over the real order service, BitGetService and the futures adapter,
// against the loopback Bitget imitation and its order book.
#include "exchanges/bitget/modify/bitget_modify_fixture.h"

#include "common/i18n/translation.h"
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/signing/bitget_time_sync.h"
#include "exchanges/bitget/futures/bitget_futures_adapter.h"
#include "foundation/json_reader.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/transport/web_socket_service.h"
#include "support/bitget/bitget_imitation.h"
#include "support/imitation_rest_test.h"
#include "support/scoped_locale.h"
#include "trading/use_cases/futures_open_order_modify_use_case.h"
#include "trading/trade_lines/order_service_trade_line_mutation_gateway.h"
#include "services/order/modify/symbol_rules_arrived.h"
#include "services/platform/scoped_registrations.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>

#include <cmath>
#include <limits>

namespace kw {
namespace {

using test::BitgetOrderKind;
using test::HttpAnswer;

// The key names the account in the imitation's book and signs the calls together with the other
// two. expectNoSecret searches for all three, so they have to be texts that would not turn up by
// chance.
const QByteArray kKey = "bitget-tpsl-key-51ae";
const QByteArray kSecret = "bitget-tpsl-secret-9c2d";
const QByteArray kPhrase = "bitget-tpsl-phrase-77b0";
// Refers to the account with id 1 that SetUp enters; the two have to agree, or the service finds
// no account for the rows.
const QString kAccount = QStringLiteral("id:1");
// The three modify paths belong to limit orders, plan orders and stand-alone TP/SL orders. Which
// of them was called tells the tests which way a move took.
const QString kModifyOrder = QStringLiteral("/api/v2/mix/order/modify-order");
const QString kModifyPlan = QStringLiteral("/api/v2/mix/order/modify-plan-order");
const QString kModifyTpsl = QStringLiteral("/api/v2/mix/order/modify-tpsl-order");
const QString kCancelPlan = QStringLiteral("/api/v2/mix/order/cancel-plan-order");
const QString kPlaceTpsl = QStringLiteral("/api/v2/mix/order/place-tpsl-order");

// Orders are written straight into the imitation's book and reach the service only through
// refresh, so a test places, refreshes, takes a row and then moves it. After the move it reads the
// book for what Bitget holds and the service's lists for what the trader sees.
class BitgetTpSlMoveTest : public test::ImitationRestTest<test::BitgetImitation> {
 protected:
  void SetUp() override {
    ImitationRestTest::SetUp();
    test::markSymbolRulesArrived(*config, QStringLiteral("Bitget"));
    // Bitget's own modify paths, as start-up registers them.
    registrations.installModifyPaths(QStringLiteral("Bitget"), BitGetService::platformRegistration().orderModifyPaths);
    // The state is reached through a static call and so is not tied to this fixture; it is reset
    // so that an earlier test cannot influence this one.
    BitgetTimeSync::reset();
    imitation.addKey(kKey, kSecret, kPhrase);
    ServiceRegistry::instance().put(std::make_unique<BitGetService>());
    // The registry owns the service and the fixture keeps a plain pointer to it, which is good
    // only while the service stays registered.
    service = &ServiceRegistry::instance().put(std::make_unique<OrderService>());
    // The credentials must equal those given to the imitation by addKey, since it verifies the
    // signature of the calls and lastBody skips those that did not verify.
    AppConstants::apiAccount().assign({Value::object({{QStringLiteral("id"), 1},
                                                      {QStringLiteral("platform"), QStringLiteral("Bitget")},
                                                      {QStringLiteral("apiKey"), QString::fromLatin1(kKey)},
                                                      {QStringLiteral("apiSecret"), QString::fromLatin1(kSecret)},
                                                      {QStringLiteral("apiPassphrase"), QString::fromLatin1(kPhrase)}})});
    test::installBitgetServiceReader();
    service->registerAdapter(adapter, OrderMarketType::futures);
  }
  void TearDown() override {
    // Searches everything the test printed, and does so before the base fixture is torn down.
    expectNoSecret(printed.joined());
    test::resetBitgetRoad();
    ImitationRestTest::TearDown();
  }

  // Besides the three credentials it looks for the name of Bitget's signature header, in any case,
  // because its presence would mean that request headers had been written out.
  static void expectNoSecret(const QString& text) {
    for (const QByteArray& secret : {kKey, kSecret, kPhrase}) EXPECT_FALSE(text.contains(QString::fromLatin1(secret)));
    EXPECT_FALSE(text.contains(QLatin1String("ACCESS-SIGN"), Qt::CaseInsensitive));
  }
  // Hands the result through unchanged after searching its message and raw answer. Moves go
  // through it, so a leaked credential fails the test in which it appears.
  static OrderResult checked(OrderResult result) {
    expectNoSecret(result.message.value_or(QString()));
    if (result.raw) expectNoSecret(result.raw->debugString());
    return result;
  }
  static QString messageOf(const OrderResult& result) { return result.message.value_or(QString()); }

  test::BitgetOrderBook& book() { return imitation.orders(); }
  // Numbers the client ids of limit orders, so that several orders in one test do not share one.
  int placed = 0;
  // Places a buy of 0.5 at 100 in the book and returns the exchange's order id. Fields in extra
  // are added to the defaults or take their place.
  QString placeLimit(QJsonObject extra = {}) {
    QJsonObject fields{{"symbol", "BTCUSDT"}, {"productType", "USDT-FUTURES"}, {"marginCoin", "USDT"},
                       {"marginMode", "crossed"}, {"size", "0.5"}, {"side", "buy"}, {"orderType", "limit"},
                       {"price", "100"}, {"clientOid", QStringLiteral("limit-%1").arg(++placed)}};
    // Inserting under an existing key replaces its value, so extra wins over the defaults, as when
    // a size of "0.5" is overwritten with "".
    for (auto it = extra.begin(); it != extra.end(); ++it) fields.insert(it.key(), it.value());
    return book().place(kKey, BitgetOrderKind::Futures, fields, imitation.serverTime())->orderId;
  }
  // A plan order of the book; "profit_plan" and "loss_plan" are TP/SL
  // orders of a long position.
  QString placePlan(const QString& planType, const QString& trigger, QJsonObject extra = {}) {
    QJsonObject fields{{"planType", planType},       {"symbol", "BTCUSDT"},   {"productType", "USDT-FUTURES"},
                       {"marginCoin", "USDT"},       {"marginMode", "crossed"}, {"size", "0.5"},
                       {"triggerPrice", trigger},    {"triggerType", "fill_price"}, {"side", "sell"},
                       {"orderType", "market"},      {"holdSide", "long"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) fields.insert(it.key(), it.value());
    return book().place(kKey, BitgetOrderKind::FuturesPlan, fields, imitation.serverTime())->orderId;
  }
  // Sets the position that the next refresh will read. Its size of 0.5 matches the default of
  // placePlan, and the mark price of 110 lies below the take profits of 120 to 130 used with it.
  void holdLong(const char* total = "0.5") {
    imitation.setFuturesRecords(QStringLiteral("/api/v2/mix/position/all-position"), QStringLiteral("USDT-FUTURES"),
                                QByteArray(R"([{"symbol":"BTCUSDT","holdSide":"long","marginCoin":"USDT","total":")") +
                                    total + R"(","openPriceAvg":"100","markPrice":"110"}])");
  }
  OrderAccount account() const {
    return OrderAccount{QStringLiteral("Bitget"), SecretText(QString::fromLatin1(kKey)),
                        SecretText(QString::fromLatin1(kSecret)), SecretText(QString::fromLatin1(kPhrase)), kAccount};
  }
  // The tests refresh in quick succession and sometimes with nothing open, so the limiter is
  // bypassed and empty answers for orders and positions are allowed.
  void refresh() {
    RefreshOptions options;
    options.bypassGlobalLimiter = true;
    options.allowEmptyOpenOrders = true;
    options.allowEmptyPositions = true;
    run(service->refreshOrdersForAccount(account(), true, options));
  }
  Value rowOf(const QString& orderId) {
    for (const Value& row : service->futuresOpenOrders.items()) {
      if (OrderRows::text(row.value(QStringLiteral("orderId"))) == orderId) return row;
    }
    // Records a failure without ending the test and returns an empty map, so the caller goes on
    // with a row that has no fields; the first reported failure is the one to look at.
    ADD_FAILURE() << "no row " << orderId.toStdString();
    return Value::map();
  }
  // Expects exactly one position and returns an empty map otherwise, so the index is not read on
  // an empty list.
  Value position() {
    EXPECT_EQ(service->futuresPositions.size(), 1u);
    return service->futuresPositions.size() == 1 ? service->futuresPositions.at(0) : Value::map();
  }
  static double numberOf(const Value& row, const char* key) { return OrderRows::toDouble(row.value(QLatin1String(key))); }

  // Goes from the newest call backwards and takes the first one on the path whose signature was
  // verified. Without such a call the object is empty, and a check that a field is missing would
  // pass on it, so pair that with a check of a field that is there.
  QJsonObject lastBody(const QString& path) const {
    for (qsizetype i = imitation.signedCalls().size() - 1; i >= 0; --i) {
      const test::BitgetSignedCall& call = imitation.signedCalls()[i];
      if (call.path == path && call.verified) return QJsonDocument::fromJson(call.body).object();
    }
    return {};
  }
  // Counts calls whether or not they were verified or answered well, so a request that a planted
  // fault failed is included.
  int callsTo(const QString& path) const {
    int n = 0;
    for (const test::BitgetSignedCall& call : imitation.signedCalls()) n += call.path == path;
    return n;
  }
  // POST calls only; the reads that follow a move do not disturb a before and after comparison.
  int changingCalls() const {
    int n = 0;
    for (const test::BitgetSignedCall& call : imitation.signedCalls()) n += call.method == "POST";
    return n;
  }
  QList<test::BitgetOrder> livePlans() const {
    QList<test::BitgetOrder> out;
    // The accessor of the imitation's orders is not const, hence the cast; nothing is changed
    // through it.
    for (const test::BitgetOrder& order : const_cast<test::BitgetImitation&>(imitation).orders().orders(kKey, BitgetOrderKind::FuturesPlan)) {
      // Cancelled and triggered plans remain in the book with another state, so the filter is what
      // makes the size of this list mean "still standing on Bitget".
      if (order.state == u"live") out << order;
    }
    return out;
  }

  // Takes the same row the screen would hold and wraps it as the target of an order line or of a
  // position line. That choice decides whether the move starts from the order itself or has to
  // find the position's TP/SL order.
  OrderResult moveTpSl(bool isPosition, bool isTakeProfit, const Value& row, double price) {
    const TradeLineEntity entity = TradeLineEntity::fromRaw(row);
    const TradeLineResolvedTarget target =
        isPosition ? TradeLineResolvedTarget::position(entity) : TradeLineResolvedTarget::openOrder(entity);
    return checked(run(gateway.modifyTpSlPrice(true, isTakeProfit, target, price)));
  }

  test::ScopedLocale locale{kLocaleEnUs};
  test::ScopedRegistrations registrations;
  OrderService* service = nullptr;
  OrderServiceTradeLineMutationGateway gateway{OrderServiceTradeLineMutationGateway::orderServiceRoutes()};
  // The hook answers with no proxy whatever the address, so the machine's proxy settings stay out
  // of the test.
  WebSocketService ws{WebSocketProxyHooks{[](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); },
                                          [](std::exception_ptr) {}}};
  // Supplies the symbol's rules without a request. Prices and sizes used by the tests, such as 125
  // and 0.4, lie on the 0.1 and 0.001 steps, so alignment does not alter the expected texts.
  std::shared_ptr<BitgetFuturesAdapter> adapter = std::make_shared<BitgetFuturesAdapter>(ws, [](const QString&, const QString&) {
    return std::optional<Value>(json::parseText(QStringLiteral(
        R"({"extra":{"sizeMultiplier":"0.001","volumePlace":"3","minTradeNum":"0.001","priceStep":"0.1"}})")).value);
  });
};

// A limit order's legs are presets: both go out, the one not dragged as it
// stands ("0" when it has none), and the list shows the new one at once.
TEST_F(BitgetTpSlMoveTest, ALimitOrdersDraggedLegGoesOutWithTheOtherAsItStands) {
  // sentTp and sentSl are both legs as they must leave: a drag of the take profit to 125 with a
  // stop loss of 80 sends 125 and 80, and a drag of the stop loss to 85 sends 120 and 85.
  struct Case {
    const char* name;
    QJsonObject presets;
    bool isTakeProfit;
    const char* sentTp;
    const char* sentSl;
  } cases[] = {
      {"TP drag, SL kept", {{"presetStopSurplusPrice", "120"}, {"presetStopLossPrice", "80"}}, true, "125", "80"},
      {"TP drag, no SL", {{"presetStopSurplusPrice", "120"}, {"presetStopLossPrice", "0"}}, true, "125", "0"},
      {"SL drag, TP kept", {{"presetStopSurplusPrice", "120"}, {"presetStopLossPrice", "80"}}, false, "120", "85"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = placeLimit(c.presets);
    refresh();
    const int before = changingCalls();
    const OrderResult result = moveTpSl(false, c.isTakeProfit, rowOf(id), c.isTakeProfit ? 125 : 85);
    ASSERT_TRUE(result.success) << messageOf(result).toStdString();
    // A single POST means that the change was made in place, with no cancel or new order beside
    // it.
    EXPECT_EQ(changingCalls() - before, 1);
    const QJsonObject body = lastBody(kModifyOrder);
    EXPECT_EQ(body.value("orderId").toString(), id);
    EXPECT_EQ(body.value("newPresetStopSurplusPrice").toString(), QString::fromLatin1(c.sentTp));
    EXPECT_EQ(body.value("newPresetStopLossPrice").toString(), QString::fromLatin1(c.sentSl));
    // The drag does not touch the order's own price, so it must not appear as a change.
    EXPECT_FALSE(body.contains(QStringLiteral("newPrice")));
    const QJsonObject& held = book().find(kKey, BitgetOrderKind::Futures, id, {})->fields;
    EXPECT_EQ(held.value("presetStopSurplusPrice").toString(), QString::fromLatin1(c.sentTp));
    EXPECT_EQ(held.value("presetStopLossPrice").toString(), QString::fromLatin1(c.sentSl));
    // Read again without a refresh, so the new legs must have been written into the list by the
    // move.
    const Value row = rowOf(id);
    EXPECT_DOUBLE_EQ(numberOf(row, "takeProfitPrice"), QString::fromLatin1(c.sentTp).toDouble());
    EXPECT_DOUBLE_EQ(numberOf(row, "stopLossPrice"), QString::fromLatin1(c.sentSl).toDouble());
    // Closed in the book by its state, so that the next case starts without an open order from
    // this one.
    book().find(kKey, BitgetOrderKind::Futures, id, {})->state = QStringLiteral("canceled");
  }
}

// A limit order with one attached leg is still a limit order: its legs are
// presets, never a plan to cancel and place again.
TEST_F(BitgetTpSlMoveTest, ALimitOrderWithOneLegIsChangedInPlace) {
  const QString id = placeLimit({{"presetStopSurplusPrice", "120"}});
  refresh();
  const OrderResult result = moveTpSl(false, true, rowOf(id), 125);
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  EXPECT_EQ(callsTo(kModifyOrder), 1);
  // The one preset must not make the row look like a trigger order; these are the paths it would
  // take if it did.
  EXPECT_EQ(callsTo(kModifyPlan) + callsTo(QStringLiteral("/api/v2/mix/order/cancel-order")), 0);
  EXPECT_EQ(book().openCount(kKey, BitgetOrderKind::Futures), 1);
}

// A plan order keeps its trigger, size and kind; its legs are sent as the
// complete pair.
TEST_F(BitgetTpSlMoveTest, APlanOrdersLegMovesByModifyPlanWithItsTriggerResent) {
  const QString id = placePlan(QStringLiteral("normal_plan"), QStringLiteral("90"),
                               {{"side", "buy"}, {"stopSurplusTriggerPrice", "120"}, {"stopLossTriggerPrice", "80"}});
  refresh();
  const OrderResult result = moveTpSl(false, true, rowOf(id), 125);
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  const QJsonObject body = lastBody(kModifyPlan);
  EXPECT_EQ(body.value("planType").toString(), QStringLiteral("normal_plan"));
  // Only the take profit moves, yet the trigger of 90 and the size of 0.5 have to be in the body
  // along with both legs.
  EXPECT_EQ(body.value("newTriggerPrice").toString(), QStringLiteral("90"));
  EXPECT_EQ(body.value("newSize").toString(), QStringLiteral("0.5"));
  EXPECT_EQ(body.value("newStopSurplusTriggerPrice").toString(), QStringLiteral("125"));
  EXPECT_EQ(body.value("newStopLossTriggerPrice").toString(), QStringLiteral("80"));
  EXPECT_EQ(livePlans().size(), 1);
  // Found under the old id, which shows that the plan was changed and not replaced.
  EXPECT_DOUBLE_EQ(numberOf(rowOf(id), "takeProfitPrice"), 125);
}

// A trigger order whose row does not name Bitget has no change in place:
// it is cancelled and, once the cancel is known, placed again with the new
// pair, one order on Bitget afterwards.
TEST_F(BitgetTpSlMoveTest, ATriggerOrderOfAnotherRowPlatformIsPlacedAgainWithTheNewPair) {
  const QString id = placePlan(QStringLiteral("normal_plan"), QStringLiteral("90"),
                               {{"side", "buy"}, {"stopSurplusTriggerPrice", "120"}, {"stopLossTriggerPrice", "80"}});
  refresh();
  Value row = rowOf(id).shallowCopy();
  // Not exactly the name "Bitget", which is enough to close the way through modify-plan. The row
  // is copied first, so the service's own row keeps its platform.
  row.insert(QStringLiteral("platform"), QStringLiteral("Bitget futures"));
  const OrderResult result = moveTpSl(false, true, row, 125);
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  EXPECT_EQ(callsTo(kModifyPlan), 0);
  const QList<test::BitgetOrder> live = livePlans();
  ASSERT_EQ(live.size(), 1);
  // A different id together with a single live plan proves that the old order went and a new one
  // came.
  EXPECT_NE(live.front().orderId, id);
  EXPECT_EQ(live.front().fields.value("planType").toString(), QStringLiteral("normal_plan"));
  EXPECT_EQ(live.front().fields.value("triggerPrice").toString(), QStringLiteral("90"));
  EXPECT_EQ(live.front().fields.value("stopSurplusTriggerPrice").toString(), QStringLiteral("125"));
  EXPECT_EQ(live.front().fields.value("stopLossTriggerPrice").toString(), QStringLiteral("80"));
  // The row of the new order is already listed although the test did not refresh after the move.
  EXPECT_DOUBLE_EQ(numberOf(rowOf(live.front().orderId), "takeProfitPrice"), 125);
}

// A position's TP order is changed in place, by the order line and by the
// position line; the order and the position show the new trigger at once.
TEST_F(BitgetTpSlMoveTest, AStandAloneTpSlOrderMovesByItsOwnModify) {
  // Set before the refresh, so that the position and its TP order are read together and the
  // position line has something to start from.
  holdLong();
  const QString id = placePlan(QStringLiteral("profit_plan"), QStringLiteral("120"));
  refresh();
  // Both rounds move the same order: the order line takes it from 120 to 125, then the position
  // line from 125 to 130. The second round therefore also shows that the first left a usable row.
  for (const bool byPosition : {false, true}) {
    SCOPED_TRACE(byPosition ? "position line" : "order line");
    const double price = byPosition ? 130 : 125;
    const OrderResult result = moveTpSl(byPosition, true, byPosition ? position() : rowOf(id), price);
    ASSERT_TRUE(result.success) << messageOf(result).toStdString();
    const QJsonObject body = lastBody(kModifyTpsl);
    EXPECT_EQ(body.value("orderId").toString(), id);
    EXPECT_EQ(body.value("triggerPrice").toString(), QString::number(price));
    EXPECT_EQ(body.value("size").toString(), QStringLiteral("0.5"));
    EXPECT_EQ(body.value("triggerType").toString(), QStringLiteral("fill_price"));
    const QList<test::BitgetOrder> live = livePlans();
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live.front().fields.value("triggerPrice").toString(), QString::number(price));
    // Checked for both lines, since a move from the position line must change the order's row as
    // well and not just the position's.
    EXPECT_DOUBLE_EQ(numberOf(rowOf(id), "takeProfitPrice"), price);
    if (byPosition) {
      EXPECT_DOUBLE_EQ(numberOf(position(), "takeProfitPrice"), price);
    }
  }
  EXPECT_EQ(callsTo(kCancelPlan) + callsTo(kPlaceTpsl), 0);
}

// Only Bitget's word that it does not offer the change lets the TP/SL
// order be cancelled and placed again; any other failure is final and
// leaves the order as it was.
TEST_F(BitgetTpSlMoveTest, OnlyAnUnsupportedModifyFallsBackToCancelAndANewOrder) {
  // The HTTP status does not settle the outcome: 40054 and 45115 both come with 400, but only the
  // first says that the change is not offered and so leads to a new order. An unreadable answer or
  // a 503 leaves open what happened, so nothing is replaced.
  struct Case {
    const char* name;
    HttpAnswer answer;
    bool replaced;
  } cases[] = {
      {"path not served", test::BitgetImitation::error(404, QStringLiteral("40404"), QStringLiteral("Request URL NOT FOUND")), true},
      {"change not supported",
       test::BitgetImitation::error(400, QStringLiteral("40054"), QStringLiteral("This order type is not supported to modify")),
       true},
      {"price refused", test::BitgetImitation::error(400, QStringLiteral("45115"), QStringLiteral("The price you enter is invalid")),
       false},
      {"answer unreadable", HttpAnswer::malformed(), false},
      {"server error", HttpAnswer::of(503), false},
  };
  holdLong();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = placePlan(QStringLiteral("profit_plan"), QStringLiteral("120"));
    refresh();
    // The counter runs over all the cases, so the number before this move is kept to see whether
    // it added a cancel.
    const int cancels = callsTo(kCancelPlan);
    imitation.failNext(kModifyTpsl, c.answer);
    const OrderResult result = moveTpSl(false, true, rowOf(id), 125);
    EXPECT_EQ(result.success, c.replaced) << messageOf(result).toStdString();
    const QList<test::BitgetOrder> live = livePlans();
    ASSERT_EQ(live.size(), 1);
    if (c.replaced) {
      // The new order must take over kind, size and side of the old one; only its id and its
      // trigger differ, 125 in place of 120.
      EXPECT_NE(live.front().orderId, id);
      EXPECT_EQ(live.front().fields.value("planType").toString(), QStringLiteral("profit_plan"));
      EXPECT_EQ(live.front().fields.value("triggerPrice").toString(), QStringLiteral("125"));
      EXPECT_EQ(live.front().fields.value("size").toString(), QStringLiteral("0.5"));
      EXPECT_EQ(live.front().fields.value("holdSide").toString(), QStringLiteral("long"));
      // The new order shows at once, the cancelled one is gone.
      EXPECT_DOUBLE_EQ(numberOf(rowOf(live.front().orderId), "takeProfitPrice"), 125);
      for (const Value& row : service->futuresOpenOrders.items()) {
        EXPECT_NE(OrderRows::text(row.value(QStringLiteral("orderId"))), id);
      }
    } else {
      // The same id still stands and no cancel was even tried, so a failed change costs the trader
      // nothing.
      EXPECT_EQ(live.front().orderId, id);
      EXPECT_EQ(callsTo(kCancelPlan), cancels);
    }
    for (const test::BitgetOrder& order : live) book().find(kKey, BitgetOrderKind::FuturesPlan, order.orderId, {})->state = QStringLiteral("cancelled");
    refresh();
  }
}

// A short position written with a negative size: its own TP order (which
// takes no size when changed) is placed again for the position's size,
// made positive, and so is a new one.
TEST_F(BitgetTpSlMoveTest, AShortPositionsOrderTakesThePositiveSize) {
  // A TP order for the whole position carries an empty size. For a short it buys back, and its
  // trigger of 80 lies below the current price of 100.
  const QString id = placePlan(QStringLiteral("pos_profit"), QStringLiteral("80"),
                               {{"side", "buy"}, {"holdSide", "short"}, {"size", ""}});
  refresh();
  EXPECT_DOUBLE_EQ(numberOf(rowOf(id), "takeProfitPrice"), 80);
  // Written straight into the service's list and not read from the imitation, so that the quantity
  // keeps the negative sign this test is about.
  Value shortPosition = Value::object({{QStringLiteral("accountKey"), kAccount},
                                       {QStringLiteral("platform"), QStringLiteral("Bitget")},
                                       {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                       {QStringLiteral("productType"), QStringLiteral("USDT-FUTURES")},
                                       {QStringLiteral("positionSide"), QStringLiteral("SHORT")},
                                       {QStringLiteral("side"), QStringLiteral("SELL")},
                                       {QStringLiteral("qty"), -0.4},
                                       {QStringLiteral("currentPrice"), 100}});
  ASSERT_TRUE(service->replaceByAccount(service->futuresPositions, kAccount, {shortPosition}).size() == 1);

  // In place: the position's own TP closes the whole position, no size sent.
  ASSERT_TRUE(moveTpSl(true, true, position(), 75).success);
  EXPECT_EQ(lastBody(kModifyTpsl).value("triggerPrice").toString(), QStringLiteral("75"));
  // A size in the change would contradict an order that closes whatever the position holds, so the
  // field has to be absent and not "0".
  EXPECT_FALSE(lastBody(kModifyTpsl).contains(QStringLiteral("size")));
  // Cancelled and placed again: the new order closes 0.4.
  imitation.failNext(kModifyTpsl, test::BitgetImitation::error(404, QStringLiteral("40404"), QStringLiteral("Request URL NOT FOUND")));
  // With the change in place answered as not served, the move places a new order, which does need
  // a size: the position's -0.4 becomes "0.4".
  const OrderResult replaced = moveTpSl(true, true, position(), 70);
  ASSERT_TRUE(replaced.success) << messageOf(replaced).toStdString();
  QList<test::BitgetOrder> live = livePlans();
  ASSERT_EQ(live.size(), 1);
  EXPECT_EQ(live.front().fields.value("size").toString(), QStringLiteral("0.4"));
  EXPECT_EQ(live.front().fields.value("holdSide").toString(), QStringLiteral("short"));
  // A position without any TP/SL order: a new one for 0.4.
  book().find(kKey, BitgetOrderKind::FuturesPlan, live.front().orderId, {})->state = QStringLiteral("cancelled");
  // Emptying the service's list of open orders leaves the position without a leg to change, so the
  // next move has to place one.
  service->replaceByAccount(service->futuresOpenOrders, kAccount, {});
  // A stop loss of a short lies above the market, here 120 against 100, and becomes a loss_plan.
  const OrderResult placed = moveTpSl(true, false, position(), 120);
  ASSERT_TRUE(placed.success) << messageOf(placed).toStdString();
  live = livePlans();
  ASSERT_EQ(live.size(), 1);
  EXPECT_EQ(live.front().fields.value("planType").toString(), QStringLiteral("loss_plan"));
  EXPECT_EQ(live.front().fields.value("size").toString(), QStringLiteral("0.4"));
  EXPECT_DOUBLE_EQ(numberOf(position(), "stopLossPrice"), 120);
}

// The new TP order is placed before the old one is cancelled: a refused
// placement leaves the old one guarding the position, and a cancel that
// fails after it leaves both, which the trader is told, never none.
TEST_F(BitgetTpSlMoveTest, AFaultInTheFallbackNeverLeavesThePositionWithoutItsLeg) {
  // The expected counts follow from the order of steps. Placing at 125 makes two orders and
  // cancelling the one at 120 makes one again; a cancel that did not happen stays at 2, and a
  // refused placement stays at 1 with the old order.
  struct Case {
    const char* name;
    std::function<void(const QString& id)> fault;
    int live;  // TP orders Bitget holds afterwards
    bool success;
    bool oldStands;
  } cases[] = {
      {"cancel done, answer lost", [this](const QString&) { book().failAfterHandling(kCancelPlan, HttpAnswer::dropped()); }, 1, true, false},
      // Sent once: the look-up finds the order still pending.
      {"cancel not done, answer lost", [this](const QString&) { imitation.failNext(kCancelPlan, HttpAnswer::dropped()); }, 2, false, true},
      {"new order refused",
       [this](const QString&) {
         // This refusal comes at the first step of the fallback, before any cancel, so the order
         // at 120 is still the position's guard.
         imitation.failNext(kPlaceTpsl, test::BitgetImitation::error(400, QStringLiteral("40762"),
                                                                    QStringLiteral("The order amount exceeds the balance")));
       },
       1, false, true},
  };
  holdLong();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = placePlan(QStringLiteral("profit_plan"), QStringLiteral("120"));
    refresh();
    const Value row = rowOf(id);
    // Answers the change in place as not served, which is what sends the move into the fallback
    // where the case's own fault then strikes.
    imitation.failNext(kModifyTpsl, test::BitgetImitation::error(404, QStringLiteral("40404"), QStringLiteral("Request URL NOT FOUND")));
    c.fault(id);
    const int cancels = callsTo(kCancelPlan);
    const OrderResult result = moveTpSl(false, true, row, 125);
    EXPECT_EQ(result.success, c.success) << messageOf(result).toStdString();
    const QList<test::BitgetOrder> live = livePlans();
    ASSERT_EQ(live.size(), c.live);
    // Set when the old id is among the live orders. The trigger is checked on the way: the old one
    // must still be at 120 and the new one at 125.
    bool oldListed = false;
    for (const test::BitgetOrder& order : live) {
      if (order.orderId == id) {
        oldListed = true;
        EXPECT_EQ(order.fields.value("triggerPrice").toString(), QStringLiteral("120"));
      } else {
        EXPECT_EQ(order.fields.value("triggerPrice").toString(), QStringLiteral("125"));
      }
    }
    EXPECT_EQ(oldListed, c.oldStands);
    // Only this case has a refusal of Bitget to pass on, so its code and words are compared in
    // full and the count of cancels must not have changed.
    if (QLatin1String(c.name) == QLatin1String("new order refused")) {
      EXPECT_EQ(messageOf(result), tr(QStringLiteral("bitget_error"),
                                      {{QStringLiteral("detail"), QStringLiteral("40762 The order amount exceeds the balance")}}));
      EXPECT_EQ(callsTo(kCancelPlan), cancels) << "the old order is never cancelled";
    }
    if (c.live == 2) {
      // Two orders now stand, and the message has to begin with the name of the leg concerned so
      // that the trader knows which one to look at.
      EXPECT_TRUE(messageOf(result).startsWith(tr(QStringLiteral("take_profit")) + QStringLiteral(": "))) << messageOf(result).toStdString();
    }
    // Closes what the case left, which may be one order or two, so that the next case counts from
    // zero.
    for (const test::BitgetOrder& order : live) book().find(kKey, BitgetOrderKind::FuturesPlan, order.orderId, {})->state = QStringLiteral("cancelled");
    time.advance(13'000);
    refresh();
  }
}

// A TP order that fired while the move ran: the new one placed beside it is
// all that is left, and the move says what became of the old, not that it
// still stands.
TEST_F(BitgetTpSlMoveTest, AFiredLegLeavesOnlyTheNewOne) {
  holdLong();
  const QString id = placePlan(QStringLiteral("profit_plan"), QStringLiteral("120"));
  refresh();
  // Taken before the order fires, so the move works on a row that still shows it as pending.
  const Value row = rowOf(id);
  imitation.failNext(kModifyTpsl, test::BitgetImitation::error(404, QStringLiteral("40404"), QStringLiteral("Request URL NOT FOUND")));
  ASSERT_TRUE(imitation.triggerPlan(kKey, id));
  const OrderResult result = moveTpSl(false, true, row, 125);
  // Reported as a failure although the new order stands, because the old leg could not be
  // cancelled as intended.
  EXPECT_FALSE(result.success) << messageOf(result).toStdString();
  const QList<test::BitgetOrder> live = livePlans();
  ASSERT_EQ(live.size(), 1);
  EXPECT_NE(live.front().orderId, id);
  EXPECT_EQ(live.front().fields.value("triggerPrice").toString(), QStringLiteral("125"));
  // That code would tell the trader that the old order is still there, which is no longer true
  // once it has fired.
  EXPECT_NE(result.requestId, QStringLiteral("tpsl-old-leg-left")) << messageOf(result).toStdString();
}

// What can refuse a move is settled before anything is sent: nothing
// reaches Bitget.
TEST_F(BitgetTpSlMoveTest, ARefusedMoveSendsNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const QString limit = placeLimit({{"presetStopSurplusPrice", "120"}});
  const QString plan = placePlan(QStringLiteral("profit_plan"), QStringLiteral("120"));
  refresh();
  // Copies the row before changing it, so the cases built from the same order do not see each
  // other's fields.
  const auto with = [](Value row, std::initializer_list<std::pair<QString, Value>> fields) {
    row = row.shallowCopy();
    for (const auto& [key, value] : fields) row.insert(key, value);
    return row;
  };
  // The quantity and the trigger appear under two names in a row, and both are spoiled together so
  // that one cannot supply what the other lacks. The expected code shows which check answered.
  struct Case {
    const char* name;
    Value row;
    const char* code;
  } cases[] = {
      {"no product type", with(rowOf(limit), {{"productType", ""}}), "bitget-product-type-missing"},
      {"a quantity that is no number", with(rowOf(limit), {{"baseQty", nan}, {"qty", nan}}), "bitget-open-order-tpsl-qty-invalid"},
      {"a plan without its trigger", with(rowOf(limit), {{"isPlan", true}, {"stopPrice", 0}, {"triggerPrice", 0}, {"type", "MARKET"}}),
       "bitget-open-order-tpsl-trigger-missing"},
      {"a TP/SL order without a size", with(rowOf(plan), {{"baseQty", 0}, {"qty", 0}}), "bitget-tpsl-qty-invalid"},
  };
  // Counts all signed calls, reads included, which is stricter than changingCalls. The number is
  // compared after the panel's call too.
  const qsizetype calls = imitation.signedCalls().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OrderResult result = moveTpSl(false, true, c.row, 125);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.requestId, QString::fromLatin1(c.code));
  }
  // The panel's pair with a price that is no number is refused, not read
  // as "no leg".
  const OrderResult panel =
      checked(run(service->updateBitgetOpenOrderTpSlByAccountKey(kAccount, rowOf(limit), QStringLiteral("BTCUSDT"), nan, 125)));
  EXPECT_EQ(panel.requestId, QStringLiteral("bitget-open-order-tpsl-price-invalid"));
  EXPECT_EQ(imitation.signedCalls().size(), calls);
}

// The positions panel's edit of a Bitget order's TP/SL reaches Bitget: a
// limit order's presets, a plan order's legs with a cleared one sent as
// "0".
TEST_F(BitgetTpSlMoveTest, ThePanelsEditChangesTheOrderOnBitget) {
  const QString limit = placeLimit({{"presetStopSurplusPrice", "120"}, {"presetStopLossPrice", "80"}});
  const QString plan = placePlan(QStringLiteral("normal_plan"), QStringLiteral("90"),
                                 {{"side", "buy"}, {"stopSurplusTriggerPrice", "120"}, {"stopLossTriggerPrice", "80"}});
  refresh();
  QStringList errors;
  FuturesOpenOrderModifyPanel panel;
  // The error text is only collected, and it is shown if one of the assertions below fails. The
  // list is captured by reference and has to outlive the panel.
  panel.onError = [&errors](QString message, std::optional<QString>) -> QCoro::Task<void> {
    errors << message;
    co_return;
  };
  FuturesOpenOrderModifyUseCase useCase(*service);
  // The missing stop loss means "leave it", not "remove it": the take profit goes to 125 and the
  // 80 is sent again as it stands.
  ASSERT_TRUE(run(useCase.execute({rowOf(limit), std::nullopt, 125.0}, panel))) << errors.join(u'|').toStdString();
  EXPECT_EQ(lastBody(kModifyOrder).value("newPresetStopSurplusPrice").toString(), QStringLiteral("125"));
  EXPECT_EQ(lastBody(kModifyOrder).value("newPresetStopLossPrice").toString(), QStringLiteral("80"));

  FuturesOpenOrderModifyIntent clear{rowOf(plan)};
  // Clearing has a flag of its own, since an absent price already means unchanged. The take profit
  // is not mentioned and must go out as 120.
  clear.clearSl = true;
  ASSERT_TRUE(run(useCase.execute(clear, panel))) << errors.join(u'|').toStdString();
  const QJsonObject body = lastBody(kModifyPlan);
  EXPECT_EQ(body.value("newStopSurplusTriggerPrice").toString(), QStringLiteral("120"));
  EXPECT_EQ(body.value("newStopLossTriggerPrice").toString(), QStringLiteral("0"));
  // The cleared leg also disappears from the list without a refresh by the test.
  EXPECT_DOUBLE_EQ(numberOf(rowOf(plan), "stopLossPrice"), 0);
  // Both edits were made in place, so there is still one limit order and one plan, with no copies.
  EXPECT_EQ(book().openCount(kKey, BitgetOrderKind::Futures), 1);
  EXPECT_EQ(livePlans().size(), 1);
}

}  // namespace
}  // namespace kw

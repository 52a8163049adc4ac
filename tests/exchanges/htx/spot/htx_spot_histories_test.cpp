#include "common/i18n/translation.h"
#include "exchanges/htx/htx_service.h"
#include "support/htx/htx_imitation_orders.h"
#include "support/htx/htx_signed_test.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::HttpAnswer;
using test::HtxImitation;
using test::HtxImitationOrders;

const QString kOrders = QStringLiteral("/v1/order/orders");
const QString kAlgoHistory = QStringLiteral("/v2/algo-orders/history");
const QString kMatchResults = QStringLiteral("/v1/order/matchresults");

HttpAnswer okList(const QByteArray& records) { return HttpAnswer::json(R"({"status":"ok","data":)" + records + '}'); }
HttpAnswer v2List(const QByteArray& records) { return HttpAnswer::json(R"({"code":200,"data":)" + records + '}'); }

// The spot order and trade histories of one account against the
// imitation, its history paths scripted in HTX's answer forms.
class HtxSpotHistoriesTest : public test::HtxSignedTest {
 protected:
  void SetUp() override {
    HtxSignedTest::SetUp();
    accounts.setAccount(kKey, {.uid = 7, .permission = "readOnly,trade", .spotAccountId = 9001});
  }
  ValueList orderHistory() {
    return run(service->fetchSpotOrderHistory(SecretText(kKey), {}, SecretText(kSecret)));
  }
  ValueList tradeHistory() {
    return run(service->fetchSpotTradeHistory(SecretText(kKey), {}, SecretText(kSecret)));
  }
  // The history requests made, in order: "path name=value ...", without
  // the authentication parameters and the account id.
  QStringList asked() const {
    QStringList out;
    for (const test::HtxSignedCall& call : imitation.signedCalls()) {
      if (call.path != kOrders && call.path != kAlgoHistory && call.path != kMatchResults) continue;
      QString line = call.path;
      for (const auto& [name, value] : QUrlQuery(QString::fromLatin1(call.rawQuery)).queryItems(QUrl::FullyDecoded)) {
        static const QStringList skipped{"AccessKeyId", "SignatureMethod", "SignatureVersion", "Timestamp",
                                         "Signature",   "account-id",      "accountId"};
        if (!skipped.contains(name)) line += u' ' + name + u'=' + value;
      }
      out.append(line);
    }
    return out;
  }

  HtxImitationOrders accounts{imitation};
};

TEST_F(HtxSpotHistoriesTest, RequestsFollowTheChartSymbols) {
  const QString states = QStringLiteral("states=filled,partial-canceled,canceled");
  const struct {
    const char* name;
    QStringList chart;
    QStringList orders, trades;
  } cases[] = {
      {"no chart symbols",
       {},
       {"/v1/order/orders size=100 " + states, "/v2/algo-orders/history orderStatus=canceled size=100",
        "/v2/algo-orders/history orderStatus=rejected size=100",
        "/v2/algo-orders/history orderStatus=triggered size=100"},
       {"/v1/order/matchresults size=100"}},
      // Fills are asked per symbol only when the account-wide list is empty.
      {"two chart symbols",
       {"BTC/USDT", "eth-usdt", "BTCUSDT"},
       {"/v1/order/orders size=50 " + states + " symbol=btcusdt", "/v1/order/orders size=50 " + states + " symbol=ethusdt",
        "/v2/algo-orders/history orderStatus=canceled size=50 symbol=btcusdt",
        "/v2/algo-orders/history orderStatus=rejected size=50 symbol=btcusdt",
        "/v2/algo-orders/history orderStatus=triggered size=50 symbol=btcusdt",
        "/v2/algo-orders/history orderStatus=canceled size=50 symbol=ethusdt",
        "/v2/algo-orders/history orderStatus=rejected size=50 symbol=ethusdt",
        "/v2/algo-orders/history orderStatus=triggered size=50 symbol=ethusdt"},
       {"/v1/order/matchresults size=100", "/v1/order/matchresults size=50 symbol=btcusdt",
        "/v1/order/matchresults size=50 symbol=ethusdt"}},
  };
  for (const auto& c : cases) {
    config->chartSymbols().assign(std::vector<QString>(c.chart.begin(), c.chart.end()));
    const qsizetype before = asked().size();
    EXPECT_TRUE(orderHistory().empty()) << c.name;
    EXPECT_EQ(asked().mid(before), c.orders) << c.name;
    const qsizetype middle = asked().size();
    EXPECT_TRUE(tradeHistory().empty()) << c.name;
    EXPECT_EQ(asked().mid(middle), c.trades) << c.name;
  }
  expectNothingSecretPrinted();
}

TEST_F(HtxSpotHistoriesTest, FinishedOrdersAndFillsBecomeRowsOnce) {
  config->chartSymbols().assign({"BTCUSDT"});
  imitation.answerSigned("GET", kOrders, {okList(R"([
      {"id":11,"symbol":"btcusdt","type":"buy-limit","state":"filled","price":"10","amount":"1","field-amount":"1","created-at":1000,"updated-at":9000},
      {"id":12,"symbol":"btcusdt","type":"sell-limit","state":"partial-canceled","price":"20","amount":"1","created-at":2000},
      {"id":13,"symbol":"btcusdt","type":"buy-limit","state":"submitted","price":"5","amount":"1","created-at":3000}])")});
  // Canceled, rejected, triggered: one conditional order told twice.
  imitation.answerSigned(
      "GET", kAlgoHistory,
      {v2List(R"([{"clientOrderId":"c1","symbol":"btcusdt","orderSide":"sell","orderType":"limit","stopPrice":"9","orderStatus":"canceled","orderCreateTime":5000}])"),
       v2List("[]"),
       v2List(R"([{"clientOrderId":"c1","symbol":"btcusdt","orderSide":"sell","orderType":"limit","stopPrice":"9","orderStatus":"triggered","orderCreateTime":4000}])")});
  const ValueList orders = orderHistory();
  ASSERT_EQ(orders.size(), 3u);
  EXPECT_EQ(orders[0].value("orderId"), Value("11"));
  EXPECT_EQ(orders[0].value("time"), Value(1000));
  EXPECT_EQ(orders[0].value("statusLabel"), Value(tr("fully_filled_label")));
  EXPECT_EQ(orders[1].value("status"), Value("PARTIAL_CANCELED"));
  EXPECT_EQ(orders[2].value("clientOrderId"), Value("c1"));
  EXPECT_EQ(orders[2].value("status"), Value("CANCELED"));
  EXPECT_EQ(orders[2].value("htxHistoryTypeTab"), Value(2));
  EXPECT_EQ(orders[2].value("isAlgo"), Value(true));

  imitation.answerSigned("GET", kMatchResults, {okList(R"([
      {"id":1,"order-id":11,"trade-id":100,"symbol":"btcusdt","type":"buy-limit","price":"10","filled-amount":"0.4","filled-fees":"0.001","fee-currency":"btc","created-at":1000},
      {"id":2,"order-id":11,"trade-id":100,"symbol":"btcusdt","type":"buy-limit","price":"10","filled-amount":"0.6","created-at":1000},
      {"order-id":12,"match-id":7,"symbol":"btcusdt","type":"sell-limit","price":"3","filled-amount":"2","created-at":1100},
      {"order-id":14,"symbol":"ethusdt","created-at":5},
      {"order-id":14,"symbol":"ethusdt","created-at":5,"price":"1"}])")});
  const qsizetype before = asked().size();
  const ValueList trades = tradeHistory();
  // One fill in the account-wide answer: no symbol is asked.
  EXPECT_EQ(asked().mid(before), QStringList{"/v1/order/matchresults size=100"});
  ASSERT_EQ(trades.size(), 3u);
  EXPECT_EQ(trades[0].value("tradeId"), Value(100));
  EXPECT_EQ(trades[0].value("qty"), Value(0.6));
  EXPECT_EQ(trades[0].value("side"), Value("BUY"));
  EXPECT_EQ(trades[1].value("tradeId"), Value(7));
  EXPECT_EQ(trades[1].value("quoteQty"), Value(6.0));
  EXPECT_EQ(trades[1].value("side"), Value("SELL"));
  EXPECT_EQ(trades[2].value("price"), Value(1.0));
}

// A history that cannot be read whole fails, so the order lists keep their
// rows; HTX's expected refusals read as nothing.
TEST_F(HtxSpotHistoriesTest, ARequestThatFailsFailsTheRead) {
  config->chartSymbols().assign({"BTCUSDT", "ETHUSDT"});
  const struct {
    const char* name;
    HttpAnswer answer;
  } faults[] = {
      {"rate limited", HttpAnswer::of(429)},
      {"server error", HttpAnswer::of(503)},
      {"malformed body", HttpAnswer::malformed()},
      {"refused", HtxImitation::error(QStringLiteral("invalid-parameter"), QStringLiteral("invalid symbol"))},
  };
  for (const auto& fault : faults) {
    for (const QString& path : {kOrders, kAlgoHistory, kMatchResults}) {
      imitation.failNext(path, fault.answer);
      if (path == kMatchResults) {
        EXPECT_THROW(tradeHistory(), std::exception) << fault.name << " " << path.toStdString();
      } else {
        EXPECT_THROW(orderHistory(), std::exception) << fault.name << " " << path.toStdString();
      }
    }
  }
  // A later request failing after earlier ones gave rows fails the read
  // too: no short list.
  imitation.answerSigned("GET", kMatchResults,
                         {okList("[]"), okList(R"([{"trade-id":1,"symbol":"btcusdt","filled-amount":"1"}])"),
                          HtxImitation::error(QStringLiteral("invalid-parameter"), QStringLiteral("busy"))});
  EXPECT_THROW(tradeHistory(), std::exception);

  config->chartSymbols().assign({});
  imitation.answerSigned("GET", kOrders,
                         {HtxImitation::error(QStringLiteral("invalid-parameter"), QStringLiteral("require-symbol"))});
  imitation.answerSigned("GET", kAlgoHistory,
                         {HtxImitation::error(QStringLiteral("invalid-parameter"),
                                              QStringLiteral("invalid constraints required orderStatus"))});
  const qsizetype lines = printed.lines().size();
  EXPECT_TRUE(orderHistory().empty());
  EXPECT_EQ(printed.lines().size(), lines) << printed.joined().toStdString();
  expectNothingSecretPrinted();
}

}  // namespace
}  // namespace kw

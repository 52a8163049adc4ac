#include "exchanges/bybit/bybit_account_test.h"
#include "foundation/errors.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

// The REST lists against the imitation's order book of the key.
namespace kw::test {
namespace {

class BybitListsTest : public BybitAccountTest {
 protected:
  static QJsonObject order(const char* id, const char* symbol, const char* category, const char* status) {
    return QJsonObject{{"orderId", id},        {"orderLinkId", ""},     {"symbol", symbol},
                       {"category", category}, {"orderStatus", status}, {"side", "Buy"},
                       {"orderType", "Limit"}, {"price", "100"},        {"qty", "1"},
                       {"createdTime", "1700000000000"}};
  }
  // The queries of the signed calls to a path, in order.
  QStringList queriesTo(const char* path) const {
    QStringList out;
    for (const BybitSignedCall& call : bybit.signedCalls())
      if (call.path == QLatin1String(path)) out.append(QString::fromUtf8(call.payload));
    return out;
  }
  static QStringList column(const ValueList& rows, const char* key) {
    QStringList out;
    for (const Value& row : rows) out.append(row.value(QString::fromLatin1(key)).toString());
    return out;
  }
};

TEST_F(BybitListsTest, FuturesListsAskLinearInBothCoinsThenInverse) {
  account.addOrder(kKey, order("a", "BTCUSDT", "linear", "New"));
  account.addOrder(kKey, order("b", "BTCPERP", "linear", "PartiallyFilled"));
  account.addOrder(kKey, order("c", "BTCUSD", "inverse", "Untriggered"));
  account.addOrder(kKey, order("d", "BTCUSDT", "linear", "Filled"));
  const ValueList open = run(service->fetchFuturesOpenOrders(key, {}, secret));
  // A partly filled order still works.
  EXPECT_EQ(column(open, "orderId"), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(column(open, "marginCoin"), (QStringList{"USDT", "USDC", ""}));
  EXPECT_EQ(column(open, "productType"), (QStringList{"LINEAR", "LINEAR", "INVERSE"}));
  EXPECT_EQ(queriesTo("/v5/order/realtime"),
            (QStringList{"category=linear&limit=50&settleCoin=USDT", "category=linear&limit=50&settleCoin=USDC",
                         "category=inverse&limit=50"}));
  const ValueList history = run(service->fetchFuturesOrderHistory(key, {}, secret));
  EXPECT_EQ(column(history, "orderId"), QStringList{"d"});
  EXPECT_TRUE(history.front().contains(QStringLiteral("avgPrice")));
  const QUrlQuery window(queriesTo("/v5/order/history").front());
  const qint64 now = clock().nowMs();
  EXPECT_EQ(window.queryItemValue(QStringLiteral("endTime")).toLongLong(), now);
  EXPECT_EQ(window.queryItemValue(QStringLiteral("startTime")).toLongLong(), now - 7LL * 24 * 3600 * 1000);
  expectNoSecretIn();
}

TEST_F(BybitListsTest, PositionsWithoutSizeAreLeftOutAndClosedOnesListed) {
  const auto position = [](const char* symbol, const char* size) {
    return QJsonObject{{"symbol", symbol}, {"side", "Sell"},       {"size", size},
                       {"positionIdx", 0}, {"avgPrice", "60000"}, {"category", "linear"}};
  };
  account.setPositions(kKey, {position("BTCUSDT", "-0.5"), position("ETHUSDT", "0")});
  const ValueList positions = run(service->fetchFuturesPositions(key, {}, secret));
  ASSERT_EQ(positions.size(), 1u) << Value(positions).debugString().toStdString();
  EXPECT_DOUBLE_EQ(positions.front().value("qty").toDouble(), 0.5);
  EXPECT_EQ(positions.front().value("side"), Value("SELL"));
  account.setClosedPnl(kKey, {QJsonObject{{"symbol", "ETHPERP"},
                                          {"side", "Sell"},
                                          {"closedSize", "3"},
                                          {"avgEntryPrice", "1194.97516667"},
                                          {"avgExitPrice", "1180.59833333"},
                                          {"closedPnl", "-47.4065323"},
                                          {"cumEntryValue", "3584.9255"},
                                          {"leverage", "3"},
                                          {"category", "linear"}}});
  const ValueList closed = run(service->fetchFuturesPositionHistory(key, {}, secret));
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed.front().value("marginCoin"), Value("USDC"));
  EXPECT_EQ(closed.front().value("positionSide"), Value("LONG"));
}

TEST_F(BybitListsTest, SpotListsKeepWorkingOrdersAndFills) {
  account.addOrder(kKey, order("s1", "ETHUSDT", "spot", "New"));
  account.addOrder(kKey, order("s2", "ETHUSDT", "spot", "Untriggered"));
  account.addOrder(kKey, order("s3", "ETHUSDT", "spot", "Cancelled"));
  EXPECT_EQ(column(run(service->fetchSpotOpenOrders(key, {}, secret)), "orderId"), (QStringList{"s1", "s2"}));
  EXPECT_EQ(column(run(service->fetchSpotOrderHistory(key, {}, secret)), "status"), QStringList{"CANCELED"});
  account.setExecutions(kKey, {QJsonObject{{"category", "spot"}, {"symbol", "ETHUSDT"}, {"execQty", "2"},
                                           {"execPrice", "100"}, {"execId", "t1"}, {"orderId", "s3"}}});
  const ValueList fills = run(service->fetchSpotTradeHistory(key, {}, secret));
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_DOUBLE_EQ(fills.front().value("quoteQty").toDouble(), 200.0);
  EXPECT_FALSE(fills.front().contains(QStringLiteral("typeLabel")));
}

// A list that did not come fails the fetch: the order service then keeps
// the rows it holds rather than take "none".
TEST_F(BybitListsTest, AFailedRequestFailsTheFetch) {
  account.addOrder(kKey, order("a", "BTCUSDT", "linear", "New"));
  const struct {
    const char* name;
    HttpAnswer answer;
  } faults[] = {
      {"a refusal", BybitImitation::refusal(10002, QStringLiteral("invalid request, please check your server timestamp"))},
      {"the IP rate limit", BybitImitation::rateLimited()},
      {"a malformed body", HttpAnswer::malformed()},
  };
  for (const auto& f : faults) {
    bybit.failNext(QStringLiteral("/v5/order/realtime"), f.answer, 10);
    int statuses = 0;
    const CallContext context = CallContext().withHttpStatusProbe([&](int) { ++statuses; });
    EXPECT_THROW(run(service->fetchFuturesOpenOrders(key, {}, secret, context)), Error) << f.name;
    EXPECT_THROW(run(service->fetchSpotOpenOrders(key, {}, secret, context)), Error) << f.name;
    bybit.failNext(QStringLiteral("/v5/order/realtime"), f.answer, 0);
  }
  EXPECT_EQ(run(service->fetchFuturesOpenOrders(key, {}, secret)).size(), 1u);
  expectNoSecretIn();
}

}  // namespace
}  // namespace kw::test

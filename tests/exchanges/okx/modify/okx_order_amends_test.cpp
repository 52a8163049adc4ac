#include "services/order/order_lists_fixture.h"

#include "common/values/app_constants.h"
#include "exchanges/okx/modify/okx_order_amends.h"
#include "common/models/order_rows.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "support/await_sync.h"

namespace kw {
namespace {

using test::row;

// OKX with both amends: records each request.
class FakeOkxAmends : public test::ListsFakeExchange, public OkxTpSlAmends {
 public:
  FakeOkxAmends() : ListsFakeExchange(QStringLiteral("OKX")) {}
  struct Sent {
    QString form;  // "attached" or "algo"
    QString ordId, clOrdId;
    std::optional<QString> algoId, algoClOrdId;
    std::optional<double> takeProfit, stopLoss;
    bool operator==(const Sent&) const = default;
  };
  std::vector<Sent> sent;
  Value reply = row({{"success", true}});

  QCoro::Task<Value> amendAttachedTpSlOrder(QString, SecretText apiKey, SecretText, SecretText, QString clOrdId, Value,
                                            QString ordId, std::optional<double> stopLoss, QString,
                                            std::optional<double> takeProfit) override {
    EXPECT_EQ(apiKey.reveal(), test::kListsApiKey);
    sent.push_back({QStringLiteral("attached"), ordId, clOrdId, std::nullopt, std::nullopt, takeProfit, stopLoss});
    Value answer = reply;  // a copy: the member must stay for the next call
    co_return answer;
  }
  QCoro::Task<Value> amendAlgoOrder(SecretText apiKey, SecretText, SecretText, std::optional<QString> algoId,
                                    std::optional<QString> algoClOrdId, std::optional<double> stopLoss, QString,
                                    std::optional<double> takeProfit) override {
    EXPECT_EQ(apiKey.reveal(), test::kListsApiKey);
    sent.push_back({QStringLiteral("algo"), {}, {}, algoId, algoClOrdId, takeProfit, stopLoss});
    Value answer = reply;  // a copy: the member must stay for the next call
    co_return answer;
  }
};

class OrderOkxAmendsTest : public test::OrderListsFixture {
 protected:
  OrderOkxAmendsTest() {
    AppConstants::apiAccount().assign({account(2, "OKX"), account(1, "ByBit")});
    auto fake = std::make_unique<FakeOkxAmends>();
    okx = fake.get();
    exchanges[QStringLiteral("OKX")] = std::move(fake);
  }
  ~OrderOkxAmendsTest() override { AppConstants::apiAccount().clear(); }

  static Value account(int id, const char* platform) {
    return row({{"id", id}, {"status", 1}, {"platform", QString::fromLatin1(platform)},
                {"apiKey", test::kListsApiKey}, {"apiSecret", test::kListsSecret}, {"apiPassphrase", "pp"}});
  }
  OrderService::ListHooks followUps() {
    OrderService::ListHooks out;
    out.scheduleFuturesOpenOrdersRefresh = [this](const QString& key, bool allowEmpty) {
      followed << QStringLiteral("openOrders:") + key + (allowEmpty ? QStringLiteral("|empty") : QString());
    };
    out.syncPositionsTpSl = [this](const QString& key, bool keep) {
      followed << QStringLiteral("sync:") + key + (keep ? QStringLiteral("|keep") : QString());
    };
    return out;
  }

  FakeOkxAmends* okx = nullptr;
  QStringList followed;
};

Value legs() { return Value(ValueList{row({{"tpTriggerPx", "110"}, {"tpOrdPx", "-1"}, {"slTriggerPx", "90"}, {"slOrdPx", "-1"}})}); }

TEST(OkxOpenOrderIdentityTest, OrderAndAlgoIdentitiesFromTheRowsIds) {
  using Identity = OrderOkxAmends::Identity;
  const struct {
    const char* name;
    Value order;
    bool order_, algo, attached;
  } cases[] = {
      {"an ordinary order", row({{"ordId", " 1 "}}), true, false, false},
      {"an algo id equal to the order id is an algo row", row({{"ordId", "7"}, {"algoId", "7"}}), false, true, false},
      {"a client id beside an empty algo client id", row({{"clOrdId", "c"}, {"algoId", "7"}}), true, true, false},
      {"equal client ids are an algo row", row({{"clOrdId", "c"}, {"algoClOrdId", "c"}}), false, true, false},
      {"ids as numbers", row({{"orderId", 12}, {"attachAlgoOrds", legs()}}), true, false, true},
      {"an empty legs list is no legs", row({{"ordId", "1"}, {"attachAlgoOrds", Value::list()}}), true, false, false},
      {"blank ids are absent", row({{"ordId", "  "}, {"algoId", ""}}), false, false, false},
  };
  for (const auto& c : cases) {
    const Identity id = OrderOkxAmends::readIdentity(c.order);
    EXPECT_EQ(id.hasOrderIdentity, c.order_) << c.name;
    EXPECT_EQ(id.hasAlgoIdentity, c.algo) << c.name;
    EXPECT_EQ(id.hasAttachedLegs, c.attached) << c.name;
  }
}

TEST_F(OrderOkxAmendsTest, OpenOrderTpSlPicksItsFormAndArmsOnlyTheGivenLegs) {
  using Sent = FakeOkxAmends::Sent;
  const std::optional<double> none;
  const std::optional<QString> noId;
  const Value limit = row({{"accountKey", "id:2"}, {"platform", "OKX"}, {"symbol", "BTC-USDT-SWAP"}, {"ordId", "1"},
                           {"attachAlgoOrds", legs()}});
  const struct {
    const char* name;
    const char* accountKey;
    Value order;
    std::optional<double> sl, tp;
    Value reply;
    const char* code;
    const char* message;  // start of a failure's message
    std::optional<Sent> sent;
    bool tpCue, slCue;
  } cases[] = {
      {"attached legs resend the unchanged TP", "id:2", limit, 95.0, none, row({{"success", true}}),
       "okx-open-order-tpsl-amend", "", Sent{"attached", "1", "", noId, noId, 110.0, 95.0}, false, true},
      {"a client order id goes only without an order id", "id:2",
       row({{"symbol", "BTC-USDT"}, {"clOrdId", "c1"}, {"attachAlgoOrds", legs()}}), none, 120.0,
       row({{"ordId", "1"}}), "okx-open-order-tpsl-amend", "", Sent{"attached", "", "c1", noId, noId, 120.0, 90.0},
       true, false},
      {"no legs and no algo ids", "id:2", row({{"ordId", "1"}}), 95.0, none, row({{"success", true}}),
       "okx-open-order-tpsl-missing-attach-context", "The current order is missing attachAlgoOrds", std::nullopt,
       false, false},
      {"order id equal to algo id amends the algo", "id:2", row({{"ordId", "7"}, {"algoId", "7"}}), 95.0, none,
       row({{"algoId", "7"}}), "7", "", Sent{"algo", "", "", QString("7"), noId, none, 95.0}, false, true},
      {"only an algo client id", "id:2", row({{"algoClOrdId", "ac"}}), none, 120.0, row({{"success", true}}),
       "okx-open-order-tpsl-amend", "", Sent{"algo", "", "", noId, QString("ac"), 120.0, none}, true, false},
      {"algo id and legs without an order identity", "id:2",
       row({{"algoId", "9"}, {"ordId", "9"}, {"attachAlgoOrds", legs()}}), 95.0, none, row({{"requestId", "r1"}}),
       "r1", "", Sent{"algo", "", "", QString("9"), noId, none, 95.0}, false, true},
      {"no identifier at all", "id:2", row({{"symbol", "BTC-USDT"}}), 95.0, none, row({{"success", true}}),
       "okx-open-order-tpsl-missing-identity", "Missing order identifier", std::nullopt, false, false},
      {"a refusal keeps its message", "id:2", limit, 95.0, none, row({{"code", "51000"}, {"msg", "Parameter error"}}),
       "okx-open-order-tpsl-amend-failed", "Parameter error", Sent{"attached", "1", "", noId, noId, 110.0, 95.0},
       false, false},
      {"a success of 0 fails", "id:2", limit, 95.0, none, row({{"success", 0}}), "okx-open-order-tpsl-amend-failed",
       "OKX failed to modify take profit / stop loss", Sent{"attached", "1", "", noId, noId, 110.0, 95.0}, false,
       false},
      {"an algo row of a Bybit account meets the mismatch", "id:1", row({{"algoId", "9"}}), 95.0, none,
       row({{"success", true}}), "okx-open-order-tpsl-amend-failed", "OKX service type mismatch", std::nullopt,
       false, false},
      {"no prices", "id:2", limit, none, none, row({{"success", true}}), "amend-empty",
       "Missing take-profit/stop-loss parameters", std::nullopt, false, false},
      {"no account", "id:5", limit, 95.0, none, row({{"success", true}}), "account-not-found", "Account",
       std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    OrderService fresh;
    fresh.setListHooks(followUps());
    Value listed = c.order.deepCopy();
    listed.insert("accountKey", QString::fromLatin1(c.accountKey));
    fresh.replaceByAccount(fresh.futuresOpenOrders, QString::fromLatin1(c.accountKey), {listed});
    okx->sent.clear();
    okx->reply = c.reply;
    followed.clear();
    const double slBefore = OrderTradeLineRows::resolveInlineStopLossPrice(fresh.futuresOpenOrders.at(0));
    const OrderResult result = test::awaitSync(
        fresh.updateOkxOpenOrderTpSlByAccountKey(QString::fromLatin1(c.accountKey), listed, c.sl, "BTCUSDT", c.tp));
    const bool success = QString::fromUtf8(c.message).isEmpty();
    EXPECT_EQ(result.success, success) << c.name;
    EXPECT_EQ(result.requestId, QString::fromLatin1(c.code)) << c.name;
    if (!success) {
      EXPECT_TRUE(result.message.value_or(QString()).startsWith(QString::fromUtf8(c.message)))
          << c.name << ": " << result.message.value_or(QString()).toStdString();
    }
    EXPECT_EQ(okx->sent, c.sent ? std::vector<Sent>{*c.sent} : std::vector<Sent>{}) << c.name;
    const auto armed = [&](bool tp) {
      return fresh.pendingTpSlCue(OrderRows::pendingOrderCueKey(QString::fromLatin1(c.accountKey), tp, listed)).has_value();
    };
    EXPECT_EQ(armed(true), c.tpCue) << c.name;
    EXPECT_EQ(armed(false), c.slCue) << c.name;
    const double slAfter = OrderTradeLineRows::resolveInlineStopLossPrice(fresh.futuresOpenOrders.at(0));
    EXPECT_EQ(slAfter, success && c.sl ? *c.sl : slBefore) << c.name;
    const QString key = QString::fromLatin1(c.accountKey);
    const QStringList wanted = success ? QStringList{"sync:" + key + "|keep", "openOrders:" + key} : QStringList{};
    EXPECT_EQ(followed, wanted) << c.name;
  }
}

TEST_F(OrderOkxAmendsTest, TheStandInAnswersNotAvailable) {
  exchanges[QStringLiteral("OKX")] = std::make_unique<test::ListsFakeExchange>(QStringLiteral("OKX"));
  const Value limit = row({{"ordId", "1"}, {"attachAlgoOrds", legs()}});
  std::vector<OrderResult> results;
  results.push_back(test::awaitSync(service.updateOkxOpenOrderTpSlByAccountKey("id:2", limit, 95.0, "BTCUSDT", std::nullopt)));
  results.push_back(test::awaitSync(
      service.amendOkxFuturesAlgoOrderByAccountKey("id:2", QString("9"), std::nullopt, 95.0, "BTCUSDT", std::nullopt)));
  for (const OrderResult& result : results) {
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, QStringLiteral("OKX take-profit/stop-loss amends are not available yet"));
  }
}

TEST_F(OrderOkxAmendsTest, AlgoAmendNamesTheAlgoAndRefreshesOnlyOnSuccess) {
  service.setListHooks(followUps());
  const struct {
    const char* name;
    Value reply;
    bool success;
    const char* requestId;
  } cases[] = {
      {"algo id", row({{"algoId", "a1"}, {"algoClOrdId", "c1"}}), true, "a1"},
      {"algo client id", row({{"algoClOrdId", "c1"}}), true, "c1"},
      {"neither: an empty id", row({{"success", true}}), true, ""},
      {"an error map", row({{"code", "51000"}, {"msg", "bad trigger"}}), false, "amend-failed"},
      {"a success text of false", row({{"success", "false"}, {"algoId", "a1"}}), false, "amend-failed"},
  };
  for (const auto& c : cases) {
    okx->reply = c.reply;
    okx->sent.clear();
    followed.clear();
    const OrderResult result = test::awaitSync(
        service.amendOkxFuturesAlgoOrderByAccountKey("id:2", std::nullopt, QString("c1"), std::nullopt, "BTCUSDT", 120.0));
    EXPECT_EQ(result.success, c.success) << c.name;
    EXPECT_EQ(result.requestId, QString::fromLatin1(c.requestId)) << c.name;
    ASSERT_EQ(okx->sent.size(), 1u) << c.name;
    EXPECT_EQ(okx->sent[0].algoClOrdId, QString("c1")) << c.name;
    EXPECT_EQ(followed, c.success ? QStringList{"openOrders:id:2"} : QStringList{}) << c.name;
    EXPECT_FALSE(service.pendingTpSlCue(OrderRows::pendingOrderCueKey("id:2", true, row({{"algoClOrdId", "c1"}}))));
  }
  EXPECT_TRUE(diagnostics.joined().contains(
      "[TradeLine][modify-tpsl][okx-amend-algo][request] accountKey=id:2 symbol=BTCUSDT algoId= clientAlgoId=c1 "
      "takeProfitPrice=120.0 stopLossPrice= triggerPriceType=last"));
  // Three accepted amends: one refresh runs and the other two merge into one more.
  settle();
  EXPECT_EQ(okx->calls["openOrders"], 2);
}

}  // namespace
}  // namespace kw

#include "common/values/app_constants.h"
#include "foundation/diagnostics.h"
#include "foundation/json_reader.h"
#include "foundation/scheduler.h"
#include "services/order/order_service.h"
#include "support/await_sync.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::awaitSync;

// Records each order and answers as told.
class CloseAdapter : public OrderPlatformAdapter {
 public:
  explicit CloseAdapter(QString platform) : platform_(std::move(platform)) {}
  QString platform() const override { return platform_; }
  QCoro::Task<OrderResult> submitOrder(OrderAccount, OrderRequest request) override {
    requests.push_back(request);
    if (fail) co_return OrderResult::fail(QStringLiteral("ReduceOnly Order is rejected."), platform_, QStringLiteral("-2022"));
    co_return OrderResult::ok(platform_, Value::object({{QStringLiteral("orderId"), 1}}), QStringLiteral("1"));
  }
  QCoro::Task<Value> cancelOrderByContext(OrderAccount, Value, TradePlatformService&) override { co_return Value(); }

  std::vector<OrderRequest> requests;
  bool fail = false;

 private:
  QString platform_;
};

class PositionCloseTest : public ::testing::Test {
 protected:
  PositionCloseTest() {
    ValueList accounts;
    int id = 1;
    for (const char* platform : {"Binance", "Bitget", "OKX", "HTX"}) {
      accounts.push_back(Value::object({{QStringLiteral("id"), id++}, {QStringLiteral("platform"), QString::fromLatin1(platform)},
                                        {QStringLiteral("apiKey"), QStringLiteral("close-test-key")}}));
    }
    AppConstants::apiAccount().assign(accounts);
    service.onInit();
    for (const char* platform : {"Binance", "Bitget", "OKX", "HTX"}) {
      adapters.push_back(std::make_shared<CloseAdapter>(QString::fromLatin1(platform)));
      service.registerAdapter(adapters.back(), OrderMarketType::futures);
    }
  }
  ~PositionCloseTest() override {
    service.onClose();  // as the registry ends it: the refreshes after the closes end too
    AppConstants::apiAccount().clear();
    EXPECT_FALSE(diagnostics.joined().contains(QStringLiteral("close-test-key")));
  }
  static OrderService::FuturesPositionClose close(bool all, const char* side, const char* positionSide = "",
                                                  bool inContracts = false) {
    return {.closeAll = all, .positionSide = QString::fromLatin1(positionSide), .quantityInContract = inContracts,
            .quantity = 2, .side = QString::fromLatin1(side), .symbol = QStringLiteral("BTCUSDT"),
            .extra = Value::object({{QStringLiteral("closeAll"), QStringLiteral("given")}, {QStringLiteral("note"), 1}})};
  }
  static Value position(const char* accountKey, const char* side, double qty) {
    return Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}, {QStringLiteral("side"), QString::fromLatin1(side)},
                          {QStringLiteral("qty"), qty}, {QStringLiteral("accountKey"), QString::fromLatin1(accountKey)}});
  }

  ScopedManualTime time;
  test::ScopedLocale locale{kLocaleEnUs};
  CapturedDiagnostics diagnostics;
  OrderService service;
  std::vector<std::shared_ptr<CloseAdapter>> adapters;
};

TEST_F(PositionCloseTest, TheCloseOrderAndItsExchangeKeys) {
  const struct {
    const char* name;
    const char* accountKey;
    size_t adapter;
    OrderService::FuturesPositionClose close;
    OrderSide side;
    const char* extra;
  } cases[] = {
      {"a long", "id:1", 0, close(true, "buy"), OrderSide::sell, R"({"closeAll":true,"note":1})"},
      {"a short", "id:1", 0, close(false, "SELL"), OrderSide::buy, R"({"closeAll":false,"note":1})"},
      {"no side text", "id:1", 0, close(true, ""), OrderSide::buy, R"({"closeAll":true,"note":1})"},
      {"hedge mode", "id:1", 0, close(true, "BUY", "LONG"), OrderSide::sell, R"({"closeAll":true,"note":1,"positionSide":"LONG"})"},
      {"a blank position side", "id:1", 0, close(true, "BUY", "  "), OrderSide::sell, R"({"closeAll":true,"note":1})"},
      {"Bitget full", "id:2", 1, close(true, "BUY"), OrderSide::sell,
       R"({"closeAll":true,"note":1,"bitgetUseClosePositionsApi":true})"},
      {"Bitget partial", "id:2", 1, close(false, "BUY"), OrderSide::sell,
       R"({"closeAll":false,"note":1,"bitgetUseClosePositionsApi":false})"},
      {"OKX contracts", "id:3", 2, close(true, "BUY", "", true), OrderSide::sell,
       R"({"closeAll":true,"note":1,"okxQuantityInContract":true})"},
      {"HTX contracts", "id:4", 3, close(true, "BUY", "", true), OrderSide::sell,
       R"({"closeAll":true,"note":1,"htxQuantityInContract":true})"},
      {"Binance contracts", "id:1", 0, close(true, "BUY", "", true), OrderSide::sell, R"({"closeAll":true,"note":1})"},
  };
  for (const auto& c : cases) {
    adapters[c.adapter]->requests.clear();
    const OrderResult result = awaitSync(service.closeFuturesPositionByAccountKey(QString::fromLatin1(c.accountKey), c.close));
    ASSERT_TRUE(result.success) << c.name;
    ASSERT_EQ(adapters[c.adapter]->requests.size(), 1u) << c.name;
    const OrderRequest& sent = adapters[c.adapter]->requests.front();
    EXPECT_EQ(sent.side, c.side) << c.name;
    EXPECT_EQ(sent.type, OrderTypeKind::market) << c.name;
    EXPECT_EQ(sent.reduceOnly, std::optional<bool>(true)) << c.name;
    EXPECT_EQ(sent.marketType, OrderMarketType::futures) << c.name;
    EXPECT_EQ(sent.quantity, 2) << c.name;
    const Value expected = json::parse(QByteArrayView(c.extra)).value;
    for (const char* key : {"closeAll", "note", "positionSide", "okxQuantityInContract", "htxQuantityInContract",
                            "bitgetUseClosePositionsApi"}) {
      EXPECT_EQ(sent.extra.value(QString::fromLatin1(key)), expected.value(QString::fromLatin1(key))) << c.name << " " << key;
    }
  }
  // The caller's extra map is not changed.
  const OrderService::FuturesPositionClose given = close(true, "BUY");
  awaitSync(service.closeFuturesPositionByAccountKey(QStringLiteral("id:1"), given));
  EXPECT_EQ(given.extra.value(QStringLiteral("closeAll")), Value(QStringLiteral("given")));
}

TEST_F(PositionCloseTest, OnlyASuccessfulFullCloseHidesTheStalePositionFor12Seconds) {
  const struct {
    const char* name;
    OrderService::FuturesPositionClose close;
    bool fail;
    Value row;
    qint64 afterMs;
    bool hidden;
  } cases[] = {
      {"full close, 12 s later", close(true, "BUY"), false, position("id:1", "BUY", 2), 12000, true},
      {"full close, 12.001 s later", close(true, "BUY"), false, position("id:1", "BUY", 2), 12001, false},
      {"the other side", close(true, "BUY"), false, position("id:1", "SELL", 2), 0, false},
      {"a zero row", close(true, "BUY"), false, position("id:1", "BUY", 0), 0, false},
      {"partial close", close(false, "BUY"), false, position("id:1", "BUY", 2), 0, false},
      {"a failed close", close(true, "BUY"), true, position("id:1", "BUY", 2), 0, false},
      {"hedge side by position side", close(true, "SELL", "LONG"), false,
       Value::object({{QStringLiteral("symbol"), QStringLiteral("BTC-USDT")}, {QStringLiteral("positionSide"), QStringLiteral("long")},
                      {QStringLiteral("qty"), 1}}),
       0, true},
  };
  for (const auto& c : cases) {
    adapters[0]->fail = c.fail;
    const OrderResult result = awaitSync(service.closeFuturesPositionByAccountKey(QStringLiteral("id:1"), c.close));
    EXPECT_EQ(result.success, !c.fail) << c.name;
    time->advance(c.afterMs);
    EXPECT_EQ(service.shouldSuppressRecentClosedFuturesPosition(QStringLiteral("id:1"), c.row), c.hidden) << c.name;
    EXPECT_FALSE(service.shouldSuppressRecentClosedFuturesPosition(QStringLiteral("id:2"), c.row)) << c.name;
    time->advance(12001);  // every mark of this case expires
  }
  // Neither side: no key, no mark.
  EXPECT_EQ(OrderService::resolveRecentFuturesPositionCloseKey(QStringLiteral("id:1"), QString(), QStringLiteral("X"),
                                                               QStringLiteral("BTCUSDT")),
            QString());
  EXPECT_EQ(OrderService::resolveRecentFuturesPositionCloseKey(QStringLiteral(" id:1 "), QStringLiteral("short"), QString(),
                                                               QStringLiteral("btc-usdt")),
            QStringLiteral("id:1|BTCUSDT|SHORT"));
}

TEST_F(PositionCloseTest, AnUnknownAccountFailsOnTheRoad) {
  const OrderResult result = awaitSync(service.closeFuturesPositionByAccountKey(QStringLiteral("id:404"), close(true, "BUY")));
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.requestId, QStringLiteral("account-not-found"));
  EXPECT_EQ(result.platform, QString());
}

}  // namespace
}  // namespace kw

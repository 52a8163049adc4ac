// An exchange the order service has never heard of plugs its modify paths in
// through its registration alone: a dragged limit price and the three kinds
// of dragged TP/SL line reach the paths with what was dragged; without paths
// a move is cancelled and placed again, and a TP/SL change is refused.
#include "services/order/modify/order_modify_fixture.h"
#include "services/order/modify/symbol_rules_arrived.h"
#include "services/platform/market_frame_reader.h"
#include "services/platform/order_modify_paths.h"
#include "services/platform/trade_platform_router.h"
#include "services/settings/config_service.h"

#include <memory>

namespace kw {
namespace {

using test::row;

const QString kFake = QStringLiteral("Fakex");
const QString kFakeKey = QStringLiteral("id:6");

// Notes every move it is handed and answers each as done.
class RecordingModifyPaths final : public OrderModifyPaths {
 public:
  explicit RecordingModifyPaths(QStringList& asked) : asked_(asked) {}

  QCoro::Task<TradeLineFastPathResult> moveLimit(TradeLineLimitModifyContext context) override {
    asked_ << QStringLiteral("limit %1 %2 %3 %4 %5")
                  .arg(context.accountKey, context.symbol, OrderRows::text(context.order.value(QStringLiteral("orderId"))))
                  .arg(context.isFutures ? QStringLiteral("futures") : QStringLiteral("spot"))
                  .arg(context.newPrice);
    co_return TradeLineFastPathResult::done(OrderResult::ok(kFake, Value::map(), QStringLiteral("fake-limit")));
  }
  QCoro::Task<std::optional<OrderResult>> changeFuturesOrderTpSl(TpSlMove move) override {
    co_return note(QStringLiteral("futures-order"), move);
  }
  QCoro::Task<std::optional<OrderResult>> changeFuturesPositionTpSl(TpSlMove move) override {
    co_return note(QStringLiteral("futures-position"), move);
  }
  QCoro::Task<std::optional<OrderResult>> changeSpotOrderTpSl(TpSlMove move) override {
    co_return note(QStringLiteral("spot-order"), move);
  }

 private:
  std::optional<OrderResult> note(const QString& target, const TpSlMove& move) {
    asked_ << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                  .arg(target, move.accountKey, move.platform, move.symbol,
                       OrderRows::text(move.row.value(QStringLiteral("orderId"))),
                       move.isTakeProfit ? QStringLiteral("tp") : QStringLiteral("sl"))
                  .arg(move.newPrice);
    return OrderResult::ok(kFake, Value::map(), QStringLiteral("fake-") + target);
  }
  QStringList& asked_;
};

class NoFrames final : public MarketFrameReader {
 public:
  market_frames::CandleSocketRecord readCandleSocketFrame(const WebSocketFrame&, const QString&) override { return {}; }
  std::vector<SymbolTickerPayload> readTickerSocketFrame(const WebSocketFrame&, const QString&) override { return {}; }
};

// The modify fixture with a sixth account on the fake exchange, its order
// adapters, its service stand-in and its instrument lists arrived.
class FakeExchangeRegistrationTest : public test::OrderModifyFixture {
 protected:
  FakeExchangeRegistrationTest() {
    ServiceRegistry::instance().remove<ConfigService>(QString(), true);
    test::markSymbolRulesArrived(ServiceRegistry::instance().put(std::make_unique<ConfigService>()), kFake);
    ValueList accounts(AppConstants::apiAccount().items().begin(), AppConstants::apiAccount().items().end());
    accounts.push_back(row({{"id", 6}, {"platform", kFake}, {"name", kFake}, {"apiKey", test::kListsApiKey},
                            {"apiSecret", test::kListsSecret}}));
    AppConstants::apiAccount().assign(accounts);
    exchanges[kFake] = std::make_unique<test::ListsFakeExchange>(kFake);
    for (OrderMarketType market : {OrderMarketType::spot, OrderMarketType::futures}) {
      adapters.push_back(std::make_shared<test::ModifyRecordingAdapter>(kFake, market));
      service.registerAdapter(adapters.back(), market);
    }
  }
  ~FakeExchangeRegistrationTest() override { ServiceRegistry::instance().remove<ConfigService>(QString(), true); }

  // The fake's registration: its service stand-in, a frame reader and,
  // when asked for, its modify paths.
  void registerFake(bool withPaths) {
    TradePlatformRegistration registration;
    registration.platform = kFake;
    registration.service = [this]() -> TradePlatformService* { return exchanges.at(kFake).get(); };
    registration.marketFrameReader = [] { return std::make_unique<NoFrames>(); };
    if (withPaths) {
      registration.orderModifyPaths = [this](OrderModifyPort&) { return std::make_unique<RecordingModifyPaths>(asked); };
    }
    TradePlatformRouter::install(std::move(registration));
  }
  static Value fakeRow(const char* orderId) {
    return row({{"accountKey", kFakeKey}, {"platform", kFake}, {"symbol", "BTCUSDT"}, {"orderId", orderId},
                {"side", "BUY"}, {"type", "LIMIT"}, {"price", 100}, {"qty", 1}, {"positionSide", "LONG"}});
  }
  OrderResult moveTpSl(bool futures, bool position, bool takeProfit, const Value& r, double price) {
    return test::awaitSync(service.modifyTpSlPriceByAccountKeyImpl(kFakeKey, futures, position, takeProfit, r, price));
  }

  QStringList asked;
};

TEST_F(FakeExchangeRegistrationTest, ItsModifyPathsTakeEveryMoveWithWhatWasDragged) {
  registerFake(true);
  EXPECT_NE(TradePlatformRouter::makeMarketFrameReader(kFake), nullptr);

  const OrderResult limit = move(kFakeKey, true, fakeRow("f-1"), 101.5);
  EXPECT_TRUE(limit.success) << messageOf(limit).toStdString();
  EXPECT_EQ(limit.requestId, QStringLiteral("fake-limit"));
  const OrderResult order = moveTpSl(true, false, true, fakeRow("f-2"), 120);
  const OrderResult position = moveTpSl(true, true, false, fakeRow("f-3"), 80);
  const OrderResult spot = moveTpSl(false, false, true, fakeRow("f-4"), 130);
  EXPECT_EQ(order.requestId, QStringLiteral("fake-futures-order"));
  EXPECT_EQ(position.requestId, QStringLiteral("fake-futures-position"));
  EXPECT_EQ(spot.requestId, QStringLiteral("fake-spot-order"));
  EXPECT_EQ(asked, (QStringList{"limit id:6 BTCUSDT f-1 futures 101.5", "futures-order id:6 Fakex BTCUSDT f-2 tp 120",
                                "futures-position id:6 Fakex BTCUSDT f-3 sl 80", "spot-order id:6 Fakex BTCUSDT f-4 tp 130"}));
  EXPECT_EQ(sentCount(), 0U) << "the paths alone send";
}

TEST_F(FakeExchangeRegistrationTest, WithoutModifyPathsAMoveIsPlacedAgainAndATpSlChangeRefused) {
  registerFake(false);
  const OrderResult limit = move(kFakeKey, true, fakeRow("f-1"), 101.5);
  EXPECT_TRUE(limit.success) << messageOf(limit).toStdString();
  test::ModifyRecordingAdapter& futures = adapter(kFake, true);
  ASSERT_EQ(futures.cancels.size(), 1U);
  EXPECT_EQ(OrderRows::text(futures.cancels[0].value(QStringLiteral("orderId"))), QStringLiteral("f-1"));
  ASSERT_EQ(futures.submits.size(), 1U);
  EXPECT_EQ(futures.submits[0].price, 101.5);

  const struct {
    bool futures;
    bool position;
    const char* code;
  } refusals[] = {
      {true, false, "open-order-tpsl-not-supported"},
      {true, true, "position-tpsl-not-supported"},
      {false, false, "spot-open-order-tpsl-not-supported"},
  };
  for (const auto& c : refusals) {
    const OrderResult refused = moveTpSl(c.futures, c.position, true, fakeRow("f-2"), 120);
    EXPECT_FALSE(refused.success) << c.code;
    EXPECT_EQ(refused.requestId, QString::fromLatin1(c.code));
    EXPECT_EQ(refused.platform, kFake) << c.code;
  }
  EXPECT_EQ(sentCount(), 2U) << "the limit move's cancel and new order, nothing more";
  EXPECT_EQ(asked, QStringList{});
}

}  // namespace
}  // namespace kw

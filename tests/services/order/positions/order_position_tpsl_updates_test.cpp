#include "services/order/order_lists_fixture.h"

#include "common/values/app_constants.h"
#include "common/models/order_rows.h"
#include "services/order/positions/order_position_tpsl_updates.h"
#include "support/await_sync.h"

namespace kw {
namespace {

using test::row;

// Bybit with the position trading stop: records what it was sent.
class FakeBybitTradingStop : public test::ListsFakeExchange, public PositionTradingStop {
 public:
  FakeBybitTradingStop() : ListsFakeExchange(QStringLiteral("ByBit")) {}
  struct Sent {
    QString apiKey, apiSecret, symbol;
    std::optional<double> takeProfit, stopLoss;
    QString category, positionSide, triggerBy;
  };
  std::vector<Sent> sent;
  Value reply = row({{"success", true}});
  bool throws = false;

  QCoro::Task<Value> updateFuturesPositionTpSl(SecretText apiKey, SecretText apiSecret, QString symbol,
                                               std::optional<double> takeProfit, std::optional<double> stopLoss,
                                               QString category, QString positionSide, QString triggerBy) override {
    sent.push_back({apiKey.reveal(), apiSecret.reveal(), symbol, takeProfit, stopLoss, category, positionSide, triggerBy});
    if (throws) throw Error(QStringLiteral("socket closed"));
    Value answer = reply;  // a copy: the member must stay for the next call
    co_return answer;
  }
};

class OrderPositionTpSlTest : public test::OrderListsFixture {
 protected:
  OrderPositionTpSlTest() {
    AppConstants::apiAccount().assign({account(1, "ByBit"), account(2, "OKX"), account(3, "Kraken")});
    auto fake = std::make_unique<FakeBybitTradingStop>();
    bybit = fake.get();
    exchanges[QStringLiteral("ByBit")] = std::move(fake);
    service.setListHooks(followUps());
  }
  ~OrderPositionTpSlTest() override { AppConstants::apiAccount().clear(); }

  static Value account(int id, const char* platform) {
    return row({{"id", id}, {"status", 1}, {"platform", QString::fromLatin1(platform)},
                {"apiKey", QStringLiteral(" ") + test::kListsApiKey + QStringLiteral(" ")},
                {"apiSecret", test::kListsSecret}});
  }
  OrderService::ListHooks followUps() {
    OrderService::ListHooks out;
    out.scheduleFuturesSnapshotRefresh = [this](const QString& key) { snapshotRefreshes << key; };
    out.scheduleFuturesOpenOrdersRefresh = [this](const QString& key, bool allowEmpty) {
      openOrderRefreshes << key + (allowEmpty ? QStringLiteral("|empty") : QString());
    };
    return out;
  }
  std::optional<double> cue(bool isTakeProfit, const Value& position) const { return cueOf(service, isTakeProfit, position); }
  static std::optional<double> cueOf(const OrderService& s, bool isTakeProfit, const Value& position) {
    const auto remembered = s.pendingTpSlCue(OrderRows::pendingPositionCueKey("id:1", isTakeProfit, position));
    return remembered ? std::optional<double>(remembered->price) : std::nullopt;
  }

  FakeBybitTradingStop* bybit = nullptr;
  QStringList snapshotRefreshes;
  QStringList openOrderRefreshes;
};

const Value kLong = row({{"accountKey", "id:1"}, {"symbol", "BTCUSDT"}, {"positionSide", "LONG"}, {"markPrice", 100},
                         {"productType", "linear"}, {"takeProfitPrice", 110}, {"stopLossPrice", "90"}});
const Value kLongBare = row({{"accountKey", "id:1"}, {"symbol", "BTCUSDT"}, {"positionSide", "LONG"},
                             {"markPrice", 100}, {"productType", "linear"}});

TEST(BybitPositionTpSlValidationTest, EachLegMustLieOnItsSideOfTheBasePrice) {
  test::ScopedLocale locale{kLocaleEnUs};
  const std::optional<double> none;
  const struct {
    const char* name;
    Value position;
    std::optional<double> sl, tp, fallback;
    const char* starts;  // "" for accepted
  } cases[] = {
      {"long TP below mark", kLongBare, none, 99.0, none, "Bybit long take-profit price is on the wrong side. Current last price: 100.0;"},
      {"long TP within 1e-8 of mark", kLongBare, none, 100.000000005, none, "Bybit long take-profit"},
      {"long TP above mark", kLongBare, none, 101.0, none, ""},
      {"long SL above mark", kLongBare, 101.0, none, none, "Bybit long stop-loss"},
      {"TP tested first", kLongBare, 101.0, 99.0, none, "Bybit long take-profit"},
      {"zero legs are removals", kLongBare, 0.0, 0.0, none, ""},
      {"short by side SELL, TP above", row({{"side", "sell"}, {"lastPrice", "50"}}), none, 51.0, none, "Bybit short take-profit price is on the wrong side. Current last price: 50.0;"},
      {"short SL below", row({{"side", "SELL"}, {"entryPrice", 50}}), 49.0, none, none, "Bybit short stop-loss"},
      {"positionSide wins over side", row({{"positionSide", "short"}, {"side", "BUY"}, {"markPrice", 50}}), none, 51.0, none, "Bybit short take-profit"},
      {"mark 0 falls to the next price", row({{"positionSide", "LONG"}, {"markPrice", 0}, {"currentPrice", 80}}), none, 79.0, none, "Bybit long take-profit price is on the wrong side. Current last price: 80.0;"},
      {"candle close without row prices", row({{"positionSide", "LONG"}}), none, 79.0, 80.0, "Bybit long take-profit"},
      {"no base price accepts", row({{"positionSide", "LONG"}}), none, 1.0, none, ""},
      {"no direction accepts", row({{"positionSide", "BOTH"}, {"markPrice", 100}}), none, 1.0, none, ""},
  };
  for (const auto& c : cases) {
    const auto message = OrderPositionTpSlUpdates::validateBybitFuturesPositionTpSl(c.position, c.sl, c.tp, c.fallback);
    if (QString::fromUtf8(c.starts).isEmpty()) {
      EXPECT_FALSE(message) << c.name;
    } else {
      ASSERT_TRUE(message) << c.name;
      EXPECT_TRUE(message->startsWith(QString::fromUtf8(c.starts))) << c.name << ": " << message->toStdString();
    }
  }
}

TEST_F(OrderPositionTpSlTest, BybitUpdatesSendPatchAndArmOnlyOnATrueAnswer) {
  const std::optional<double> none;
  struct Sent {
    std::optional<double> tp, sl;
  };
  const struct {
    const char* name;
    const char* accountKey;
    Value position;
    std::optional<double> sl, tp;
    Value reply;
    bool throws;
    bool success;
    const char* code;     // the result's requestId
    const char* message;  // start of the failure message
    std::optional<Sent> sent;
    Value rowTakeProfit, rowStopLoss;  // the listed row afterwards
    std::optional<double> tpCue, slCue;
  } cases[] = {
      {"a long TP below the mark is refused unsent", "id:1", kLong, none, 99.0, row({{"success", true}}), false, false,
       "tpsl-direction-invalid", "Bybit long take-profit price is on the wrong side. Current last price: 100.0;",
       std::nullopt, 110, "90", none, none},
      {"a new SL alone resends the current TP", "id:1", kLong, 95.0, none, row({{"success", true}}), false, true,
       "bybit-position-trading-stop", "", Sent{110.0, 95.0}, 110.0, 95.0, none, 95.0},
      {"without a current TP only the SL goes", "id:1", kLongBare, 95.0, none, row({{"success", true}}), false, true,
       "bybit-position-trading-stop", "", Sent{none, 95.0}, Value(), 95.0, none, 95.0},
      {"a TP of 0 removes the leg and arms no cue", "id:1", kLong, none, 0.0, row({{"success", true}}), false, true,
       "bybit-position-trading-stop", "", Sent{0.0, 90.0}, 0, 90.0, none, none},
      {"the answer's requestId names the result", "id:1", kLong, none, 120.0,
       row({{"success", true}, {"requestId", "r-7"}}), false, true, "r-7", "", Sent{120.0, 90.0}, 120.0, 90.0,
       120.0, none},
      {"a success text of false fails", "id:1", kLong, none, 120.0, row({{"success", "false"}}), false, false,
       "tpsl-update-failed", "Bybit failed to modify take profit / stop loss", Sent{120.0, 90.0}, 110, "90", none,
       none},
      {"an error map fails with its message", "id:1", kLong, none, 120.0,
       row({{"code", 10001}, {"message", "params error"}}), false, false, "tpsl-update-failed", "params error",
       Sent{120.0, 90.0}, 110, "90", none, none},
      {"an empty answer fails", "id:1", kLong, none, 120.0, row({}), false, false, "tpsl-update-failed",
       "Bybit failed to modify take profit / stop loss", Sent{120.0, 90.0}, 110, "90", none, none},
      {"an exchange exception is a failed result", "id:1", kLong, none, 120.0, row({}), true, false,
       "tpsl-update-failed", "socket closed", Sent{120.0, 90.0}, 110, "90", none, none},
      {"an OKX account meets the service mismatch", "id:2", kLong, none, 120.0, row({{"success", true}}), false,
       false, "tpsl-update-failed", "Bybit service type mismatch", std::nullopt, 110, "90", none, none},
      {"an unknown exchange is a failed result", "id:3", kLong, none, 120.0, row({{"success", true}}), false, false,
       "unsupported-platform", "Unsupported platform: Kraken", std::nullopt, 110, "90", none, none},
      {"an unknown account", "id:9", kLong, none, 120.0, row({{"success", true}}), false, false,
       "account-not-found", "Account", std::nullopt, 110, "90", none, none},
      {"no prices at all", "id:1", kLong, none, none, row({{"success", true}}), false, false, "tpsl-empty",
       "Missing take-profit/stop-loss parameters", std::nullopt, 110, "90", none, none},
  };
  for (const auto& c : cases) {
    OrderService fresh;
    fresh.setListHooks(followUps());
    fresh.replaceByAccount(fresh.futuresPositions, "id:1", {c.position.deepCopy()});
    bybit->sent.clear();
    bybit->reply = c.reply;
    bybit->throws = c.throws;
    snapshotRefreshes.clear();
    openOrderRefreshes.clear();
    const OrderResult result = test::awaitSync(fresh.updateFuturesPositionTpSlByAccountKey(
        QString::fromLatin1(c.accountKey), c.position, "LONG", c.sl, "BTCUSDT", c.tp, "linear"));
    EXPECT_EQ(result.success, c.success) << c.name;
    EXPECT_EQ(result.requestId, QString::fromLatin1(c.code)) << c.name;
    if (!c.success) {
      EXPECT_TRUE(result.message.value_or(QString()).startsWith(QString::fromUtf8(c.message)))
          << c.name << ": " << result.message.value_or(QString()).toStdString();
    }
    ASSERT_EQ(bybit->sent.size(), c.sent ? 1u : 0u) << c.name;
    if (c.sent) {
      const auto& sent = bybit->sent.front();
      EXPECT_EQ(sent.takeProfit, c.sent->tp) << c.name;
      EXPECT_EQ(sent.stopLoss, c.sent->sl) << c.name;
      EXPECT_EQ(sent.apiKey, test::kListsApiKey) << c.name;
      EXPECT_EQ(sent.category, QStringLiteral("linear")) << c.name;
      EXPECT_EQ(sent.positionSide, QStringLiteral("LONG")) << c.name;
      EXPECT_EQ(sent.triggerBy, QStringLiteral("LastPrice")) << c.name;
    }
    const Value listed = fresh.futuresPositions.at(0);
    EXPECT_EQ(listed.value("takeProfitPrice"), c.rowTakeProfit) << c.name;
    EXPECT_EQ(listed.value("stopLossPrice"), c.rowStopLoss) << c.name;
    EXPECT_EQ(cueOf(fresh, true, c.position), c.tpCue) << c.name;
    EXPECT_EQ(cueOf(fresh, false, c.position), c.slCue) << c.name;
    EXPECT_EQ(snapshotRefreshes, c.success ? QStringList{"id:1"} : QStringList{}) << c.name;
    EXPECT_EQ(openOrderRefreshes, c.success ? QStringList{"id:1|empty"} : QStringList{}) << c.name;
    settle();
  }
  EXPECT_EQ(kLong.value("takeProfitPrice"), Value(110));
}

TEST_F(OrderPositionTpSlTest, ASuccessRefreshesTheAccountsFuturesLists) {
  test::awaitSync(service.updateFuturesPositionTpSlByAccountKey("id:1", kLong, "LONG", 95.0, "BTCUSDT", std::nullopt));
  EXPECT_EQ(bybit->calls["positions"], 0);
  settle();
  EXPECT_EQ(bybit->calls["positions"], 1);
  EXPECT_EQ(bybit->calls["openOrders"], 1);
}

TEST_F(OrderPositionTpSlTest, TheBybitStandInAnswersNotAvailable) {
  exchanges[QStringLiteral("ByBit")] = std::make_unique<test::ListsFakeExchange>(QStringLiteral("ByBit"));
  const OrderResult result =
      test::awaitSync(service.updateFuturesPositionTpSlByAccountKey("id:1", kLong, "LONG", 95.0, "BTCUSDT", std::nullopt));
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.requestId, QStringLiteral("tpsl-update-failed"));
  EXPECT_EQ(result.message, QStringLiteral("Bybit position take-profit/stop-loss is not available yet"));
}

TEST_F(OrderPositionTpSlTest, RegisteringProtectionArmsPositiveLegsAndPatchesTheRow) {
  service.replaceByAccount(service.futuresPositions, "id:1", {kLong.deepCopy()});
  service.registerPendingFuturesPositionTpSlProtection(" ", kLong, 80.0, 130.0);
  service.registerPendingFuturesPositionTpSlProtection("id:1", kLong, std::nullopt, std::nullopt);
  EXPECT_EQ(service.futuresPositions.at(0).value("takeProfitPrice"), Value(110));
  EXPECT_FALSE(cue(true, kLong));

  service.registerPendingFuturesPositionTpSlProtection("id:1", kLong, 0.0, 130.0);
  EXPECT_EQ(service.futuresPositions.at(0).value("takeProfitPrice"), Value(130.0));
  EXPECT_EQ(service.futuresPositions.at(0).value("stopLossPrice"), Value(0));
  EXPECT_EQ(cue(true, kLong), 130.0);
  EXPECT_FALSE(cue(false, kLong));
  EXPECT_TRUE(diagnostics.joined().contains(
      "[TradeLine][debug][position-cue][remember] accountKey=id:1 key=id:1::BTCUSDT|LONG|LINEAR|::TP symbol=BTCUSDT "
      "side=LONG leg=TP price=130.0"));
}

TEST_F(OrderPositionTpSlTest, TheCueMemoryKeepsTheNewestRememberUntilCleared) {
  const Value order = row({{"platform", "ByBit"}, {"symbol", "BTCUSDT"}, {"orderId", "7"}, {"side", "Buy"}});
  const QString tpKey = OrderRows::pendingOrderCueKey("id:1", true, order);
  const QString amendKey = OrderRows::openOrderKey("id:1", order);
  const qint64 start = time->nowMs();
  using Remembered = OrderService::RememberedPrice;
  const struct {
    const char* name;
    std::function<void(OrderService&)> step;
    qint64 advanceMs;  // before the step
    std::optional<Remembered> cue, display, amend;
  } steps[] = {
      {"a negative TP price is ignored", [&](OrderService& s) { s.rememberPendingOrderTpSlCue("id:1", true, order, -1); }, 0,
       std::nullopt, std::nullopt, std::nullopt},
      {"an empty account is ignored", [&](OrderService& s) { s.rememberPendingOrderTpSlCue("", true, order, 105); }, 0,
       std::nullopt, std::nullopt, std::nullopt},
      {"a TP price of 0 is remembered", [&](OrderService& s) { s.rememberPendingOrderTpSlCue("id:1", true, order, 0); }, 0,
       Remembered{0, start}, Remembered{0, start}, std::nullopt},
      {"a later remember replaces it", [&](OrderService& s) { s.rememberPendingOrderTpSlCue("id:1", true, order, 105); },
       5'000, Remembered{105, start + 5'000}, Remembered{105, start + 5'000}, std::nullopt},
      {"the SL leg has its own key", [&](OrderService& s) { s.rememberPendingOrderTpSlCue("id:1", false, order, 95); }, 0,
       Remembered{105, start + 5'000}, Remembered{105, start + 5'000}, std::nullopt},
      {"an amended price of 0 is ignored", [&](OrderService& s) { s.rememberRecentAmendedOpenOrderPrice("id:1", order, 0); },
       0, Remembered{105, start + 5'000}, Remembered{105, start + 5'000}, std::nullopt},
      {"an amended price is remembered", [&](OrderService& s) { s.rememberRecentAmendedOpenOrderPrice("id:1", order, 101); },
       7'000, Remembered{105, start + 5'000}, Remembered{105, start + 5'000}, Remembered{101, start + 12'000}},
      {"clearing the TP cue leaves the amend", [&](OrderService& s) { s.clearPendingOrderTpSlCue("id:1", true, order); }, 0,
       std::nullopt, std::nullopt, Remembered{101, start + 12'000}},
      {"clearing the amend", [&](OrderService& s) { s.clearRecentAmendedOpenOrderPriceCue("id:1", order); }, 0,
       std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& s : steps) {
    time->advance(s.advanceMs);
    s.step(service);
    EXPECT_EQ(service.pendingTpSlCue(tpKey), s.cue) << s.name;
    EXPECT_EQ(service.pendingTpSlDisplay(tpKey), s.display) << s.name;
    EXPECT_EQ(service.recentAmendedOpenOrderPrice(amendKey), s.amend) << s.name;
  }
  EXPECT_EQ(service.pendingTpSlCue(OrderRows::pendingOrderCueKey("id:1", false, order)), (Remembered{95, start + 5'000}));
}

}  // namespace
}  // namespace kw

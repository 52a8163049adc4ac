#include "exchanges/bybit/bybit_account_test.h"
#include "exchanges/bybit/modify/bybit_position_settings.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

// Leverage and the position's trading stop against the imitation, which
// refuses as Bybit does: "leverage not modified", and a leg on the wrong
// side of the mark price in Bybit's base_price words.
namespace kw::test {
namespace {

class BybitPositionSettingsTest : public BybitAccountTest {
 protected:
  void SetUp() override {
    BybitAccountTest::SetUp();
    account.setPositions(kKey, {QJsonObject{{"symbol", "BTCUSDT"}, {"side", "Buy"}, {"size", "1"},
                                            {"positionIdx", 1}, {"markPrice", "660"}, {"category", "linear"},
                                            {"takeProfit", "700"}, {"stopLoss", "600"}}});
  }
  QJsonObject lastBody(const char* path) const {
    for (qsizetype i = bybit.signedCalls().size() - 1; i >= 0; --i)
      if (bybit.signedCalls()[i].path == QLatin1String(path))
        return QJsonDocument::fromJson(bybit.signedCalls()[i].payload).object();
    return {};
  }
  qsizetype callsTo(const char* path) const {
    return std::count_if(bybit.signedCalls().begin(), bybit.signedCalls().end(),
                         [&](const BybitSignedCall& c) { return c.path == QLatin1String(path); });
  }
  QJsonObject heldPosition() const { return account.positions(kKey).front(); }
  QCoro::Task<Value> stop(std::optional<double> tp, std::optional<double> sl, const char* side = "LONG") {
    return service->updateFuturesPositionTpSl(key, secret, QStringLiteral(" btcusdt "), tp, sl,
                                              QStringLiteral("USDT-FUTURES"), QString::fromLatin1(side),
                                              QStringLiteral("LastPrice"));
  }
};

TEST_F(BybitPositionSettingsTest, NumberTextsAndPositionIndexes) {
  const std::pair<double, const char*> numbers[] = {{10, "10"}, {12.5, "12.5"}, {0, "0"}, {-3, "0"}, {5e-7, "5e-7"}};
  for (const auto& [value, text] : numbers) EXPECT_EQ(bybit::formatBybitNumber(value), QString::fromLatin1(text));
  EXPECT_EQ(bybit::resolvePositionIdx(QStringLiteral("buy")), 1);
  EXPECT_EQ(bybit::resolvePositionIdx(QStringLiteral("Short")), 2);
  EXPECT_EQ(bybit::resolvePositionIdx(QString()), 0);
  EXPECT_DOUBLE_EQ(bybit::parseScaledPrice(QStringLiteral("50000000")), 50000000.0);
  EXPECT_DOUBLE_EQ(bybit::parseScaledPrice(QStringLiteral("65000000000")), 650.0);
}

TEST_F(BybitPositionSettingsTest, LeverageIsSetOnceAndTheSameAgainIsNoFault) {
  EXPECT_EQ(run(service->setFuturesLeverage(key, secret, QStringLiteral("btcusdt"), 0)).value("message"),
            Value(tr(QStringLiteral("invalid_leverage"))));
  EXPECT_EQ(run(service->setFuturesLeverage(key, secret, QStringLiteral(" "), 10)).value("message"),
            Value(tr(QStringLiteral("missing_trading_pair"))));
  EXPECT_EQ(callsTo("/v5/position/set-leverage"), 0);
  EXPECT_EQ(run(service->setFuturesLeverage(key, secret, QStringLiteral("btcusdt"), 12.5)),
            Value::object({{QStringLiteral("success"), true}}));
  EXPECT_EQ(lastBody("/v5/position/set-leverage"),
            (QJsonObject{{"category", "linear"}, {"symbol", "BTCUSDT"}, {"buyLeverage", "12.5"}, {"sellLeverage", "12.5"}}));
  const Value again = run(service->setFuturesLeverage(key, secret, QStringLiteral("BTCUSDT"), 12.5));
  EXPECT_EQ(again.value("success"), Value(true));
  EXPECT_EQ(again.value("noop"), Value(true));
  EXPECT_EQ(again.value("message"), Value("leverage not modified"));
  EXPECT_EQ(account.leverage(kKey, QStringLiteral("linear"), QStringLiteral("BTCUSDT")), QStringLiteral("12.5"));
  expectNoSecretIn();
}

TEST_F(BybitPositionSettingsTest, TradingStopLegsZeroRemovesNegativeIsRefused) {
  const struct {
    const char* name;
    std::optional<double> tp, sl;
    bool sent, success;
    const char* heldTp;
    const char* heldSl;
  } cases[] = {
      {"a new take-profit only", 680.0, std::nullopt, true, true, "680", "600"},
      {"0 removes the stop-loss", std::nullopt, 0.0, true, true, "680", "0"},
      {"a negative take-profit is no price", -1.0, std::nullopt, false, false, "680", "0"},
      {"a negative stop-loss is no price", std::nullopt, -0.5, false, false, "680", "0"},
      {"nothing to change", std::nullopt, std::nullopt, false, false, "680", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype before = callsTo("/v5/position/trading-stop");
    const Value answer = run(stop(c.tp, c.sl));
    EXPECT_EQ(callsTo("/v5/position/trading-stop") - before, c.sent ? 1 : 0);
    EXPECT_EQ(answer.value("success").toBool(), c.success);
    EXPECT_EQ(heldPosition().value("takeProfit").toString(), QString::fromLatin1(c.heldTp));
    EXPECT_EQ(heldPosition().value("stopLoss").toString(), QString::fromLatin1(c.heldSl));
  }
  const QJsonObject body = lastBody("/v5/position/trading-stop");
  EXPECT_EQ(body, (QJsonObject{{"category", "linear"}, {"symbol", "BTCUSDT"}, {"tpslMode", "Full"}, {"positionIdx", 1},
                              {"stopLoss", "0"}, {"slTriggerBy", "LastPrice"}}));
  expectNoSecretIn();
}

TEST_F(BybitPositionSettingsTest, ABasePriceRefusalReadsAsTheDirectionMessage) {
  const Value refused = run(stop(650.0, std::nullopt));
  EXPECT_EQ(refused.value("success"), Value(false));
  EXPECT_EQ(refused.value("retCode"), Value(10001));
  EXPECT_EQ(refused.value("message").toString(),
            tr(QStringLiteral("invalid_tpsl_price_message"),
               {{"platform", "Bybit"}, {"side", tr(QStringLiteral("long_position_label"))},
                {"kind", tr(QStringLiteral("take_profit_label"))}, {"orderPrice", "650.0000"},
                {"triggerPriceType", tr(QStringLiteral("latest"))}, {"basePrice", "660.0000"},
                {"relation", tr(QStringLiteral("above_label"))}}));
  EXPECT_EQ(bybit::translateTradingStopError(
                QStringLiteral("takeprofit:65000000000 set for buy position should greater than base_price:66000000000??lastprice")),
            refused.value("message").toString());
  EXPECT_EQ(bybit::translateTradingStopError(
                QStringLiteral("TakeProfit:1 set for Buy position should greater than base_price:2??LastPrice extra")),
            QString());
  // Any other refusal shows Bybit's text.
  const Value noPosition = run(stop(700.0, std::nullopt, "SHORT"));
  EXPECT_EQ(noPosition.value("message"), Value("can not set tp/sl/ts for zero position"));
}

}  // namespace
}  // namespace kw::test

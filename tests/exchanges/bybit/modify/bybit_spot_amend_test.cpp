#include "exchanges/bybit/bybit_account_test.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

// Spot amends against the imitation's book, with ticks from the settings'
// spot catalog.
namespace kw::test {
namespace {

class BybitSpotAmendTest : public BybitAccountTest {
 protected:
  void SetUp() override {
    BybitAccountTest::SetUp();
    config->spotSymbolCatalog().assign(
        {Value::object({{QStringLiteral("platform"), "ByBit"}, {QStringLiteral("symbol"), "ETHUSDT"},
                        {QStringLiteral("extra"), Value::object({{QStringLiteral("priceFilter"),
                                                                  Value::object({{QStringLiteral("tickSize"), "0.01"}})}})}}),
         Value::object({{QStringLiteral("platform"), "ByBit"}, {QStringLiteral("symbol"), "BTCUSDT"},
                        {QStringLiteral("extra"), Value::object({{QStringLiteral("tickSize"), "0.5"}})}}),
         Value::object({{QStringLiteral("platform"), "ByBit"}, {QStringLiteral("symbol"), "XRPUSDT"},
                        {QStringLiteral("price_place"), 3}}),
         Value::object({{QStringLiteral("platform"), "ByBit"}, {QStringLiteral("symbol"), "DOGEUSDT"},
                        {QStringLiteral("extra"), Value::object({{QStringLiteral("tickSize"), "1"}})}})});
    account.addOrder(kKey, QJsonObject{{"orderId", "s-1"}, {"orderLinkId", "kw-s1"}, {"symbol", "ETHUSDT"},
                                       {"category", "spot"}, {"orderStatus", "New"}, {"price", "2000"},
                                       {"takeProfit", "2500"}, {"stopLoss", "1500"}});
  }
  static Value row(const char* orderId, const char* clientId = "") {
    return Value::object({{QStringLiteral("symbol"), " ETHUSDT "}, {QStringLiteral("orderId"), orderId},
                          {QStringLiteral("clientOrderId"), clientId}, {QStringLiteral("triggerBy"), "mark"},
                          {QStringLiteral("tpLimitPrice"), "2600.129"}});
  }
  QJsonObject lastAmend() const {
    for (qsizetype i = bybit.signedCalls().size() - 1; i >= 0; --i)
      if (bybit.signedCalls()[i].path == u"/v5/order/amend")
        return QJsonDocument::fromJson(bybit.signedCalls()[i].payload).object();
    return {};
  }
  qsizetype amends() const {
    return std::count_if(bybit.signedCalls().begin(), bybit.signedCalls().end(),
                         [](const BybitSignedCall& c) { return c.path == u"/v5/order/amend"; });
  }
};

TEST_F(BybitSpotAmendTest, PricesAreFlooredToTheTick) {
  const struct {
    const char* symbol;
    double price, sent;
  } cases[] = {{"ETHUSDT", 100.129, 100.12}, {"BTCUSDT", 100.9, 100.5}, {"XRPUSDT", 0.12345, 0.123},
               {"SOLUSDT", 1.234567, 1.2345}, {"ETHUSDT", 0, 0}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(ByBitService::quantizeSpotPriceForAmend(QString::fromLatin1(c.symbol), c.price), c.sent) << c.symbol;
}

TEST_F(BybitSpotAmendTest, AnAmendSendsOneIdAndHandsBackThePricesSent) {
  const Value answer = run(service->amendSpotOrderByMap(key, secret, row("s-1", "kw-s1"), 2100.129, 0.0, 2400.0,
                                                        std::nullopt));
  ASSERT_EQ(answer.value("success"), Value(true)) << answer.debugString().toStdString();
  EXPECT_DOUBLE_EQ(answer.value("__effectivePrice").toDouble(), 2100.12);
  EXPECT_DOUBLE_EQ(answer.value("__effectiveTakeProfitPrice").toDouble(), 2400.0);
  EXPECT_DOUBLE_EQ(answer.value("__effectiveStopLossPrice").toDouble(), 0.0);
  EXPECT_EQ(lastAmend(), (QJsonObject{{"category", "spot"}, {"symbol", "ETHUSDT"}, {"orderId", "s-1"},
                                      {"price", "2100.12"}, {"takeProfit", "2400"}, {"tpTriggerBy", "MarkPrice"},
                                      {"tpLimitPrice", "2600.12"}, {"stopLoss", "0"}}));
  const QJsonObject held = account.orders(kKey).front();
  EXPECT_EQ(held.value("stopLoss").toString(), QStringLiteral("0"));
  EXPECT_EQ(held.value("price").toString(), QStringLiteral("2100.12"));
  // Only a client id: it goes as orderLinkId; Bybit's refusal text comes back.
  const Value refused =
      run(service->amendSpotOrderByMap(key, secret, row("", "other"), 2000.0, std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(lastAmend().value("orderLinkId"), QJsonValue("other"));
  EXPECT_EQ(refused.value("success"), Value(false));
  EXPECT_EQ(refused.value("message"), Value("order not exists or too late to replace"));
  EXPECT_FALSE(refused.contains(QStringLiteral("__effectivePrice")));
  expectNoSecretIn();
}

TEST_F(BybitSpotAmendTest, WhatCouldRemoveALegOrPriceByMistakeIsRefused) {
  Value doge = row("s-1");
  doge.insert(QStringLiteral("symbol"), "DOGEUSDT");
  const struct {
    const char* name;
    Value order;
    std::optional<double> price, stopLoss, takeProfit;
    const char* message;
  } cases[] = {
      {"nothing to change", row("s-1"), std::nullopt, std::nullopt, std::nullopt, "modify_order_failed"},
      {"no id", row(""), 2000.0, std::nullopt, std::nullopt, "missing_order_identifier"},
      {"a negative stop-loss", row("s-1"), std::nullopt, -1.0, std::nullopt, "invalid_stop_loss_price"},
      {"a negative take-profit", row("s-1"), std::nullopt, std::nullopt, -5.0, "invalid_take_profit_price"},
      {"a price the tick floors to nothing", doge, 0.5, std::nullopt, std::nullopt, "invalid_price_or_quantity"},
      {"a take-profit the tick floors to nothing", doge, std::nullopt, std::nullopt, 0.5, "invalid_take_profit_price"},
  };
  for (const auto& c : cases) {
    const Value answer = run(service->amendSpotOrderByMap(key, secret, c.order, c.price, c.stopLoss, c.takeProfit,
                                                          std::nullopt));
    EXPECT_EQ(answer.value("success"), Value(false)) << c.name;
    EXPECT_EQ(answer.value("message"), Value(tr(QString::fromLatin1(c.message)))) << c.name;
  }
  EXPECT_EQ(amends(), 0);
}

}  // namespace
}  // namespace kw::test

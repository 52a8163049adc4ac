#pragma once

#include "exchanges/okx/okx_account_test.h"
#include "exchanges/okx/spot/okx_spot_adapter.h"
#include "support/okx/okx_imitation_trade.h"
#include "support/okx/okx_order_book.h"

#include <memory>
#include <utility>
#include <vector>

namespace kw::test {

// The adapter against the imitation, BTC-USDT in its catalog.
class OkxSpotAdapterTest : public OkxAccountTest {
 protected:
  void SetUp() override {
    OkxAccountTest::SetUp();
    adapter = std::make_shared<OkxSpotAdapter>(sockets, [this](const QString& instId) -> std::optional<Value> {
      ++catalogReads;
      if (instId != u"BTC-USDT") return std::nullopt;
      return Value::object({{QStringLiteral("extra"),
                             Value::object({{QStringLiteral("tickSz"), QStringLiteral("0.1")},
                                            {QStringLiteral("lotSz"), QStringLiteral("0.001")},
                                            {QStringLiteral("minSz"), QStringLiteral("0.01")},
                                            {QStringLiteral("minNotional"), QStringLiteral("5")}})}});
    });
    adapter->setOptimisticRowSink([this](const QString& key, const Value& row) { rows.push_back({key, row}); });
  }
  void TearDown() override {
    run(sockets->closeAll());
    adapter.reset();
    for (const auto& call : okx.signedCalls()) EXPECT_TRUE(call.verified || !call.code.isEmpty());
    expectNoSecretIn();
    OkxAccountTest::TearDown();
  }
  // A live order of the key placed on the book as the exchange holds it.
  QString placeLive(const QString& clientId, const QString& instId = QStringLiteral("BTC-USDT")) {
    return book.place(kKey, {{"instId", instId}, {"clOrdId", clientId}, {"side", "buy"}, {"ordType", "limit"}, {"px", "100"}},
                      OkxOrderBook::Kind::order, 0)
        .order->value("ordId")
        .toString();
  }
  QString stateOf(const QString& ordId) const {
    return book.find(kKey, OkxOrderBook::Kind::order, ordId, {})->value("state").toString();
  }
  OrderResult submit(OrderRequest request) { return run(adapter->submitOrder(orderAccount, std::move(request))); }
  int posts() const {
    int n = 0;
    for (const auto& call : okx.signedCalls()) n += call.method == "POST";
    return n;
  }

  OkxTradeImitation trade{okx, account};
  OkxOrderBook& book = trade.book();
  OrderAccount orderAccount{QStringLiteral("OKX"), key, secret, pass, QStringLiteral("id:1")};
  std::shared_ptr<OkxSpotAdapter> adapter;
  std::vector<std::pair<QString, Value>> rows;
  int catalogReads = 0;
};

}  // namespace kw::test

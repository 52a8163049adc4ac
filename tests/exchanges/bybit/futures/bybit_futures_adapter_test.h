#pragma once

#include "exchanges/bybit/bybit_account_test.h"
#include "common/utils/utility_service_bridge.h"
#include "exchanges/bybit/futures/bybit_futures_adapter.h"
#include "foundation/json_reader.h"
#include "services/platform/landed_exchanges.h"
#include "services/switching/trade_platform_bindings.h"
#include "support/bybit/bybit_imitation_trade.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

namespace kw::test {

// The futures adapter against the imitation's trade socket and REST paths,
// routed to the Bybit service, BTCUSDT in its catalog (step and minimum
// 0.001, tick 0.1) and BTCUSD as an inverse contract of value 1.
class BybitFuturesAdapterTest : public BybitAccountTest {
 protected:
  void SetUp() override {
    BybitAccountTest::SetUp();
    installLandedExchanges();
    installTradePlatformBindings();
    BybitFuturesAdapter::MetaSources sources;
    sources.catalog = [this](bool, const QString& symbol, const QString&) -> std::optional<Value> {
      ++catalogReads;
      const auto found = catalog.find(symbol);
      return found == catalog.end() ? std::nullopt : std::optional<Value>(found->second);
    };
    sources.database = [](bool, QString, QString) -> QCoro::Task<std::optional<Value>> { co_return std::nullopt; };
    sources.exchangeInfo = [this]() -> QCoro::Task<std::optional<Value>> {
      ++exchangeInfoReads;
      co_return exchangeInfo;
    };
    catalog[QStringLiteral("BTCUSDT")] = instrument("0.001", "0.001", "0.1");
    catalog[QStringLiteral("BTCUSD")] =
        Value::object({{QStringLiteral("extra"), Value::object({{QStringLiteral("lotSizeFilter"),
                                                                 Value::object({{QStringLiteral("qtyStep"), QStringLiteral("1")},
                                                                                {QStringLiteral("minOrderQty"), QStringLiteral("1")}})},
                                                                {QStringLiteral("contractSize"), QStringLiteral("1")}})}});
    adapter = std::make_shared<BybitFuturesAdapter>(*sockets, std::move(sources));
  }
  void TearDown() override {
    run(sockets->closeAll());
    adapter.reset();
    for (const BybitSignedCall& call : bybit.signedCalls()) EXPECT_TRUE(call.verified || call.retCode != 0);
    expectNoSecretIn();
    UtilityServiceBridge::reset();
    BybitAccountTest::TearDown();
  }

  static Value instrument(const char* qtyStep, const char* minQty, const char* tick) {
    return Value::object(
        {{QStringLiteral("extra"),
          Value::object({{QStringLiteral("lotSizeFilter"), Value::object({{QStringLiteral("qtyStep"), QString::fromLatin1(qtyStep)},
                                                                          {QStringLiteral("minOrderQty"), QString::fromLatin1(minQty)}})},
                         {QStringLiteral("priceFilter"), Value::object({{QStringLiteral("tickSize"), QString::fromLatin1(tick)}})}})}});
  }
  static OrderRequest request(OrderTypeKind type, OrderSide side, double quantity, QString clientId = {}) {
    OrderRequest r;
    r.platform = QStringLiteral("ByBit");
    r.symbol = QStringLiteral("BTCUSDT");
    r.marketType = OrderMarketType::futures;
    r.side = side;
    r.type = type;
    r.quantity = quantity;
    r.mode = QStringLiteral("USDT");
    if (!clientId.isEmpty()) r.clientOrderId = clientId;
    return r;
  }
  OrderResult submit(OrderRequest r) { return run(adapter->submitOrder(orderAccount, std::move(r))); }
  Value cancel(Value row) { return run(adapter->cancelOrderByContext(orderAccount, std::move(row), *service)); }
  // The order object of the last order.create frame the socket received.
  QJsonObject lastOrderArgs() const {
    for (auto it = trade.opFrames().crbegin(); it != trade.opFrames().crend(); ++it) {
      const QJsonObject frame = QJsonDocument::fromJson(*it).object();
      if (frame.value(QStringLiteral("op")).toString() == u"order.create")
        return frame.value(QStringLiteral("args")).toArray().at(0).toObject();
    }
    return {};
  }
  int signedCallsTo(const QString& path) const {
    int n = 0;
    for (const BybitSignedCall& call : bybit.signedCalls()) n += call.path == path;
    return n;
  }
  static QString text(const std::optional<QString>& message) { return message.value_or(QString()); }

  BybitTradeImitation trade{bybit, account};
  OrderAccount orderAccount{QStringLiteral("ByBit"), key, secret, {}, QStringLiteral("id:1")};
  std::map<QString, Value> catalog;
  std::optional<Value> exchangeInfo;
  int catalogReads = 0;
  int exchangeInfoReads = 0;
  std::shared_ptr<BybitFuturesAdapter> adapter;
};

}  // namespace kw::test

// Bitget's instrument lists read from the imitation: what each list's
// failure leaves, and the catalog they fill with no maker's service, on
// which the spot and futures adapters fit their orders to the exchange's
// tick and step.
#include "exchanges/bitget/market/bitget_instrument_lists.h"

#include "exchanges/bitget/bitget_order_test.h"
#include "exchanges/bitget/futures/bitget_futures_adapter.h"
#include "exchanges/bitget/spot/bitget_spot_adapter.h"
#include "services/transport/web_socket_service.h"
#include "support/registered_database.h"


#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kw {
namespace {

using test::BitgetImitation;
using test::HttpAnswer;

const QString kSpotPath = QStringLiteral("/api/v2/spot/public/symbols");
const QString kContractsPath = QStringLiteral("/api/v2/mix/market/contracts");

// "SYMBOL/MODE" of each row, in order; "none" for a list not read.
std::string formsOf(const std::optional<ValueList>& rows) {
  if (!rows) return "none";
  QStringList out;
  for (const Value& row : *rows) {
    out << row.value(QStringLiteral("symbol")).toString() + u'/' + row.value(QStringLiteral("mode")).toString();
  }
  return out.join(u' ').toStdString();
}

class BitgetSymbolRulesTest : public test::BitgetOrderTest {
 protected:
  ExchangeSymbolRules fetch() { return run(bitget::fetchSymbolRules()); }
};

TEST_F(BitgetSymbolRulesTest, EachListThatFailsIsNoneAndAFailedProductTypeKeepsItsRows) {
  const std::string allSpot = "BTCUSDT/ ETHUSDT/ LUNAUSDT/";
  const std::string allFutures = "BTCUSDT/USDT ETHUSDT/USDT LUNAUSDT/USDT BTCPERP/USDC BTCUSD/COIN";
  struct Case {
    const char* name;
    std::function<void(BitgetImitation&)> fault;
    std::string spot, futures;
  };
  const Case cases[] = {
      {"nothing fails", [](BitgetImitation&) {}, allSpot, allFutures},
      {"spot HTTP 503", [](BitgetImitation& b) { b.failNext(kSpotPath, HttpAnswer::of(503)); }, "none", allFutures},
      {"spot not JSON", [](BitgetImitation& b) { b.failNext(kSpotPath, HttpAnswer::malformed()); }, "none", allFutures},
      {"spot error code",
       [](BitgetImitation& b) {
         b.failNext(kSpotPath, BitgetImitation::error(200, QStringLiteral("40034"), QStringLiteral("Parameter does not exist")));
       },
       "none", allFutures},
      {"spot list empty",
       [](BitgetImitation& b) {
         QList<test::BitgetInstrument> rows = BitgetImitation::defaultInstruments();
         rows.removeIf([](const test::BitgetInstrument& i) { return i.instType == u"SPOT"; });
         b.setInstruments(rows);
       },
       "none", allFutures},
      // The first contracts request is USDT-FUTURES': the catalog's row of
      // that mode stays, the other modes come fresh.
      {"USDT futures HTTP 500", [](BitgetImitation& b) { b.failNext(kContractsPath, HttpAnswer::of(500)); }, allSpot,
       "OLDUSDT/USDT BTCPERP/USDC BTCUSD/COIN"},
      {"every product type refused",
       [](BitgetImitation& b) { b.failNext(kContractsPath, BitgetImitation::tooManyRequests(), 3); }, allSpot, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config->futuresSymbolCatalog().assign({Value::object({{QStringLiteral("platform"), QStringLiteral("Bitget")},
                                                          {QStringLiteral("symbol"), QStringLiteral("OLDUSDT")},
                                                          {QStringLiteral("mode"), QStringLiteral("USDT")}}),
                                           Value::object({{QStringLiteral("platform"), QStringLiteral("OKX")},
                                                          {QStringLiteral("symbol"), QStringLiteral("OKXUSDT")},
                                                          {QStringLiteral("mode"), QStringLiteral("USDT")}})});
    imitation.setInstruments(BitgetImitation::defaultInstruments());
    c.fault(imitation);
    const ExchangeSymbolRules rules = fetch();
    EXPECT_EQ(formsOf(rules.spot), c.spot);
    EXPECT_EQ(formsOf(rules.futures), c.futures);
  }
  // The lists asked as documented: spot once, each product type by name.
  QStringList asked;
  for (const test::RecordedRequest& r : imitation.http().requests()) {
    if (r.path == kSpotPath || r.path == kContractsPath) asked << r.path + u'?' + QString::fromUtf8(r.rawQuery);
  }
  ASSERT_GE(asked.size(), 4);
  EXPECT_EQ(asked.mid(0, 4), QStringList({kSpotPath + u'?', kContractsPath + QStringLiteral("?productType=USDT-FUTURES"),
                                          kContractsPath + QStringLiteral("?productType=USDC-FUTURES"),
                                          kContractsPath + QStringLiteral("?productType=COIN-FUTURES")}));
}

// A catalog with Bitget's own lists as its only source, kept in a database
// of its own, and the order adapters that read it.
class BitgetSymbolRulesCatalogTest : public test::BitgetOrderTest {
 protected:
  void SetUp() override {
    BitgetOrderTest::SetUp();
    ASSERT_TRUE(storage.valid());
    storage.put();
    config->setSymbolRuleSources({{QStringLiteral("Bitget"), BitGetService::platformRegistration().symbolRules}});
  }

  test::RegisteredDatabase storage;
  test::ScopedEnv noMakerService{"KWELT_SERVICE_BASE_URL", std::nullopt};
};

TEST_F(BitgetSymbolRulesCatalogTest, OrdersGoOutOnTheTickAndStepTheExchangeListed) {
  run(config->syncSymbolsFromServer());
  ASSERT_EQ(config->spotSymbolCatalog().size(), 3u);
  ASSERT_EQ(config->futuresSymbolCatalog().size(), 5u);
  const std::optional<Value> halted = config->findSymbolCatalogItem(true, QStringLiteral("Bitget"),
                                                                    QStringLiteral("LUNAUSDT"), QStringLiteral("USDT"));
  ASSERT_TRUE(halted);
  EXPECT_EQ(ConfigService::parseSymbolExtra(halted->value(QStringLiteral("extra"))).value(QStringLiteral("tradingState")),
            Value(symbol_trading_state::halted));

  BitgetSpotAdapter spot;
  WebSocketService ws{WebSocketProxyHooks{}};
  BitgetFuturesAdapter futures{ws};
  struct Case {
    const char* symbol;
    const char* mode;  // empty: spot
    double price, quantity;
    const char* sentPrice;
    const char* sentSize;
  };
  const Case cases[] = {
      // tick 0.01, 6 size decimals
      {"BTCUSDT", "", 60000.129, 0.00123456789, "60000.12", "0.001234"},
      // tick 0.05 (five units of 2 decimals), step 0.01
      {"ETHUSDT", "USDT", 3000.129, 0.0567, "3000.1", "0.05"},
      {"BTCUSD", "COIN", 60000.17, 0.0019, "60000.1", "0.001"},
      {"BTCPERP", "USDC", 60000.17, 0.00019, "60000.1", "0.0001"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const bool isSpot = QByteArray(c.mode).isEmpty();
    OrderRequest r{.platform = QStringLiteral("Bitget"), .symbol = QString::fromLatin1(c.symbol),
                   .side = OrderSide::buy, .type = OrderTypeKind::limit, .quantity = c.quantity, .price = c.price};
    r.marketType = isSpot ? OrderMarketType::spot : OrderMarketType::futures;
    if (!isSpot) r.mode = QString::fromLatin1(c.mode);
    r.clientOrderId = QStringLiteral("cid_%1").arg(++n);
    const OrderResult result = isSpot ? run(spot.submitOrder(account, r)) : run(futures.submitOrder(account, r));
    EXPECT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
    const QJsonObject body =
        lastBody(isSpot ? QStringLiteral("/api/v2/spot/trade/place-order") : QStringLiteral("/api/v2/mix/order/place-order"));
    EXPECT_EQ(body.value(QStringLiteral("symbol")).toString(), QString::fromLatin1(c.symbol));
    EXPECT_EQ(body.value(QStringLiteral("price")).toString(), QString::fromLatin1(c.sentPrice));
    EXPECT_EQ(body.value(QStringLiteral("size")).toString(), QString::fromLatin1(c.sentSize));
  }
}

}  // namespace
}  // namespace kw

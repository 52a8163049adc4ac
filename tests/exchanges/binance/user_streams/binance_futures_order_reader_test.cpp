#include "exchanges/binance/user_streams/binance_futures_order_reader.h"
#include "exchanges/binance/user_streams/binance_user_events_futures.h"
#include "foundation/json_reader.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value parsed(const char* text) {
  const json::ParseResult result = json::parse(QByteArray(text));
  EXPECT_TRUE(result.ok()) << text;
  return result.value;
}

// The "o" of every recorded order event: the exchange's documented pushes,
// the loopback imitation's, the bench's frame and the short ones other
// tests push.
std::vector<Value> recordedOrders() {
  std::vector<Value> out;
  for (const char* variant : {"new_trailing", "partial_limit", "filled_limit", "canceled_stop_close", "canceled_limit"}) {
    out.push_back(test::fixture(QStringLiteral("binance"), QStringLiteral("user_order_trade_update"),
                                QString::fromLatin1(variant))
                      .value(QStringLiteral("o")));
  }
  for (const char* text : {
           R"({"s":"BTCUSDT","c":"kw-1","S":"BUY","o":"LIMIT","f":"GTC","q":"0.01","p":"30000","ap":"30000.00000000",)"
           R"("sp":"0","x":"TRADE","X":"FILLED","i":17,"l":"0.01","z":"0.01000000","L":"30000","N":"USDT",)"
           R"("n":"0.012","T":1700000000123,"t":3,"b":"0","a":"0","m":false,"R":true,"wt":"CONTRACT_PRICE",)"
           R"("ot":"LIMIT","ps":"BOTH","cp":false,"rp":"0","pP":false,"si":0,"ss":0,"V":"EXPIRE_MAKER",)"
           R"("pm":"NONE","gtd":0})",
           R"({"s":"SYM7USDT","c":"kwf-7","S":"BUY","o":"LIMIT","f":"GTC","q":"10","p":"100.5","ap":"100.5","sp":"0",)"
           R"("x":"TRADE","X":"PARTIALLY_FILLED","i":7,"l":"0.001","z":"0.8","L":"100.5","N":"USDT","n":"0.01",)"
           R"("T":1700000000007,"t":8,"R":false,"ps":"BOTH","cp":false,"rp":"0"})",
           R"({"s":"BTCUSDT","c":"zqb_9f8e7d6c_0009_i","S":"BUY","i":9})",
           R"({"s":"BTCUSDT","X":"NEW"})",
           R"({})",
       }) {
    out.push_back(parsed(text));
  }
  return out;
}

// Every member the row reads, each replaced by another kind, by a number
// written as text and by nothing, plus members the row ignores.
std::vector<Value> mutationsOf(const Value& order) {
  const Value replacements[] = {Value(), Value(true), Value(7), Value(-2.5), Value("12.5"), Value("1700000000001"),
                                Value(" trailing "), Value("take_profit"), Value(ValueList{Value(1)}),
                                Value::object({{"x", 1}})};
  std::vector<Value> out;
  for (const char* key : {"s", "S", "o", "p", "q", "z", "X", "f", "sp", "T", "E", "O", "i", "c", "R", "cp", "ps",
                          "reduceOnly", "closePosition"}) {
    const QString name = QString::fromLatin1(key);
    Value without = order.shallowCopy();
    without.remove(name);
    out.push_back(without);
    for (const Value& replacement : replacements) {
      Value changed = order.shallowCopy();
      changed.insert(name, replacement);
      out.push_back(changed);
    }
  }
  Value extra = order.shallowCopy();
  extra.insert(QStringLiteral("unknownMember"), Value::object({{"s", "ETHUSDT"}}));
  extra.insert(QStringLiteral("status"), QStringLiteral("FILLED"));
  out.push_back(extra);
  return out;
}

TEST(BinanceFuturesOrderReaderTest, RecordedOrdersTakeTheReaderAndGiveTheMappersRow) {
  for (const Value& order : recordedOrders()) {
    const std::optional<Value> row = binance::readFuturesOrderRow(order);
    ASSERT_TRUE(row) << order.debugString().toStdString();
    EXPECT_EQ(*row, BinanceFuturesUserEvents::mapOrder(order)) << order.debugString().toStdString();
  }
}

TEST(BinanceFuturesOrderReaderTest, MutatedOrdersGiveTheMappersRowOrLeaveItToTheMapper) {
  size_t read = 0;
  size_t leftToMapper = 0;
  for (const Value& recorded : recordedOrders()) {
    for (const Value& order : mutationsOf(recorded)) {
      const std::optional<Value> row = binance::readFuturesOrderRow(order);
      if (!row) {
        ++leftToMapper;
        continue;
      }
      ++read;
      EXPECT_EQ(*row, BinanceFuturesUserEvents::mapOrder(order)) << order.debugString().toStdString();
    }
  }
  // Both ways are taken: the kinds Binance sends and the others.
  EXPECT_GT(read, 0u);
  EXPECT_GT(leftToMapper, 0u);
  EXPECT_FALSE(binance::readFuturesOrderRow(Value(ValueList{})));
  EXPECT_FALSE(binance::readFuturesOrderRow(Value()));
}

}  // namespace
}  // namespace kw

#include "exchanges/bybit/bybit_kline_reader.h"

#include "exchanges/bybit/bybit_market_rules.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

// The candles the tree gives for the same body: "result"."list" through
// candleFromRow.
std::vector<KLineEntity> throughTheTree(const QByteArray& body) {
  std::vector<KLineEntity> out;
  const Value answer = json::parse(body).value;
  for (const Value& row : answer.value(QStringLiteral("result")).value(QStringLiteral("list")).asList())
    if (std::optional<KLineEntity> candle = bybit::candleFromRow(row)) out.push_back(*candle);
  return out;
}

TEST(BybitKlineReaderTest, PlainAnswersReadAsTheTreeReadsThem) {
  const QByteArray documented = json::write(test::fixture("bybit", "http_get_v5_market_kline", "inverse"));
  const QByteArray cases[] = {
      documented,
      R"({"retCode":"0","retMsg":"OK","result":{"list":[]},"time":1})",
      // Rows the tree drops: too short, open time 0 or no integer, a boolean
      // open time; cells of every plain kind, extra cells skipped.
      R"({"retExtInfo":{"a":[1,{"b":2}]},"result":{"category":"linear","list":[)"
      R"(["1700000000000","1","2","0.5","1.5"],["0","1","2","3","4","5"],["12.5","1","2","3","4","5"],)"
      R"([true,"1","2","3","4","5"],[1700000060000,1,2.5,null,"x","NaN","t",[9],{"z":1}],)"
      R"([" 1700000120000 ","1e1","2","3","4","5","6"]],"symbol":"BTCUSDT"},"retCode":0.0,"retMsg":"OK"})",
  };
  for (const QByteArray& body : cases) {
    const std::optional<std::vector<KLineEntity>> read = bybit::readPlainCandles(body);
    ASSERT_TRUE(read) << body.toStdString();
    EXPECT_EQ(*read, throughTheTree(body)) << body.toStdString();
  }
  EXPECT_EQ(bybit::readPlainCandles(documented)->size(), 3u);
}

TEST(BybitKlineReaderTest, OtherAnswersAreLeftToTheTree) {
  const char* const cases[] = {
      R"({"retCode":10001,"retMsg":"params error","result":{"list":[["1700000000000","1","2","3","4","5"]]}})",
      R"({"retCode":"00","result":{"list":[]}})",
      R"({"retMsg":"OK","result":{"list":[]}})",
      R"({"retCode":0,"result":{}})",
      R"({"retCode":0,"result":[]})",
      R"({"retCode":0,"result":{"list":[{"start":1}]}})",
      R"({"retCode":0,"result":{"list":[["1700000000000",["1"],"2","3","4","5"]]}})",
      R"({"retCode":0,"result":{"list":["1700000000000"]}})",
      R"([["1700000000000","1","2","3","4","5"]])",
      R"({"retCode":0,"result":{"list":[]})",
      "not json",
  };
  for (const char* body : cases) EXPECT_FALSE(bybit::readPlainCandles(QByteArray(body))) << body;
}

}  // namespace
}  // namespace kw

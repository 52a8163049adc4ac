#include "exchanges/shared/candle_answer_reader.h"

#include "exchanges/bitget/bit_get_service.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/bybit/bybit_market_rules.h"
#include "exchanges/okx/okx_market_values.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kw {
namespace {

using RowReader = std::function<std::optional<KLineEntity>(const Value&)>;

// One exchange's candle answer: its envelope, where the tree finds the
// rows and how it reads one, and a body written in its form with the rows
// spliced in.
struct Venue {
  const char* name;
  exchange_shared::CandleEnvelope envelope;
  QString resultKey;  // empty: the rows are a member of the answer itself
  QString rowsKey;
  RowReader row;
  QByteArray head;  // the body up to its rows
  QByteArray tail;  // the body after them
};

const Venue kVenues[] = {
    {"Bybit", bybit::kCandleEnvelope, QStringLiteral("result"), QStringLiteral("list"), bybit::candleFromRow,
     R"({"retCode":0,"retMsg":"OK","retExtInfo":{"a":[1,{"b":2}]},"result":{"category":"linear","list":)",
     R"(,"symbol":"BTCUSDT"},"time":1})"},
    {"OKX", okx::kCandleEnvelope, QString(), QStringLiteral("data"), okx::candleFromRow,
     R"({"code":"0","msg":"","extra":{"a":[1,{"b":2}]},"data":)", R"(})"},
    {"Bitget", bitget::kCandleEnvelope, QString(), QStringLiteral("data"), BitGetService::mapKlineRow,
     R"({"code":"00000","msg":"success","requestTime":1695800278693,"data":)", R"(})"},
};

// The candles the tree gives for the same body.
std::vector<KLineEntity> throughTheTree(const Venue& venue, const QByteArray& body) {
  std::vector<KLineEntity> out;
  const Value answer = json::parse(body).value;
  const Value holder = venue.resultKey.isEmpty() ? answer : answer.value(venue.resultKey);
  for (const Value& row : holder.value(venue.rowsKey).asList())
    if (std::optional<KLineEntity> candle = venue.row(row)) out.push_back(*candle);
  return out;
}

// Equal as the chart sees them; a price that is not a number equals itself.
bool sameCandles(const std::vector<KLineEntity>& a, const std::vector<KLineEntity>& b) {
  if (a.size() != b.size()) return false;
  const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].timestamp != b[i].timestamp || !same(a[i].open, b[i].open) || !same(a[i].high, b[i].high) ||
        !same(a[i].low, b[i].low) || !same(a[i].close, b[i].close) || !same(a[i].volume, b[i].volume))
      return false;
  }
  return true;
}

TEST(CandleAnswerReaderTest, PlainAnswersReadAsTheTreeReadsThem) {
  const char* const rows[] = {
      // The documented rows: texts, newest first, extra cells after the volume.
      R"([["1597026383085","3.721","3.743","3.677","3.708","8422410","22698348.04828491","0"],)"
      R"(["1597026383025","3.731","3.799","3.494","3.72","24912403","67632347.24399722","1"]])",
      "[]",
      // Rows the tree drops: too short, open time 0, no integer or a boolean;
      // cells of every plain kind, extra cells of any kind skipped.
      R"([["1700000000000","1","2","0.5","1.5"],["0","1","2","3","4","5"],["12.5","1","2","3","4","5"],)"
      R"([true,"1","2","3","4","5"],[null,"1","2","3","4","5"],[1700000060000,1,2.5,null,"x","NaN","t",[9],{"z":1}],)"
      R"([" 1700000120000 ","1e1","2"," 3 ","-4","Infinity","6"],[1.7e12,"1","2","3","4","5"]])",
      // Open time texts at the edges of bare digits: a plus, leading zeros,
      // a minus, beyond 64 bits, a lone minus, empty.
      R"([["+1700000180000","1","2","3","4","5"],["0001700000240000","1","2","3","4","5"],)"
      R"(["-1700000300000","1","2","3","4","5"],["99999999999999999999","1","2","3","4","5"],)"
      R"(["9223372036854775807","1","2","3","4","5"],["-","1","2","3","4","5"],["","1","2","3","4","5"]])",
  };
  for (const Venue& venue : kVenues) {
    for (const char* spliced : rows) {
      const QByteArray body = venue.head + spliced + venue.tail;
      const std::optional<std::vector<KLineEntity>> read = exchange_shared::readEnvelopedCandles(body, venue.envelope);
      ASSERT_TRUE(read) << venue.name << ": " << body.toStdString();
      EXPECT_TRUE(sameCandles(*read, throughTheTree(venue, body))) << venue.name << ": " << body.toStdString();
    }
    EXPECT_EQ(exchange_shared::readEnvelopedCandles(venue.head + rows[0] + venue.tail, venue.envelope)->size(), 2u);
  }
  const QByteArray documented = json::write(test::fixture("bybit", "http_get_v5_market_kline", "inverse"));
  const Venue& bybit = kVenues[0];
  const std::optional<std::vector<KLineEntity>> read =
      exchange_shared::readEnvelopedCandles(documented, bybit.envelope);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), 3u);
  EXPECT_TRUE(sameCandles(*read, throughTheTree(bybit, documented)));
}

TEST(CandleAnswerReaderTest, BybitTakesNumericCodesAndOthersLeaveThemToTheTree) {
  const QByteArray numeric = R"({"retCode":0.0,"result":{"list":[["1700000000000","1","2","3","4","5"]]}})";
  EXPECT_EQ(exchange_shared::readEnvelopedCandles(numeric, bybit::kCandleEnvelope)->size(), 1u);
  EXPECT_FALSE(exchange_shared::readEnvelopedCandles(R"({"code":0,"data":[]})", okx::kCandleEnvelope));
}

TEST(CandleAnswerReaderTest, OtherAnswersAreLeftToTheTree) {
  const char* const bybit[] = {
      R"({"retCode":10001,"retMsg":"params error","result":{"list":[["1700000000000","1","2","3","4","5"]]}})",
      R"({"retCode":"00","result":{"list":[]}})",
      R"({"retMsg":"OK","result":{"list":[]}})",
      R"({"retCode":0,"result":{}})",
      R"({"retCode":0,"result":[]})",
      R"({"retCode":0,"list":[]})",
      R"({"retCode":0,"result":{"list":[{"start":1}]}})",
      R"({"retCode":0,"result":{"list":[["1700000000000",["1"],"2","3","4","5"]]}})",
      R"({"retCode":0,"result":{"list":["1700000000000"]}})",
      R"([["1700000000000","1","2","3","4","5"]])",
      R"({"retCode":0,"result":{"list":[]})",
      "not json",
  };
  const char* const okx[] = {
      R"({"code":"51001","msg":"Instrument ID does not exist","data":[]})",
      R"({"msg":"","data":[]})",
      R"({"code":"0","data":{}})",
      R"({"code":"0"})",
      R"({"code":"0","data":[{"ts":"1"}]})",
      R"({"code":"0","data":[["1700000000000","1",{"p":2},"3","4","5"]]})",
      R"({"code":"0","data":[99]})",
      R"({"code":"0","data":[["1700000000000","1","2","3","4","5"]])",
      "",
  };
  const char* const bitget[] = {
      R"({"code":"40034","msg":"Parameter does not exist","data":null})",
      R"({"code":"0","msg":"success","data":[]})",
      R"({"code":"00000","data":"none"})",
      R"({"code":"00000","data":[["1700000000000","1","2",[3],"4","5"]]})",
  };
  for (const char* body : bybit)
    EXPECT_FALSE(exchange_shared::readEnvelopedCandles(QByteArray(body), bybit::kCandleEnvelope)) << body;
  for (const char* body : okx)
    EXPECT_FALSE(exchange_shared::readEnvelopedCandles(QByteArray(body), okx::kCandleEnvelope)) << body;
  for (const char* body : bitget)
    EXPECT_FALSE(exchange_shared::readEnvelopedCandles(QByteArray(body), bitget::kCandleEnvelope)) << body;
}

}  // namespace
}  // namespace kw

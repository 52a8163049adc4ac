#include "exchanges/shared/candle_answer_reader.h"

#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/bybit/market/bybit_market_rules.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/okx/market/okx_market_values.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The plain-text road against the whole rule: over the documented and
// edge answers and every one-byte change of them (a byte dropped, doubled
// or replaced by one that matters to JSON), the plain road either leaves
// the answer to the parser or gives exactly the parser's candles. It does
// read the usual answers itself.
TEST(CandleAnswerReaderTest, ThePlainTextRoadGivesTheParsersCandlesOrNone) {
  const char* const rows[] = {
      R"([["1597026383085","3.721","3.743","3.677","3.708","8422410","22698348.04828491","0"],)"
      R"(["1597026383025","3.731","3.799","3.494","3.72","24912403","67632347.24399722","1"]])",
      "[]",
      R"([["1700000000000","1","2","0.5","1.5"],["0","1","2","3","4","5"],["-5","1","2","3","4","5"],[],)"
      R"(["0001700000240000","1e1","2E-2","-3","4.","5"],["1700000300000","1","2","3","4","5","x",""]])",
      R"([["1","1","2","3","4","5"],["12.5","1","2","3","4","5"],[1700000060000,"1","2","3","4","5"]])",
  };
  std::vector<std::pair<const Venue*, QByteArray>> bodies;
  for (const Venue& venue : kVenues) {
    for (const char* spliced : rows) bodies.emplace_back(&venue, venue.head + spliced + venue.tail);
    // Blanks between every token.
    bodies.emplace_back(&venue, QByteArray(" \n") + venue.head +
                                    " [ [ \"1700000000000\" ,\t\"1\" , \"2\",\"3\",\"4\","
                                    "\"5\" ] ]\r\n" +
                                    venue.tail + " ");
  }
  bodies.emplace_back(&kVenues[0], json::write(test::fixture("bybit", "http_get_v5_market_kline", "inverse")));
  int readPlainly = 0;
  for (const auto& [venue, body] : bodies) {
    const std::optional<std::vector<KLineEntity>> plain =
        exchange_shared::readPlainTextCandleRows(body, venue->envelope);
    readPlainly += plain ? 1 : 0;
    const auto check = [&, venue = venue](const QByteArray& changed) {
      const std::optional<std::vector<KLineEntity>> fast =
          exchange_shared::readPlainTextCandleRows(changed, venue->envelope);
      if (!fast) return;
      const std::optional<std::vector<KLineEntity>> slow =
          exchange_shared::readEnvelopedCandlesWithTheParser(changed, venue->envelope);
      EXPECT_TRUE(slow && sameCandles(*fast, *slow)) << venue->name << ": " << changed.toStdString();
    };
    check(body);
    static const char kBytes[] = "\"\\,:[]{}0-5.eE x\x01\x7f\xc3";
    for (qsizetype i = 0; i < body.size(); ++i) {
      check(QByteArray(body).remove(i, 1));
      check(QByteArray(body).insert(i, body.at(i)));
      for (const char c : std::string_view(kBytes, sizeof kBytes - 1)) {
        if (c != body.at(i)) check(QByteArray(body).replace(i, 1, &c, 1));
      }
    }
  }
  // Every body but the one with a numeric open time.
  EXPECT_EQ(readPlainly, int(bodies.size()) - 3);
  // Envelopes of strict or object rows are the parser's alone.
  EXPECT_FALSE(exchange_shared::readPlainTextCandleRows(R"({"status":"ok","data":[]})", htx::kCandleEnvelope));
}

// HTX names its cells: the rows are objects, read by name wherever each
// stands, with the open time in seconds.
const Venue kHtx{"HTX",
                 htx::kCandleEnvelope,
                 QString(),
                 QStringLiteral("data"),
                 HtxService::mapKlineRow,
                 R"({"ch":"market.btcusdt.kline.1min","status":"ok","ts":1629769247172,"x":{"a":[1]},"data":)",
                 R"(})"};

TEST(CandleAnswerReaderTest, HtxObjectRowsReadAsTheTreeReadsThem) {
  const char* const rows[] = {
      // Documented rows: numbers, members in any order, "count" skipped.
      R"([{"id":1629769200,"open":49056.37,"close":49025.51,"low":49022.86,"high":49056.38,"amount":3.9,"vol":1934.6,"count":196},)"
      R"({"amount":0.004,"close":13076.8,"count":1,"high":13076.8,"id":1603695060,"low":13076.8,"open":13076.8,"vol":4}])",
      "[]",
      // Milliseconds kept; "ts" only where "id" is missing, "id" deciding
      // even when it does not read; "vol" only where "amount" is missing;
      // texts, missing prices and members of any kind skipped.
      R"([{"id":1629769200000,"open":"1","high":"2","low":"0.5","close":" 1.5 ","vol":7},)"
      R"({"ts":1629769260,"timestamp":5,"open":1,"amount":"8","vol":9,"extra":[{"id":1}],"more":{"open":3},"n":null},)"
      R"({"id":"x","ts":1629769320,"open":1},{"id":"  1629769380 ","open":"NaN","close":"Infinity"},)"
      R"({"id":0,"open":1},{"id":-5,"open":1},{"open":1,"close":2},{"id":999999999,"open":1},)"
      R"({"timestamp":"1629769440","open":1e1,"high":2.5E0,"count":18446744073709551616,"c2":9223372036854775808}])",
  };
  for (const char* spliced : rows) {
    const QByteArray body = kHtx.head + spliced + kHtx.tail;
    const std::optional<std::vector<KLineEntity>> read = exchange_shared::readEnvelopedCandles(body, kHtx.envelope);
    ASSERT_TRUE(read) << body.toStdString();
    EXPECT_TRUE(sameCandles(*read, throughTheTree(kHtx, body))) << body.toStdString();
  }
  const std::optional<std::vector<KLineEntity>> first =
      exchange_shared::readEnvelopedCandles(kHtx.head + rows[0] + kHtx.tail, kHtx.envelope);
  ASSERT_EQ(first->size(), 2u);
  EXPECT_EQ(first->front().timestamp, 1629769200000);
  for (const char* variant : {"spot", "swap"}) {
    const QByteArray documented = json::write(test::fixture("htx", "http_get_market_history_kline", variant));
    const std::optional<std::vector<KLineEntity>> read = exchange_shared::readEnvelopedCandles(documented, kHtx.envelope);
    ASSERT_TRUE(read) << variant;
    EXPECT_TRUE(sameCandles(*read, throughTheTree(kHtx, documented))) << variant;
  }

  // Anything else is the tree's: refusals, another code, a named cell that
  // is null, a boolean, a real open time, an array or an object, a name
  // given twice, and rows that are no objects.
  const char* const others[] = {
      R"({"status":"error","err-code":"invalid-parameter","err-msg":"invalid period","data":[]})",
      R"({"code":200,"data":[{"id":1629769200,"open":1}]})",
      R"({"status":"ok","data":[{"id":1629769200,"open":null}]})",
      R"({"status":"ok","data":[{"id":1629769200,"vol":true}]})",
      R"({"status":"ok","data":[{"id":1629769200.5,"open":1}]})",
      R"({"status":"ok","data":[{"id":1629769200,"open":[1]}]})",
      R"({"status":"ok","data":[{"id":1629769200,"high":{"p":1}}]})",
      R"({"status":"ok","data":[{"id":1629769200,"open":1,"open":2}]})",
      R"({"status":"ok","data":[["1629769200","1","2","3","4","5"]]})",
      R"({"status":"ok","data":[7]})",
      R"({"status":"ok","data":{}})",
      R"({"status":"ok","data":[{"id":1629769200,"open":1})",
  };
  for (const char* body : others)
    EXPECT_FALSE(exchange_shared::readEnvelopedCandles(QByteArray(body), kHtx.envelope)) << body;
}

TEST(CandleAnswerReaderTest, CandlesAreOrderedOldestFirstAsAStableSortOrdersThem) {
  const std::vector<std::vector<qint64>> times = {
      {}, {5}, {1, 2, 3}, {3, 2, 1}, {1, 1, 2}, {3, 2, 2, 1}, {2, 3, 1}, {2, 2, 2}, {9, 1, 5, 1, 9},
  };
  for (const std::vector<qint64>& order : times) {
    // The volume tells the candles of one time apart.
    std::vector<KLineEntity> candles;
    for (size_t i = 0; i < order.size(); ++i) candles.push_back(KLineEntity{1, 1, 1, 1, double(i), order[i]});
    std::vector<KLineEntity> expected = candles;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const KLineEntity& a, const KLineEntity& b) { return a.timestamp < b.timestamp; });
    exchange_shared::sortByOpenTime(candles);
    EXPECT_TRUE(sameCandles(candles, expected)) << testing::PrintToString(order);
  }
}

}  // namespace
}  // namespace kw

#include "exchanges/binance/market/binance_kline_reader.h"

#include "foundation/json_reader.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

namespace kw {
namespace {

using namespace binance;

// What the tree gives for an answer: its candles, or the reason it has none.
struct TreeAnswer {
  std::optional<std::vector<KLineEntity>> candles;
  QString refusal;
};

TreeAnswer throughTheTree(const QByteArray& body) {
  TreeAnswer out;
  const json::ParseResult parsed = json::parse(body);
  if (!parsed.ok()) out.refusal = QStringLiteral("not JSON");
  else if (!parsed.value.isList()) out.refusal = QStringLiteral("not a list");
  else out.candles = candlesFromRows(parsed.value.asList(), out.refusal);
  return out;
}

// Equal to the bit: -0 against 0 and NaN against NaN count.
bool sameBits(const std::vector<KLineEntity>& a, const std::vector<KLineEntity>& b) {
  const auto bits = [](double d) { return std::bit_cast<std::uint64_t>(d); };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].timestamp != b[i].timestamp || bits(a[i].open) != bits(b[i].open) ||
        bits(a[i].high) != bits(b[i].high) || bits(a[i].low) != bits(b[i].low) ||
        bits(a[i].close) != bits(b[i].close) || bits(a[i].volume) != bits(b[i].volume)) {
      return false;
    }
  }
  return true;
}

// Whatever the reader reads, the tree reads the same; true when the reader
// took the answer itself.
bool readsAsTheTree(const QByteArray& body) {
  const std::optional<std::vector<KLineEntity>> plain = exchange_shared::readEnvelopedCandles(body, kCandleEnvelope);
  if (!plain) return false;
  const TreeAnswer tree = throughTheTree(body);
  EXPECT_TRUE(tree.candles.has_value()) << tree.refusal.toStdString();
  if (tree.candles) {
    EXPECT_TRUE(sameBits(*plain, *tree.candles));
  }
  return true;
}

// Two rows as the exchange writes them (its documented example, and the
// imitation's form).
const QByteArray kRecorded =
    R"([[1499040000000,"0.01634790","0.80000000","0.01575800","0.01577100","148976.11427815",1499644799999,)"
    R"("2434.19055334",308,"1756.87402397","28.46694368","0"],)"
    "\n"
    R"( [1700000040000,"37000.10","37010.00","36990.50","37005.25","12.345",1700000099999,"0",0,"0","0","0"]])";

TEST(BinanceKlineReader, PlainAnswersReadAsTheTreeAndTheRestGoToIt) {
  const struct {
    const char* name;
    QByteArray body;
    bool plain;  // the reader takes it
  } cases[] = {
      {"recorded", kRecorded, true},
      {"empty list", "[]", true},
      {"numbers for prices", "[[1700000040000,100.5,101,99,-0.0,7e-3,1]]", true},
      {"null, true and empty texts as 0", R"([[5,null,true,"",false,"3"]])", true},
      {"texts the decimal form does not cover", R"([[5," +2.5 ","NaN","-Infinity","n/a","\u0031\u0032"]])", true},
      {"a text with a byte order mark", "[[5,\"\xEF\xBB\xBF" "7\",\"1\",\"1\",\"1\",\"1\"]]", true},
      {"huge, tiny and negative", R"([[-9223372036854775808,"1e400","-1e-400","-5","4.9e-324","1e308"]])", true},
      {"short rows", "[[5],[6,\"1\"]]", true},
      {"anything after the volume", R"([[5,"1","1","1","1","1",{"a":[1,{}]},[[]],1e300,99999999999999999999]])", true},
      {"spaces everywhere", " [ [ 5 , \"1\" ] ] \n", true},
      {"an error object", R"({"code":-1121,"msg":"Invalid symbol."})", false},
      {"a text", R"("klines")", false},
      {"null", "null", false},
      {"a row that is no array", R"([[5,"1"],"x"])", false},
      {"an empty row", "[[]]", false},
      {"open time as text", R"([["1700000040000","1"]])", false},
      {"open time as a real", "[[1700000040000.0,\"1\"]]", false},
      {"open time beyond 64 bits", "[[9223372036854775808,\"1\"]]", false},
      {"a price beyond 64 bits", "[[5,18446744073709551616]]", false},
      {"a price as a list", "[[5,[1]]]", false},
      {"a price as an object", "[[5,\"1\",{}]]", false},
      {"truncated", kRecorded.left(kRecorded.size() / 2), false},
      {"text after the answer", "[[5]] x", false},
      {"two answers", "[[5]][[6]]", false},
      {"not UTF-8", "[[5,\"\xFF\"]]", false},
      {"a byte order mark first", "\xEF\xBB\xBF[[5]]", false},
      {"nested too deep", "[[5,1,1,1,1,1," + QByteArray(600, '[') + QByteArray(600, ']') + "]]", false},
      {"nothing", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readsAsTheTree(c.body), c.plain);
  }
}

// Every cut of the recorded answer and every cell of it replaced by each of
// a set of other texts: the reader either reads as the tree or leaves it.
TEST(BinanceKlineReader, MutatedAnswersReadAsTheTree) {
  for (qsizetype cut = 0; cut <= kRecorded.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(readsAsTheTree(kRecorded.left(cut)), cut == kRecorded.size());
  }
  const QByteArray cells[] = {"1700000040000", "\"37000.10\"", "37000.10", "-1", "null", "\"\"", "\"1e5\"",
                              "12345678901234567890", "1e400", "[]", "{}", "\"\\u00e9\"", "true"};
  int plain = 0, total = 0;
  const QList<QByteArray> recordedRow = {"1499040000000", "\"0.01634790\"", "\"0.80000000\"", "\"0.01575800\"",
                                          "\"0.01577100\"", "\"148976.11427815\"", "1499644799999", "\"2434.19\"",
                                          "308", "\"1756.87\"", "\"28.46\"", "\"0\""};
  const QByteArray secondRow = kRecorded.mid(kRecorded.indexOf('\n') + 1);
  for (qsizetype at = 0; at < recordedRow.size(); ++at) {
    for (const QByteArray& cell : cells) {
      QList<QByteArray> parts = recordedRow;
      parts[at] = cell;
      const QByteArray body = "[[" + parts.join(',') + "]," + secondRow;
      SCOPED_TRACE(body.toStdString());
      plain += readsAsTheTree(body) ? 1 : 0;
      ++total;
    }
  }
  // Most of them are plain: the comparison is not vacuous.
  EXPECT_GT(plain, total / 2);
}

}  // namespace
}  // namespace kw

/*
 * Replays account trades into closed-position rows, first directly through the builder and then
 * through the whole signed fetch against an imitation of the exchange. The builder tests make
 * trades with trade(), pass them to build() and read the rows with text() and num(). The fetch
 * tests share a fixture that registers the services and the key, and they must set the chart
 * symbols and the prepared answers before calling fetch(). That call turns the coroutine's outcome
 * into either rows or an error text, and paths() then shows which requests were made and in what
 * order.
 */
#include "exchanges/binance/binance_rest_test.h"
#include "exchanges/binance/user_streams/binance_user_events_test.h"

#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/futures/binance_position_history.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "services/settings/config_service.h"
#include "support/fixtures.h"
#include "support/scoped_locale.h"

#include "exchanges/binance/binance_value_readers.h"

#include <gtest/gtest.h>

#include <variant>

namespace kw {
namespace {

using test::num;
using test::text;

// One trade in the account-trade form; optional fields by map.
Value trade(const char* symbol, const char* side, const char* positionSide, double qty, double price, qint64 time,
            double realizedPnl = 0, std::initializer_list<std::pair<QString, Value>> extra = {}) {
  // Quantities and prices travel as strings, as in the exchange's answers. Seventeen significant
  // digits bring a double back unchanged; with the default six, the quantity 1 - 1e-11 used below
  // would become exactly 1 and the dust case would test nothing.
  Value t = Value::object({{"symbol", symbol}, {"side", side}, {"positionSide", positionSide},
                           {"qty", QString::number(qty, 'g', 17)}, {"price", QString::number(price, 'g', 17)},
                           {"realizedPnl", QString::number(realizedPnl)}, {"time", time}});
  for (const auto& [key, value] : extra) t.insert(key, value);
  return t;
}

ValueList build(ValueList trades) { return BinancePositionHistory::buildFromTrades(trades); }

TEST(BinancePositionHistoryBuild, PositionDeltaFollowsThePositionSide) {
  struct Case {
    const char* positionSide;
    const char* side;
    double qty, delta;
  };
  // The delta is the change in the size of the position, not in the net holding. For SHORT a SELL
  // therefore adds (+2) and a BUY takes away (-2). For the other sides listed, an unknown one
  // included, BUY adds and SELL takes away.
  const Case cases[] = {{"SHORT", "SELL", 2, 2}, {"SHORT", "BUY", 2, -2}, {"LONG", "BUY", 1, 1},
                        {"BOTH", "SELL", 1, -1}, {"WHATEVER", "BUY", 3, 3}, {"BOTH", "BUY", 0, 0}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(BinancePositionHistory::resolvePositionDelta(c.positionSide, c.side, c.qty), c.delta)
        << c.positionSide << "/" << c.side;
  }
}

// The documented replays: each closed position gives one row.
TEST(BinancePositionHistoryBuild, ClosedPositionsGiveOneRowEach) {
  struct Case {
    const char* name;
    ValueList trades;
    QStringList rows;  // side|positionSide|qty|open|close|realised, newest first
  };
  // Open and close prices are weighted by quantity: 1 at 100 and 1 at 120 open at 110, and halves
  // sold at 110 and 130 close at 120 with profits 10 + 30 = 40. In the reversal, a SELL of 3
  // against a long of 1 closes that 1 and opens a short of 2 at the same price, 110; its realised
  // profit of 10 goes wholly to the long. A hedge short reads BUY in the side column because its
  // opening delta is positive, so positionSide is what tells the direction there. The sell stamped
  // 1'700'000'002 is in seconds and falls one second after the buy, although its raw number is far
  // smaller.
  const Case cases[] = {
      {"one-way buy then sell",
       {trade("BTCUSDT", "BUY", "BOTH", 1, 100, 1000), trade("BTCUSDT", "SELL", "BOTH", 1, 110, 2000, 10)},
       {"BUY|BOTH|1|100|110|10"}},
      {"hedge short opens with a positive delta",
       {trade("BTCUSDT", "SELL", "SHORT", 2, 100, 1000), trade("BTCUSDT", "BUY", "SHORT", 2, 90, 2000, 20)},
       {"BUY|SHORT|2|100|90|20"}},
      {"hedge long averages its opening quote amounts",
       {trade("ETHUSDT", "BUY", "LONG", 1, 100, 1000), trade("ETHUSDT", "BUY", "LONG", 1, 120, 1500),
        trade("ETHUSDT", "SELL", "LONG", 2, 130, 2000, 40)},
       {"BUY|LONG|2|110|130|40"}},
      {"partial reductions close at their weighted price",
       {trade("BTCUSDT", "BUY", "", 2, 100, 1000), trade("BTCUSDT", "SELL", "", 1, 110, 2000, 10),
        trade("BTCUSDT", "SELL", "", 1, 130, 3000, 30)},
       {"BUY|BOTH|2|100|120|40"}},
      {"a still open position gives nothing",
       {trade("BTCUSDT", "BUY", "BOTH", 2, 100, 1000), trade("BTCUSDT", "SELL", "BOTH", 1, 110, 2000, 10)},
       {}},
      {"reversal closes the long and the short later",
       {trade("BTCUSDT", "BUY", "BOTH", 1, 100, 1000), trade("BTCUSDT", "SELL", "BOTH", 3, 110, 2000, 10),
        trade("BTCUSDT", "BUY", "BOTH", 2, 105, 3000, 10)},
       {"SELL|BOTH|2|110|105|10", "BUY|BOTH|1|100|110|10"}},
      {"times in seconds sort with milliseconds",
       {trade("BTCUSDT", "SELL", "BOTH", 1, 110, 1'700'000'002LL, 10),
        trade("BTCUSDT", "BUY", "BOTH", 1, 100, 1'700'000'001'000LL)},
       {"BUY|BOTH|1|100|110|10"}},
      {"dust under the dead band is flat",
       {trade("BTCUSDT", "BUY", "BOTH", 1, 100, 1000),
        trade("BTCUSDT", "SELL", "BOTH", 1 - 1e-11, 110, 2000, 10)},
       {"BUY|BOTH|1|100|110|10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList got;
    for (const Value& r : build(c.trades)) {
      // Joining the fields into one text lets a single comparison check values, row count and
      // order together. QString::number keeps six significant digits, so tiny rounding remains,
      // such as those of the dust case, do not show up as a difference.
      got << QStringList{text(r, "side"), text(r, "positionSide"), QString::number(num(r, "qty")),
                         QString::number(num(r, "openAvgPrice")), QString::number(num(r, "closePrice")),
                         QString::number(num(r, "realizedPnl"))}
                 .join('|');
      EXPECT_EQ(text(r, "status"), "CLOSED");
      // A closed row also fills the keys that an open position uses, with its final values. Each
      // pair must agree, or a reader of currentPrice, unrealizedPnl or time would see something
      // other than the closing figures.
      EXPECT_DOUBLE_EQ(num(r, "closePrice"), num(r, "currentPrice"));
      EXPECT_DOUBLE_EQ(num(r, "realizedPnl"), num(r, "unrealizedPnl"));
      EXPECT_EQ(r.value("closeTime"), r.value("time"));
    }
    EXPECT_EQ(got, c.rows);
  }
}

TEST(BinancePositionHistoryBuild, TimesAreMilliseconds) {
  // Both stamps are in seconds and must come out multiplied by 1000. The opening time is taken
  // from the first trade and the closing time from the one that brings the size back to zero.
  const ValueList rows = build({trade("BTCUSDT", "BUY", "BOTH", 1, 100, 1'700'000'000LL),
                                trade("BTCUSDT", "SELL", "BOTH", 1, 110, 1'700'000'005LL, 10)});
  // This has to be an ASSERT: front() on an empty list is undefined, so the test must stop here
  // when no row was built.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front().value("openTime").toInt(), 1'700'000'000'000LL);
  EXPECT_EQ(rows.front().value("closeTime").toInt(), 1'700'000'005'000LL);
}

// Trades that reduce a position opened before the first fetched trade give
// no row: its size and price are unknown.
TEST(BinancePositionHistoryBuild, AReductionOfAnUnseenPositionGivesNoRow) {
  struct Case {
    const char* name;
    ValueList trades;
    QStringList rows;  // side|qty
  };
  // A nonzero realised profit marks a trade as reducing, whatever its sign: the sell with -3 is
  // passed over just like the one with 10. Were these sells taken as openings, they would start a
  // short of 3, and the later buy of 1 would merely reduce it. Since they are skipped, the size is
  // still zero when the buy at 3000 comes, and the round trip gives its row of 1.
  const Case cases[] = {
      {"close of an earlier long",
       {trade("BTCUSDT", "SELL", "BOTH", 1, 110, 1000, 10)}, {}},
      {"two reductions, then a full round trip",
       {trade("BTCUSDT", "SELL", "BOTH", 1, 110, 1000, 10), trade("BTCUSDT", "SELL", "BOTH", 2, 111, 2000, -3),
        trade("BTCUSDT", "BUY", "BOTH", 1, 100, 3000), trade("BTCUSDT", "SELL", "BOTH", 1, 105, 4000, 5)},
       {"BUY|1"}},
      {"hedge short closed before anything opened",
       {trade("BTCUSDT", "BUY", "SHORT", 2, 90, 1000, 20), trade("BTCUSDT", "SELL", "SHORT", 1, 95, 2000),
        trade("BTCUSDT", "BUY", "SHORT", 1, 90, 3000, 5)},
       {"BUY|1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList got;
    for (const Value& r : build(c.trades)) got << text(r, "side") + "|" + QString::number(num(r, "qty"));
    EXPECT_EQ(got, c.rows);
  }
}

// The documented trade carries realised profit, which only a reducing
// trade has: alone, it closes a position opened before the fetched trades.
TEST(BinancePositionHistoryBuild, DocumentedTradeReadsInItsOwnForm) {
  const Value documented = test::fixture("binance", "user_trades", "documented").at(0);
  EXPECT_TRUE(build({documented}).empty());
  // The same short opened (no profit yet) and then bought back.
  Value opening = documented.shallowCopy();
  // Setting the profit to zero turns the same trade from a reduction into an opening. The changes
  // go into copies because the untouched trade is still needed below, for its time and as the
  // first trade of the replay.
  opening.insert("realizedPnl", "0");
  // The added 1000 and 2000 milliseconds fix the order as documented trade, opening, closing. With
  // equal times the replay would have nothing to tell which comes first.
  opening.insert("time", documented.value("time").toInt() + 1000);
  Value closing = documented.shallowCopy();
  closing.insert("side", "BUY");
  closing.insert("time", documented.value("time").toInt() + 2000);
  const ValueList rows = build({documented, opening, closing});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(text(rows.front(), "positionSide"), "SHORT");
  EXPECT_DOUBLE_EQ(num(rows.front(), "qty"), 0.002);
  EXPECT_DOUBLE_EQ(num(rows.front(), "openAvgPrice"), 7819.01);
  // The profit appears once, from the closing trade. The documented trade carries the same amount,
  // so a doubled value here would mean that the skipped reduction had leaked into the row.
  EXPECT_DOUBLE_EQ(num(rows.front(), "realizedPnl"), -0.91539999);
  // Two fees are counted, those of the opening and the closing trade; the skipped trade's fee is
  // left out.
  EXPECT_NEAR(num(rows.front(), "commission"), -0.0781901 * 2, 1e-12);
}

TEST(BinancePositionHistoryBuild, CommissionsAndMarginMeta) {
  // The statusLabel checked below is display text, so the language must be fixed before the rows
  // are built.
  test::ScopedLocale locale{kLocaleEnUs};
  // A reversal: the long takes a third of the reversing trade's fee, the
  // short the rest.
  const ValueList reversal = build(
      {trade("BTCUSDT", "BUY", "BOTH", 1, 100, 1000, 0, {{"commission", "0.3"}, {"commissionAsset", "usdt"}}),
       trade("BTCUSDT", "SELL", "BOTH", 3, 110, 2000, 10, {{"commission", "-0.6"}, {"commissionAsset", "USDT"}}),
       trade("BTCUSDT", "BUY", "BOTH", 2, 110, 3000, 0,
             {{"commission", "0.1"}, {"commissionAsset", "USDT"}, {"leverage", "5"}, {"marginType", "CROSS"}})});
  ASSERT_EQ(reversal.size(), 2u);
  // Rows come newest first, so the short, which closed last, is at index 0 although it opened
  // after the long.
  const Value shortRow = reversal[0];
  const Value longRow = reversal[1];
  // The long pays 0.3 plus a third of 0.6, which is 0.5. Fees come out negative as a cost whether
  // the trade gave them as 0.3 or -0.6, and "usdt" and "USDT" are added up as one asset.
  EXPECT_NEAR(num(longRow, "commission"), -0.5, 1e-12);
  EXPECT_NEAR(num(longRow, "netPnl"), 9.5, 1e-12);
  // Leverage arrives with the last trade, which belongs to the short alone. The long must not
  // borrow it, so its leverage and margin stay 0.
  EXPECT_DOUBLE_EQ(num(longRow, "leverage"), 0);
  EXPECT_DOUBLE_EQ(num(longRow, "margin"), 0);
  EXPECT_NEAR(num(longRow, "pnlRatio"), 10, 1e-12);  // against the opened notional
  EXPECT_EQ(text(longRow, "statusLabel"), "Fully closed");
  // The short takes the other two thirds, 0.4, plus the 0.1 of its closing trade.
  EXPECT_NEAR(num(shortRow, "commission"), -0.5, 1e-12);
  EXPECT_DOUBLE_EQ(num(shortRow, "notional"), 220);
  EXPECT_DOUBLE_EQ(num(shortRow, "leverage"), 5);
  // The opened notional over leverage: 2 * 110 = 220, and 220 / 5 = 44.
  EXPECT_DOUBLE_EQ(num(shortRow, "margin"), 44);
  EXPECT_EQ(text(shortRow, "marginType"), "CROSS");

  const ValueList twoAssets =
      build({trade("ETHUSDT", "BUY", "LONG", 1, 100, 1000, 0, {{"commission", "0.2"}, {"commissionAsset", "USDT"}}),
             trade("ETHUSDT", "BUY", "LONG", 1, 100, 1100, 0, {{"commission", "0.001"}, {"commissionAsset", "BNB"}}),
             trade("ETHUSDT", "SELL", "LONG", 2, 105, 1200, 10, {{"commission", "0.3"}, {"commissionAsset", "USDT"}})});
  ASSERT_EQ(twoAssets.size(), 1u);
  const Value byAsset = twoAssets.front().value("commissionByAsset");
  // Fees in different assets cannot be added up, so each asset keeps its own total: 0.2 + 0.3 in
  // USDT and 0.001 in BNB.
  EXPECT_NEAR(byAsset.value("USDT").toDouble(), -0.5, 1e-12);
  EXPECT_NEAR(byAsset.value("BNB").toDouble(), -0.001, 1e-12);
  // Net profit takes off just the USDT fees, 10 - 0.5 = 9.5; the BNB fee is not converted.
  EXPECT_NEAR(num(twoAssets.front(), "netPnl"), 9.5, 1e-12);
}

TEST(BinancePositionHistoryBuild, SymbolMetaMergesItsSources) {
  BinancePositionHistory::SymbolMeta meta;
  // Symbols are trimmed and put in upper case before they become keys, so this record and the
  // third one meet under BTCUSDT.
  meta.merge(Value::object({{"symbol", " btcusdt "}, {"leverage", "20"}, {"marginType", "isolated"}}));
  meta.merge(Value::object({{"symbol", "ETHUSDT"}, {"initialLeverage", 3}, {"isolated", "false"}}));
  // A leverage of 0 counts as not given and must not overwrite the 20 stored earlier. The margin
  // mode may come as marginType, isolated or isIsolated, and the flags may be text such as "false"
  // or "1".
  meta.merge(Value::object({{"symbol", "BTCUSDT"}, {"leverage", "0"}, {"isIsolated", "1"}}));
  meta.merge(Value::object({{"symbol", ""}, {"leverage", "9"}}));
  // Comparing whole maps also proves that the record with leverage 9 added no entry of its own.
  EXPECT_EQ(meta.leverage, (std::map<QString, double>{{"BTCUSDT", 20}, {"ETHUSDT", 3}}));
  EXPECT_EQ(meta.marginType, (std::map<QString, QString>{{"BTCUSDT", "ISOLATED"}, {"ETHUSDT", "CROSS"}}));
  // The lookup puts the row's symbol in upper case too; otherwise "btcusdt" would miss the stored
  // BTCUSDT entry.
  const Value withMeta = BinancePositionHistory::withSymbolMeta(Value::object({{"symbol", "btcusdt"}}), meta);
  EXPECT_DOUBLE_EQ(num(withMeta, "leverage"), 20);
  EXPECT_EQ(text(withMeta, "marginType"), "ISOLATED");
}

// The fetch against the imitation: meta first, then each history symbol's
// trades; any failed request fails it.
class BinancePositionHistoryFetchTest : public test::BinanceRestTest {
 protected:
  // The base setup comes first, before the key is added to the imitation server. The registry
  // takes ownership of both services, and the fixture keeps plain pointers to them, so these must
  // not be deleted here.
  void SetUp() override {
    BinanceRestTest::SetUp();
    binance.addKey(kKey, kSecret);
    config = &ServiceRegistry::instance().put<ConfigService>(std::make_unique<ConfigService>());
    service = &ServiceRegistry::instance().put<BinanceService>(std::make_unique<BinanceService>());
  }
  // These checks run after each test of the fixture, failed fetches included, so a log line that
  // prints the key, the secret or a signed query fails the test that caused it. They come before
  // the base teardown, while the fixture is still whole.
  void TearDown() override {
    EXPECT_FALSE(diagnostics.joined().contains(QString::fromLatin1(kSecret)));
    EXPECT_FALSE(diagnostics.joined().contains(QString::fromLatin1(kKey)));
    EXPECT_FALSE(diagnostics.joined().contains(QStringLiteral("signature=")));
    BinanceRestTest::TearDown();
  }
  void chartSymbols(std::initializer_list<std::pair<const char*, const char*>> symbols) {
    std::vector<Value> rows;
    for (const auto& [symbol, mode] : symbols) rows.push_back(Value::object({{"symbol", symbol}, {"mode", mode}}));
    config->futuresChartSymbols().assign(rows);
  }
  // The fetch's rows, or the failure's text.
  std::variant<ValueList, QString> fetch() {
    // The service is passed as a parameter because a coroutine copies its parameters into its own
    // frame, whereas captures live in the lambda object and are lost if that goes first. The key
    // constants are static and need no capture.
    auto attempt = [](BinanceService* s) -> QCoro::Task<std::variant<ValueList, QString>> {
      try {
        QCoro::Task<ValueList> task =
            s->fetchFuturesPositionHistory(SecretText(QString::fromLatin1(kKey)), SecretText(),
                                           SecretText(QString::fromLatin1(kSecret)));
        co_return co_await std::move(task);
      } catch (const Error& e) {
        // An Error becomes the text alternative, so a test can inspect a failure as a plain value.
        // Exceptions of other types are not caught here.
        co_return e.text();
      }
    };
    return run(attempt(service));
  }
  // The symbol is added after a question mark when the request has one, which lets a test tell
  // apart the per-symbol trade requests that share one path.
  QStringList paths() const {
    QStringList out;
    for (const test::BinanceSignedCall& call : binance.signedCalls()) {
      out << call.path + (call.params.hasQueryItem("symbol") ? "?" + call.params.queryItemValue("symbol") : QString());
    }
    return out;
  }
  // The member shares its name with the json namespace. This works because a name followed by ::
  // is looked up among namespaces and types, not functions.
  static test::HttpAnswer json(const Value& v) { return test::HttpAnswer::json(json::writeText(v).toUtf8()); }

  static constexpr const char* kKey = "history-key-7f3a";
  static constexpr const char* kSecret = "history-secret-c21e";
  // As a member it exists before SetUp runs and is still there in TearDown, where its text is
  // searched.
  CapturedDiagnostics diagnostics;
  ConfigService* config = nullptr;
  BinanceService* service = nullptr;
};

TEST_F(BinancePositionHistoryFetchTest, NoHistorySymbolsSendsNothing) {
  // Neither the COIN nor the USDC entry counts as a history symbol. The result is an empty list
  // and not an error, and not even the leverage and margin requests go out.
  chartSymbols({{"BTCUSD_PERP", "COIN"}, {"ETHUSDC", "USDC"}});
  const auto result = fetch();
  ASSERT_TRUE(std::holds_alternative<ValueList>(result));
  EXPECT_TRUE(std::get<ValueList>(result).empty());
  EXPECT_TRUE(binance.signedCalls().isEmpty());
}

TEST_F(BinancePositionHistoryFetchTest, RebuildsFromEachSymbolsTradesWithItsMeta) {
  // The first and last entries differ in letter case only and must lead to a single trade request
  // for BTCUSDT.
  chartSymbols({{"btcusdt", "USDT"}, {"ETHUSDT", ""}, {"BTCUSDT", "USDT"}});
  // Each of the two sources knows one symbol: this one BTCUSDT, the next one ETHUSDT. Both are
  // needed for the leverages 10 and 4 below, and together they leave no meta map empty.
  binance.answerSigned("GET", "/fapi/v1/symbolConfig",
                       {json(ValueList{Value::object({{"symbol", "BTCUSDT"}, {"leverage", 10}, {"marginType", "CROSSED"}})})});
  binance.answerSigned("GET", "/fapi/v3/positionRisk",
                       {json(ValueList{Value::object({{"symbol", "ETHUSDT"}, {"leverage", "4"}, {"marginType", "isolated"}})})});
  // The two answers are given out in request order, the first to BTCUSDT and the second to
  // ETHUSDT. The stray text among the ETHUSDT trades must be passed over without spoiling the
  // rest.
  binance.answerSigned(
      "GET", "/fapi/v1/userTrades",
      {json(ValueList{trade("BTCUSDT", "BUY", "BOTH", 1, 100, 1000), trade("BTCUSDT", "SELL", "BOTH", 1, 110, 2000, 10)}),
       json(ValueList{trade("ETHUSDT", "SELL", "SHORT", 2, 50, 1500), trade("ETHUSDT", "BUY", "SHORT", 2, 45, 2500, 10),
                      Value("not a trade")})});
  const auto result = fetch();
  // The message after << is evaluated only when the check fails. On success std::get<QString>
  // would throw, as the variant then holds rows.
  ASSERT_TRUE(std::holds_alternative<ValueList>(result)) << std::get<QString>(result).toStdString();
  const ValueList rows = std::get<ValueList>(result);
  ASSERT_EQ(rows.size(), 2u);
  // Rows of all symbols are sorted together by closing time: ETHUSDT closed at 2500 and so
  // precedes BTCUSDT at 2000, the reverse of the request order.
  EXPECT_EQ(text(rows[0], "symbol"), "ETHUSDT");
  EXPECT_DOUBLE_EQ(num(rows[0], "leverage"), 4);
  EXPECT_EQ(text(rows[0], "marginType"), "ISOLATED");
  EXPECT_EQ(text(rows[1], "symbol"), "BTCUSDT");
  EXPECT_DOUBLE_EQ(num(rows[1], "leverage"), 10);
  // The account is asked only when a meta map stays empty.
  EXPECT_EQ(paths(), (QStringList{"/fapi/v1/symbolConfig", "/fapi/v3/positionRisk", "/fapi/v1/userTrades?BTCUSDT",
                                  "/fapi/v1/userTrades?ETHUSDT"}));
  for (const test::BinanceSignedCall& call : binance.signedCalls()) EXPECT_TRUE(call.verified) << call.path.toStdString();
}

TEST_F(BinancePositionHistoryFetchTest, AFailedRequestFailsTheFetch) {
  struct Case {
    const char* name;
    const char* failingPath;
    test::HttpAnswer answer;
    QStringList reached;
  };
  // The reached lists show that the first failure ends the fetch. When BTCUSDT's trades are
  // refused, ETHUSDT is not asked, although both are on the chart list. The account appears
  // because the empty answers set below leave the meta maps empty.
  const Case cases[] = {
      {"symbol config 500", "/fapi/v1/symbolConfig", test::HttpAnswer::of(500), {"/fapi/v1/symbolConfig"}},
      {"account not JSON", "/fapi/v2/account", test::HttpAnswer::malformed(),
       {"/fapi/v1/symbolConfig", "/fapi/v3/positionRisk", "/fapi/v2/account"}},
      {"trades refused", "/fapi/v1/userTrades", test::BinanceImitation::error(400, -1121, "Invalid symbol."),
       {"/fapi/v1/symbolConfig", "/fapi/v3/positionRisk", "/fapi/v2/account", "/fapi/v1/userTrades?BTCUSDT"}},
  };
  chartSymbols({{"BTCUSDT", "USDT"}, {"ETHUSDT", "USDT"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Good answers are set again in each round, so the failure prepared for the previous case does
    // not carry over.
    binance.answerSigned("GET", "/fapi/v1/symbolConfig", {json(ValueList{})});
    binance.answerSigned("GET", "/fapi/v3/positionRisk", {json(ValueList{})});
    binance.answerSigned("GET", "/fapi/v2/account", {json(Value::object({{"positions", ValueList{}}}))});
    binance.answerSigned("GET", "/fapi/v1/userTrades", {json(ValueList{})});
    // This must come after the good answers, since it replaces the one for the failing path.
    binance.answerSigned("GET", c.failingPath, {c.answer});
    // The list of calls keeps growing from case to case, so the count taken here lets mid() cut
    // off the requests of earlier rounds.
    const qsizetype before = binance.signedCalls().size();
    const auto result = fetch();
    ASSERT_TRUE(std::holds_alternative<QString>(result));
    // The error text has to name the path that failed, so that a failure can be traced to its
    // request.
    EXPECT_TRUE(std::get<QString>(result).contains(QString::fromLatin1(c.failingPath)));
    QStringList reached = paths().mid(before);
    EXPECT_EQ(reached, c.reached);
  }
}

}  // namespace
}  // namespace kw

/*
 * Checks how a trade mount record is read from loosely typed JSON, written back, copied with
 * changes and asked for its risk limits, and which markets a blueprint document offers it. The
 * reading tests feed odd kinds and spellings and expect a default or a cleaned-up value rather
 * than a failure. The table-driven tests build a new record or document for each row, so rows
 * share no state, and SCOPED_TRACE tells which row failed. The round-trip and copy tests finish by
 * writing into one side's maps and reading the record on the other side, because sharing between
 * the two would not show in a plain comparison.
 */
#include "blueprint_app/models/blueprint_trade_mount.h"

#include "blueprint_core/models/blueprint_document.h"
#include "foundation/json_reader.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace kw {
namespace {

using Market = BlueprintTradeMountMarketType;
using Mode = BlueprintTradeMountRuntimeMode;
using Status = BlueprintTradeMountStatus;

// Leaves the other fields at their defaults, so what a risk getter returns can be traced to the
// given map alone.
BlueprintTradeMount withRisk(Value risk) {
  BlueprintTradeMount mount;
  mount.riskConfig = std::move(risk);
  return mount;
}

TEST(BlueprintTradeMountTest, AnEmptyMapReadsAsTheDefaults) {
  const BlueprintTradeMount m = BlueprintTradeMount::fromJson(Value::map());
  EXPECT_EQ(m, BlueprintTradeMount());
  // Comparing with a default record would still pass if a default changed on both sides; these
  // checks pin the default values themselves.
  EXPECT_TRUE(m.id.isEmpty());
  EXPECT_EQ(m.blueprintVersion, "0.1.0");
  EXPECT_EQ(m.marketType, Market::futures);
  EXPECT_EQ(m.runtimeMode, Mode::paper);
  EXPECT_EQ(m.status, Status::stopped);
  EXPECT_EQ(m.riskConfig, Value::map());
  EXPECT_EQ(m.createdAtMs, 0);
  // An absent start time is no value at all, while an absent creation time is a plain 0.
  EXPECT_FALSE(m.startedAtMs.has_value());
  EXPECT_FALSE(m.stoppedAtMs.has_value());
}

TEST(BlueprintTradeMountTest, FieldsAreNormalisedOnReading) {
  const BlueprintTradeMount m = BlueprintTradeMount::fromJson(Value::object({
      {"id", " m1 "},
      {"accountKey", "  key  "},
      {"accountName", " Main "},
      {"symbol", "btc-usdt "},
      {"runtimeMode", " LIVE"},
      {"marketType", "Spot"},
      {"status", "Paused"},
      {"blueprintVersion", "v2"},
      {"createdAtMs", 12.9},
      {"updatedAtMs", "15"},
      {"startedAtMs", nullptr},
      {"stoppedAtMs", "x"},
      {"parameterValues", Value::list()},
  }));
  EXPECT_EQ(m.id, " m1 ");  // ids are not trimmed
  EXPECT_EQ(m.accountKey, "key");
  EXPECT_EQ(m.accountName, "Main");
  // Case, the dash and the trailing space all go: "btc-usdt " becomes "BTCUSDT".
  EXPECT_EQ(m.symbol, "BTCUSDT");
  EXPECT_EQ(m.runtimeMode, Mode::live);
  EXPECT_EQ(m.marketType, Market::spot);
  EXPECT_EQ(m.status, Status::paused);
  // "v2" is not filled up to a three-part version; it reads as the same default an absent version
  // gets.
  EXPECT_EQ(m.blueprintVersion, "0.1.0");
  // Times are truncated, so 12.9 gives 12 and not 13; leverage, by contrast, is rounded.
  EXPECT_EQ(m.createdAtMs, 12);
  EXPECT_EQ(m.updatedAtMs, 15);
  EXPECT_FALSE(m.startedAtMs.has_value());
  // Null leaves the optional empty, but text that is no number gives a present 0, so has_value()
  // tells the two apart.
  EXPECT_EQ(m.stoppedAtMs, 0);
  // A list where a map belongs is replaced by an empty map instead of failing the read.
  EXPECT_EQ(m.parameterValues, Value::map());
}

TEST(BlueprintTradeMountTest, NamesResolveAsTheTablesSay) {
  // One text goes to all three resolvers, so a word that one of them knows also shows the others
  // falling back: " SPOT " gives the spot market, yet stopped and paper.
  struct Case {
    std::optional<QString> text;
    Market market;
    Status status;
    Mode mode;
  };
  const Case cases[] = {
      {std::nullopt, Market::futures, Status::stopped, Mode::paper},
      {"swap", Market::futures, Status::stopped, Mode::paper},
      {" SPOT ", Market::spot, Status::stopped, Mode::paper},
      {"Running", Market::futures, Status::running, Mode::paper},
      {" error", Market::futures, Status::error, Mode::paper},
      {"live ", Market::futures, Status::stopped, Mode::live},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("<none>").toStdString());
    EXPECT_EQ(resolveBlueprintTradeMountMarketType(c.text), c.market);
    EXPECT_EQ(trade_mount::statusFromName(c.text), c.status);
    EXPECT_EQ(trade_mount::runtimeModeFromName(c.text), c.mode);
  }
  EXPECT_EQ(normalizeBlueprintTradeMountMarketTypeName(std::nullopt), "futures");
  // This form carries the type's name in front, unlike the bare "futures" above, so the two are
  // not interchangeable.
  EXPECT_EQ(textForm(Status::running), "BlueprintTradeMountStatus.running");
  EXPECT_EQ(textForm(Mode::live), "BlueprintTradeMountRuntimeMode.live");
}

TEST(BlueprintTradeMountTest, RiskGettersReadNumbersAndTexts) {
  struct Case {
    const char* name;
    Value risk;
    int leverage;
    qint64 maxDailyOrders;
    double maxOrderValue;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Leverage is rounded and then held within 1 to 125: 7.6 gives 8, 0 gives 1 and 300 gives 125.
  // Daily orders are truncated toward zero without a lower limit, so 3.9 gives 3 and -3.9 gives
  // -3. Text counts for leverage only as a whole number: " 20 " gives 20, but "7.6" falls back to
  // 10, as truth values and NaN do.
  const Case cases[] = {
      {"empty", Value::map(), 10, 0, 0},
      {"reals", Value::object({{"leverage", 7.6}, {"maxDailyOrders", 3.9}, {"maxOrderValue", 12.5}}), 8, 3, 12.5},
      {"half away from zero", Value::object({{"leverage", 2.5}}), 3, 0, 0},
      {"texts", Value::object({{"leverage", " 20 "}, {"maxDailyOrders", "3"}, {"maxOrderValue", " 7.25"}}), 20, 3,
       7.25},
      {"real text", Value::object({{"leverage", "7.6"}, {"maxOrderValue", "abc"}}), 10, 0, 0},
      {"clamped low", Value::object({{"leverage", 0}}), 1, 0, 0},
      {"clamped high", Value::object({{"leverage", 300}}), 125, 0, 0},
      {"lever fallback", Value::object({{"leverage", nullptr}, {"lever", 20}}), 20, 0, 0},
      {"truth values", Value::object({{"leverage", true}, {"maxDailyOrders", true}}), 10, 0, 0},
      {"NaN", Value::object({{"leverage", nan}, {"maxDailyOrders", nan}}), 10, 0, 0},
      {"negative", Value::object({{"maxDailyOrders", -3.9}}), 10, -3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BlueprintTradeMount m = withRisk(c.risk);
    EXPECT_EQ(m.leverage(), c.leverage);
    EXPECT_EQ(m.maxDailyOrders(), c.maxDailyOrders);
    EXPECT_DOUBLE_EQ(m.maxOrderValue(), c.maxOrderValue);
  }
}

TEST(BlueprintTradeMountTest, OnlyTheStoredTruthValueConfirmsLiveTrading) {
  struct Case {
    Mode mode;
    Value confirmed;
    bool expected;
  };
  // The mode plays no part in the answer: paper with a stored true is confirmed, and live with the
  // number 1 is not.
  const Case cases[] = {
      {Mode::live, true, true},  {Mode::live, false, false},   {Mode::live, Value(), false},
      {Mode::paper, true, true}, {Mode::paper, "true", false}, {Mode::live, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.confirmed.debugString().toStdString());
    // The null row leaves the key out of the map instead of storing a null, so it covers a
    // confirmation that was never given.
    BlueprintTradeMount m =
        c.confirmed.isNull() ? withRisk(Value::map()) : withRisk(Value::object({{"liveConfirmed", c.confirmed}}));
    m.runtimeMode = c.mode;
    EXPECT_EQ(m.liveConfirmed(), c.expected);
  }
}

TEST(BlueprintTradeMountTest, JsonRoundTripKeepsEveryFieldAndTheKeyOrder) {
  BlueprintTradeMount m;
  m.id = "m-1";
  m.accountKey = "binance::main";
  m.accountName = "Main";
  m.accountPlatform = "Binance";
  m.blueprintId = "bp";
  m.blueprintName = "Cross";
  m.blueprintVersion = "1.2.3";
  m.blueprintHash = QString(40, u'a');
  m.symbol = "ETHUSDT";
  m.marketType = Market::spot;
  m.runtimeMode = Mode::live;
  m.status = Status::running;
  m.parameterValues = Value::object({{"n1::length", 14}});
  // "custom" is a key no getter here reads; it has to survive the round trip because the risk map
  // is kept whole.
  m.riskConfig = Value::object({{"leverage", 5}, {"custom", "kept"}});
  m.createdAtMs = 1;
  m.updatedAtMs = 2;
  m.startedAtMs = 3;
  m.lastError = "boom";
  m.chartVisualScene = Value::object({{"layers", Value::list()}});
  Value json = m.toJson();
  QStringList keys;
  // The order in which the map is walked is part of what is tested. json itself cannot be const,
  // as it is written to further down, so as_const keeps this walk read-only.
  for (const auto& [key, value] : std::as_const(json).asMap()) keys << key;
  EXPECT_EQ(keys.join(','),
            "id,accountKey,accountName,accountPlatform,blueprintId,blueprintName,blueprintVersion,blueprintHash,"
            "symbol,marketType,runtimeMode,status,parameterValues,riskConfig,createdAtMs,updatedAtMs,startedAtMs,"
            "stoppedAtMs,lastError,chartVisualScene");
  EXPECT_EQ(json.value("marketType"), "spot");
  EXPECT_TRUE(json.value("stoppedAtMs").isNull());
  // value() giving null does not prove that the key was written; contains() shows that an unset
  // time is stored as an explicit null.
  EXPECT_TRUE(json.contains("stoppedAtMs"));
  EXPECT_EQ(BlueprintTradeMount::fromJson(json), m);
  // The written maps are copies: changing them leaves the record alone.
  json.member("riskConfig").insert("leverage", 50);
  EXPECT_EQ(m.leverage(), 5);
}

TEST(BlueprintTradeMountTest, CopyWithChangesOnlyWhatIsGivenAndCopiesTheMaps) {
  BlueprintTradeMount m = BlueprintTradeMount::fromJson(Value::object({{"id", "a"}, {"startedAtMs", 5}}));
  m.riskConfig = Value::object({{"leverage", 3}});
  // Fields left unset here mean "keep", which is why the start time of 5 survives although a stop
  // time is given.
  BlueprintTradeMount::Changes changes;
  changes.status = Status::error;
  changes.lastError = "failed";
  changes.stoppedAtMs = 9;
  const BlueprintTradeMount next = m.copyWith(changes);
  EXPECT_EQ(next.status, Status::error);
  EXPECT_EQ(next.lastError, "failed");
  EXPECT_EQ(next.startedAtMs, 5);  // not given: kept, never cleared
  EXPECT_EQ(next.stoppedAtMs, 9);
  EXPECT_EQ(next.id, "a");
  // The maps are the copy's own: a write into the old record's stays there.
  m.riskConfig.insert("leverage", 40);
  // The old record was set to 40 after the copy was made; reading 3 shows that the copy did not
  // follow.
  EXPECT_EQ(next.leverage(), 3);
}

BlueprintDocumentPtr documentWith(Value metadata) {
  return BlueprintDocument::create({.id = "d", .name = "D", .version = "1.0.0", .metadata = std::move(metadata)});
}

TEST(BlueprintTradeMountTest, TheDocumentScopeDecidesTheMarkets) {
  using Options = std::vector<Market>;
  // The lists are compared element by element, so spot before futures is part of the expected
  // result.
  const Options both{Market::spot, Market::futures};
  struct Case {
    const char* name;
    Value metadata;
    Options expected;
  };
  // The project scope is looked at first, and the other key counts only when the first is absent
  // or null. An empty text is still a given value, so it hides "spot" and yields both markets, as
  // an unknown word does. " Contract " and "future" both lead to futures alone.
  const Case cases[] = {
      {"no scope", Value::map(), both},
      {"unknown word", Value::object({{"projectMarketScope", "margin"}}), both},
      {"contract", Value::object({{"projectMarketScope", " Contract "}}), {Market::futures}},
      {"future", Value::object({{"marketScope", "future"}}), {Market::futures}},
      {"project wins", Value::object({{"projectMarketScope", "spot"}, {"marketScope", "futures"}}), {Market::spot}},
      {"null falls back", Value::object({{"projectMarketScope", nullptr}, {"marketScope", "spot"}}), {Market::spot}},
      {"empty does not fall back", Value::object({{"projectMarketScope", ""}, {"marketScope", "spot"}}), both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BlueprintDocumentPtr doc = documentWith(c.metadata);
    EXPECT_EQ(blueprintTradeMountMarketOptionsForDocument(*doc), c.expected);
    // The yes-or-no question must agree with the list for both markets, so a change to one
    // function without the other fails here.
    for (const Market market : {Market::spot, Market::futures}) {
      const bool listed = std::find(c.expected.begin(), c.expected.end(), market) != c.expected.end();
      EXPECT_EQ(blueprintSupportsTradeMountMarket(*doc, market), listed);
    }
  }
  EXPECT_EQ(normalizeBlueprintTradeMountMarketScope(std::nullopt), "all");
}

}  // namespace
}  // namespace kw

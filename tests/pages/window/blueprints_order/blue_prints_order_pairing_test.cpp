// Pairing stored order rows into trades, the merge of one order's rows and
// the summary, over plain row lists.
#include "common/i18n/translation.h"
#include "foundation/json_writer.h"
#include "pages/window/blueprints_order/controller/blue_prints_order_record_controller.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kw {
namespace {

using Controller = BluePrintsOrderRecordController;
using Record = BluePrintsOrderTradeRecord;

// Payload that marks a row as a close. Such a row can only reduce an opposite trade and never
// opens one.
const Value kReduceOnly = Value::object({{QStringLiteral("reduceOnly"), true}});

// A stored order row in short form. The field order matters, as the cases fill it by position and
// leave the tail at its defaults: a filled BTCUSDT row without payload.
struct RowSpec {
  const char* side;
  double quantity;
  double price;
  qint64 timeMs;
  // A fill named in the payload wins over the quantity and price columns: executedQty 0.5 at
  // avgPrice 101 gives an amount of 50.5, whatever size was requested. Columns left empty are
  // filled from the payload too.
  Value raw = Value();
  // Rejected and cancelled rows are dropped, unless the payload shows a fill: a cancelled order
  // with 0.5 executed at 99 still lists a trade of 49.5.
  const char* status = "FILLED";
  const char* symbol = "BTCUSDT";
};

// The payload is written as JSON text, so the controller has to decode it. A null payload stays a
// null column instead of becoming the text "null".
Value rowOf(const RowSpec& spec) {
  return Value::object({{QStringLiteral("symbol"), QString::fromLatin1(spec.symbol)},
                        {QStringLiteral("side"), QString::fromLatin1(spec.side)},
                        {QStringLiteral("orderType"), QStringLiteral("market")},
                        {QStringLiteral("quantity"), spec.quantity},
                        {QStringLiteral("price"), spec.price},
                        {QStringLiteral("status"), QString::fromLatin1(spec.status)},
                        {QStringLiteral("rawJson"), spec.raw.isNull() ? Value() : Value(json::writeText(spec.raw))},
                        {QStringLiteral("createdAtMs"), spec.timeMs},
                        {QStringLiteral("updatedAtMs"), spec.timeMs}});
}

struct Expected {
  // The normalized side of the opening order: "LONG" is listed as BUY and a payload side "sell" as
  // SELL.
  const char* direction;
  double quantity;
  // Quantity times opening price, unless the payload names a quote amount: 2 at 100 with cum_quote
  // 199.5 is listed as 199.5, not 200.
  double openAmount;
  double profit;  // NaN: still open
  const char* symbol = "BTCUSDT";
};

struct PairingCase {
  const char* name;
  std::vector<RowSpec> rows;
  // The order follows the opening time, not the closing time: a long opened at 2 and already
  // closed comes before a short opened at 1 and still open.
  std::vector<Expected> listed;  // newest first
};

class PairingTest : public ::testing::TestWithParam<PairingCase> {};

// Runs one case: builds the rows, pairs them and compares trade by trade. The size is asserted
// first, because the loop indexes the expected list with the record's position.
TEST_P(PairingTest, ListsTheTrades) {
  ValueList rows;
  for (const RowSpec& spec : GetParam().rows) rows.push_back(rowOf(spec));
  const std::vector<Record> records = Controller::buildTradeRecords(rows);
  ASSERT_EQ(records.size(), GetParam().listed.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    const Expected& e = GetParam().listed[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(r.direction, QString::fromLatin1(e.direction));
    EXPECT_EQ(r.symbol, QString::fromLatin1(e.symbol));
    EXPECT_NEAR(r.quantity, e.quantity, 1e-9);
    EXPECT_NEAR(r.openAmount, e.openAmount, 1e-9);
    // NaN is unequal to itself, so "still open" has to be tested with isnan and not by comparing
    // with kOpen.
    EXPECT_EQ(r.isClosed(), !std::isnan(e.profit));
    if (!std::isnan(e.profit)) {
      EXPECT_NEAR(r.profit, e.profit, 1e-9);
      // The rate is in percent of the opening amount: a profit of 4 on 40 is 10.
      EXPECT_NEAR(r.profitRate, e.profit / e.openAmount * 100, 1e-9);
    }
  }
}

constexpr double kOpen = NAN;

INSTANTIATE_TEST_SUITE_P(
    Rows, PairingTest,
    ::testing::Values(
        PairingCase{"FullClose", {{"BUY", 1, 100, 1}, {"SELL", 1, 110, 2, kReduceOnly}}, {{"BUY", 1, 100, 10}}},
        PairingCase{"PartialCloseListsOnlyTheClosedPart",
                    {{"BUY", 1, 100, 1}, {"SELL", 0.4, 110, 2, kReduceOnly}},
                    {{"BUY", 0.4, 40, 4}}},
        PairingCase{"TheRemainderClosesLater",
                    {{"BUY", 1, 100, 1}, {"SELL", 0.4, 110, 2, kReduceOnly}, {"SELL", 0.6, 120, 3, kReduceOnly}},
                    {{"BUY", 0.4, 40, 4}, {"BUY", 0.6, 60, 12}}},
        PairingCase{"OneCloseOverTwoOpens",
                    {{"BUY", 1, 100, 1}, {"BUY", 1, 100, 2}, {"SELL", 1.5, 110, 3, kReduceOnly}},
                    {{"BUY", 0.5, 50, 5}, {"BUY", 1, 100, 10}}},
        PairingCase{"ASellCloseTakesTheLongBeforeAnOlderShort",
                    {{"SELL", 1, 100, 1}, {"BUY", 1, 100, 2}, {"SELL", 1, 90, 3, kReduceOnly}},
                    {{"BUY", 1, 100, -10}, {"SELL", 1, 100, kOpen}}},
        // A buy close finds no short: it must not close the long.
        PairingCase{"ACloseWithoutAnOppositeRecordClosesNothing",
                    {{"BUY", 1, 100, 1}, {"BUY", 1, 110, 2, kReduceOnly}},
                    {{"BUY", 1, 100, kOpen}}},
        PairingCase{"ShortClosedAndAPlainBuyOpensAnother",
                    {{"SELL", 2, 50, 1}, {"BUY", 2, 40, 2, kReduceOnly}, {"BUY", 2, 40, 3}},
                    {{"BUY", 2, 80, kOpen}, {"SELL", 2, 100, 20}}},
        PairingCase{"ACloseOfAnotherSymbolIsDropped",
                    {{"BUY", 1, 100, 1, Value(), "FILLED", "ETHUSDT"}, {"SELL", 1, 110, 2, kReduceOnly}},
                    {{"BUY", 1, 100, kOpen, "ETHUSDT"}}},
        PairingCase{"RejectedCancelledAndSidelessRowsDoNotCount",
                    {{"BUY", 1, 100, 1, Value(), "LIVE_REJECTED"},
                     {"BUY", 1, 100, 2, Value(), "CANCELED"},
                     {"", 1, 100, 3},
                     {"BUY", 1, 0, 4}},
                    {}},
        // Cancelled after part of it was filled: the filled part is a trade.
        PairingCase{"APartlyFilledOrderCancelledLaterKeepsItsFill",
                    {{"BUY", 2, 100, 1,
                      Value::object({{QStringLiteral("executedQty"), QStringLiteral("0.5")},
                                     {QStringLiteral("avgPrice"), QStringLiteral("99")}}),
                      "CANCELED"}},
                    {{"BUY", 0.5, 49.5, kOpen}}},
        // Accepted and still resting: a size and a limit price, nothing traded.
        PairingCase{"ARestingOrderIsNoTrade",
                    {{"BUY", 1, 100, 1,
                      Value::object({{QStringLiteral("executedQty"), QStringLiteral("0")},
                                     {QStringLiteral("avgPrice"), QStringLiteral("0.00")}}),
                      "LIVE_ACCEPTED"}},
                    {}},
        // The payload's execution wins over the requested size and price.
        PairingCase{"ThePayloadsFillComesFirst",
                    {{"BUY", 1, 100, 1,
                      Value::object({{QStringLiteral("executedQty"), QStringLiteral("0.5")},
                                     {QStringLiteral("avgPrice"), QStringLiteral("101")}}),
                      "LIVE_ACCEPTED"}},
                    {{"BUY", 0.5, 50.5, kOpen}}},
        // Keys match without "_" and case wherever they stand in the payload,
        // and statuses without case.
        PairingCase{"PayloadKeysInAnyPlaceAndCase",
                    {{"BUY", 1, 100, 1,
                      Value::object({{QStringLiteral("Executed_Qty"), QStringLiteral("0.5")},
                                     {QStringLiteral("avg_price"), QStringLiteral("99")}}),
                      "LIVE_ACCEPTED"},
                     {"BUY", 1, 100, 2,
                      Value::object({{QStringLiteral("avgPrice"), QStringLiteral("101")},
                                     {QStringLiteral("cumQty"), QStringLiteral("0.25")},
                                     {QStringLiteral("executedQuantityOfTheOrder"), QStringLiteral("9")}}),
                      "LIVE_ACCEPTED"},
                     {"BUY", 1, 100, 3, Value::object({{QStringLiteral("avgPrice"), QStringLiteral("100")}}), "filled"},
                     {"BUY", 1, 100, 4,
                      Value::object({{QStringLiteral("a"), QStringLiteral("1")},
                                     {QStringLiteral("b"), QStringLiteral("2")},
                                     {QStringLiteral("executedQuantity"), QStringLiteral("0.75")}}),
                      "LIVE_ACCEPTED"}},
                    {{"BUY", 0.75, 75, kOpen},
                     {"BUY", 1, 100, kOpen},
                     {"BUY", 0.25, 25.25, kOpen},
                     {"BUY", 0.5, 49.5, kOpen}}},
        // A key no outer level names is found in the nested values.
        PairingCase{"AFillReportedInANestedValue",
                    {{"BUY", 1, 100, 1,
                      Value::object({{QStringLiteral("data"),
                                      Value::object({{QStringLiteral("executedQty"), QStringLiteral("0.5")},
                                                     {QStringLiteral("avgPrice"), QStringLiteral("99")}})}}),
                      "LIVE_ACCEPTED"}},
                    {{"BUY", 0.5, 49.5, kOpen}}},
        PairingCase{"EmptyColumnsAreReadFromThePayload",
                    {{"", 2, 0, 1,
                      Value::object({{QStringLiteral("s"), QStringLiteral("sell")},
                                     {QStringLiteral("instId"), QStringLiteral("ethusdt")},
                                     {QStringLiteral("px"), QStringLiteral("50")}}),
                      "FILLED", ""}},
                    {{"SELL", 2, 100, kOpen, "ETHUSDT"}}},
        PairingCase{"TheQuoteAmountIsTheOpenAmount",
                    {{"LONG", 2, 100, 1, Value::object({{QStringLiteral("cum_quote"), QStringLiteral("199.5")}})}},
                    {{"BUY", 2, 199.5, kOpen}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows built here share the order id 9, so the merge treats them as one order. The spaces around
// the id and the lower-case symbol are there to be normalized.
Value orderRow(const char* status, double quantity, double price, qint64 created, qint64 updated) {
  return Value::object({{QStringLiteral("exchangeOrderId"), QStringLiteral(" 9 ")},
                        {QStringLiteral("symbol"), QStringLiteral("btcusdt")},
                        {QStringLiteral("side"), QStringLiteral("BUY")},
                        {QStringLiteral("status"), QString::fromLatin1(status)},
                        {QStringLiteral("quantity"), quantity},
                        {QStringLiteral("price"), price},
                        {QStringLiteral("createdAtMs"), created},
                        {QStringLiteral("updatedAtMs"), updated}});
}

// The rows disagree on purpose: the NEW row has the later update, yet the FILLED one must win. Its
// quantity and price are kept, while the times span both rows: created is min(1000, 3000) and
// updated is max(5000, 4000).
TEST(OrderRowMergeTest, TheFilledRowWinsWithTheWidestTimes) {
  const ValueList rows{orderRow("NEW", 0, 0, 1000, 5000), orderRow("FILLED", 1, 100, 3000, 4000),
                       Value::object({{QStringLiteral("symbol"), QStringLiteral("ETHUSDT")}})};
  const ValueList merged = Controller::dedupeRawOrderRows(rows);
  // A row without an order id cannot be matched with another, so it is passed through unmerged.
  // The size is asserted before the two entries are indexed.
  ASSERT_EQ(merged.size(), 2u) << "the row without an order id passes first";
  EXPECT_EQ(merged[0].value(QStringLiteral("symbol")).toString(), QStringLiteral("ETHUSDT"));
  const Value& row = merged[1];
  EXPECT_EQ(row.value(QStringLiteral("status")).toString(), QStringLiteral("FILLED"));
  // The id comes back trimmed.
  EXPECT_EQ(row.value(QStringLiteral("exchangeOrderId")).toString(), QStringLiteral("9"));
  EXPECT_DOUBLE_EQ(row.value(QStringLiteral("quantity")).toDouble(), 1);
  EXPECT_DOUBLE_EQ(row.value(QStringLiteral("price")).toDouble(), 100);
  EXPECT_EQ(row.value(QStringLiteral("createdAtMs")).toInt(), 1000);
  EXPECT_EQ(row.value(QStringLiteral("updatedAtMs")).toInt(), 5000);
}

// The score decides which row of an order is the better one. "PARTIALLY_FILLED" contains "FILLED"
// and is counted for it, which brings this row to 13.
TEST(OrderRowMergeTest, ScoresCountFilledInPartlyFilledAndCloseTypes) {
  const Value partly = orderRow("PARTIALLY_FILLED", 1, 100, 1, 1);
  EXPECT_EQ(Controller::rawOrderRowScore(partly), 3 + 4 + 4 + 2);
  // The deep copy keeps the inserts below away from partly. The closing order type and the payload
  // together lift the score from 13 to 18.
  Value closing = partly.deepCopy();
  closing.insert(QStringLiteral("orderType"), QStringLiteral("close_position"));
  closing.insert(QStringLiteral("rawJson"), QStringLiteral("{}"));
  EXPECT_EQ(Controller::rawOrderRowScore(closing), 18);
}

// The keys searched for are given in lower case without underscores; the payload's keys are
// brought to that form before they are compared.
TEST(OrderPayloadSearchTest, KeysMatchWithoutUnderscoresAndCaseUpToDepthFive) {
  const QSet<QString> keys{QStringLiteral("reduceonly")};
  EXPECT_EQ(Controller::findFirstValue(Value::object({{QStringLiteral("reduce_Only"), true}}), keys), Value(true));
  Value nested = Value::object({{QStringLiteral("reduceOnly"), QStringLiteral("1")}});
  // Four wrappings put the key at depth 4, the deepest level that is searched. The list around it
  // afterwards counts as a level as well and pushes the key to depth 5, out of reach.
  for (int depth = 1; depth <= 4; ++depth) nested = Value::object({{QStringLiteral("o"), nested}});
  EXPECT_EQ(Controller::findFirstValue(nested, keys), Value(QStringLiteral("1"))) << "found at depth 4";
  nested = Value(ValueList{nested});
  EXPECT_TRUE(Controller::findFirstValue(nested, keys).isNull()) << "depth 5 is not searched";
  // An array, broken JSON and an empty text all decode to an empty map and not to null, so a
  // caller can look up keys without a check.
  for (const char* text : {"[1]", "{oops", ""}) {
    const Value decoded = Controller::decodeJsonMap(Value(QString::fromLatin1(text)));
    EXPECT_TRUE(decoded.isMap() && decoded.size() == 0) << text;
  }
}

// A trade that counts as closed, with just enough fields set; the rest keep their defaults.
Record closed(double profit) {
  return Record{.openTimeMs = 1, .closeTimeMs = 2, .openPrice = 1, .closePrice = 1, .profit = profit};
}

TEST(OrderSummaryTest, CountsOnlyClosedTradesForProfitAndWins) {
  // An open trade raises recordCount alone. Comparing the whole summary shows that profit, wins
  // and closed count stay at their defaults.
  EXPECT_EQ(Controller::summaryOf({Record{.openTimeMs = 1, .openPrice = 1}}),
            (BluePrintsOrderSummary{.recordCount = 1}));
  // The profits add up to 5 - 2 + 0 = 3. A profit of zero is closed but no win, so one win of
  // three gives 33.33 percent.
  const BluePrintsOrderSummary summary = Controller::summaryOf({closed(5), closed(-2), closed(0)});
  EXPECT_DOUBLE_EQ(summary.totalProfit, 3);
  EXPECT_EQ(summary.winCount, 1);
  EXPECT_EQ(summary.closedCount, 3);
  EXPECT_NEAR(summary.winRate, 33.333333, 1e-5);
}

TEST(OrderRecordTitleTest, NamesTheMountOrTheWindow) {
  // The translations have to be registered before the first lookup, since both the expected and
  // the shown titles go through them.
  Translation::ensureRegistered();
  test::ScopedLocale locale{kLocaleEnUs};
  // The controller has only a mount id so far, so the title falls back to the window's own name.
  Controller controller(QStringLiteral("m1"));
  EXPECT_EQ(controller.displayTitle(), kw::tr(QStringLiteral("blueprint_order_records")));
  BlueprintTradeMount mount;
  mount.blueprintName = QStringLiteral(" Grid ");
  mount.symbol = QStringLiteral("ETHUSDT");
  // With a mount set, the title joins its trimmed name and its symbol.
  controller.mount().set(mount);
  EXPECT_EQ(controller.displayTitle(), QStringLiteral("Grid · ETHUSDT"));
  // With both parts cleared, each has its own fallback: the translated word for a blueprint and
  // "--" for the symbol.
  mount.blueprintName.clear();
  mount.symbol.clear();
  controller.mount().set(mount);
  EXPECT_EQ(controller.displayTitle(), kw::tr(QStringLiteral("blueprint")) + QStringLiteral(" · --"));
}

}  // namespace
}  // namespace kw

/*
 * Checks how open spot order rows that belong together become one row with a take profit and a
 * stop loss. The tests go from the keys that group and identify rows, through the choice of the
 * leading leg and the kind of the others, to whole lists. Merging runs either at once with
 * mergeForUi or in two steps, where pendingForUi gives rows that made turns into merged ones. The
 * second way can take the last answer and a GroupingMemo to save work, so its tests hold it
 * against the rows of a fresh merge.
 */
#include "pages/main/home/data_list/controller/spot_open_order_merge.h"

#include "spot_test_rows.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw {
namespace {

using M = SpotOpenOrderMerge;
using test::spotRow;
using test::withFields;

// Used for failure messages only; no expectation compares this text.
std::string show(const Value& v) { return v.debugString().toStdString(); }

QString orderIdOf(const Value& row) { return row.value(QStringLiteral("orderId")).debugString(); }

// The order ids of the rows, in order, so a failure prints the sequence.
std::string orderIds(const ValueList& rows) {
  QStringList ids;
  for (const Value& row : rows) ids << orderIdOf(row);
  return ids.join(u',').toStdString();
}

// The first rows of the table fix the order of precedence: a row's own groupKey beats
// listClientOrderId, which beats orderListId. Further down, parentOrderLinkId beats parentOrderId,
// and both count for Bybit rows only.
TEST(SpotOpenOrderMergeTest, GroupKeysOfEveryForm) {
  struct Case {
    const char* name;
    Value row;
    // An empty key means that the row belongs to no group.
    QString key;
  };
  // A client id is trimmed and lower-cased, and must have both a known prefix and a leg at its
  // very end: " JV_SPOT_TPSL_17_Main " loses "_main" and gives "jv_spot_tpsl_17". With the compact
  // prefix only the letters of the leg are cut, so "jvspottpsl_17_sl" keeps its last underscore
  // and gives "jvspottpsl_17_".
  const std::vector<Case> cases = {
      {"own key wins", spotRow({{"groupKey", " svc:1 "}, {"listClientOrderId", "L"}}), "svc:1"},
      {"list client id", spotRow({{"listClientOrderId", "otoco-1"}, {"orderListId", 5}}), "binance:spot:list:otoco-1"},
      {"list id", spotRow({{"orderListId", 9001}}), "binance:spot:list:9001"},
      {"list id -1 is no list", spotRow({{"orderListId", -1}}), ""},
      {"list id \"0\" is no list", spotRow({{"orderListId", "0"}}), ""},
      {"terminal main leg", spotRow({{"clientOrderId", " JV_SPOT_TPSL_17_Main "}}), "jv_spot_tpsl_17"},
      {"terminal tp leg", spotRow({{"clientOrderId", "jv_spot_tpsl_17_tp"}}), "jv_spot_tpsl_17"},
      {"terminal sl leg by algo id", spotRow({{"clientAlgoId", "jv_spot_tpsl_17_sl"}}), "jv_spot_tpsl_17"},
      {"terminal id without a leg", spotRow({{"clientOrderId", "jv_spot_tpsl_17"}}), ""},
      {"compact main leg", spotRow({{"orderLinkId", "jvspottpsl17main"}}), "jvspottpsl17"},
      {"compact sl leg", spotRow({{"clientOrderId", "jvspottpsl17sl"}}), "jvspottpsl17"},
      {"compact tp leg in capitals", spotRow({{"clientOrderId", "\tJVSPOTTPSL17TP"}}), "jvspottpsl17"},
      // Lower-cased whole before the cut: U+0130 lower-cases to two code units.
      {"terminal id beyond ASCII", spotRow({{"clientOrderId", QString::fromUtf8("JV_SPOT_TPSL_\u00c9\u0130_SL")}}),
       QString::fromUtf8("jv_spot_tpsl_\u00e9i\u0307")},
      {"terminal suffix after a wide letter",
       spotRow({{"clientOrderId", QString::fromUtf8("jv_spot_tpsl_\u0130_main")}}),
       QString::fromUtf8("jv_spot_tpsl_i\u0307")},
      {"bybit parent link", spotRow({{"platform", "bybit"}, {"parentOrderLinkId", "AbC"}, {"parentOrderId", "9"}}),
       "bybit:plink:abc"},
      {"bybit parent order", spotRow({{"platform", "BYBIT"}, {"parentOrderId", 9}}), "bybit:poid:9"},
      {"parent of another exchange", spotRow({{"platform", "OKX"}, {"parentOrderId", 9}}), ""},
      {"parent on another b-named exchange", spotRow({{"platform", "Binance"}, {"parentOrderId", 9}}), ""},
      {"terminal tp leg upper-cased at its end", spotRow({{"clientOrderId", "jv_spot_tpsl_17_TP"}}), "jv_spot_tpsl_17"},
      {"plain order", spotRow({{"orderId", 1}, {"clientOrderId", "web_1"}}), ""},
      {"terminal leg in mixed case", spotRow({{"clientOrderId", "Jv_Spot_TpSl_17_MaIn"}}), "jv_spot_tpsl_17"},
      {"compact main leg in mixed case", spotRow({{"clientOrderId", "JvSpotTpSl9Main"}}), "jvspottpsl9"},
      {"a lone j", spotRow({{"clientOrderId", "j"}}), ""},
      {"prefix cut short", spotRow({{"clientOrderId", "jv_spot_tpsl"}}), ""},
      {"leg not at the end", spotRow({{"clientOrderId", "jv_spot_tpsl_17_mainx"}}), ""},
      {"other j id", spotRow({{"clientOrderId", "jx_spot_tpsl_17_tp"}}), ""},
      {"compact prefix beside the long one", spotRow({{"clientOrderId", "jvspottpsl_17_sl"}}), "jvspottpsl_17_"},
  };
  for (const Case& c : cases) EXPECT_EQ(M::groupKey(c.row), c.key) << c.name;
}

// The merge key is a row's identity, apart from its group key. The prefixes oid, cid and fallback
// keep an order id from matching a client id of the same text.
TEST(SpotOpenOrderMergeTest, MergeKeysPreferTheOrderIdThenTheClientId) {
  EXPECT_EQ(M::mergeKey(spotRow({{"orderId", 12}, {"clientOrderId", "c"}})), "oid:12");
  // An order id of blanks counts as missing, so the client id is used.
  EXPECT_EQ(M::mergeKey(spotRow({{"orderId", " "}, {"orderLinkId", "link"}})), "cid:link");
  // With neither id the key is made of the upper-cased symbol and the time cut to whole
  // milliseconds, so ".9" is dropped and not rounded up. Two such rows with the same symbol and
  // time share one key.
  EXPECT_EQ(M::mergeKey(spotRow({{"symbol", "btcusdt"}, {"time", "1700000000123.9"}})),
            "fallback:BTCUSDT|1700000000123");
  // A row without fields still gets a key, the same one for any other such row.
  EXPECT_EQ(M::mergeKey(spotRow({})), "fallback:|0");
}

TEST(SpotOpenOrderMergeTest, AnExchangeListShowsItsWorkingLegWithTheOtherLegsAsTpAndSl) {
  test::ScopedLocale locale{kLocaleEnUs};
  // legs[0] is the working entry with order id 101; the other two carry the take profit of 110 and
  // the stop loss of 90.
  const ValueList legs = test::binanceSpotLimitWithListLegs();
  // The pending legs may come first: the working leg is still the primary.
  const std::vector<ValueList> orders = {
      {legs[0], legs[1], legs[2]}, {legs[1], legs[2], legs[0]}, {legs[2], legs[0], legs[1]}};
  for (const ValueList& input : orders) {
    const ValueList out = M::mergeForUi(input);
    ASSERT_EQ(out.size(), 1u) << orderIds(input);
    const Value& row = out[0];
    // Compared as a number: the id keeps the kind it had in the leg and is not turned into text.
    EXPECT_EQ(row.value(QStringLiteral("orderId")), Value(101)) << orderIds(input);
    EXPECT_EQ(row.value(QStringLiteral("takeProfitPrice")).toDouble(), 110) << orderIds(input);
    // The merged row carries each price under a long and a short name, and both have to agree.
    EXPECT_EQ(row.value(QStringLiteral("tp")).toDouble(), 110);
    EXPECT_EQ(row.value(QStringLiteral("stopLossPrice")).toDouble(), 90) << orderIds(input);
    EXPECT_EQ(row.value(QStringLiteral("sl")).toDouble(), 90);
    EXPECT_EQ(row.value(QStringLiteral("groupKey")), Value("binance:spot:list:otoco-list-1"));
    EXPECT_EQ(row.value(QStringLiteral("isGrouped")), Value(true));
    EXPECT_EQ(row.value(QStringLiteral("groupedOrderCount")).toInt(), 3);
    // The grouped orders stay in the order of the input, even where the working leg came second or
    // third.
    EXPECT_EQ(orderIds(row.value(QStringLiteral("groupedOrders")).asList()), orderIds(input));
    EXPECT_EQ(row.value(QStringLiteral("typeLabel")), Value("Limit order"));
  }
  // The source rows are left as they were.
  EXPECT_EQ(legs, test::binanceSpotLimitWithListLegs());
}

// A plain limit leg does not say whether it takes profit or stops a loss, so its price is compared
// with the primary's. For a buy, above is take profit; for a sell, below is. An equal price counts
// as stop loss on both sides: a leg at 100 against a primary at 100 gives sl 100.
TEST(SpotOpenOrderMergeTest, ListLimitLegsAreSortedAroundThePrimaryPrice) {
  struct Case {
    const char* side;
    double primaryPrice;
    const char* legPrice;
    double tp;
    double sl;
  };
  // Without a side, or with a primary price of 0, there is nothing to compare with, so the leg at
  // 110 sets neither price. The side is read without regard to case, as "sell" shows.
  const std::vector<Case> cases = {
      {"BUY", 100, "110", 110, 0}, {"BUY", 100, "90", 0, 90},    {"BUY", 100, "100", 0, 100},
      {"SELL", 100, "90", 90, 0},  {"SELL", 100, "100", 0, 100}, {"SELL", 100, "110", 0, 110},
      {"sell", 100, "90", 90, 0},  {"BUY", 0, "110", 0, 0},      {"", 100, "110", 0, 0},
  };
  for (const Case& c : cases) {
    const Value primary = spotRow({{"orderId", 1},
                                   {"orderListId", 7},
                                   {"type", "LIMIT"},
                                   {"side", c.side},
                                   {"price", c.primaryPrice},
                                   {"workingTime", 1}});
    // The leg has no side of its own; the primary's decides. Its workingTime of -1 marks it as not
    // yet working, while the primary has 1.
    const Value leg = spotRow(
        {{"orderId", 2}, {"orderListId", 7}, {"type", "LIMIT_MAKER"}, {"price", c.legPrice}, {"workingTime", -1}});
    // Called directly with a ready key and group, so only the choice of legs and prices is tested
    // here and not the grouping.
    const Value row = M::buildMergedRow(QStringLiteral("binance:spot:list:7"), {primary, leg});
    const std::string name = std::string(c.side) + " at " + std::to_string(c.primaryPrice) + ", leg " + c.legPrice;
    EXPECT_EQ(row.value(QStringLiteral("takeProfitPrice")).toDouble(), c.tp) << name;
    EXPECT_EQ(row.value(QStringLiteral("stopLossPrice")).toDouble(), c.sl) << name;
  }
}

TEST(SpotOpenOrderMergeTest, ListLegsByTypeAndTheirPrices) {
  // The primary brings a take profit of its own, 5, which shows whether a leg replaced it or left
  // it alone.
  const Value primary =
      spotRow({{"orderId", 1}, {"type", "LIMIT"}, {"side", "BUY"}, {"price", 100}, {"takeProfitPrice", 5}});
  struct Case {
    const char* name;
    Value leg;
    double tp;
    double sl;
  };
  // The stop price goes before the limit price, so 130 is taken and not 131. A stop price of "0"
  // and a price of "-1" are both passed over, which leaves the stop loss at 0. A market leg is
  // ignored even with a price of 150, well above the primary's 100.
  const std::vector<Case> cases = {
      {"take profit limit by stop price",
       spotRow({{"type", "TAKE_PROFIT_LIMIT"}, {"stopPrice", "130"}, {"price", "131"}}), 130, 0},
      {"stop market", spotRow({{"type", "STOP_MARKET"}, {"stopPrice", "70"}}), 5, 70},
      {"no positive price", spotRow({{"type", "STOP_LOSS"}, {"stopPrice", "0"}, {"price", "-1"}}), 5, 0},
      {"market leg is skipped", spotRow({{"type", "MARKET"}, {"price", "150"}}), 5, 0},
  };
  for (const Case& c : cases) {
    // The id 2 gives the leg an identity apart from the primary's id 1; the primary itself is no
    // protective leg.
    const Value row =
        M::buildMergedRow(QStringLiteral("binance:spot:list:1"), {primary, withFields(c.leg, {{"orderId", 2}})});
    // Without a leg price the primary's own take profit stays.
    EXPECT_EQ(row.value(QStringLiteral("takeProfitPrice")).toDouble(), c.tp) << c.name;
    EXPECT_EQ(row.value(QStringLiteral("stopLossPrice")).toDouble(), c.sl) << c.name;
  }
}

TEST(SpotOpenOrderMergeTest, ATerminalGroupShowsItsMainLegAndThenItsFirstLeftLeg) {
  const ValueList legs = test::jvTpSlGroup();
  // The main leg is passed last and must lead all the same, so its place in the input does not
  // decide.
  const ValueList whole = M::mergeForUi({legs[1], legs[2], legs[0]});
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].value(QStringLiteral("orderId")), Value("b-main"));
  EXPECT_EQ(whole[0].value(QStringLiteral("takeProfitPrice")).toDouble(), 120);
  EXPECT_EQ(whole[0].value(QStringLiteral("stopLossPrice")).toDouble(), 80);
  // The key is what the client ids of the three legs have in common once the leg at the end is cut
  // off.
  EXPECT_EQ(whole[0].value(QStringLiteral("groupKey")), Value("jv_spot_tpsl_1700000000999"));

  // The entry filled: the take-profit leg leads and the stop-loss leg
  // supplies the stop loss.
  const ValueList left = M::mergeForUi({legs[1], legs[2]});
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].value(QStringLiteral("orderId")), Value("b-tp"));
  EXPECT_EQ(left[0].value(QStringLiteral("stopLossPrice")).toDouble(), 80);
  // The leading leg is not counted as its own protective leg, so its price must not turn up as a
  // take profit. The field has to be absent, which a comparison with 0 might not tell from a
  // stored zero.
  EXPECT_FALSE(left[0].contains(QStringLiteral("takeProfitPrice"))) << show(left[0]);
  EXPECT_EQ(left[0].value(QStringLiteral("groupedOrderCount")).toInt(), 2);
}

TEST(SpotOpenOrderMergeTest, MergedRowsComeFirstAndCopiesOfGroupedOrdersAreLeftOut) {
  const ValueList legs = test::jvTpSlGroup();
  const Value older = spotRow({{"orderId", "plain-1"}, {"symbol", "BTCUSDT"}, {"time", 1}});
  const Value newer = spotRow({{"orderId", "plain-2"}, {"symbol", "BTCUSDT"}, {"time", 2}});
  // The main leg once more, without the client id that groups it.
  Value copy = legs[0];
  // Without the client id the copy has no group key, but its order id still gives it the identity
  // of legs[0].
  copy.remove(QStringLiteral("clientOrderId"));
  // Five rows become three: legs[0] and legs[1] merge into one, the copy is dropped for its
  // identity, and the two plain rows follow. The merged row comes first although a plain row
  // opened the input.
  const ValueList out = M::mergeForUi({older, legs[0], newer, copy, legs[1]});
  // The plain rows keep the order they came in; they are not sorted by time.
  EXPECT_EQ(orderIds(out), orderIds({legs[0], older, newer}));
  // The count is 2 and not 3: a dropped copy is not taken into the group either.
  EXPECT_EQ(out[0].value(QStringLiteral("groupedOrderCount")).toInt(), 2);
  EXPECT_EQ(out[1], older);
  EXPECT_EQ(out[2], newer);
}

// The rows left to be made give the merge's rows; an unchanged group is the
// very row of the earlier answer, a changed one is merged anew.
TEST(SpotOpenOrderMergeTest, PendingRowsMakeTheMergedRowsAndKeepUnchangedGroups) {
  const ValueList terminal = test::jvTpSlGroup();
  const ValueList listed = test::binanceSpotLimitWithListLegs();
  const Value plain = spotRow({{"orderId", "plain-1"}, {"symbol", "BTCUSDT"}, {"time", 1}});
  // The legs of both groups are mixed on purpose. Groups stand in the order of their first leg, so
  // the terminal group is row 0, the listed one row 1 and the plain order row 2.
  const ValueList rows = {terminal[1], plain, listed[0], terminal[0], listed[1], terminal[2], listed[2]};
  const ValueList pending = M::pendingForUi(rows);
  const ValueList merged = M::mergeForUi(rows);
  ASSERT_EQ(pending.size(), merged.size());
  for (size_t i = 0; i < pending.size(); ++i) EXPECT_EQ(M::made(pending[i]), merged[i]) << i;
  // A row of no group needs no making and is passed on as it is.
  EXPECT_EQ(pending.back(), plain);

  const ValueList again = M::pendingForUi(rows, pending);
  EXPECT_EQ(again, pending);

  ValueList moved = rows;
  // Index 4 is listed[1], so only the second group changes. The first one has to be taken over
  // from the earlier answer.
  moved[4] = withFields(listed[1], {{"price", 130}});
  const ValueList changed = M::pendingForUi(moved, pending);
  const ValueList remerged = M::mergeForUi(moved);
  ASSERT_EQ(changed.size(), remerged.size());
  EXPECT_EQ(changed[0], pending[0]);
  EXPECT_NE(changed[1], pending[1]);
  for (size_t i = 0; i < changed.size(); ++i) EXPECT_EQ(M::made(changed[i]), remerged[i]) << i;
  // The new price has to show in the made row too, not only in the row still to be made.
  EXPECT_NE(M::made(changed[1]), M::made(pending[1])) << show(M::made(changed[1]));
}

// Groups of a push in another order than the last push's, new ones among
// kept ones and changed ones: an unchanged group is the very row of the
// earlier answer wherever it stood there, any other is merged anew, and
// the rows are those the merge gives.
TEST(SpotOpenOrderMergeTest, PendingRowsKeepUnchangedGroupsWhereverTheyMoved) {
  const ValueList terminal = test::jvTpSlGroup();
  const ValueList listed = test::binanceSpotLimitWithListLegs();
  const Value plain = spotRow({{"orderId", "plain-1"}, {"symbol", "BTCUSDT"}, {"time", 1}});
  ValueList movedTerminal = terminal;
  // The leg keeps its client id and so its group; only the price differs. A group found again by
  // its key alone would wrongly pass as unchanged.
  movedTerminal[1] = withFields(terminal[1], {{"price", 777}});
  const auto join = [](std::initializer_list<ValueList> parts) {
    ValueList out;
    for (const ValueList& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  constexpr int kNew = -1;    // a group merged anew
  constexpr int kPlain = -2;  // a row of no group, as it came
  struct Case {
    std::string name;
    ValueList before;
    ValueList now;
    std::vector<int> from;  // by row of the answer: the earlier answer's row it is, or kNew / kPlain
  };
  // In "a leg between" the listed group opens with one leg ahead of the terminal legs, so it comes
  // first and takes earlier row 1. In "fewer legs earlier" the key is the same, but the group grew
  // from one leg to three and has to be merged anew.
  const std::vector<Case> cases = {
      {"the same order", join({terminal, listed, {plain}}), join({terminal, listed, {plain}}), {0, 1, kPlain}},
      {"swapped", join({terminal, listed, {plain}}), join({listed, terminal, {plain}}), {1, 0, kPlain}},
      {"a leg between", join({terminal, listed}), join({{listed[0]}, terminal, {listed[1], listed[2]}}), {1, 0}},
      {"a new group first", join({listed, {plain}}), join({terminal, listed, {plain}}), {kNew, 0, kPlain}},
      {"the first group gone", join({terminal, listed}), join({listed}), {1}},
      {"a changed group first", join({terminal, listed}), join({movedTerminal, listed}), {kNew, 1}},
      {"a changed group moved behind", join({terminal, listed}), join({listed, movedTerminal}), {1, kNew}},
      {"nothing earlier", {}, join({terminal, listed}), {kNew, kNew}},
      {"a plain row earlier", {plain}, join({listed, {plain}}), {kNew, kPlain}},
      {"fewer legs earlier", {plain, listed[0]}, join({listed, {plain}}), {kNew, kPlain}},
  };
  for (const Case& c : cases) {
    const ValueList earlier = M::pendingForUi(c.before);
    const ValueList out = M::pendingForUi(c.now, earlier);
    const ValueList merged = M::mergeForUi(c.now);
    ASSERT_EQ(out.size(), merged.size()) << c.name;
    ASSERT_EQ(out.size(), c.from.size()) << c.name;
    for (size_t i = 0; i < out.size(); ++i) {
      // This holds for kept and new groups alike, so it cannot tell them apart; the checks by
      // asObject below do that.
      EXPECT_EQ(M::made(out[i]), merged[i]) << c.name << " #" << i;
      if (c.from[i] == kPlain) {
        // A group still to be made has the kind object, and a plain row does not. The loop over
        // the earlier rows relies on this to skip plain ones.
        EXPECT_NE(out[i].kind(), Value::Kind::object) << c.name << " #" << i;
      } else if (c.from[i] == kNew) {
        ASSERT_EQ(out[i].kind(), Value::Kind::object) << c.name << " #" << i;
        for (const Value& before : earlier) {
          if (before.kind() == Value::Kind::object) {
            // Compared with all earlier groups, not just the one at the same place, since a group
            // may have moved.
            EXPECT_NE(out[i].asObject(), before.asObject()) << c.name << " #" << i;
          }
        }
      } else {
        ASSERT_EQ(out[i].kind(), Value::Kind::object) << c.name << " #" << i;
        EXPECT_EQ(out[i].asObject(), earlier[size_t(c.from[i])].asObject()) << c.name << " #" << i;
      }
    }
  }
}

// A list's grouping kept from push to push: rows that read the same in every
// field their group and identity come from are grouped as the last push's
// were. Through pushes of new prices, moved rows, changed client ids and
// group keys, legs joining and leaving groups, ids changing kind or only
// their sign, a row's keys in another order or one in place of another,
// each push's rows are those a fresh grouping gives.
TEST(SpotOpenOrderMergeTest, AKeptGroupingGivesTheRowsOfAFreshOne) {
  const ValueList terminal = test::jvTpSlGroup();
  const ValueList listed = test::binanceSpotLimitWithListLegs();  // order ids 101..103 as numbers
  const Value plain = spotRow({{"orderId", "plain-1"}, {"symbol", "BTCUSDT"}, {"time", 1}});
  const Value bybitLeg = withFields(test::bybitSpotOrder(), {{"parentOrderLinkId", "Parent-1"}});
  const auto with = [](const Value& row, std::initializer_list<std::pair<QString, Value>> fields) {
    return withFields(row.shallowCopy(), fields);
  };
  const Value cheaperTp = with(terminal[1], {{"price", "119"}});
  const Value cheaperMain = with(listed[0], {{"price", "99.5"}});
  // Another number in the client id puts this leg into a group of its own, away from the main and
  // take-profit legs.
  const Value otherSl = with(terminal[2], {{"clientOrderId", "jv_spot_tpsl_1700000000888_sl"}});
  // Lower-cased and cut, this id gives the key of the terminal group, so the plain order becomes
  // one of its legs.
  const Value plainAsTp = with(plain, {{"clientOrderId", "JV_SPOT_TPSL_1700000000999_TP"}});
  const Value plainGrouped = with(plain, {{"groupKey", "manual-1"}});
  // A row of no group under a grouped leg's identity is left out.
  const Value copyOf101 = spotRow({{"orderId", "101"}, {"symbol", "BTCUSDT"}});
  // 0.0 and -0.0 compare equal as doubles although they can read differently as text. A memo that
  // compared ids by number alone could take the second push for unchanged and keep a stale
  // identity.
  const Value copyOfZero = spotRow({{"orderId", "0.0"}, {"symbol", "BTCUSDT"}});
  const Value copyOfMain = spotRow({{"orderId", "b-main"}, {"symbol", "SOLUSDT"}});
  // The same keys the other way round: the main leg's id is now its symbol.
  const Value notACopy = spotRow({{"symbol", "b-main"}, {"orderId", "b-other"}});
  // It has as many fields as notACopy and the same texts, but one sits under groupKey instead of
  // orderId. That makes it a group of one, so the memo must compare the names of the fields as
  // well as their values.
  const Value keyedInstead = spotRow({{"symbol", "b-main"}, {"groupKey", "b-other"}});
  struct Push {
    std::string name;
    ValueList rows;
  };
  // The order of the pushes matters, since each is grouped with what the one before left behind.
  // Most steps change one thing, such as a price, a place or an id, and the empty push checks that
  // nothing of the old rows comes back afterwards.
  const std::vector<Push> pushes = {
      {"first", {terminal[0], terminal[1], terminal[2], listed[0], listed[1], listed[2], plain}},
      {"new prices", {terminal[0], cheaperTp, terminal[2], cheaperMain, listed[1], listed[2], plain}},
      {"the same again", {terminal[0], cheaperTp, terminal[2], cheaperMain, listed[1], listed[2], plain}},
      {"groups swapped", {cheaperMain, listed[1], listed[2], terminal[0], cheaperTp, terminal[2], plain}},
      {"two rows swapped", {listed[1], cheaperMain, listed[2], terminal[0], cheaperTp, terminal[2], plain}},
      {"a leg's client id moved it", {listed[1], cheaperMain, listed[2], terminal[0], cheaperTp, otherSl, plain}},
      {"a plain row joins a group", {listed[1], cheaperMain, listed[2], terminal[0], cheaperTp, otherSl, plainAsTp}},
      {"a leg leaves", {listed[1], cheaperMain, listed[2], terminal[0], otherSl, plainAsTp}},
      {"a group key of its own", {listed[1], cheaperMain, listed[2], terminal[0], otherSl, plainGrouped}},
      {"the copy of a grouped id", {cheaperMain, listed[1], listed[2], copyOf101, plain}},
      {"the grouped id as a text", {with(cheaperMain, {{"orderId", "101"}}), listed[1], listed[2], copyOf101, plain}},
      {"the grouped id changed", {with(cheaperMain, {{"orderId", "105"}}), listed[1], listed[2], copyOf101, plain}},
      {"an id of 0.0", {with(cheaperMain, {{"orderId", 0.0}}), listed[1], listed[2], copyOfZero}},
      {"an id of -0.0", {with(cheaperMain, {{"orderId", -0.0}}), listed[1], listed[2], copyOfZero}},
      {"a Bybit leg", {bybitLeg, with(bybitLeg, {{"orderId", "2"}, {"orderLinkId", "l2"}}), plain}},
      {"the leg's parent changed", {bybitLeg, with(bybitLeg, {{"orderId", "2"}, {"parentOrderLinkId", "p-2"}}), plain}},
      {"the leg of another platform", {bybitLeg, with(bybitLeg, {{"orderId", "2"}, {"platform", "BINANCE"}}), plain}},
      {"the copy of the main leg", {terminal[0], terminal[1], copyOfMain}},
      {"the same keys the other way round", {terminal[0], terminal[1], notACopy}},
      {"a key in place of another", {terminal[0], terminal[1], keyedInstead}},
      {"none", {}},
      {"fewer rows", {terminal[0], plain}},
  };
  // Both live outside the loop, because carrying them from push to push is what is tested.
  M::GroupingMemo memo;
  ValueList earlier;
  for (const Push& push : pushes) {
    const ValueList kept = M::pendingForUi(push.rows, earlier, &memo);
    // Neither an earlier answer nor a memo is given, so this grouping starts from nothing and
    // serves as the measure.
    const ValueList fresh = M::pendingForUi(push.rows);
    ValueList keptRows;
    ValueList freshRows;
    // The rows are made before they are compared, so the test is about what is shown and not about
    // which pending rows were reused.
    for (const Value& row : kept) keptRows.push_back(M::made(row));
    for (const Value& row : fresh) freshRows.push_back(M::made(row));
    EXPECT_EQ(keptRows, freshRows) << push.name << ": " << orderIds(keptRows) << " against " << orderIds(freshRows);
    // The next push must get the answer of this one, the same push the memo now describes.
    earlier = kept;
  }
}

TEST(SpotOpenOrderMergeTest, RowsWithoutGroupsComeBackAsTheyCame) {
  EXPECT_TRUE(M::mergeForUi({}).empty());
  // The last two rows carry a list id that stands for no list, -1 as a number and "0" as text, so
  // they must not be grouped with each other or changed.
  const ValueList rows = {test::okxSpotOrder(), test::bybitSpotOrder(), spotRow({{"orderId", 3}, {"orderListId", -1}}),
                          spotRow({{"orderId", 4}, {"orderListId", "0"}})};
  EXPECT_EQ(M::mergeForUi(rows), rows);
}

// A group does not need a second leg: the client id gives a key, and that is enough for the row to
// be marked as grouped with a count of 1.
TEST(SpotOpenOrderMergeTest, ASingleGroupedRowIsMergedAndLabelledByItsType) {
  test::ScopedLocale locale{kLocaleEnUs};
  const struct {
    const char* type;
    const char* label;
  } cases[] = {{"MARKET", "Market order"}, {"limit_maker", "Limit order"}, {"STOP", "own label"}};
  // The label is set anew for market and limit types, whatever their case. For STOP the row's own
  // label stays.
  for (const auto& c : cases) {
    const Value row =
        spotRow({{"orderId", 1}, {"type", c.type}, {"typeLabel", "own label"}, {"clientOrderId", "jvspottpsl5main"}});
    const ValueList out = M::mergeForUi({row});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].value(QStringLiteral("isGrouped")), Value(true)) << c.type;
    EXPECT_EQ(out[0].value(QStringLiteral("groupedOrderCount")).toInt(), 1) << c.type;
    EXPECT_EQ(out[0].value(QStringLiteral("typeLabel")), Value(c.label)) << c.type;
  }
}

TEST(SpotOpenOrderMergeTest, AnAlreadyMergedRowStaysOneRowWithItsPrices) {
  const ValueList legs = test::binanceSpotLimitWithListLegs();
  // The row has its group key and both prices already, as if it came out of an earlier merge, but
  // none of the other legs is passed beside it.
  const Value merged = withFields(legs[0], {{"groupKey", "binance:spot:list:otoco-list-1"},
                                            {"groupedOrders", Value(legs)},
                                            {"groupedOrderCount", 3},
                                            {"takeProfitPrice", 110},
                                            {"stopLossPrice", 90}});
  const ValueList out = M::mergeForUi({merged});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].value(QStringLiteral("takeProfitPrice")).toDouble(), 110);
  EXPECT_EQ(out[0].value(QStringLiteral("stopLossPrice")).toDouble(), 90);
  // The count and the list are made from the rows of this call, so 3 falls to 1 and the row itself
  // becomes the only grouped order. The prices stay because no leg replaces them.
  EXPECT_EQ(out[0].value(QStringLiteral("groupedOrderCount")).toInt(), 1);
  EXPECT_EQ(out[0].value(QStringLiteral("groupedOrders")), Value(ValueList{merged}));
}

TEST(SpotOpenOrderMergeTest, ProtectiveLegKinds) {
  const Value primary =
      spotRow({{"orderId", 1}, {"orderListId", 7}, {"type", "LIMIT"}, {"side", "BUY"}, {"price", 100}});
  struct Case {
    const char* name;
    Value leg;
    QString kind;
  };
  // The end of the client id is stronger than the type: "x_TP" is a take profit even as a
  // STOP_LOSS. Next come the words in type, planType or ordType. A limit leg is judged by price
  // only if it shares the primary's list, where "7" matches 7, or is not yet working.
  const std::vector<Case> cases = {
      {"the primary itself", primary, ""},
      {"tp by client id", spotRow({{"clientOrderId", "x_TP"}, {"type", "STOP_LOSS"}}), "tp"},
      {"sl by client id", spotRow({{"orderLinkId", "x_sl"}}), "sl"},
      {"take profit type", spotRow({{"type", "TAKE_PROFIT_LIMIT"}}), "tp"},
      {"profit without stop loss", spotRow({{"planType", "profit_plan"}}), "tp"},
      {"stop type", spotRow({{"type", "STOP_MARKET"}}), "sl"},
      {"loss type", spotRow({{"ordType", "loss_plan"}}), "sl"},
      {"limit leg of the same list", spotRow({{"type", "LIMIT_MAKER"}, {"orderListId", "7"}, {"price", "110"}}), "tp"},
      {"limit leg not yet working", spotRow({{"type", "LIMIT"}, {"workingTime", -1}, {"price", "90"}}), "sl"},
      {"working limit outside the list", spotRow({{"type", "LIMIT"}, {"orderListId", 8}, {"price", "110"}}), ""},
      {"limit leg without a price", spotRow({{"type", "LIMIT"}, {"workingTime", -1}}), ""},
      {"market leg", spotRow({{"type", "MARKET"}, {"workingTime", -1}, {"price", "110"}}), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(M::protectiveLegKind(c.leg, primary, "BUY", 100), c.kind) << c.name;
  const Value leg = spotRow({{"type", "LIMIT"}, {"workingTime", -1}, {"price", "110"}});
  // The same leg at 110 is a take profit for a buy at 100 and a stop loss for a sell at 100.
  EXPECT_EQ(M::protectiveLegKind(leg, primary, "SELL", 100), "sl");
  EXPECT_EQ(M::protectiveLegKind(leg, primary, "", 100), "");
  // A primary price of 0 gives no kind, although 110 lies above it.
  EXPECT_EQ(M::protectiveLegKind(leg, primary, "BUY", 0), "");
}

TEST(SpotOpenOrderMergeTest, FirstPositivePriceSkipsWhatIsNotAbove0) {
  const Value row = spotRow({{"a", 0}, {"b", "-2"}, {"c", "x"}, {"d", "3.5"}, {"e", 9}});
  // The names are tried in the order given. A missing field, 0, "-2" and "x" are passed over, the
  // text "3.5" is read as a number, and the 9 behind it is not reached.
  EXPECT_EQ(M::firstPositivePrice(row, {"missing", "a", "b", "c", "d", "e"}), 3.5);
  // 0 is the answer when no field holds a positive price, so callers can take it as "no price".
  EXPECT_EQ(M::firstPositivePrice(row, {"a", "b", "c"}), 0);
}

}  // namespace
}  // namespace kw

/*
 * Pins how order rows from OKX, HTX, Bitget and Binance are recognised as one order and how lists
 * of them collapse. Tables with literal expectations fix the pairwise predicates, the merge result
 * and the Binance winner rules. Two further tests rebuild the OKX and HTX collapse as a plain scan
 * over the same predicates and mergeOrderRowsPreferRich, and the list functions must agree with
 * it. The one-row HTX collapse is in turn compared with the whole-list one. A changed predicate
 * therefore moves both sides of those comparisons, and only the literal tables would notice it.
 */
#include "services/platform/rows/order_identity.h"
#include "services/platform/rows/order_trade_enrichment.h"

#include "support/value_copies.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kw {
namespace {

Value row(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }

// A base time in milliseconds: the cases add 2'000 for two seconds or 14'000 for fourteen.
constexpr qint64 kT = 1'700'000'000'000;

TEST(OrderIdentityTest, EachExchangesSameOrderTest) {
  using Test = std::function<bool(const Value&, const Value&)>;
  // The predicates share one signature, so every case can carry the one it exercises and a single
  // loop runs them all.
  const Test okx = &OrderIdentity::isSameOkxOrderIdentity;
  const Test htx = &OrderIdentity::isSameHtxOrderIdentity;
  const Test weak = &OrderIdentity::isSameHtxOrderByWeakSignature;
  const Test bitget = &OrderIdentity::isSameBitgetOptimisticAmendSlot;
  // An order known by its client id alone. Its qty is the text "1" and its price the number 100,
  // while the pushed row has qty 1.0 and the price text "100.00001". A match therefore needs both
  // read as numbers, with a small tolerance on the price.
  const Value htxClient = row({{"platform", "HTX"}, {"symbol", "BTC-USDT"}, {"clientOrderId", "c1"}, {"side", "BUY"},
                               {"type", "LIMIT"}, {"qty", "1"}, {"price", 100}, {"time", kT}});
  // Carries only an orderId, so it shares no id with htxClient and just the weak signature can
  // link the two. The time decides: 2 s apart matches, 4 s does not. A time of 0 counts as unknown
  // and does not block the match, although the plain difference would be huge.
  const auto htxPushed = [](qint64 time) {
    return row({{"platform", "HTX"}, {"symbol", "BTC-USDT"}, {"orderId", "9"}, {"side", "BUY"}, {"type", "LIMIT"},
                {"qty", 1.0}, {"price", "100.00001"}, {"time", time}});
  };
  // These rows have no ids at all, so symbol, side, type, price and qty form the slot. At least
  // one of the two must carry the amend mark: without it even equal times give false. With it the
  // window closes somewhere between 14 s and 16 s.
  const auto bitgetRow = [](qint64 time, bool amend) {
    return row({{"platform", "Bitget"}, {"symbol", "BTCUSDT"}, {"side", "buy"}, {"type", "limit"}, {"price", 100},
                {"qty", 1}, {"__localOptimisticAmend", amend}, {"time", time}});
  };
  const struct {
    const char* name;
    Test test;
    Value a;
    Value b;
    bool same;
  } cases[] = {
      {"OKX ordId and orderId", okx, row({{"platform", "OKX"}, {"symbol", "BTC-USDT-SWAP"}, {"ordId", "123"}}),
       row({{"platform", "okx"}, {"symbol", "BTC-USDT-SWAP"}, {"orderId", 123}}), true},
      {"OKX same id on another instrument", okx, row({{"platform", "OKX"}, {"symbol", "BTC-USDT"}, {"ordId", "123"}}),
       row({{"platform", "OKX"}, {"symbol", "ETH-USDT"}, {"orderId", "123"}}), false},
      {"OKX algo rows of one group", okx,
       row({{"platform", "OKX"}, {"symbol", "BTC-USDT"}, {"groupKey", "g"}, {"isAlgo", true}, {"algoId", "1"}}),
       row({{"platform", "OKX"}, {"symbol", "BTC-USDT"}, {"groupKey", "g"}, {"ordId", "2"}}), true},
      {"OKX plain orders of one group", okx, row({{"platform", "OKX"}, {"symbol", "BTC-USDT"}, {"groupKey", "g"}, {"ordId", "1"}}),
       row({{"platform", "OKX"}, {"symbol", "BTC-USDT"}, {"groupKey", "g"}, {"ordId", "2"}}), false},
      {"HTX shared id", htx, row({{"platform", "HTX"}, {"symbol", "x"}, {"orderId", " 5 "}}),
       row({{"platform", "HTX"}, {"symbol", "x"}, {"clientOrderId", "5"}}), true},
      {"HTX ids without a symbol", htx, row({{"platform", "HTX"}, {"orderId", "5"}}), row({{"platform", "HTX"}, {"orderId", "5"}}), false},
      {"HTX weak, 2 s apart", weak, htxClient, htxPushed(kT + 2'000), true},
      {"HTX weak, 4 s apart", weak, htxClient, htxPushed(kT + 4'000), false},
      {"HTX weak, a time missing", weak, htxClient, htxPushed(0), true},
      {"HTX weak, both rows fully identified", weak,
       row({{"platform", "HTX"}, {"symbol", "x"}, {"orderId", "1"}, {"clientOrderId", "c"}}),
       row({{"platform", "HTX"}, {"symbol", "x"}, {"orderId", "1"}, {"clientOrderId", "c"}}), false},
      {"HTX weak, another price", weak, htxClient,
       row({{"platform", "HTX"}, {"symbol", "BTC-USDT"}, {"orderId", "9"}, {"price", 101}, {"time", kT}}), false},
      {"Bitget amend 14 s apart", bitget, bitgetRow(kT, true), bitgetRow(kT + 14'000, false), true},
      {"Bitget amend 16 s apart", bitget, bitgetRow(kT, true), bitgetRow(kT + 16'000, false), false},
      {"Bitget without an amend row", bitget, bitgetRow(kT, false), bitgetRow(kT, false), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.test(c.a, c.b), c.same) << c.name;
    // The answer must not depend on which row was kept and which came in, so each pair is also
    // tried swapped.
    EXPECT_EQ(c.test(c.b, c.a), c.same) << c.name << " (reversed)";
  }
}

TEST(OrderIdentityTest, OkxAndHtxDuplicatesMergeIntoTheFirstSeenRow) {
  const ValueList one{row({{"platform", "OKX"}, {"ordId", "1"}})};
  // A lone row has nothing to merge with, and the result must hold the very same row, not a
  // rebuilt one.
  EXPECT_TRUE(OrderIdentity::deduplicateOkxOrders(one)[0].sameRef(one[0]));
  EXPECT_TRUE(OrderIdentity::deduplicateHtxOrders(one)[0].sameRef(one[0]));

  // Rows 0 and 2 are one order, named by ordId in the first and by orderId in the last. The
  // Binance row between them has the id 1 too but must stay apart, so the result is the merged row
  // at index 0 and the Binance row at index 1.
  const ValueList okx{row({{"platform", "OKX"}, {"symbol", "BTC-USDT"}, {"ordId", "1"}, {"stopPrice", 95}, {"n", 1}}),
                      row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"orderId", "1"}}),
                      row({{"platform", "OKX"}, {"symbol", "BTC-USDT"}, {"orderId", "1"}, {"stopPrice", 0}, {"n", 3}})};
  const ValueList merged = OrderIdentity::deduplicateOkxOrders(okx);
  ASSERT_EQ(merged.size(), 2u);
  // Plain fields follow the later report, so n is 3, while the place in the list is that of the
  // first row.
  EXPECT_EQ(merged[0].value("n"), Value(3));
  // The later stopPrice of 0 counts as missing and does not erase the known 95.
  EXPECT_EQ(merged[0].value("stopPrice"), Value(95.0));
  EXPECT_TRUE(test::writesStayInTheCopy(merged[1], okx[1]));
  // The input still reads 1: the merge made a new row and did not write into the caller's list.
  EXPECT_EQ(okx[0].value("n"), Value(1));

  // No id is shared here: one row has a client id only, the other an order id only. Both lack
  // side, type, price and time, and they still collapse, so fields missing on both sides do not
  // block a match.
  const ValueList htx{row({{"platform", "HTX"}, {"symbol", "x"}, {"clientOrderId", "c"}, {"qty", 1}}),
                      row({{"platform", "HTX"}, {"symbol", "x"}, {"orderId", "7"}, {"qty", 1}})};
  EXPECT_EQ(OrderIdentity::deduplicateHtxOrders(htx).size(), 1u);
}

// An HTX limit buy; empty ids are left out.
Value htx(const char* symbol, const char* orderId, const char* clientId, double price, qint64 time, const char* tag) {
  // The tag is no order field. A merge takes such fields from the later report, so the tag found
  // in a kept place tells which row was merged into it last.
  Value r = row({{"platform", "HTX"}, {"symbol", symbol}, {"side", "BUY"}, {"type", "LIMIT"}, {"qty", 1},
                 {"price", price}, {"time", time}, {"tag", tag}});
  // Looks at the first character, so the ids must not be null pointers; pass "" for no id. The key
  // is then absent, not present with an empty text.
  if (*orderId) r.insert("orderId", orderId);
  if (*clientId) r.insert("clientOrderId", clientId);
  return r;
}

// The HTX collapse over long mixed lists: each row merged into the first
// kept row it is the same order as (by id, else by the weak signature),
// the others kept in their order, exactly as testing it against every kept
// row would.
TEST(OrderIdentityTest, HtxCollapseMatchesTheFirstKeptRowOfEveryPair) {
  // A quadratic model of the collapse. It shares the predicates and the merge with the tested
  // function, so what it checks is which kept row is chosen, in which order, and what stays apart.
  const auto reference = [](ValueList rows) {
    ValueList kept;
    for (Value& r : rows) {
      // The platform is upper-cased before the comparison, so any spelling of htx counts. Rows of
      // other platforms skip both searches and are appended as they are.
      const bool htx = r.value("platform").toString().toUpper() == u"HTX";
      auto match = kept.end();
      if (htx) {
        // The id search runs over the whole kept list before the weak test is tried at all.
        // Testing both on each kept row in one pass would let an earlier weak match beat a later
        // id match.
        match = std::find_if(kept.begin(), kept.end(), [&](const Value& k) { return OrderIdentity::isSameHtxOrderIdentity(k, r); });
        if (match == kept.end())
          match = std::find_if(kept.begin(), kept.end(),
                               [&](const Value& k) { return OrderIdentity::isSameHtxOrderByWeakSignature(k, r); });
      }
      // The merged row replaces the kept one in place, so the order of the list holds and later
      // rows are tested against the merged ids and fields. The iterator is used before anything is
      // pushed, as push_back may invalidate it.
      if (match != kept.end()) {
        *match = OrderTradeEnrichment::mergeOrderRowsPreferRich(*match, r);
      } else {
        kept.push_back(r);
      }
    }
    return kept;
  };
  // In the first case the pushed row (order id 9, no client id) fits the first row by price and
  // time and the second by its id. The id wins, so two rows remain: "weak" untouched, and the
  // second one now tagged "pushed".
  const struct {
    const char* name;
    ValueList rows;
  } cases[] = {
      {"an id match wins over an earlier weak one",
       {htx("A", "", "c1", 100, kT, "weak"), htx("A", "9", "c9", 100, kT, "id"), htx("A", "9", "", 100, kT, "pushed")}},
      {"other symbols, platforms and empty symbols stay apart",
       {htx("A", "1", "c1", 100, kT, "a"), row({{"platform", "OKX"}, {"symbol", "A"}, {"orderId", "1"}}),
        htx("B", "1", "c1", 100, kT, "b"), htx("", "1", "c1", 100, kT, "none"), htx("A", "1", "", 100, kT, "a2"),
        htx(" B ", "", "c1", 100, kT, "b2")}},
      {"a weak match by price and time, fully identified rows only by id",
       {htx("A", "1", "c1", 100, kT, "full"), htx("A", "2", "c2", 100, kT, "full2"), htx("A", "", "c3", 100, kT, "client"),
        htx("A", "3", "", 100, kT + 1'000, "near"), htx("A", "4", "", 100, kT + 9'000, "far"),
        htx("A", "5", "", 101, kT, "other price")}},
  };
  for (const auto& c : cases) {
    QStringList want, got;
    // Tag and order id together show both which report was merged last and whether an id was lost.
    // Comparing the lists also compares the order of the rows.
    for (const Value& r : reference(c.rows)) want.push_back(r.value("tag").toString() + r.value("orderId").toString());
    for (const Value& r : OrderIdentity::deduplicateHtxOrders(c.rows)) got.push_back(r.value("tag").toString() + r.value("orderId").toString());
    EXPECT_EQ(got, want) << c.name;
    ValueList inPlace = c.rows;
    // The in-place form changes its argument, so it gets a list of its own; only the resulting
    // length is compared here.
    OrderIdentity::deduplicateHtxOrdersInPlace(inPlace);
    EXPECT_EQ(inPlace.size(), size_t(want.size())) << c.name;
  }
}

// The OKX collapse reads each row once and tests it only against the kept
// rows of its symbol, with the outcome of testing it against every kept row.
TEST(OrderIdentityTest, OkxCollapseMatchesTheFirstKeptRowOfEveryPair) {
  // The same model for OKX, with one search only: there is no weak signature to fall back on, so
  // rows that the identity test does not link stay separate.
  const auto reference = [](const ValueList& rows) {
    ValueList kept;
    for (const Value& r : rows) {
      const bool okx = r.value("platform").toString().toUpper() == u"OKX";
      auto match = kept.end();
      if (okx)
        match = std::find_if(kept.begin(), kept.end(), [&](const Value& k) { return OrderIdentity::isSameOkxOrderIdentity(k, r); });
      if (match != kept.end()) {
        *match = OrderTradeEnrichment::mergeOrderRowsPreferRich(*match, r);
      } else {
        kept.push_back(r);
      }
    }
    return kept;
  };
  // Side and qty are alike on all these rows, and price and time are not set. Only the symbol, the
  // ids and the group key are left to tell the orders apart.
  const auto okx = [](const char* symbol, std::initializer_list<std::pair<QString, Value>> ids, const char* tag) {
    Value r = row({{"platform", "OKX"}, {"symbol", symbol}, {"side", "BUY"}, {"qty", 1}, {"tag", tag}});
    for (const auto& [k, v] : ids) r.insert(k, v);
    return r;
  };
  // Each row after the first probes another route: the same id on another symbol, a repeated id
  // with a client id added, a client id shared under a new algo id, a group with an algo id in it
  // and one without, an empty symbol, another platform, and the pair written as btc/usdt.
  const ValueList rows{
      okx("BTC-USDT", {{"ordId", "1"}}, "a"),
      okx("ETH-USDT", {{"ordId", "1"}}, "other symbol"),
      okx("BTC-USDT", {{"clOrdId", "c2"}}, "b"),
      okx("BTC-USDT", {{"ordId", "1"}, {"clOrdId", "c1"}}, "a again"),
      okx("BTC-USDT", {{"clOrdId", "c2"}, {"algoId", "9"}}, "b by client id"),
      okx("BTC-USDT", {{"groupKey", "g1"}, {"algoId", "7"}}, "group algo"),
      okx("BTC-USDT", {{"groupKey", "g1"}, {"ordId", "8"}}, "same group"),
      okx("BTC-USDT", {{"groupKey", "g2"}, {"ordId", "10"}}, "plain group"),
      okx("BTC-USDT", {{"groupKey", "g2"}, {"ordId", "11"}}, "plain group, no algo"),
      okx("", {{"ordId", "1"}}, "no symbol"),
      row({{"platform", "Binance"}, {"symbol", "BTC-USDT"}, {"ordId", "1"}, {"tag", "binance"}}),
      okx("btc/usdt", {{"ordId", "1"}}, "same pair written apart"),
  };
  QStringList want, got;
  for (const Value& r : reference(rows)) want.push_back(r.value("tag").toString());
  for (const Value& r : OrderIdentity::deduplicateOkxOrders(rows)) got.push_back(r.value("tag").toString());
  EXPECT_EQ(got.join(u',').toStdString(), want.join(u',').toStdString());
  // Without this the test would also pass if neither side merged anything.
  EXPECT_LT(got.size(), rows.size());
}

// A push changes one row of a list already collapsed: collapsing that row
// alone ends where collapsing the whole list does.
TEST(OrderIdentityTest, HtxOneRowCollapseEndsWhereTheWholeListCollapseDoes) {
  // No two of these rows are the same order, which the one-row collapse takes for granted. The HTX
  // rows on A differ in their ids and also in price (100, 101 and 102), so the weak signature does
  // not link them either.
  const ValueList listed = {htx("A", "1", "c1", 100, kT, "a1"), htx("B", "2", "c2", 100, kT, "b2"),
                            htx("A", "3", "c3", 101, kT, "a3"), htx("A", "", "c4", 102, kT, "a4"),
                            row({{"platform", "OKX"}, {"symbol", "A"}, {"orderId", "1"}, {"tag", "okx"}})};
  const struct {
    const char* name;
    size_t at;  // where the pushed row goes; listed.size() appends it
    Value pushed;
  } cases[] = {
      {"a new order", 5, htx("A", "9", "c9", 100, kT, "new")},
      {"the same order by id, appended after its row", 5, htx("A", "3", "", 101, kT, "again")},
      {"an order matching a later row by id", 0, htx("A", "3", "c3", 101, kT, "early")},
      {"a weak match by price and time", 5, htx("A", "5", "", 102, kT + 500, "weak")},
      {"the same id on another symbol", 5, htx("B", "1", "c1", 100, kT, "other symbol")},
      {"a row of another platform", 5, row({{"platform", "OKX"}, {"symbol", "A"}, {"orderId", "1"}})},
      {"a changed row in place", 2, htx("A", "3", "c3", 105, kT, "moved")},
  };
  // The price is part of the text because the in-place case keeps its id 3 and changes only from
  // 101 to 105.
  const auto tags = [](const ValueList& rows) {
    QStringList out;
    for (const Value& r : rows) out.push_back(r.value("tag").toString() + u'/' + r.value("orderId").toString() + u'/' + r.value("price").toString());
    return out;
  };
  for (const auto& c : cases) {
    ValueList rows = listed;
    // An index equal to the size means append; writing to rows[5] of a list of five would be out
    // of range.
    if (c.at == rows.size()) {
      rows.push_back(c.pushed);
    } else {
      rows[c.at] = c.pushed;
    }
    // The whole-list run below still needs the uncollapsed rows, so the one-row collapse works on
    // a second list.
    ValueList one = rows;
    // The index is that of the pushed row after it was placed: for an appended row 5, the last of
    // six.
    OrderIdentity::collapseHtxRowInPlace(one, c.at);
    EXPECT_EQ(tags(one).join(u' ').toStdString(), tags(OrderIdentity::deduplicateHtxOrders(rows)).join(u' ').toStdString())
        << c.name;
  }
}

TEST(OrderIdentityTest, OneBinanceSpotTriggerRowWinsPerGroup) {
  // All trigger rows share symbol, side, type, client id and time, so they compete in one group.
  // Only the marks, the server ids and the position in the list can decide.
  const auto trigger = [](std::initializer_list<std::pair<QString, Value>> extra) {
    Value r = row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"type", "TAKE_PROFIT_LIMIT"}, {"side", "SELL"},
                   {"clientOrderId", "tp1"}, {"time", kT}});
    for (const auto& [k, v] : extra) r.insert(k, v);
    return r;
  };
  // Not a trigger type, so it takes no part in the contest. It has no n and shows up as "" in the
  // kept list.
  const Value plain = row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"type", "LIMIT"}, {"orderId", "p"}});
  const Value rest = trigger({{"orderId", "11"}, {"n", "rest"}});
  const Value submit = trigger({{"__localOptimisticSubmit", true}, {"n", "submit"}});
  const Value amend = trigger({{"__localOptimisticAmend", true}, {"n", "amend"}});
  const Value later = trigger({{"orderId", "11"}, {"n", "later"}});
  // Carries the server id 12 against 11 in rest. The resubmit mark does not help it against an
  // unmarked row that has other server ids.
  const Value resubmit = trigger({{"orderId", "12"}, {"__preserveDuringTradeLineResubmit", true}, {"n", "resubmit"}});
  // The last case fixes the output order: {rest, plain} comes back as plain, then rest, so
  // untouched rows go before the winners. The first two cases swap their rows to show that a mark
  // beats position; position matters only on a tie.
  const struct {
    const char* name;
    ValueList rows;
    QStringList kept;
  } cases[] = {
      {"a submit mark beats none", {rest, submit}, {"submit"}},
      {"whatever the order", {submit, rest}, {"submit"}},
      {"an amend mark beats a submit mark", {amend, submit, rest}, {"amend"}},
      {"a tie goes to the later row", {rest, later}, {"later"}},
      {"a resubmit row loses to an unmarked row with other server ids", {resubmit, rest}, {"rest"}},
      {"plain rows first, unchanged", {rest, plain}, {"", "rest"}},
  };
  for (const auto& c : cases) {
    QStringList kept;
    for (const Value& r : OrderIdentity::deduplicateBinanceSpotTriggerOpenOrders(c.rows)) kept.push_back(r.value("n").toString());
    EXPECT_EQ(kept, c.kept) << c.name;
  }
  // The time part is capped: kT is far above a million but adds only 999'999, so time alone cannot
  // make up for the 1'000'000 of an amend mark. A small time such as 5 counts as it is.
  EXPECT_EQ(OrderIdentity::scoreBinanceSpotTriggerOpenOrderDedupWinner(amend), 1'000'000 + 999'999);
  EXPECT_EQ(OrderIdentity::scoreBinanceSpotTriggerOpenOrderDedupWinner(row({{"time", 5}})), 5);
}

}  // namespace
}  // namespace kw

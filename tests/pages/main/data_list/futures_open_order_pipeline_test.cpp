#include "pages/main/home/data_list/controller/futures_open_order_pipeline.h"

#include "foundation/scheduler.h"
#include "futures_open_order_test_rows.h"
#include "pages/main/home/data_list/controller/futures_open_order_classifier.h"
#include "support/scoped_locale.h"

#include <memory>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::joined;
using test::orderRow;

ValueList keepAll(const ValueList& rows) { return rows; }

std::string ids(const ValueList& rows) {
  QStringList out;
  for (const Value& row : rows) out.push_back(row.value("orderId").toString());
  return joined(out);
}

Value binance(const char* orderId, std::initializer_list<std::pair<QString, Value>> more) {
  Value row = orderRow({{"platform", "BINANCE"}, {"accountKey", "id:1"}, {"symbol", "BTCUSDT"}, {"orderId", orderId}});
  for (const auto& [k, v] : more) row.insert(k, v);
  return row;
}

TEST(FuturesOpenOrderPipelineTest, BinanceLegsOfOneGroupBecomeOneRow) {
  test::ScopedLocale locale{kLocaleEnUs};
  FuturesOpenOrderPipeline pipeline(keepAll);
  const ValueList rows = {
      binance("1", {{"type", "LIMIT"}, {"side", "buy"}, {"price", "100"}, {"clientOrderId", "jv_otsl_abc_main"},
                    {"time", 3000}}),
      binance("2", {{"type", "TAKE_PROFIT_MARKET"}, {"side", "SELL"}, {"stopPrice", "120"}, {"reduceOnly", true},
                    {"clientAlgoId", "jv_otsl_abc_tp"}, {"time", 2000}}),
      binance("4", {{"type", "LIMIT"}, {"side", "SELL"}, {"price", "130"}, {"time", 2500}}),
      binance("3", {{"type", "STOP_MARKET"}, {"side", "SELL"}, {"stopPrice", "90"}, {"reduceOnly", true},
                    {"clientAlgoId", "jv_otsl_abc_sl"}, {"time", 1000}}),
  };
  const ValueList shown = pipeline.applyFuturesOpenOrderFilters(rows);
  ASSERT_EQ(shown.size(), 2u);
  const Value& group = shown[0];
  EXPECT_EQ(group.value("groupKey"), Value("jv_otsl_abc"));
  EXPECT_EQ(group.value("orderId"), Value("1"));
  EXPECT_EQ(group.value("isGrouped"), Value(true));
  EXPECT_EQ(group.value("groupedOrderCount"), Value(3));
  EXPECT_EQ(group.value("groupedOrders").size(), 3);
  EXPECT_EQ(group.value("side"), Value("BUY"));
  EXPECT_EQ(group.value("stopPrice"), Value(100.0));
  EXPECT_EQ(group.value("takeProfitPrice"), Value(120.0));
  EXPECT_EQ(group.value("stopLossPrice"), Value(90.0));
  EXPECT_EQ(group.value("typeLabel"), Value("Limit TP/SL"));
  EXPECT_EQ(FuturesOpenOrderClassifier::resolveFuturesOpenOrderType(group), 0);
  EXPECT_EQ(shown[1].value("orderId"), Value("4"));
  // The order service's rows are never written.
  EXPECT_FALSE(rows[0].contains(QStringLiteral("isGrouped")));
}

TEST(FuturesOpenOrderPipelineTest, BinanceGroupKeysAndPrimaries) {
  struct Case {
    const char* name;
    ValueList rows;
    QString groupKey;
    QString side;
    QString orderId;
  };
  const std::vector<Case> cases = {
      {"oco list without the digits",
       {binance("1", {{"clientOrderId", "xOCO_12"}, {"side", "SELL"}, {"reduceOnly", true}}),
        binance("2", {{"clientOrderId", "xOCO_1"}, {"side", "BUY"}, {"reduceOnly", true}})},
       "xOCO", "BUY", "2"},
      {"one member is still a group", {binance("1", {{"clientOrderId", "myOTOCO"}, {"side", "SELL"}})}, "myOTOCO",
       "SELL", "1"},
      {"no side on any member keeps the first",
       {binance("1", {{"groupKey", "g"}, {"side", "long"}, {"time", 2}}),
        binance("2", {{"groupKey", "g"}, {"side", ""}, {"time", 1}})},
       "g",
       "long", "1"},
      {"strategy sub id 1 is the primary",
       {binance("1", {{"groupKey", "g"}, {"side", "SELL"}}),
        binance("2", {{"groupKey", "g"}, {"side", "BUY"}, {"strategySubId", "1"}})},
       "g", "BUY", "2"},
  };
  for (const Case& c : cases) {
    FuturesOpenOrderPipeline pipeline(keepAll);
    const ValueList shown = pipeline.applyFuturesOpenOrderFilters(c.rows);
    ASSERT_EQ(shown.size(), 1u) << c.name;
    EXPECT_EQ(shown[0].value("groupKey").toString(), c.groupKey) << c.name;
    EXPECT_EQ(shown[0].value("side").toString(), c.side) << c.name;
    EXPECT_EQ(shown[0].value("orderId").toString(), c.orderId) << c.name;
    EXPECT_EQ(shown[0].value("groupedOrderCount"), Value(qint64(c.rows.size()))) << c.name;
  }
  FuturesOpenOrderPipeline pipeline(keepAll);
  EXPECT_FALSE(pipeline.applyFuturesOpenOrderFilters({binance("1", {})})[0].contains(QStringLiteral("isGrouped")));
}

Value htx(std::initializer_list<std::pair<QString, Value>> entries) {
  Value row = orderRow({{"platform", "HTX"}, {"accountKey", "id:2"}, {"symbol", "ETHUSDT"}});
  for (const auto& [k, v] : entries) row.insert(k, v);
  return row;
}

TEST(FuturesOpenOrderPipelineTest, HtxLegsLendTheirPricesToTheOrdersTheyProtect) {
  struct Case {
    const char* name;
    ValueList rows;
    // orderId of the primary expected to carry the prices, "" for none.
    QString target;
  };
  const std::vector<Case> cases = {
      {"by related order id",
       {htx({{"orderId", "p1"}, {"qty", 1}}), htx({{"orderId", "p2"}, {"qty", 2}}),
        htx({{"isAlgo", true}, {"orderId", "l1"}, {"tpTriggerPx", "110"}, {"relation_order_id", " p1 "}})},
       "p1"},
      {"by related client id",
       {htx({{"orderId", "p1"}, {"clientOrderId", "c1"}}), htx({{"orderId", "p2"}, {"clientOrderId", "c2"}}),
        htx({{"isAlgo", true}, {"orderId", "l1"}, {"tpTriggerPx", "110"}, {"mainClientOrderId", "c2"}})},
       "p2"},
      {"by the nearest quantity",
       {htx({{"orderId", "p1"}, {"qty", 1}}), htx({{"orderId", "p2"}, {"qty", 2}}),
        htx({{"isAlgo", true}, {"orderId", "l1"}, {"tpTriggerPx", "110"}, {"qty", "2"}})},
       "p2"},
      {"a leg without account stays alone",
       {htx({{"orderId", "p1"}}), htx({{"isAlgo", true}, {"orderId", "l1"}, {"tpTriggerPx", "110"}, {"accountKey", ""}})},
       ""},
  };
  for (const Case& c : cases) {
    const ValueList out = FuturesOpenOrderPipeline::attachHtxTpSlToPrimaryOrders(c.rows);
    ASSERT_EQ(out.size(), c.rows.size()) << c.name;
    for (const Value& row : out) {
      const bool carries = row.contains(QStringLiteral("takeProfitPrice"));
      EXPECT_EQ(carries, !c.target.isEmpty() && row.value("orderId").toString() == c.target)
          << c.name << " " << row.value("orderId").toString().toStdString();
    }
    for (const Value& row : c.rows) EXPECT_FALSE(row.contains(QStringLiteral("takeProfitPrice"))) << c.name;
  }
  const ValueList legWithoutPrices = {htx({{"orderId", "p1"}}), htx({{"isAlgo", true}, {"type", "STOP"}, {"orderId", "l"}})};
  EXPECT_EQ(FuturesOpenOrderPipeline::attachHtxTpSlToPrimaryOrders(legWithoutPrices)[0], legWithoutPrices[0]);
}

TEST(FuturesOpenOrderPipelineTest, NewestFirstWithSecondsAndMillisecondsTogether) {
  const ValueList rows = {
      binance("none", {}),
      binance("ms", {{"time", Value(qint64(1'700'000'000'500))}}),
      binance("s", {{"updateTime", "1700000001"}}),
      binance("iso", {{"time", "2023-11-14T22:13:19Z"}}),  // 1,699,999,999,000
      binance("eqB", {{"time", 5}, {"symbol", "BBB"}}),
      binance("eqA", {{"time", 5}, {"symbol", "AAA"}}),
  };
  EXPECT_EQ(ids(FuturesOpenOrderPipeline::stableSortOpenOrdersByTimeDesc(rows)),
            joined({"s", "ms", "iso", "eqA", "eqB", "none"}));
}

TEST(FuturesOpenOrderPipelineTest, RowsKeepTheirPlaceAcrossRuns) {
  FuturesOpenOrderPipeline pipeline(keepAll);
  const auto at = [](const char* id, qint64 time) { return binance(id, {{"time", time}}); };
  EXPECT_EQ(ids(pipeline.applyFuturesOpenOrderFilters({at("C", 1), at("A", 3), at("B", 2)})),
            joined({"A", "B", "C"}));
  // B moved to the front by its time, a new order D arrived: the known rows
  // keep their order, the new one stands where the time sort put it.
  EXPECT_EQ(ids(pipeline.applyFuturesOpenOrderFilters({at("C", 1), at("A", 3), at("B", 10), at("D", 20)})),
            joined({"D", "A", "B", "C"}));
  // An empty list leaves the remembered places alone.
  EXPECT_TRUE(pipeline.applyFuturesOpenOrderFilters({}).empty());
  EXPECT_EQ(pipeline.displayOrder().size(), 4);
  EXPECT_EQ(ids(pipeline.applyFuturesOpenOrderFilters({at("B", 10), at("A", 30)})), joined({"A", "B"}));
}

TEST(FuturesOpenOrderPipelineTest, RunsOncePerSnapshotVersionKeywordAndPendingChange) {
  ScopedManualTime time;
  FuturesOpenOrderPipeline pipeline(keepAll);
  int runs = 0;
  const auto live = [&] {
    ++runs;
    return ValueList{binance("1", {{"type", "LIMIT"}, {"price", 10}, {"qty", 1}, {"side", "BUY"}})};
  };
  FuturesOpenOrderPipeline::RunInputs inputs{1, "id:1", "", true};
  pipeline.displayRows(inputs, live);
  pipeline.displayRows(inputs, live);
  EXPECT_EQ(runs, 1);
  inputs.keyword = "btc";
  pipeline.displayRows(inputs, live);
  inputs.snapshotVersion = 2;
  pipeline.displayRows(inputs, live);
  EXPECT_EQ(runs, 3);
  pipeline.pending().setPendingFuturesOpenOrderModify({live()[0], 11, 1, 0, 0});
  --runs;
  const ValueList& shown = pipeline.displayRows(inputs, live);
  EXPECT_EQ(runs, 4);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].value("price"), Value(11.0));
}

TEST(FuturesOpenOrderPipelineTest, AnotherLanguageRebuildsTheTranslatedGroupLabels) {
  test::ScopedLocale locale{kLocaleEnUs};
  FuturesOpenOrderPipeline pipeline(keepAll);
  const auto live = [] {
    return ValueList{binance("1", {{"type", "LIMIT"}, {"side", "BUY"}, {"groupKey", "g"}, {"takeProfitPrice", 12}}),
                     binance("2", {{"type", "STOP_MARKET"}, {"groupKey", "g"}, {"stopLossPrice", 8}})};
  };
  const FuturesOpenOrderPipeline::RunInputs inputs{1, "id:1", "", true};
  EXPECT_EQ(pipeline.displayRows(inputs, live)[0].value("typeLabel"), Value("Limit TP/SL"));
  Translations::instance().setLocale(kLocaleZhCn);
  EXPECT_EQ(pipeline.displayRows(inputs, live)[0].value("typeLabel"), Value(u"限价止盈止损"));
}

TEST(FuturesOpenOrderPipelineTest, TheModifyUseCaseReachesThePendingEditsWhileTheListLives) {
  ScopedManualTime time;
  auto pipeline = std::make_unique<FuturesOpenOrderPipeline>(keepAll);
  bool controllerClosed = false;
  const FuturesOpenOrderModifyPanel panel = pipeline->bindModifyPanel([&] { return controllerClosed; }, {});
  const Value row = binance("1", {{"type", "STOP_MARKET"}, {"closePosition", true}});
  EXPECT_EQ(panel.resolveFuturesOpenOrderType(row), 1);
  panel.setPendingFuturesOpenOrderModify({row, 0, 1, 0, 95});
  EXPECT_EQ(pipeline->pending().size(), 1u);
  panel.clearPendingFuturesOpenOrderModify(row);
  EXPECT_TRUE(pipeline->pending().empty());
  EXPECT_FALSE(panel.isClosed());
  controllerClosed = true;
  EXPECT_TRUE(panel.isClosed());
  controllerClosed = false;
  pipeline.reset();
  // A late step of the use case after the list is gone does nothing.
  EXPECT_TRUE(panel.isClosed());
  panel.setPendingFuturesOpenOrderModify({row, 0, 1, 0, 95});
  panel.updatePendingFuturesOpenOrderModifyIdentity(row, binance("2", {}));
  panel.clearPendingFuturesOpenOrderModify(row);
}

TEST(FuturesOpenOrderPipelineTest, CancelStateFollowsTheCancelKey) {
  FuturesOpenOrderPipeline pipeline(keepAll);
  Lifetime lifetime;
  int changes = 0;
  pipeline.cancelingChanges([&] { ++changes; }, lifetime);
  const Value row = binance("1", {});
  pipeline.setFuturesOrderCanceling(row, true);
  pipeline.setFuturesOrderCanceling(row, true);
  EXPECT_TRUE(pipeline.isFuturesOrderCanceling(binance("1", {{"symbol", " btcusdt "}})));
  EXPECT_FALSE(pipeline.isFuturesOrderCanceling(binance("2", {})));
  pipeline.setFuturesOrderCanceling(row, false);
  EXPECT_FALSE(pipeline.isFuturesOrderCanceling(row));
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace kw

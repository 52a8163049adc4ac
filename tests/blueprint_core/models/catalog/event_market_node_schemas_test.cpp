/*
 * Checks the event and market node schemas against expected tables written out by hand. The
 * fixture builds both blocks afresh before each test, events first, so a test can reach a schema
 * by position or look it up by id. The tests pin ids, titles and order, then ports, then
 * parameters, and also that the full catalog opens with the same rows. The last test builds the
 * blocks again under another locale and compares the two lists, which works because texts are
 * resolved while a schema is being built. Most expected texts go through tr, so they follow the
 * locale in force.
 */
#include "blueprint_core/models/blueprint_node_catalog.h"

#include "blueprint_core/models/catalog/catalog_builder.h"
#include "blueprint_core/models/catalog_test_locale.h"
#include "common/i18n/translation.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::CatalogLocaleTest;

class EventMarketNodeSchemasTest : public CatalogLocaleTest {
 protected:
  void SetUp() override {
    // The base set-up has to come before the builder runs: labels and descriptions are fixed at
    // build time, so a locale chosen later would not reach these schemas.
    CatalogLocaleTest::SetUp();
    CatalogBuilder b;
    // The order of the two calls is the order of the list. Swapping them would break the
    // positional checks, which expect events at 0 to 9 and market nodes at 10 to 16.
    appendEventNodeSchemas(b);
    appendMarketNodeSchemas(b);
    schemas = b.take();
  }
  // Scans the list in order and returns the first schema with this id. An unknown id is recorded
  // as a test failure, but the caller still gets a pointer it can dereference.
  BlueprintNodeSchemaPtr byId(const QString& id) const {
    for (const auto& s : schemas) {
      if (s->id == id) return s;
    }
    ADD_FAILURE() << "no schema " << id.toStdString();
    // An empty schema instead of null lets the caller's own checks run on and fail normally, where
    // a null pointer would crash the whole test program.
    return std::make_shared<const BlueprintNodeSchema>();
  }
  BlueprintNodeSchemaList schemas;
};

TEST_F(EventMarketNodeSchemasTest, SeventeenSchemasInOrder) {
  struct Case {
    const char* id;
    const char* title;
  };
  const Case cases[] = {
      {"event.on_start", "OnStart"},
      {"event.on_stop", "OnStop"},
      {"event.on_bar", "OnBar"},
      {"event.on_bar_open", "OnBarOpen"},
      {"event.on_bar_close", "OnBarClose"},
      {"event.on_tick", "OnTick"},
      {"event.on_timer", "OnTimer"},
      {"event.on_order_update", "OnOrderUpdate"},
      {"event.on_trade_transaction", "OnTradeTransaction"},
      {"event.on_position_update", "OnPositionUpdate"},
      {"market.symbol_selector", "Symbol Selector"},
      {"market.get_ohlcv", "Get OHLCV"},
      {"market.last_price", "Get Last Price"},
      {"market.bid_ask", "Get Bid/Ask"},
      {"market.mark_price", "Get Mark Price"},
      {"market.account_snapshot", "Get Balance/Position"},
      {"market.position_state", "Get Position State"},
  };
  // Stops the test on a length mismatch, since the loop uses one index for both the schemas and
  // the table.
  ASSERT_EQ(schemas.size(), std::size(cases));
  for (std::size_t i = 0; i < schemas.size(); ++i) {
    const BlueprintNodeSchema& s = *schemas[i];
    // The table holds ten events followed by seven market nodes, so index 9
    // (event.on_position_update) is the last event and index 10 (market.symbol_selector) the first
    // market node. A new event row means raising this bound.
    const bool isEvent = i < 10;
    EXPECT_EQ(s.id, cases[i].id);
    EXPECT_EQ(s.title, cases[i].title);
    EXPECT_EQ(s.category, isEvent ? BlueprintNodeCategory::event : BlueprintNodeCategory::market);
    EXPECT_EQ(s.isEventSource, isEvent) << cases[i].id;
    EXPECT_FALSE(s.isRiskNode);
    // The description key is derived from the id: event.on_bar becomes node_event_on_bar_desc. A
    // schema whose key strays from this pattern fails here even if its text exists.
    EXPECT_EQ(s.description, tr(QStringLiteral("node_") + QString(cases[i].id).replace(u'.', u'_') + "_desc"));
  }
  // The catalog starts with them.
  BlueprintNodeCatalog catalog;
  const auto list = catalog.schemas();
  // Eighteen entries are the least that the reads below need: 0 to 16 for the table and 17 for the
  // node that follows it.
  ASSERT_GE(list->size(), 18u);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(list->at(i)->id, cases[i].id);
  EXPECT_EQ(list->at(17)->id, "chart.color");
}

// Compares both port lists of each schema in order, so moving a port counts as a change just as
// renaming one does.
TEST_F(EventMarketNodeSchemasTest, Ports) {
  using enum BlueprintValueType;
  constexpr auto data = BlueprintFlowKind::data;
  constexpr auto event = BlueprintFlowKind::event;
  struct Port {
    const char* key;
    BlueprintFlowKind flow;
    BlueprintValueType type;
    const char* label;
  };
  struct Case {
    const char* id;
    std::vector<Port> inputs;
    std::vector<Port> outputs;
  };
  // Two trigger ports share one label but not one key: the plain events emit on "out", while the
  // order, transaction and position events emit on "event" beside a data port.
  const Port trigger{"out", event, voidType, "node_trigger_label"};
  const Port timeframeFilter{"timeframe", data, any, "node_timeframe_filter_label"};
  const Port symbolFilter{"symbol", data, any, "node_symbol_filter_label"};
  const Port sideFilter{"side", data, any, "node_side_filter_label"};
  const Port statusFilter{"status", data, any, "node_status_filter_label"};
  const Port eventTrigger{"event", event, voidType, "node_trigger_label"};
  // The market input is typed as symbol, whereas the event filter with the same key accepts any.
  // market.position_state also takes any, so it spells out its own port instead of using this one.
  const Port symbolIn{"symbol", data, symbol, "node_symbol_label"};
  const Port eventIn{"eventIn", event, voidType, "node_event_input_label"};
  const Port eventOut{"eventOut", event, voidType, "node_event_output_label"};
  const Case cases[] = {
      {"event.on_start", {}, {trigger}},
      {"event.on_stop", {{"enabled", data, any, "node_enabled_label"}}, {trigger}},
      {"event.on_bar", {timeframeFilter}, {trigger}},
      {"event.on_bar_open", {timeframeFilter}, {trigger}},
      {"event.on_bar_close", {timeframeFilter}, {trigger}},
      {"event.on_tick", {}, {trigger}},
      {"event.on_timer",
       {{"enabled", data, boolType, "node_enabled_label"},
        {"intervalSec", data, integer, "node_interval_override_sec_label"}},
       {trigger}},
      {"event.on_order_update",
       {symbolFilter, sideFilter, statusFilter},
       {eventTrigger, {"order", data, orderUpdate, "node_receipt_label"}}},
      {"event.on_trade_transaction",
       {symbolFilter, sideFilter, statusFilter},
       {eventTrigger, {"order", data, orderUpdate, "node_transaction_label"}}},
      {"event.on_position_update",
       {symbolFilter, sideFilter},
       {eventTrigger, {"position", data, position, "node_position_label"}}},
      {"market.symbol_selector", {eventIn}, {eventOut, {"symbol", data, symbol, "node_symbol_label"}}},
      {"market.get_ohlcv",
       {symbolIn},
       {{"series", data, ohlcvSeries, "node_ohlcv_series_close_label"},
        {"open", data, ohlcvSeries, "node_open_series_label"},
        {"high", data, ohlcvSeries, "node_high_series_label"},
        {"low", data, ohlcvSeries, "node_low_series_label"},
        {"close", data, ohlcvSeries, "node_close_series_label"},
        {"hlc3", data, ohlcvSeries, "node_hlc3_series_label"},
        {"ohlc4", data, ohlcvSeries, "node_ohlc4_series_label"},
        {"volume", data, seriesNumber, "node_volume_series_label"},
        {"time", data, seriesNumber, "node_time_series_label"}}},
      {"market.last_price", {symbolIn}, {{"price", data, price, "node_price_label"}}},
      {"market.bid_ask", {symbolIn}, {{"bid", data, price, "node_bid_label"}, {"ask", data, price, "node_ask_label"}}},
      {"market.mark_price", {symbolIn}, {{"price", data, price, "node_mark_price_label"}}},
      {"market.account_snapshot",
       {eventIn},
       {eventOut, {"balance", data, balance, "node_balance_label"}, {"position", data, position, "node_position_label"}}},
      {"market.position_state",
       {{"symbol", data, any, "node_symbol_label"}},
       {{"qty", data, number, "node_position_qty_label"},
        {"absQty", data, number, "node_abs_position_label"},
        {"side", data, any, "node_side_label"},
        {"entryPrice", data, price, "node_entry_price_label"},
        {"openTimeMs", data, number, "node_open_time_label"},
        {"unrealizedPnl", data, number, "node_unrealized_pnl_label"},
        {"isFlat", data, boolType, "node_is_flat_label"}}},
  };
  // An ASSERT inside the lambda leaves only the lambda. If the input counts differ, the outputs of
  // the same schema are still compared.
  auto expectPorts = [](const BlueprintPortSchemaList& actual, const std::vector<Port>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(actual[i]->key, expected[i].key);
      EXPECT_EQ(actual[i]->flowKind, expected[i].flow) << expected[i].key;
      EXPECT_EQ(actual[i]->valueType, expected[i].type) << expected[i].key;
      EXPECT_FALSE(actual[i]->multi);
      EXPECT_EQ(actual[i]->label, tr(expected[i].label)) << expected[i].key;
    }
  };
  // Lookup by id would not notice a schema that has no row here; comparing the counts does.
  ASSERT_EQ(std::size(cases), schemas.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const BlueprintNodeSchemaPtr s = byId(c.id);
    expectPorts(s->inputs, c.inputs);
    expectPorts(s->outputs, c.outputs);
  }
}

// Covers all seventeen schemas: three bar events with a timeframe, twelve nodes without
// parameters, then the timer and the OHLCV node one by one.
TEST_F(EventMarketNodeSchemasTest, Parameters) {
  // The bar events offer "1s" and have no "runtime" choice; the OHLCV node below is the other way
  // round, so the two lists cannot be shared.
  const QStringList barTimeframes{"1s", "1m", "5m", "15m", "1h"};
  for (const char* id : {"event.on_bar", "event.on_bar_open", "event.on_bar_close"}) {
    const BlueprintNodeSchemaPtr s = byId(id);
    ASSERT_EQ(s->params.size(), 1u) << id;
    const BlueprintParamSchema& p = *s->params[0];
    EXPECT_EQ(p.key, "timeframe");
    EXPECT_EQ(p.type, BlueprintParamType::select);
    EXPECT_EQ(p.defaultValue, Value("1m"));
    EXPECT_EQ(p.options, barTimeframes);
    EXPECT_EQ(p.label, tr("node_timeframe_label"));
    EXPECT_EQ(p.description, "");
  }
  for (const char* id : {"event.on_start", "event.on_stop", "event.on_tick", "event.on_order_update",
                         "event.on_trade_transaction", "event.on_position_update", "market.symbol_selector",
                         "market.last_price", "market.bid_ask", "market.mark_price", "market.account_snapshot",
                         "market.position_state"}) {
    // The id is streamed because the loop would otherwise not tell which of the twelve nodes has
    // gained a parameter.
    EXPECT_TRUE(byId(id)->params.empty()) << id;
  }

  const BlueprintNodeSchemaPtr timer = byId("event.on_timer");
  ASSERT_EQ(timer->params.size(), 1u);
  EXPECT_EQ(timer->params[0]->key, "intervalSec");
  EXPECT_EQ(timer->params[0]->type, BlueprintParamType::integer);
  EXPECT_EQ(timer->params[0]->defaultValue, Value(60));
  EXPECT_EQ(timer->params[0]->min, Value(1));
  EXPECT_EQ(timer->params[0]->max, Value(86400));
  EXPECT_EQ(timer->params[0]->label, tr("node_interval_sec_label"));

  const BlueprintNodeSchemaPtr ohlcv = byId("market.get_ohlcv");
  ASSERT_EQ(ohlcv->params.size(), 2u);
  EXPECT_EQ(ohlcv->params[0]->key, "limit");
  EXPECT_EQ(ohlcv->params[0]->type, BlueprintParamType::integer);
  EXPECT_EQ(ohlcv->params[0]->defaultValue, Value(200));
  EXPECT_EQ(ohlcv->params[0]->min, Value(20));
  EXPECT_EQ(ohlcv->params[0]->max, Value(2000));
  EXPECT_EQ(ohlcv->params[0]->label, tr("node_kline_count_label"));
  EXPECT_EQ(ohlcv->params[1]->key, "timeframe");
  EXPECT_EQ(ohlcv->params[1]->defaultValue, Value("runtime"));
  EXPECT_EQ(ohlcv->params[1]->options, (QStringList{"runtime", "1m", "5m", "15m", "1h"}));
}

TEST_F(EventMarketNodeSchemasTest, RebuildingInAnotherLanguageKeepsEverythingButTexts) {
  // Keeps the schemas built by the fixture. Their texts are already resolved, so the locale switch
  // on the next line leaves them as they are.
  const BlueprintNodeSchemaList english = schemas;
  useLocale(kLocaleZhCn);
  CatalogBuilder b;
  appendEventNodeSchemas(b);
  appendMarketNodeSchemas(b);
  const BlueprintNodeSchemaList chinese = b.take();
  ASSERT_EQ(chinese.size(), english.size());
  for (std::size_t i = 0; i < english.size(); ++i) {
    EXPECT_EQ(chinese[i]->id, english[i]->id);
    EXPECT_EQ(chinese[i]->title, english[i]->title);
    // Demands a difference, so a description that is missing from one language and falls back to
    // the same text in both would fail.
    EXPECT_NE(chinese[i]->description, english[i]->description) << english[i]->id.toStdString();
    ASSERT_EQ(chinese[i]->outputs.size(), english[i]->outputs.size());
    for (std::size_t p = 0; p < english[i]->outputs.size(); ++p) {
      EXPECT_EQ(chinese[i]->outputs[p]->key, english[i]->outputs[p]->key);
      // Each output label has to differ between the languages too. An output labelled with a fixed
      // text would fail here, while its key must stay the same because it is no translated text.
      EXPECT_NE(chinese[i]->outputs[p]->label, english[i]->outputs[p]->label);
    }
  }
  // Anchors one real translation, the trigger label of event.on_start, since the inequalities
  // above would also accept a wrong text.
  EXPECT_EQ(chinese[0]->outputs[0]->label, "触发");
}

}  // namespace
}  // namespace kw

/*
 * Tests how chart scenes are judged, merged, kept, rebuilt from order rows and published for
 * running mounts. The first half feeds JSON literals to static functions and compares the written
 * result. The second half runs a manager and follows a scene through the run's state, the
 * published snapshot, the stored mount and the source that chart windows read. There, held gateway
 * calls and manually advanced time place a stop or a restart at an exact point between steps.
 */
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_scenes.h"

#include "blueprint_app/services/blueprint_runtime_payload_search.h"
#include "blueprint_app/services/live_manager/live_runtime_manager_fixture.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "foundation/diagnostics.h"
#include "foundation/json_writer.h"
#include "support/await_sync.h"
#include "support/value_copies.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using Scenes = BlueprintLiveRuntimeManagerScenes;
using test::awaitSync;
using test::js;

// Comparing written JSON makes key order and number form part of each expectation: the strings
// below tell a double 100.0 from an integer 0, and a null Value from an empty map.
std::string text(const Value& value) { return json::write(value).toStdString(); }

TEST(LiveRuntimeManagerScenesTest, ContentNeedsANodeThatDraws) {
  // A map without `layers` has content as soon as it holds some other key. With `layers`, a node
  // must draw: a textShape needs at least one item, while a node of another kind, or of none,
  // counts even with empty items. The last row shows that numbers among the layers and nodes, or
  // text in place of a node list, are passed over without failing.
  const struct {
    const char* scene;
    bool content;
  } cases[] = {
      {R"({})", false},
      {R"({"foo":1})", true},
      {R"({"layers":[]})", false},
      {R"({"layers":[{"id":"plots","nodes":[{"kind":"textShape","items":[]}]}]})", false},
      {R"({"layers":[{"id":"plots","nodes":[{"kind":"textShape","items":[{}]}]}]})", true},
      {R"({"layers":[{"id":"plots","nodes":[{"kind":"plot"}]}]})", true},
      {R"({"layers":[{"id":"plots","nodes":[{"items":[]}]}]})", true},
      {R"({"layers":[1,{"id":"x","nodes":"none"},{"nodes":[2,{"kind":"textShape"}]}]})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    EXPECT_EQ(Scenes::hasContent(js(c.scene)), c.content);
  }
}

TEST(LiveRuntimeManagerScenesTest, MergeAppendsNodesIntoBaseLayersAndNewLayersAfter) {
  // Layers are matched by id, and the base layer's own fields win. So `plots` keeps its label
  // "Plots" and zIndex 20 against "Changed" and 99, and only gains node c after a and b. `tables`
  // has no match and goes after `levels`, and the base's `other` key survives.
  const Value base = js(R"({"layers":[
      {"id":"plots","label":"Plots","zIndex":20,"nodes":[{"id":"a","kind":"plot"},{"id":"b","kind":"plot"}]},
      {"id":"levels","nodes":[{"id":"l","kind":"hline"}]}],"other":1})");
  const Value extra = js(R"({"layers":[
      {"id":"plots","label":"Changed","zIndex":99,"nodes":[{"id":"c","kind":"plot"}]},
      {"id":"tables","nodes":[{"id":"t","kind":"table"}]}]})");
  Value merged = Scenes::merge(base, extra);
  EXPECT_EQ(text(merged),
            std::string(R"({"layers":[{"id":"plots","label":"Plots","zIndex":20,"nodes":[{"id":"a","kind":"plot"},)"
                        R"({"id":"b","kind":"plot"},{"id":"c","kind":"plot"}]},{"id":"levels","nodes":[{"id":"l",)"
                        R"("kind":"hline"}]},{"id":"tables","nodes":[{"id":"t","kind":"table"}]}],"other":1})"));
  // Neither input is changed, nor shared with the answer.
  EXPECT_EQ(base.value(QStringLiteral("layers")).at(0).value(QStringLiteral("nodes")).size(), 2);
  // Element 2 is the `tables` layer that came from `extra`. Renaming it would show up in `extra`
  // if the merge had put the same object into its answer.
  merged.member(QStringLiteral("layers")).element(2).insert(QStringLiteral("id"), QStringLiteral("moved"));
  EXPECT_EQ(extra.value(QStringLiteral("layers")).at(1).value(QStringLiteral("id")), Value(QStringLiteral("tables")));

  // A side without content gives a copy of the other.
  const Value empty = js(R"({"layers":[{"id":"plots","nodes":[{"kind":"textShape","items":[]}]}]})");
  EXPECT_EQ(text(Scenes::merge(empty, extra)), text(extra));
  // Equal text can't tell a copy from the object itself, so this writes to the answer and checks
  // that `extra` doesn't see it.
  EXPECT_TRUE(test::writesStayInTheCopy(Scenes::merge(empty, extra), extra));
  EXPECT_EQ(text(Scenes::merge(base, empty)), text(base));
}

TEST(LiveRuntimeManagerScenesTest, AStepThatDrawsNothingKeepsTheRunningScene) {
  const Value shown = js(R"({"layers":[{"id":"plots","nodes":[{"kind":"plot"}]}]})");
  const Value drawn = js(R"({"layers":[{"id":"texts","nodes":[{"kind":"text"}]}]})");
  const Value blank = js(R"({"layers":[]})");
  BlueprintTradeRuntimeSnapshot running;
  running.status = BlueprintTradeMountStatus::running;
  running.chartVisualScene = shown;
  // Each variant changes one field of `running`, so a differing result can only come from the
  // blank scene or from the status.
  BlueprintTradeRuntimeSnapshot runningBlank = running;
  runningBlank.chartVisualScene = Value::map();
  BlueprintTradeRuntimeSnapshot stopped = running;
  stopped.status = BlueprintTradeMountStatus::stopped;

  // The choice runs in this order: a step that drew wins; otherwise a running snapshot with
  // content keeps its scene; otherwise a running mount takes the step's value as it is, so a blank
  // step gives {"layers":[]} and a missing key gives {}. Without a snapshot, or with a stopped
  // one, a blank step gives {}, so an old scene isn't carried past a stop.
  const struct {
    const char* name;
    bool hasKey;
    Value step;
    const BlueprintTradeRuntimeSnapshot* snapshot;
    Value expected;
  } cases[] = {
      {"the step drew", true, drawn, &running, drawn},
      {"blank step, running scene", true, blank, &running, shown},
      {"no scene key, running scene", false, Value::map(), &running, shown},
      {"blank step, blank running scene", true, blank, &runningBlank, blank},
      {"no key, blank running scene", false, Value::map(), &runningBlank, Value::map()},
      {"not running", true, blank, &stopped, Value::map()},
      {"no snapshot", true, blank, nullptr, Value::map()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text(Scenes::afterExecution(c.hasKey, c.step, c.snapshot)), text(c.expected));
  }
}

TEST(LiveRuntimeManagerScenesTest, ExtractionCopiesTheStateScene) {
  const Value state = js(R"({"chart.visual.scene":{"layers":[{"id":"p","nodes":[]}]},"x":1})");
  Value scene = Scenes::extract(state);
  // Writes deep inside the extracted scene, two levels down, since a copy of the outer map alone
  // would still share the layer with the state.
  scene.member(QStringLiteral("layers")).element(0).insert(QStringLiteral("id"), QStringLiteral("changed"));
  EXPECT_EQ(text(state.value(QStringLiteral("chart.visual.scene"))),
            std::string(R"({"layers":[{"id":"p","nodes":[]}]})"));
  // A scene value that isn't a map, here a list, reads as an empty map, so callers needn't check
  // its type.
  EXPECT_EQ(text(Scenes::extract(js(R"({"chart.visual.scene":[1]})"))), std::string("{}"));
}

// ---- Restored order marks ------------------------------------------------------------

Value row(const char* json) { return js(json); }

TEST(LiveRuntimeManagerScenesTest, OrderRowsBecomeEntryAndExitMarksOldestFirst) {
  // The rows are given newest first, and the marks come out by updatedAtMs, 1000 before 2000.
  // createdAtMs is 1 in both, so it can't be what sorts them. The SELL on the closing row yields
  // "Exit Long", because selling closes a long.
  const ValueList rows = {
      row(R"({"orderType":"close_position","side":"SELL","price":110.0,"status":"FILLED","rawJson":"",)"
          R"("createdAtMs":1,"updatedAtMs":2000})"),
      row(R"({"orderType":"place_market","side":"BUY","price":100.0,"status":"FILLED","rawJson":"",)"
          R"("createdAtMs":1,"updatedAtMs":1000})"),
  };
  // Each order gives two items at the same time and price: an arrow and then its label. An entry
  // is green with its arrow at the left and its label offset by 32, an exit has the arrow at the
  // right and the offset -32. The mount id goes into the node id, which keeps nodes of different
  // mounts apart.
  const Value scene = Scenes::restoredOrderPlotScene(QStringLiteral("m1"), rows);
  EXPECT_EQ(
      text(scene),
      std::string(
          R"({"layers":[{"id":"restoredOrderPlots","label":"Order Plots","visible":true,"zIndex":60,"nodes":[)"
          R"({"id":"restored_order_plots_m1","kind":"textShape","pane":"main","visible":true,"zIndex":0,)"
          R"("layer":"annotation","affectsBounds":false,"items":[)"
          R"({"anchor":{"type":"time","value":1000,"snap":"nearest"},"value":100.0,"shape":"arrow_right_sharp",)"
          R"("color":"#FF22C55E","yOffsetPx":0,"text":"","textColor":"#FFFFFFFF","size":12,"borderColor":"#FFFFFFFF",)"
          R"("borderWidth":1,"barBodyHorizontalPlacement":"left","barBodyOutsideFraction":0.6666666666666666},)"
          R"({"anchor":{"type":"time","value":1000,"snap":"nearest"},"value":100.0,"shape":"text","color":"#FF22C55E",)"
          R"("yOffsetPx":32.0,"text":"Enter Long","textColor":"#FFFFFFFF","size":12},)"
          R"({"anchor":{"type":"time","value":2000,"snap":"nearest"},"value":110.0,"shape":"arrow_left_sharp",)"
          R"("color":"#FFF10BED","yOffsetPx":0,"text":"","textColor":"#FFFFFFFF","size":12,"borderColor":"#FFFFFFFF",)"
          R"("borderWidth":1,"barBodyHorizontalPlacement":"right","barBodyOutsideFraction":0.6666666666666666},)"
          R"({"anchor":{"type":"time","value":2000,"snap":"nearest"},"value":110.0,"shape":"text","color":"#FFF10BED",)"
          R"("yOffsetPx":-32.0,"text":"Exit Long","textColor":"#FFFFFFFF","size":12}]}]}]})"));
  EXPECT_TRUE(Scenes::hasContent(scene));
  // No rows gives a bare map and not a layer with an empty node list, so the answer has no content
  // and a restore can go on to its next choice.
  EXPECT_EQ(text(Scenes::restoredOrderPlotScene(QStringLiteral("m1"), {})), std::string("{}"));
}

TEST(LiveRuntimeManagerScenesTest, OneRowGivesOneOrderOrNone) {
  // Status and order type are compared trimmed and without regard to letter case, so " CANCELED "
  // and "skipped" both drop the row. A row also needs a positive price and a time: updatedAtMs
  // counts first, and 0 falls back to createdAtMs, which gives 7 in the case that has only that
  // one.
  const struct {
    const char* name;
    // Columns come before the raw payload. A price of 0.0 sends the search into rawJson, where
    // avgPrice "0" is passed over and "AvgPrice " matches despite its capital and trailing blank,
    // giving 64250.5. A missing side is looked up there too, but a side that is present and empty
    // is not: it means long, even though the payload says SELL. Raw text that doesn't parse is
    // ignored as long as the columns suffice.
    const char* row;
    // For an entry BUY is long and SELL is short. An exit turns this round, because buying closes
    // a short: the reduce-only BUY gives isExit true and isLong false.
    const char* expected;  // the order's JSON, or empty for none
  } cases[] = {
      {"rejected", R"({"orderType":"place_market","status":"REJECTED","price":1.0,"updatedAtMs":5})", ""},
      {"skipped", R"({"orderType":"place_market","status":"skipped","price":1.0,"updatedAtMs":5})", ""},
      {"canceled", R"({"orderType":"place_limit","status":" CANCELED ","price":1.0,"updatedAtMs":5})", ""},
      {"removed", R"({"orderType":"place_limit","status":"REMOVED","price":1.0,"updatedAtMs":5})", ""},
      {"cancel order", R"({"orderType":"cancel_order","status":"FILLED","price":1.0,"updatedAtMs":5})", ""},
      {"set tpsl", R"({"orderType":" SET_TPSL ","status":"FILLED","price":1.0,"updatedAtMs":5})", ""},
      {"no price anywhere", R"({"orderType":"place_market","price":0.0,"rawJson":"{\"qty\":1}","updatedAtMs":5})", ""},
      {"no time", R"({"orderType":"place_market","price":1.0,"updatedAtMs":0,"createdAtMs":0})", ""},
      {"created time when no update time",
       R"({"orderType":"place_market","side":"SELL","price":2.5,"updatedAtMs":0,"createdAtMs":7})",
       R"({"timeMs":7,"price":2.5,"isExit":false,"isLong":false})"},
      {"price from the raw payload, nested",
       R"({"orderType":"place_market","side":"BUY","price":0.0,"updatedAtMs":5,)"
       R"("rawJson":"{\"o\":{\"avgPrice\":\"0\",\"ap\":1,\"AvgPrice \":\"64250.5\"}}"})",
       R"({"timeMs":5,"price":64250.5,"isExit":false,"isLong":true})"},
      {"side from the raw payload",
       R"({"orderType":"place_market","price":3.0,"updatedAtMs":5,"rawJson":"{\"data\":[{\"S\":\"sell\"}]}"})",
       R"({"timeMs":5,"price":3.0,"isExit":false,"isLong":false})"},
      {"empty side column: entry long",
       R"({"orderType":"place_market","side":"","price":3.0,"updatedAtMs":5,"rawJson":"{\"side\":\"SELL\"}"})",
       R"({"timeMs":5,"price":3.0,"isExit":false,"isLong":true})"},
      {"empty side column: exit long", R"({"orderType":"close_position","side":"","price":3.0,"updatedAtMs":5})",
       R"({"timeMs":5,"price":3.0,"isExit":true,"isLong":true})"},
      {"reduce-only limit is an exit",
       R"({"orderType":"limit","side":"BUY","price":3.0,"updatedAtMs":5,"rawJson":"{\"reduceOnly\":true}"})",
       R"({"timeMs":5,"price":3.0,"isExit":true,"isLong":false})"},
      {"broken raw JSON",
       R"({"orderType":"exit_short","side":"BUY","price":3.0,"updatedAtMs":5,"rawJson":"{not json"})",
       R"({"timeMs":5,"price":3.0,"isExit":true,"isLong":false})"},
      {"price as text", R"({"orderType":"place_market","side":"BUY","price":"12.5","updatedAtMs":"9"})",
       R"({"timeMs":9,"price":12.5,"isExit":false,"isLong":true})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Value> order = Scenes::restoredOrderPlotItem(js(c.row));
    // A missing order becomes the empty string. An order that was built writes at least {}, so the
    // two can't be mistaken for each other.
    EXPECT_EQ(order ? text(*order) : std::string(), std::string(c.expected));
  }
}

TEST(LiveRuntimeManagerScenesTest, EntryShortMarksAreRedAndAnOrderIsLongUnlessItSaysNot) {
  // This order has no isLong and a negative time. The missing flag reads as long, and -4 is raised
  // to 0 in the anchor.
  const ValueList items = Scenes::restoredOrderPlotVisualItems(js(R"({"timeMs":-4,"price":9.0,"isExit":false})"));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].value(QStringLiteral("text")), Value(QStringLiteral("Enter Long")));
  EXPECT_EQ(text(items[0].value(QStringLiteral("anchor"))),
            std::string(R"({"type":"time","value":0,"snap":"nearest"})"));
  // Item 0 is the arrow and item 1 the label, so the colour is read from the first and the wording
  // from the second.
  const ValueList shorts =
      Scenes::restoredOrderPlotVisualItems(js(R"({"timeMs":4,"price":9.0,"isExit":false,"isLong":false})"));
  EXPECT_EQ(shorts[0].value(QStringLiteral("color")), Value(QStringLiteral("#FFEF4444")));
  EXPECT_EQ(shorts[1].value(QStringLiteral("text")), Value(QStringLiteral("Enter Short")));
  const ValueList exits =
      Scenes::restoredOrderPlotVisualItems(js(R"({"timeMs":4,"price":9.0,"isExit":true,"isLong":false})"));
  EXPECT_EQ(exits[1].value(QStringLiteral("text")), Value(QStringLiteral("Exit Short")));
}

TEST(LiveRuntimeManagerScenesTest, RowsAreReadForTheMountAndAFailureGivesNoMarks) {
  QStringList lines;
  setDiagnosticSink([&](const QString& line) { lines << line; });
  test::ScriptedOrderRows rows;
  rows.rows[QStringLiteral("m1")] = {row(R"({"orderType":"place_market","side":"BUY","price":1.0,"updatedAtMs":5})")};
  EXPECT_TRUE(Scenes::hasContent(awaitSync(Scenes::restoredOrderPlotSceneForMount(rows, QStringLiteral("m1")))));
  EXPECT_EQ(rows.asked, QStringList{QStringLiteral("300:m1")});

  // The failure is swallowed: the caller gets an empty scene and one diagnostic line, so a restore
  // isn't broken off because old marks can't be read.
  rows.fail = true;
  EXPECT_EQ(text(awaitSync(Scenes::restoredOrderPlotSceneForMount(rows, QStringLiteral("m1")))), std::string("{}"));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains(QStringLiteral("恢复蓝图挂载订单标记失败: disk gone"))) << lines[0].toStdString();

  rows.table = false;
  EXPECT_EQ(text(awaitSync(Scenes::restoredOrderPlotSceneForMount(rows, QStringLiteral("m1")))), std::string("{}"));
  // The failed read is the second entry. The third call adds none, because without the table the
  // rows aren't asked for.
  EXPECT_EQ(rows.asked.size(), 2);
  setDiagnosticSink({});
}

TEST(RuntimePayloadSearchTest, OuterKeysWinAndTheWalkStopsSixLevelsDown) {
  using Search = BlueprintRuntimePayloadSearch;
  const QSet<QString> keys = {QStringLiteral("px")};
  // Keys match without regard to letter case, and a map's own entries are tried before the walk
  // goes deeper. In the first row "PX" at the top therefore beats the nested "px", although it
  // stands after it.
  const struct {
    // Lists and maps both count as levels, with the payload itself as the first. The map inside l5
    // is the sixth and is still searched; the one inside l6 is the seventh and is not. Five lists
    // around a map also reach the sixth. A bare string "px" is a value and no key, so it finds
    // nothing.
    const char* payload;
    const char* text;
    // The number search is stricter than the text search. In the third row the text is "-1", the
    // first value that isn't blank, while the number passes over -1, 0 and nan and arrives at 4.
    // Nothing found gives 0.
    double number;
  } cases[] = {
      {R"({"a":{"px":"1"},"PX":"2"})", "2", 2.0},
      {R"({"px":" ","a":[{"b":{"px":" 3 "}}]})", "3", 3.0},
      {R"({"px":"-1","a":{"px":"0"},"b":{"px":"nan"},"c":{"px":4}})", "-1", 4.0},
      {R"({"l1":{"l2":{"l3":{"l4":{"l5":{"px":5}}}}}})", "5", 5.0},
      {R"({"l1":{"l2":{"l3":{"l4":{"l5":{"l6":{"px":6}}}}}}})", "", 0.0},
      {R"([[[[[{"px":7}]]]]])", "7", 7.0},
      {R"("px")", "", 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    EXPECT_EQ(Search::findFirstText(js(c.payload), keys), QString::fromUtf8(c.text));
    EXPECT_EQ(Search::findFirstDouble(js(c.payload), keys), c.number);
  }
  // Numbers are cut towards zero, so -12.9 becomes -12 and not -13. Text is trimmed and must then
  // be a whole integer: " 42 " gives 42, while "4.2" gives 0, as null does.
  EXPECT_EQ(Search::toInt(js("12.9")), 12);
  EXPECT_EQ(Search::toInt(js("-12.9")), -12);
  EXPECT_EQ(Search::toInt(js(R"(" 42 ")")), 42);
  EXPECT_EQ(Search::toInt(js(R"("4.2")")), 0);
  EXPECT_EQ(Search::toInt(Value()), 0);
}

// ---- Scenes of running mounts ----------------------------------------------------------

class ManagerScenesTest : public test::LiveRuntimeManagerFixture {
 public:
  // A scene without a layer list gives no ids, so a blank scene can be passed in as it is.
  QStringList layerIds(const Value& scene) const {
    QStringList ids;
    const Value layers = scene.value(QStringLiteral("layers"));
    if (layers.isList()) {
      for (const Value& layer : layers.asList()) ids << layer.value(QStringLiteral("id")).toString();
    }
    return ids;
  }
  // An unknown mount gives a null Value, which writes differently from the {} expected of a
  // stopped mount, so a lost mount can't pass for a cleared scene.
  Value storedScene(const QString& id = QStringLiteral("m1")) {
    awaitSync(store->load());
    const auto mount = stored(id);
    return mount ? mount->chartVisualScene : Value();
  }
  // Built from the same row that the restore test stores for m2. The two literals have to change
  // together, or the comparison there fails.
  Value restoredMarksFor(const QString& id) const {
    return Scenes::restoredOrderPlotScene(
        id, {row(R"({"orderType":"place_market","side":"BUY","price":100.0,"updatedAtMs":1000})")});
  }
};

// The same strategy without its chart nodes: its steps draw nothing.
BlueprintDocumentPtr withoutChartNodes(const BlueprintDocument& document) {
  BlueprintNodeList nodes;
  // Filled in full by the node loop before the connections are walked, since a connection can only
  // be judged once both of its ends are known.
  QSet<QString> dropped;
  for (const BlueprintNodePtr& node : document.nodes()) {
    if (node->schemaId().startsWith(QLatin1String("chart."))) {
      dropped.insert(node->id());
    } else {
      nodes.push_back(node);
    }
  }
  BlueprintConnectionList connections;
  for (const auto& connection : document.connections()) {
    // One removed end is enough to drop a connection; keeping it would leave the copy pointing at
    // a node it doesn't have.
    if (!dropped.contains(connection.fromNodeId) && !dropped.contains(connection.toNodeId)) {
      connections.push_back(connection);
    }
  }
  BlueprintDocument::Changes changes;
  changes.nodes = nodes;
  changes.connections = connections;
  return document.copyWith(changes);
}

TEST_F(ManagerScenesTest, TheSceneStaysOverRestartsAndStepsThatDrawNothing) {
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount())));
  const Value drawn = snapshot().chartVisualScene;
  ASSERT_TRUE(Scenes::hasContent(drawn)) << text(drawn);
  EXPECT_EQ(text(storedScene()), text(drawn));
  // The published scene is a copy: the next step draws into the state's.
  // Where values copy on write it is the state's own, shared until written.
  EXPECT_EQ(manager->runtimeState(QStringLiteral("m1")).value(Scenes::kSceneKey).sameRef(drawn),
            detail::copiesOnWrite());
  EXPECT_TRUE(test::writesStayInTheCopy(manager->runtimeState(QStringLiteral("m1")).value(Scenes::kSceneKey), drawn));

  const BlueprintDocumentPtr blind = withoutChartNodes(*document);
  // Holds the restarted run inside its first step. This is the one moment when the new state is
  // still without a scene while the snapshot must go on showing the old one.
  gateway.hold = true;
  auto restarting = manager->startMount(blind, paperMount());
  ASSERT_EQ(gateway.heldCount(), 1u);
  EXPECT_EQ(snapshot().status, BlueprintTradeMountStatus::running);
  EXPECT_EQ(text(snapshot().chartVisualScene), text(drawn)) << "shown until the new run draws";
  EXPECT_FALSE(Scenes::hasContent(manager->runtimeState(QStringLiteral("m1")).value(Scenes::kSceneKey)))
      << "a fresh state";
  gateway.release();
  ASSERT_TRUE(awaitSync(std::move(restarting)));
  time.advance(60'000);
  // One step each for the first start, the restart and the timer after 60 seconds.
  ASSERT_EQ(executions(), 3u);
  // The state never received a scene in the new run, so the picture in the snapshot is the
  // previous one, carried along by each step that drew nothing.
  EXPECT_FALSE(Scenes::hasContent(Scenes::extract(manager->runtimeState(QStringLiteral("m1")))));
  EXPECT_EQ(text(snapshot().chartVisualScene), text(drawn));
  EXPECT_EQ(text(storedScene()), text(drawn));

  awaitSync(manager->stopMount(QStringLiteral("m1")));
  EXPECT_EQ(text(snapshot().chartVisualScene), std::string("{}"));
  EXPECT_EQ(text(storedScene()), std::string("{}"));
  // A stopped mount's scene is gone, so a start draws afresh.
  ASSERT_TRUE(awaitSync(manager->startMount(blind, paperMount())));
  EXPECT_FALSE(Scenes::hasContent(snapshot().chartVisualScene));
}

TEST_F(ManagerScenesTest, RestoreSeedsTheSavedSceneElseOrderMarksElseAWarmUp) {
  const Value saved = js(R"({"layers":[{"id":"plots","nodes":[{"id":"kept","kind":"plot"}]}]})");
  BlueprintTradeMount withScene = paperMount(QStringLiteral("m1"));
  withScene.status = BlueprintTradeMountStatus::running;
  withScene.chartVisualScene = saved;
  BlueprintTradeMount withOrders = paperMount(QStringLiteral("m2"));
  withOrders.status = BlueprintTradeMountStatus::running;
  BlueprintTradeMount bare = paperMount(QStringLiteral("m3"));
  bare.status = BlueprintTradeMountStatus::running;
  for (const auto& mount : {withScene, withOrders, bare}) awaitSync(store->upsert(mount));
  // m1 gets rows as well as a scene, so the test can show that a saved scene wins and that its
  // rows are not even queried. m2 has rows only and m3 has neither, which leaves one mount for
  // each way of restoring.
  orderRows->rows[QStringLiteral("m1")] = {row(R"({"orderType":"place_market","price":1.0,"updatedAtMs":5})")};
  orderRows->rows[QStringLiteral("m2")] = {
      row(R"({"orderType":"place_market","side":"BUY","price":100.0,"updatedAtMs":1000})")};
  // The store writes no scene; a file of an older version still holds m1's.
  {
    QFile file(folder.path() + QStringLiteral("/mounts.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Value stored = json::parse(file.readAll()).value;
    file.close();
    // Element 0 is taken to be m1, the first mount upserted above. The edit has to be on disk
    // before reopen(), so that the new store reads it.
    stored.member(Key(QStringLiteral("mounts"))).element(0).insert(QStringLiteral("chartVisualScene"), saved);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json::write(stored));
  }

  reopen();
  awaitSync(manager->restoreRunningMounts({document}));

  // The saved scene, and no rows asked for.
  EXPECT_EQ(text(snapshot(QStringLiteral("m1")).chartVisualScene), text(saved));
  EXPECT_EQ(text(manager->runtimeState(QStringLiteral("m1")).value(Scenes::kSceneKey)), text(saved));
  EXPECT_FALSE(orderRows->asked.contains(QStringLiteral("300:m1")));
  // The marks of the rows, carried by the state into the steps.
  EXPECT_EQ(text(snapshot(QStringLiteral("m2")).chartVisualScene), text(restoredMarksFor(QStringLiteral("m2"))));
  // The marks must be in the run's state and not just in the snapshot; otherwise the first step
  // that draws would replace them with its own scene.
  EXPECT_EQ(layerIds(manager->runtimeState(QStringLiteral("m2")).value(Scenes::kSceneKey)),
            QStringList{QStringLiteral("restoredOrderPlots")});
  // Neither: one order-free step drew the chart at once.
  EXPECT_EQ(executions(), 1u) << "only the warm-up of m3";
  EXPECT_TRUE(gateway.submits.empty());
  const Value warm = snapshot(QStringLiteral("m3")).chartVisualScene;
  EXPECT_TRUE(Scenes::hasContent(warm));
  EXPECT_EQ(snapshot(QStringLiteral("m3")).status, BlueprintTradeMountStatus::running);
  EXPECT_EQ(text(manager->runtimeState(QStringLiteral("m3")).value(Scenes::kSceneKey)), text(warm));
  EXPECT_EQ(text(storedScene(QStringLiteral("m3"))), text(warm));
  const ValueList warmLines = logLines(QStringLiteral("m3"));
  ASSERT_FALSE(warmLines.empty());
  EXPECT_EQ(warmLines.back().value(QStringLiteral("type")), Value(QStringLiteral("startup_chart_visual_warmup")));
  EXPECT_EQ(warmLines.back().value(QStringLiteral("payload")).value(QStringLiteral("layerCount")),
            Value(static_cast<qint64>(layerIds(warm).size())));

  // The first timed steps keep the restored drawings.
  time.advance(20'000);
  // The warm-up of m3 plus one timed step for each of the three mounts.
  EXPECT_EQ(executions(), 4u);
  EXPECT_TRUE(layerIds(snapshot(QStringLiteral("m2")).chartVisualScene).contains(QStringLiteral("restoredOrderPlots")));
  EXPECT_TRUE(layerIds(snapshot(QStringLiteral("m1")).chartVisualScene).contains(QStringLiteral("plots")));
}

TEST_F(ManagerScenesTest, AWarmUpOfAStoppedMountIsDropped) {
  BlueprintTradeMount bare = paperMount();
  bare.status = BlueprintTradeMountStatus::running;
  awaitSync(store->upsert(bare));
  reopen();
  // The warm-up is stopped halfway: its market request is out when the mount is stopped, and the
  // answer arrives only after that.
  gateway.hold = true;
  auto restoring = manager->restoreRunningMounts({document});
  ASSERT_EQ(gateway.heldCount(), 1u);
  awaitSync(manager->stopMount(QStringLiteral("m1")));
  gateway.release();
  awaitSync(std::move(restoring));
  EXPECT_EQ(snapshot().status, BlueprintTradeMountStatus::stopped);
  EXPECT_EQ(text(snapshot().chartVisualScene), std::string("{}"));
  EXPECT_FALSE(logTypes().contains(QStringLiteral("startup_chart_visual_warmup")));
  EXPECT_FALSE(manager->isRunning(QStringLiteral("m1")));
  time.advance(600'000);
  // The one execution is the warm-up itself. Ten minutes of timers add nothing, so the late answer
  // started no schedule for the stopped mount.
  EXPECT_EQ(executions(), 1u);
}

TEST_F(ManagerScenesTest, AFailedWarmUpIsLoggedAndTheMountStillRuns) {
  BlueprintTradeMount bare = paperMount();
  bare.status = BlueprintTradeMountStatus::running;
  awaitSync(store->upsert(bare));
  // Both ways to a first picture fail here: the order rows can't be read, which leads to the
  // warm-up, and the warm-up then fails on its candles. Neither may keep the mount from running.
  orderRows->fail = true;
  reopen();
  candles.failReads = true;
  awaitSync(manager->restoreRunningMounts({document}));
  EXPECT_TRUE(manager->isRunning(QStringLiteral("m1")));
  EXPECT_EQ(lines.filter(QStringLiteral("恢复蓝图挂载订单标记失败: ")).size(), 1);
  const ValueList logged = logLines();
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back().value(QStringLiteral("type")), Value(QStringLiteral("startup_chart_visual_warmup_failed")));
  EXPECT_EQ(logged.back().value(QStringLiteral("payload")).value(QStringLiteral("error")),
            Value(QStringLiteral("market data went away")));
  candles.failReads = false;
  // With candles readable again the regular timer draws the missing chart, so a failed warm-up
  // needs no retry of its own.
  time.advance(20'000);
  EXPECT_TRUE(Scenes::hasContent(snapshot().chartVisualScene));
}

TEST_F(ManagerScenesTest, ChartWindowsReadTheScenesOfRunningMounts) {
  ChartStrategySceneSource charts;
  // Set before reopen(), so that the source is in place when the manager is built again.
  chartScenes = &charts;
  reopen();
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount())));
  ASSERT_EQ(charts.tradeMounts().size(), 1u);
  const ChartStrategyMount shown = charts.tradeMounts().at(0);
  EXPECT_EQ(shown.id, QStringLiteral("m1"));
  EXPECT_EQ(shown.symbol, QStringLiteral("BTCUSDT"));
  EXPECT_EQ(shown.marketType, QStringLiteral("futures"));
  EXPECT_TRUE(shown.running);
  const ChartStrategyRuntime runtime = charts.runtimeSnapshots().current().at(QStringLiteral("m1"));
  EXPECT_TRUE(runtime.running);
  EXPECT_TRUE(runtime.chartVisualScene.sameRef(snapshot().chartVisualScene)) << "handed over, not copied";

  // A step tells the charts of its new scene once, and the mount list, whose
  // chart fields did not change, not at all.
  Lifetime watching;
  int sceneChanges = 0;
  int mountChanges = 0;
  charts.runtimeSnapshots().changes([&](const auto&) { ++sceneChanges; }, watching);
  charts.tradeMounts().changes([&](const auto&) { ++mountChanges; }, watching);
  time.advance(60'000);
  ASSERT_EQ(executions(), 2u);
  // Turns the event loop a few times, so that a second notice arriving late would be counted as
  // well.
  kw::testing::pumpEvents(5);
  EXPECT_EQ(sceneChanges, 1);
  EXPECT_EQ(mountChanges, 0);

  awaitSync(manager->stopMount(QStringLiteral("m1")));
  EXPECT_FALSE(charts.runtimeSnapshots().current().at(QStringLiteral("m1")).running);
  EXPECT_FALSE(charts.tradeMounts().at(0).running);
  watching.release();
  // `charts` is a local while the manager belongs to the fixture and would outlive it. The manager
  // goes first, so it can't reach a destroyed source.
  manager.reset();
}

// Every built-in strategy, mounted on paper, draws at its first step, saves
// the drawing with the mount and logs the step.
TEST_F(ManagerScenesTest, EveryTemplatePublishesAndLogsItsScene) {
  for (const BlueprintTemplate& entry : BlueprintTemplateLibrary::builtIns()) {
    SCOPED_TRACE(entry.id.toStdString());
    const BlueprintDocumentPtr built = entry.build();
    // The template id serves as the mount id, which keeps the snapshot, stored scene and log of
    // each template apart within one manager.
    BlueprintTradeMount mount = paperMount(entry.id);
    mount.blueprintId = built->id();
    // The helper's mount has a market type that some strategies may not support; those are mounted
    // on spot instead.
    if (!blueprintSupportsTradeMountMarket(*built, mount.marketType))
      mount.marketType = BlueprintTradeMountMarketType::spot;
    ASSERT_TRUE(awaitSync(manager->startMount(built, mount)));
    const Value drawn = snapshot(entry.id).chartVisualScene;
    EXPECT_TRUE(Scenes::hasContent(drawn));
    EXPECT_EQ(text(storedScene(entry.id)), text(drawn));
    const QStringList types = logTypes(entry.id);
    // Even a first start logs mount_stopped ahead of mount_started, and the step follows both, so
    // the whole list is compared in order.
    EXPECT_EQ(types, (QStringList{"mount_stopped", "mount_started", "execution"}));
    awaitSync(manager->stopMount(entry.id));
  }
}

}  // namespace
}  // namespace kw

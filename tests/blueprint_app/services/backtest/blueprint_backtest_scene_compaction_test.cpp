// The progress scene payloads as pure functions over pairs of scenes: what
// each change sends, and that the full payload and every patch applied at
// the receiver give the newer scene cut to the progress limits.
#include "blueprint_app/services/backtest/blueprint_backtest_scene_compaction.h"

#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "support/value_copies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace kw::test {
namespace {

using namespace backtest_scene;

Value points(int count, int lastValue = -1) {
  ValueList out;
  for (int i = 0; i < count; ++i)
    out.push_back(Value::object({{QStringLiteral("x"), i}, {QStringLiteral("y"), i == count - 1 && lastValue >= 0 ? lastValue : i}}));
  return Value(std::move(out));
}

// Points "x" = "y" = first .. first + count - 1.
Value pointsFrom(int first, int count) {
  ValueList out;
  for (int i = first; i < first + count; ++i)
    out.push_back(Value::object({{QStringLiteral("x"), i}, {QStringLiteral("y"), i}}));
  return Value(std::move(out));
}

Value node(const QString& id, Value pointList, const QString& color = QStringLiteral("#fff")) {
  return Value::object({{QStringLiteral("id"), id}, {QStringLiteral("color"), color}, {QStringLiteral("points"), std::move(pointList)}});
}

Value layer(const QString& id, ValueList nodes, const QString& label = QStringLiteral("main")) {
  return Value::object({{QStringLiteral("id"), id}, {QStringLiteral("label"), label}, {QStringLiteral("nodes"), Value(std::move(nodes))}});
}

Value scene(ValueList layers) { return Value::object({{QStringLiteral("layers"), Value(std::move(layers))}}); }

Value stateOf(const Value& s) { return Value::object({{QStringLiteral("chart.visual.scene"), s}}); }

std::string text(const Value& v) { return json::write(v).toStdString(); }

// A node of two points and the table rows `rows`.
Value stateWithRows(const ValueList& rows) {
  Value n = node("n", points(2));
  n.insert("rows", Value(ValueList(rows)));
  return stateOf(scene({layer("l", {n})}));
}

// The receiver's scene after the payloads for `before` and then `after`.
struct Sent {
  Value second;  // the payload for `after`, null when none
  Value received;
};
Sent sendPair(const Value& before, const Value& after) {
  ChartSceneProgressTracker tracker;
  Value held = Value::map();
  const auto first = buildChartSceneProgressPayload(stateOf(before), tracker);
  EXPECT_TRUE(first && first->value(QStringLiteral("mode")) == Value("full"));
  mergeReplayRuntimeStateDelta(held, Value::object({{QStringLiteral("chart.visual.scene.patch"), *first}}));
  const auto second = buildChartSceneProgressPayload(stateOf(after), tracker);
  if (second) mergeReplayRuntimeStateDelta(held, Value::object({{QStringLiteral("chart.visual.scene.patch"), *second}}));
  return {second ? *second : Value(), held.value(QStringLiteral("chart.visual.scene"))};
}

Value firstNodePatch(const Value& payload) {
  return payload.value(QStringLiteral("layers")).at(0).value(QStringLiteral("nodes")).at(0);
}

struct PairCase {
  const char* name;
  std::function<Value()> before;
  std::function<Value()> after;
  const char* mode;  // "full", "patch" or "" for nothing sent
  std::function<void(const Value& payload)> check;
};
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

const PairCase kPairCases[] = {
    {"Unchanged",
     [] { return scene({layer("l", {node("n", points(3))})}); },
     [] { return scene({layer("l", {node("n", points(3))})}); },
     "",
     {}},
    {"PointsGrewPastTheCap", [] { return scene({layer("l", {node("n", points(1000))})}); },
     [] { return scene({layer("l", {node("n", points(1003))})}); }, "patch",
     [](const Value& p) {
       const Value n = firstNodePatch(p);
       EXPECT_EQ(n.value("points").size(), 3);
       EXPECT_EQ(n.value("points").at(0).value("x"), Value(1000));
       EXPECT_EQ(n.value("__listLimits"), Value::object({{"points", 960}}));
       EXPECT_FALSE(n.contains("replace"));
       EXPECT_FALSE(n.contains("color"));  // the receiver holds the unchanged meta
     }},
    {"CappedPointsMovedOnWithTheLastRedrawn", [] { return scene({layer("l", {node("n", points(6000))})}); },
     [] {
       Value s = scene({layer("l", {node("n", pointsFrom(3, 6000))})});
       s.member("layers").element(0).member("nodes").element(0).member("points").element(5996).insert("y", -1);
       return s;
     },
     "patch",
     [](const Value& p) {
       const Value n = firstNodePatch(p);
       EXPECT_EQ(n.value("__replaceLists"), Value(ValueList{Value("points")}));
       EXPECT_EQ(n.value("points").size(), 960);
     }},
    {"ShortPointsMovedOn", [] { return scene({layer("l", {node("n", points(5))})}); },
     [] { return scene({layer("l", {node("n", pointsFrom(2, 5))})}); }, "patch",
     [](const Value& p) { EXPECT_EQ(firstNodePatch(p).value("__replaceLists"), Value(ValueList{Value("points")})); }},
    {"LastPointChanged", [] { return scene({layer("l", {node("n", points(5))})}); },
     [] { return scene({layer("l", {node("n", points(5, 99))})}); }, "patch",
     [](const Value& p) {
       const Value n = firstNodePatch(p);
       EXPECT_EQ(n.value("__replaceLists"), Value(ValueList{Value("points")}));
       EXPECT_EQ(n.value("points").size(), 5);
     }},
    {"PointsShrank", [] { return scene({layer("l", {node("n", points(1200))})}); },
     [] { return scene({layer("l", {node("n", points(1000))})}); }, "patch",
     [](const Value& p) {
       const Value n = firstNodePatch(p);
       EXPECT_EQ(n.value("__replaceLists"), Value(ValueList{Value("points")}));
       EXPECT_EQ(n.value("points").size(), 960);
     }},
    {"WholeListChanged",
     [] {
       Value s = scene({layer("l", {node("n", points(2))})});
       s.member("layers").element(0).member("nodes").element(0).insert("levels",
                                                                       Value(ValueList{Value::object({{"y", 1}})}));
       return s;
     },
     [] {
       Value s = scene({layer("l", {node("n", points(2))})});
       s.member("layers").element(0).member("nodes").element(0).insert("levels",
                                                                       Value(ValueList{Value::object({{"y", 2}})}));
       return s;
     },
     "patch",
     [](const Value& p) {
       // The list alone replaces the receiver's, the header stays there.
       const Value n = firstNodePatch(p);
       EXPECT_FALSE(n.contains("replace"));
       EXPECT_FALSE(n.contains("color"));
       EXPECT_EQ(n.value("__replaceLists"), Value(ValueList{Value("levels")}));
       EXPECT_EQ(n.value("levels"), Value(ValueList{Value::object({{"y", 2}})}));
     }},
    {"NodeColourChanged", [] { return scene({layer("l", {node("n", points(1000))})}); },
     [] { return scene({layer("l", {node("n", points(1000), "#000")})}); }, "patch",
     [](const Value& p) {
       const Value n = firstNodePatch(p);
       EXPECT_EQ(n.value("replace"), Value(true));
       EXPECT_EQ(n.value("points").size(), 960);
     }},
    // A header with the same keys in the same order travels alone: the
    // receiver writes each key in its place.
    {"LayerLabelChanged", [] { return scene({layer("l", {node("n", points(2))})}); },
     [] { return scene({layer("l", {node("n", points(2))}, "other")}); }, "patch",
     [](const Value& p) {
       const Value l = p.value("layers").at(0);
       EXPECT_FALSE(l.contains("replace"));
       EXPECT_EQ(l.value("label"), Value("other"));
       EXPECT_EQ(l.value("nodes"), Value::list());
     }},
    {"LayerLabelChangedWithANodeWritten",
     [] {
       return scene({layer("l", {node("n", points(1200)), node("m", points(2))})});
     },
     [] {
       return scene({layer("l", {node("n", points(1201)), node("m", points(2))}, "other")});
     },
     "patch",
     [](const Value& p) {
       const Value l = p.value("layers").at(0);
       EXPECT_FALSE(l.contains("replace"));
       EXPECT_EQ(l.value("label"), Value("other"));
       ASSERT_EQ(l.value("nodes").size(), 1);
       EXPECT_EQ(firstNodePatch(p).value("id"), Value("n"));
       EXPECT_EQ(firstNodePatch(p).value("points").size(), 1);
     }},
    // Keys added, dropped or reordered, or one the patch reads as its own,
    // send the layer whole.
    {"LayerKeyAdded", [] { return scene({layer("l", {node("n", points(2))})}); },
     [] {
       Value s = scene({layer("l", {node("n", points(2))})});
       s.member("layers").element(0).insert("zIndex", 5);
       return s;
     },
     "patch", [](const Value& p) { EXPECT_EQ(p.value("layers").at(0).value("replace"), Value(true)); }},
    {"LayerKeyDropped", [] { return scene({layer("l", {node("n", points(2))})}); },
     [] {
       return scene({Value::object({{"id", "l"}, {"nodes", Value(ValueList{node("n", points(2))})}})});
     },
     "patch", [](const Value& p) { EXPECT_EQ(p.value("layers").at(0).value("replace"), Value(true)); }},
    {"LayerKeysReordered",
     [] {
       return scene({Value::object({{"id", "l"}, {"label", "a"}, {"zIndex", 1}, {"nodes", Value::list()}})});
     },
     [] {
       return scene({Value::object({{"id", "l"}, {"zIndex", 2}, {"label", "a"}, {"nodes", Value::list()}})});
     },
     "patch", [](const Value& p) { EXPECT_EQ(p.value("layers").at(0).value("replace"), Value(true)); }},
    {"LayerHeaderWithAReplaceKeyChanged",
     [] {
       return scene({Value::object({{"id", "l"}, {"replace", false}, {"label", "a"}, {"nodes", Value::list()}})});
     },
     [] {
       return scene({Value::object({{"id", "l"}, {"replace", false}, {"label", "b"}, {"nodes", Value::list()}})});
     },
     "patch", [](const Value& p) { EXPECT_EQ(p.value("layers").at(0).value("replace"), Value(true)); }},
    {"NodeAdded", [] { return scene({layer("l", {node("n", points(2))})}); },
     [] {
       return scene({layer("l", {node("n", points(2)), node("m", points(1))})});
     },
     "patch", [](const Value& p) { EXPECT_EQ(firstNodePatch(p).value("id"), Value("m")); }},
    {"NodeRemoved",
     [] {
       return scene({layer("l", {node("n", points(2)), node("m", points(1))})});
     },
     [] { return scene({layer("l", {node("m", points(1))})}); },
     "full",
     {}},
    {"LayerRemoved",
     [] {
       return scene({layer("a", {node("n", points(2))}), layer("b", {})});
     },
     [] { return scene({layer("b", {})}); },
     "full",
     {}},
    {"NodeInsertedBeforeAnother",
     [] { return scene({layer("l", {node("n", points(2))})}); },
     [] {
       return scene({layer("l", {node("m", points(1)), node("n", points(2))})});
     },
     "full",
     {}},
    // Each layer tracks its own nodes: a node id that would spell the same
    // as another layer's with the layer ids joined is not that node.
    {"NodeIdsThatReadAlikeWithTheirLayersStayApart",
     [] {
       return scene({layer("a::b", {node("c", points(2))}), layer("a", {node("b::c", points(3), "#000")})});
     },
     [] {
       return scene({layer("a::b", {node("c", points(2))}), layer("a", {node("b::c", points(3), "#000")})});
     },
     "",
     {}},
    {"ListKeyNoLongerAList", [] { return scene({layer("l", {node("n", points(2))})}); },
     [] { return scene({layer("l", {node("n", Value("broken"))})}); }, "patch",
     [](const Value& p) {
       const Value n = firstNodePatch(p);
       EXPECT_EQ(n.value("replace"), Value(true));
       EXPECT_FALSE(n.contains("points"));
     }},
};

class SceneCompactionPairTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(SceneCompactionPairTest, SendsTheChangeAndTheReceiverHoldsTheCompactedScene) {
  const PairCase& c = GetParam();
  const Value after = c.after();
  const Sent sent = sendPair(c.before(), after);
  EXPECT_EQ(sent.second.isNull() ? std::string() : sent.second.value("mode").toString().toStdString(),
            std::string(c.mode));
  if (c.check && !sent.second.isNull()) c.check(sent.second);
  EXPECT_EQ(text(sent.received), text(compactChartSceneForProgress(after)));
}

INSTANTIATE_TEST_SUITE_P(Pairs, SceneCompactionPairTest, ::testing::ValuesIn(kPairCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plot at its cap moves on by dropping its oldest points: each message
// carries only the new points, and the receiver, capping after appending,
// holds the compacted scene all along.
TEST(SceneCompactionTest, ACappedListThatMovesOnSendsOnlyItsNewItems) {
  ChartSceneProgressTracker tracker;
  Value held = Value::map();
  const auto send = [&](const Value& s) {
    const auto payload = buildChartSceneProgressPayload(stateOf(s), tracker);
    if (payload)
      mergeReplayRuntimeStateDelta(held, Value::object({{QStringLiteral("chart.visual.scene.patch"), *payload}}));
    EXPECT_EQ(text(held.value(QStringLiteral("chart.visual.scene"))), text(compactChartSceneForProgress(s)));
    return payload ? *payload : Value();
  };
  send(scene({layer("l", {node("n", points(5990))})}));
  send(scene({layer("l", {node("n", points(6000))})}));
  for (int first = 3; first <= 60; first += 3) {
    const Value n = firstNodePatch(send(scene({layer("l", {node("n", pointsFrom(first, 6000))})})));
    EXPECT_EQ(n.value("points").size(), 3) << first;
    EXPECT_EQ(n.value("points").at(0).value("x"), Value(5997 + first)) << first;
    EXPECT_FALSE(n.contains("__replaceLists")) << first;
  }
}

// A tracker and the scene its receiver holds: each send passes the state's
// payload on and checks that the receiver holds the compacted scene.
// The list under `key` of the first layer's node at `at`, to write in place.
ValueList& nodeList(Value& state, size_t at, const QString& key) {
  return state.member("chart.visual.scene")
      .member("layers")
      .element(0)
      .member("nodes")
      .element(at)
      .member(key)
      .mutableList();
}

struct TrackedReceiver {
  ChartSceneProgressTracker tracker;
  Value held = Value::map();
  Value send(const Value& state) {
    const auto payload = buildChartSceneProgressPayload(state, tracker);
    if (payload)
      mergeReplayRuntimeStateDelta(held, Value::object({{QStringLiteral("chart.visual.scene.patch"), *payload}}));
    EXPECT_EQ(text(held.value(QStringLiteral("chart.visual.scene"))),
              text(compactChartSceneForProgress(state.value(QStringLiteral("chart.visual.scene")))));
    return payload ? *payload : Value();
  }
};

// Sends `states` in turn to `kept`, each patch against the one a fresh
// tracker sends for the same two scenes (`what` tells the scene of an
// index); the patches, the first scene's included.
std::vector<Value> sendEachAgainstAFreshTracker(TrackedReceiver& kept, const std::vector<Value>& states,
                                                const std::function<std::string(size_t)>& what) {
  std::vector<Value> patches{kept.send(states.at(0))};
  for (size_t i = 1; i < states.size(); ++i) {
    patches.push_back(kept.send(states[i]));
    TrackedReceiver fresh;
    fresh.send(states[i - 1]);
    EXPECT_EQ(text(patches.back()), text(fresh.send(states[i]))) << what(i);
  }
  return patches;
}

// The limits a node's patches carry are kept beside its track while its
// append lists stay the same: after a list is added or dropped each patch
// still equals the one a fresh tracker sends for the same two scenes.
TEST(SceneCompactionTest, AKeptNodePatchEqualsAFreshOneAsItsListsComeAndGo) {
  const auto stateWith = [](int pointCount, int itemCount, const QString& color) {
    Value n = node("n", points(pointCount), color);
    if (itemCount >= 0) n.insert("items", points(itemCount));
    return stateOf(scene({layer("l", {n})}));
  };
  const Value states[] = {stateWith(3, -1, "#fff"), stateWith(4, -1, "#fff"), stateWith(5, 2, "#fff"),
                          stateWith(6, 3, "#fff"),  stateWith(7, -1, "#fff"), stateWith(8, -1, "#000"),
                          stateWith(9, 1, "#000")};
  TrackedReceiver kept;
  kept.send(states[0]);
  for (size_t i = 1; i < std::size(states); ++i) {
    const Value patch = kept.send(states[i]);
    TrackedReceiver fresh;
    fresh.send(states[i - 1]);
    EXPECT_EQ(text(patch), text(fresh.send(states[i]))) << "scene " << i;
  }
  const Value lastPatch = firstNodePatch(kept.send(stateWith(10, 2, "#000")));
  EXPECT_EQ(lastPatch.value("__listLimits"), Value::object({{"points", 960}, {"items", 360}}));
  EXPECT_FALSE(lastPatch.contains("color"));
}

// A patch that sends a node's id alone is a copy of the keys its last one
// gave when it gives the same ones: as the lists it sends, those it
// replaces and its limits come and go (a node patched whole in between
// included), each patch equals the one a fresh tracker sends for the same
// two scenes.
TEST(SceneCompactionTest, AnIdOnlyPatchEqualsAFreshOneAsItsKeysChange) {
  struct Step {
    const char* what;
    int points;  // -1 for none
    int level;
    bool items;  // an empty append list, sent once, then carried in the limits
    const char* color;
  };
  const Step steps[] = {
      {"start", 3, 1, false, "#fff"},
      {"points grew", 4, 1, false, "#fff"},
      {"points grew again", 5, 1, false, "#fff"},
      {"points grew, levels replaced", 6, 2, false, "#fff"},
      {"points grew", 7, 2, false, "#fff"},
      {"levels replaced alone", 7, 3, false, "#fff"},
      {"levels replaced alone again", 7, 4, false, "#fff"},
      {"points shrank, levels replaced", 5, 5, false, "#fff"},
      {"points shrank", 4, 5, false, "#fff"},
      {"points grew", 5, 5, false, "#fff"},
      {"no append list, levels replaced", -1, 6, false, "#fff"},
      {"levels replaced alone", -1, 7, false, "#fff"},
      {"colour and an append list added", -1, 7, true, "#000"},
      {"levels replaced beside limits", -1, 8, true, "#000"},
  };
  const auto stateOfStep = [](const Step& step) {
    Value n = Value::object({{"id", "n"}, {"color", step.color}});
    if (step.points >= 0) n.insert("points", points(step.points));
    n.insert("levels", Value(ValueList{Value::object({{"y", step.level}})}));
    if (step.items) n.insert("items", Value::list());
    return stateOf(scene({layer("l", {n})}));
  };
  TrackedReceiver kept;
  kept.send(stateOfStep(steps[0]));
  for (size_t i = 1; i < std::size(steps); ++i) {
    const Value patch = kept.send(stateOfStep(steps[i]));
    TrackedReceiver fresh;
    fresh.send(stateOfStep(steps[i - 1]));
    EXPECT_EQ(text(patch), text(fresh.send(stateOfStep(steps[i])))) << steps[i].what;
    EXPECT_FALSE(patch.isNull()) << steps[i].what;
  }
}

// The limits a patch carries are those of its node's own append lists, and
// an id-only patch carries the node's id wherever the node holds it: as
// nodes of different lists (a whole list alone among them) and ids first,
// later or not texts grow together, each patch equals the one a fresh
// tracker sends for the same two scenes, and each node's limits name its
// own lists.
TEST(SceneCompactionTest, EachNodesPatchCarriesItsOwnLimitsAndId) {
  struct Kind {
    const char* what;
    Value id;
    bool idFirst;
    std::vector<const char*> lists;
    Value limits;  // null for none
  };
  const Kind kinds[] = {
      {"points", "p", true, {"points"}, Value::object({{"points", 960}})},
      {"points and items, id last", "pi", false, {"points", "items"}, Value::object({{"points", 960}, {"items", 360}})},
      {"spans and bars", "sb", true, {"bars", "spans"}, Value::object({{"spans", 320}, {"bars", 320}})},
      {"a whole list alone, id second", "r", false, {"rows"}, Value()},
      {"items beside a whole list, a number id", 7, true, {"levels", "items"}, Value::object({{"items", 360}})},
  };
  const auto stateAt = [&](int grown) {
    ValueList nodes;
    for (const Kind& kind : kinds) {
      Value n = Value::map();
      if (kind.idFirst) n.insert("id", kind.id);
      n.insert("color", "#fff");
      if (!kind.idFirst) n.insert("id", kind.id);
      for (const char* key : kind.lists) n.insert(key, points(3 + grown, listLimit(key) > 0 ? -1 : grown));
      nodes.push_back(std::move(n));
    }
    return stateOf(scene({layer("l", std::move(nodes))}));
  };
  TrackedReceiver kept;
  kept.send(stateAt(0));
  for (int grown = 1; grown <= 3; ++grown) {
    const Value patch = kept.send(stateAt(grown));
    TrackedReceiver fresh;
    fresh.send(stateAt(grown - 1));
    EXPECT_EQ(text(patch), text(fresh.send(stateAt(grown)))) << grown;
    const Value nodes = patch.value("layers").at(0).value("nodes");
    ASSERT_EQ(nodes.size(), static_cast<qsizetype>(std::size(kinds))) << grown;
    for (size_t k = 0; k < std::size(kinds); ++k) {
      const Value n = nodes.at(static_cast<qsizetype>(k));
      EXPECT_EQ(n.value("id"), kinds[k].id) << kinds[k].what;
      EXPECT_EQ(n.value("__listLimits"), kinds[k].limits) << kinds[k].what;
      EXPECT_FALSE(n.contains("color")) << kinds[k].what;
    }
  }
}

// A node's meta and a layer's header are digested again only when an entry
// differs from the one last digested (kept while all are scalars): every
// change a text would show, and those it would not, gives the patch a
// fresh tracker sends for the same two scenes, and equal entries made anew
// send nothing of the meta.
TEST(SceneCompactionTest, AKeptMetaOrHeaderPatchEqualsAFreshOneAsItsEntriesChange) {
  using Entries = std::vector<std::pair<const char*, Value>>;
  const double nan = std::nan("");
  // Keys made anew for every scene, or one text per key shared by them all
  // (as the chart writers' keys are): a key met as the very text seen at its
  // place is taken for that meta key without a second look.
  bool sharedKeys = false;
  std::map<std::string, QString> shared;
  const auto keyText = [&](const char* key) {
    if (!sharedKeys) return QString::fromUtf8(key);
    return shared.try_emplace(key, QString::fromUtf8(key)).first->second;
  };
  const auto stateWith = [&](int pointCount, const Entries& meta, const Entries& header) {
    Value n = node("n", points(pointCount));
    for (const auto& [key, value] : meta) n.insert(keyText(key), value);
    Value l = layer("l", {n, node("m", points(2))});
    for (const auto& [key, value] : header) l.insert(keyText(key), value);
    return stateOf(scene({l}));
  };
  const Entries none;
  const Entries steps[][2] = {
      {{{"width", Value(1)}}, none},
      {{{"width", Value(1)}}, none},                   // the same again
      {{{"width", Value(QString::number(1))}}, none},  // a text of the number
      {{{"width", Value(1.0)}}, none},                 // an integer turned real
      {{{"width", Value(0.0)}}, none},
      {{{"width", Value(-0.0)}}, none},  // prints apart
      {{{"width", Value(nan)}}, none},
      {{{"width", Value()}}, none},                                            // prints alike
      {{{"width", Value()}, {"dash", Value(true)}}, none},                     // an entry added
      {{{"dash", Value(true)}, {"width", Value()}}, none},                     // reordered
      {{{"dash", Value(false)}}, none},                                        // one dropped
      {{{"dash", Value(false)}, {"style", Value::object({{"w", 1}})}}, none},  // a container: not kept
      {{{"dash", Value(false)}, {"style", Value::object({{"w", 1}})}}, none},
      {{{"dash", Value(false)}, {"style", Value::object({{"w", 2}})}}, none},
      {{{"dash", Value(false)}}, none},
      {{{"dash", Value(false)}}, {{"zIndex", Value(3)}}},  // a header key added
      {{{"dash", Value(false)}}, {{"zIndex", Value(3)}}},
      {{{"dash", Value(false)}}, {{"zIndex", Value(3.0)}}},
      {{{"dash", Value(false)}}, {{"zIndex", Value(3.0)}, {"label", Value("other")}}},
      {{{"dash", Value(false)}}, {{"zIndex", Value(3.0)}, {"meta", Value(ValueList{Value(1)})}}},
      {{{"dash", Value(false)}}, {{"zIndex", Value(3.0)}, {"meta", Value(ValueList{Value(1)})}}},
      {{{"dash", Value(false)}}, {{"zIndex", Value(3.0)}}},
      {{{"dash", Value(false)}}, {{"replace", Value(true)}}},  // never patched alone
      {{{"dash", Value(false)}}, {{"replace", Value(true)}}},
      {{{"dash", Value(false)}}, none},
  };
  for (const bool share : {false, true}) {
    sharedKeys = share;
    std::vector<Value> states;
    for (size_t i = 0; i < std::size(steps); ++i)
      states.push_back(stateWith(static_cast<int>(i) + 3, steps[i][0], steps[i][1]));
    TrackedReceiver kept;
    sendEachAgainstAFreshTracker(
        kept, states, [&](size_t i) { return "scene " + std::to_string(i) + (share ? " with shared keys" : ""); });
    // Equal texts made anew: only the new point travels.
    const Value again =
        firstNodePatch(kept.send(stateWith(static_cast<int>(std::size(steps)) + 3, {{"dash", Value(false)}}, none)));
    EXPECT_FALSE(again.contains("replace"));
    EXPECT_FALSE(again.contains("dash"));
    EXPECT_EQ(again.value("points").size(), 1);
  }
}

// A meta or header entry is taken for the one kept, without comparing it
// with that entry, when its record says so: the key's characters and a
// text's at the same place with the same length, the same kind, the same
// bits. Values of other kinds with the same bits, texts and keys sharing
// their characters' place at another length each give the patch a fresh
// tracker sends for the same two scenes; the same record again, or the same
// text spelled anew, sends only the new point.
TEST(SceneCompactionTest, AnEntryTakenByItsRecordIsTheSameToTheBit) {
  const auto raw = [](const char16_t* chars, qsizetype size) {
    return QString::fromRawData(reinterpret_cast<const QChar*>(chars), size);
  };
  static const char16_t kText[] = u"abcde";
  static const char16_t kKey[] = u"widths";
  const QString width = raw(kKey, 5);
  struct Step {
    const char* what;
    QString key;
    Value value;
    bool same;  // the entry as kept: the node sends its new point alone
  };
  const Step steps[] = {
      {"null", width, Value(), false},
      {"false, no bit set as for null", width, Value(false), false},
      {"0", width, Value(0), false},
      {"0.0", width, Value(0.0), false},
      {"the empty text", width, Value(QString()), false},
      {"three characters", width, Value(raw(kText, 3)), false},
      {"five at the same place", width, Value(raw(kText, 5)), false},
      {"the same five again", width, Value(raw(kText, 5)), true},
      {"the same five spelled anew", width, Value(QStringLiteral("abcde")), true},
      {"true", width, Value(true), false},
      {"1, the bits of true", width, Value(1), false},
      {"an integer of a real's bits", width, Value(std::bit_cast<qint64>(2.5)), false},
      {"that real", width, Value(2.5), false},
      {"a longer key at the same place", raw(kKey, 6), Value(2.5), false},
      {"the shorter key again", width, Value(2.5), false},
      {"the same again", width, Value(2.5), true},
  };
  std::vector<Value> states;
  for (size_t i = 0; i < std::size(steps); ++i) {
    Value n = node("n", points(static_cast<int>(i) + 3));
    n.insert(steps[i].key, steps[i].value);
    Value l = layer("l", {n, node("m", points(2))});
    // The header keeps its key: one changed sends the layer whole, which
    // would hide what the node's read made of its own.
    l.insert(width, steps[i].value);
    states.push_back(stateOf(scene({l})));
  }
  TrackedReceiver kept;
  const std::vector<Value> patches =
      sendEachAgainstAFreshTracker(kept, states, [&](size_t i) { return std::string(steps[i].what); });
  for (size_t i = 1; i < states.size(); ++i) {
    if (!steps[i].same) continue;
    const Value& patch = patches[i];
    const Value sentLayer = patch.value("layers").at(0);
    const Value sentNode = firstNodePatch(patch);
    EXPECT_FALSE(sentLayer.contains(width)) << steps[i].what;
    EXPECT_FALSE(sentNode.contains(steps[i].key)) << steps[i].what;
    EXPECT_FALSE(sentNode.contains("replace")) << steps[i].what;
    EXPECT_EQ(sentNode.value("points").size(), 1) << steps[i].what;
  }
}

// An append list is known by its length and its last item, held as it is
// under copy-on-write and digested only when another item meets it: the
// very item, an equal one made anew, one printing otherwise at the same
// length, a grown list, an emptied one; each patch equals a fresh tracker's.
TEST(SceneCompactionTest, AKeptLastItemPatchEqualsAFreshOneAsTheListChanges) {
  const double nan = std::nan("");
  const Value shared = Value::object({{"x", 1}, {"y", 2}});
  const auto stateWith = [](ValueList items, int pointCount) {
    Value n = node("n", points(pointCount));
    n.insert("items", Value(std::move(items)));
    return stateOf(scene({layer("l", {n})}));
  };
  const auto item = [](Value y) { return Value::object({{"x", 1}, {"y", std::move(y)}}); };
  // Each scene and whether its patch carries the items.
  const std::pair<Value, bool> states[] = {
      {stateWith({shared}, 3), true},
      {stateWith({shared}, 4), false},           // the very item
      {stateWith({item(Value(2))}, 5), false},   // an equal one made anew
      {stateWith({item(Value(2.0))}, 6), true},  // prints otherwise
      {stateWith({item(Value(nan))}, 7), true},
      {stateWith({item(Value())}, 8), false},         // prints alike
      {stateWith({item(Value()), shared}, 9), true},  // grown
      {stateWith({item(Value()), shared}, 10), false},
      {stateWith({item(Value()), item(Value(2))}, 11), false},
      {stateWith({item(Value()), item(Value(3))}, 12), true},
      {stateWith({}, 13), true},
      {stateWith({}, 14), false},
      {stateWith({shared}, 15), true},
      {stateWith({shared, shared}, 16), true},  // grown, the same item last
      {stateWith({shared}, 17), true},          // shrunk, the same item last
  };
  TrackedReceiver kept;
  kept.send(states[0].first);
  for (size_t i = 1; i < std::size(states); ++i) {
    const Value patch = kept.send(states[i].first);
    EXPECT_EQ(firstNodePatch(patch).contains("items"), states[i].second) << "scene " << i;
    TrackedReceiver fresh;
    fresh.send(states[i - 1].first);
    EXPECT_EQ(text(patch), text(fresh.send(states[i].first))) << "scene " << i;
  }
}

// A whole list is read beside the items it was last read with: it is sent
// exactly when it prints otherwise than they did (a NaN and a null, a
// series and the list of its numbers, a secret and its stars print alike),
// and each patch equals a fresh tracker's for the same two scenes.
TEST(SceneCompactionTest, AWholeListIsSentExactlyWhenItPrintsOtherwise) {
  const Value kept = Value::object({{"x", 0}, {"y", 0}});
  const auto row = [](Value y) { return Value::object({{"x", 1}, {"y", std::move(y)}}); };
  const auto series = [] {
    RealSeries values;
    values.push_back(1.5);
    values.push_back(2.5);
    return Value(std::move(values));
  };
  const ValueList rowLists[] = {
      {kept, row(2)},
      {kept, row(2)},  // the same items in a new list
      {kept, row(std::nan(""))},
      {kept, row(Value())},
      {kept, row(series())},
      {kept, row(Value(ValueList{Value(1.5), Value(2.5)}))},
      {kept, row(Value::secret("k"))},
      {kept, row(Value("***"))},
      {kept, row(5)},
      {kept, row(5.0)},
      {kept, row(-0.0)},
      {kept, row(0.0)},
      {kept, row(0.0), row(3)},
      {kept, row(0.0), Value::object({{"y", 3}, {"x", 1}})},
      {row(0.0), Value::object({{"y", 3}, {"x", 1}})},
      {row(0.0), Value::object({{"y", 3}, {"x", 1}})},
  };
  TrackedReceiver receiver;
  receiver.send(stateWithRows(rowLists[0]));
  for (size_t i = 1; i < std::size(rowLists); ++i) {
    const Value patch = receiver.send(stateWithRows(rowLists[i]));
    const bool printsOtherwise = text(Value(ValueList(rowLists[i]))) != text(Value(ValueList(rowLists[i - 1])));
    EXPECT_EQ(!patch.isNull() && firstNodePatch(patch).contains("rows"), printsOtherwise) << "rows " << i;
    TrackedReceiver fresh;
    fresh.send(stateWithRows(rowLists[i - 1]));
    EXPECT_EQ(text(patch), text(fresh.send(stateWithRows(rowLists[i])))) << "rows " << i;
  }
}

// A whole list (table rows) is read item by item only when it may have
// changed: under copy-on-write an untouched list is the container seen
// last time; a write through the state, or an equal list built anew, is
// still read, and only a real change is sent.
TEST(SceneCompactionTest, AWholeListIsReadAgainOnlyWhenItMayHaveChanged) {
  const bool identity = detail::copiesOnWrite();
  Value state = stateOf(scene({layer("l", {node("n", points(3))})}));
  TrackedReceiver receiver;
  const ChartSceneProgressTracker& tracker = receiver.tracker;
  const auto send = [&] { return receiver.send(state); };
  const auto rows = [&]() -> Value& {
    return state.member("chart.visual.scene").member("layers").element(0).member("nodes").element(0).member("rows");
  };
  rows() = points(4);
  EXPECT_EQ(send().value("mode"), Value("full"));
  EXPECT_EQ(tracker.wholeListsDigested(), 1);

  EXPECT_TRUE(send().isNull());  // nothing changed
  EXPECT_EQ(tracker.wholeListsDigested(), identity ? 1 : 2);

  rows().element(1).insert("y", 40);  // written in place through the state
  EXPECT_EQ(firstNodePatch(send()).value("__replaceLists"), Value(ValueList{Value("rows")}));
  EXPECT_EQ(tracker.wholeListsDigested(), identity ? 2 : 3);

  rows() = Value(ValueList(rows().asList()));  // equal items in a new container: read, nothing sent
  EXPECT_TRUE(send().isNull());
  EXPECT_EQ(tracker.wholeListsDigested(), identity ? 3 : 4);
  EXPECT_TRUE(send().isNull());
  EXPECT_EQ(tracker.wholeListsDigested(), identity ? 3 : 5);
}

// The tracker holds a whole list only while it reads as before: once it
// changed, the scene's next writes go into the same container, and each
// patch still equals the one a fresh tracker sends for the same two scenes,
// whether the list was rewritten in place, held again or made anew.
TEST(SceneCompactionTest, AWholeListLetGoOnceChangedStillSendsWhatAFreshTrackerSends) {
  const bool identity = detail::copiesOnWrite();
  Value state = stateOf(scene({layer("l", {node("n", points(3))})}));
  const auto rows = [&]() -> Value& {
    return state.member("chart.visual.scene").member("layers").element(0).member("nodes").element(0).member("rows");
  };
  rows() = points(4);
  struct Step {
    const char* what;
    std::function<void()> edit;
    bool sent;     // the list goes, replacing the receiver's
    bool inPlace;  // under copy-on-write, the scene's write keeps the container
  };
  const Step steps[] = {
      {"changed while held", [&] { rows().element(1).insert("y", 40); }, true, false},
      {"changed after a change", [&] { rows().element(1).insert("y", 41); }, true, true},
      {"the same again", [] {}, false, true},
      {"still the same", [] {}, false, true},
      {"changed after it was held again", [&] { rows().element(0).insert("y", 7); }, true, false},
      {"the old values back in place", [&] { rows().element(0).insert("y", 0); }, true, true},
      {"equal items made anew", [&] { rows() = Value(ValueList(rows().asList())); }, false, false},
      {"grown once held again", [&] { rows().append(points(1)); }, true, false},
      {"shrunk in place", [&] { rows().mutableList().pop_back(); }, true, true},
  };
  TrackedReceiver kept;
  kept.send(state);
  for (const Step& step : steps) {
    const ValueList* list = &rows().asList();
    // Read back from its text: a copy would share the list and make the
    // write copy it.
    const Value before = json::parse(json::write(state)).value;
    step.edit();
    if (identity) {
      EXPECT_EQ(&rows().asList() == list, step.inPlace) << step.what;
    }
    const Value patch = kept.send(state);
    EXPECT_EQ(!patch.isNull() && firstNodePatch(patch).contains("rows"), step.sent) << step.what;
    if (step.sent) {
      // Alone unless it holds an item other than a map (the list grown
      // with a list), which sends its node whole.
      const ValueList& items = rows().asList();
      const bool maps = std::all_of(items.begin(), items.end(), [](const Value& item) { return item.isMap(); });
      EXPECT_EQ(firstNodePatch(patch).contains("replace"), !maps) << step.what;
    }
    TrackedReceiver fresh;
    fresh.send(before);
    EXPECT_EQ(text(patch), text(fresh.send(state))) << step.what;
  }
}

// A whole list found changed is held as the tracker's own list, brought up
// to the scene's items in place: along items kept, rewritten, added and
// dropped (numbers that compare equal but print otherwise among them), each
// patch equals the one a fresh tracker sends for the same two scenes, and a
// patch still held from before stays as it was sent.
TEST(SceneCompactionTest, AWholeListHeldAlongItsChangesSendsWhatAFreshTrackerSends) {
  const Value a = Value::object({{"x", 1}});
  const Value b = Value::object({{"x", 2}});
  const Value c = Value::object({{"x", 3}});
  const ValueList lists[] = {
      {a, b, c},                          // the first
      {a, Value::object({{"x", 5}}), c},  // one rewritten
      {a, b, c, b},                       // one back, one added
      {a, c},                             // shrunk
      {Value(0.0), a},                    // a number first
      {Value(-0.0), a},                   // equal to 0.0, printed otherwise
      {Value(-0.0), a},                   // the same again
      {Value(0.0), a, c},                 // back, and grown
      {c, a, b},                          // moved round
      {c, a, b},                          // the same again
  };
  TrackedReceiver kept;
  kept.send(stateWithRows(lists[0]));
  Value before;  // the last patch, kept on every other step
  std::string beforeText = text(before);
  for (size_t i = 1; i < std::size(lists); ++i) {
    const Value patch = kept.send(stateWithRows(lists[i]));
    EXPECT_EQ(text(before), beforeText) << "rows " << i;
    TrackedReceiver fresh;
    fresh.send(stateWithRows(lists[i - 1]));
    EXPECT_EQ(text(patch), text(fresh.send(stateWithRows(lists[i])))) << "rows " << i;
    before = i % 2 ? patch : Value();
    beforeText = text(before);
  }
}

// A node that a patch found unchanged is, under copy-on-write, not read
// again while the scene holds the same map; a write into it through the
// state still reaches the receiver.
TEST(SceneCompactionTest, AQuietNodeIsReadAgainOnlyOnceItIsWritten) {
  const bool identity = detail::copiesOnWrite();
  Value state = stateOf(scene({layer("l", {node("moving", points(3)), node("quiet", points(2))})}));
  TrackedReceiver receiver;
  const ChartSceneProgressTracker& tracker = receiver.tracker;
  const auto nodeAt = [&](int i) -> Value& {
    return state.member("chart.visual.scene").member("layers").element(0).member("nodes").element(i);
  };
  const auto send = [&] {
    nodeAt(0).member("points").mutableList().push_back(Value::object({{"x", 100}, {"y", 100}}));
    return receiver.send(state);
  };
  send();  // the full scene
  EXPECT_EQ(tracker.nodesRead(), 0);
  send();  // both read, the quiet one found unchanged
  EXPECT_EQ(tracker.nodesRead(), 2);
  const Value patch = send();
  EXPECT_EQ(patch.value("layers").at(0).value("nodes").size(), 1);
  EXPECT_EQ(tracker.nodesRead(), identity ? 3 : 4);

  nodeAt(1).insert("color", "#000");
  const Value written = send();
  EXPECT_EQ(written.value("layers").at(0).value("nodes").size(), 2);
  EXPECT_EQ(written.value("layers").at(0).value("nodes").at(1).value("color"), Value("#000"));
  EXPECT_EQ(tracker.nodesRead(), identity ? 5 : 6);
}

// A capped plot carried in the state as the engine carries it: its points
// stay the containers sent (matched by identity under copy-on-write) until
// one is written. A point rewritten with what it held still matches; one
// rewritten with another value resends the list.
TEST(SceneCompactionTest, ACarriedCappedListMatchesItsSentItemsUntilOneChanges) {
  Value state = stateOf(scene({layer("l", {node("n", points(5990))})}));
  TrackedReceiver receiver;
  const auto pointsHeld = [&]() -> ValueList& { return nodeList(state, 0, "points"); };
  int next = 5990;
  const auto moveOn = [&](int count) {
    ValueList& list = pointsHeld();
    if (list.size() == 6000) list.dropHead(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i, ++next) list.push_back(Value::object({{"x", next}, {"y", next}}));
    return firstNodePatch(receiver.send(state));
  };
  receiver.send(state);                              // the full scene
  EXPECT_EQ(moveOn(10).value("points").size(), 10);  // grown to the cap
  for (int round = 0; round < 4; ++round) {
    const Value n = moveOn(3);
    EXPECT_EQ(n.value("points").size(), 3) << round;
    EXPECT_FALSE(n.contains("__replaceLists")) << round;
  }
  // The newest point sent written again with its own values: a new
  // container, the same point.
  {
    ValueList& list = pointsHeld();
    const Value last = list.back();
    list.back() = Value::object({{"x", last.value("x")}, {"y", last.value("y")}});
  }
  const Value same = moveOn(3);
  EXPECT_EQ(same.value("points").size(), 3);
  EXPECT_FALSE(same.contains("__replaceLists"));
  // Both points the tracker lines the list up by redrawn: the list is sent again.
  pointsHeld()[5999].insert("y", -1);
  pointsHeld()[5998].insert("y", -1);
  const Value redrawn = moveOn(3);
  EXPECT_EQ(redrawn.value("__replaceLists"), Value(ValueList{Value("points")}));
  EXPECT_EQ(redrawn.value("points").size(), 960);
  const Value after = moveOn(3);
  EXPECT_EQ(after.value("points").size(), 3);
  EXPECT_FALSE(after.contains("__replaceLists"));
}

// A capped list followed message by message, through tails shorter and
// longer than the items the tracker remembers, moves at the cap, a write at
// its end, a cut and a list put in its place, beside a whole list written
// in its middle, cut and rewritten with what it held: after each message
// the receiver holds the lists as the plain compaction cuts them. (A
// capped list is appended to, moved on and redrawn at its end only: a
// write in its middle is not looked for.)
TEST(SceneCompactionTest, ACappedListAlongItsChangesLeavesTheReceiverWithItsCompaction) {
  int next = 318;
  ValueList start;
  for (int i = 0; i < next; ++i) start.push_back(Value::object({{"x", i}}));
  Value n = Value::object({{"id", "n"}, {"spans", Value(std::move(start))}});
  ValueList levels;
  for (int i = 0; i < 5; ++i) levels.push_back(Value::object({{"y", i}}));
  Value w = Value::object({{"id", "w"}, {"levels", Value(std::move(levels))}});
  Value state = stateOf(scene({layer("l", {n, w})}));
  const auto levelsHeld = [&]() -> ValueList& { return nodeList(state, 1, "levels"); };
  const auto spans = [&]() -> ValueList& { return nodeList(state, 0, "spans"); };
  const auto moveOn = [&](int count) {
    ValueList& list = spans();
    for (int i = 0; i < count; ++i, ++next) list.push_back(Value::object({{"x", next}}));
    if (list.size() > 320) list.dropHead(list.size() - 320);
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    int spansSent = -1;  // the items of "spans" the message sends as a tail, -1 unchecked
  };
  const Step steps[] = {
      {"one appended", [&] { moveOn(1); }, 1},
      {"one appended to the cap", [&] { moveOn(1); }, 1},
      {"moved on by one", [&] { moveOn(1); }, 1},
      {"moved on by one again", [&] { moveOn(1); }, 1},
      {"moved on by two", [&] { moveOn(2); }, 2},
      {"moved on by five", [&] { moveOn(5); }, 5},
      {"nothing", [] {}},
      {"the last item rewritten", [&] { spans().back().insert("x", -1); }},
      {"moved on by one after the rewrite", [&] { moveOn(1); }, 1},
      {"a whole list's middle item replaced",
       [&] {
         levelsHeld()[2] = Value::object({{"y", -2}});
       }},
      {"a whole list's middle item rewritten with its values",
       [&] {
         levelsHeld()[2] = Value::object({{"y", -2}});
       }},
      {"a whole list cut", [&] { levelsHeld().pop_back(); }},
      {"moved on by three beside the cut", [&] { moveOn(3); }, 3},
      {"cut by three", [&] { spans().erase(spans().end() - 3, spans().end()); }},
      {"three appended after the cut", [&] { moveOn(3); }},
      {"the list put back by an equal one", [&] { spans() = ValueList(spans()); }},
      {"moved on by one after the copy", [&] { moveOn(1); }, 1},
      {"the list replaced by a shorter one",
       [&] {
         spans() = ValueList{Value::object({{"x", 7}})};
       }},
      {"one appended to the short one", [&] { moveOn(1); }},
  };
  TrackedReceiver receiver;  // checks the receiver's scene after every message
  receiver.send(state);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    const Value payload = receiver.send(state);
    if (step.spansSent < 0) continue;
    const Value patch = firstNodePatch(payload);
    EXPECT_EQ(patch.value("id"), Value("n"));
    EXPECT_EQ(patch.value("spans").size(), step.spansSent);
    EXPECT_FALSE(patch.contains("__replaceLists"));
  }
}

// A capped list cut between two messages and grown again past the length
// the last message left it at: the tail past that length would leave the
// receiver with the items the cut dropped, so the list goes again whole (its
// newest `limit` items), while a list that only grew, moved on, or grew as
// it moved on still sends its new items alone. The receiver is checked
// after every message.
TEST(SceneCompactionTest, ACappedListCutAndGrownAgainReachesTheReceiverWhole) {
  int next = 0;
  const auto item = [&] { return Value::object({{"x", next++}}); };
  ValueList start;
  for (int i = 0; i < 10; ++i) start.push_back(item());
  Value state = stateOf(scene({layer("l", {Value::object({{"id", "n"}, {"spans", Value(std::move(start))}})})}));
  const auto spans = [&]() -> ValueList& { return nodeList(state, 0, "spans"); };
  constexpr int kAll = -1;
  struct Step {
    const char* what;
    int cut;     // items dropped from its end, kAll to clear it
    bool fresh;  // the list replaced by a new one of the items appended
    int appended;
    int headDropped;  // oldest items dropped after appending
    int sent;         // the items of "spans" the message sends
    bool replaced;    // whether it sends them as the whole list
  };
  const Step steps[] = {
      {"grown by three", 0, false, 3, 0, 3, false},
      {"cleared and grown past its old length", kAll, false, 20, 0, 20, true},
      {"shortened and grown past it", 5, false, 8, 0, 23, true},
      {"replaced by another list longer than it", 0, true, 40, 0, 40, true},
      {"its last item replaced and one more appended", 1, false, 2, 0, 41, true},
      {"grown by one after the replacements", 0, false, 1, 0, 1, false},
      {"grown past its cap in one message from below it", 0, false, 400, 0, 400, false},
      {"moved on by four", 0, false, 4, 4, 4, false},
      {"cleared and grown past its cap", kAll, false, 450, 0, 320, true},
      {"moved on by two after it", 0, false, 2, 2, 2, false},
      {"shortened by one and grown by three", 1, false, 3, 0, 320, true},
      {"grown by five", 0, false, 5, 0, 5, false},
      {"grown and moved on in one message", 0, false, 6, 2, 6, false},
      {"cut, grown and moved on in one message", 3, false, 8, 2, 320, true},
  };
  TrackedReceiver receiver;  // checks the receiver's scene after every message
  receiver.send(state);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ValueList& list = spans();
    if (step.fresh) list = ValueList();
    list.erase(step.cut == kAll ? list.begin() : list.end() - step.cut, list.end());
    for (int i = 0; i < step.appended; ++i) list.push_back(item());
    list.dropHead(static_cast<size_t>(step.headDropped));
    const Value patch = firstNodePatch(receiver.send(state));
    EXPECT_EQ(patch.value("id"), Value("n"));
    EXPECT_EQ(patch.value("spans").size(), step.sent);
    EXPECT_EQ(patch.contains("__replaceLists"), step.replaced);
  }
}

// A layer that gains a node now and then (one per fill) holds thousands of
// quiet nodes: under copy-on-write a message passes over them by identity,
// reading neither their ids nor their contents, and reads only the ids of
// nodes past the order it knows.
TEST(SceneCompactionTest, AQuietLayerOrderIsPassedOverWithoutReadingIds) {
  const bool identity = detail::copiesOnWrite();
  ValueList many;
  for (int i = 0; i < 50; ++i) many.push_back(node(QStringLiteral("n%1").arg(i), points(2)));
  Value state = stateOf(scene({layer("l", std::move(many))}));
  TrackedReceiver receiver;
  const ChartSceneProgressTracker& tracker = receiver.tracker;
  const auto nodes = [&]() -> Value& { return state.member("chart.visual.scene").member("layers").element(0).member("nodes"); };
  receiver.send(state);  // the full scene
  EXPECT_TRUE(receiver.send(state).isNull());  // all read once, found quiet
  const qint64 ids = tracker.nodeIdsRead();
  const qint64 read = tracker.nodesRead();
  EXPECT_EQ(ids, 50);
  EXPECT_TRUE(receiver.send(state).isNull());
  EXPECT_EQ(tracker.nodeIdsRead() - ids, identity ? 0 : 50);
  EXPECT_EQ(tracker.nodesRead() - read, identity ? 0 : 50);

  nodes().append(node("added", points(1)));
  const Value patch = receiver.send(state);
  ASSERT_EQ(patch.value("layers").at(0).value("nodes").size(), 1);
  EXPECT_EQ(firstNodePatch(patch).value("id"), Value("added"));
  EXPECT_EQ(tracker.nodeIdsRead() - ids, identity ? 1 : 101);

  nodes().element(7).insert("color", "#000");  // a write still reaches the receiver
  const Value written = receiver.send(state);
  ASSERT_EQ(written.value("layers").at(0).value("nodes").size(), 1);
  EXPECT_EQ(firstNodePatch(written).value("id"), Value("n7"));
  EXPECT_EQ(firstNodePatch(written).value("color"), Value("#000"));
}

// Runs of quiet nodes are passed over between the items that break them (a
// non-map, a node without an id, a written node): along a run of writes, appends, removals and replaced nodes or
// scenes, each patch equals the one a fresh tracker sends for the same two
// scenes.
TEST(SceneCompactionTest, QuietRunsBetweenOtherItemsSendWhatAFreshTrackerSends) {
  ValueList items;
  for (int i = 0; i < 12; ++i) items.push_back(node(QStringLiteral("n%1").arg(i), points(2)));
  items.insert(items.begin() + 3, Value(7));
  items.insert(items.begin() + 6, Value::object({{"color", "#111"}}));
  Value state = stateOf(scene({layer("l", std::move(items)), layer("m", {node("n0", points(1))})}));
  const auto nodes = [&]() -> Value& {
    return state.member("chart.visual.scene").member("layers").element(0).member("nodes");
  };
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"nothing", [] {}},
      {"a node in a run written", [&] { nodes().element(1).insert("color", "#000"); }},
      {"the node after a non-map written",
       [&] {
         nodes().element(4).member("points").append(Value::object({{"x", 9}}));
       }},
      {"two nodes of one run written",
       [&] {
         nodes().element(8).insert("color", "#222");
         nodes().element(10).insert("color", "#222");
       }},
      {"a node appended", [&] { nodes().append(node("added", points(1))); }},
      {"a non-map appended", [&] { nodes().append(Value("x")); }},
      {"the last node replaced by an equal one", [&] { nodes().element(14) = node("added", points(1)); }},
      {"a node removed from a run", [&] { nodes().mutableList().erase(nodes().mutableList().begin() + 2); }},
      {"the non-map replaced by a node", [&] { nodes().element(3) = node("fresh", points(1)); }},
      {"the scene replaced by a copy",
       [&] { state.insert("chart.visual.scene", state.value("chart.visual.scene").deepCopy()); }},
      {"the other layer written",
       [&] {
         state.member("chart.visual.scene")
             .member("layers")
             .element(1)
             .member("nodes")
             .element(0)
             .insert("color", "#444");
       }},
      {"nothing again", [] {}},
      // The list's first items dropped leave its storage with a head
      // offset: the runs are read from where the items stand.
      {"the first two nodes dropped",
       [&] { nodes().mutableList().erase(nodes().mutableList().begin(), nodes().mutableList().begin() + 2); }},
      {"nothing after the drop", [] {}},
      {"a node after the drop written", [&] { nodes().element(6).insert("color", "#555"); }},
      {"the last node after the drop written", [&] { nodes().element(11).insert("color", "#666"); }},
      {"nothing after the writes", [] {}},
  };
  TrackedReceiver kept;
  kept.send(state);
  kept.send(state);  // every node found quiet
  for (const Step& step : steps) {
    const Value before = state.deepCopy();
    step.change();
    const Value patch = kept.send(state);
    TrackedReceiver fresh;
    fresh.send(before);
    fresh.send(before);
    EXPECT_EQ(text(patch), text(fresh.send(state))) << step.what;
  }
}

// A layer the chart writer fills, as the engine's does: a message passes
// over the nodes at its head the writer has not written since the last
// one. Along writes through the writer and past it, each patch equals the
// one a fresh tracker sends for the same two scenes, for a tracker on the
// writer's thread and for one on another.
TEST(SceneCompactionTest, NodesTheWriterLeftAloneSendWhatAFreshTrackerSends) {
  using runtime::ChartSceneNodeHeader;
  const runtime::ChartSceneLayer boxes{QStringLiteral("boxes"), QStringLiteral("Boxes"), 1};
  const auto write = [&](Value& state, const char* id, const char* kind = "box") -> Value& {
    return runtime::upsertChartNode(state, boxes, ChartSceneNodeHeader{QString::fromUtf8(kind), QString::fromUtf8(id)});
  };
  for (const bool elsewhere : {false, true}) {
    Value state = Value::map();
    for (int i = 0; i < 40; ++i) write(state, QStringLiteral("n%1").arg(i).toUtf8().constData()).insert("y", i);
    const auto nodes = [&]() -> Value& {
      return state.member("chart.visual.scene").member("layers").element(0).member("nodes");
    };
    Value* slot = nullptr;
    struct Step {
      const char* what;
      std::function<void()> change;
    };
    const Step steps[] = {
        {"nothing", [] {}},
        {"a node appended", [&] { write(state, "added").insert("y", 1); }},
        {"a node of the head written", [&] { write(state, "n3").insert("y", -3); }},
        {"a node of the head replaced by another kind", [&] { write(state, "n6", "line"); }},
        {"nothing after the writes", [] {}},
        {"a node of the head written past the writer", [&] { nodes().element(2).insert("y", -2); }},
        {"a node written through the writer after it", [&] { write(state, "n9").insert("y", -9); }},
        {"nothing after the writer", [] {}},
        {"a node of the head written by its position", [&] { runtime::chartSceneNodeAt(state, 0, 4).insert("y", -4); }},
        {"a node written through the writer after that", [&] { write(state, "n10").insert("y", -10); }},
        {"nothing after the writer again", [] {}},
        {"a node reached by its position, not written", [&] { runtime::chartSceneNodeAt(state, 0, 5); }},
        {"a node of the head written, its slot kept", [&] { slot = &write(state, "n8"); }},
        {"the kept slot written after the message", [&] { slot->insert("y", -8); }},
        {"the list replaced by another holding the same nodes",
         [&] { nodes() = Value(ValueList(std::as_const(nodes()).asList())); }},
        {"the index evicted by other long layers",
         [&] {
           for (int layer = 0; layer < 40; ++layer)
             for (int i = 0; i < 17; ++i)
               runtime::upsertChartNode(state, {QStringLiteral("other%1").arg(layer), QStringLiteral("Other"), 2},
                                        ChartSceneNodeHeader{QStringLiteral("box"), QStringLiteral("o%1").arg(i)});
         }},
        {"a node of the head written after the eviction", [&] { write(state, "n1").insert("y", -1); }},
        {"nothing at the end", [] {}},
    };
    TrackedReceiver kept;
    const auto send = [&] {
      Value patch;
      if (elsewhere)
        std::thread([&] { patch = kept.send(state); }).join();
      else
        patch = kept.send(state);
      return patch;
    };
    send();
    send();  // every node found quiet
    for (const Step& step : steps) {
      // Its own containers: a slot writes in place what a plain copy shares.
      const Value before = json::parse(json::write(state)).value;
      step.change();
      const Value patch = send();
      TrackedReceiver fresh;
      fresh.send(before);
      fresh.send(before);
      EXPECT_EQ(text(patch), text(fresh.send(state))) << step.what << (elsewhere ? " (another thread)" : "");
    }
  }
}

// The layer order is followed from one message to the next (the ids past
// the order known are added as they are met): along a run of layers
// appended, dropped, reordered, replaced or left without an id, each patch
// equals the one a fresh tracker sends for the same two scenes.
TEST(SceneCompactionTest, ALayerOrderAlongChangesSendsWhatAFreshTrackerSends) {
  Value state = stateOf(scene({layer("a", {node("n", points(2))}), layer("b", {node("m", points(1))})}));
  const auto layers = [&]() -> Value& { return state.member("chart.visual.scene").member("layers"); };
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"nothing", [] {}},
      {"a layer appended", [&] { layers().append(layer("c", {node("k", points(1))})); }},
      {"nothing after the append", [] {}},
      {"a node of the appended layer written",
       [&] { layers().element(2).member("nodes").element(0).insert("color", "#000"); }},
      {"two layers appended",
       [&] {
         layers().append(layer("d", {}));
         layers().append(layer("e", {node("k", points(3))}));
       }},
      {"a layer without an id appended",
       [&] {
         layers().append(Value::object({{"label", "x"}}));
       }},
      {"a non-map appended", [&] { layers().append(Value(3)); }},
      {"a layer appended under an id held before it", [&] { layers().append(layer("a", {node("q", points(1))})); }},
      {"a node of the layer under the held id written",
       [&] { layers().element(7).member("nodes").element(0).insert("color", "#123"); }},
      {"nothing after the held id", [] {}},
      {"the layer under the held id dropped", [&] { layers().mutableList().pop_back(); }},
      {"the last layer with an id dropped", [&] { layers().mutableList().erase(layers().mutableList().begin() + 4); }},
      {"nothing after the drop", [] {}},
      {"a middle layer replaced by another id", [&] { layers().element(1) = layer("z", {node("m", points(1))}); }},
      {"a layer inserted in front",
       [&] { layers().mutableList().insert(layers().mutableList().begin(), layer("f", {})); }},
      {"two layers swapped", [&] { std::swap(layers().element(0), layers().element(1)); }},
      {"the layers no longer a list", [&] { state.member("chart.visual.scene").insert("layers", Value("none")); }},
      {"the layers a list again",
       [&] { state.member("chart.visual.scene").insert("layers", Value(ValueList{layer("a", {})})); }},
      {"nothing at the end", [] {}},
  };
  // Plain trackers: a layer without an id is in the compacted scene but
  // never in a patch, so the receiver is not compared here.
  const auto payload = [](const Value& s, ChartSceneProgressTracker& tracker) {
    const auto out = buildChartSceneProgressPayload(s, tracker);
    return out ? text(*out) : std::string();
  };
  ChartSceneProgressTracker kept;
  payload(state, kept);
  for (const Step& step : steps) {
    const Value before = state.deepCopy();
    step.change();
    const std::string sent = payload(state, kept);
    ChartSceneProgressTracker fresh;
    payload(before, fresh);
    EXPECT_EQ(sent, payload(state, fresh)) << step.what;
  }
}

// What a message carries is the receiver's own: under copy-on-write the
// scene's items are shared, not copied (a write on either side copies what
// it reaches); with shared references they are deep copies.
TEST(SceneCompactionTest, TheItemsSentAreTheReceiversOwn) {
  Value state = stateOf(scene({layer("l", {node("n", pointsFrom(0, 5))})}));
  const auto pointsOf = [](const Value& s) {
    return s.value("layers").at(0).value("nodes").at(0).value("points");
  };
  ChartSceneProgressTracker tracker;
  const auto payload = buildChartSceneProgressPayload(state, tracker);
  ASSERT_TRUE(payload);
  const Value sent = pointsOf(payload->value("scene"));
  const Value own = pointsOf(state.value("chart.visual.scene"));
  ASSERT_EQ(sent.size(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(sent.at(i).sameRef(own.at(i)), detail::copiesOnWrite()) << i;
    EXPECT_TRUE(writesStayInTheCopy(sent.at(i), own.at(i))) << i;
  }
}

// A layer whose header keeps changing its keys is sent whole each time; the items
// its append lists repeat travel as the copies made the time before.
TEST(SceneCompactionTest, ALayerSentWholeAgainSharesTheItemCopiesItRepeats) {
  TrackedReceiver receiver;
  Value state = stateOf(scene({layer("l", {node("n", pointsFrom(0, 5))})}));
  const auto layerSent = [&](bool noted, int x) {
    Value& sceneLayer = state.member("chart.visual.scene").member("layers").element(0);
    if (noted)
      sceneLayer.insert("note", "kept");
    else
      sceneLayer.remove("note");
    sceneLayer.member("nodes").element(0).member("points").mutableList().push_back(
        Value::object({{"x", x}, {"y", x}}));
    const Value sent = receiver.send(state).value("layers").at(0);
    EXPECT_EQ(sent.value("replace"), Value(true)) << noted;
    return sent.value("layer").value("nodes").at(0).value("points");
  };
  receiver.send(state);
  const Value once = layerSent(true, 5);
  const Value again = layerSent(false, 6);
  ASSERT_EQ(again.size(), 7);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(again.at(i).sameRef(once.at(i))) << i;
  EXPECT_EQ(again.at(6), Value::object({{"x", 6}, {"y", 6}}));  // a new item is a new copy
}

// Reading a scene for its signatures writes none of its texts: a key or a
// text made from a literal does not own its characters, and asking it for
// them as a terminated array would give it a copy of its own, a write into
// a map that a report on its way to the receiver's thread may share.
TEST(SceneCompactionTest, DigestingAMapLeavesItsTextsWhereTheyStand) {
  const Value item = Value::object({{QStringLiteral("label"), QStringLiteral("Long")}, {QStringLiteral("x"), 1}});
  const Value n = Value::object({{QStringLiteral("id"), QStringLiteral("n")},
                                 {QStringLiteral("style"), item},
                                 {QStringLiteral("points"), Value(ValueList{item})}});
  const auto where = [&] {
    std::vector<const QChar*> out;
    for (const auto& [key, value] : n.asMap()) {
      out.push_back(key.constData());
      if (value.isString()) out.push_back(value.stringRef().constData());
    }
    for (const auto& [key, value] : item.asMap()) {
      out.push_back(key.constData());
      if (value.isString()) out.push_back(value.stringRef().constData());
    }
    return out;
  };
  const std::vector<const QChar*> before = where();
  const QByteArray signature = hashSceneMeta(n);
  EXPECT_EQ(signature, hashSceneMeta(n.deepCopy()));
  EXPECT_EQ(where(), before);
  // The list's last item digested as a tracker meets it again at another length.
  ChartSceneProgressTracker tracker;
  buildChartSceneProgressPayload(stateOf(scene({layer("l", {n})})), tracker);
  Value grown = n.shallowCopy();
  grown.insert("points", Value(ValueList{item, item}));
  buildChartSceneProgressPayload(stateOf(scene({layer("l", {grown})})), tracker);
  Value same = n.shallowCopy();
  same.insert("points", Value(ValueList{item, item.shallowCopy()}));
  buildChartSceneProgressPayload(stateOf(scene({layer("l", {same})})), tracker);
  EXPECT_EQ(where(), before);
}

// Every list key, and "nodes", is told from the keys spelled like it but
// for one character (its second or its last) and from its own prefix: such
// a key holding a list is left out of the meta digest, and a list key has
// its rule's cap; any other key is meta and has none.
TEST(SceneCompactionTest, ListKeysAreToldFromKeysSpelledAlmostAlike) {
  const Value bare = Value::object({{"id", "n"}});
  std::vector<std::pair<QString, qsizetype>> leftOut = {{QStringLiteral("nodes"), 0}};
  for (const ListRule& rule : kListRules) leftOut.emplace_back(QString::fromUtf16(rule.key), rule.limit);
  for (const auto& [key, limit] : leftOut) {
    QString second = key;
    second[1] = QChar(u'z');
    QString last = key;
    last[last.size() - 1] = QChar(u'z');
    for (const auto& [text, left] : {std::pair{key, true}, {second, false}, {last, false}, {key.chopped(1), false}}) {
      Value n = bare.shallowCopy();
      n.insert(text, points(2));
      EXPECT_EQ(listLimit(text), left ? limit : 0) << text.toStdString();
      EXPECT_EQ(hashSceneMeta(n) == hashSceneMeta(bare), left) << text.toStdString();
    }
  }
}

// A node compacted by the plain rule: its entries but the list keys in its
// own order, then each list it holds in the rules' order, an append list cut
// to its newest `limit` items.
Value plainCompactNode(const Value& n) {
  const auto isList = [](const QString& key) {
    return std::any_of(kListRules.begin(), kListRules.end(), [&](const ListRule& r) { return key == r.key; });
  };
  Value out = Value::map();
  for (const auto& [key, item] : n.asMap())
    if (!isList(key)) out.insert(key, item);
  for (const ListRule& rule : kListRules) {
    const Value list = n.value(QString::fromUtf16(rule.key));
    if (!list.isList()) continue;
    const qsizetype from = rule.limit > 0 ? std::max<qsizetype>(0, list.size() - rule.limit) : 0;
    ValueList items;
    for (qsizetype i = from; i < list.size(); ++i) items.push_back(list.at(i));
    out.insert(QString::fromUtf16(rule.key), Value(std::move(items)));
  }
  return out;
}

// Nodes laid out every way the meta copy takes apart: lists last, a list
// between header keys, lists out of the rules' order, a list key holding no
// list, a "nodes" key, no list at all, and headers long enough that the
// patch's own keys grow the map. Sent whole and as a replacing patch after a
// header change, each reaches the receiver as the plain rule compacts it.
TEST(SceneCompactionTest, NodeHeadersSentWholeOrReplacedMatchThePlainCompaction) {
  const auto many = [](int count) {
    Value n = Value::object({{"id", "n"}, {"color", "#fff"}});
    for (int i = 0; i < count; ++i) n.insert("k" + QString::number(i), i);
    return n;
  };
  struct Case {
    const char* name;
    std::function<Value()> make;
  };
  const Case cases[] = {
      {"lists last", [] { return node("n", points(1000)); }},
      {"a list between header keys",
       [] {
         return Value::object({{"id", "n"}, {"points", points(3)}, {"color", "#fff"}, {"width", 2}});
       }},
      {"lists out of the rules' order",
       [] {
         Value n = Value::object({{"id", "n"}, {"color", "#fff"}});
         n.insert("levels", Value(ValueList{Value::object({{"y", 1}})}));
         n.insert("points", points(2));
         return n;
       }},
      {"a list key holding no list",
       [] {
         return Value::object({{"id", "n"}, {"color", "#fff"}, {"points", points(2)}, {"items", "text"}});
       }},
      {"a nodes key",
       [] {
         return Value::object(
             {{"id", "n"}, {"nodes", Value(ValueList{Value(1)})}, {"color", "#fff"}, {"points", points(2)}});
       }},
      {"no list",
       [] {
         return Value::object({{"id", "n"}, {"color", "#fff"}});
       }},
      {"a long header",
       [&] {
         Value n = many(10);
         n.insert("points", points(2));
         return n;
       }},
      {"a longer header",
       [&] {
         Value n = many(21);
         n.insert("levels", Value(ValueList{Value::object({{"y", 1}})}));
         return n;
       }},
  };
  // A node is sent whole when its header changes, and as well when a whole
  // list the receiver lacks appears (its header then read as the one seen
  // before); a whole list it holds that changed goes alone.
  const std::pair<const char*, Value> edits[] = {{"color", "#000"},
                                                 {"levels", Value(ValueList{Value::object({{"y", 2}})})}};
  for (const Case& c : cases) {
    for (const auto& [key, edit] : edits) {
      const Value before = c.make();
      Value after = c.make();
      after.insert(key, edit);
      const Value plain = Value::object(
          {{"layers", Value(ValueList{Value::object(
                          {{"id", "l"}, {"label", "main"}, {"nodes", Value(ValueList{plainCompactNode(after)})}})})}});
      EXPECT_EQ(text(compactChartSceneForProgress(scene({layer("l", {after})}))), text(plain)) << c.name << key;
      const Sent sent = sendPair(scene({layer("l", {before})}), scene({layer("l", {after})}));
      const bool whole = QString::fromUtf8(key) == "color" || !before.get("levels").isList();
      EXPECT_EQ(firstNodePatch(sent.second).value("replace") == Value(true), whole) << c.name << key;
      EXPECT_EQ(firstNodePatch(sent.second).contains("color"), whole) << c.name << key;
      EXPECT_EQ(text(sent.received), text(plain)) << c.name << key;
    }
  }
}

TEST(SceneCompactionTest, FullPayloadCutsAppendListsAndDropsNonLists) {
  Value n = node("n", points(1000));
  n.insert("items", Value("not a list"));
  n.insert("rows", points(400));
  ChartSceneProgressTracker tracker;
  const auto payload = buildChartSceneProgressPayload(stateOf(scene({layer("l", {n})})), tracker);
  ASSERT_TRUE(payload);
  const Value sent = payload->value("scene").value("layers").at(0).value("nodes").at(0);
  EXPECT_EQ(sent.value("points").size(), 960);
  EXPECT_EQ(sent.value("points").at(0).value("x"), Value(40));
  EXPECT_EQ(sent.value("rows").size(), 400);  // whole lists are not cut
  EXPECT_FALSE(sent.contains("items"));
  EXPECT_FALSE(buildChartSceneProgressPayload(Value::map(), tracker));  // no scene: nothing
}

TEST(SceneCompactionTest, ReceiverCapsAppendedItemsByTheListLimit) {
  Value held = scene({layer("l", {node("n", points(959))})});
  Value patch = Value::object(
      {{"mode", "patch"},
       {"layers", Value(ValueList{Value::object(
                      {{"id", "l"},
                       {"nodes", Value(ValueList{Value::object({{"id", "n"},
                                                                {"points", points(3)},
                                                                {"__listLimits", Value::object({{"points", "960"}})}})})}})})}});
  const Value out = applyChartScenePatch(held, patch);
  EXPECT_EQ(out.value("layers").at(0).value("nodes").at(0).value("points").size(), 960);
  EXPECT_EQ(held.value("layers").at(0).value("nodes").at(0).value("points").size(), 959);  // held scene untouched
}

// --- step results ---

TEST(ReplayResultCompactionTest, BoundsTextsListsAndNesting) {
  const QString long200(200, u'a');
  EXPECT_EQ(compactDebugTraceValue(long200), Value(QString(180, u'a') + "...[len:200]"));
  ValueList twenty;
  for (int i = 0; i < 20; ++i) twenty.emplace_back(i);
  const Value list = compactDebugTraceValue(Value(twenty));
  ASSERT_EQ(list.size(), 13);
  EXPECT_EQ(list.at(11), Value(11));
  EXPECT_EQ(list.at(12), Value("[more:8]"));
  const Value deep = Value::object({{"a", Value::object({{"b", Value::object({{"c", 1}, {"d", 2}})}})}});
  EXPECT_EQ(compactDebugTraceValue(deep).value("a").value("b"), Value("[map:2]"));
  Value wide = Value::map();
  for (int i = 0; i < 14; ++i) wide.insert(QString::number(i), i);
  const Value cut = compactDebugTraceValue(wide);
  EXPECT_EQ(cut.size(), 13);
  EXPECT_EQ(cut.value("__truncated__"), Value("[map:14]"));
  EXPECT_EQ(compactDebugTraceMap(Value(twenty)), Value::map());
}

TEST(ReplayResultCompactionTest, KeepsTheListedIntentExtrasAndDropsTheState) {
  runtime::BlueprintRuntimeOrderIntent intent;
  intent.symbol = "BTCUSDT";
  for (int i = 0; i < 28; ++i) intent.extra.insert("k" + QString::number(i), i);
  intent.extra.insert("fee", 1.5);
  intent.extra.insert("label", QString(300, u'x'));
  runtime::BlueprintRuntimeExecuteResult result;
  result.barIndex = 4;
  result.orderIntents.push_back(intent);
  result.nodeTraces.push_back({});
  result.nextRuntimeState.insert("big", 1);
  const auto out = compactReplayDebugResult(result, {runtime::BlueprintRuntimeDiagnostic::warn("w")}, false);
  ASSERT_EQ(out.orderIntents.size(), 1u);
  EXPECT_EQ(out.orderIntents[0].extra.size(), 2);
  EXPECT_EQ(out.orderIntents[0].extra.value("fee"), Value(1.5));
  EXPECT_EQ(out.orderIntents[0].extra.value("label").stringRef().size(), 180 + 12);
  EXPECT_EQ(out.orderIntents[0].symbol, QStringLiteral("BTCUSDT"));
  EXPECT_TRUE(out.nodeTraces.empty());
  EXPECT_EQ(out.nextRuntimeState.size(), 0);
  EXPECT_EQ(out.barIndex, 4);
  EXPECT_EQ(compactReplayDebugResult(result, {}, true).nodeTraces.size(), 1u);
}

// The extras kept come in the list's order whatever the intent's order, and
// an intent without a map of extras travels with an empty one.
TEST(ReplayResultCompactionTest, KeptIntentExtrasFollowTheListsOrder) {
  const char* listed[] = {"openPrice",  "openAmount",  "openTimeMs",  "positionOpenTimeMs",
                          "closePrice", "closeAmount", "closeTimeMs", "fee",
                          "balance",    "equity",      "label",       "orderType"};
  runtime::BlueprintRuntimeOrderIntent intent;
  intent.extra.insert("other", 1);
  for (int i = 11; i >= 0; --i)
    if (i % 3 != 1) intent.extra.insert(listed[i], i);
  Value expected = Value::map();
  for (int i = 0; i < 12; ++i)
    if (i % 3 != 1) expected.insert(listed[i], i);
  EXPECT_EQ(text(compactReplayOrderIntent(intent).extra), text(expected));
  intent.extra = Value(QStringLiteral("not a map"));
  EXPECT_EQ(text(compactReplayOrderIntent(intent).extra), "{}");
}

// Intents whose extras carry other sets of the listed keys, met in turn and
// again (more sets than are kept placed ahead): each gets its own keys in
// the list's order with its own values, never another set's keys or values.
TEST(ReplayResultCompactionTest, KeptIntentExtrasFollowEachIntentsOwnKeys) {
  const char* listed[] = {"openPrice",  "openAmount",  "openTimeMs",  "positionOpenTimeMs",
                          "closePrice", "closeAmount", "closeTimeMs", "fee",
                          "balance",    "equity",      "label",       "orderType"};
  for (int round = 0; round < 2; ++round)
    for (unsigned n = 0; n < 40; ++n) {
      const unsigned keys = (n * 2654435761u >> 7) & 0xFFFu;
      runtime::BlueprintRuntimeOrderIntent intent;
      // Unlisted keys of the listed ones' lengths and letters are left out.
      for (const char* decoy : {"other", "Fee", "openPricE", "orderTypo", "closePrize", "openAmountS", "closeTimeMx",
                                "positionOpenTimeMS", "balancE", "equitY"})
        intent.extra.insert(decoy, 1);
      Value expected = Value::map();
      for (int i = 11; i >= 0; --i)
        if (keys & (1u << i)) intent.extra.insert(listed[i], static_cast<qint64>(n * 100 + i + round));
      for (int i = 0; i < 12; ++i)
        if (keys & (1u << i)) expected.insert(listed[i], static_cast<qint64>(n * 100 + i + round));
      EXPECT_EQ(text(compactReplayOrderIntent(intent).extra), text(expected)) << "keys " << keys << " round " << round;
    }
}

}  // namespace
}  // namespace kw::test

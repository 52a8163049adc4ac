// The writer and the stacking answers over long random runs, checked write
// by write against a plain scan of the whole scene: several nodes, panes,
// bars, sides, sizes and looks, with nodes removed, replaced, cleared and
// filled past the cap behind the writer's back, and states copied and
// swapped as hosts do between steps.
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_text_stacking.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "foundation/json_writer.h"
#include "runtime_chart_call_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace kw::runtime {
namespace {

// The step time handed to the writer; the items here bring their own anchors, so it does not show
// in what is expected.
constexpr qint64 kStep = 1'700'000'000'000;
const QString kScene = keys::chartVisualScene;

// --- the plain scan: every item of every node, as read from the scene ---

struct Neighbour {
  // Half the height in pixels as the shared estimate gives it for shape and size; the scan takes
  // this one number from the tested side and works out the placing itself.
  double half;
  // Signed pixels from the price, negative for above.
  double offset;
};

// Collects the items that a new one could collide with: same pane, same anchor type and time, same
// side, and either the same placement word or, without one, the same price slot. Nothing is
// cached, so the answer depends only on the scene as it stands. With skipNode null the writing
// node's own items count as well.
std::vector<Neighbour> plainNeighbours(const Value& state, const Value& anchor, const QString& placement,
                                       const QString& pane, double value, bool negative, const QString* skipNode) {
  std::vector<Neighbour> out;
  // An anchor without a type is a time anchor, so it matches one that says so.
  const auto typeOf = [](const Value& a) {
    const Value type = a.value(QStringLiteral("type"));
    return type.isNull() ? QStringLiteral("time") : valueText(type);
  };
  // The wanted word and the stored one are both brought to trimmed lower case, so " Below " meets
  // "Below".
  const QString key = placement.trimmed().toLower();
  for (const Value& layer : state.get(kScene).get(QStringLiteral("layers")).asList()) {
    for (const Value& node : layer.get(QStringLiteral("nodes")).asList()) {
      // Nodes of another kind may share the id or the layer but have no text shapes to avoid.
      if (valueText(node.value(QStringLiteral("kind"))) != QStringLiteral("textShape") ||
          valueText(node.value(QStringLiteral("pane"))) != pane)
        continue;
      if (skipNode && valueText(node.value(QStringLiteral("id"))) == *skipNode) continue;
      for (const Value& item : node.get(QStringLiteral("items")).asList()) {
        const Value a = item.value(QStringLiteral("anchor"));
        // Times are compared as integers, so the text "2000" is the same bar as 2000, and snap
        // plays no part. An anchor that is not a map is passed over, which leaves out the ones in
        // text form.
        if (!a.isMap() || typeOf(a) != typeOf(anchor) ||
            toInt(a.value(QStringLiteral("value")), -1) != toInt(anchor.value(QStringLiteral("value")), -1))
          continue;
        const double offset = toDouble(item.value(QStringLiteral("yOffsetPx")), 0.0);
        // The sign bit and not a comparison with 0, so -0.0 belongs to the upper side and 0.0 to
        // the lower.
        if (std::signbit(offset) != negative) continue;
        // With a placement word the price is not looked at; without one, items count only when
        // their prices fall into the same slot.
        if (!key.isEmpty()) {
          if (valueText(item.value(QStringLiteral("barExtremaPlacement"))).trimmed().toLower() != key) continue;
        } else if (chartTextShapeValueSlot(toDouble(item.value(QStringLiteral("value")), 0.0)) !=
                   chartTextShapeValueSlot(value)) {
          continue;
        }
        // The order of the scene is kept, since the offset search below goes through the pairs in
        // this order.
        out.push_back({estimateChartShapeHalfExtentPx(valueText(item.value(QStringLiteral("shape"))),
                                                      toDouble(item.value(QStringLiteral("size")), 12.0)),
                       offset});
      }
    }
  }
  return out;
}

// Pushes one item outwards until it clears its neighbours. Starting at -10 with a half size of 6,
// a neighbour at -10 with a half size of 10 needs 6 + 10 + 7 = 23 px, so the item goes to -33.
double plainOffset(const Value& state, const Value& anchor, const QString& placement, const QString& pane, double start,
                   double half, double value) {
  // A time that is unreadable or negative names no bar, so the wished offset stands.
  if (toInt(anchor.value(QStringLiteral("value")), -1) < 0) return start;
  const double d = std::signbit(start) ? -1.0 : 1.0;
  const auto pairs = plainNeighbours(state, anchor, placement, pane, value, d < 0, nullptr);
  double o = start;
  // A move away from one neighbour may run into another that was already passed, so the list is
  // gone through again until a pass moves nothing. The limit of 200 is part of the expected
  // answer: a search that is not done by then stops where it is.
  for (int pass = 0; pass < 200; ++pass) {
    bool moved = false;
    for (const Neighbour& pair : pairs) {
      const double clearance = half + pair.half + 7.0;
      const double distance = std::abs(o - pair.offset);
      // Exactly at the clearance counts as free. A distance that is not a number counts as a
      // collision, as the comparison alone would let it through.
      if (std::isnan(distance) || distance < clearance) {
        o = pair.offset + clearance * d;
        moved = true;
      }
    }
    if (!moved) break;
  }
  return o;
}

// The same question for a group of rows that moves as one: how far must all of them go so that
// none overlaps a stretch taken by another node.
double plainGroupDelta(const Value& state, const Value& anchor, int direction,
                       const std::vector<ChartTextShapeStackRow>& rows, const QString& nodeId, double value) {
  // No rows or no bar means no shift.
  if (rows.empty() || toInt(anchor.value(QStringLiteral("value")), -1) < 0) return 0.0;
  // A direction of 0 counts as downwards, like a positive one.
  const double d = direction < 0 ? -1.0 : 1.0;
  struct Stretch {
    double start, end;
  };
  // Offsets are multiplied by the direction, so that outwards is upwards in number on both sides
  // and one search serves both.
  std::vector<Stretch> stretches;
  // The group's own node is skipped, or its rows from the last drawing would push it further at
  // every step.
  for (const Neighbour& n : plainNeighbours(state, anchor, {}, QStringLiteral("main"), value, d < 0, &nodeId))
    stretches.push_back({n.offset * d - n.half, n.offset * d + n.half});
  if (stretches.empty()) return 0.0;
  // The search below takes the first overlap in the list, so sorting makes the result independent
  // of the order of the nodes.
  std::sort(stretches.begin(), stretches.end(),
            [](const Stretch& a, const Stretch& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
  // The group counts as one block from its nearest to its farthest edge; gaps between its rows are
  // not used.
  double low = INFINITY, high = -INFINITY;
  for (const auto& row : rows) {
    low = std::min(low, row.offsetPx * d - row.halfExtentPx);
    high = std::max(high, row.offsetPx * d + row.halfExtentPx);
  }
  double shift = 0.0;
  for (int round = 0; round < 200; ++round) {
    // Overlap includes a margin of 7 px on both sides. With a stretch of 4 to 28 and a group of 4
    // to 16, the shift becomes 28 + 7 - 4 = 31; the near edge is then at 35, exactly 7 px beyond,
    // which no longer counts as overlap.
    const auto it = std::find_if(stretches.begin(), stretches.end(), [&](const Stretch& s) {
      return high + shift + 7.0 > s.start && s.end + 7.0 > low + shift;
    });
    if (it == stretches.end()) break;
    shift = it->end + 7.0 - low;
  }
  // Back to signed pixels: negative when the group moves up.
  return shift * d;
}

// --- the random run ---

struct NodeSlot {
  const char* id;
  // Points at a layer constant, so the slot can be copied freely.
  const ChartSceneLayer* layer;
  const char* pane;
};
// The last node shares its layer with the second but lies in another pane, so a writer that
// compared layers instead of panes would be found out.
const NodeSlot kNodes[] = {{"n1", &chart_layers::plotChar, "main"},
                           {"n2", &chart_layers::shapes, "main"},
                           {"n3", &chart_layers::texts, "main"},
                           {"n4", &chart_layers::shapes, "volume"}};

// Looks in the slot's own layer only and gives a null value when the node is not there, which
// reads as a node without kind and items.
Value sceneNodeOf(const Value& state, const NodeSlot& slot) {
  for (const Value& layer : state.get(kScene).get(QStringLiteral("layers")).asList()) {
    if (valueText(layer.value(QStringLiteral("id"))) != slot.layer->id) continue;
    for (const Value& node : layer.get(QStringLiteral("nodes")).asList())
      if (valueText(node.value(QStringLiteral("id"))) == QString::fromUtf8(slot.id)) return node;
  }
  return {};
}

// The writable way to the same node, for edits behind the writer's back; callers check for null,
// as the node may not exist yet.
Value* sceneNodeSlot(Value& state, const NodeSlot& slot) {
  return test::chartSceneNodeSlot(state, slot.layer->id, QString::fromUtf8(slot.id));
}

// A year of fills: one order-plot node per fill in one layer, next to the
// few nodes above, so the nodes of a layer are looked up, not read whole.
const std::vector<NodeSlot>& crowdedNodes() {
  // Built once and shared by the runs; each run gets its own copy of the list.
  static const std::vector<NodeSlot> slots = [] {
    static std::vector<std::string> ids;
    // All names are in place before the slots are made: the slots hold pointers to their
    // characters, and a growing vector could move the strings. For the same reason the names are
    // static.
    for (int i = 0; i < 48; ++i) ids.push_back("order_plot_" + std::to_string(i) + "_bar");
    std::vector<NodeSlot> out(std::begin(kNodes), std::end(kNodes));
    for (const std::string& id : ids) out.push_back({id.c_str(), &chart_layers::orderPlots, "main"});
    return out;
  }();
  return slots;
}

// Applies random operations to one state and, for each write and group question, compares the
// tested code with the plain scan. The seed fixes the whole sequence, so a failing run can be
// repeated.
class RandomSceneRun {
 public:
  explicit RandomSceneRun(unsigned seed, std::vector<NodeSlot> nodes = {std::begin(kNodes), std::end(kNodes)})
      : rng_(seed), nodes_(std::move(nodes)) {}
  // Bars that move on as a run's do: each write is at the newest bar or
  // one or two before it, and now and then a new bar begins, which no
  // node has reached yet.
  RandomSceneRun& rising() {
    // Returns the object so that it can be set between construction and run.
    rising_ = true;
    return *this;
  }

  // Runs the operations; the first difference from the plain scan fails
  // the test with its operation number.
  void run(int operations) {
    // Stops at the first failure anywhere in the current test, since everything after a wrong
    // scene would differ too.
    for (int op = 0; op < operations && !::testing::Test::HasFailure(); ++op) {
      SCOPED_TRACE(op);
      const int roll = pick(100);
      // Happens once, a third of the way in, so that there are items before it and many writes to
      // a nearly full node after it.
      if (op == operations / 3) {
        fill();
      } else if (roll < 72) {
        write();
      } else if (roll < 80) {
        group();
      } else if (roll < 84) {
        removeChartNode(state_, node().layer->id, QString::fromUtf8(node().id));
      } else if (roll < 88) {
        const NodeSlot& slot = node();
        // An upsert of another kind under the same id, so that the node's text shapes go away
        // without being removed one by one.
        ChartSceneNodeHeader header;
        header.kind = QStringLiteral("plot");
        header.id = QString::fromUtf8(slot.id);
        upsertChartNode(state_, *slot.layer, header);
      } else if (roll < 92) {
        // Empties the items directly in the state, without a call that could tell the writer about
        // it.
        Value* edited = sceneNodeSlot(state_, node());
        if (edited && edited->get(QStringLiteral("items")).isList())
          edited->member(QStringLiteral("items")).mutableList().clear();
      } else if (roll < 95) {
        // A snapshot with no data shared, to which a later swap can return.
        other_ = state_.deepCopy();
      } else {
        // Exchanges the current state with the older one. Before the first snapshot that is an
        // empty map, so the run also goes on from an empty scene.
        std::swap(state_, other_);
      }
    }
  }
  const Value& state() const { return state_; }

 private:
  // Gives 0 to n - 1; n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  template <class T, size_t N>
  const T& any(const T (&options)[N]) {
    return options[pick(static_cast<int>(N))];
  }
  const NodeSlot& node() { return nodes_[static_cast<size_t>(pick(static_cast<int>(nodes_.size())))]; }

  Value anchor() {
    static const qint64 times[] = {1000, 2000, 3000};
    // One write in four begins a new bar. The newest starts at 3000 and the others reach back at
    // most 2000, so times stay positive.
    if (rising_ && pick(4) == 0) newest_ += 1000;
    Value value = rising_ ? newest_ - 1000 * (pick(4) == 0 ? pick(3) : 0) : any(times);
    // One anchor in twenty has its time as text, and one in twenty another type at the same
    // number, which must not count as the same bar.
    const int odd = pick(20);
    if (odd == 0) value = QStringLiteral("2000");  // a text that reads as bar 2000
    return Value::object({{QStringLiteral("type"), odd == 1 ? QStringLiteral("index") : QStringLiteral("time")},
                          {QStringLiteral("value"), value},
                          {QStringLiteral("snap"), QStringLiteral("nearest")}});
  }

  void write() {
    static const char* shapes[] = {"circle", "x", "text", "triangleUp"};
    static const double sizes[] = {8, 12, 20};
    static const double values[] = {100.0, 101.0};
    // Empty words are listed twice so that half of the writes go by price slot; " Below " is there
    // for its blanks and capital.
    static const char* placements[] = {"", "", "above", " Below "};
    static const char* slots[] = {"", "", "text", "shape"};
    static const char* texts[] = {"", "a", "b"};
    // The negative zero starts on the upper side; no value at all starts at 0 when stacking is on
    // and stays null when it is off.
    static const std::optional<double> starts[] = {-10.0, 0.0, 10.0, -0.0, std::nullopt};
    const NodeSlot& slot = node();
    ChartTextShapeItemSpec spec;
    spec.color = QStringLiteral("#FF38BDF8");
    spec.textColor = QStringLiteral("#FFFFFFFF");
    spec.shape = QString::fromUtf8(any(shapes));
    spec.size = any(sizes);
    spec.value = any(values);
    spec.anchorOverride = anchor();
    spec.barExtremaPlacement = QString::fromUtf8(any(placements));
    spec.replaceSlot = QString::fromUtf8(any(slots));
    spec.text = QString::fromUtf8(any(texts));
    spec.yOffsetPx = any(starts);
    spec.disableStackYOffset = pick(10) == 0;
    // Must be worked out before the write, since it reads the scene that the write changes.
    const Value want = expectedItems(slot, spec);
    // Only the id and the pane parameter matter here; the layer is handed over separately.
    const BlueprintNodePtr instance =
        BlueprintNodeInstance::create(QString::fromUtf8(slot.id), QStringLiteral("chart.shapes"), {}, {},
                                      Value::object({{QStringLiteral("pane"), QString::fromUtf8(slot.pane)}}));
    appendChartTextShapeItem(*slot.layer, *instance, kStep, state_, spec);
    const Value got = sceneNodeOf(state_, slot).value(QStringLiteral("items"));
    ASSERT_TRUE(got == want) << slot.id << "\n"
                             << json::writeText(got).toStdString() << "\n"
                             << json::writeText(want).toStdString();
  }

  // The node's items after the write, from the items before it.
  Value expectedItems(const NodeSlot& slot, const ChartTextShapeItemSpec& spec) {
    const Value before = sceneNodeOf(state_, slot);
    ValueList items;
    // A node of another kind is replaced by the write, so its items do not carry over and the list
    // starts empty.
    if (valueText(before.value(QStringLiteral("kind"))) == QStringLiteral("textShape"))
      items = before.get(QStringLiteral("items")).asList();  // items are replaced, never changed
    // Stays as given, null included, when stacking is switched off.
    Value offset = spec.yOffsetPx ? Value(*spec.yOffsetPx) : Value();
    if (!spec.disableStackYOffset) {
      const double half = estimateChartShapeHalfExtentPx(spec.shape, spec.size);
      // The writing node's own items push too, even one that this write is about to replace,
      // because the offset is settled before the replacement.
      offset = plainOffset(state_, spec.anchorOverride, spec.barExtremaPlacement, QString::fromUtf8(slot.pane),
                           spec.yOffsetPx.value_or(0.0), half, spec.value);
    }
    Value item = Value::object({{QStringLiteral("anchor"), spec.anchorOverride},
                                {QStringLiteral("value"), spec.value},
                                {QStringLiteral("shape"), spec.shape},
                                {QStringLiteral("color"), spec.color},
                                {QStringLiteral("yOffsetPx"), offset},
                                {QStringLiteral("text"), spec.text},
                                {QStringLiteral("textColor"), spec.textColor},
                                {QStringLiteral("size"), spec.size}});
    // Stored trimmed but with its capitals, and left out when blank.
    if (!spec.barExtremaPlacement.trimmed().isEmpty())
      item.insert(QStringLiteral("barExtremaPlacement"), spec.barExtremaPlacement.trimmed());
    if (!spec.replaceSlot.trimmed().isEmpty()) item.insert(QStringLiteral("replaceSlot"), spec.replaceSlot.trimmed());
    // An item of the same slot is looked for first; only if there is none does one that looks the
    // same count. Swapping the two would replace a different item when both exist.
    auto found = items.end();
    if (!spec.replaceSlot.trimmed().isEmpty())
      found = std::find_if(items.begin(), items.end(),
                           [&](const Value& e) { return isSameChartTextShapeReplaceSlot(e, item); });
    if (found == items.end())
      found = std::find_if(items.begin(), items.end(),
                           [&](const Value& e) { return isSameChartTextShapeVisualItem(e, item); });
    // The replaced item keeps its place in the list, which later scans depend on.
    if (found != items.end()) {
      *found = item;
    } else {
      items.push_back(item);
    }
    // Over 3000 items the oldest go, from the front.
    if (items.size() > 3000) items.erase(items.begin(), items.end() - 3000);
    return Value(std::move(items));
  }

  void group() {
    std::vector<ChartTextShapeStackRow> rows;
    // None, one or two rows, with half sizes of 4 to 15 and offsets from -40 to 39, so rows may
    // lie on either side whatever the direction.
    for (int i = pick(3); i > 0; --i) rows.push_back({4.0 + pick(12), -40.0 + pick(80)});
    const int direction = pick(3) - 1;
    const Value a = anchor();
    const double value = pick(2) ? 100.0 : 101.0;
    const QString skip = QString::fromUtf8(node().id);
    // Compared exactly. A plain result of -0.0 for an upward group without a shift still equals 0.
    EXPECT_EQ(resolveTextShapeStackGroupDelta(a, {}, direction, rows, skip, QStringLiteral("main"), value, state_),
              plainGroupDelta(state_, a, direction, rows, skip, value));
  }

  // Fills a node nearly to the cap by hand, as a restored scene arrives.
  void fill() {
    Value* filled = nullptr;
    // Takes the first node that has items, since one of them serves as the pattern; with none the
    // operation does nothing.
    for (const NodeSlot& slot : nodes_) {
      filled = sceneNodeSlot(state_, slot);
      if (filled && filled->get(QStringLiteral("items")).size() > 0) break;
      filled = nullptr;
    }
    if (!filled) return;
    ValueList& items = filled->member(QStringLiteral("items")).mutableList();
    // A copy, as a reference to the first item would not survive the list growing below.
    const Value seed = items.front();
    // Stops two short of the cap, so the third new item in this node drops an old one.
    for (auto i = static_cast<qint64>(items.size()); i < 2998; ++i) {
      Value copy = seed.deepCopy();
      // Now and then an anchor in its key's text form, which still matches.
      copy.insert(QStringLiteral("anchor"), pick(10) == 0
                                                ? Value(QStringLiteral("time|2000|nearest"))
                                                : Value::object({{QStringLiteral("type"), QStringLiteral("time")},
                                                                 {QStringLiteral("value"), 1000 * (1 + pick(3))},
                                                                 {QStringLiteral("snap"), QStringLiteral("nearest")}}));
      copy.insert(QStringLiteral("yOffsetPx"), -60.0 + pick(120));
      // A different text for each copy, so they do not all look like one item to the replacing
      // search.
      copy.insert(QStringLiteral("text"), QString::number(i));
      copy.insert(QStringLiteral("replaceSlot"), QStringLiteral("text"));
      items.push_back(copy);
    }
  }

  std::mt19937 rng_;
  std::vector<NodeSlot> nodes_;
  bool rising_ = false;
  qint64 newest_ = 3000;
  // Written both by the tested code and by hand; anything the writer remembers about it may be out
  // of date at the next call.
  Value state_ = Value::map();
  Value other_ = Value::map();
};

// The small scene: four nodes on three bars, so collisions and replacements are frequent.
TEST(RuntimeChartTextStackingScanTest, WritesAndGroupsMatchAPlainScan) {
  for (const unsigned seed : {1u, 7u, 42u, 2024u, 65537u}) {
    SCOPED_TRACE(seed);
    RandomSceneRun(seed).run(300);
  }
}

TEST(RuntimeChartTextStackingScanTest, WritesAndGroupsAmongManyNodesMatchAPlainScan) {
  for (const unsigned seed : {5u, 13u, 99u}) {
    SCOPED_TRACE(seed);
    RandomSceneRun(seed, crowdedNodes()).run(300);
  }
}

// Both the small and the crowded scene are run, since a write to a bar not seen before meets no
// neighbours and a late one meets old ones.
TEST(RuntimeChartTextStackingScanTest, WritesAndGroupsOnRisingBarsMatchAPlainScan) {
  for (const unsigned seed : {3u, 17u, 271u}) {
    SCOPED_TRACE(seed);
    RandomSceneRun(seed).rising().run(400);
    RandomSceneRun(seed, crowdedNodes()).rising().run(400);
  }
}

// The backtest worker steps its own state on its own thread.
TEST(RuntimeChartTextStackingScanTest, AnotherThreadWritesItsOwnSceneAlike) {
  RandomSceneRun here(11);
  // The same seed as above, so both runs carry out the same operations and must end with the same
  // scene, though they run at the same time.
  RandomSceneRun there(11);
  std::thread worker([&] { there.run(150); });
  here.run(150);
  // The worker's state may be read only after it has finished.
  worker.join();
  EXPECT_EQ(json::writeText(there.state()), json::writeText(here.state()));
}

// --- the node look-up of a crowded layer ---

// Upserts over many ids, with nodes replaced by another kind, removed,
// erased, duplicated at the end, moved to the end and replaced in place
// behind the writer's back, and states copied and swapped; each upsert must fill the node a
// plain scan finds first.
class RandomNodeRun {
 public:
  explicit RandomNodeRun(unsigned seed) : rng_(seed) {}

  void run(int operations) {
    for (int op = 0; op < operations && !::testing::Test::HasFailure(); ++op) {
      SCOPED_TRACE(op);
      const int roll = pick(100);
      if (roll < 60) {
        upsert();
      } else if (roll < 68) {
        // May name an id that is not there; the upserts that follow must still find the right
        // nodes.
        removeChartNode(state_, chart_layers::shapes.id, id());
      } else if (ValueList* nodes = editedNodeList()) {
        // Erasing can empty the list, and picking a place in it needs at least one node.
        if (nodes->empty()) continue;
        const auto at = nodes->begin() + pick(static_cast<int>(nodes->size()));
        if (roll < 74) {
          nodes->erase(at);
        } else if (roll < 80) {
          // Makes two nodes of one id; the earlier one must go on being the one that is filled.
          nodes->push_back(at->deepCopy());
        } else if (roll < 86) {
          // Copied before the erase, which ends the iterator's use.
          Value moved = *at;
          nodes->erase(at);
          nodes->push_back(moved);
        } else if (roll < 91) {
          // A node of an id the layer lacks in another's place, the list's
          // length and ends kept: the writer must find it, not add a twin.
          const QString fresh = id();
          if (plainFind(fresh).first < 0)
            *at = Value::object({{QStringLiteral("id"), fresh}, {QStringLiteral("kind"), QStringLiteral("plot")}});
        } else if (roll < 96) {
          other_ = state_.deepCopy();
        } else {
          std::swap(state_, other_);
        }
      }
    }
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // Sixty ids over many operations, so that most upserts meet a node that was there before.
  QString id() { return QStringLiteral("order_plot_%1").arg(pick(60)); }
  const ValueList* nodeList() const {
    for (const Value& layer : state_.get(kScene).get(QStringLiteral("layers")).asList()) {
      if (valueText(layer.value(QStringLiteral("id"))) != chart_layers::shapes.id) continue;
      return &layer.get(QStringLiteral("nodes")).asList();
    }
    return nullptr;
  }
  // The same list reached by writes from the state, to change behind the writer.
  ValueList* editedNodeList() {
    // The layer's place is found by reading first; only then is the list opened for writing along
    // that path.
    const ValueList& layers = state_.get(kScene).get(QStringLiteral("layers")).asList();
    for (size_t li = 0; li < layers.size(); ++li) {
      if (valueText(layers[li].value(QStringLiteral("id"))) != chart_layers::shapes.id) continue;
      return &state_.member(kScene)
                  .member(QStringLiteral("layers"))
                  .element(static_cast<qsizetype>(li))
                  .member(QStringLiteral("nodes"))
                  .mutableList();
    }
    return nullptr;
  }
  // The first node with the id, its place and its kind, as a plain scan
  // finds it; the node itself is not held, so the writer is its only user.
  std::pair<qsizetype, QString> plainFind(const QString& nodeId) const {
    // The first match wins, which decides between nodes of the same id; -1 stands for none.
    const ValueList* nodes = nodeList();
    for (size_t i = 0; nodes && i < nodes->size(); ++i)
      if (valueText((*nodes)[i].value(QStringLiteral("id"))) == nodeId)
        return {static_cast<qsizetype>(i), valueText((*nodes)[i].value(QStringLiteral("kind")))};
    return {-1, {}};
  }

  void upsert() {
    ChartSceneNodeHeader header;
    header.id = id();
    header.kind = pick(4) == 0 ? QStringLiteral("plot") : QStringLiteral("textShape");
    const auto [at, kindBefore] = plainFind(header.id);
    // Noted before the upsert to tell an added node from a reused one.
    const size_t sizeBefore = nodeList() ? nodeList()->size() : 0;
    const Value* items = at >= 0 ? (*nodeList())[static_cast<size_t>(at)].find(QStringLiteral("items")) : nullptr;
    // Only the address is kept, to be compared afterwards, so the list gains no second owner that
    // could lead to a copy.
    const ValueList* itemsBefore = items && items->isList() ? &items->asList() : nullptr;
    const Value& got = upsertChartNode(state_, chart_layers::shapes, header);
    const ValueList& nodes = *nodeList();
    // An unknown id goes to the end, and the reference handed back must be the node in the scene
    // and not a copy of it.
    if (at < 0) {
      ASSERT_EQ(nodes.size(), sizeBefore + 1);
      EXPECT_EQ(&nodes.back().asMap(), &got.asMap());
      return;
    }
    // The length must not change, or a second node of the same id was added.
    ASSERT_EQ(nodes.size(), sizeBefore);
    EXPECT_EQ(&nodes[static_cast<size_t>(at)].asMap(), &got.asMap()) << header.id.toStdString();
    // A node of the same kind keeps its items; one of another kind is new.
    const Value* itemsAfter = got.find(QStringLiteral("items"));
    // Compared by address: the items must be the very same list, not an equal one copied over.
    if (kindBefore == header.kind && itemsBefore) {
      ASSERT_TRUE(itemsAfter && itemsAfter->isList());
      EXPECT_EQ(&itemsAfter->asList(), itemsBefore);
    } else if (kindBefore != header.kind) {
      EXPECT_EQ(itemsAfter, nullptr);
    }
  }

  std::mt19937 rng_;
  Value state_ = Value::map();
  Value other_ = Value::map();
};

// Runs 1500 operations per seed, enough for the 60 ids to be added, moved, doubled and removed
// many times over.
TEST(RuntimeChartTextStackingScanTest, UpsertsIntoACrowdedLayerFindTheNodeAPlainScanFinds) {
  for (const unsigned seed : {3u, 19u, 77u, 4096u}) {
    SCOPED_TRACE(seed);
    RandomNodeRun(seed).run(1500);
  }
}

}  // namespace
}  // namespace kw::runtime

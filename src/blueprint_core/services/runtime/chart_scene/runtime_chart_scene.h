#pragma once
// The chart scene a strategy's chart nodes draw into: the document under
// the state key "chart.visual.scene" ({"layers": [{"id", "label",
// "visible", "zIndex", "nodes": [...]}]}), the one writer of its layers and
// nodes, and the resolution rules every chart evaluator reads its
// parameters through. Lists are updated in place; malformed content is
// repaired silently and nothing here throws.
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "foundation/value.h"

#include <QString>

#include <cstdint>
#include <cstring>

namespace kw::runtime {

// One of the scene's layers: fixed id, label and paint order.
struct ChartSceneLayer {
  QString id;
  QString label;
  qint64 zIndex = 0;
};

// The layers the chart nodes write. "plots" is shared by plot and plotchar
// nodes; the last writer in a step sets its label and z-index.
namespace chart_layers {
inline const ChartSceneLayer background{QStringLiteral("background"), QStringLiteral("Background"), 0};
inline const ChartSceneLayer barColor{QStringLiteral("barColor"), QStringLiteral("Bar Color"), 10};
inline const ChartSceneLayer fill{QStringLiteral("fill"), QStringLiteral("Fill"), 18};
inline const ChartSceneLayer plots{QStringLiteral("plots"), QStringLiteral("Plots"), 20};
inline const ChartSceneLayer plotChar{QStringLiteral("plots"), QStringLiteral("PlotChar"), 50};
inline const ChartSceneLayer hline{QStringLiteral("hline"), QStringLiteral("HLine"), 28};
inline const ChartSceneLayer levels{QStringLiteral("levels"), QStringLiteral("Levels"), 30};
inline const ChartSceneLayer line{QStringLiteral("line"), QStringLiteral("Line"), 40};
inline const ChartSceneLayer box{QStringLiteral("box"), QStringLiteral("Box"), 40};
inline const ChartSceneLayer shapes{QStringLiteral("shapes"), QStringLiteral("Shapes"), 50};
inline const ChartSceneLayer texts{QStringLiteral("texts"), QStringLiteral("Text"), 50};
inline const ChartSceneLayer orderPlots{QStringLiteral("orderPlots"), QStringLiteral("Order Plots"), 50};
inline const ChartSceneLayer tables{QStringLiteral("tables"), QStringLiteral("Tables"), 60};
}  // namespace chart_layers

// Caps of the growing lists; the oldest entries go first.
inline constexpr qsizetype kChartSceneMaxPoints = 6000;     // plot, fill and bar colour points, background spans
inline constexpr qsizetype kChartSceneMaxTextItems = 3000;  // items of one text-shape node

// The common keys of a scene node, written in this order: "id", "kind",
// "pane", "visible", "zIndex", "layer".
struct ChartSceneNodeHeader {
  QString kind;
  QString id;
  QString pane = QStringLiteral("main");
  bool visible = true;
  qint64 zIndex = 0;
  QString renderLayer = QStringLiteral("overlay");
};

// The header from the node's "pane", "visible", "zIndex" and "layer"
// parameters through the resolution rules below.
ChartSceneNodeHeader chartSceneNodeHeader(const QString& kind, const BlueprintNodeInstance& node,
                                          const QString& paneFallback = QStringLiteral("main"),
                                          const QString& renderLayerFallback = QStringLiteral("overlay"),
                                          qint64 zIndexFallback = 0);

// Whether two texts are the same, compared in line: the scene's keys, ids
// and kinds are a few characters long, and most were copied from the one
// text they are compared with (the same data, found at once), so the
// comparison is inlined even where the compiler would rather call it.
[[gnu::always_inline]] inline bool sameChartText(const QString& a, const QString& b) {
  const qsizetype n = a.size();
  if (n != b.size()) return false;
  const QChar* x = a.constData();
  const QChar* y = b.constData();
  if (x == y) return true;
  qsizetype i = 0;
  for (; i + 4 <= n; i += 4) {
    std::uint64_t u;
    std::uint64_t v;
    std::memcpy(&u, x + i, sizeof u);
    std::memcpy(&v, y + i, sizeof v);
    if (u != v) return false;
  }
  for (; i < n; ++i)
    if (x[i] != y[i]) return false;
  return true;
}

// --- the writer ---
//
// The writers hand out the slots inside the state they were given, reached
// by a chain of writes from the state itself, so a state that shares its
// scene with another holder (a snapshot, a host's copy) is the only one
// changed. A slot stays valid until the next write into the scene.

// The scene of the state, created when absent or not a map; its "layers"
// made a writable list of maps.
Value& ensureChartScene(Value& state);
// The layer with the id, appended when missing; label, visibility and
// z-index are set again on every call, its nodes stay.
Value& upsertChartLayer(Value& scene, const ChartSceneLayer& layer);
// The scene node to fill. A node of the same id and kind keeps its other
// keys (its points survive steps) and takes the new header; one of another
// kind is replaced in place by a fresh node; a missing one is appended.
// `layerAt`, when given, receives the position of the node's layer among
// the scene's layers (the first of its id). `fresh`, when given, makes the
// fresh node instead of the header alone: a writer whose nodes always take
// the same fields after the header has them made with it, in the order it
// would write them, rather than inserted one by one into a new node.
using ChartSceneFreshNode = Value (*)(const ChartSceneNodeHeader& header);
Value& upsertChartNode(Value& state, const ChartSceneLayer& layer, const ChartSceneNodeHeader& header,
                       size_t* layerAt = nullptr, ChartSceneFreshNode fresh = nullptr);
// The slot of the node at those positions of the scene's layers and the
// layer's nodes, which the caller found in the state as it is, for a write
// that moves no node and leaves its header alone (a fill taking its points
// out to extend them).
Value& chartSceneNodeAt(Value& state, qsizetype layerAt, qsizetype nodeAt);

// A reader's look at a layer's node list, on the thread that writes it.
struct ChartNodesLook {
  const ValueList* list = nullptr;
  quint64 tick = 0;
};
ChartNodesLook lookAtChartNodes(const Value& nodes);
// How many leading nodes of `nodes` are proven to be the very values they
// were at the look `last`, through the writes this thread's writer made;
// none when it cannot tell (the list written by anyone else, or by another
// thread, or its record gone). Reads no node.
size_t chartNodesUnwrittenSince(const Value& nodes, const ChartNodesLook& last);
// Removes every node with the id from the layer, and the layer when that
// leaves it empty. Does nothing for an absent or malformed scene, nor when
// no node has the id.
void removeChartNode(Value& state, const QString& layerId, const QString& nodeId);
// Writes `value` under `key` unless the map already holds the very same
// scalar there (same kind, same text or bits): a node's header and styles
// are written again at every bar and nearly never change, and a write that
// changes nothing would still copy a map shared with another holder.
void setChartField(Value& map, const Key& key, const Value& value);
// setChartField for fields of one map written in the order they were first
// written: each key is looked for first just after the one before (the
// first at `from`), so the fields a node writes again at every bar need no
// hash look-up. A key found elsewhere is looked up and the order goes on
// from there.
class ChartFieldWriter {
 public:
  explicit ChartFieldWriter(Value& map, size_t from = 0) : map_(map), next_(from) {}
  // The key found just after the one before, holding the very same scalar,
  // is checked in line: nearly every field a node writes at every bar is.
  ChartFieldWriter& set(const Key& key, const Value& value) {
    if (map_.isMap()) {
      const auto& ordered = std::as_const(map_).asMap().values_container();
      if (next_ < ordered.size() && sameChartText(ordered[next_].first, key.text()) &&
          sameValueBits(ordered[next_].second, value)) {
        ++next_;
        return *this;
      }
    }
    return write(key, value);
  }

 private:
  ChartFieldWriter& write(const Key& key, const Value& value);

  Value& map_;
  size_t next_;
};
// The position just after the header keys of a scene node, where a node's
// own fields begin.
inline constexpr size_t kChartNodeFieldsAt = 6;
// Drops the oldest entries of a list or series beyond `maxLength`. When
// entries go and `oldest` is given, the first of them is moved there rather
// than freed (its map can be refilled as a new entry, as appendCappedSlot
// does).
void trimListHead(Value& list, qsizetype maxLength);
void trimListHead(ValueList& list, qsizetype maxLength, Value* oldest = nullptr);
// The slot of a new last entry of a list kept to `maxLength` entries (at
// least one), as a push followed by trimListHead would leave the list. At
// the cap, where chartItemsRewrittenInPlace(), the slot holds the oldest
// entry, moved from the head, for the caller to refill
// (ChartMapShape::refill) instead of freeing one map and making another;
// otherwise it is null.
Value& appendCappedSlot(ValueList& list, qsizetype maxLength);
// Asks the cache ahead for what the next refills of a capped list will
// read of its oldest entries, each taken for the newest: such an entry was
// written a cap's worth of bars ago, and its map, then its fields, then
// the time anchor its first field lets go of would each be waited for in
// turn. Called once a refill, it readies one stage for each of the next
// three entries, the stage before having been asked for by the call
// before; it changes nothing.
void prefetchChartListHead(const ValueList& list);
// The slot under `key` holding a list of maps: kept when it already is
// one; otherwise a new list of the map elements (others dropped), or an
// empty list, stored under `key`.
Value& mutableMapList(Value& map, const QString& key);
Value& mutableMapList(Value& map, const Key& key);
// A chart evaluation's outputs: "_message" when the message is not blank
// (kept untrimmed), "_visualUpdated" true when the scene changed.
Value chartEventPassthrough(const QString& message = {}, bool visualUpdated = false);

// The entry under `key` of a map, looked for first at position `hint`: the
// writers create the keys of a point or an item in one order, so a scan of
// thousands of them rarely needs a hash look-up. Null for a non-map or a
// missing key.
// The place hinted is checked in line; a miss calls out to look the key up.
inline const Value* chartFieldAt(const Value& map, const QString& key, size_t hint) {
  if (!map.isMap()) return nullptr;
  const auto& ordered = map.asMap().values_container();
  if (hint < ordered.size() && sameChartText(ordered[hint].first, key)) return &ordered[hint].second;
  return map.find(key);
}
inline const Value* chartFieldAt(const Value& map, const Key& key, size_t hint) {
  if (!map.isMap()) return nullptr;
  const auto& ordered = map.asMap().values_container();
  if (hint < ordered.size() && sameChartText(ordered[hint].first, key.text())) return &ordered[hint].second;
  return map.find(key);
}

// A key of the state the chart nodes read at every bar, looked for first
// where it stood at the last read: a state carried from bar to bar keeps
// its keys in their places, and each anchor reads several of them. A key
// found elsewhere (another state, a key erased before it) is looked up and
// its place learnt again. One per key and thread; the key may be given
// another text (a symbol's bar-time key when the symbol changes).
class ChartStateKey {
 public:
  explicit ChartStateKey(const Key& key) : key_(key) {}
  // Null for a missing key or a state that is not a map. The place known
  // from the last read is checked in line: the chart nodes make some sixty
  // of these reads a bar, nearly all of them found where they were.
  const Value* find(const Value& state) {
    if (!state.isMap()) return nullptr;
    const ValueMap& map = state.asMap();
    const auto& ordered = map.values_container();
    const QString& wanted = key_.text();
    if (at_ < ordered.size()) {
      // The very text found there last time for the very key text asked for
      // (both held, so their data name only them).
      const QString& there = ordered[at_].first;
      if (there.constData() == seen_.constData() && there.size() == seen_.size() && !seen_.isNull() &&
          wanted.constData() == seenFor_.constData() && wanted.size() == seenFor_.size())
        return &ordered[at_].second;
    }
    return look(map);
  }
  // Null Value for a missing key.
  const Value& get(const Value& state) {
    const Value* found = find(state);
    return found ? *found : nullValue();
  }

 private:
  // The key compared at its last place, else looked up; its place learnt.
  const Value* look(const ValueMap& map);
  static const Value& nullValue();

  const Key& key_;
  size_t at_ = 0;
  QString seen_;     // the state's own text of the key, where last found
  QString seenFor_;  // the key's text it was found for
};

// --- resolution of parameters and inputs ---

// The engine's truth reading with fallback true.
bool resolveChartVisible(const Value& value);
// Trimmed text, the fallback when null or blank; case kept.
QString resolveChartPane(const Value& value, const QString& fallback = QStringLiteral("main"));
// Trimmed lower-case text, the fallback when null or blank.
QString resolveChartRenderLayer(const Value& value, const QString& fallback = QStringLiteral("overlay"));
// Trimmed text, the fallback when null or blank; case kept.
QString resolveChartEnumText(const Value& value, const QString& fallback);
// Trimmed text, the fallback when blank.
QString resolveChartColorText(const Value& value, const QString& fallback);
// Trimmed text, possibly empty.
QString resolveOptionalChartColorText(const Value& value);
// A connected colour input wins over the parameter (its newest non-blank
// connection when several are wired); a connected blank input gives the
// fallback, not the parameter.
QString evaluateChartNodeColor(const QString& fallback, const Value& paramValue, const Value& inputs,
                               const QString& portKey);
// evaluateChartNodeColor for one node's colour parameter, with the answer
// for an unconnected port formed once: chart nodes read their colour at
// every bar, and the parameter alone never changes.
class ChartNodeColor {
 public:
  ChartNodeColor(QString fallback, Value param, QString portKey);
  QString evaluate(const Value& inputs) const;
  // The same for the call's inputs, however they come.
  QString evaluate(const ChartNodeCall& call) const;

 private:
  QString fallback_;
  Value param_;
  Key portKey_;
  QString unconnected_;
};
// Trimmed text, null when blank: a blank label reads as absent.
Value resolveOptionalText(const Value& value);
// The value as text, "" for null.
QString chartVisualString(const Value& value);
// An anchor map as "type|value|snap"; any other value as text.
QString chartVisualAnchorKey(const Value& value);
// Whether the port is among the inputs' "__connectedPorts".
bool isInputPortConnected(const Value& inputs, const QString& portKey);
// The normalised "backtest.primarySymbol", else "context.symbol"; may be empty.
QString resolveChartPrimarySymbol(const Value& state);
// The same symbol with the state key of its backtest bar times
// ("backtest.time.<symbol>"; null when the symbol is empty), formed again
// only when the state's symbol texts change: every chart node reads them
// at every bar. Valid until the thread's next call.
struct ChartPrimarySymbol {
  const QString& symbol;
  const Key* barTimesKey;
};
ChartPrimarySymbol chartPrimarySymbol(const Value& state);

}  // namespace kw::runtime

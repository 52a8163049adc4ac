#pragma once
// Keeps backtest progress messages small: the first carries the chart scene
// compacted, later ones only what changed, append lists as their new tails.
// The tracker remembers signatures and lengths, never a copy of the scene;
// a signature is a 128-bit digest of the values, so comparing a node costs
// no text and no copy. Of an append list it also keeps the copies it last
// sent (at most the list's cap), so a capped list resent whole copies only
// its new items: the copies are never changed once made, and each message
// shares the ones it repeats. Under copy-on-write a copy is the item itself
// and only the newest two are kept, which line up a list that moved on.
// Under copy-on-write a list nobody wrote since the last message is the
// very container the tracker saw then: a whole list or a quiet node kept by
// identity is not read again (a write gives the writer a copy, so the
// identity moves on). The messages then share the scene's items instead of
// copying them: a shared container is never written in place, so the
// receiver's thread reads them safely (without copy-on-write they are deep
// copies, the only way a value crosses threads there).
// Also bounds the step results that travel in the messages. Everything but
// the receiver side runs on the replay worker.
#include "blueprint_core/services/runtime/blueprint_runtime_execute_result.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "foundation/value.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kw::backtest_scene {

struct ListRule {
  const char16_t* key;
  qsizetype limit;  // 0 for a list sent whole
};
// The eight node list keys in their fixed order.
extern const std::array<ListRule, 8> kListRules;
// The cap of an append list key, 0 for a whole list or another key.
qsizetype listLimit(const QString& key);

// One item copy an append list sent, with the exact digest of its source.
// Under copy-on-write the copy is the source itself, never written in place
// while it is held, so its digest is worked out from it when first asked
// for: most items sent are only ever matched by identity. Without
// copy-on-write the digest is taken from the source as the copy is made.
struct SentListItem {
  Value copy;
  mutable bool digested = false;
  mutable quint64 digest[2] = {0, 0};
};
// Oldest first; a capped list drops its oldest as it moves on, in amortised
// constant time.
using SentListItems = HeadOffsetVector<SentListItem>;

// The entries a layer's header or a node's meta was last digested from,
// kept while none holds a container (a kept container would make the
// scene's next write copy it): the same entries again, key by key and
// value to the bit, give the same signatures without digesting them.
struct SceneEntriesSeen {
  // What a read compares of an entry first, the records side by side (the
  // entries themselves spread a key's and a value's words over 56 bytes,
  // and a node's are read a message after they were kept, from memory the
  // step has moved on from): the key's characters where they stand, the
  // value's kind and bits, a text's as its characters' place and length.
  // The same record is the same entry to the bit (the entries held keep
  // those characters where they are); a text spelled anew, or a kind with
  // no bits here, is compared with the entry itself.
  struct Bits {
    const QChar* key = nullptr;
    qsizetype keySize = 0;
    quint64 word = 0;  // a truth value, an integer, a real's bits or a text's characters' address
    qsizetype textSize = 0;
    Value::Kind kind = Value::Kind::null;
  };
  std::vector<std::pair<QString, Value>> entries;
  std::vector<Bits> bits;  // one for each of `entries`, in their order
  bool kept = false;
};

// A node's meta signature, held in place: a track is made for every node
// met (thousands of order plots in a year), and a signature of its own on
// the heap was one more allocation to make, read and free for each.
struct SceneSignature {
  quint64 words[2] = {0, 0};
  bool operator==(const SceneSignature&) const = default;
  QByteArray bytes() const { return QByteArray(reinterpret_cast<const char*>(words), sizeof words); }
};

// A node id with its hash, worked out once as the id is first met: a
// layer's tracks are found by id, and an order plots layer's table grows to
// thousands of ids some eighty characters long, which it hashed again at
// every growth and compared in full wherever another shared their bucket.
struct HashedNodeId {
  QString id;
  size_t hash = 0;
  explicit HashedNodeId(QString text) : id(std::move(text)), hash(QStringHasher{}(id)) {}
  bool operator==(const HashedNodeId& other) const { return hash == other.hash && QStringEqual{}(id, other.id); }
};
struct HashedNodeIdHasher {
  size_t operator()(const HashedNodeId& key) const noexcept { return key.hash; }
};

class ChartSceneProgressTracker {
 public:
  // A layer's header as tracked: its meta signature, the signature of its keys in
  // order, and whether it may travel in a layer patch.
  struct LayerTrack {
    QByteArray meta;
    QByteArray keys;
    bool patchable = true;
    SceneEntriesSeen seen;  // every entry but "nodes"
  };
  bool hasFullScene() const { return hasFullScene_; }
  void recordFullScene(const Value& scene);
  // Whole lists read item by item to tell whether they changed, over the
  // tracker's life.
  qint64 wholeListsDigested() const { return wholeListsDigested_; }
  // Scene nodes read to build a patch, over the tracker's life.
  qint64 nodesRead() const { return nodesRead_; }
  // Node ids read to check a layer's order, over the tracker's life.
  qint64 nodeIdsRead() const { return nodeIdsRead_; }

 private:
  friend std::optional<Value> buildChartSceneProgressPayload(const Value& state, ChartSceneProgressTracker& tracker);
  struct ListTrack {
    bool tracked = false;
    qsizetype length = 0;
    QByteArray signature;  // a whole list's, without copy-on-write
    // Under copy-on-write, a whole list as read, kept while it reads as
    // before (see track), and the items it was last read with: that list,
    // or one of the tracker's own once the scene's list changed.
    Value seen;
    Value held;
    // An append list's last item: under copy-on-write the item itself (a
    // container held is never written in place), digested only when an
    // item of another identity meets it; otherwise its digest, taken at once.
    Value last;
    bool lastDigested = false;
    quint64 lastDigest[2] = {0, 0};
    SentListItems sent;       // the copies last sent, oldest first (see keptSentItems)
    SentListItems sentWhole;  // the copies its layer last sent whole (without copy-on-write)
    size_t lastShift = 0;            // the new items of the last message that moved the list on
  };
  // A patch entry made for a set of list rules (a bit per rule) and used by
  // every patch of the node that repeats the set.
  struct RulesEntry {
    Value value;
    unsigned rules = 0;  // none made while 0
    template <typename Make>
    const Value& of(unsigned set, Make&& make) {
      if (set != rules) {
        value = make();
        rules = set;
      }
      return value;
    }
  };
  // One tracked node: its meta signature and, per list key in the fixed
  // order, what was last seen (none while the key holds no list).
  struct NodeTrack {
    SceneSignature meta;
    SceneEntriesSeen metaSeen;  // the entries `meta` digests
    // Made as a list is first met: most nodes hold one or two of the eight.
    std::array<std::unique_ptr<ListTrack>, 8> lists;
    // A bit per rule whose list has a track above, set and cleared with it.
    unsigned tracked = 0;
    // The "__replaceLists" of the lists its patches replace.
    RulesEntry replaceLists;
    // The keys of its last patch that sent its id alone, in their order and
    // with null values, for the set of keys it gave (its lists sent, those
    // replaced, and whether it carried "__listLimits", as bits).
    RulesEntry idPatchKeys;
  };
  // A layer's node order as tracked, position by position: each one's
  // track and, under copy-on-write, the node itself after a message that
  // found it unchanged: while the scene still holds this very map, nothing
  // in it was written and it is not read again, its id included.
  struct LayerPlaces {
    // The layer's node tracks by node id, made as a node is first met; a
    // node-based map, as the positions point to them.
    std::unordered_map<HashedNodeId, NodeTrack, HashedNodeIdHasher> byId;
    std::vector<NodeTrack*> tracks;
    std::vector<Value> quiet;
    // The maps `quiet` holds (it keeps them alive), compared by address:
    // the check runs for every node of every layer at every message (six
    // thousand order plots late in the breakout year), so a layer of quiet
    // nodes is passed over in one run through its list and this array of
    // addresses alone, a small part of what it would read beside the
    // tracks and the nodes held.
    std::vector<const ValueMap*> quietMaps;
    // How many nodes from the list's head the last message found quiet,
    // and its look at the list: those the writer has not written since are
    // quiet still, and passed over without reading their items.
    size_t quietLead = 0;
    runtime::ChartNodesLook looked;
    size_t size() const { return tracks.size(); }
    void add(NodeTrack* track) {
      tracks.push_back(track);
      quiet.emplace_back();
      quietMaps.push_back(nullptr);
    }
    void keepQuiet(size_t at, const Value& node) {
      quiet[at] = node;
      quietMaps[at] = &quiet[at].asMap();
    }
    void dropQuiet(size_t at) {
      quiet[at] = Value();
      quietMaps[at] = nullptr;
    }
  };
  // Tracks a list: a whole list by its signature (the last one when `list`
  // is the container it was taken from), an append list by its length and
  // last item. True when it is as tracked before, or for an append list
  // when it only grew: longer, its old last item where it stood.
  bool track(ListTrack& track, const Value& list, bool append);
  // compactChartSceneLayerForProgress of a tracked layer, the copies of
  // append list items taken from what the node's last whole send made of
  // them (a layer whose header keeps changing is sent whole every time).
  static Value compactLayerReusing(const Value& layer, const std::vector<const Value*>& nodes,
                                   const std::vector<const Value*>& withIds, const std::vector<NodeTrack*>& tracks);
  // What one message gathers as it reads the scene, kept for the room its
  // lists have made; emptied before the message is handed back, as it
  // points into the scene.
  struct Scratch {
    struct Layer {
      const Value* layer;
      QString id;
    };
    struct ToRead {
      size_t at;  // the node's position in the order
      const Value* node;
    };
    std::vector<Layer> layers;   // the scene's layers with ids, in order
    std::vector<ToRead> toRead;  // one layer's nodes to read
  };
  bool hasFullScene_ = false;
  Scratch scratch_;
  qint64 wholeListsDigested_ = 0;
  qint64 nodesRead_ = 0;
  qint64 nodeIdsRead_ = 0;
  // What is tracked of a layer id: its header as last seen (none until it
  // is read), its node tracks and those of its node order's positions,
  // filled as they are met, and its node order.
  struct LayerState {
    std::optional<LayerTrack> header;
    LayerPlaces places;
    QStringList nodeOrder;
  };
  // Node-based, as the positions below point to them.
  std::unordered_map<QString, LayerState, QStringHasher> layerStates_;
  // Tracked ids in scene order: the receiver appends what is new, so while
  // these stay a prefix of the scene's ids a patch rebuilds the same order.
  QStringList layerOrder_;
  // The states of the order's positions as they are met (a position keeps
  // its id while the order stays a prefix): a message finds each layer's
  // state without looking its id up.
  std::vector<LayerState*> layerAt_;
};

// {"mode": "full", "scene": ...} the first time, then {"mode": "patch",
// "layers": [...]}; none when the state has no scene or nothing changed.
// A patch never removes anything, so a tracked layer or node that is gone
// (or an order the receiver cannot rebuild) gives a full payload again.
std::optional<Value> buildChartSceneProgressPayload(const Value& state, ChartSceneProgressTracker& tracker);

Value compactChartSceneForProgress(const Value& scene);
Value compactChartSceneLayerForProgress(const Value& layer);
Value compactChartSceneNodeForProgress(const Value& node);
// A deterministic digest of everything but the lists and "nodes": equal
// exactly when their compact JSON texts are equal (barring a 128-bit
// collision).
QByteArray hashSceneMeta(const Value& map);
// A copy that shares nothing written later: a plain copy under
// copy-on-write, else a copy of every nested container.
Value deepCloneJsonValue(const Value& value);

// The receiver side: a scene payload's patch applied to the scene held (a
// new scene is returned; the held one is not changed).
Value applyChartScenePatch(const Value& heldScene, const Value& patch);
// Merges a progress delta or final state into the state the receiver keeps:
// every key copied, "chart.visual.scene" as a deep copy and
// "chart.visual.scene.patch" applied to the kept scene.
void mergeReplayRuntimeStateDelta(Value& state, const Value& delta);

// Step results as they travel: intents with a bounded extra, traces only
// when tracing, no runtime state.
runtime::BlueprintRuntimeExecuteResult compactReplayDebugResult(
    const runtime::BlueprintRuntimeExecuteResult& result, std::vector<runtime::BlueprintRuntimeDiagnostic> diagnostics,
    bool debugTrace);
runtime::BlueprintRuntimeOrderIntent compactReplayOrderIntent(const runtime::BlueprintRuntimeOrderIntent& intent);
runtime::BlueprintRuntimeNodeTrace compactReplayNodeTrace(const runtime::BlueprintRuntimeNodeTrace& trace);
Value compactDebugTraceMap(const Value& map);
// Texts cut to 180 characters, maps and lists to 12 entries, two levels.
Value compactDebugTraceValue(const Value& value, int depth = 0);

}  // namespace kw::backtest_scene

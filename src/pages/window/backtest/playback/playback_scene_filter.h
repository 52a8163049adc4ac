#pragma once

#include "foundation/value.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "pages/window/backtest/playback/strategy_run_chart_policy.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kw::playback_scene {

// Items whose latest anchor lies before this bar (index anchors) or time
// (time anchors; 0: no time limit) are out of the window.
struct VisualWindow {
  qint64 startIndex = 0;
  qint64 startTimeMs = 0;
  bool operator==(const VisualWindow&) const = default;
};

// Where a scene is cut: the cursor's bar and time, the bars before it whose
// items matter and the window they give.
struct Cursor {
  qint64 barIndex = -1;
  qint64 displayTimeMs = 0;
  int historyBars = 0;
  VisualWindow window{};
};

// The bars before the cursor whose items matter. `viewportWidth` is absent
// (or not positive) until the chart is laid out.
int historyBars(const StrategyRunChartPolicy& policy, bool closed, std::optional<double> viewportWidth,
                double candleWidth);

// The window of `historyBars` bars up to the cursor, in the candle list that
// starts at bar `candleStartIndex`.
VisualWindow visualWindow(qint64 barIndex, int historyBars, const std::vector<KLineEntity>& candles,
                          qint64 candleStartIndex);

// The most items kept of one list of a node of that kind.
int itemLimit(const StrategyRunChartPolicy::ItemLimits& limits, int historyBars, const QString& kind,
              const QString& listKey);

// The item's anchor ("anchor", else "left", else "start") has been reached
// by the cursor; items that fill the pane or carry none are always visible.
bool isItemVisibleAt(const Value& item, qint64 barIndex, qint64 displayTimeMs);
// The item's latest anchor ("end", "right", "anchor", "start", "left", the
// first that is not null) is at or after the window start.
bool doesItemOverlapWindow(const Value& item, const VisualWindow& window);

// The scene cut to the cursor and the window, each item list capped to its
// newest items; the lists of a node whose "visible" reads false keep no
// items (the chart shows none of them). Throws kw::Error when "layers", "nodes" or an item list holds
// something other than a list. Never changes `scene`.
Value filterScene(const Value& scene, const Cursor& cursor, const StrategyRunChartPolicy& policy);

// Equal for equal values (numbers by value, maps whatever their key order);
// used to tell whether a filtered scene changed.
quint64 signature(const Value& value);

struct CutScene;

// What the cut reads of each item map (its anchors, whether it fills its
// pane, its signature), so that the next cut of a scene sharing those maps
// reads them no more. Under copy-on-write a map the cache shares cannot
// change (a write through any other holder copies it first), so what it
// holds of a map stays true while the map is the same; without
// copy-on-write nothing is kept. Each cut forgets the items it did not meet.
// One per chart, one thread.
class SceneCutCache {
 public:
  SceneCutCache();
  ~SceneCutCache();
  SceneCutCache(const SceneCutCache&) = delete;
  SceneCutCache& operator=(const SceneCutCache&) = delete;

  // The items held now.
  size_t size() const;
  void clear();

  struct Store;

 private:
  friend CutScene cutScene(const Value&, const Cursor&, const StrategyRunChartPolicy&, SceneCutCache&);
  std::unique_ptr<Store> store_;
};

// A cut scene with signature(scene.get("layers")).
struct CutScene {
  Value scene;
  quint64 signature = 0;
};
// filterScene and the signature of its layers in one walk, reading each item
// through the cache.
CutScene cutScene(const Value& scene, const Cursor& cursor, const StrategyRunChartPolicy& policy,
                  SceneCutCache& cache);

// The state's "chart.visual.scene" when it is a map, else an empty map.
Value extractScene(const Value& state);
// A copy of the scene that later writes into the runtime state cannot reach.
Value freezeScene(const Value& scene);

}  // namespace kw::playback_scene

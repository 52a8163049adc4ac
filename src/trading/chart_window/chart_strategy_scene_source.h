#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"

#include <QString>
#include <QtGlobal>

#include <map>

namespace kw {

// What a chart reads of one strategy mounted on an account.
struct ChartStrategyMount {
  QString id;
  QString accountKey;       // empty: the mount belongs to every account
  QString accountPlatform;  // the hint for comparing accountKey
  QString symbol;
  QString marketType;  // "spot" or "futures"
  bool running = false;
  qint64 updatedAtMs = 0;

  bool operator==(const ChartStrategyMount&) const = default;
};

// What a chart reads of a mount's live runtime.
struct ChartStrategyRuntime {
  bool running = false;
  Value chartVisualScene;  // a map; null or empty: nothing to draw

  bool operator==(const ChartStrategyRuntime&) const = default;
};

// The running strategies' mounts and runtime snapshots, as the chart
// panels draw them. The strategy screens register and fill it; while none
// is registered the panels show no strategy scene.
class ChartStrategySceneSource : public Service {
 public:
  ObservableList<ChartStrategyMount>& tradeMounts() { return tradeMounts_; }
  // By mount id.
  ObservableValue<std::map<QString, ChartStrategyRuntime>>& runtimeSnapshots() { return runtimeSnapshots_; }

 private:
  ObservableList<ChartStrategyMount> tradeMounts_;
  ObservableValue<std::map<QString, ChartStrategyRuntime>> runtimeSnapshots_;
};

}  // namespace kw

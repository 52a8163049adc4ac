#pragma once
// The chart scenes of running mounts: what a step publishes, what a restart
// keeps, and what a mount restored at start-up shows before its first step
// (the saved scene, else its past orders redrawn as entry and exit marks).
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_snapshot.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

// The strategy order rows of a mount; the database's by default.
class BlueprintLiveRuntimeManagerSceneServices {
 public:
  virtual ~BlueprintLiveRuntimeManagerSceneServices() = default;
  virtual bool hasOrderTable() const;
  // The mount's most recently updated rows, newest first.
  virtual QCoro::Task<ValueList> liveOrders(int limit, QString mountId) const;
};

class BlueprintLiveRuntimeManagerScenes {
 public:
  static inline const QString kSceneKey = QStringLiteral("chart.visual.scene");
  static constexpr int kRestoredOrderRows = 300;

  // A scene without a "layers" list has content when it is not empty; with
  // one, when a node is not a "textShape" or holds items.
  static bool hasContent(const Value& scene);
  // The state's scene as no later write to the state changes it (a deep
  // copy, or a plain one where values copy on write), or the empty scene.
  static Value extract(const Value& state);
  // Extra's nodes appended to base's layers of the same id, its other
  // layers after base's; base's layer settings win.
  static Value merge(const Value& base, const Value& extra);
  // A step that drew nothing keeps what the running mount showed. The
  // answer may share the running snapshot's scene: published scenes are
  // never changed in place.
  static Value afterExecution(bool hasSceneKey, const Value& stepScene, const BlueprintTradeRuntimeSnapshot* running);
  // Whether the scene's nodes hold more list elements (points, items) than
  // a frame frees without a visible hold.
  static bool isHeavy(const Value& scene);

  // ---- Restored order marks -------------------------------------------------------
  // {"timeMs", "price", "isExit", "isLong"}, or none for a row that draws
  // nothing (cancels, rejected or skipped orders, no price, no time).
  static std::optional<Value> restoredOrderPlotItem(const Value& row);
  // The arrow and the label of one restored order.
  static ValueList restoredOrderPlotVisualItems(const Value& order);
  static bool isRestoredExitOrder(const QString& orderType, const Value& raw);
  static double restoredOrderPlotPrice(const Value& row, const Value& raw);
  static bool isNonPlotLiveOrderType(const QString& orderType);
  static bool isNonPlotLiveOrderStatus(const QString& status);
  // A map read from JSON text; the empty map for anything else.
  static Value decodeJsonMap(const Value& value);
  // One "textShape" node of the rows' marks, oldest first; the empty scene
  // when no row draws.
  static Value restoredOrderPlotScene(const QString& mountId, ValueList rows);
  // Reads the rows; a failure is printed and gives the empty scene.
  static QCoro::Task<Value> restoredOrderPlotSceneForMount(const BlueprintLiveRuntimeManagerSceneServices& services,
                                                           QString mountId);
};

}  // namespace kw

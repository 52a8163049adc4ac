/*
 * Works on chart scenes, which are maps of layers holding nodes holding items, and rebuilds order
 * marks from stored order rows. The scene operations measure, test, copy and combine scenes and
 * choose which one to show after a step. For restored marks, rows are read from the database,
 * sorted by update time, filtered and reduced to four fields, then turned into an arrow and a
 * label each, all inside one layer. That layer has a fixed id, so merge can join it with a layer
 * of the same id. Where there is nothing to draw or reading fails, the result is an empty map,
 * which hasContent reports as no content.
 */
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_scenes.h"

#include "blueprint_app/services/blueprint_runtime_payload_search.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_anchors.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/service_registry.h"
#include "services/database/database_service.h"

#include <algorithm>
#include <exception>

namespace kw {

namespace {

using Search = BlueprintRuntimePayloadSearch;

const QString kLayers = QStringLiteral("layers");
const QString kNodes = QStringLiteral("nodes");
const QString kItems = QStringLiteral("items");
const QString kTextShape = QStringLiteral("textShape");
const QString kWhite = QStringLiteral("#FFFFFFFF");

// Names under which an order payload may carry its price. A set has no order, so the sequence here
// gives no name priority over another.
const QSet<QString> kPriceKeys = {QStringLiteral("avgprice"),
                                  QStringLiteral("averageprice"),
                                  QStringLiteral("fillprice"),
                                  QStringLiteral("filledprice"),
                                  QStringLiteral("executedprice"),
                                  QStringLiteral("tradeprice"),
                                  QStringLiteral("lastfillpx"),
                                  QStringLiteral("lastprice"),
                                  QStringLiteral("price"),
                                  QStringLiteral("px"),
                                  QStringLiteral("p")};
const QSet<QString> kSideKeys = {QStringLiteral("side"), QStringLiteral("orderside"), QStringLiteral("s")};
const QSet<QString> kReduceKeys = {QStringLiteral("reduceonly"), QStringLiteral("reduce_only"),
                                   QStringLiteral("closeposition"), QStringLiteral("close_position")};

// A missing or non-list field gives an empty list, so callers can loop without a check.
ValueList listOf(const Value& owner, const QString& key) {
  const Value list = owner.value(key);
  return list.isList() ? list.asList() : ValueList{};
}

}  // namespace

// Ask this before liveOrders, which looks up the same service.
bool BlueprintLiveRuntimeManagerSceneServices::hasOrderTable() const { return isRegistered<DatabaseService>(); }

QCoro::Task<ValueList> BlueprintLiveRuntimeManagerSceneServices::liveOrders(int limit, QString mountId) const {
  auto task = find<DatabaseService>().getBlueprintLiveOrders(limit, mountId);
  co_return co_await std::move(task);
}

// ---- Scene operations ---------------------------------------------------------------

bool BlueprintLiveRuntimeManagerScenes::isHeavy(const Value& scene) {
  // About a plot node at its point cap.
  constexpr qsizetype kHeavyElements = 5'000;
  if (!scene.isMap()) return false;
  const Value& layers = scene.get(kLayers);
  if (!layers.isList()) return false;
  // Adds up the sizes of all list fields over all nodes. Two nodes with 2600 elements each make
  // 5200, which is heavy; exactly 5000 is not.
  qsizetype elements = 0;
  for (const Value& layer : layers.asList()) {
    const Value& nodes = layer.get(kNodes);
    if (!nodes.isList()) continue;
    for (const Value& node : nodes.asList()) {
      if (!node.isMap()) continue;
      for (const auto& [key, field] : node.asMap())
        if (field.isList()) elements += field.size();
      // Stops at the first node that passes the limit, so a very large scene is not counted to its
      // end.
      if (elements > kHeavyElements) return true;
    }
  }
  return false;
}

bool BlueprintLiveRuntimeManagerScenes::hasContent(const Value& scene) {
  if (!scene.isMap()) return false;
  const Value layers = scene.value(kLayers);
  // A map without a layer list counts as content if it has any key at all, whereas an empty layer
  // list counts as none.
  if (!layers.isList()) return scene.size() > 0;
  for (const Value& layer : layers.asList()) {
    if (!layer.isMap()) continue;
    const Value nodes = layer.value(kNodes);
    if (!nodes.isList()) continue;
    for (const Value& node : nodes.asList()) {
      if (!node.isMap()) continue;
      // A text-shape node needs at least one item to count; a node of any other kind counts by
      // being there.
      if (Search::text(node.value(QStringLiteral("kind"))) != kTextShape) return true;
      const Value items = node.value(kItems);
      if (items.isList() && items.size() > 0) return true;
    }
  }
  return false;
}

// The deep copy keeps later changes to the scene out of the runtime state. A missing or non-map
// scene gives an empty map.
Value BlueprintLiveRuntimeManagerScenes::extract(const Value& state) {
  const Value scene = state.value(kSceneKey);
  return scene.isMap() ? scene.deepCopy() : Value::map();
}

// Neither input is changed. With layers a and b in base and b and c in extra, the result is a,
// then b with base's nodes followed by extra's, then c. A shared layer keeps base's other fields,
// such as label and zIndex. If only one side has content, a copy of that side is returned.
Value BlueprintLiveRuntimeManagerScenes::merge(const Value& base, const Value& extra) {
  if (!hasContent(base)) return extra.isMap() ? extra.deepCopy() : Value::map();
  if (!hasContent(extra)) return base.deepCopy();
  Value merged = base.deepCopy();
  // The copy's own layer list, written in place.
  Value& layersSlot = merged.member(kLayers);
  // Base can have content without a layer list, so one is put in place before it is written to.
  if (!layersSlot.isList()) layersSlot = Value::list();
  ValueList& layers = layersSlot.mutableList();
  // Holds indexes and not references, because appending layers may move the elements. It covers
  // base's layers only, so two new layers in extra with the same id are both appended.
  QHash<QString, qsizetype> positions;
  for (qsizetype i = 0; i < static_cast<qsizetype>(layers.size()); ++i) {
    const Value& layer = layers[static_cast<size_t>(i)];
    const QString id = layer.isMap() ? Search::text(layer.value(QStringLiteral("id"))) : QString();
    if (!id.isEmpty()) positions.insert(id, i);  // a later duplicate wins
  }
  for (const Value& layer : listOf(extra, kLayers)) {
    if (!layer.isMap()) continue;
    Value copy = layer.deepCopy();
    const QString id = Search::text(copy.value(QStringLiteral("id")));
    if (id.isEmpty() || !positions.contains(id)) {
      layers.push_back(copy);
      continue;
    }
    // The reference is used only until the end of this pass, before another append could move the
    // layer.
    Value& target = layers[static_cast<size_t>(positions.value(id))];
    ValueList nodes = listOf(target, kNodes);
    for (const Value& node : listOf(copy, kNodes)) nodes.push_back(node);
    target.insert(kNodes, Value(std::move(nodes)));
  }
  return merged;
}

// Picks the scene to show after a step. A step scene with content always wins; without one, a
// running mount keeps what it already shows, so an empty step does not wipe the chart. A null
// snapshot or a mount that is not running gives an empty map.
Value BlueprintLiveRuntimeManagerScenes::afterExecution(bool hasSceneKey, const Value& stepScene,
                                                        const BlueprintTradeRuntimeSnapshot* running) {
  if (hasContent(stepScene)) return stepScene;
  if (running && running->status == BlueprintTradeMountStatus::running) {
    // The test here is for a non-empty map, not for hasContent, so a shown scene whose layers are
    // empty is kept as well.
    const Value& shown = running->chartVisualScene;
    if (shown.isMap() && shown.size() > 0) return shown;
    // Nothing is shown yet, but the state did hold a scene key, so the step's own scene is
    // returned even though it has no content.
    if (hasSceneKey) return stepScene;
  }
  return Value::map();
}

// ---- Restored order marks -------------------------------------------------------------

bool BlueprintLiveRuntimeManagerScenes::isNonPlotLiveOrderType(const QString& orderType) {
  // Cancellations and changes to take-profit or stop-loss are not trades, so they get no mark.
  const QString type = orderType.trimmed().toLower();
  return type.contains(QLatin1String("cancel")) || type == QLatin1String("set_tpsl");
}

bool BlueprintLiveRuntimeManagerScenes::isNonPlotLiveOrderStatus(const QString& status) {
  const QString upper = status.trimmed().toUpper();
  // Matched as parts of the status, so CANCEL covers both CANCELED and CANCELLED, and REJECT
  // covers REJECTED.
  for (const char* word : {"REJECT", "SKIP", "CANCEL", "REMOVED"}) {
    if (upper.contains(QLatin1String(word))) return true;
  }
  return false;
}

// Null, blank, malformed or non-map input all give an empty map, so the payload searches can run
// on the result unchecked.
Value BlueprintLiveRuntimeManagerScenes::decodeJsonMap(const Value& value) {
  const QString text = Search::text(value).trimmed();
  if (text.isEmpty()) return Value::map();
  const json::ParseResult parsed = json::parseText(text);
  return parsed.ok() && parsed.value.isMap() ? parsed.value : Value::map();
}

double BlueprintLiveRuntimeManagerScenes::restoredOrderPlotPrice(const Value& row, const Value& raw) {
  // A row price of zero or less counts as not known, and the price is then looked for in the raw
  // payload.
  const double own = Search::toDouble(row.value(QStringLiteral("price")));
  if (own > 0.0) return own;
  return Search::findFirstDouble(raw, kPriceKeys);
}

// Either sign is enough: an order type "market" is an exit if its payload has a reduce or close
// flag of true, 1 or yes.
bool BlueprintLiveRuntimeManagerScenes::isRestoredExitOrder(const QString& orderType, const Value& raw) {
  const QString type = orderType.trimmed().toLower();
  if (type.contains(QLatin1String("close")) || type.contains(QLatin1String("exit"))) return true;
  const QString reduce = Search::findFirstText(raw, kReduceKeys).toLower();
  return reduce == QLatin1String("true") || reduce == QLatin1String("1") || reduce == QLatin1String("yes");
}

// Reduces a stored row to time, price, exit and direction, the fields restoredOrderPlotVisualItems
// reads. A row without a usable price or time gives none, since its mark could not be placed.
std::optional<Value> BlueprintLiveRuntimeManagerScenes::restoredOrderPlotItem(const Value& row) {
  const QString orderType = Search::text(row.value(QStringLiteral("orderType")));
  if (isNonPlotLiveOrderType(orderType)) return std::nullopt;
  if (isNonPlotLiveOrderStatus(Search::text(row.value(QStringLiteral("status"))))) return std::nullopt;
  const Value raw = decodeJsonMap(row.value(QStringLiteral("rawJson")));
  const double price = restoredOrderPlotPrice(row, raw);
  // Written as a negation so that NaN is dropped too.
  if (!(price > 0.0)) return std::nullopt;
  qint64 timeMs = Search::toInt(row.value(QStringLiteral("updatedAtMs")));
  // A row that has no update time is placed at its creation time.
  if (timeMs < 1) timeMs = Search::toInt(row.value(QStringLiteral("createdAtMs")));
  if (timeMs <= 0) return std::nullopt;
  // The row's side is used whenever it is present and not null; only otherwise is the payload
  // searched.
  const QString side = (row.contains(QStringLiteral("side")) && !row.value(QStringLiteral("side")).isNull()
                            ? Search::text(row.value(QStringLiteral("side")))
                            : Search::findFirstText(raw, kSideKeys))
                           .toUpper();
  const bool isExit = isRestoredExitOrder(orderType, raw);
  // An exit trades against the position it closes, so the side is read in reverse: a SELL exit
  // closes a long, a SELL entry opens a short. An unknown or empty side counts as long in both
  // cases.
  const bool isLong = isExit ? side != QLatin1String("BUY") : side != QLatin1String("SELL");
  return Value::object({{QStringLiteral("timeMs"), timeMs},
                        {QStringLiteral("price"), price},
                        {QStringLiteral("isExit"), isExit},
                        {QStringLiteral("isLong"), isLong}});
}

// Gives two items for one order, the arrow and then its label, at the same time and price.
ValueList BlueprintLiveRuntimeManagerScenes::restoredOrderPlotVisualItems(const Value& order) {
  const qint64 timeMs = Search::toInt(order.value(QStringLiteral("timeMs")));
  const double price = Search::toDouble(order.value(QStringLiteral("price")));
  const bool isExit = order.value(QStringLiteral("isExit")).toBool();
  // Long unless it says otherwise.
  const Value longFlag = order.value(QStringLiteral("isLong"));
  const bool isLong = !(longFlag.isBool() && !longFlag.toBool());
  // Exits share one colour whatever their direction; only entries are told apart as long or short
  // by colour.
  const QString color = isExit   ? QStringLiteral("#FFF10BED")
                        : isLong ? QStringLiteral("#FF22C55E")
                                 : QStringLiteral("#FFEF4444");
  const QString label = isExit ? (isLong ? QStringLiteral("Exit Long") : QStringLiteral("Exit Short"))
                               : (isLong ? QStringLiteral("Enter Long") : QStringLiteral("Enter Short"));
  // Chart items are tied to a time through an anchor, built here from the order's timestamp.
  const Value anchor = runtime::chartAnchorForTimestamp(timeMs);
  Value arrow = Value::object(
      {{QStringLiteral("anchor"), anchor},
       {QStringLiteral("value"), price},
       {QStringLiteral("shape"), isExit ? QStringLiteral("arrow_left_sharp") : QStringLiteral("arrow_right_sharp")},
       {QStringLiteral("color"), color},
       {QStringLiteral("yOffsetPx"), 0},
       {QStringLiteral("text"), QString()},
       {QStringLiteral("textColor"), kWhite},
       {QStringLiteral("size"), 12},
       {QStringLiteral("borderColor"), kWhite},
       {QStringLiteral("borderWidth"), 1},
       {QStringLiteral("barBodyHorizontalPlacement"), isExit ? QStringLiteral("right") : QStringLiteral("left")},
       {QStringLiteral("barBodyOutsideFraction"), 2.0 / 3.0}});
  // The label gets its own copy of the anchor, so changing one item's anchor cannot affect the
  // other's. Offsets of 32 and -32 put entry and exit labels on opposite sides of the price.
  Value text = Value::object({{QStringLiteral("anchor"), anchor.deepCopy()},
                              {QStringLiteral("value"), price},
                              {QStringLiteral("shape"), QStringLiteral("text")},
                              {QStringLiteral("color"), color},
                              {QStringLiteral("yOffsetPx"), isExit ? -32.0 : 32.0},
                              {QStringLiteral("text"), label},
                              {QStringLiteral("textColor"), kWhite},
                              {QStringLiteral("size"), 12}});
  return {arrow, text};
}

Value BlueprintLiveRuntimeManagerScenes::restoredOrderPlotScene(const QString& mountId, ValueList rows) {
  // Oldest update first; the stable sort keeps the incoming order for rows with equal times.
  std::stable_sort(rows.begin(), rows.end(), [](const Value& a, const Value& b) {
    return Search::toInt(a.value(QStringLiteral("updatedAtMs"))) <
           Search::toInt(b.value(QStringLiteral("updatedAtMs")));
  });
  ValueList items;
  for (const Value& row : rows) {
    const std::optional<Value> order = restoredOrderPlotItem(row);
    if (!order) continue;
    for (Value& item : restoredOrderPlotVisualItems(*order)) items.push_back(std::move(item));
  }
  // Returns no layer at all when every row was filtered out.
  if (items.empty()) return Value::map();
  // The mount id in the node id keeps the marks of different mounts apart.
  const Value node = Value::object({{QStringLiteral("id"), QStringLiteral("restored_order_plots_") + mountId},
                                    {QStringLiteral("kind"), kTextShape},
                                    {QStringLiteral("pane"), QStringLiteral("main")},
                                    {QStringLiteral("visible"), true},
                                    {QStringLiteral("zIndex"), 0},
                                    {QStringLiteral("layer"), QStringLiteral("annotation")},
                                    {QStringLiteral("affectsBounds"), false},
                                    {kItems, Value(std::move(items))}});
  // The layer id is the same for every mount. When merge finds this id on both sides, it adds the
  // nodes to the one layer.
  const Value layer = Value::object({{QStringLiteral("id"), QStringLiteral("restoredOrderPlots")},
                                     {QStringLiteral("label"), QStringLiteral("Order Plots")},
                                     {QStringLiteral("visible"), true},
                                     {QStringLiteral("zIndex"), 60},
                                     {kNodes, Value(ValueList{node})}});
  return Value::object({{kLayers, Value(ValueList{layer})}});
}

// The mount id is taken by value because it is needed again after the wait. The services are held
// by reference and must outlive the task.
QCoro::Task<Value> BlueprintLiveRuntimeManagerScenes::restoredOrderPlotSceneForMount(
    const BlueprintLiveRuntimeManagerSceneServices& services, QString mountId) {
  if (!services.hasOrderTable()) co_return Value::map();
  // Marks are an extra on the chart, so any failure in reading or building them is logged and ends
  // in an empty scene, and does not reach the caller.
  try {
    auto task = services.liveOrders(kRestoredOrderRows, mountId);
    ValueList rows = co_await std::move(task);
    co_return restoredOrderPlotScene(mountId, std::move(rows));
  } catch (...) {
    debugPrint(QStringLiteral("[blueprint][mount-scene] 恢复蓝图挂载订单标记失败: ") +
               describeException(std::current_exception()));
  }
  co_return Value::map();
}

}  // namespace kw

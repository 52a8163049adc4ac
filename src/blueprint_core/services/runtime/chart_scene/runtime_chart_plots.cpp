#include "blueprint_core/services/runtime/chart_scene/runtime_chart_plots.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_anchors.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_map_shape.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_node_memo.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "blueprint_core/services/runtime/matching/runtime_order_intents.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kw::runtime {

namespace {

const Key kLayersKey{"layers"};
const Key kNodesKey{"nodes"};
const Key kIdKey{"id"};
const Key kKindKey{"kind"};
const Key kPaneKey{"pane"};
const Key kPointsKey{"points"};
const Key kValueKey{"value"};
const Key kAnchorKey{"anchor"};
const Key kColorKey{"color"};
const Key kStyleKey{"style"};
const Key kLineWidthKey{"lineWidth"};
const Key kHistBaseKey{"histBase"};
const Key kShowLastKey{"showLast"};
const Key kTrackPriceKey{"trackPrice"};
const QString kPlotColor = QStringLiteral("#FF67E8F9");
const QString kFillColor = QStringLiteral("#1F38BDF8");
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Value param(const BlueprintNodeInstance& node, const QString& key) { return node.params().value(key); }

Value reference(const QString& kind, const QString& nodeId) {
  return Value::object({{QStringLiteral("kind"), kind}, {QStringLiteral("nodeId"), nodeId}});
}

Value withOutput(Value outputs, const QString& key, Value value) {
  outputs.insert(key, std::move(value));
  return outputs;
}

// "showLast" below 1 shows every point.
Value showLastValue(const BlueprintNodeInstance& node) {
  const qint64 showLast = toInt(param(node, QStringLiteral("showLast")), 0);
  return showLast >= 1 ? Value(showLast) : Value();
}

// Negates a bar offset without overflowing.
// Whether the entry reads as `text` (a missing one as ""), compared in
// place when it is a string.
bool readsAs(const Value* field, const QString& text) {
  if (!field) return text.isEmpty();
  return field->isString() ? sameChartText(field->stringRef(), text) : valueText(*field) == text;
}

qint64 negated(qint64 n) { return n == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -n; }

void trimToCap(Value& list) { trimListHead(list, kChartSceneMaxPoints); }

std::vector<qint64> nonNegativeTimes(const Value& list) {
  std::vector<qint64> out;
  if (!isListLike(list)) return out;
  const size_t n = static_cast<size_t>(list.size());
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const qint64 time = toInt(listElement(list, i), -1);
    if (time >= 0) out.push_back(time);
  }
  return out;
}

// The anchor time a point is filed under in fill matching; -1 when it has none.
qint64 pointAnchorTime(const Value& point) {
  static const Key anchorKey{"anchor"};
  static const Key valueKey{"value"};
  const Value* anchor = chartFieldAt(point, anchorKey, 0);  // {"anchor": {"type", "value", "snap"}, ...}
  if (!anchor || !anchor->isMap()) return -1;
  const Value* time = chartFieldAt(*anchor, valueKey, 1);
  return time ? toInt(*time, -1) : -1;
}

QString textOr(const Value& value, const QString& fallback) { return value.isNull() ? fallback : valueText(value); }

}  // namespace

std::optional<std::vector<double>> extractChartPlotSeriesValues(const Value& value) {
  Value candidate;
  if (isListLike(value)) {
    candidate = value;
  } else if (value.isMap()) {
    for (const char* key : {"series", "close", "items", "value"}) {
      const Value entry = value.value(QString::fromLatin1(key));
      if (isListLike(entry) && entry.size() > 0) {
        candidate = entry;
        break;
      }
    }
    if (candidate.isNull()) {
      const Value ohlcv = value.value(QStringLiteral("ohlcv"));
      const Value close = ohlcv.isMap() ? ohlcv.value(QStringLiteral("close")) : Value();
      if (isListLike(close) && close.size() > 0) candidate = close;
    }
  }
  if (candidate.isNull() || candidate.size() == 0) return std::nullopt;
  const size_t n = static_cast<size_t>(candidate.size());
  std::vector<double> out(n);
  if (candidate.isRealSeries()) {
    const RealSeries& series = std::as_const(candidate).asRealSeries();
    out.assign(series.begin(), series.end());
  } else {
    for (size_t i = 0; i < n; ++i) out[i] = toDouble(listElement(candidate, i), kNaN);
  }
  return out;
}

std::vector<qint64> extractChartPlotTimeSeries(const Value& value) {
  if (!value.isMap()) return {};
  const Value own = value.value(QStringLiteral("time"));
  if (isListLike(own)) return nonNegativeTimes(own);
  const Value ohlcv = value.value(QStringLiteral("ohlcv"));
  return ohlcv.isMap() ? nonNegativeTimes(ohlcv.value(QStringLiteral("time"))) : std::vector<qint64>{};
}

std::vector<qint64> resolveLiveChartPlotTimeline(qint64 stepTimeMs, const Value& value, qsizetype count,
                                                 const Value& state) {
  std::vector<qint64> own = extractChartPlotTimeSeries(value);
  if (!own.empty()) return own;
  const QString symbol = resolveChartPrimarySymbol(state);
  if (!symbol.isEmpty()) {
    std::vector<qint64> live = resolveChartLiveTimeline(symbol, state);
    if (!live.empty()) return live;
  }
  const qsizetype n = std::clamp<qsizetype>(count, 2, kChartSceneMaxPoints);
  const qint64 interval = intervalToMilliseconds(resolveChartLiveInterval(state));
  const qint64 barOpen = stepTimeMs / interval * interval;
  std::vector<qint64> synthetic(static_cast<size_t>(n));
  for (qsizetype i = 0; i < n; ++i) synthetic[static_cast<size_t>(i)] = barOpen - interval * (n - 1 - i);
  return synthetic;
}

ValueList buildLiveChartPlotHistoryPoints(const QString& color, qint64 stepTimeMs, qint64 offset, const Value& value,
                                          const Value& state, const std::optional<std::vector<double>>& values) {
  if (state.contains(keys::backtestIndex)) return {};
  if (!values || values->empty()) return {};
  const qint64 c = static_cast<qint64>(values->size());
  const std::vector<qint64> timeline = resolveLiveChartPlotTimeline(stepTimeMs, value, c, state);
  const qint64 d = static_cast<qint64>(timeline.size());
  if (d < 2) return {};
  const qint64 count = std::min(c, d);
  if (count < 2) return {};
  ValueList points;
  points.reserve(static_cast<size_t>(count));
  QHash<qint64, qsizetype> slotByTime;
  for (qint64 i = 0; i < count; ++i) {
    const double v = (*values)[static_cast<size_t>(c - count + i)];
    if (!std::isfinite(v)) continue;
    // d - count + i is within the timeline, so only the offset can push past it.
    const qint64 shifted = (offset > 0 && d - count + i > std::numeric_limits<qint64>::max() - offset)
                               ? d - 1
                               : std::clamp<qint64>(d - count + i + offset, 0, d - 1);
    const qint64 time = timeline[static_cast<size_t>(shifted)];
    Value point = Value::object({{QStringLiteral("anchor"), chartAnchorForTimestamp(time)},
                                 {QStringLiteral("value"), v},
                                 {QStringLiteral("color"), color}});
    if (const auto it = slotByTime.constFind(time); it != slotByTime.cend()) {
      points[static_cast<size_t>(*it)] = std::move(point);
    } else {
      slotByTime.insert(time, static_cast<qsizetype>(points.size()));
      points.push_back(std::move(point));
    }
  }
  return points;
}

namespace {

// What a plot reads from its parameters alone.
struct PreparedPlot {
  Value ref;
  Value drawn;  // the outputs of a step that drew
  qint64 offset = 0;
  ChartSceneNodeHeader header;
  ChartNodeColor color;
  Value style;
  Value lineWidth;
  Value histBase;
  Value showLast;
  Value trackPrice;
  Key cursorKey;
};

PreparedPlot preparePlot(const BlueprintNodeInstance& node) {
  Value ref = reference(QStringLiteral("plot"), node.id());
  Value drawn = withOutput(chartEventPassthrough({}, true), QStringLiteral("plotRef"), ref);
  return {ref,
          drawn,
          toInt(param(node, QStringLiteral("offset")), 0),
          chartSceneNodeHeader(QStringLiteral("plot"), node),
          ChartNodeColor(kPlotColor, param(node, QStringLiteral("color")), QStringLiteral("color")),
          resolveChartEnumText(param(node, QStringLiteral("style")), QStringLiteral("line")),
          toDouble(param(node, QStringLiteral("lineWidth")), 1.0),
          toDouble(param(node, QStringLiteral("histBase")), 0.0),
          showLastValue(node),
          toBool(param(node, QStringLiteral("trackPrice")), false),
          Key(keys::chartPlotCursor(node.id()))};
}

// The point a backtest bar adds: {"anchor", "value", "color"}, written into
// the slot.
void writeBarPoint(Value& slot, qint64 time, double value, const QString& color) {
  static const ChartMapShape shape{"anchor", "value", "color"};
  shape.refill(slot, chartTimeAnchor(time), value, color);
}

Value drawPlot(const ChartNodeCall& call, const PreparedPlot& p) {
  const BlueprintNodeInstance& blueprintNode = call.node;
  const Value& value = call.input(kValueKey);
  if (!call.connected(QStringLiteral("value"))) {
    removeChartNode(call.state, chart_layers::plots.id, blueprintNode.id());
    return withOutput(chartEventPassthrough(tr(QStringLiteral("blueprint_runtime_chart_plot_series_not_connected"))),
                      QStringLiteral("plotRef"), p.ref);
  }
  if (!BlueprintRuntimeChartExtension::hasUsableInputValue(value)) {
    removeChartNode(call.state, chart_layers::plots.id, blueprintNode.id());
    return withOutput(chartEventPassthrough(tr(QStringLiteral("blueprint_runtime_chart_plot_missing_value"))),
                      QStringLiteral("plotRef"), p.ref);
  }
  Value& node = upsertChartNode(call.state, chart_layers::plots, p.header);
  const QString color = p.color.evaluate(call);
  ChartFieldWriter(node, kChartNodeFieldsAt)
      .set(kStyleKey, p.style)
      .set(kColorKey, color)
      .set(kLineWidthKey, p.lineWidth)
      .set(kHistBaseKey, p.histBase)
      .set(kShowLastKey, p.showLast)
      .set(kTrackPriceKey, p.trackPrice);

  Value& points = mutableMapList(node, kPointsKey);
  // A backtest never rebuilds history, so its series are not read: a bar
  // costs the same at the first bar and the last.
  ValueList history;
  if (!call.state.contains(keys::backtestIndex))
    history = buildLiveChartPlotHistoryPoints(color, call.stepTimeMs, p.offset, value, call.state,
                                              extractChartPlotSeriesValues(value));
  ValueList& list = points.mutableList();
  if (history.size() < 2) {
    const qint64 time = resolveChartTimestampForBarsAgo(negated(p.offset), call.stepTimeMs, call.state);
    const double number = toDouble(value, 0.0);
    const qint64 cursor = toInt(call.state.get(p.cursorKey), -1);
    if (time == cursor && !list.empty()) {
      writeBarPoint(list.back(), time, number, color);  // the same bar drawn again
    } else {
      writeBarPoint(appendCappedSlot(list, kChartSceneMaxPoints), time, number, color);
      call.state.insert(p.cursorKey, time);
    }
  } else {
    const qint64 lastTime = pointAnchorTime(history.back());
    list = std::move(history);
    call.state.insert(p.cursorKey, lastTime >= 0 ? lastTime : call.stepTimeMs);
  }
  trimListHead(list, kChartSceneMaxPoints);
  return p.drawn;
}

}  // namespace

Value evaluateChartPlot(const ChartNodeCall& call) {
  const auto prepared = preparedChartNode(call.node, &preparePlot);
  return drawPlot(call, *prepared);
}

Value evaluateStrategyPlotTrendLine(const ChartNodeCall& call) {
  const BlueprintNodeInstance& trendNode = call.node;
  // Handed on whole to the plot drawn for this call.
  const Value& inputs = call.inputMap();
  const int code = resolveStrategyTrendCode(inputs.value(QStringLiteral("trend")));
  const auto colorParam = [&](const char* key, const char* fallback) {
    return resolveChartColorText(param(trendNode, QString::fromLatin1(key)), QString::fromLatin1(fallback));
  };
  const QString color = code >= 1  ? colorParam("upColor", "#FF22C55E")
                        : code < 0 ? colorParam("downColor", "#FFEF4444")
                                   : colorParam("neutralColor", "#FF94A3B8");
  Value plotParams = Value::map();
  const std::pair<const char*, Value> defaults[] = {{"style", QStringLiteral("line")},
                                                    {"color", Value()},
                                                    {"lineWidth", 2.0},
                                                    {"histBase", 0.0},
                                                    {"offset", 0},
                                                    {"showLast", 0},
                                                    {"trackPrice", false},
                                                    {"pane", QStringLiteral("main")},
                                                    {"visible", true},
                                                    {"zIndex", 20},
                                                    {"layer", QStringLiteral("overlay")}};
  for (const auto& [key, fallback] : defaults) {
    const QString name = QString::fromLatin1(key);
    if (name == QStringLiteral("color")) {
      plotParams.insert(name, color);
      continue;
    }
    plotParams.insert(name, trendNode.params().contains(name) ? trendNode.params().value(name) : fallback);
  }
  const BlueprintNodePtr plotNode = BlueprintNodeInstance::create(trendNode.id(), QStringLiteral("chart.plots"),
                                                                  trendNode.position(), trendNode.note(), plotParams);
  Value plotInputs = Value::object(
      {{QStringLiteral("value"), inputs.value(QStringLiteral("value"))}, {QStringLiteral("color"), color}});
  if (inputs.contains(QStringLiteral("__connectedPorts")))
    plotInputs.insert(QStringLiteral("__connectedPorts"), inputs.value(QStringLiteral("__connectedPorts")));
  ChartNodeCall plotCall{call.eventActive, plotInputs, *plotNode, call.stepTimeMs, call.state};
  plotCall.suppressSideEffects = call.suppressSideEffects;
  // A node made for this call only: nothing to find again at the next bar.
  return drawPlot(plotCall, preparePlot(*plotNode));
}

Value resolveChartNodeFromRef(const Value& ref, const Value& state) {
  if (!ref.isMap()) return {};
  static const Key kNodeIdKey{"nodeId"};
  const QString kind = valueText(ref.get(kKindKey));
  const QString nodeId = valueText(ref.get(kNodeIdKey));
  if ((kind != QStringLiteral("plot") && kind != QStringLiteral("hline")) || nodeId.isEmpty()) return {};
  const Value& scene = state.get(keys::chartVisualScene);
  if (!scene.isMap()) return {};
  const Value& layers = scene.get(kLayersKey);
  if (!layers.isList()) return {};
  // Read in place, keys at the positions the scene writer gives them: a
  // fill looks up both of its plots at every bar.
  for (const Value& layer : layers.asList()) {
    if (!layer.isMap()) continue;
    const Value* nodes = chartFieldAt(layer, kNodesKey, 4);  // "id", "label", "visible", "zIndex", "nodes"
    if (!nodes || !nodes->isList()) continue;
    for (const Value& node : nodes->asList())
      if (node.isMap() && readsAs(chartFieldAt(node, kIdKey, 0), nodeId) &&
          readsAs(chartFieldAt(node, kKindKey, 1), kind))
        return node;
  }
  return {};
}

namespace {

// The fill point of a first-plot point, written into the slot.
void writeFillPoint(Value& slot, const Value& point, qint64 time, double lower) {
  static const Key typeKey{"type"};
  static const Key snapKey{"snap"};
  static const QString kTime = QStringLiteral("time");
  static const QString kNearest = QStringLiteral("nearest");
  const Value& anchor = point.get(kAnchorKey);
  const QString type = textOr(anchor.get(typeKey), kTime);
  const QString snap = textOr(anchor.get(snapKey), kNearest);
  Value fillAnchor;
  if (type == kTime && snap == kNearest) {
    fillAnchor = chartTimeAnchor(time);
  } else {
    fillAnchor = Value::object({{typeKey, type}, {kValueKey, time}, {snapKey, snap}});
  }
  static const ChartMapShape shape{"anchor", "upper", "lower"};
  shape.refill(slot, std::move(fillAnchor), toDouble(point.get(kValueKey), kNaN), lower);
}

Value fillPointFromPlotPoint(const Value& point, qint64 time, double lower) {
  Value made;
  writeFillPoint(made, point, time, lower);
  return made;
}

double plotPointValue(const Value& point) {
  static const Key valueKey{"value"};
  const Value* value = chartFieldAt(point, valueKey, 1);
  return value ? toDouble(*value, kNaN) : kNaN;
}

// Whether every point of the list is readable and later than the one before.
bool strictlyIncreasing(const ValueList& points, size_t from, qint64 after) {
  for (size_t i = from; i < points.size(); ++i) {
    const qint64 time = pointAnchorTime(points[i]);
    if (time < 0 || time <= after) return false;
    after = time;
  }
  return true;
}

// The index of the point at `time` among points[0, end) of a strictly
// increasing list; -1 when there is none. The point at `guess` is read
// first: two plots drawn at every bar hold their times at the same
// distance from their ends, and a search would read a dozen scattered points.
qsizetype indexOfTime(const ValueList& points, size_t end, qint64 time, size_t guess) {
  if (guess < end && pointAnchorTime(points[guess]) == time) return static_cast<qsizetype>(guess);
  size_t lo = 0;
  size_t hi = end;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const qint64 at = pointAnchorTime(points[mid]);
    if (at == time) return static_cast<qsizetype>(mid);
    if (at < time)
      lo = mid + 1;
    else
      hi = mid;
  }
  return -1;
}

// A backtest adds one point per bar to each plot and drops the oldest at
// the cap; rebuilding 6000 fill points per bar would make the fill the
// costliest node of a run. The memo names the two plot lists and the fill's
// own list by address, with the plots' last points as the fill last saw
// them: while the lists are the same objects, still hold those points and
// only grew after them in time (and lost their oldest), the fill points so
// far stay exact, so only the head is dropped and the new times matched.
// It holds no list (a second holder would make every plot write copy its
// list first), only the two last points, which no writer changes in place.
class FillPlotMemo : public RunObject {
 public:
  QString typeName() const override { return QStringLiteral("ChartFillPlotMemo"); }
  const ValueList* firstList = nullptr;
  const ValueList* secondList = nullptr;
  const ValueList* fillList = nullptr;
  Value firstLast;
  Value secondLast;
  qsizetype firstSize = 0;
  qsizetype secondSize = 0;
  qsizetype fillSize = 0;
};

// The index at which a list still holds the point `last` it held at
// `oldSize - 1`, looking back only over the few points a step appends.
qsizetype findKeptLast(const ValueList& points, const Value& last, qsizetype oldSize) {
  const qsizetype size = static_cast<qsizetype>(points.size());
  for (qsizetype i = size - 1; i >= 0 && i >= size - 8; --i)
    if (points[static_cast<size_t>(i)].sameRef(last)) return i < oldSize ? i : -1;
  return -1;
}

// Where the fill node's points stand in the scene: its layer and node
// positions, and the points (null when the node is absent or another kind).
struct FillPointsPlace {
  qsizetype layerAt = -1;
  qsizetype nodeAt = -1;
  const Value* points = nullptr;
};

// The keys are looked for where the scene writer puts them: a fill finds
// its own points at every bar.
FillPointsPlace existingFillPoints(const Value& state, const QString& nodeId) {
  static const QString kFillKind = QStringLiteral("fill");
  thread_local ChartStateKey sceneKey(keys::chartVisualScene);
  const Value* scene = sceneKey.find(state);
  const Value* layers = scene ? chartFieldAt(*scene, kLayersKey, 0) : nullptr;
  if (!layers || !layers->isList()) return {};
  const ValueList& layerList = layers->asList();
  for (size_t li = 0; li < layerList.size(); ++li) {
    const Value& layer = layerList[li];
    if (!layer.isMap() || !readsAs(chartFieldAt(layer, kIdKey, 0), chart_layers::fill.id)) continue;
    const Value* nodes = chartFieldAt(layer, kNodesKey, 4);  // "id", "label", "visible", "zIndex", "nodes"
    if (!nodes || !nodes->isList()) return {};
    const ValueList& nodeList = nodes->asList();
    for (size_t ni = 0; ni < nodeList.size(); ++ni) {
      const Value& node = nodeList[ni];
      if (node.isMap() && readsAs(chartFieldAt(node, kIdKey, 0), nodeId)) {
        if (!readsAs(chartFieldAt(node, kKindKey, 1), kFillKind)) return {};
        return {static_cast<qsizetype>(li), static_cast<qsizetype>(ni), node.find(kPointsKey)};
      }
    }
    return {};
  }
  return {};
}

// The plot positions the fill's points so far were matched up to, when the
// memo still describes the plots and the fill's stored points.
std::optional<std::pair<qsizetype, qsizetype>> keptPlotEnds(const FillPlotMemo& memo, const Value& firstPoints,
                                                            const Value& secondPoints, const Value* fillPoints) {
  if (!firstPoints.isList() || !secondPoints.isList() || !fillPoints || !fillPoints->isList()) return std::nullopt;
  const ValueList& p1 = firstPoints.asList();
  const ValueList& p2 = secondPoints.asList();
  if (&p1 != memo.firstList || &p2 != memo.secondList || &fillPoints->asList() != memo.fillList ||
      fillPoints->size() != memo.fillSize)
    return std::nullopt;
  if (p1.empty() || p2.empty()) return std::nullopt;
  const qsizetype j1 = findKeptLast(p1, memo.firstLast, memo.firstSize);
  const qsizetype j2 = findKeptLast(p2, memo.secondLast, memo.secondSize);
  if (j1 < 0 || j2 < 0) return std::nullopt;
  const qint64 oldLast1 = pointAnchorTime(p1[static_cast<size_t>(j1)]);
  const qint64 oldLast2 = pointAnchorTime(p2[static_cast<size_t>(j2)]);
  if (!strictlyIncreasing(p1, static_cast<size_t>(j1) + 1, oldLast1) ||
      !strictlyIncreasing(p2, static_cast<size_t>(j2) + 1, oldLast2))
    return std::nullopt;
  return std::make_pair(j1, j2);
}

// Extends the fill's points to the plots' current points from the ends
// keptPlotEnds found.
void extendFill(ValueList& fill, const ValueList& p1, const ValueList& p2, size_t j1, size_t j2) {
  const qint64 oldLast1 = pointAnchorTime(p1[j1]);
  // Times both plots still hold: the oldest dropped from either are gone.
  const qint64 from = std::max(pointAnchorTime(p1.front()), pointAnchorTime(p2.front()));
  size_t drop = 0;
  while (drop < fill.size() && pointAnchorTime(fill[drop]) < from) ++drop;
  // The dropped points are refilled as the new ones where that is allowed.
  std::vector<Value> spare;
  if (chartItemsRewrittenInPlace()) spare.assign(fill.begin(), fill.begin() + static_cast<std::ptrdiff_t>(drop));
  eraseListHead(fill, drop);
  const auto append = [&](const Value& point, qint64 time, double lower) {
    if (spare.empty()) {
      fill.push_back(fillPointFromPlotPoint(point, time, lower));
      return;
    }
    Value slot = std::move(spare.back());
    spare.pop_back();
    writeFillPoint(slot, point, time, lower);
    fill.push_back(std::move(slot));
  };
  // New second-plot times the first plot already held, then the first
  // plot's new times: both come after every fill point so far, in order.
  // The same distance from the end in the other plot.
  const auto across = [](size_t i, const ValueList& from, const ValueList& to) {
    const size_t fromEnd = from.size() - i;
    return fromEnd <= to.size() ? to.size() - fromEnd : to.size();
  };
  for (size_t i = j2 + 1; i < p2.size(); ++i) {
    const qint64 time = pointAnchorTime(p2[i]);
    if (time > oldLast1) break;
    const qsizetype at = indexOfTime(p1, j1 + 1, time, across(i, p2, p1));
    if (at >= 0) append(p1[static_cast<size_t>(at)], time, plotPointValue(p2[i]));
  }
  for (size_t i = j1 + 1; i < p1.size(); ++i) {
    const qint64 time = pointAnchorTime(p1[i]);
    const qsizetype at = indexOfTime(p2, p2.size(), time, across(i, p1, p2));
    if (at >= 0) append(p1[i], time, plotPointValue(p2[static_cast<size_t>(at)]));
  }
  // At the cap the next bars read and refill the oldest points in turn, as
  // a capped plot refills its own.
  if (drop > 0) prefetchChartListHead(fill);
}

// `ordered`: the plots are known to be strictly increasing in time, as an
// extension has just checked; else they are checked here, once per rebuild.
void rememberFill(Value& state, const Key& memoKey, const Value& firstPoints, const Value& secondPoints,
                  const Value& fillPoints, bool ordered) {
  ordered =
      ordered || (firstPoints.isList() && secondPoints.isList() && firstPoints.size() > 0 && secondPoints.size() > 0 &&
                  strictlyIncreasing(firstPoints.asList(), 0, -1) && strictlyIncreasing(secondPoints.asList(), 0, -1));
  if (!ordered) {
    state.remove(memoKey);
    return;
  }
  auto memo = std::make_shared<FillPlotMemo>();
  memo->firstList = &firstPoints.asList();
  memo->secondList = &secondPoints.asList();
  memo->fillList = &fillPoints.asList();
  memo->firstLast = firstPoints.at(firstPoints.size() - 1);
  memo->secondLast = secondPoints.at(secondPoints.size() - 1);
  memo->firstSize = firstPoints.size();
  memo->secondSize = secondPoints.size();
  memo->fillSize = fillPoints.size();
  state.insert(memoKey, Value(std::shared_ptr<RunObject>(std::move(memo))));
}

// The fill's points between two plots: its stored points taken out of the
// scene and extended in place when the memo still describes the plots,
// else a full rebuild. The caller stores the result in the fill node.
Value fillPointsBetweenPlots(const Value& first, const Value& second, const QString& fillId, const Key& memoKey,
                             Value& state) {
  const Value& firstPoints = first.get(kPointsKey);
  const Value& secondPoints = second.get(kPointsKey);
  const Value& stored = state.get(memoKey);
  const auto* memo = stored.isObject() ? dynamic_cast<const FillPlotMemo*>(stored.asObject().get()) : nullptr;
  const FillPointsPlace place = memo ? existingFillPoints(state, fillId) : FillPointsPlace{};
  const auto ends = memo ? keptPlotEnds(*memo, firstPoints, secondPoints, place.points) : std::nullopt;
  Value list;
  if (ends) {
    // Taken out of its slot so that the fill is its only holder; the slot
    // is written again when the node is.
    std::swap(list, chartSceneNodeAt(state, place.layerAt, place.nodeAt).member(kPointsKey));
    extendFill(list.mutableList(), firstPoints.asList(), secondPoints.asList(), static_cast<size_t>(ends->first),
               static_cast<size_t>(ends->second));
  } else {
    list = Value(buildFillPointsFromPlots(first, second));
  }
  trimToCap(list);
  rememberFill(state, memoKey, firstPoints, secondPoints, list, ends.has_value());
  return list;
}

}  // namespace

ValueList buildFillPointsFromPlots(const Value& first, const Value& second) {
  const Value firstPoints = first.value(QStringLiteral("points"));
  const Value secondPoints = second.value(QStringLiteral("points"));
  if (!firstPoints.isList() || !secondPoints.isList() || firstPoints.size() == 0 || secondPoints.size() == 0) return {};
  QHash<qint64, double> lowerByTime;
  lowerByTime.reserve(secondPoints.size());
  for (const Value& point : secondPoints.asList()) {
    const qint64 time = pointAnchorTime(point);
    if (time >= 0) lowerByTime.insert(time, plotPointValue(point));
  }
  ValueList out;
  for (const Value& point : firstPoints.asList()) {
    const qint64 time = pointAnchorTime(point);
    if (time < 0) continue;
    const auto lower = lowerByTime.constFind(time);
    if (lower != lowerByTime.cend()) out.push_back(fillPointFromPlotPoint(point, time, *lower));
  }
  return out;
}

std::pair<qint64, qint64> resolveChartFillTimelineBounds(qint64 stepTimeMs, Value& state) {
  const QString symbol = resolveChartPrimarySymbol(state);
  if (!symbol.isEmpty()) {
    // Only the ends are needed, and the shared series is read in place.
    const Value bars = stateIntSeries(state, keys::backtestTime(symbol));
    const IntSeries& times = bars.asIntSeries();
    const qint64 length = static_cast<qint64>(times.size());
    if (length > 0) {
      const qint64 current = std::clamp<qint64>(toInt(state.value(keys::backtestIndex), length - 1), 0, length - 1);
      return {times.front(), times[static_cast<size_t>(current)]};
    }
    const std::vector<qint64> live = resolveChartLiveTimeline(symbol, state);
    if (!live.empty()) return {live.front(), live.back()};
  }
  return {stepTimeMs, stepTimeMs};
}

namespace {

Value asChartAnchor(const Value& value) { return value.isMap() ? value : Value(); }

// The later start (or earlier end) of the two level items, the one given,
// else `fallbackTime`; ties go to the first item.
Value fillBoundAnchor(qint64 fallbackTime, const Value& firstItem, const Value& secondItem, const QString& key,
                      bool later) {
  const Value a = asChartAnchor(firstItem.value(key));
  const Value b = asChartAnchor(secondItem.value(key));
  Value chosen;
  if (a.isMap() && b.isMap()) {
    const qint64 ta = toInt(a.value(QStringLiteral("value")), 0);
    const qint64 tb = toInt(b.value(QStringLiteral("value")), 0);
    chosen = (later ? tb > ta : tb < ta) ? b : a;
  } else if (a.isMap()) {
    chosen = a;
  } else if (b.isMap()) {
    chosen = b;
  } else {
    return chartAnchorForTimestamp(fallbackTime);
  }
  return chosen.deepCopy();
}

Value fillPoint(qint64 time, double upper, double lower) {
  static const ChartMapShape shape{"anchor", "upper", "lower"};
  return shape.make(chartAnchorForTimestamp(time), upper, lower);
}

Value firstLevel(const Value& node) {
  const Value levels = node.value(QStringLiteral("levels"));
  return levels.isList() && levels.size() > 0 ? levels.at(0) : Value();
}

}  // namespace

bool isChartHLineFullWidth(const Value& node) {
  const Value level = firstLevel(node);
  if (!level.isMap()) return true;
  return toBool(level.value(QStringLiteral("fullWidth")), false);
}

ValueList buildFillPointsFromHLines(const Value& first, const Value& second, qint64 stepTimeMs, Value& state) {
  const Value firstItem = firstLevel(first);
  const Value secondItem = firstLevel(second);
  if (!firstItem.isMap() || !secondItem.isMap()) return {};
  const double upper = toDouble(firstItem.value(QStringLiteral("value")), kNaN);
  const double lower = toDouble(secondItem.value(QStringLiteral("value")), kNaN);
  const bool full1 = toBool(firstItem.value(QStringLiteral("fullWidth")), false);
  const bool full2 = toBool(secondItem.value(QStringLiteral("fullWidth")), false);
  const auto [firstTime, lastTime] = resolveChartFillTimelineBounds(stepTimeMs, state);
  if (full1 && full2) return {fillPoint(lastTime, upper, lower)};
  const Value start = fillBoundAnchor(firstTime, firstItem, secondItem, QStringLiteral("start"), true);
  const Value end = fillBoundAnchor(lastTime, firstItem, secondItem, QStringLiteral("end"), false);
  const qint64 a = toInt(start.value(QStringLiteral("value")), -1);
  const qint64 b = toInt(end.value(QStringLiteral("value")), -1);
  if (a < 0 || b < 0) return {};
  const qint64 lo = std::min(a, b);
  const qint64 hi = std::max(a, b);
  if (lo == hi) return {fillPoint(lo, upper, lower)};
  return {fillPoint(lo, upper, lower), fillPoint(hi, upper, lower)};
}

namespace {

// What a fill reads from its parameters alone.
struct PreparedFill {
  ChartSceneNodeHeader header;
  Key memoKey;
  ChartNodeColor color;
  Value showLast;
  Value fillGaps;
};

PreparedFill prepareFill(const BlueprintNodeInstance& node) {
  return {chartSceneNodeHeader(QStringLiteral("fill"), node, QStringLiteral("main"), QStringLiteral("underlay")),
          Key(keys::chartFillMemo(node.id())),
          ChartNodeColor(kFillColor, param(node, QStringLiteral("color")), QStringLiteral("color")),
          showLastValue(node), toBool(param(node, QStringLiteral("fillGaps")), true)};
}

const Key kPlot1Id{"plot1Id"};
const Key kPlot2Id{"plot2Id"};
const Key kSourceKind{"sourceKind"};
const Key kFullWidth{"fullWidth"};
const Key kAffectsBounds{"affectsBounds"};
const Key kFillGaps{"fillGaps"};

}  // namespace

Value evaluateChartFill(const ChartNodeCall& call) {
  const BlueprintNodeInstance& blueprintNode = call.node;
  const auto prepared = preparedChartNode(blueprintNode, &prepareFill);
  const PreparedFill& p = *prepared;
  const auto refuse = [&](const char* key) {
    removeChartNode(call.state, chart_layers::fill.id, blueprintNode.id());
    call.state.remove(p.memoKey);
    return chartEventPassthrough(tr(QString::fromLatin1(key)));
  };
  if (!call.connected(QStringLiteral("plot1")) || !call.connected(QStringLiteral("plot2")))
    return refuse("blueprint_runtime_chart_fill_missing_refs");
  static const Key kPlot1{"plot1"};
  static const Key kPlot2{"plot2"};
  const Value first = resolveChartNodeFromRef(call.input(kPlot1), call.state);
  const Value second = resolveChartNodeFromRef(call.input(kPlot2), call.state);
  if (first.isNull() || second.isNull()) return refuse("blueprint_runtime_chart_fill_plot_not_found");

  const QString firstPane = valueText(first.get(kPaneKey)).trimmed();
  const QString secondPane = valueText(second.get(kPaneKey)).trimmed();
  if (!firstPane.isEmpty() && !secondPane.isEmpty() && firstPane != secondPane)
    return refuse("blueprint_runtime_chart_fill_refs_different_pane");

  const QString firstKind = valueText(first.get(kKindKey));
  const QString secondKind = valueText(second.get(kKindKey));
  // Read before the fill's own write can touch the scene's lists.
  Value list;
  if (firstKind == secondKind && firstKind == QStringLiteral("plot")) {
    list = fillPointsBetweenPlots(first, second, blueprintNode.id(), p.memoKey, call.state);
  } else {
    call.state.remove(p.memoKey);
    list = Value(firstKind == secondKind && firstKind == QStringLiteral("hline")
                     ? buildFillPointsFromHLines(first, second, call.stepTimeMs, call.state)
                     : ValueList{});
  }
  const bool fullWidth =
      firstKind == QStringLiteral("hline") && isChartHLineFullWidth(first) && isChartHLineFullWidth(second);
  const QString firstId = valueText(first.get(kIdKey));
  const QString secondId = valueText(second.get(kIdKey));

  ChartSceneNodeHeader header = p.header;
  if (!firstPane.isEmpty()) header.pane = firstPane;
  Value& node = upsertChartNode(call.state, chart_layers::fill, header);
  ChartFieldWriter(node, kChartNodeFieldsAt)
      .set(kColorKey, p.color.evaluate(call))
      .set(kShowLastKey, p.showLast)
      .set(kFillGaps, p.fillGaps)
      .set(kPlot1Id, firstId)
      .set(kPlot2Id, secondId)
      .set(kSourceKind, firstKind)
      .set(kFullWidth, fullWidth)
      .set(kAffectsBounds, false);
  trimToCap(list);
  const bool drawn = list.size() > 0;
  node.insert(kPointsKey, std::move(list));
  if (drawn) return chartEventPassthrough({}, true);
  if (!firstKind.isEmpty() && !secondKind.isEmpty() && firstKind != secondKind)
    return refuse("blueprint_runtime_chart_fill_mixed_ref_kinds");
  return refuse("blueprint_runtime_chart_fill_no_segments");
}

}  // namespace kw::runtime

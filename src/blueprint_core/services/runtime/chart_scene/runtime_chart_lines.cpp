/*
 * Draws horizontal lines, levels, segments and boxes, each node keeping a single item in the scene
 * inside the call's state. An evaluator takes the parameter-only part from preparedChartNode,
 * reads the wired inputs, turns bar counts or times into anchors, upserts its scene node and then
 * writes the item through writeSingleItem. Horizontal lines and levels fall back to a price of
 * 0.0, while segments and boxes remove their node when an end is not usable. The horizontal range
 * logic also serves nodes outside these four, such as the background.
 */
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_lines.h"

#include "blueprint_core/services/runtime/chart_scene/runtime_chart_anchors.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_map_shape.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_node_memo.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_tables.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"

#include <algorithm>
#include <limits>

namespace kw::runtime {

namespace {

// Stands in for a blank line colour or box border. Box fill and text colours have no such default
// and may stay empty.
const QString kDefaultLineColor = QStringLiteral("#FF38BDF8");

Value param(const ChartNodeCall& call, const QString& key) { return call.node.params().value(key); }

// The per-bar reads of inputs go through keys hashed once.
const Key kValueInput{"value"};
const Key kStartTimeInput{"startTime"};
const Key kEndTimeInput{"endTime"};
// These two ports have two meanings: for a horizontal range they hold counts of bars ago, for a
// segment they hold the values at its ends.
const Key kStartValueInput{"startValue"};
const Key kEndValueInput{"endValue"};
const Key kPriceInput{"price"};
const Key kTopInput{"top"};
const Key kBottomInput{"bottom"};
const Key kTextInput{"text"};

// The connection decides, not the value: a wired input that holds nothing is still the one
// returned, and the parameter is not consulted. rangeTime below differs, as it does fall back.
Value wiredOrParam(const ChartNodeCall& call, const Key& key) {
  return call.connected(key.text()) ? call.input(key) : param(call, key.text());
}

// Writes the node's one item under `key`: into the item of the last
// evaluation while the list holds just that one (see ChartMapShape::refill),
// else as a new list of one. An item that already reads so is left, list
// and all, as it is.
template <class... Values>
void writeSingleItem(Value& node, const Key& key, const ChartMapShape& shape, Values&&... values) {
  // On a node's first evaluation the slot is not yet a list of one, so control falls through to
  // the assignment at the end.
  Value& slot = node.member(key);
  if (chartItemsRewrittenInPlace() && slot.isList() && slot.size() == 1) {
    // Read through as_const, because mutableList would detach a shared list just to compare it.
    // The values go in as plain lvalues: forwarding them here could empty them before refill needs
    // them.
    if (shape.holds(std::as_const(slot).asList().front(), values...)) return;
    shape.refill(slot.mutableList().front(), std::forward<Values>(values)...);
    return;
  }
  // Also taken when items may not be rewritten in place, or when the list holds some other number
  // of items. The old list is replaced whole.
  slot = Value(ValueList{shape.make(std::forward<Values>(values)...)});
}

const Key kLevels{"levels"};

// Shared by horizontal lines and levels, so both produce items with the same keys. The range
// supplies both anchors and the fullWidth flag.
void writeLevel(Value& node, double price, const ChartHorizontalRange& range, const QString& color, double lineWidth,
                const QString& strokeStyle, const Value& label) {
  // Keys and values pair by position: the nine names here must stay in the order of the nine
  // values passed below.
  static const ChartMapShape shape{"value",       "start", "end",       "color",        "lineWidth",
                                   "strokeStyle", "label", "fullWidth", "affectsBounds"};
  writeSingleItem(node, kLevels, shape, price, range.start, range.end, color, lineWidth, strokeStyle, label,
                  range.fullWidth(), false);
}

}  // namespace

// Gives the size of the count and drops its sign, so -5 and 5 both mean five bars ago, and an
// unreadable value means 0. The smallest 64-bit integer has no positive counterpart and negating
// it would overflow, so it becomes the largest one instead.
qint64 chartBarsAgoCount(const Value& value) {
  const qint64 n = toInt(value, 0);
  if (n == std::numeric_limits<qint64>::min()) return std::numeric_limits<qint64>::max();
  return n < 0 ? -n : n;
}

namespace {

// What a range reads from the node's parameters alone: the texts are
// parsed once per node, not at every bar.
struct ChartRangeParams {
  // An empty optional means no time was given, which is different from a time of 0.
  std::optional<qint64> startTime;
  std::optional<qint64> endTime;
  qint64 startBarsAgo = 0;
  qint64 endBarsAgo = 0;
  // Matters only when the node has both a time range and a bar range. With just one of them, that
  // one is used whatever the mode.
  bool timeMode = false;
};

ChartRangeParams chartRangeParams(const BlueprintNodeInstance& node) {
  const Value& params = node.params();
  // The braces fill the struct in field order. The two bar counts share a type, so swapping those
  // fields would compile and silently exchange start and end.
  return {BlueprintRuntimeChartExtension::resolveChartRangeTimestamp(params.get(QStringLiteral("startTimeText"))),
          BlueprintRuntimeChartExtension::resolveChartRangeTimestamp(params.get(QStringLiteral("endTimeText"))),
          chartBarsAgoCount(params.get(QStringLiteral("startBarsAgo"))),
          chartBarsAgoCount(params.get(QStringLiteral("endBarsAgo"))),
          resolveChartEnumText(params.get(QStringLiteral("rangeMode")), QStringLiteral("bars")) ==
              QStringLiteral("time")};
}

// A time from a wired input, else (or when that reads as nothing) from the parameter.
std::optional<qint64> rangeTime(const ChartNodeCall& call, const Key& port, const std::optional<qint64>& param) {
  // Wired and readable wins. A wired port whose value gives no time falls through to the
  // parameter, so a text typed there still applies.
  if (call.connected(port.text()))
    if (auto time = BlueprintRuntimeChartExtension::resolveChartRangeTimestamp(call.input(port))) return time;
  return param;
}

// Chooses between a time range, a bar range and no range. barsFromInputs says whether the
// startValue and endValue ports may supply bar counts; levels pass false, so theirs come from
// parameters alone, while the time ports are read in both cases.
ChartHorizontalRange horizontalRange(const ChartNodeCall& call, bool barsFromInputs, const ChartRangeParams& params) {
  // The current bar's time is read only where a time range needs it; a bar
  // range reads the same bar times through its anchors.
  const auto current = [&] { return resolveChartTimestampForBarsAgo(0, call.stepTimeMs, call.state); };
  const std::optional<qint64> startTime = rangeTime(call, kStartTimeInput, params.startTime);
  const std::optional<qint64> endTime = rangeTime(call, kEndTimeInput, params.endTime);
  const bool hasTimeRange = startTime || endTime;

  const bool startWired = barsFromInputs && call.connected(kStartValueInput.text());
  const bool endWired = barsFromInputs && call.connected(kEndValueInput.text());
  const qint64 a = startWired ? chartBarsAgoCount(call.input(kStartValueInput)) : params.startBarsAgo;
  const qint64 b = endWired ? chartBarsAgoCount(call.input(kEndValueInput)) : params.endBarsAgo;
  // A wired count makes a bar range even when it is 0: both ends then stand at the current bar.
  // Two unwired zeros mean no bar range at all.
  const bool hasBarRange = startWired || endWired || a != 0 || b != 0;

  // With both kinds present, times win only in time mode; otherwise the bars do.
  if (hasTimeRange && (!hasBarRange || params.timeMode)) {
    const qint64 now = current();
    // A missing end becomes the current bar's time, and min and max then put the ends in order.
    // With now at 5000, a lone start of 1000 gives 1000 to 5000, and a lone start of 9000 gives
    // 5000 to 9000.
    const qint64 s = startTime.value_or(now);
    const qint64 e = endTime.value_or(now);
    return {chartAnchorForTimestamp(std::min(s, e)), chartAnchorForTimestamp(std::max(s, e))};
  }
  if (hasBarRange) {
    // The larger count is the earlier bar, so it goes first. Counts of 3 and 10 give a left edge
    // ten bars ago and a right edge three bars ago, whichever was named the start.
    const auto [left, right] =
        resolveChartTimestampsForBarsAgo(std::max(a, b), std::min(a, b), call.stepTimeMs, call.state);
    return {chartTimeAnchor(left), chartTimeAnchor(right)};
  }
  current();  // reading the bar times may store them as integers, as it always did
  return {};
}

}  // namespace

// Entry for callers that do not keep ChartRangeParams themselves. A level stores them in its own
// prepared data and calls horizontalRange directly.
ChartHorizontalRange resolveChartHorizontalRange(const ChartNodeCall& call, bool barsFromInputs) {
  return horizontalRange(call, barsFromInputs, *preparedChartNode(call.node, &chartRangeParams));
}

namespace {

// What a horizontal line reads from its parameters alone.
struct PreparedHLine {
  // Built once because it depends on the node id alone and not on the price or the bar.
  Value drawn;  // the outputs of every evaluation
  ChartSceneNodeHeader header;
  Value title;
  bool editable = true;
  QString display;
  // Kept unconverted, since it is used only when the price port is not wired.
  Value price;
  ChartNodeColor color;
  double lineWidth = 1.0;
  QString strokeStyle;
};

PreparedHLine prepareHLine(const BlueprintNodeInstance& node) {
  const Value& params = node.params();
  const QString display = resolveChartEnumText(params.value(QStringLiteral("display")), QStringLiteral("all"));
  ChartSceneNodeHeader header = chartSceneNodeHeader(QStringLiteral("hline"), node);
  // A display of "none" hides the line but does not remove it: the node is still written to the
  // scene and its hlineRef is still returned.
  header.visible = header.visible && display != QStringLiteral("none");
  Value drawn = chartEventPassthrough({}, true);
  // The reference names the line by node id and carries no price, so it stays right while the line
  // moves.
  drawn.insert(QStringLiteral("hlineRef"), Value::object({{QStringLiteral("kind"), QStringLiteral("hline")},
                                                          {QStringLiteral("nodeId"), node.id()}}));
  // The horizontal line spells its width and style in lower case.
  return {std::move(drawn),
          std::move(header),
          resolveOptionalText(params.value(QStringLiteral("title"))),
          toBool(params.value(QStringLiteral("editable")), true),
          display,
          params.value(QStringLiteral("price")),
          ChartNodeColor(kDefaultLineColor, params.value(QStringLiteral("color")), QStringLiteral("color")),
          toDouble(params.value(QStringLiteral("linewidth")), 1.0),
          resolveChartEnumText(params.value(QStringLiteral("linestyle")), QStringLiteral("solid"))};
}

const Key kTitle{"title"};
const Key kEditable{"editable"};
const Key kDisplay{"display"};

}  // namespace

// Draws at each evaluation, without checking eventActive. A wired price replaces the parameter
// even when it cannot be read: with a parameter of 100 and an unreadable input the line stands at
// 0.0, not at 100.
Value evaluateChartHLine(const ChartNodeCall& call) {
  const auto prepared = preparedChartNode(call.node, &prepareHLine);
  const PreparedHLine& p = *prepared;
  Value& node = upsertChartNode(call.state, chart_layers::hline, p.header);
  ChartFieldWriter(node, kChartNodeFieldsAt).set(kTitle, p.title).set(kEditable, p.editable).set(kDisplay, p.display);
  const bool wired = call.connected(kPriceInput.text());
  const double price = toDouble(wired ? call.input(kPriceInput) : p.price, 0.0);
  const ChartHorizontalRange range = resolveChartHorizontalRange(call, true);
  const QString color = p.color.evaluate(call);
  // The item's label is null because a horizontal line carries its title on the node.
  writeLevel(node, price, range, color, p.lineWidth, p.strokeStyle, Value());
  // A caller that adds an output copies its own under copy-on-write.
  return detail::copiesOnWrite() ? p.drawn : p.drawn.deepCopy();
}

namespace {

// What a level reads from its parameters alone.
struct PreparedLevel {
  ChartSceneNodeHeader header;
  // Held here so that one prepared lookup gives both the range and the style.
  ChartRangeParams range;
  ChartNodeColor color;
  double lineWidth = 1.0;
  QString strokeStyle;
  Value label;
};

PreparedLevel prepareLevel(const BlueprintNodeInstance& node) {
  const Value& params = node.params();
  return {chartSceneNodeHeader(QStringLiteral("level"), node),
          chartRangeParams(node),
          ChartNodeColor(kDefaultLineColor, params.value(QStringLiteral("color")), QStringLiteral("color")),
          toDouble(params.get(QStringLiteral("lineWidth")), 1.0),
          resolveChartEnumText(params.get(QStringLiteral("strokeStyle")), QStringLiteral("solid")),
          resolveOptionalText(params.get(QStringLiteral("label")))};
}

}  // namespace

// The value comes from its port when wired, else from the parameter. The colour is evaluated per
// call because it can depend on the call, while width, stroke style and label come ready from the
// prepared data.
Value evaluateChartLevel(const ChartNodeCall& call) {
  const auto prepared = preparedChartNode(call.node, &prepareLevel);
  const PreparedLevel& p = *prepared;
  const double value = toDouble(wiredOrParam(call, kValueInput), 0.0);
  const ChartHorizontalRange range = horizontalRange(call, false, p.range);
  Value& node = upsertChartNode(call.state, chart_layers::levels, p.header);
  const QString color = p.color.evaluate(call);
  writeLevel(node, value, range, color, p.lineWidth, p.strokeStyle, p.label);
  return chartEventPassthrough({}, true);
}

namespace {

// What a segment reads from its parameters alone.
struct PreparedLine {
  ChartSceneNodeHeader header;
  qint64 left = 0;
  qint64 right = 0;
  QString color;
  double lineWidth = 1.2;
  QString strokeStyle;
};

PreparedLine prepareLine(const BlueprintNodeInstance& node) {
  // Hides the file's own param helper, which needs a ChartNodeCall; preparation has only the node,
  // so inputs cannot slip into the remembered data.
  const auto param = [&](const char* key) { return node.params().value(QString::fromLatin1(key)); };
  return {chartSceneNodeHeader(QStringLiteral("line"), node, QStringLiteral("main"), QStringLiteral("annotation")),
          chartBarsAgoCount(param("leftBarsAgo")),
          chartBarsAgoCount(param("rightBarsAgo")),
          resolveChartColorText(param("lineColor"), kDefaultLineColor),
          toDouble(param("lineWidth"), 1.2),
          resolveChartEnumText(param("strokeStyle"), QStringLiteral("solid"))};
}

const Key kLines{"lines"};
const Key kAffectsBounds{"affectsBounds"};

}  // namespace

// Both end values must be usable before anything is drawn. The bar counts come from parameters
// alone, so a wired input moves the segment in value but not in time.
Value evaluateChartLine(const ChartNodeCall& call) {
  const Value& startValue = call.input(kStartValueInput);
  const Value& endValue = call.input(kEndValueInput);
  if (!BlueprintRuntimeChartExtension::hasUsableInputValue(startValue) ||
      !BlueprintRuntimeChartExtension::hasUsableInputValue(endValue)) {
    // Taking the node out keeps a segment from an earlier evaluation from lingering after one of
    // its ends goes missing.
    removeChartNode(call.state, chart_layers::line.id, call.node.id());
    return chartEventPassthrough(tr(QStringLiteral("blueprint_runtime_chart_line_missing_endpoints")));
  }
  const auto prepared = preparedChartNode(call.node, &prepareLine);
  const PreparedLine& p = *prepared;
  Value& node = upsertChartNode(call.state, chart_layers::line, p.header);
  // Segments and boxes carry this flag on the node, while a level carries it inside its item.
  ChartFieldWriter(node, kChartNodeFieldsAt).set(kAffectsBounds, false);
  // Left to right as given: a segment may run back in time.
  static const ChartMapShape shape{"start", "end", "startValue", "endValue", "color", "lineWidth", "strokeStyle"};
  // Not sorted: left 2 and right 8 start the segment two bars ago and end it eight bars ago. Equal
  // counts put both ends at the same time.
  const auto [startMs, endMs] = resolveChartTimestampsForBarsAgo(p.left, p.right, call.stepTimeMs, call.state);
  Value start = chartTimeAnchor(startMs);
  Value end = chartTimeAnchor(endMs);
  writeSingleItem(node, kLines, shape, std::move(start), std::move(end), toDouble(startValue, 0.0),
                  toDouble(endValue, 0.0), p.color, p.lineWidth, p.strokeStyle);
  return chartEventPassthrough({}, true);
}

namespace {

// What a box reads from its parameters alone.
struct PreparedBox {
  ChartSceneNodeHeader header;
  qint64 left = 0;
  qint64 right = 0;
  // Empty when the parameter gives no colour, as is textColor; only the border falls back to the
  // default.
  QString fillColor;
  QString borderColor;
  double borderWidth = 1.0;
  QString strokeStyle;
  QString textColor;
};

PreparedBox prepareBox(const BlueprintNodeInstance& node) {
  const auto param = [&](const char* key) { return node.params().value(QString::fromLatin1(key)); };
  return {chartSceneNodeHeader(QStringLiteral("box"), node, QStringLiteral("main"), QStringLiteral("annotation")),
          chartBarsAgoCount(param("leftBarsAgo")),
          chartBarsAgoCount(param("rightBarsAgo")),
          resolveOptionalChartColorText(param("fillColor")),
          resolveChartColorText(param("borderColor"), kDefaultLineColor),
          toDouble(param("borderWidth"), 1.0),
          resolveChartEnumText(param("strokeStyle"), QStringLiteral("solid")),
          resolveOptionalChartColorText(param("textColor"))};
}

const Key kBoxes{"boxes"};

}  // namespace

// Needs both bounds, as a segment needs both ends. Only the times are put in order: top and bottom
// are written as given, even if top is the lower number.
Value evaluateChartBox(const ChartNodeCall& call) {
  const Value& top = call.input(kTopInput);
  const Value& bottom = call.input(kBottomInput);
  if (!BlueprintRuntimeChartExtension::hasUsableInputValue(top) ||
      !BlueprintRuntimeChartExtension::hasUsableInputValue(bottom)) {
    // Runs before the upsert, so a box without bounds leaves no node behind, and the caller gets a
    // message instead.
    removeChartNode(call.state, chart_layers::box.id, call.node.id());
    return chartEventPassthrough(tr(QStringLiteral("blueprint_runtime_chart_box_missing_bounds")));
  }
  const auto prepared = preparedChartNode(call.node, &prepareBox);
  const PreparedBox& p = *prepared;
  Value& node = upsertChartNode(call.state, chart_layers::box, p.header);
  ChartFieldWriter(node, kChartNodeFieldsAt).set(kAffectsBounds, false);
  // Unlike a segment, a box always runs from the earlier bar to the later.
  static const ChartMapShape shape{"left",        "right",       "top",         "bottom", "fillColor",
                                   "borderColor", "borderWidth", "strokeStyle", "text",   "textColor"};
  // Left 2 and right 8 give a left edge eight bars ago and a right edge two bars ago, the same box
  // as left 8 and right 2.
  const auto [leftMs, rightMs] = resolveChartTimestampsForBarsAgo(std::max(p.left, p.right), std::min(p.left, p.right),
                                                                  call.stepTimeMs, call.state);
  Value left = chartTimeAnchor(leftMs);
  Value right = chartTimeAnchor(rightMs);
  // Ten values in the order of the ten keys above. The text is read from its input at each
  // evaluation, so it can change from bar to bar while the colours and widths stay those of the
  // parameters.
  writeSingleItem(node, kBoxes, shape, std::move(left), std::move(right), toDouble(top, 0.0), toDouble(bottom, 0.0),
                  p.fillColor, p.borderColor, p.borderWidth, p.strokeStyle,
                  chartDisplayTextOrNull(call.input(kTextInput)), p.textColor);
  return chartEventPassthrough({}, true);
}

}  // namespace kw::runtime

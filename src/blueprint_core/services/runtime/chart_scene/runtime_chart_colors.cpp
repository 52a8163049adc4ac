#include "blueprint_core/services/runtime/chart_scene/runtime_chart_colors.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_anchors.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_lines.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_map_shape.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_node_memo.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"

namespace kw::runtime {

namespace {

Value param(const BlueprintNodeInstance& node, const QString& key) { return node.params().value(key); }

}  // namespace

namespace {

// What a bar colour node reads from its parameters alone: which message a
// misconfigured node answers, else its header and the style every point
// carries.
struct PreparedBarColor {
  QString missing;  // the message key, empty when the node draws
  ChartSceneNodeHeader header;
  Value style;
};

PreparedBarColor prepareBarColor(const BlueprintNodeInstance& node) {
  const QString mode = resolveChartEnumText(param(node, QStringLiteral("colorMode")), QStringLiteral("single"));
  const auto color = [&](const char* key) {
    return resolveOptionalChartColorText(param(node, QString::fromLatin1(key)));
  };
  const QString body = color("bodyColor");
  const QString wick = color("wickColor");
  const QString border = color("borderColor");
  const QString up = color("upColor");
  const QString down = color("downColor");
  const bool single = mode == QStringLiteral("single");
  const bool trend = mode == QStringLiteral("trend");
  PreparedBarColor p;
  if (single && body.isEmpty() && wick.isEmpty() && border.isEmpty()) {
    p.missing = QStringLiteral("blueprint_runtime_chart_bar_color_missing_single");
    return p;
  }
  if (trend && up.isEmpty() && down.isEmpty()) {
    p.missing = QStringLiteral("blueprint_runtime_chart_bar_color_missing_trend");
    return p;
  }
  // Candle colours belong to the main pane whatever the parameters say.
  p.header = chartSceneNodeHeader(QStringLiteral("barColor"), node);
  p.header.pane = QStringLiteral("main");
  p.header.renderLayer = QStringLiteral("overlay");
  p.style = Value::object({{QStringLiteral("colorMode"), mode}});
  const auto addColor = [&](const char* key, const QString& text) {
    if (!text.isEmpty()) p.style.insert(QString::fromLatin1(key), text);
  };
  if (single) {
    addColor("bodyColor", body);
    addColor("wickColor", wick);
    addColor("borderColor", border);
  } else if (trend) {
    addColor("upColor", up);
    addColor("downColor", down);
  }
  return p;
}

}  // namespace

Value evaluateChartBarColor(const ChartNodeCall& call) {
  if (!call.eventActive) return chartEventPassthrough();
  const auto prepared = preparedChartNode(call.node, &prepareBarColor);
  const PreparedBarColor& p = *prepared;
  // Earlier points stay: a misconfigured firing only draws nothing.
  if (!p.missing.isEmpty()) return chartEventPassthrough(tr(p.missing));
  Value& node = upsertChartNode(call.state, chart_layers::barColor, p.header);
  // Every point carries the node's one style; a writer into a shared one
  // copies its own under copy-on-write.
  Value point = Value::object({{QStringLiteral("anchor"), chartAnchorForBarsAgo(0, call.stepTimeMs, call.state)},
                               {QStringLiteral("style"), detail::copiesOnWrite() ? p.style : p.style.deepCopy()}});
  ValueList& points = mutableMapList(node, QStringLiteral("points")).mutableList();
  points.push_back(std::move(point));
  trimListHead(points, kChartSceneMaxPoints);
  return chartEventPassthrough({}, true);
}

namespace {

// What a background reads from its parameters alone.
struct PreparedBackground {
  ChartSceneNodeHeader header;
  ChartNodeColor color;
  Key cursorKey;
};

PreparedBackground prepareBackground(const BlueprintNodeInstance& node) {
  return {
      chartSceneNodeHeader(QStringLiteral("background"), node, QStringLiteral("main"), QStringLiteral("background")),
      ChartNodeColor(QStringLiteral("#1F22C55E"), param(node, QStringLiteral("color")), QStringLiteral("color")),
      Key(keys::chartBackgroundCursor(node.id()))};
}

const Key kSpans{"spans"};

}  // namespace

Value evaluateChartBackground(const ChartNodeCall& call) {
  if (!call.eventActive) return chartEventPassthrough();
  const auto prepared = preparedChartNode(call.node, &prepareBackground);
  const PreparedBackground& p = *prepared;
  Value& node = upsertChartNode(call.state, chart_layers::background, p.header);
  Value& spans = mutableMapList(node, kSpans);
  const QString color = p.color.evaluate(call);
  static const ChartMapShape shape{"start", "end", "color"};
  const auto span = [&](Value start, Value end) { return shape.make(std::move(start), std::move(end), color); };
  const ChartHorizontalRange range = resolveChartHorizontalRange(call, true);
  ValueList& list = spans.mutableList();
  if (!range.fullWidth()) {
    // A ranged background holds one span, rewritten in place while it is
    // the only one (see ChartMapShape::refill); switching to it drops
    // per-bar spans.
    if (chartItemsRewrittenInPlace() && list.size() == 1) {
      shape.refill(list.front(), range.start, range.end, color);
    } else {
      list.clear();
      list.push_back(span(range.start, range.end));
    }
    return chartEventPassthrough({}, true);
  }
  // The bar's span starts and ends at its own time, read once.
  const qint64 current = resolveChartTimestampForBarsAgo(0, call.stepTimeMs, call.state);
  Value start = chartTimeAnchor(current);
  Value end = chartTimeAnchor(current);
  Value perBar = span(std::move(start), std::move(end));
  if (toInt(call.state.get(p.cursorKey), -1) == current && !list.empty()) {
    list.back() = std::move(perBar);  // the same bar fired again
  } else {
    list.push_back(std::move(perBar));
    trimListHead(list, kChartSceneMaxPoints);
  }
  call.state.insert(p.cursorKey, current);
  return chartEventPassthrough({}, true);
}

Value evaluateChartColor(const BlueprintNodeInstance& node) {
  return Value::object({{QStringLiteral("color"),
                         resolveChartColorText(param(node, QStringLiteral("color")), QStringLiteral("#FF38BDF8"))}});
}

}  // namespace kw::runtime

/*
 * Turns a chart node's parameters into a remembered order plot template, and draws a fill from
 * such a template as chart items on the order plots layer. The template half runs through
 * rememberedOrderPlotTemplate, which builds the outputs once per node, location and template type
 * and then hands out the same value. The drawing half, renderOrderPlotTemplate, takes that value
 * back with an order intent and a fill, resolves its fields once per template map, and appends
 * markers, a bar mark and a label in that order. The two halves meet in map identity: because the
 * remembered map is the same one at each fill, its resolved form can be found again without
 * reading the fields. Both memories belong to the calling thread, while the drawn items go into
 * the state passed in.
 */
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_order_plots.h"

#include "blueprint_core/services/runtime/chart_scene/runtime_chart_anchors.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_node_memo.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_recent_slots.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_text_stacking.h"
#include "blueprint_core/services/runtime/matching/blueprint_runtime_order_intent.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "foundation/kept_map.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kw::runtime {

namespace {

const QString kWhite = QStringLiteral("#FFFFFFFF");
const QString kEntryColor = QStringLiteral("#FF38BDF8");
const QString kExitColor = QStringLiteral("#FFF10BED");
const QString kExit = QStringLiteral("exit");
const QString kText = QStringLiteral("text");
const QString kBarMarkShape = QStringLiteral("straight_sharp");
// Passed as the fallback of a number read, so that an absent text size can be told by isfinite
// from one that was given.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A quantity this small counts as no position.
constexpr double kFlatQuantity = 0.0000001;

// A style with a blank shape or the shape "text" draws no marker, yet a "text" style still counts
// as a style and can supply the label's colour and size.
bool isMarkerShape(const ChartShapeStyle& style) {
  const QString shape = style.shape.trimmed();
  return !shape.isEmpty() && shape != kText;
}

// An entry is long unless its side reads SELL. An exit goes by the position it closes: quantity 3
// is long and -3 is short, whatever the side. Only when the quantity is practically zero does the
// side decide, a sell then closing a long.
bool isLong(const BlueprintRuntimeOrderIntent& intent, bool exit, double positionQty) {
  const bool sell = intent.side.trimmed().toUpper() == QStringLiteral("SELL");
  if (!exit) return !sell;
  return positionQty > 0.0 || (std::abs(positionQty) <= kFlatQuantity && sell);
}

// The outputs one builder made for a template node, by location and kind.
struct TemplateUses {
  struct Use {
    QString location;
    QString templateType;
    Value outputs;
  };
  // Mutable because preparedChartNode hands out a pointer to const, while this list grows at the
  // first use of each location and template type. The memo's entries are per thread, so the list
  // is filled without a lock.
  mutable std::vector<Use> uses;
};

// The memo's maker sees only the node, but the outputs also depend on location and template type,
// so an entry starts empty and is filled by the caller.
TemplateUses noUsesYet(const BlueprintNodeInstance&) { return {}; }

// Builds the template outputs of the chart nodes from the parameters.
Value buildOrderPlotTemplate(const QString& location, const BlueprintNodeInstance& node, const QString& templateType) {
  const Value& params = node.params();
  const bool exit = templateType == kExit;
  const Value plotRef = Value::object({{QStringLiteral("kind"), QStringLiteral("order_plot")},
                                       {QStringLiteral("nodeId"), node.id()},
                                       {QStringLiteral("templateType"), templateType}});
  const QString shape = valueText(params.value(QStringLiteral("shape"))).trimmed();
  Value styles = Value::list();
  // Without a shape the style list stays empty, and a fill drawn from the template then gets its
  // label alone.
  if (!shape.isEmpty()) {
    styles.append(buildChartShapeStyleOutput(exit ? kExitColor : kEntryColor, shape, kWhite,
                                             toDouble(params.value(QStringLiteral("size")), 12.0)));
  }
  double textSize = toDouble(params.value(QStringLiteral("textSize")), kNaN);
  // The text size falls back to the size carried by the style just made, then to 12, so the
  // template always holds a finite number.
  if (!std::isfinite(textSize)) {
    textSize = styles.size() > 0 ? toDouble(styles.at(0).value(QStringLiteral("size")), 12.0) : 12.0;
  }
  const Value plotTemplate =
      Value::object({{QStringLiteral("kind"), QStringLiteral("order_plot_template")},
                     {QStringLiteral("nodeId"), node.id()},
                     {QStringLiteral("templateType"), templateType},
                     {QStringLiteral("location"), location},
                     {QStringLiteral("pane"), resolveChartPane(params.value(QStringLiteral("pane")))},
                     {QStringLiteral("visible"), resolveChartVisible(params.value(QStringLiteral("visible")))},
                     {QStringLiteral("zIndex"), toInt(params.value(QStringLiteral("zIndex")), 0)},
                     {QStringLiteral("layer"),
                      resolveChartRenderLayer(params.value(QStringLiteral("layer")), QStringLiteral("annotation"))},
                     {QStringLiteral("shapeStyles"), styles},
                     {QStringLiteral("textSize"), textSize}});
  return Value::object({{QStringLiteral("plotRef"), plotRef}, {QStringLiteral("plotTemplate"), plotTemplate}});
}

}  // namespace

// Returning the stored outputs rather than equal new ones matters: resolvedOrderPlotTemplate
// recognises a template by its map's identity, so a fresh build at each call would make it resolve
// again. The builder must depend on nothing but its three arguments, since its result is reused.
Value rememberedOrderPlotTemplate(OrderPlotTemplateBuilder build, const QString& location,
                                  const BlueprintNodeInstance& node, const QString& templateType) {
  // The builder's address serves as the tag, so two builders asked about the same node keep
  // separate lists.
  const auto made = preparedChartNode(node, &noUsesYet, reinterpret_cast<std::uintptr_t>(build));
  for (const TemplateUses::Use& use : made->uses)
    if (sameKeyText(use.location, location) && sameKeyText(use.templateType, templateType)) return use.outputs;
  Value outputs = build(location, node, templateType);
  // The handle in `made` keeps this list alive even if the memo has dropped the entry meanwhile.
  made->uses.push_back({location, templateType, outputs});
  return outputs;
}

Value evaluateChartOrderPlotTemplate(const QString& location, const Value& inputs, const BlueprintNodeInstance& node,
                                     const QString& templateType) {
  // The outputs come from the parameters alone, which is what allows them to be remembered across
  // bars.
  Q_UNUSED(inputs);
  return rememberedOrderPlotTemplate(&buildOrderPlotTemplate, location, node, templateType);
}

// Visibility is fixed to true because renderOrderPlotTemplate returns before drawing when the
// template is hidden.
ChartSceneNodeHeader orderPlotSceneNodeHeader(const QString& nodeId, const QString& pane, const QString& renderLayer,
                                              qint64 zIndex) {
  // Resolved as chartSceneNodeHeader resolves a node's parameters, without
  // a node made per fill (which no per-node memo would ever find again).
  return {QStringLiteral("textShape"),   nodeId,
          resolveChartPane(Value(pane)), resolveChartVisible(Value(true)),
          toInt(Value(zIndex), 0),       resolveChartRenderLayer(Value(renderLayer), QStringLiteral("annotation"))};
}

// Any type other than "exit", compared without case or outer spaces, reads as an entry, and for an
// entry the position quantity is ignored. An exit with quantity -2 gives "Exit Short".
QString buildDefaultOrderPlotText(const BlueprintRuntimeOrderIntent& intent, const QString& templateType,
                                  double positionQty) {
  const bool exit = templateType.trimmed().toLower() == kExit;
  const bool longSide = isLong(intent, exit, positionQty);
  if (exit) return longSide ? QStringLiteral("Exit Long") : QStringLiteral("Exit Short");
  return longSide ? QStringLiteral("Enter Long") : QStringLiteral("Enter Short");
}

// Anything but a list gives no styles, and elements with a blank shape are dropped. The order is
// kept, which callers rely on: the first style sets the label's text colour, the bar mark's colour
// and the fallback text size.
std::vector<ChartShapeStyle> resolveOrderPlotTemplateShapeStyles(const Value& value) {
  std::vector<ChartShapeStyle> styles;
  if (!value.isList()) return styles;
  for (const Value& element : value.asList()) {
    ChartShapeStyle style = resolveChartShapeStyleInput(kEntryColor, QString(), kWhite, element, 12.0);
    if (!style.shape.trimmed().isEmpty()) styles.push_back(std::move(style));
  }
  return styles;
}

namespace {

// What a fill reads from its template alone.
struct ResolvedOrderPlotTemplate {
  bool visible = true;
  QString type;
  bool exit = false;
  QString pane;
  QString location;
  std::vector<ChartShapeStyle> styles;
  double textSize = 12.0;  // at least 10
  double barHalf = 0.0;    // the bar mark's half extent at the text size
  bool hasMarkers = false;
  QString plotNodeId;           // trimmed; empty: the intent's source node
  ChartSceneNodeHeader header;  // its id set per fill
};

ResolvedOrderPlotTemplate resolveOrderPlotTemplate(const Value& plotTemplate) {
  ResolvedOrderPlotTemplate r;
  r.visible = toBool(plotTemplate.value(QStringLiteral("visible")), true);
  // A hidden template leaves the other fields at their defaults, so a reader must check `visible`
  // before using them.
  if (!r.visible) return r;
  r.type = valueText(plotTemplate.value(QStringLiteral("templateType"))).trimmed().toLower();
  if (r.type.isEmpty()) r.type = QStringLiteral("entry");
  r.exit = r.type == kExit;
  r.pane = resolveChartPane(plotTemplate.value(QStringLiteral("pane")));
  // The fallback of 55 serves template maps without a zIndex; buildOrderPlotTemplate writes one
  // itself, 0 by default.
  const qint64 zIndex = toInt(plotTemplate.value(QStringLiteral("zIndex")), 55);
  const QString renderLayer =
      resolveChartRenderLayer(plotTemplate.value(QStringLiteral("layer")), QStringLiteral("annotation"));
  r.location = normalizeChartMarkerLocation(plotTemplate.value(QStringLiteral("location")),
                                            r.exit ? QStringLiteral("belowbar") : QStringLiteral("abovebar"));
  r.styles = resolveOrderPlotTemplateShapeStyles(plotTemplate.value(QStringLiteral("shapeStyles")));
  double textSize = toDouble(plotTemplate.value(QStringLiteral("textSize")), kNaN);
  // With no text size given, a first style of size 8 yields 10 and one of size 20 yields 20. A
  // given size is raised to 10 as well, on the next line.
  if (!std::isfinite(textSize)) textSize = r.styles.empty() ? 12.0 : std::max(r.styles.front().size, 10.0);
  r.textSize = std::max(textSize, 10.0);
  r.barHalf = estimateChartShapeHalfExtentPx(kBarMarkShape, r.textSize);
  r.hasMarkers = std::any_of(r.styles.begin(), r.styles.end(), isMarkerShape);
  r.plotNodeId = valueText(plotTemplate.value(QStringLiteral("nodeId"))).trimmed();
  // The id stays empty here because it contains the intent's id, which differs between fills
  // sharing this template.
  r.header = orderPlotSceneNodeHeader(QString(), r.pane, renderLayer, zIndex);
  return r;
}

// The template resolved, kept for the very template map: the order nodes
// hand out the one template their chart node remembers, fill after fill.
// Under copy-on-write a map held here is never written in place (a write
// through another holder copies it first), so the same container reads
// the same; built as shared references, every fill resolves its own.
const ResolvedOrderPlotTemplate& resolvedOrderPlotTemplate(const Value& plotTemplate,
                                                           ResolvedOrderPlotTemplate& scratch) {
  // The result lives in the caller's scratch on this path, so the reference is good only as long
  // as that object.
  if (!detail::copiesOnWrite() || !plotTemplate.isMap()) return scratch = resolveOrderPlotTemplate(plotTemplate);
  struct Kept {
    Value plotTemplate;
    ResolvedOrderPlotTemplate resolved;
  };
  thread_local ChartRecentSlots<Kept> kept;
  // Slots not yet filled hold no map and are passed over before identity is compared.
  if (const Kept* known =
          kept.find([&](const Kept& k) { return k.plotTemplate.isMap() && k.plotTemplate.sameRef(plotTemplate); }))
    return known->resolved;
  Kept& slot = kept.next();
  slot.resolved = resolveOrderPlotTemplate(plotTemplate);
  // Holding the map keeps it alive, so no later template can take over its identity while the slot
  // remembers it. The returned reference points into the slot and lasts until the slot is reused.
  slot.plotTemplate = plotTemplate;
  return slot.resolved;
}

}  // namespace

void renderOrderPlotTemplate(qint64 fillTimeMs, const BlueprintRuntimeOrderIntent& intent, Value& state,
                             const Value& plotTemplate, double positionQty, double fillPrice) {
  ResolvedOrderPlotTemplate scratch;
  const ResolvedOrderPlotTemplate& resolved = resolvedOrderPlotTemplate(plotTemplate, scratch);
  if (!resolved.visible) return;
  const QString& type = resolved.type;
  const bool exit = resolved.exit;
  const QString& pane = resolved.pane;
  const QString& location = resolved.location;
  const ChartMarkerPlacement placement = resolveChartMarkerPlacementAtTimestamp(fillTimeMs, location, state, fillPrice);
  const std::vector<ChartShapeStyle>& styles = resolved.styles;
  const QString text = buildDefaultOrderPlotText(intent, type, positionQty);

  const bool belowBar = location == QStringLiteral("belowbar");
  // The sign of the pixel offsets: positive for "belowbar", negative for every other location.
  const double f = belowBar ? 1.0 : -1.0;
  const QString edge = location == QStringLiteral("abovebar") ? QStringLiteral("above")
                       : belowBar                             ? QStringLiteral("below")
                                                              : QString();
  // Exactly one of `edge` and `bodySide` is set. "abovebar" and "belowbar" attach to the bar's
  // extreme through `edge`; any other location leaves it empty and attaches to the body through
  // `bodySide`.
  const QString bodySide = edge.isEmpty() ? (belowBar ? QStringLiteral("below") : QStringLiteral("above")) : QString();
  const QString& plotNodeId = resolved.plotNodeId.isEmpty() ? intent.sourceNodeId : resolved.plotNodeId;
  // Node and intent together name the scene node, so the items of one fill share it and other
  // intents of the same node get their own. Node "n1" and intent "7" give "order_plot_n1_7_bar".
  const QString sceneNodeId =
      QStringLiteral("order_plot_") + plotNodeId + u'_' + intent.intentId + QStringLiteral("_bar");
  // A copy, since the resolved header is shared by later fills and must keep its empty id.
  ChartSceneNodeHeader header = resolved.header;
  header.id = sceneNodeId;

  int markers = 0;
  for (const ChartShapeStyle& style : styles) {
    if (!isMarkerShape(style)) continue;
    ChartTextShapeItemSpec spec;
    spec.color = style.color;
    spec.size = style.size;
    spec.shape = style.shape;
    // Markers sit at the fill's own price and time, whereas the bar mark and label below use the
    // resolved placement.
    spec.value = fillPrice;
    spec.textColor = style.textColor.value_or(kWhite);
    spec.anchorOverride = chartAnchorForTimestamp(fillTimeMs);
    spec.yOffsetPx = 0.0;
    spec.disableStackYOffset = true;
    spec.borderColor = kWhite;
    spec.borderWidth = 1.0;
    spec.scaleWithBar =
        style.shape != QStringLiteral("arrow_right_sharp") && style.shape != QStringLiteral("arrow_left_sharp");
    // Entries are placed to the left of the bar's body and exits to the right, which keeps both
    // apart on one bar.
    spec.barBodyHorizontalPlacement = exit ? QStringLiteral("right") : QStringLiteral("left");
    spec.barBodyOutsideFraction = 2.0 / 3.0;
    appendChartTextShapeItem(chart_layers::orderPlots, header, fillTimeMs, state, spec);
    ++markers;
  }
  const QString textColor = styles.empty() ? kWhite : styles.front().textColor.value_or(kWhite);
  const double textSize = resolved.textSize;
  const double barHalf = resolved.barHalf;
  const double textHalf = std::max(0.5 * textSize, 4.0);
  const bool hasMarkers = resolved.hasMarkers;
  const Value anchor = chartAnchorForTimestamp(placement.timeMs);
  // The label's centre lies past the bar mark: 15 to the mark's centre, its half extent, a gap of
  // 5, then half the text. With a half extent of 8 and text size 12 below the bar, that is 8 + 15
  // + 5 + 6 = 34, so the text starts at 28, 5 beyond the mark's end at 23. Without markers the
  // count is zero and the offset is 12 either way.
  const double textOffset = hasMarkers ? f * (barHalf + 15.0 + 5.0 + textHalf) : f * (markers * 14 + 12);
  double shift = 0.0;
  if (hasMarkers) {
    // Mark and label are stacked as one group, each given as half extent and centre offset. The
    // one shift is added to both, so the gap between them survives.
    shift = resolveTextShapeStackGroupDelta(anchor, edge, static_cast<int>(f),
                                            {{barHalf, f * 15.0}, {textHalf, textOffset}}, sceneNodeId, pane,
                                            placement.price, state);
    ChartTextShapeItemSpec bar;
    bar.color = styles.front().color;
    bar.size = textSize;
    bar.value = placement.price;
    bar.shape = kBarMarkShape;
    bar.textColor = kWhite;
    bar.anchorOverride = anchor;
    bar.yOffsetPx = f * 15.0 + shift;
    // The stacking is already in `shift`, so the item must not be stacked again on its own.
    bar.disableStackYOffset = true;
    bar.borderColor = kWhite;
    bar.borderWidth = 1.0;
    bar.barBodyPlacement = bodySide;
    bar.barExtremaPlacement = edge;
    bar.barBodyOutsideFraction = 1.0;
    // The same shape serves both directions: an entry's is turned by half a circle, an exit's is
    // left as it is.
    if (!exit) bar.rotationRadians = std::numbers::pi;
    appendChartTextShapeItem(chart_layers::orderPlots, header, fillTimeMs, state, bar);
  }
  ChartTextShapeItemSpec label;
  label.color = textColor;
  label.textColor = textColor;
  label.size = textSize;
  label.value = placement.price;
  label.shape = kText;
  label.text = text;
  label.anchorOverride = anchor;
  label.yOffsetPx = textOffset + shift;
  // A label without markers had no group shift worked out, so stacking is left enabled for it.
  label.disableStackYOffset = hasMarkers;
  label.barBodyPlacement = bodySide;
  label.barExtremaPlacement = edge;
  appendChartTextShapeItem(chart_layers::orderPlots, header, fillTimeMs, state, label);
}

}  // namespace kw::runtime

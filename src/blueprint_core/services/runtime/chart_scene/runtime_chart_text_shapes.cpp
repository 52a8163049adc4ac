/*
 * Draws character markers, shape markers and text labels as items of the chart scene. The marker
 * evaluators check a gating input, settle a bar time and price with resolveChartMarkerPlacement,
 * then send item specs through appendCallItem; the plain text evaluator skips the placement and
 * draws a number with its label. Parameters are read through prepared structs, while bar prices
 * come from the shared runtime state by way of MarkerSeries, which prefers backtest data to live
 * candles. For a shape with text and price rows the offsets are settled as one group before the
 * first row is written.
 */
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_text_shapes.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/backtest/runtime_backtest_data.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_anchors.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_node_memo.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_recent_slots.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_tables.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_text_stacking.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kw::runtime {

namespace {

const QString kAboveBar = QStringLiteral("abovebar");
const QString kBelowBar = QStringLiteral("belowbar");
const QString kAbsolute = QStringLiteral("absolute");
const QString kTextShape = QStringLiteral("text");
const QString kWhite = QStringLiteral("#FFFFFFFF");
const QString kDefaultShape = QStringLiteral("close_sharp");
// Stands for a missing price; std::isfinite tells it apart from a real one.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Value param(const BlueprintNodeInstance& node, const QString& key) { return node.params().value(key); }

// The per-bar reads of inputs go through keys hashed once.
const Key kSeriesInput{"series"};
const Key kConditionInput{"condition"};
const Key kValueInput{"value"};
const Key kShapeInput{"shape"};
const Key kTextInput{"text"};

// The call's node's item written into its text-shape scene node of the
// layer, or nothing (the empty passthrough) while the call draws nothing.
Value appendCallItem(const ChartNodeCall& call, const ChartSceneLayer& layer, const ChartTextShapeItemSpec& spec) {
  if (call.suppressSideEffects) return chartEventPassthrough();
  return appendChartTextShapeItem(layer, call.node, call.stepTimeMs, call.state, spec);
}

double paramNumber(const BlueprintNodeInstance& node, const QString& key, double fallback) {
  return toDouble(param(node, key), fallback);
}

double elementOr(const std::vector<double>& values, qint64 index, double fallback) {
  return index >= 0 && index < static_cast<qint64>(values.size()) ? values[static_cast<size_t>(index)] : fallback;
}

// One bar field as the markers read it: the backtest window, read in place,
// else a copy of the live candles' field.
struct MarkerField {
  // MarkerSeries::field fills at most one of the two; the members below look at the window first.
  BacktestSeriesWindow window;
  std::vector<double> live;

  bool empty() const { return window.size == 0 && live.empty(); }
  qint64 size() const { return window.size ? window.size : static_cast<qint64>(live.size()); }
  double at(qint64 index, double fallback) const {
    return window.size ? window.at(index, fallback) : elementOr(live, index, fallback);
  }
};

// A symbol's bar fields as the chart reads them: the backtest windows up to
// the current bar, else the live candles.
struct MarkerSeries {
  QString symbol;
  // barTimes points into this value, which keeps the times alive for as long as the series is in
  // use.
  Value barTimeSeries;  // the state's, shared rather than copied
  const IntSeries* barTimes = &kNoTimes;
  std::vector<qint64> liveTimes;

  MarkerSeries(Value& state) : symbol(resolveChartPrimarySymbol(state)) {
    if (symbol.isEmpty()) return;
    barTimeSeries = stateIntSeries(state, keys::backtestTime(symbol));
    if (barTimeSeries.isIntSeries()) barTimes = &std::as_const(barTimeSeries).asIntSeries();
    if (barTimes->empty()) liveTimes = resolveChartLiveTimeline(symbol, state);
  }

  // Answers at least 1, so that a backtest window is still asked for when no timeline is known.
  qint64 length() const {
    if (!barTimes->empty()) return static_cast<qint64>(barTimes->size());
    if (!liveTimes.empty()) return static_cast<qint64>(liveTimes.size());
    return 1;
  }

  MarkerField field(const QString& name, Value& state) const {
    MarkerField values;
    if (symbol.isEmpty()) return values;
    values.window = resolveBacktestSeriesWindow(name, length(), state, symbol);
    // liveTimes is filled just when there are no backtest times, so a field missing from a
    // backtest stays empty and is not mixed with live candles.
    if (values.window.size == 0 && !liveTimes.empty()) values.live = resolveChartLiveOhlcvSeries(name, symbol, state);
    return values;
  }

 private:
  static inline const IntSeries kNoTimes;
};

QString extremaPlacementOf(const QString& location) {
  if (location == kAboveBar) return QStringLiteral("above");
  if (location == kBelowBar) return QStringLiteral("below");
  return {};
}

// The display text of an input, else the node's trimmed parameter text;
// may be empty.
QString inputOrParamText(const ChartNodeCall& call, const Key& port, const QString& paramText) {
  // A null or blank input gives null here and so falls back to the parameter. An empty list does
  // not: it gives "--", and that is what gets shown.
  const Value shown = chartDisplayTextOrNull(call.input(port));
  return shown.isString() ? shown.stringRef() : paramText;
}

// The outputs with one more entry. Under copy-on-write, when the entry is
// a container, the maps made last are handed out again for the very same
// outputs and container: a shape answers one of a few shared passthroughs
// with its one style at nearly every bar, and a caller that adds an output
// copies its own. The outputs are held, so their identity names only them.
Value withOutput(Value outputs, const QString& key, const Value& value) {
  // Without copy-on-write a map handed out twice could be changed by its first taker, so the memo
  // is left out. Strings and numbers are inserted directly too, as the memo compares the entry by
  // identity.
  if (!detail::copiesOnWrite() || !outputs.isMap() || !(value.isMap() || value.isList())) {
    outputs.insert(key, value);
    return outputs;
  }
  struct Made {
    Value outputs;
    QString key;
    Value value;
    Value made;
  };
  thread_local ChartRecentSlots<Made> made;
  // The match is by identity of outputs and container plus the key's text; a slot not yet filled
  // has a null made and is passed over.
  if (const Made* known = made.find([&](const Made& m) {
        return !m.made.isNull() && m.outputs.sameRef(outputs) && m.value.sameRef(value) && sameChartText(m.key, key);
      }))
    return known->made;
  Made& slot = made.next();
  // Stored before the insert below: afterwards outputs is the extended map, and the slot would no
  // longer match the outputs a later call passes in.
  slot.outputs = outputs;
  slot.key = key;
  slot.value = value;
  outputs.insert(key, value);  // a copy of its own: the slot holds the outputs given
  slot.made = outputs;
  return outputs;
}

}  // namespace

QString composeChartTextLabel(const std::optional<QString>& fallback, const std::optional<QString>& value) {
  // Absent and blank parts are treated alike, so no stray space is left: "RSI" and "70" give "RSI
  // 70", "RSI" alone gives "RSI".
  const QString head = fallback.value_or(QString()).trimmed();
  const QString tail = value.value_or(QString()).trimmed();
  if (head.isEmpty()) return tail;
  if (tail.isEmpty()) return head;
  return head + u' ' + tail;
}

QString normalizeChartMarkerLocation(const Value& raw, const QString& fallback) {
  QString text = resolveChartEnumText(raw, fallback).toLower();
  text.removeIf([](QChar c) { return c.isSpace(); });
  static const QString above[] = {QStringLiteral("top"), QStringLiteral("up"), QStringLiteral("above"), kAboveBar,
                                  QStringLiteral("upper")};
  static const QString below[] = {QStringLiteral("bottom"), QStringLiteral("down"), QStringLiteral("below"), kBelowBar,
                                  QStringLiteral("lower")};
  static const QString absolute[] = {kAbsolute, QStringLiteral("value"), QStringLiteral("price")};
  if (std::find(std::begin(above), std::end(above), text) != std::end(above)) return kAboveBar;
  if (std::find(std::begin(below), std::end(below), text) != std::end(below)) return kBelowBar;
  if (std::find(std::begin(absolute), std::end(absolute), text) != std::end(absolute)) return kAbsolute;
  // An unknown word goes back as it is; the callers then treat it as neither side nor absolute,
  // and resolveChartMarkerPlacement reads the bar's high for it.
  return text;
}

// Finds the price at the current bar and the time at barOffset bars from it. Gives nothing when a
// bar-bound marker has no closes to hang on; an absolute one goes on, as its price can come from
// the input or the default.
std::optional<ChartMarkerPlacement> resolveChartMarkerPlacement(const QString& location, qint64 stepTimeMs,
                                                                qint64 barOffset, Value& state, const Value& valueInput,
                                                                bool valueConnected, std::optional<double> defaultPrice,
                                                                double priceOffset) {
  const MarkerSeries series(state);
  const MarkerField closes = series.field(QStringLiteral("close"), state);
  const bool absolute = location == kAbsolute;
  if (closes.empty() && !absolute) return std::nullopt;
  const double fallbackPrice = defaultPrice.value_or(kNaN);
  qint64 index = 0;
  if (!closes.empty()) {
    const qint64 last = static_cast<qint64>(closes.size()) - 1;
    // The last bar is the default; a stored backtest index is used just together with backtest bar
    // times. The clamp below bounds it: with 100 closes an index of 120 becomes 99.
    index = last;
    if (!series.barTimes->empty() && state.contains(keys::backtestIndex))
      index = toInt(state.value(keys::backtestIndex), last);
    index = std::clamp<qint64>(index, 0, last);
  }
  double price = fallbackPrice;
  if (absolute) {
    if (valueConnected) price = resolveIndexedNumericValue(valueInput, index, fallbackPrice);
  } else {
    const MarkerField edge = series.field(location == kBelowBar ? QStringLiteral("low") : QStringLiteral("high"), state);
    price = edge.at(index, closes.at(index, fallbackPrice));
  }
  // An absolute marker that found no usable price gets the close of the current bar.
  if (!std::isfinite(price)) price = closes.at(index, fallbackPrice);
  ChartMarkerPlacement placement;
  placement.absolute = absolute;
  // The call counts bars back, so an offset of 2 is passed as -2, two bars ahead. The offset moves
  // the time alone; the price stays that of the current bar.
  placement.timeMs = resolveChartTimestampForBarsAgo(-barOffset, stepTimeMs, state);
  placement.price = price + priceOffset;
  return placement;
}

// Ties a marker to a given time instead of the current bar. With backtest times it moves to the
// bar found for that time and takes its high or low, else its close; an absolute marker, or a
// chart without backtest times, keeps the price it was given.
ChartMarkerPlacement resolveChartMarkerPlacementAtTimestamp(qint64 timeMs, const QString& location, Value& state,
                                                            double price) {
  const qint64 time = std::max<qint64>(timeMs, 0);
  if (location == kAbsolute) return {true, time, price};
  const MarkerSeries series(state);
  if (series.barTimes->empty()) return {false, time, price};
  const qint64 index = resolveChartBarIndexForTimestamp(time, series.barTimeSeries);
  const MarkerField edge = series.field(location == kBelowBar ? QStringLiteral("low") : QStringLiteral("high"), state);
  double at = edge.at(index, kNaN);
  if (!std::isfinite(at)) at = series.field(QStringLiteral("close"), state).at(index, kNaN);
  if (!std::isfinite(at)) at = price;
  return {false, (*series.barTimes)[static_cast<size_t>(index)], at};
}

// Starts from the defaults and lets the input override them field by field; blank map fields leave
// the default. A string just names the shape, and other input, such as null, changes nothing.
ChartShapeStyle resolveChartShapeStyleInput(const QString& color, const QString& defaultShape,
                                            const std::optional<QString>& fallbackTextColor, const Value& raw,
                                            double size) {
  ChartShapeStyle style{color, defaultShape, size, fallbackTextColor};
  if (raw.isMap()) {
    const QString shape = valueText(raw.value(QStringLiteral("shape"))).trimmed();
    if (!shape.isEmpty()) style.shape = shape;
    const QString ownColor = valueText(raw.value(QStringLiteral("color"))).trimmed();
    if (!ownColor.isEmpty()) style.color = ownColor;
    style.size = toDouble(raw.value(QStringLiteral("size")), size);
    const QString textColor = valueText(raw.value(QStringLiteral("textColor"))).trimmed();
    if (!textColor.isEmpty()) style.textColor = textColor;
  } else if (raw.isString() && !raw.stringRef().trimmed().isEmpty()) {
    style.shape = raw.stringRef().trimmed();
  }
  return style;
}

// The result has at least one style: an empty list or a single value goes through the second call.
// evaluateChartPlotChar needs this, as it takes styles.front().
std::vector<ChartShapeStyle> resolveChartShapeStylesInput(const QString& color, const Value& raw, double size,
                                                          const std::optional<QString>& fallbackTextColor) {
  std::vector<ChartShapeStyle> styles;
  if (isListLike(raw)) {
    for (size_t i = 0; i < static_cast<size_t>(raw.size()); ++i)
      styles.push_back(resolveChartShapeStyleInput(color, kDefaultShape, fallbackTextColor, listElement(raw, i), size));
  }
  if (styles.empty()) styles.push_back(resolveChartShapeStyleInput(color, kDefaultShape, fallbackTextColor, raw, size));
  return styles;
}

// Uses the keys that resolveChartShapeStyleInput reads, so the output can feed a shape input.
// textColor is left out when blank, and the reader then falls back to its own.
Value buildChartShapeStyleOutput(const QString& color, const QString& shape, const std::optional<QString>& textColor,
                                 double size) {
  Value out = Value::object({{QStringLiteral("kind"), QStringLiteral("chartShapeStyle")},
                             {QStringLiteral("shape"), shape},
                             {QStringLiteral("color"), color},
                             {QStringLiteral("size"), size}});
  if (textColor && !textColor->trimmed().isEmpty()) out.insert(QStringLiteral("textColor"), *textColor);
  return out;
}

namespace {

// What a plotchar node reads from its parameters alone.
struct PreparedPlotChar {
  QString location;
  bool side = false;
  bool absolute = false;
  // For the side locations this is a distance in pixels, turned into the signed offsets below,
  // where negative means up; for an absolute marker it is added to the price.
  double yOffset = 0.0;
  double base = 0.0;
  double shapeOffset = 0.0;
  double textOffset = 0.0;
  // Unset when the parameter is null, which lets the placement fall back to the close.
  std::optional<double> defaultPrice;
  qint64 offset = 0;
  QString color;
  double size = 12.0;
  QString text;  // the "char" parameter, trimmed
};

PreparedPlotChar preparePlotChar(const BlueprintNodeInstance& node) {
  PreparedPlotChar p;
  p.location = normalizeChartMarkerLocation(param(node, QStringLiteral("location")), kAboveBar);
  const bool above = p.location == kAboveBar;
  const bool below = p.location == kBelowBar;
  p.side = above || below;
  p.absolute = p.location == kAbsolute;
  p.yOffset = paramNumber(node, QStringLiteral("yOffset"), p.side ? 20.0 : 0.0);
  // An explicit 0 counts as 20, which keeps side markers off the end of the bar. With 20 above the
  // bar, base is -20, the shape sits at -10 and the text at -30; below it the signs flip.
  if (p.side && p.yOffset == 0.0) p.yOffset = 20.0;
  p.base = above ? -p.yOffset : below ? p.yOffset : 0.0;
  p.shapeOffset = above ? p.base + 10.0 : below ? p.base - 10.0 : 0.0;
  p.textOffset = above ? p.base - 10.0 : below ? p.base + 10.0 : -10.0;
  const Value valueParam = param(node, QStringLiteral("value"));
  if (!valueParam.isNull()) p.defaultPrice = toDouble(valueParam, 0.0);
  p.offset = toInt(param(node, QStringLiteral("offset")), 0);
  p.color = resolveChartColorText(param(node, QStringLiteral("color")), QStringLiteral("#FF67E8F9"));
  p.size = paramNumber(node, QStringLiteral("size"), 12.0);
  p.text = valueText(param(node, QStringLiteral("char"))).trimmed();
  return p;
}

}  // namespace

// Draws one item for each style that is not plain text, then a single text item for the whole
// marker. The items share one anchor and one price and differ by style and pixel offset.
Value evaluateChartPlotChar(const ChartNodeCall& call) {
  const BlueprintNodeInstance& node = call.node;
  if (!resolveChartBooleanInput(call.input(kSeriesInput), call.state))
    return chartEventPassthrough(tr(QStringLiteral("blueprint_runtime_chart_plot_char_condition_false")));
  if (!call.connected(QStringLiteral("shape")))
    return chartEventPassthrough(tr(QStringLiteral("blueprint_runtime_chart_plot_char_missing_shape")));
  const auto prepared = preparedChartNode(node, &preparePlotChar);
  const PreparedPlotChar& p = *prepared;
  const bool side = p.side;
  const double base = p.base;
  const double shapeOffset = p.shapeOffset;
  const double textOffset = p.textOffset;
  // yOffset goes into the price for an absolute marker alone; for the side locations it is already
  // in the pixel offsets and would count twice.
  const auto placement = resolveChartMarkerPlacement(p.location, call.stepTimeMs, p.offset, call.state,
                                                     call.input(kValueInput), call.connected(QStringLiteral("value")),
                                                     p.defaultPrice, p.absolute ? p.yOffset : 0.0);
  if (!placement)
    return chartEventPassthrough(tr(QStringLiteral("blueprint_runtime_chart_plot_char_missing_close_series")));
  const std::vector<ChartShapeStyle> styles = resolveChartShapeStylesInput(p.color, call.input(kShapeInput), p.size);
  const QString text = inputOrParamText(call, kTextInput, p.text);
  const Value anchor = chartAnchorForTimestamp(placement->timeMs);
  bool written = false;
  for (const ChartShapeStyle& style : styles) {
    if (style.shape == kTextShape) continue;
    ChartTextShapeItemSpec spec;
    spec.color = style.color;
    spec.size = style.size;
    spec.shape = style.shape;
    spec.value = placement->price;
    spec.textColor = style.textColor.value_or(kWhite);
    spec.anchorOverride = anchor;
    // Beside a bar, text and shape share the room, so the shape moves 10 pixels closer to the bar
    // when there is text; alone it sits at base.
    if (!text.isEmpty()) {
      spec.yOffsetPx = shapeOffset;
    } else if (side) {
      spec.yOffsetPx = base;
    }
    // |= evaluates its right side even when written is already true, so the item is appended each
    // time; || would stop after the first success.
    written |= appendCallItem(call, chart_layers::plotChar, spec).contains(QStringLiteral("_visualUpdated"));
  }
  if (!text.isEmpty()) {
    const auto marker = std::find_if(styles.begin(), styles.end(),
                                     [](const ChartShapeStyle& style) { return style.shape != kTextShape; });
    // The text borrows the style of the first real marker. front() is reached when the styles are
    // text throughout, and then the text takes the style's main colour rather than white, unless a
    // text colour is set.
    const ChartShapeStyle& style = marker != styles.end() ? *marker : styles.front();
    ChartTextShapeItemSpec spec;
    spec.color = style.color;
    spec.size = style.size;
    spec.shape = kTextShape;
    spec.text = text;
    spec.value = placement->price;
    spec.textColor = style.textColor.value_or(style.shape == kTextShape ? style.color : kWhite);
    spec.anchorOverride = anchor;
    spec.yOffsetPx = textOffset;
    written |= appendCallItem(call, chart_layers::plotChar, spec).contains(QStringLiteral("_visualUpdated"));
  }
  return chartEventPassthrough({}, written);
}

namespace {

// What a shape node reads from its parameters alone.
struct PreparedShape {
  QString location;
  QString extrema;
  QString shape;
  QString color;
  double size = 12.0;
  QString textColor;
  double textSize = 12.0;
  QString priceColor;
  double priceSize = 12.0;
  Value shapeOutput;
  qint64 offset = 0;
  double price = 0.0;
  QString text;
  QString pane;
};

PreparedShape prepareShape(const BlueprintNodeInstance& node) {
  PreparedShape p;
  p.location = normalizeChartMarkerLocation(param(node, QStringLiteral("location")), kAbsolute);
  p.extrema = extremaPlacementOf(p.location);
  p.shape = resolveChartEnumText(param(node, QStringLiteral("shape")), kDefaultShape);
  p.color = resolveChartColorText(param(node, QStringLiteral("color")), QStringLiteral("#FF38BDF8"));
  p.size = paramNumber(node, QStringLiteral("size"), 12.0);
  p.textColor = resolveChartColorText(param(node, QStringLiteral("textColor")), kWhite);
  p.textSize = paramNumber(node, QStringLiteral("textSize"), 12.0);
  p.priceColor = resolveChartColorText(param(node, QStringLiteral("valueColor")), kWhite);
  p.priceSize = paramNumber(node, QStringLiteral("valueSize"), 12.0);
  p.shapeOutput = buildChartShapeStyleOutput(p.color, p.shape, p.textColor, p.size);
  p.offset = toInt(param(node, QStringLiteral("offset")), 0);
  p.price = paramNumber(node, QStringLiteral("value"), 0.0);
  p.text = valueText(param(node, QStringLiteral("text"))).trimmed();
  p.pane = resolveChartPane(param(node, QStringLiteral("pane")));
  return p;
}

}  // namespace

// Draws up to three rows on one bar, the shape, its text and the price, stacked away from the bar.
// The shape style is returned as an output on each path, whether or not something is drawn.
Value evaluateChartShape(const ChartNodeCall& call) {
  const BlueprintNodeInstance& node = call.node;
  const auto prepared = preparedChartNode(node, &prepareShape);
  const PreparedShape& p = *prepared;
  const bool above = p.location == kAboveBar;
  const bool below = p.location == kBelowBar;
  // "series" is asked first and "condition" just when it is not connected; with neither the shape
  // is drawn.
  bool enabled = true;
  if (call.connected(QStringLiteral("series"))) {
    enabled = resolveChartBooleanInput(call.input(kSeriesInput), call.state);
  } else if (call.connected(QStringLiteral("condition"))) {
    enabled = resolveChartBooleanInput(call.input(kConditionInput), call.state);
  }
  // A caller that adds an output copies its own under copy-on-write.
  const Value shapeOutput = detail::copiesOnWrite() ? p.shapeOutput : p.shapeOutput.deepCopy();
  const QString shapeKey = QStringLiteral("shape");
  if (!enabled)
    return withOutput(chartEventPassthrough(tr(QStringLiteral("blueprint_runtime_chart_shapes_condition_false"))),
                      shapeKey, shapeOutput);
  const bool valueConnected = call.connected(QStringLiteral("value"));
  const auto placement = resolveChartMarkerPlacement(p.location, call.stepTimeMs, p.offset, call.state,
                                                     call.input(kValueInput), valueConnected, p.price, 0.0);
  if (!placement)
    return withOutput(chartEventPassthrough(tr(QStringLiteral("blueprint_runtime_chart_shapes_missing_close_series"))),
                      shapeKey, shapeOutput);

  const QString text = inputOrParamText(call, kTextInput, p.text);
  const bool hasText = !text.trimmed().isEmpty();
  // Distances are measured to the middle of a row, with 4 pixels to the bar and 5 between rows.
  // With half extents of 6 the shape sits at 10, the text at 10 + 6 + 5 + 6 = 27 and the price at
  // 27 + 6 + 5 + 6 = 44, or at 27 without text.
  const double shapeHalf = estimateChartShapeHalfExtentPx(p.shape, p.size);
  const double textHalf = std::max(p.textSize * 0.5, 4.0);
  const double priceHalf = std::max(p.priceSize * 0.5, 4.0);
  const double shapeDistance = 4.0 + shapeHalf;
  const double textDistance = shapeDistance + shapeHalf + 5.0 + textHalf;
  const double priceDistance = (hasText ? textDistance + textHalf : shapeDistance + shapeHalf) + 5.0 + priceHalf;
  const int direction = above ? -1 : below ? 1 : 0;
  double shapeOffset = direction * shapeDistance;
  double textOffset = direction * textDistance;
  double priceOffset = direction * priceDistance;
  // Away from the bar ends the shape is centred on its price and the rows below it are 14 pixels
  // apart; without text the price moves up into the text's row.
  if (direction == 0) {
    shapeOffset = 0.0;
    textOffset = 14.0;
    priceOffset = hasText ? 28.0 : 14.0;
  }
  // Lists just the rows that will be drawn, by the same tests as the writes below, so that the
  // group reserves no room for a missing one.
  std::vector<ChartTextShapeStackRow> rows{{shapeHalf, shapeOffset}};
  if (hasText) rows.push_back({textHalf, textOffset});
  if (valueConnected) rows.push_back({priceHalf, priceOffset});
  const Value anchor = chartAnchorForTimestamp(placement->timeMs);
  // One shift for the whole group keeps the spacing between its rows. Without a side the direction
  // passed is 1, downwards.
  const double shift = resolveTextShapeStackGroupDelta(anchor, p.extrema, direction == 0 ? 1 : direction, rows,
                                                       node.id(), p.pane, placement->price, call.state);

  ChartTextShapeItemSpec spec;
  spec.value = placement->price;
  spec.anchorOverride = anchor;
  // The group's shift is already part of yOffsetPx, so the items ask for no stacking offset of
  // their own.
  spec.disableStackYOffset = true;
  spec.barExtremaPlacement = p.extrema;
  spec.color = p.color;
  spec.size = p.size;
  spec.shape = p.shape;
  spec.textColor = p.textColor;
  spec.yOffsetPx = shapeOffset + shift;
  spec.replaceSlot = QStringLiteral("shape");
  Value result = appendCallItem(call, chart_layers::shapes, spec);
  // spec is reused from here on: price, anchor and extrema stay, and the blocks below set what
  // differs. textColor is still right for the text row, while the price row replaces it.
  spec.shape = kTextShape;
  if (hasText) {
    spec.color = p.textColor;
    spec.size = p.textSize;
    spec.text = text;
    spec.yOffsetPx = textOffset + shift;
    spec.replaceSlot = QStringLiteral("text");
    appendCallItem(call, chart_layers::shapes, spec);
  }
  if (valueConnected) {
    spec.color = p.priceColor;
    spec.textColor = p.priceColor;
    spec.size = p.priceSize;
    // Shows the settled price and not the raw input: at "abovebar" that is the bar's high.
    spec.text = formatCompactNumber(placement->price);
    spec.yOffsetPx = priceOffset + shift;
    spec.replaceSlot = QStringLiteral("value");
    appendCallItem(call, chart_layers::shapes, spec);
  }
  return withOutput(std::move(result), shapeKey, shapeOutput);
}

namespace {

// What a text node reads from its parameters alone.
struct PreparedText {
  // Comes before the number in the label and stands alone when there is no usable number.
  QString fallback;
  QString color;
  double size = 12.0;
};

PreparedText prepareText(const BlueprintNodeInstance& node) {
  return {valueText(param(node, QStringLiteral("textFallback"))).trimmed(),
          resolveChartColorText(param(node, QStringLiteral("color")), kWhite),
          paramNumber(node, QStringLiteral("size"), 12.0)};
}

}  // namespace

// Draws an item just for a connected, usable value, while the label goes out as the "text" output
// in either case, as the fallback alone or even empty.
Value evaluateChartText(const ChartNodeCall& call) {
  const BlueprintNodeInstance& node = call.node;
  const auto prepared = preparedChartNode(node, &prepareText);
  const PreparedText& p = *prepared;
  const Value& value = call.input(kValueInput);
  const bool usable =
      call.connected(QStringLiteral("value")) && BlueprintRuntimeChartExtension::hasUsableInputValue(value);
  const double number = toDouble(value, 0.0);
  const QString label =
      composeChartTextLabel(p.fallback.isEmpty() ? std::nullopt : std::optional<QString>(p.fallback),
                            usable ? std::optional<QString>(formatCompactNumber(number)) : std::nullopt);
  Value result = chartEventPassthrough();
  if (usable) {
    ChartTextShapeItemSpec spec;
    spec.color = p.color;
    spec.textColor = spec.color;
    spec.size = p.size;
    spec.value = number;
    spec.shape = kTextShape;
    spec.text = label;
    result = appendCallItem(call, chart_layers::texts, spec);
  }
  return withOutput(std::move(result), QStringLiteral("text"), label);
}

}  // namespace kw::runtime

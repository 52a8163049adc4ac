/*
 * Builds the rows of a chart table from a node's inputs and turns runtime values into the short
 * texts its cells show. evaluateChartTable writes the node's prepared parameters into the scene,
 * gathers the item values and then shows the last rows again, rewrites them in place or builds new
 * ones. What was shown last is kept beside the prepared parameters, so a later event can compare
 * against it item by item. Cell texts come from chartDisplayText, which walks a value down to its
 * scalar and hands numbers to formatCompactNumber.
 */
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_tables.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_map_shape.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_node_memo.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace kw::runtime {

namespace {

const QString kNoValue = QStringLiteral("--");
const QString kHeaderAlpha = QStringLiteral("#47");

// Values nest by shared reference and may hold themselves: the display
// text gives up after this many scalar steps.
constexpr int kMaxScalarDepth = 64;

QString formatCompactNumberAnew(double number);

bool isBlankText(const Value& value) { return value.isString() && value.stringRef().trimmed().isEmpty(); }

// The last element of a non-empty list or series.
std::optional<Value> lastOf(const Value& list) {
  // An empty list has to leave here: its size less one, cast to size_t, would be a huge index.
  if (!isListLike(list) || list.size() == 0) return std::nullopt;
  return listElement(list, static_cast<size_t>(list.size() - 1));
}

// The scalar of a value, or nothing when the value is its own scalar.
std::optional<Value> scalarStep(const Value& value) {
  if (isListLike(value)) return lastOf(value);
  if (!value.isMap()) return std::nullopt;
  // A scalar key that is found wins over the series keys, so {"value": 5, "close": [1, 2]} steps
  // to 5. Empty lists are passed over: {"series": [], "close": [7, 8]} steps to 8. The order
  // inside both arrays is the order of preference.
  static const Key scalars[] = {Key("value"), Key("latest"), Key("result"), Key("signal")};
  static const Key lists[] = {Key("series"), Key("close"), Key("items"), Key("open"), Key("high"), Key("low")};
  static const Key ohlcvKey{"ohlcv"};
  for (const Key& key : scalars)
    if (const Value* found = value.find(key)) return *found;
  for (const Key& key : lists)
    if (auto last = lastOf(value.get(key))) return last;
  const Value& ohlcv = value.get(ohlcvKey);
  // lists[1] is "close", so a change to the order of that array changes which bar field is read
  // here too.
  if (ohlcv.isMap())
    if (auto last = lastOf(ohlcv.get(lists[1]))) return last;
  return std::nullopt;
}

}  // namespace

namespace {

// The item keys and labels of a table, from its parameters.
std::vector<std::pair<QString, QString>> chartTableItemLabels(const BlueprintNodeInstance& node) {
  std::vector<std::pair<QString, QString>> labels;
  for (const QString& key : BlueprintNodeCatalog::resolveChartTableItemKeys(node.params())) {
    QString label =
        valueText(node.params().value(BlueprintNodeCatalog::chartTableLabelParamKeyForInputKey(key))).trimmed();
    if (label.isEmpty()) {
      const int number = BlueprintNodeCatalog::chartTableInputIndexForKey(key).value_or(0) + 1;
      label = tr(QStringLiteral("node_chart_table_item_label_default"),
                 {{QStringLiteral("index"), QString::number(number)}});
    }
    labels.emplace_back(key, std::move(label));
  }
  return labels;
}

// How the rows are laid out, from the parameters.
struct ChartTableLayout {
  QString borderColor;
  QString labelAlign;
  QString textColor;
  QString valueAlign;
  bool top = false;
  QString headerColor;  // top layout only
  qint64 valueRowCount = 3;
};

ChartTableLayout chartTableLayout(const Value& params, const QString& borderColor, const QString& labelAlign,
                                  const QString& textColor, const QString& valueAlign) {
  ChartTableLayout layout{borderColor, labelAlign, textColor, valueAlign, false, {}, 3};
  layout.top = resolveChartEnumText(params.value(QStringLiteral("labelPosition")), QStringLiteral("left")) ==
               QStringLiteral("top");
  if (layout.top) {
    const QString border = borderColor.trimmed();
    // A blank border gives an empty header colour, and buildChartTableCell then leaves the
    // background key out of the header cells.
    layout.headerColor = border.isEmpty() ? QString() : applyChartTransparency(border);
    layout.valueRowCount = resolveChartTableTopValueRowCount(params.value(QStringLiteral("columnCount")));
  }
  return layout;
}

Value labelCell(const QString& label, const ChartTableLayout& layout) {
  return buildChartTableCell(layout.labelAlign, label, layout.textColor, {}, true);
}

const ChartMapShape& cellShape() {
  // make, holds and refill take their values in this key order, so a reordered list needs the same
  // change at the three calls.
  static const ChartMapShape shape{"text", "textColor", "align", "emphasize"};
  return shape;
}

const ChartMapShape& rowShape() {
  static const ChartMapShape shape{"cells"};
  return shape;
}

// The row of one item in the left layout: its label cell and its value.
Value itemRow(const Value& label, const Value& value, const ChartTableLayout& layout) {
  return rowShape().make(
      ValueList{label, buildChartTableCell(layout.valueAlign, chartDisplayText(value), layout.textColor)});
}

// The same row written into the row shown for the item: its value cell
// refilled in place while the row still holds the label cell and a value
// cell (see ChartMapShape::refill), else made anew. A value cell that
// already reads so is left, row and all, as it is.
void rewriteItemRow(Value& row, const Value& label, const Value& value, const ChartTableLayout& layout) {
  static const Key kCells{"cells"};
  const Value* cells = chartFieldAt(row, kCells, 0);
  // The label cell is compared by identity, not by text: a row that holds some other label cell,
  // even one that reads the same, is built anew. The size checks also guard the two fixed indexes
  // used here and below.
  if (row.size() != 1 || !cells || !cells->isList() || cells->size() != 2 ||
      !std::as_const(*cells).asList()[0].sameRef(label)) {
    row = itemRow(label, value, layout);
    return;
  }
  QString text = chartDisplayText(value);
  if (chartItemsRewrittenInPlace() &&
      cellShape().holds(std::as_const(*cells).asList()[1], text, layout.textColor, layout.valueAlign, false))
    return;
  Value& cell = row.member(kCells).mutableList()[1];
  cellShape().refill(cell, std::move(text), layout.textColor, layout.valueAlign, false);
}

Value rowsFor(const ChartTableItems& items, const ChartTableLayout& layout) {
  if (layout.top)
    return buildChartTableTopRows(layout.headerColor, items, layout.labelAlign, layout.valueRowCount, layout.textColor,
                                  layout.valueAlign);
  Value rows = Value::list();
  for (const auto& [label, value] : items) rows.append(itemRow(labelCell(label, layout), value, layout));
  return rows;
}

// What a table reads from its parameters alone, and the rows it showed
// last for values that are plain scalars: the same values show the same
// rows, so their texts are not formed again; in the left layout each row
// stands for one item, so an item whose value stayed keeps its row.
struct PreparedTable {
  ChartSceneNodeHeader header;
  Value placement;
  Value title;
  Value backgroundColor;
  Value borderColor;
  ChartTableLayout layout;
  // labels, labelCells and itemKeys run in parallel: index i is the same item in the three of
  // them, and evaluateChartTable gathers its values in that order.
  std::vector<std::pair<QString, QString>> labels;
  std::vector<Value> labelCells;  // the left layout's, one per label
  std::vector<Key> itemKeys;      // the labels' input keys, hashed once
  // valid is set when the values were plain scalars throughout; otherwise values stays empty. rows
  // is kept in both cases, as the in-place path needs it to recognise the list the scene still
  // holds.
  struct Shown {
    bool valid = false;
    std::vector<Value> values;
    Value rows;
  };
  mutable Shown last;
};

PreparedTable prepareTable(const BlueprintNodeInstance& node) {
  const Value& params = node.params();
  ChartSceneNodeHeader header =
      chartSceneNodeHeader(QStringLiteral("table"), node, QStringLiteral("chart"), QStringLiteral("annotation"));
  header.renderLayer = QStringLiteral("annotation");  // a table always paints over everything
  const QString borderColor = resolveOptionalChartColorText(params.value(QStringLiteral("borderColor")));
  PreparedTable prepared{
      std::move(header),
      resolveChartEnumText(params.value(QStringLiteral("placement")), QStringLiteral("topRight")),
      resolveOptionalText(params.value(QStringLiteral("title"))),
      resolveOptionalChartColorText(params.value(QStringLiteral("backgroundColor"))),
      borderColor,
      chartTableLayout(params, borderColor,
                       resolveChartEnumText(params.value(QStringLiteral("labelAlign")), QStringLiteral("start")),
                       resolveChartColorText(params.value(QStringLiteral("textColor")), QStringLiteral("#FFFFFFFF")),
                       resolveChartEnumText(params.value(QStringLiteral("valueAlign")), QStringLiteral("end"))),
      chartTableItemLabels(node),
      {},
      {},
      {}};
  for (const auto& [key, label] : prepared.labels) {
    prepared.labelCells.push_back(labelCell(label, prepared.layout));
    prepared.itemKeys.emplace_back(key);
  }
  return prepared;
}

// Tells whether sameScalar can decide if a value stayed the same. A single list or map among the
// items makes the rows count as changed.
bool isPlainScalar(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
    case Value::Kind::boolean:
    case Value::Kind::integer:
    case Value::Kind::real:
    case Value::Kind::string:
      return true;
    default:
      return false;
  }
}

// The same kind and the same value; reals bit for bit, so that 0.0 and
// -0.0 (which print apart) differ.
bool sameScalar(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  if (!a.isReal()) return a == b;
  const double x = a.toDouble();
  const double y = b.toDouble();
  // By bits a NaN equals itself, so an item stuck at NaN keeps its row; with == it would look
  // changed at each event.
  return std::memcmp(&x, &y, sizeof x) == 0;
}

const Key kPlacement{"placement"};
const Key kTitle{"title"};
const Key kBackgroundColor{"backgroundColor"};
const Key kBorderColor{"borderColor"};
const Key kRows{"rows"};

}  // namespace

// Takes the cheapest way to the current rows: the remembered ones for the same values, a rewrite
// of the shown list in the left layout, else a new list. Each way ends with p.last describing what
// the scene shows.
Value evaluateChartTable(const ChartNodeCall& call) {
  if (!call.eventActive) return chartEventPassthrough();
  const auto prepared = preparedChartNode(call.node, &prepareTable);
  const PreparedTable& p = *prepared;
  Value& scene = upsertChartNode(call.state, chart_layers::tables, p.header);
  ChartFieldWriter(scene, kChartNodeFieldsAt)
      .set(kPlacement, p.placement)
      .set(kTitle, p.title)
      .set(kBackgroundColor, p.backgroundColor)
      .set(kBorderColor, p.borderColor);
  std::vector<Value> values;
  values.reserve(p.labels.size());
  bool plain = true;
  for (const Key& key : p.itemKeys) {
    values.push_back(call.input(key));
    plain = plain && isPlainScalar(values.back());
  }
  // The size test comes first because std::equal reads as many remembered values as there are new
  // ones. A table without items is comparable too and shows its empty list again.
  const bool comparable = plain && p.last.valid && p.last.values.size() == values.size();
  const bool shownAgain =
      comparable && std::equal(values.begin(), values.end(), p.last.values.begin(), sameScalar);
  if (!shownAgain) {
    Value rows;
    // A top layout row takes one cell from each item, so no row belongs to a single item and the
    // whole set is built again.
    if (p.layout.top) {
      ChartTableItems items;
      items.reserve(values.size());
      for (size_t i = 0; i < values.size(); ++i) items.emplace_back(p.labels[i].second, values[i]);
      rows = rowsFor(items, p.layout);
    } else {
      // sized covers the index into the old rows, kept allows an old row to be reused by value.
      // With 5 and 7 shown and 5 and 8 coming in, row 0 stays and row 1 is formed again.
      const bool sized = p.last.rows.isList() && p.last.rows.size() == static_cast<qsizetype>(values.size());
      const bool kept = comparable && sized;
      if (sized && chartItemsRewrittenInPlace() && scene.get(kRows).sameRef(p.last.rows)) {
        // The scene still shows the rows written last, one per item: the
        // kept hold is let go, so that the rows of the items whose value
        // changed (or is no plain scalar) are rewritten in place unless
        // another holder shares them.
        p.last.rows = Value();
        Value& shown = scene.member(kRows);
        ValueList& list = shown.mutableList();
        for (size_t i = 0; i < values.size(); ++i)
          if (!kept || !sameScalar(values[i], p.last.values[i]))
            rewriteItemRow(list[i], p.labelCells[i], values[i], p.layout);
        // The hold is taken again after the loop, since the writes may have given the scene
        // another list, and the next event compares by identity. The old values are replaced here
        // and not earlier because the loop reads them.
        p.last = {plain, plain ? std::move(values) : std::vector<Value>{}, shown};
        return chartEventPassthrough({}, true);
      }
      ValueList list;
      list.reserve(values.size());
      for (size_t i = 0; i < values.size(); ++i)
        list.push_back(kept && sameScalar(values[i], p.last.values[i]) ? std::as_const(p.last.rows).asList()[i]
                                                                       : itemRow(p.labelCells[i], values[i], p.layout));
      rows = Value(std::move(list));
    }
    p.last = {plain, plain ? std::move(values) : std::vector<Value>{}, std::move(rows)};
  }
  // Also runs when nothing changed, so a scene node that lacks the remembered rows gets them back.
  scene.insert(kRows, p.last.rows);
  return chartEventPassthrough({}, true);
}

ChartTableItems resolveChartTableItems(const Value& inputs, const BlueprintNodeInstance& node) {
  ChartTableItems items;
  for (auto& [key, label] : chartTableItemLabels(node)) items.emplace_back(std::move(label), inputs.value(key));
  return items;
}

Value buildChartTableRows(const QString& borderColor, const Value& inputs, const QString& labelAlign,
                          const BlueprintNodeInstance& node, const QString& textColor, const QString& valueAlign) {
  // The layout follows the node's labelPosition parameter, so with "top" this returns a header row
  // and value rows. borderColor matters in that case alone, as the source of the header colour.
  return rowsFor(resolveChartTableItems(inputs, node),
                 chartTableLayout(node.params(), borderColor, labelAlign, textColor, valueAlign));
}

Value buildChartTableTopRows(const QString& headerColor, const ChartTableItems& items, const QString& labelAlign,
                             qint64 valueRowCount, const QString& textColor, const QString& valueAlign) {
  Value rows = Value::list();
  if (items.empty()) return rows;
  const qint64 count = std::clamp<qint64>(valueRowCount, 1, 6);
  Value header = Value::list();
  // Columns are gathered per item and then read across. Items A = [1, 2] and B = 5 with a count of
  // 3 give the rows "1" and "5", then "2" and blank, then two blanks.
  std::vector<QStringList> columns;
  columns.reserve(items.size());
  for (const auto& [label, value] : items) {
    header.append(buildChartTableCell(labelAlign, label, textColor, headerColor, true));
    columns.push_back(resolveChartTableColumnTexts(value, count));
  }
  rows.append(Value::object({{QStringLiteral("cells"), header}}));
  for (qint64 r = 0; r < count; ++r) {
    Value cells = Value::list();
    for (const QStringList& column : columns)
      cells.append(buildChartTableCell(valueAlign, r < column.size() ? column[r] : QString(), textColor));
    rows.append(Value::object({{QStringLiteral("cells"), cells}}));
  }
  return rows;
}

Value buildChartTableCell(const QString& align, const QString& text, const QString& textColor,
                          const QString& backgroundColor, bool emphasize) {
  Value cell = cellShape().make(text, textColor, align, emphasize);
  // The key is added just for a colour that is set, so other cells keep exactly the four keys of
  // cellShape.
  if (!backgroundColor.isEmpty()) cell.insert(QStringLiteral("backgroundColor"), backgroundColor);
  return cell;
}

QStringList resolveChartTableColumnTexts(const Value& value, qint64 count) {
  const qint64 n = std::max<qint64>(count, 0);
  QStringList texts;
  texts.reserve(n);
  // Missing values leave the column blank here, where chartDisplayText would put "--".
  if (value.isNull() || isBlankText(value)) {
    for (qint64 i = 0; i < n; ++i) texts.append(QString());
    return texts;
  }
  Value column = value;
  if (value.isMap()) {
    // The first entry that is not null is taken, even an empty list, which then gives a blank
    // column. A map with none of these keys stays as it is and shows its scalar in the first row:
    // {"value": 9} gives "9" and blanks.
    for (const char* key : {"series", "close", "values", "items"}) {
      const Value entry = value.value(QString::fromLatin1(key));
      if (!entry.isNull()) {
        column = entry;
        break;
      }
    }
  }
  if (isListLike(column)) {
    const qint64 size = column.size();
    for (qint64 i = 0; i < n; ++i)
      texts.append(i < size ? chartDisplayText(listElement(column, static_cast<size_t>(i))) : QString());
    return texts;
  }
  if (n > 0) texts.append(chartDisplayText(column));
  for (qint64 i = 1; i < n; ++i) texts.append(QString());
  return texts;
}

qint64 resolveChartTableTopValueRowCount(const Value& value) { return std::clamp<qint64>(toInt(value, 3), 1, 6); }

QString applyChartTransparency(const QString& color) {
  const QString text = color.trimmed();
  if (text.isEmpty()) return text;
  // The six colour digits are kept and an alpha of their own is dropped: "#ff0000" and "#80ff0000"
  // both give "#47FF0000". With another number of digits the text is just put in upper case, so
  // "#fff" gives "#FFF".
  if (text.startsWith(u'#')) {
    const qsizetype digits = text.size() - 1;
    if (digits == 6) return kHeaderAlpha + text.mid(1).toUpper();
    if (digits == 8) return kHeaderAlpha + text.right(6).toUpper();
    return text.toUpper();
  }
  if (text.startsWith(QStringLiteral("0x")) || text.startsWith(QStringLiteral("0X"))) {
    const qsizetype digits = text.size() - 2;
    if (digits == 8 || digits == 6) return kHeaderAlpha + text.right(6).toUpper();
  }
  return text;
}

// Repeats scalarStep until the value has no further scalar: {"value": [1, 2.5]} becomes [1, 2.5],
// then 2.5, then "2.5".
QString chartDisplayText(const Value& value) {
  Value current = value;
  for (int depth = 0; depth < kMaxScalarDepth; ++depth) {
    if (current.isNull() || isBlankText(current)) return kNoValue;
    std::optional<Value> scalar = scalarStep(current);
    if (scalar) {
      current = std::move(*scalar);
      continue;
    }
    if (current.isString()) return current.stringRef().trimmed();
    if (current.isNumber()) return formatCompactNumber(current.toDouble());
    if (current.isBool()) return current.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (current.isMap() || isListLike(current)) return kNoValue;
    if (current.isSecret()) return current.toString();  // "***", never the quoted text form
    return valueText(current);
  }
  // Reached by a value nested too deep, for instance a list that holds itself as its last element.
  return kNoValue;
}

Value chartDisplayTextOrNull(const Value& value) {
  // Looks at the value itself and not at its scalar: an empty list is not null and gives "--".
  if (value.isNull() || isBlankText(value)) return {};
  return chartDisplayText(value);
}

QString formatCompactNumber(double number) {
  // A table shows mostly the same numbers bar after bar: the texts of the
  // last few numbers, by their bits, are handed out again.
  struct Formatted {
    quint64 bits = 0;
    // Needed because the bits of 0.0 are 0 too: without it an unused slot would answer 0.0 with an
    // empty text.
    bool known = false;
    QString text;
  };
  constexpr size_t kSlots = 16;
  thread_local std::array<Formatted, kSlots> formatted;
  const auto bits = std::bit_cast<quint64>(number);
  // The shift keeps the top four bits, an index of 0 to 15, and so has to change together with
  // kSlots. A number that lands in a taken slot replaces its text.
  Formatted& slot = formatted[(bits * 0x9e3779b97f4a7c15ull) >> 60];
  if (slot.known && slot.bits == bits) return slot.text;
  slot.bits = bits;
  slot.known = true;
  slot.text = formatCompactNumberAnew(number);
  return slot.text;
}

namespace {

QString formatCompactNumberAnew(double number) {
  QString text = (!std::isfinite(number) || std::fabs(number) >= 1e21) ? valueText(Value(number))
                                                                        : QString::number(number, 'f', 6);
  // The first match of "\.?0+$": trailing zeros and the point they leave bare.
  qsizetype end = text.size();
  while (end > 0 && text[end - 1] == u'0') --end;
  if (end == text.size()) return text;
  // The zeros stop at the point, so "100.000000" keeps those of 100. A tiny number such as
  // 0.0000001 rounds to "0.000000" and ends as "0".
  if (end > 0 && text[end - 1] == u'.') --end;
  text.truncate(end);
  return text;
}

}  // namespace

// Takes one step where chartDisplayText takes many: [[1, 2]] gives the list [1, 2].
Value resolveChartDisplayScalarValue(const Value& value) { return scalarStep(value).value_or(value); }

}  // namespace kw::runtime

#pragma once
// The table node's panel of labelled values ("chart.tables", layer
// "tables"), and the short texts the chart shows for any runtime value
// (tables, text shapes and box labels share them).
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"
#include "foundation/value.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace kw::runtime {

// Rewrites the panel's rows on an active event; without one the panel
// keeps its rows and the outputs are empty.
Value evaluateChartTable(const ChartNodeCall& call);

// One (label, value) pair per shown item, in the catalog's item order.
using ChartTableItems = std::vector<std::pair<QString, Value>>;
ChartTableItems resolveChartTableItems(const Value& inputs, const BlueprintNodeInstance& node);
// "left" layout rows: a label cell and a value cell per item.
Value buildChartTableRows(const QString& borderColor, const Value& inputs, const QString& labelAlign,
                          const BlueprintNodeInstance& node, const QString& textColor, const QString& valueAlign);
// "top" layout: a header row of labels, then `valueRowCount` rows of
// values read down each item's column.
Value buildChartTableTopRows(const QString& headerColor, const ChartTableItems& items, const QString& labelAlign,
                             qint64 valueRowCount, const QString& textColor, const QString& valueAlign);
Value buildChartTableCell(const QString& align, const QString& text, const QString& textColor,
                          const QString& backgroundColor = {}, bool emphasize = false);
// Exactly `count` texts: a list's first elements, a single value first.
QStringList resolveChartTableColumnTexts(const Value& value, qint64 count);
// 1 to 6, default 3.
qint64 resolveChartTableTopValueRowCount(const Value& value);
// The colour at alpha 0x47 ("#AARRGGBB" or "0xAARRGGBB" in, "#47RRGGBB"
// out); other texts unchanged.
QString applyChartTransparency(const QString& color);

// "--" for nothing usable; a number in compact form, a text trimmed, the
// scalar of a list (its last element) or of a value-like map.
QString chartDisplayText(const Value& value);
// Null for null and blank texts, else the display text.
Value chartDisplayTextOrNull(const Value& value);
// Six decimals with trailing zeros (and a bare point) cut: 0.1234567 is
// "0.123457", 100 is "100".
QString formatCompactNumber(double number);
// A list's last element; a map's "value", "latest", "result" or "signal",
// else the last element of its first non-empty series; else the value.
Value resolveChartDisplayScalarValue(const Value& value);

}  // namespace kw::runtime

#pragma once

#include "foundation/value.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "kit/widgets/buttons/button_widget.h"
#include "shell/shortcuts/shortcut_scope.h"

#include <QString>

#include <array>
#include <map>
#include <vector>

namespace kw {

// One interval the chart offers: the label shown ("M15", not translated) and
// the interval value ("15m").
struct ChartIntervalOption {
  QString name;
  QString value;
  bool operator==(const ChartIntervalOption&) const = default;
};

// The entries of the data source's exchange-table row, in table order; none
// for a data source the table lacks, a row without an interval list, or no
// installed settings. Elements that are not maps or lack a name or a value
// are skipped.
std::vector<ChartIntervalOption> resolveChartIntervalOptions();
// The same over given exchange-table rows and data source.
std::vector<ChartIntervalOption> chartIntervalOptionsOf(const Value& rows, const QString& dataSource);

// The ten chart types the toolbar and the chart menus offer, in this order.
const std::array<ChartStyle, 10>& chartToolbarStyles();

inline const QString kChartStyleFallbackIcon = QStringLiteral("assets/svg/candle.svg");

// Icon asset of each of the ten types.
std::map<ChartStyle, QString> resolveChartStyleIcons();
// The type's icon, the candle icon for a type without one.
QString chartStyleIcon(ChartStyle style);
// The translated label ("HLC area"); the member name for a type outside the ten.
QString resolveChartStyleLabel(ChartStyle style);

// The shortcut scope whose labels the chart's tooltips and menus carry.
ShortcutScope chartShortcutScope();

// A tooltip of a label key and a command: the translated label with the
// command's chart-scope shortcut ("Zoom in (Ctrl+=)"), or the label key itself.
// "order.create" takes its shortcut from any scope.
QString chartCommandTooltip(const QString& labelKey, const QString& commandId);

// The selected look of a square toolbar button: the accent at 20 % with a
// one-pixel accent border and corners of 4; unselected both are transparent.
void applyChartToolbarSelectedLook(ButtonWidgetOptions& options, bool selected);

}  // namespace kw

#pragma once

#include "kit/components/chart/tools_bar/chart_drawing_tools.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

namespace kw {

class ChartToolbarSlot;

// The drawing part of the chart toolbar: a group's main button and flyout,
// the measure button and the clear button, each built for one slot and
// watching the armed and remembered tools it shows.
class ChartDrawingToolMenu {
 public:
  using Metas = std::shared_ptr<const ChartDrawingToolMetas>;

  // Null when none of the tools is in the table.
  static QWidget* buildToolGroup(const std::optional<ChartToolsBarContext>& context, ChartToolbarSlot& slot,
                                 const QString& groupKey, const QStringList& tools, const Metas& metas);
  // Null when the table lacks "Measure" / "Remove Objects".
  static QWidget* buildMeasureButton(const std::optional<ChartToolsBarContext>& context, ChartToolbarSlot& slot,
                                     const Metas& metas);
  static QWidget* buildClearButton(const std::optional<ChartToolsBarContext>& context, ChartToolbarSlot& slot,
                                   const Metas& metas);
};

}  // namespace kw

#include "kit/components/chart/tools_bar/chart_drawing_tool_menu.h"

#include "kit/components/chart/tools_bar/chart_tool_more_button.h"
#include "kit/components/chart/tools_bar/chart_toolbar_parts.h"
#include "kit/components/chart/tools_bar/chart_toolbar_slot.h"
#include "kit/components/chart/tools_bar/chart_tools_bar_options.h"

#include <QHBoxLayout>

namespace kw {

namespace actions = chart_drawing_tool_actions;
namespace parts = chart_toolbar_parts;

namespace {

void watchTools(const std::optional<ChartToolsBarContext>& context, ChartToolbarSlot& slot) {
  if (!context) return;
  slot.watch(context->activeToolName);
  slot.watch(context->lastToolByGroup);
}

QString armedTool(const std::optional<ChartToolsBarContext>& context) {
  return context && context->activeToolName ? context->activeToolName->current() : QString();
}

}  // namespace

QWidget* ChartDrawingToolMenu::buildToolGroup(const std::optional<ChartToolsBarContext>& context,
                                              ChartToolbarSlot& slot, const QString& groupKey,
                                              const QStringList& tools, const Metas& metas) {
  QStringList known;
  for (const QString& key : tools) {
    if (metas->contains(key)) known << key;
  }
  if (known.isEmpty()) return nullptr;
  watchTools(context, slot);
  const QString shown = shownGroupTool(context, groupKey, known);
  const bool selected = context && known.contains(armedTool(context));
  const ChartDrawingToolMeta& meta = metas->at(shown);

  auto* group = new QWidget;
  auto* layout = new QHBoxLayout(group);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  layout->addWidget(parts::iconButton({.objectName = QStringLiteral("chartToolGroup_") + groupKey,
                                       .iconAsset = meta.iconAsset,
                                       .tooltip = meta.labelKey,
                                       .onTap =
                                           [context, metas, groupKey, shown] {
                                             if (context) actions::tapGroup(*context, *metas, groupKey, shown);
                                           },
                                       .selected = selected,
                                       .iconShadow = selected}));

  std::vector<AppDropdownItem> rows;
  for (const QString& key : known) {
    const ChartDrawingToolMeta& m = metas->at(key);
    rows.push_back({.value = Value(key),
                    .text = m.labelKey,
                    .view = [icon = m.iconAsset, label = m.labelKey] { return parts::menuRow(icon, 10, label); }});
  }
  auto* more = new ChartToolMoreButton(std::move(rows), [context, metas, groupKey](const QString& key) {
    if (context) actions::armFromGroup(*context, *metas, groupKey, key);
  });
  auto* flyout = new ButtonWidget({.type = ButtonWidgetType::child, .child = more, .tooltip = QStringLiteral("more_label")});
  flyout->setObjectName(QStringLiteral("chartToolGroupMore_") + groupKey);
  layout->addWidget(flyout);
  return group;
}

QWidget* ChartDrawingToolMenu::buildMeasureButton(const std::optional<ChartToolsBarContext>& context,
                                                  ChartToolbarSlot& slot, const Metas& metas) {
  const auto it = metas->find(kMeasureToolKey);
  if (it == metas->end()) return nullptr;
  if (context) slot.watch(context->activeToolName);
  return parts::iconButton(
      {.objectName = QStringLiteral("chartToolMeasure"),
       .iconAsset = it->second.iconAsset,
       .iconSize = 18,
       .box = 26,
       .tooltip = chartCommandTooltip(QStringLiteral("measurement_tool"), QStringLiteral("chart.tool.measure")),
       .onTap =
           [context, metas] {
             if (context) actions::tapMeasure(*context, *metas);
           },
       .selected = armedTool(context) == kMeasureToolKey});
}

QWidget* ChartDrawingToolMenu::buildClearButton(const std::optional<ChartToolsBarContext>& context,
                                                ChartToolbarSlot& slot, const Metas& metas) {
  const auto it = metas->find(kRemoveObjectsToolKey);
  if (it == metas->end()) return nullptr;
  if (context) slot.watch(context->activeToolName);
  // While "Remove Objects" is armed: the dark fill with the accent border.
  return parts::iconButton(
      {.objectName = QStringLiteral("chartToolClear"),
       .iconAsset = it->second.iconAsset,
       .box = 26,
       .tooltip = chartCommandTooltip(QStringLiteral("clear_label"), QStringLiteral("chart.drawings.clear")),
       .onTap =
           [context] {
             if (context) actions::clearDrawings(*context);
           },
       .selected = armedTool(context) == kRemoveObjectsToolKey,
       .selectedFill = KitColorRole::raised});
}

}  // namespace kw

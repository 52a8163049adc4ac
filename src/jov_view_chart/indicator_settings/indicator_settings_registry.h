#pragma once

#include "jov_view_chart/core/indicators/indicator_instance.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace kw {

class IndicatorSettingsActions;
struct JovChartStyle;

// The settings panel of each indicator kind, found by the renderer's exact
// kind text: a kind without a panel (a renamed or derived kind) gets none.
class IndicatorSettingsRegistry {
 public:
  using Builder = std::function<QWidget*(const IndicatorInstancePtr& instance,
                                         const std::shared_ptr<const JovChartStyle>& style,
                                         std::function<void()> onChanged, IndicatorSettingsActions* actions)>;

  // The panel for the instance's renderer kind, unparented; null without one.
  static QWidget* buildPanel(const IndicatorInstancePtr& instance, const std::shared_ptr<const JovChartStyle>& style,
                             std::function<void()> onChanged, IndicatorSettingsActions* actions);
  static bool hasPanel(const QString& rendererType);
};

}  // namespace kw

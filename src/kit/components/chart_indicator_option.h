#pragma once

#include "common/models/chart_indicator.h"
#include "foundation/observable.h"

#include <QString>

class QObject;

#include <functional>
#include <optional>
#include <vector>

namespace kw {

// One indicator the application offers: the name handed to the indicator
// factory, the renderer kind that draws it, and its full name.
struct ChartIndicatorOption {
  QString name;
  QString rendererType;
  QString displayName;
  bool operator==(const ChartIndicatorOption&) const = default;
};

// The eighteen options, Volume first.
const std::vector<ChartIndicatorOption>& chartIndicatorOptions();

// The option drawn by exactly this renderer kind.
std::optional<ChartIndicatorOption> chartIndicatorOptionFor(const QString& rendererType);

// Adds or removes the option's indicator: every indicator of the option's
// kind is removed when there is one; otherwise a new one is appended while
// fewer than four are shown, and at four or more onLimit runs and the list
// is left alone (not even notified).
void toggleChartIndicatorByList(ObservableList<ChartIndicator>& indicators, const std::function<void()>& onLimit,
                                const ChartIndicatorOption& option);

// The limit action every caller hands the toggle: the "max_four_indicators"
// warning in that window.
std::function<void()> chartIndicatorLimitAlert(QObject* context);

}  // namespace kw

#pragma once

#include "common/models/chart_indicator.h"
#include "foundation/observable.h"
#include "kit/components/chart_indicator_option.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kw {

// One tab of the indicator picker: its title (a translation key) and its
// options in the application's option order.
struct IndicatorsCategoryGroup {
  QString titleKey;
  std::vector<ChartIndicatorOption> options;
  bool operator==(const IndicatorsCategoryGroup&) const = default;
};

// The logic of one indicator picker: it reads the chart's indicator list
// and hands each chosen option to the opener's toggle; it never changes
// the list itself. It belongs to its dialog alone.
class IndicatorsWindowController {
 public:
  using Toggle = std::function<void(const ChartIndicatorOption&)>;

  IndicatorsWindowController(ObservableList<ChartIndicator>& indicators, Toggle toggle);

  ObservableList<ChartIndicator>& indicators() const { return indicators_; }
  ObservableValue<int>& selectedIndex() { return selectedIndex_; }
  // Main overlay, trend oscillator, volume; built on first use.
  const std::vector<IndicatorsCategoryGroup>& categories() const;
  const IndicatorsCategoryGroup& currentCategory() const;
  // True when some indicator on the chart is of exactly the option's kind.
  bool isIndicatorActive(const ChartIndicatorOption& option) const;
  void toggleIndicator(const ChartIndicatorOption& option) const;
  // An index outside the tabs changes nothing.
  void changeTab(int index);

  // The application's options named in names, in the application's order.
  static std::vector<ChartIndicatorOption> resolveOptions(const QSet<QString>& names);

 private:
  ObservableList<ChartIndicator>& indicators_;
  Toggle toggle_;
  ObservableValue<int> selectedIndex_{0};
  mutable std::optional<std::vector<IndicatorsCategoryGroup>> categories_;
};

}  // namespace kw

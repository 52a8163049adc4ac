/*
 * Sorts the application's indicator options into fixed tabs and tracks which tab is selected.
 * Whether an option is active is read from the chart's own list at each call, while a choice goes
 * out through the toggle callback, so this class keeps no second copy of the chart's state.
 */
#include "pages/window/indicators/indicators_window_controller.h"

#include <algorithm>

namespace kw {

IndicatorsWindowController::IndicatorsWindowController(ObservableList<ChartIndicator>& indicators, Toggle toggle)
    : indicators_(indicators), toggle_(std::move(toggle)) {}

// Walking the options rather than the names gives the application's order. A name without a
// matching option is dropped silently, so a group can be shorter than its list.
std::vector<ChartIndicatorOption> IndicatorsWindowController::resolveOptions(const QSet<QString>& names) {
  std::vector<ChartIndicatorOption> options;
  for (const ChartIndicatorOption& option : chartIndicatorOptions()) {
    if (names.contains(option.name)) options.push_back(option);
  }
  return options;
}

// The cache is filled once and never replaced, so returned references hold for the controller's
// life.
const std::vector<IndicatorsCategoryGroup>& IndicatorsWindowController::categories() const {
  if (!categories_) {
    const auto group = [](const char* titleKey, std::initializer_list<QString> names) {
      return IndicatorsCategoryGroup{QString::fromLatin1(titleKey), resolveOptions(QSet<QString>(names))};
    };
    categories_ = std::vector<IndicatorsCategoryGroup>{
        group("main_overlay", {QStringLiteral("MA"), QStringLiteral("BOLL"), QStringLiteral("EMA"),
                               QStringLiteral("SuperTrend"), QStringLiteral("SAR"), QStringLiteral("DonChian"),
                               QStringLiteral("VWAP"), QStringLiteral("WMA")}),
        group("trend_oscillator", {QStringLiteral("MACD"), QStringLiteral("RSI"), QStringLiteral("ATR"),
                                   QStringLiteral("CCI"), QStringLiteral("KDJ"), QStringLiteral("MFI")}),
        group("trading_volume", {QStringLiteral("Volume"), QStringLiteral("Volume Profile"),
                                 QStringLiteral("Market Profile"), QStringLiteral("OBV")}),
    };
  }
  return *categories_;
}

// at() throws for an index outside the tabs; code that sets selectedIndex() directly must keep to
// the range that changeTab() enforces.
const IndicatorsCategoryGroup& IndicatorsWindowController::currentCategory() const {
  return categories().at(static_cast<size_t>(selectedIndex_.current()));
}

bool IndicatorsWindowController::isIndicatorActive(const ChartIndicatorOption& option) const {
  const std::vector<ChartIndicator>& shown = indicators_.items();
  return std::any_of(shown.begin(), shown.end(),
                     [&option](const ChartIndicator& i) { return i.rendererType == option.rendererType; });
}

void IndicatorsWindowController::toggleIndicator(const ChartIndicatorOption& option) const {
  if (toggle_) toggle_(option);
}

void IndicatorsWindowController::changeTab(int index) {
  // With three tabs, 0 to 2 pass, while -1 and 3 are ignored.
  if (index < 0 || index >= static_cast<int>(categories().size())) return;
  selectedIndex_.set(index);
}

}  // namespace kw

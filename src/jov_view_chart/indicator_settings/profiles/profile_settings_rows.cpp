/*
 * Turns numeric settings into display text and builds the input fields and hideable rows that the
 * profile panels use. Fractions are multiplied by 100 for display and divided by 100 on the way
 * back, so callers deal only in fractions. The widgets are created without a parent and must be
 * added to a layout that belongs to a widget, which then owns them.
 */
#include "jov_view_chart/indicator_settings/profiles/profile_settings_rows.h"

#include "jov_view_chart/indicator_settings/settings_row_controls.h"
#include "jov_view_chart/kit/chart_input_widget.h"
#include "jov_view_chart/kit/chart_kit_colors.h"
#include "jov_view_chart/kit/chart_text_widget.h"

#include <QHBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kw::profile_rows {
namespace {

constexpr int kSectionFontSize = 12;
constexpr int kSectionFontWeight = 600;

// Products such as 0.28 x 100 miss the whole number by a rounding step.
bool isWhole(double value) { return std::abs(value - std::round(value)) < 1e-9; }

}  // namespace

// Needs lower <= upper, as std::clamp is undefined otherwise.
double Range::clamp(double value) const { return std::clamp(value, lower, upper); }

QString formatNumber(double value) {
  // 28.000000000000004 counts as whole and gives "28", while 72.5 keeps its decimal. A value just
  // off a whole number can still round to one: 11.98 gives "12.0".
  return isWhole(value) ? QString::number(std::llround(value)) : QString::number(value, 'f', 1);
}

QString formatPercent(double fraction) { return formatNumber(fraction * 100); }

QString rangeHint(Range range, double scale) {
  return formatNumber(range.lower * scale) + u'-' + formatNumber(range.upper * scale);
}

QWidget* sectionTitle(const QString& text) {
  return new ChartTextWidget({.text = text,
                              .color = QColor::fromRgba(chart_kit::kSecondaryText),
                              .fontSize = kSectionFontSize,
                              .fontWeight = kSectionFontWeight,
                              .softWrap = false});
}

QWidget* row(const QString& label, QWidget* control, const QString& suffix) {
  auto* holder = new QWidget;
  QHBoxLayout* line = settings_rows::row(settings_rows::label(label));
  // A layout set directly on a widget would otherwise take the style's default margins and indent
  // the row.
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(control);
  if (!suffix.isEmpty()) line->addWidget(settings_rows::label(suffix));
  holder->setLayout(line);
  return holder;
}

ChartInputWidget* integerInput(ChartTextController* controller, Range range, std::function<void(int)> onValue) {
  return settings_rows::periodInput(controller, rangeHint(range), std::move(onValue));
}

ChartInputWidget* percentInput(ChartTextController* controller, Range range, std::function<void(double)> onFraction) {
  // The only one of the three inputs that clamps before reporting: with a range of 0.05 to 0.45,
  // typing 60 becomes 0.6 and is reported as 0.45, while the field still shows 60.
  return settings_rows::positiveRealInput(
      controller, rangeHint(range, 100),
      [range, onFraction = std::move(onFraction)](double percent) { onFraction(range.clamp(percent / 100)); });
}

ChartInputWidget* decimalInput(ChartTextController* controller, Range range, std::function<void(double)> onValue) {
  return settings_rows::positiveRealInput(controller, rangeHint(range), std::move(onValue));
}

}  // namespace kw::profile_rows

#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace kw {

class ChartInputWidget;
class ChartTextController;

// What the volume and market profile panels share: their numeric fields
// are clamped into a range rather than refused, fractions show as
// percentages, and every row can be hidden as a whole.
namespace profile_rows {

// A numeric setting's accepted range (fractions for percentages).
struct Range {
  double lower = 0;
  double upper = 0;
  double clamp(double value) const;
};

// A fraction as a percentage: whole ("70") or with one decimal ("72.5").
QString formatPercent(double fraction);
// A value whole ("12") or with one decimal ("12.5").
QString formatNumber(double value);
// The placeholder of an empty field: the accepted range, "8-120".
QString rangeHint(Range range, double scale = 1);

// The 12 px section title in secondary grey at weight 600.
QWidget* sectionTitle(const QString& text);
// A whole row (label, control, optional suffix) in one widget, so a panel
// can show or hide it.
QWidget* row(const QString& label, QWidget* control, const QString& suffix = {});

// An integer field reporting each valid period as typed; the panel's apply
// clamps it. The text is never rewritten.
ChartInputWidget* integerInput(ChartTextController* controller, Range range, std::function<void(int)> onValue);
// A percentage field reporting the fraction, clamped into the range.
ChartInputWidget* percentInput(ChartTextController* controller, Range range, std::function<void(double)> onFraction);
// A decimal field in the field's own unit, reported as typed; the panel's
// apply clamps it.
ChartInputWidget* decimalInput(ChartTextController* controller, Range range, std::function<void(double)> onValue);

}  // namespace profile_rows
}  // namespace kw

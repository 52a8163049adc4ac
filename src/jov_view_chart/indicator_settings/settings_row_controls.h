#pragma once

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/kit/chart_dropdown_menu.h"
#include "jov_view_chart/kit/chart_select_widget.h"

#include <QColor>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace kw {

class ChartCheckWidget;
class ChartColorPickerDropdown;
class ChartInputWidget;
class ChartTextController;

// The controls every settings panel builds its rows from, so the panels
// read, look and reject text alike.
namespace settings_rows {

inline constexpr int kRowSpacing = 12;
inline constexpr int kLabelFontSize = 12;
inline constexpr int kControlHeight = 30;
inline constexpr int kSelectWidth = 96;
inline constexpr int kSwatchSize = 20;

// The 12 px label on the left of a row.
QWidget* label(const QString& text);
// A row: the label, then the controls pushed to the right.
QHBoxLayout* row(QWidget* label);
// A bordered numeric field; onPeriod runs with each text that reads as a
// valid period, every other text is left as typed and ignored.
ChartInputWidget* periodInput(ChartTextController* controller, const QString& hint, std::function<void(int)> onPeriod);
// A bordered decimal field; onReal runs with each text that reads as a
// plain decimal above zero.
ChartInputWidget* positiveRealInput(ChartTextController* controller, const QString& hint,
                                    std::function<void(double)> onReal);
ChartColorPickerDropdown* colorSwatch(QColor color, std::shared_ptr<const JovChartStyle> style,
                                      std::function<void(QColor)> onChosen);
// A check box that shows the new value itself before onToggled runs.
ChartCheckWidget* lineCheck(bool value, std::function<void(bool)> onToggled);
// A swatch's colour set from outside (a reset).
void showColor(ChartColorPickerDropdown* picker, QColor color);

// The panel's column of rows, kRowSpacing apart, flush with its edges.
QVBoxLayout* column(QWidget* panel);
// A labelled row at the column's end holding a period field, over a new
// controller (stored in `controller`) showing `value`; the field's hint is
// the label unless one is given.
ChartInputWidget* addPeriodRow(QVBoxLayout* column, const QString& label,
                               std::unique_ptr<ChartTextController>& controller, int value,
                               std::function<void(int)> onPeriod, const QString& hint = {});
// The same for a decimal above zero, shown as IndicatorNumberText::formatReal does.
ChartInputWidget* addPositiveRealRow(QVBoxLayout* column, const QString& label,
                                     std::unique_ptr<ChartTextController>& controller, double value,
                                     std::function<void(double)> onReal);
// A labelled row at the column's end holding a colour swatch.
ChartColorPickerDropdown* addColorRow(QVBoxLayout* column, const QString& label, QColor color,
                                      std::shared_ptr<const JovChartStyle> style, std::function<void(QColor)> onChosen);

// A select over fixed options showing the chosen one's text; choosing
// shows the new value before onChosen runs.
template <typename T>
ChartSelectWidget<T>* optionSelect(std::vector<ChartDropdownItem<T>> items, T value, std::function<void(T)> onChosen) {
  auto* select = new ChartSelectWidget<T>([items](const std::optional<T>& chosen) {
    for (const ChartDropdownItem<T>& item : items)
      if (chosen && item.value == *chosen) return item.text;
    return QString();
  });
  select->setItems(items);
  select->setValue(value);
  select->setMinimumSize(kSelectWidth, kControlHeight);
  select->setOnChanged([select, onChosen = std::move(onChosen)](const T& chosen) {
    select->setValue(chosen);
    onChosen(chosen);
  });
  return select;
}

// The four price sources (close, open, high, low, in the enum's order)
// in a select showing the chosen one's label.
template <typename Source>
ChartSelectWidget<Source>* sourceSelect(const std::shared_ptr<const JovChartStyle>& style, Source value,
                                        std::function<void(Source)> onChosen) {
  const JovChartLocalizations& texts = style->texts();
  return optionSelect<Source>({{Source::close, texts.priceSourceClose},
                               {Source::open, texts.priceSourceOpen},
                               {Source::high, texts.priceSourceHigh},
                               {Source::low, texts.priceSourceLow}},
                              value, std::move(onChosen));
}

}  // namespace settings_rows
}  // namespace kw

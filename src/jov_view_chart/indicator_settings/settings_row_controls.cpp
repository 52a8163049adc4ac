/*
 * Builds the labels, numeric fields, colour swatches and check boxes of the settings panels, and
 * the rows that hold them. Each input filters or displays the user's change first and only then
 * calls the panel's callback, so a callback sees only values that parsed. Text controllers belong
 * to the caller and must outlive the fields that edit them. The add...Row functions append plain
 * layouts to a panel's column, whereas the other builders return parts that the caller places.
 */
#include "jov_view_chart/indicator_settings/settings_row_controls.h"

#include "jov_view_chart/indicator_settings/indicator_number_text.h"
#include "jov_view_chart/kit/chart_check_widget.h"
#include "jov_view_chart/kit/chart_color_picker_dropdown.h"
#include "jov_view_chart/kit/chart_input_widget.h"
#include "jov_view_chart/kit/chart_text_controller.h"
#include "jov_view_chart/kit/chart_text_widget.h"

#include "jov_view_chart/kit/chart_kit_colors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kw::settings_rows {
namespace {

// The 20 x 20 swatch that opens the colour picker.
class Swatch : public QWidget {
 public:
  explicit Swatch(QColor color) : color_(color) {
    // showColor finds the swatch by this name, so the two strings must match.
    setObjectName(QStringLiteral("settingsSwatch"));
    setFixedSize(kSwatchSize, kSwatchSize);
  }
  void setColor(QColor color) {
    color_ = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor border = QColor::fromRgba(chart_kit::kSecondaryText);
    border.setAlphaF(0.6f);
    painter.setPen(QPen(border, 1));
    painter.setBrush(color_);
    // A 1 px pen is centred on its path, so the half-pixel inset puts the path at 0.5 to 19.5 and
    // the whole border inside the 20 px square.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }

 private:
  QColor color_;
};

}  // namespace

QWidget* label(const QString& text) {
  return new ChartTextWidget({.text = text, .fontSize = kLabelFontSize, .softWrap = false});
}

QHBoxLayout* row(QWidget* label) {
  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  line->addWidget(label);
  // The stretch takes up the spare width, so controls added after it end up at the right edge.
  line->addStretch(1);
  return line;
}

ChartInputWidget* periodInput(ChartTextController* controller, const QString& hint, std::function<void(int)> onPeriod) {
  auto* input = new ChartInputWidget({.type = ChartInputWidgetType::textBorder,
                                      .controller = controller,
                                      .onChanged =
                                          [onPeriod = std::move(onPeriod)](const QString& text) {
                                            // Text that does not parse, such as a half-typed
                                            // entry, calls nothing, and the last accepted period
                                            // stays in force.
                                            if (const std::optional<int> period = IndicatorNumberText::period(text))
                                              onPeriod(*period);
                                          },
                                      .hint = hint,
                                      .keyboardType = ChartKeyboardType::number});
  input->setFixedWidth(72);
  return input;
}

ChartInputWidget* positiveRealInput(ChartTextController* controller, const QString& hint,
                                    std::function<void(double)> onReal) {
  auto* input = new ChartInputWidget({.type = ChartInputWidgetType::textBorder,
                                      .controller = controller,
                                      .onChanged =
                                          [onReal = std::move(onReal)](const QString& text) {
                                            const std::optional<double> value = IndicatorNumberText::real(text);
                                            // Zero and negative numbers are dropped here, before
                                            // any clamping by the caller. In a percentage field
                                            // with a 5% minimum, typing 1 therefore gives 5%, but
                                            // typing 0 leaves the previous value in place.
                                            if (value && *value > 0) onReal(*value);
                                          },
                                      .hint = hint,
                                      .keyboardType = ChartKeyboardType::decimal});
  input->setFixedWidth(72);
  return input;
}

ChartColorPickerDropdown* colorSwatch(QColor color, std::shared_ptr<const JovChartStyle> style,
                                      std::function<void(QColor)> onChosen) {
  // The swatch shows the chosen colour before the panel hears of it.
  auto made = std::make_shared<QPointer<ChartColorPickerDropdown>>();
  // The callback needs the picker, which does not exist until this expression is complete, so it
  // reads the pointer from a shared cell filled in afterwards. The cell holds a QPointer, which
  // owns nothing and turns null if the picker is deleted.
  auto* picker = new ChartColorPickerDropdown({.color = color,
                                               .onChanged =
                                                   [made, onChosen = std::move(onChosen)](QColor chosen) {
                                                     showColor(*made, chosen);
                                                     onChosen(chosen);
                                                   },
                                               .style = std::move(style),
                                               .child = new Swatch(color)});
  *made = picker;
  // The trigger is built on first show, so the picker cannot size itself yet.
  picker->setFixedSize(kSwatchSize, kSwatchSize);
  return picker;
}

void showColor(ChartColorPickerDropdown* picker, QColor color) {
  // Panels may pass null for a swatch they never added, and the QPointer in colorSwatch may have
  // become null.
  if (!picker) return;
  // The picker's colour and the one painted by the swatch are stored separately, so both have to
  // be set.
  picker->setColor(color);
  // Swatch has no meta-object of its own, so findChild cannot look it up by type; it is found by
  // name and then cast. The cast passes null through, so one test covers both a missing child and
  // a wrong type.
  if (auto* swatch = dynamic_cast<Swatch*>(picker->findChild<QWidget*>(QStringLiteral("settingsSwatch"))))
    swatch->setColor(color);
}

ChartCheckWidget* lineCheck(bool value, std::function<void(bool)> onToggled) {
  auto made = std::make_shared<QPointer<ChartCheckWidget>>();
  // Uses the same cell as colorSwatch, since the callback refers to the check box being
  // constructed.
  auto* check = new ChartCheckWidget(value, [made, onToggled = std::move(onToggled)](bool on) {
    if (*made) (*made)->setValue(on);
    onToggled(on);
  });
  *made = check;
  return check;
}

QVBoxLayout* column(QWidget* panel) {
  // Passing the panel installs the layout on it and gives it ownership, so the panel must not
  // already have a layout.
  auto* rows = new QVBoxLayout(panel);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(kRowSpacing);
  return rows;
}

ChartInputWidget* addPeriodRow(QVBoxLayout* column, const QString& label,
                               std::unique_ptr<ChartTextController>& controller, int value,
                               std::function<void(int)> onPeriod, const QString& hint) {
  // Created before the field, which is given its raw pointer. The assignment destroys any
  // controller already held, so no live field may still be using that one.
  controller = std::make_unique<ChartTextController>(QString::number(value));
  // The parameter named label hides the function of that name, hence the settings_rows:: prefix.
  QHBoxLayout* line = row(settings_rows::label(label));
  ChartInputWidget* input = periodInput(controller.get(), hint.isEmpty() ? label : hint, std::move(onPeriod));
  line->addWidget(input);
  // Hands the line to the column, which gives its widgets the panel as parent. The row is a layout
  // and not a widget, so it cannot be hidden as a whole the way a profile_rows::row can.
  column->addLayout(line);
  return input;
}

ChartInputWidget* addPositiveRealRow(QVBoxLayout* column, const QString& label,
                                     std::unique_ptr<ChartTextController>& controller, double value,
                                     std::function<void(double)> onReal) {
  // The starting text is formatted from value as given, even if it is not above zero; only later
  // edits pass through the check in positiveRealInput.
  controller = std::make_unique<ChartTextController>(IndicatorNumberText::formatReal(value));
  QHBoxLayout* line = row(settings_rows::label(label));
  ChartInputWidget* input = positiveRealInput(controller.get(), label, std::move(onReal));
  line->addWidget(input);
  column->addLayout(line);
  return input;
}

ChartColorPickerDropdown* addColorRow(QVBoxLayout* column, const QString& label, QColor color,
                                      std::shared_ptr<const JovChartStyle> style, std::function<void(QColor)> onChosen) {
  QHBoxLayout* line = row(settings_rows::label(label));
  ChartColorPickerDropdown* swatch = colorSwatch(color, std::move(style), std::move(onChosen));
  line->addWidget(swatch);
  column->addLayout(line);
  // Returned so that the panel can pass it to showColor when the colour changes from outside.
  return swatch;
}

}  // namespace kw::settings_rows

/*
 * Edits a leverage through three inputs that share one controller: typed digits, the step buttons
 * and the slider. The row never writes the controller itself: steps and slider moves go to the
 * owner as a leverage through onValue, and typed text is passed on through onTextChanged. When the
 * controller changes, refresh() reads its text again and moves the slider to match. The static
 * functions convert between text, leverage and slider percent, and each keeps its result in range.
 */
#include "pages/window/blueprint_trade_mount/widgets/mount_leverage_row.h"

#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/fields/quantity_slider_bar.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kw::detail {
namespace {

constexpr double kBoxRadius = 6;

// The rounded box around the steps, the number and its unit.
class LeverageBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), kBoxRadius, kBoxRadius);
    painter.fillPath(box, KitColor(KitColorRole::inputFill).resolve());
  }
};

ButtonWidget* stepButton(IconGlyph glyph, const QString& name, KitAction<> onTap) {
  auto* button = new ButtonWidget({.type = ButtonWidgetType::icon,
                                   .onTap = std::move(onTap),
                                   .icon = IconWidget::glyph(glyph, 18, KitColorRole::strongText),
                                   .width = MountLeverageRow::kStepButton,
                                   .height = MountLeverageRow::kStepButton});
  button->setObjectName(name);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

int MountLeverageRow::safeMaxLeverage(int maxLeverage) { return std::clamp(maxLeverage, 1, kMaxLeverage); }

int MountLeverageRow::currentLeverage(const QString& text, int maxLeverage) {
  bool ok = false;
  const int parsed = text.trimmed().toInt(&ok);
  // With a maximum of 50, "500" gives 50, "0" gives 1, and an empty text gives 10. Digits too long
  // for an int also fail to parse and count as 10, not as the maximum. With a maximum of 5 the
  // fallback of 10 is itself cut to 5.
  return std::clamp(ok ? parsed : kMissingLeverage, 1, safeMaxLeverage(maxLeverage));
}

double MountLeverageRow::sliderPercent(int leverage, int maxLeverage) {
  const int top = safeMaxLeverage(maxLeverage);
  // A maximum of 1 leaves no range, and the division below would be by zero.
  if (top <= 1) return 0;
  // Leverage 1 stands at 0, not at one step in: with a maximum of 125, leverage 63 is 62 / 124, so
  // 50 percent.
  return std::clamp(static_cast<double>(leverage - 1) / static_cast<double>(top - 1) * 100.0, 0.0, 100.0);
}

int MountLeverageRow::leverageAtPercent(double percent, int maxLeverage) {
  const int top = safeMaxLeverage(maxLeverage);
  // The 1.0 undoes the shift made in sliderPercent() and the 0.5 turns floor into rounding: for a
  // maximum of 100, 50 percent is 50.5 and becomes 51.
  const double raw = std::floor(percent / 100.0 * static_cast<double>(top - 1) + 1.0 + 0.5);
  // Tested before the cast, because converting a NaN to int is undefined.
  if (!std::isfinite(raw)) return 1;
  return static_cast<int>(std::clamp(raw, 1.0, static_cast<double>(top)));
}

MountLeverageRow::MountLeverageRow(MountLeverageRowOptions options, QWidget* parent)
    : MountLabeledRow(QStringLiteral("leverage_label"), {.top = true, .offset = kLabelOffset}, parent),
      options_(std::move(options)) {
  setObjectName(QStringLiteral("mountLeverageRow"));
  auto* column = new QWidget;
  auto* rows = new QVBoxLayout(column);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(kSliderGap);

  auto* box = new LeverageBox;
  box->setFixedHeight(kBoxHeight);
  auto* line = new QHBoxLayout(box);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(0);
  minus_ = stepButton(IconGlyph::remove(), QStringLiteral("leverageMinus"), [this] { changeByStep(-1); });
  plus_ = stepButton(IconGlyph::add(), QStringLiteral("leveragePlus"), [this] { changeByStep(1); });
  field_ = new InputWidget({.type = InputWidgetType::text,
                            .controller = options_.controller,
                            .onChanged =
                                [this](const QString& text) {
                                  // Copied before the call, since the owner may hand new options
                                  // from inside it and so replace options_.
                                  const KitAction<QString> changed = options_.onTextChanged;
                                  changed(text);
                                  refresh();
                                },
                            .keyboardType = InputKeyboardType::number(),
                            .maxLines = 1,
                            .textAlign = TextAlign::right,
                            .inputFormatters = {digitsOnlyTextInputFormatter()},
                            .fillColor = std::nullopt,
                            .enableHoverHighlight = false});
  field_->setObjectName(QStringLiteral("leverageField"));
  auto* unit = new TextWidget(
      {.text = QStringLiteral("x"), .literal = true, .color = KitColorRole::strongText, .size = 13, .maxLines = 1});
  // The field and the unit share the spare width equally; with the field's text aligned right, the
  // number and its "x" meet near the middle of the box.
  line->addWidget(minus_, 0, Qt::AlignVCenter);
  line->addWidget(field_, 1, Qt::AlignVCenter);
  line->addSpacing(4);
  line->addWidget(unit, 1, Qt::AlignVCenter);
  line->addWidget(plus_, 0, Qt::AlignVCenter);
  rows->addWidget(box);

  slider_ = new QuantitySliderBar({.ticks = {0, 25, 50, 75, 100},
                                   .onChanged = [this](double percent) { changeFromSlider(percent); },
                                   .onChangeStart = [this] { setDragging(true); },
                                   .onChangeEnd = [this] { setDragging(false); },
                                   .onChangeCancel = [this] { setDragging(false); },
                                   .unit = QStringLiteral("x"),
                                   // The scale reads leverages, not percents.
                                   .mapTickLabels = true});
  slider_->setObjectName(QStringLiteral("leverageSlider"));
  slider_->setFixedHeight(kSliderHeight);
  rows->addWidget(slider_);
  // 32 + 10 + 26 = 68, exactly the box, the gap and the slider.
  column->setFixedHeight(kBoxHeight + kSliderGap + kSliderHeight);
  setControl(column);
  bindController();
  // Needs slider_, so it can run only after the slider is made.
  refresh();
}

// Cut while the row's own members still exist; QObject would drop the link only after they are
// gone.
MountLeverageRow::~MountLeverageRow() { QObject::disconnect(controllerLink_); }

void MountLeverageRow::setOptions(MountLeverageRowOptions options) {
  // Compared before the old options are overwritten.
  const bool rebind = options.controller != options_.controller;
  options_ = std::move(options);
  if (rebind) {
    // The field has its own options, so a new controller must be put there too; starting from the
    // present ones keeps its formatters and actions.
    InputWidgetOptions field = field_->options();
    field.controller = options_.controller;
    field_->setOptions(std::move(field));
    bindController();
  }
  // Also needed with the same controller: a new maximum moves the slider though the text has not
  // changed.
  refresh();
}

void MountLeverageRow::bindController() {
  // Without this, a former controller would go on refreshing the row. On the first call the link
  // is empty and nothing happens.
  QObject::disconnect(controllerLink_);
  // Whoever writes the leverage (a step, the slider, a new symbol), the
  // slider follows it.
  if (options_.controller) {
    controllerLink_ = connect(options_.controller.data(), &InputTextController::changed, this, [this] { refresh(); });
  }
}

int MountLeverageRow::currentLeverage() const {
  // No controller reads as an empty text, which gives 10 or a lower maximum.
  return currentLeverage(options_.controller ? options_.controller->text() : QString(), options_.maxLeverage);
}

void MountLeverageRow::changeFromSlider(double percent) {
  const KitAction<int> value = options_.onValue;
  value(leverageAtPercent(percent, options_.maxLeverage));
}

void MountLeverageRow::changeByStep(int step) {
  const KitAction<int> value = options_.onValue;
  // Not clamped here: minus at leverage 1 reports 0, and plus at 125 reports 126.
  value(currentLeverage() + step);
}

void MountLeverageRow::setDragging(bool dragging) {
  if (dragging_ == dragging) return;
  dragging_ = dragging;
  refresh();
}

void MountLeverageRow::refresh() {
  QuantitySliderBarOptions slider = slider_->options();
  // The slider settles on whole leverages: with a maximum of 125, a drag to 50.2 percent reports
  // 63, and once the owner writes that to the controller the slider reads 50.
  slider.value = sliderPercent();
  slider.showValueLabel = dragging_;
  slider.minValue = 1;
  slider.maxValue = safeMaxLeverage();
  // Refreshes come with every change of the controller, so equal options are not set again.
  if (slider != slider_->options()) slider_->setOptions(std::move(slider));
}

}  // namespace kw::detail

#include "pages/blueprint/property_panel/param_editors/blueprint_color_editor_field.h"

#include "kit/style/kit_color.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/pickers/color_picker_dropdown.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/backtest/back_test_chart_visual_scene_colors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace kw {
namespace {

constexpr QRgb kAccent = kitDarkRgb(KitColorRole::accent);
constexpr int kSwatchSize = 16;
constexpr int kGap = 8;
constexpr int kClearIconSize = 14;
constexpr double kRadius = 5;
constexpr double kTextSize = 13;

QString valueText(const Value& value) {
  if (value.isNull()) return {};
  return value.isString() ? value.stringRef() : textForm(value);
}

// The swatch: a small rounded square of the colour, ringed so that a dark
// or transparent colour still shows its edge.
class ColorSwatch : public KitWidget {
 public:
  using KitWidget::KitWidget;
  void setColor(const QColor& color) {
    if (color_ == color) return;
    color_ = color;
    update();
  }
  const QColor& shownColor() const { return color_; }
  QSize sizeHint() const override { return {kSwatchSize, kSwatchSize}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.fillPath(shape, color_);
    painter.strokePath(shape, QPen(color(KitColorRole::track), 1));
  }

 private:
  QColor color_;
};

}  // namespace

namespace detail {

// The field-sized box the picker opens from: swatch, text, down arrow.
class BlueprintColorTrigger : public KitWidget {
 public:
  explicit BlueprintColorTrigger(QWidget* parent = nullptr) : KitWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 8, 0);
    row->setSpacing(kGap);
    swatch_ = new ColorSwatch;
    swatch_->setFixedSize(kSwatchSize, kSwatchSize);
    label_ = new TextWidget(TextWidgetOptions{
        .size = kTextSize, .maxLines = 1, .softWrap = false, .overflow = TextOverflow::ellipsis});
    row->addWidget(swatch_, 0, Qt::AlignVCenter);
    row->addWidget(label_, 1, Qt::AlignVCenter);
    row->addWidget(IconWidget::glyph(IconGlyph::arrowDropDown(), 18, KitColorRole::secondaryText), 0,
                   Qt::AlignVCenter);
  }

  void display(const QColor& swatch, const QString& text) {
    swatch_->setColor(swatch);
    TextWidgetOptions options = label_->options();
    if (text.isEmpty()) {
      options.text = QStringLiteral("tap_to_choose_color");
      options.literal = false;
      options.color = KitColorRole::secondaryText;
    } else {
      // The stored text is data: shown as written, never looked up.
      options.text = text.toUpper();
      options.literal = true;
      options.color = KitColorRole::bodyText;
    }
    label_->setOptions(std::move(options));
  }

  TextWidget* label() const { return label_; }
  QColor swatchColor() const { return swatch_->shownColor(); }
  QSize sizeHint() const override { return {160, BlueprintColorEditorField::kHeight}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    painter.fillPath(shape, color(KitColorRole::inputFill));
    painter.strokePath(shape, QPen(color(KitColorRole::panelBackground), 1));
  }

 private:
  ColorSwatch* swatch_ = nullptr;
  TextWidget* label_ = nullptr;
};

}  // namespace detail

QColor resolveBlueprintEditorColor(const BlueprintParamSchema& param, const Value& value) {
  if (const auto own = parseSceneColor(valueText(value))) return *own;
  if (const auto fallback = parseSceneColor(valueText(param.defaultValue))) return *fallback;
  return QColor::fromRgba(kAccent);
}

BlueprintColorEditorField::BlueprintColorEditorField(BlueprintParamSchema param, Value value,
                                                     KitAction<QString> onChanged, QWidget* parent)
    : KitWidget(parent), param_(std::move(param)), value_(std::move(value)), onChanged_(std::move(onChanged)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  trigger_ = new detail::BlueprintColorTrigger;
  picker_ = new ColorPickerDropdown({.child = trigger_});
  picker_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  picker_->setCursor(Qt::PointingHandCursor);
  clear_ = new ButtonWidget({.type = ButtonWidgetType::icon,
                             .onTap = [this] { submit(QString()); },
                             .icon = IconWidget::svg(QStringLiteral("assets/svg/close.svg"),
                                                     {.size = kClearIconSize, .color = KitColorRole::secondaryText}),
                             .width = kHeight,
                             .height = kHeight,
                             .borderRadius = kRadius,
                             .backgroundColor = KitColorRole::inputFill,
                             .border = true,
                             .borderColor = KitColorRole::panelBackground});
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kGap);
  row->addWidget(picker_, 1);
  row->addWidget(clear_, 0);
  apply();
}

BlueprintColorEditorField::~BlueprintColorEditorField() = default;

void BlueprintColorEditorField::setValue(BlueprintParamSchema param, Value value, KitAction<QString> onChanged) {
  param_ = std::move(param);
  value_ = std::move(value);
  onChanged_ = std::move(onChanged);
  apply();
}

TextWidget* BlueprintColorEditorField::label() const { return trigger_->label(); }

QColor BlueprintColorEditorField::swatchColor() const { return trigger_->swatchColor(); }

void BlueprintColorEditorField::apply() {
  const QString shown = valueText(value_).trimmed();
  const QColor color = resolveBlueprintEditorColor(param_, value_);
  trigger_->display(color, shown);
  // The picker keeps its first closure while the options compare equal, so
  // the closure reads the field's action when it runs.
  picker_->setOptions({.color = color,
                       .onChanged = [this](QColor picked) { submit(formatMountColorValue(picked)); },
                       .child = trigger_,
                       .title = param_.label});
  clear_->setVisible(!shown.isEmpty());
}

void BlueprintColorEditorField::submit(const QString& text) {
  const KitAction<QString> changed = onChanged_;  // the owner may rebuild the field from inside it
  changed(text);
}

int BlueprintColorEditorField::resizeGetHeight(int) const { return kHeight; }

QSize BlueprintColorEditorField::sizeHint() const { return {200, kHeight}; }

}  // namespace kw

#include "pages/window/blueprint_trade_mount/widgets/mount_color_picker_button.h"

#include "kit/widgets/icons/icon_glyph.h"
#include "kit/widgets/pickers/color_picker_dropdown.h"
#include "pages/blueprint/property_panel/param_editors/blueprint_color_editor_field.h"
#include "pages/window/backtest/back_test_chart_visual_scene_colors.h"

#include <QPainter>
#include <QPainterPath>

namespace kw::detail {
namespace {

constexpr double kFrameRadius = 6;
constexpr double kSwatchRadius = 4;
constexpr int kBlockIconSize = 12;

}  // namespace

// The dark frame with the swatch in its middle.
class MountColorSwatch : public KitWidget {
 public:
  using KitWidget::KitWidget;

  void setColor(const QColor& shown) {
    if (color_ == shown) return;
    color_ = shown;
    update();
  }
  const QColor& shownColor() const { return color_; }
  bool transparent() const { return color_.alpha() == 0; }
  QSize sizeHint() const override { return {MountColorPickerButton::kSize, MountColorPickerButton::kSize}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kFrameRadius, kFrameRadius);
    painter.fillPath(frame, color(KitColorRole::panelBackground));
    painter.strokePath(frame, QPen(color(KitColorRole::frameBorder), 1));

    const double edge = MountColorPickerButton::kSwatchSize;
    const QRectF swatch((width() - edge) / 2, (height() - edge) / 2, edge, edge);
    QPainterPath shape;
    shape.addRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), kSwatchRadius, kSwatchRadius);
    painter.fillPath(shape, color_);
    const QColor border = transparent() ? color(KitColorRole::shadow) : color(KitColorRole::bodyText);
    painter.strokePath(shape, QPen(border, 1));
    if (transparent()) {
      QFont glyphs(kIconFontFamily);
      glyphs.setPixelSize(kBlockIconSize);
      painter.setFont(glyphs);
      painter.setPen(color(KitColorRole::secondaryText));
      const char32_t glyph = IconGlyph::block().codepoint;
      painter.drawText(swatch, Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
    }
  }

 private:
  QColor color_;
};

MountColorPickerButton::MountColorPickerButton(BlueprintParamSchema param, Value value, KitAction<QString> onChanged,
                                               QWidget* parent)
    : KitWidget(parent), param_(std::move(param)), value_(std::move(value)), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("mountColorPickerButton"));
  setFixedSize(kSize, kSize);
  swatch_ = new MountColorSwatch;
  swatch_->setCursor(Qt::PointingHandCursor);
  picker_ = new ColorPickerDropdown({.child = swatch_}, this);
  apply();
}

void MountColorPickerButton::setValue(BlueprintParamSchema param, Value value, KitAction<QString> onChanged) {
  param_ = std::move(param);
  value_ = std::move(value);
  onChanged_ = std::move(onChanged);
  apply();
}

QColor MountColorPickerButton::shownColor() const { return swatch_->shownColor(); }

bool MountColorPickerButton::showsBlockMark() const { return swatch_->transparent(); }

void MountColorPickerButton::apply() {
  const QColor shown = resolveBlueprintEditorColor(param_, value_);
  swatch_->setColor(shown);
  // The picker keeps its first closure while the options compare equal, so
  // the closure reads the button's action when it runs.
  picker_->setOptions({.color = shown,
                       .onChanged =
                           [this](QColor picked) {
                             const KitAction<QString> changed = onChanged_;
                             changed(formatMountColorValue(picked));
                           },
                       .child = swatch_,
                       .title = param_.label});
}

void MountColorPickerButton::resizeEvent(QResizeEvent*) { picker_->setGeometry(rect()); }

}  // namespace kw::detail

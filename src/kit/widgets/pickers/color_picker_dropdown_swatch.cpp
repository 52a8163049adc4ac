/*
 * Paints one colour as a tappable cell with an optional tooltip. Hover and press are the cell's
 * own state, while the colour, the name and the selected mark come from the options. A tap only
 * calls onTap, so the mark appears when the owner answers with new options.
 */
#include "kit/widgets/pickers/color_picker_dropdown_swatch.h"

#include "kit/widgets/app_tooltip.h"
#include "kit/widgets/icons/icon_glyph.h"

#include <QMouseEvent>
#include <QPainter>

namespace kw::detail {

ColorPickerSwatch::ColorPickerSwatch(ColorPickerSwatchOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  setCursor(Qt::PointingHandCursor);
  if (!options_.name.isEmpty()) AppTooltip::attach(this, {.message = options_.name});
}

void ColorPickerSwatch::setOptions(ColorPickerSwatchOptions next) {
  // Compared before assign(), which moves next away and replaces the old name.
  const bool newName = next.name != options_.name;
  if (!assign(options_, std::move(next))) return;
  if (newName) {
    if (options_.name.isEmpty()) {
      AppTooltip::detach(this);
    } else {
      AppTooltip::attach(this, {.message = options_.name});
    }
  }
  update();
}

void ColorPickerSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  // A faint outline keeps the darkest and lightest colours apart from the ground.
  p.setPen(QPen(color(KitColor(KitColorRole::track).withOpacity(0.6)), 1));
  p.setBrush(color(KitColor::fixed(options_.color)));
  // The fill stays 1.5 pixels inside the widget, leaving the edge to the hover or selection ring.
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  if (options_.selected || hovered_) {
    const double ring = options_.selected ? 2 : 1;
    p.setPen(QPen(color(options_.selected ? KitColor(KitColorRole::accent) : KitColor(KitColorRole::strongText)),
                  ring));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so insetting by half its width keeps the whole ring inside the
    // widget: 1 for the selected ring, 0.5 for hover.
    const double inset = ring / 2;
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRadius + 1, kRadius + 1);
  }
  if (options_.selected) {
    // A dark check on light colours, a light one on dark colours.
    const bool light = options_.color.lightnessF() > 0.6;
    QFont font(kIconFontFamily);
    // A 22-pixel cell has a 20-pixel box and a 16-pixel check; tiny cells stop at 8.
    font.setPixelSize(std::max(8, static_cast<int>(box.height() * 0.8)));
    p.setFont(font);
    p.setPen(color(light ? KitColorRole::panelBackground : KitColorRole::strongText));
    const char32_t check = IconGlyph::check().codepoint;
    // fromUcs4() also handles code points above 16 bits, which a single QChar can't hold.
    p.drawText(box, Qt::AlignCenter, QString::fromUcs4(&check, 1));
  }
}

void ColorPickerSwatch::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void ColorPickerSwatch::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void ColorPickerSwatch::mousePressEvent(QMouseEvent* event) { pressed_ = event->button() == Qt::LeftButton; }

void ColorPickerSwatch::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (!tap) return;
  // The copy keeps the action usable if the owner replaces the options during the call, and no
  // member is touched afterwards.
  const KitAction<> onTap = options_.onTap;
  onTap();
}

}  // namespace kw::detail

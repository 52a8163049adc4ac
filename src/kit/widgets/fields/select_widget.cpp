/*
 * Shows the current choice in a box with an arrow, under an optional label, and opens a dropdown
 * menu from it. SelectField paints the box and lays out the value view beside the arrow;
 * SelectWidget builds that view, passes the field to an AppDropdown and places the dropdown below
 * the label. Construction and setOptions both end in rebuild, which brings label, dropdown, field
 * and value view in line with the options. A choice goes straight to the caller's onChanged, and
 * the shown value changes only when new options arrive.
 */
#include "kit/widgets/fields/select_widget.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/icons/icon_glyph.h"
#include "kit/widgets/menus/app_dropdown_menu.h"
#include "kit/widgets/text_widget.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

int pixels(double length) { return kitPixels(length); }

}  // namespace

namespace detail {

SelectField::SelectField(QWidget* parent) : KitWidget(parent) { setCursor(Qt::PointingHandCursor); }

void SelectField::setLook(const SelectWidgetOptions& options) {
  fill_ = options.backgroundColor.value_or(KitColorRole::inputFill);
  border_ = options.showBorder;
  radius_ = kitExtent(options.borderRadius);
  padding_ = QMarginsF(kitExtent(options.padding.left()), kitExtent(options.padding.top()),
                       kitExtent(options.padding.right()), kitExtent(options.padding.bottom()));
  width_ = options.width ? std::optional(kitExtent(*options.width)) : std::nullopt;
  height_ = options.height ? std::optional(kitExtent(*options.height)) : std::nullopt;
  updateGeometry();
  update();
}

void SelectField::setValueView(QWidget* view) {
  // Handing in the view already shown must stop here, or it would be scheduled for deletion while
  // still in use. Another view replaces the old one, which the field deletes once control is back
  // in the event loop.
  if (view == view_) return;
  if (view_) view_->deleteLater();
  view_ = view;
  if (view_) {
    view_->setParent(this);
    view_->show();
  }
  // The field's own size may not change, so no resize event would place the new view. The handler
  // never reads its argument, which is why null will do.
  resizeEvent(nullptr);
  updateGeometry();
}

void SelectField::setOpen(bool open) { turn_.animateTo(open ? 1 : 0, kTurnMs, QEasingCurve::InOutCubic); }

QSize SelectField::sizeHint() const {
  // Without a view the width of QSize() is -1, hence the max with 0 below.
  const QSize inner = view_ ? view_->sizeHint() : QSize();
  const int w = width_ ? pixels(*width_)
                       : pixels(padding_.left() + padding_.right()) + std::max(0, inner.width()) + kArrowGap + kArrowSize;
  return {w, resizeGetHeight(w)};
}

int SelectField::resizeGetHeight(int width) const {
  if (height_) return pixels(*height_);
  // What padding, gap and arrow leave is the width the view is measured at, the same as in
  // resizeEvent, so wrapped content gets the height it needs. The arrow's size is the least inner
  // height, also without a view.
  const int inner = std::max(0, width - pixels(padding_.left() + padding_.right()) - kArrowGap - kArrowSize);
  return pixels(padding_.top() + padding_.bottom()) + std::max(viewHeightAt(view_, inner), kArrowSize);
}

QRect SelectField::arrowRect() const {
  const int right = width() - static_cast<int>(std::lround(padding_.right()));
  const double top = padding_.top() + (height() - padding_.top() - padding_.bottom() - kArrowSize) / 2.0;
  return {right - kArrowSize, static_cast<int>(std::lround(top)), kArrowSize, kArrowSize};
}

void SelectField::resizeEvent(QResizeEvent*) {
  if (!view_) return;
  const QRect arrow = arrowRect();
  const int left = static_cast<int>(std::lround(padding_.left()));
  const int w = std::max(0, arrow.left() - kArrowGap - left);
  // The view gets the height it asks for, but no more than lies between the paddings, as a fixed
  // field height may be too small for it. With a height of 40, paddings of 4 and 8 and a view of
  // 16, top is 4 + (40 - 12 - 16) / 2 = 10.
  const int h = std::min(viewHeightAt(view_, w), std::max(0, height() - pixels(padding_.top() + padding_.bottom())));
  const double top = padding_.top() + (height() - padding_.top() - padding_.bottom() - h) / 2.0;
  view_->setGeometry(left, static_cast<int>(std::lround(top)), w, h);
}

void SelectField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The outline's pen is 1 wide and centred on the path; without the half pixel inset its outer
  // half would fall outside the widget and be cut off.
  const QRectF box = border_ ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect());
  // A radius above half the shorter side is cut down to it: a box of 100 x 30 with a radius of 50
  // is drawn with 15.
  const double radius = std::min(radius_, std::min(box.width(), box.height()) / 2);
  QPainterPath shape;
  shape.addRoundedRect(box, radius, radius);
  painter.fillPath(shape, color(fill_));
  if (border_) painter.strokePath(shape, QPen(color(KitColorRole::panelBackground), 1));

  // The arrow: the icon font's down arrow, turned about its centre.
  const QRectF arrow(arrowRect());
  QFont glyphs(kIconFontFamily);
  glyphs.setPixelSize(kArrowSize);
  painter.setFont(glyphs);
  painter.setPen(color(KitColorRole::secondaryText));
  // With the origin at the arrow's centre the glyph turns in place. Nothing is drawn after it, so
  // the transform is not undone.
  painter.translate(arrow.center());
  painter.rotate(360.0 * arrowTurns());
  const char32_t glyph = IconGlyph::arrowDown().codepoint;
  painter.drawText(QRectF(-arrow.width() / 2, -arrow.height() / 2, arrow.width(), arrow.height()), Qt::AlignCenter,
                   QString::fromUcs4(&glyph, 1));
}

}  // namespace detail

SelectWidget::SelectWidget(SelectWidgetOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  setHeightForWidth(true);
  // The field comes first: the dropdown is given it, and the open handler from dropdownOptions
  // uses it.
  field_ = new detail::SelectField;
  dropdown_ = new AppDropdown(dropdownOptions(), field_, this);
  rebuild();
}

void SelectWidget::setOptions(SelectWidgetOptions options) {
  options_ = std::move(options);  // the latest closures, also when equal
  rebuild();
}

QString SelectWidget::displayText() const {
  return displayIsLiteral() ? displaySource() : kw::tr(displaySource());
}

bool SelectWidget::displayIsLiteral() const {
  // The value's own text is data; the builder's text and the placeholder are the code's words.
  return !options_.displayBuilder && !options_.value.isNull();
}

QString SelectWidget::displaySource() const {
  // The builder wins even when there is no value, so it must cope with a null one.
  if (options_.displayBuilder) return options_.displayBuilder(options_.value);
  if (!options_.value.isNull()) return textForm(options_.value);
  return options_.placeholder.value_or(QStringLiteral("please_select"));
}

AppDropdownOptions SelectWidget::dropdownOptions() {
  return {.items = options_.items,
          .onChanged = options_.onChanged,
          .menuWidth = options_.menuWidth,
          .maxHeight = 800,
          .offset = options_.offset,
          .onOpenChanged =
              [this](bool open) {
                // A repeated report of the same state is dropped, so the arrow turns only on a
                // real change.
                if (isOpen_ == open) return;
                isOpen_ = open;
                field_->setOpen(open);
              },
          .searchable = options_.searchable,
          .searchHintText = options_.searchHintText,
          .emptyText = options_.emptyText,
          .searchTextBuilder = options_.searchTextBuilder};
}

void SelectWidget::rebuild() {
  // A label of nothing but spaces counts as none and takes up no height.
  const bool hasLabel = options_.label && !options_.label->trimmed().isEmpty();
  if (hasLabel && !label_) {
    label_ = new TextWidget(TextWidgetOptions{.text = *options_.label, .size = kLabelSize}, this);
    label_->show();
  } else if (hasLabel) {
    TextWidgetOptions look = label_->options();
    look.text = *options_.label;
    label_->setOptions(std::move(look));
  } else if (label_) {
    label_->deleteLater();
    // Cleared at once, since the layout below must no longer count a label that is only waiting
    // for its deletion.
    label_ = nullptr;
  }
  dropdown_->setOptions(dropdownOptions());
  field_->setLook(options_);

  // Called on each rebuild. The field takes over the view it returns, so the builder must not hand
  // out one that is owned elsewhere; a null result falls back to the text.
  QWidget* custom = options_.valueBuilder ? options_.valueBuilder(options_.value) : nullptr;
  if (custom) {
    field_->setValueView(custom);
  } else {
    // The text of the value, or the placeholder in its own colour.
    const bool set = !options_.value.isNull();
    // The text widget translates it when drawn, so a language switch shows.
    TextWidgetOptions text{.text = displaySource(),
                           .literal = displayIsLiteral(),
                           .color = set ? options_.textColor.value_or(KitColorRole::bodyText)
                                        : options_.placeholderColor.value_or(KitColorRole::secondaryText),
                           .size = kitExtent(options_.fontSize),
                           .weight = kValueWeight,
                           .maxLines = 1,
                           .softWrap = false,
                           .overflow = TextOverflow::ellipsis};
    // The text view is reused only while the field still shows it. Once a custom view has taken
    // its place it is due for deletion, and a new one is made.
    if (valueText_ && field_->valueView() == valueText_) {
      valueText_->setOptions(std::move(text));
    } else {
      valueText_ = new TextWidget(std::move(text));
      field_->setValueView(valueText_);
    }
  }
  relayout();
  // Places the parts now, as an unchanged size would bring no resize event.
  resizeEvent(nullptr);
}

int SelectWidget::labelBlock(int width) const {
  return label_ ? label_->resizeGetHeight(width) + kLabelGap : 0;
}

QSize SelectWidget::sizeHint() const {
  const QSize box = field_->sizeHint();
  const int w = std::max(box.width(), label_ ? label_->sizeHint().width() : 0);
  return {w, labelBlock(w) + box.height()};
}

int SelectWidget::resizeGetHeight(int width) const {
  // A fixed width applies to the box alone, while the label may use the full width. resizeEvent
  // picks the box width by the same rule; if the two differed, the height reported here would not
  // match the one laid out.
  const int boxWidth = options_.width ? field_->sizeHint().width() : width;
  return labelBlock(width) + field_->resizeGetHeight(boxWidth);
}

void SelectWidget::resizeEvent(QResizeEvent*) {
  int y = 0;
  if (label_) {
    const int h = label_->resizeGetHeight(width());
    label_->setGeometry(0, 0, width(), h);
    y = h + kLabelGap;
  }
  const int boxWidth = options_.width ? field_->sizeHint().width() : width();
  // The dropdown is what gets placed here, not the field passed to it.
  dropdown_->setGeometry(0, y, boxWidth, field_->resizeGetHeight(boxWidth));
}

}  // namespace kw

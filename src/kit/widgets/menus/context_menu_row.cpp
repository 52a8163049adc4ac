/*
 * Builds the parts of one menu row once, then only recolours, lays out and repaints them. The
 * constructor calls build and then applyColors; setHovered runs applyColors again and asks for a
 * repaint, since child widgets carry the text colours while paintEvent draws the highlight behind
 * them. A divider has no child widgets and is painted only, so code that touches the parts must
 * allow for their absence.
 */
#include "kit/widgets/menus/context_menu_row.h"

#include "kit/style/context_menu_style.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace kw::detail {
namespace {

const st::ContextMenuStyle& menuStyle() { return st::contextMenu; }

// Every text of a built control takes the row's colour, the control itself
// included when it is a text.
void pushTextColor(QWidget* control, const KitColor& color) {
  if (!control) return;
  const auto recolor = [&color](TextWidget* text) {
    // The options are copied and put back whole, so everything but the colour stays as it was.
    TextWidgetOptions options = text->options();
    options.color = color;
    text->setOptions(std::move(options));
  };
  // findChildren returns descendants only, so the control itself needs its own test.
  if (auto* text = qobject_cast<TextWidget*>(control)) recolor(text);
  for (TextWidget* text : control->findChildren<TextWidget*>()) recolor(text);
}

}  // namespace

ContextMenuRow::ContextMenuRow(ContextMenuItem item, bool showIcons, bool inSubMenu, QWidget* parent)
    : KitWidget(parent), item_(std::move(item)), showIcons_(showIcons) {
  // The panel hit-tests by the fixed row heights; the pointer goes through.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // For a divider label_ stays null, which is why applyColors tests it and layoutParts returns
  // early.
  if (!item_.isDivider) build(inSubMenu);
  applyColors();
}

void ContextMenuRow::build(bool inSubMenu) {
  if (showIcons_) {
    // A custom control wins over both icons. A checked row without a checkedIcon shows no icon; it
    // does not fall back to icon.
    if (item_.leading) {
      leading_ = item_.leading();
    } else if (const std::optional<IconWidgetOptions>& icon = item_.isChecked ? item_.checkedIcon : item_.icon) {
      IconWidgetOptions options = *icon;
      // Set here because applyColors recolours only controls made by item_.leading, not this icon.
      if (!item_.isEnabled) options.color = menuStyle().disabledText;
      leading_ = new IconWidget(options);
    }
    if (leading_) {
      // setParent hides a widget, so it has to be shown again afterwards.
      leading_->setParent(this);
      leading_->show();
    }
  }
  label_ = new TextWidget(
      TextWidgetOptions{.text = item_.label,
                        .style = {.color = menuStyle().label, .size = menuStyle().labelSize},
                        .maxLines = 1,
                        .softWrap = false,
                        .overflow = TextOverflow::ellipsis},
      this);
  if (!item_.shortcut.isEmpty()) {
    shortcut_ = new TextWidget(TextWidgetOptions{.text = item_.shortcut,
                                                 .style = {.color = menuStyle().shortcut, .size = menuStyle().shortcutSize},
                                                 .maxLines = 1,
                                                 .softWrap = false},
                               this);
  }
  // Sub-menus do not nest, so a row inside one gets no chevron even when it has children.
  if (!inSubMenu && item_.hasSubMenu()) {
    chevron_ = IconWidget::glyph(IconGlyph::arrowRight(), menuStyle().chevronSize, menuStyle().chevron, this);
  }
}

void ContextMenuRow::setHovered(bool hovered) {
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  applyColors();
  update();
}

KitColor ContextMenuRow::textColor() const {
  // Disabled wins over hovered.
  if (!item_.isEnabled) return menuStyle().disabledText;
  return hovered_ ? menuStyle().hoveredText : menuStyle().label;
}

void ContextMenuRow::applyColors() {
  const KitColor text = textColor();
  if (label_) pushTextColor(label_, text);
  if (shortcut_) {
    // The shortcut and the chevron have resting colours of their own but share the label's
    // disabled and hovered ones.
    pushTextColor(shortcut_, !item_.isEnabled ? menuStyle().disabledText
                             : hovered_       ? menuStyle().hoveredText
                                              : menuStyle().shortcut);
  }
  if (chevron_) {
    IconWidgetOptions options = chevron_->options();
    options.color = !item_.isEnabled ? menuStyle().disabledText : hovered_ ? menuStyle().hoveredText : menuStyle().chevron;
    chevron_->setOptions(options);
  }
  if (leading_ && item_.leading) pushTextColor(leading_, text);
}

void ContextMenuRow::resizeEvent(QResizeEvent*) { layoutParts(); }

bool ContextMenuRow::event(QEvent* event) {
  // A text re-measured (a language switch) asks its parent for a new layout.
  if (event->type() == QEvent::LayoutRequest) layoutParts();
  return KitWidget::event(event);
}

void ContextMenuRow::layoutParts() {
  if (item_.isDivider) return;
  const double h = height();
  // In a 36-px row a part 20 px high starts at 8.
  const auto centred = [h](double extent) { return qRound((h - extent) / 2); };
  double left = menuStyle().rowPadding;
  double right = width() - menuStyle().rowPadding;
  if (showIcons_) {
    if (leading_) {
      // A missing or zero extent takes the whole icon box and a larger one is cut to it: with a
      // 16-px box, a 24 x 10 hint becomes 16 x 10.
      const QSize hint = leading_->sizeHint().isValid() ? leading_->sizeHint() : QSize();
      const int box = qRound(menuStyle().iconBox);
      const QSize size(hint.width() > 0 ? std::min(hint.width(), box) : box,
                       hint.height() > 0 ? std::min(hint.height(), box) : box);
      leading_->setGeometry(qRound(left + (box - size.width()) / 2.0), centred(size.height()), size.width(),
                            size.height());
    }
    // The box and gap are reserved even without an icon, so the labels of all rows line up.
    left += menuStyle().iconBox + menuStyle().iconGap;
  }
  // The right side is filled from the edge inwards, each part moving right; the label gets what is
  // left, so this order matters.
  if (chevron_) {
    const int edge = qRound(menuStyle().chevronSize);
    chevron_->setGeometry(qRound(right) - edge, centred(edge), edge, edge);
    right -= menuStyle().chevronSize;
  }
  if (shortcut_) {
    right -= menuStyle().shortcutAfter;
    const QSize hint = shortcut_->sizeHint();
    // A shortcut wider than the remaining space is cut to it, and the inner max keeps the width
    // from going negative when the row is too narrow.
    const int w = std::min(hint.width(), std::max(0, qRound(right - left)));
    shortcut_->setGeometry(qRound(right) - w, centred(hint.height()), w, hint.height());
    right -= w + menuStyle().shortcutBefore;
  }
  const int labelWidth = std::max(0, qRound(right - left));
  // The height depends on the width, so the width must be settled first.
  const int labelHeight = label_->resizeGetHeight(labelWidth);
  label_->setGeometry(qRound(left), centred(labelHeight), labelWidth, labelHeight);
}

void ContextMenuRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF box = rect();
  if (item_.isDivider) {
    p.fillRect(QRectF(menuStyle().dividerInsetX, menuStyle().dividerInsetY, box.width() - 2 * menuStyle().dividerInsetX, 1),
               color(menuStyle().divider));
    return;
  }
  // A row at rest paints nothing, and the panel's fill shows through.
  if (!hovered_) return;
  // The gradient runs left to right, the same at both sides; the two edge lines are drawn after it
  // so that they stay on top.
  QLinearGradient fill(box.topLeft(), box.topRight());
  fill.setColorAt(0, color(menuStyle().hoverSide));
  fill.setColorAt(0.5, color(menuStyle().hoverMiddle));
  fill.setColorAt(1, color(menuStyle().hoverSide));
  p.fillRect(box, fill);
  p.fillRect(QRectF(0, 0, box.width(), 1), color(menuStyle().hoverEdge));
  p.fillRect(QRectF(0, box.height() - 1, box.width(), 1), color(menuStyle().hoverEdge));
}

}  // namespace kw::detail

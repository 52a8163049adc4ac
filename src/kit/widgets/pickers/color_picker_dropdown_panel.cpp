/*
 * Lets the user try colours and confirm or cancel one pending colour, draft_. A colour from the
 * picker goes to touched(), which settles the new draft, shows it in the swatch, the text and the
 * picker, and then reports it. Confirm hands out the draft as it stands then. The panel measures
 * its content with resizeGetHeight() to choose its own height, and placeParts() lays out the same
 * parts on each resize, so the two have to agree.
 */
#include "kit/widgets/pickers/color_picker_dropdown_panel.h"

#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/pickers/color_picker_dropdown_color_box.h"
#include "kit/widgets/pickers/color_picker_dropdown_swatch_picker.h"
#include "kit/widgets/text_widget.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

constexpr double kRadius = 6;
constexpr int kGap = 8;
constexpr int kHeaderGap = 8;
constexpr double kShadowBlur = 16;
constexpr int kScrollBarWidth = 6;
constexpr double kHeightShare = 0.72;
constexpr double kMinWidth = 240;
constexpr double kMinHeight = 300;

const KitColor kBorder = KitColorRole::raised;
const KitGradient kGround{KitColorRole::titleBar, KitColorRole::panelBackground};

}  // namespace

QColor resolveColorPickerDropdownValue(const QColor& current, const QColor& touched) {
  const QColor kept = ColorPickerPanel::keptColor(touched);
  // Pending #00000000 and a touched #00FF0000 give #FFFF0000. From #80FF0000 the same touch stays
  // #00FF0000, so the opacity can still be taken down to zero.
  if (ColorPickerPanel::keptColor(current).alpha() != 0 || kept.alpha() != 0) return kept;
  QColor opaque = kept;
  opaque.setAlpha(255);
  return opaque;
}

ColorPickerPanel::ColorPickerPanel(ColorPickerPanelOptions options, QWidget* parent)
    : KitWidget(parent),
      options_(std::move(options)),
      draft_(keptColor(options_.color)),
      actions_(
          this, QSize(kButtonWidth, kButtonHeight),
          [this] {
            const KitAction<> onCancel = options_.onCancel;  // the owner may take the panel away in it
            onCancel();
          },
          [this] {
            const KitAction<QColor> onConfirm = options_.onConfirm;
            onConfirm(draft_);
          }) {
  swatch_ = new detail::ColorPickerColorBox(draft_, this);
  title_ = new TextWidget(TextWidgetOptions{.text = options_.title,
                                            .style = {.color = KitColorRole::strongText, .size = 13, .weight = 600},
                                            .maxLines = 1,
                                            .softWrap = false,
                                            .overflow = TextOverflow::ellipsis},
                          this);
  hex_ = new TextWidget(TextWidgetOptions{.style = {.color = KitColorRole::secondaryText, .size = 11}, .maxLines = 1},
                        this);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(false);
  scroll_->viewport()->setAutoFillBackground(false);
  picker_ = new detail::ColorPickerSwatchPicker({.color = draft_, .onColor = [this](QColor c) { touched(c); }});
  scroll_->setWidget(picker_);
  picker_->setAutoFillBackground(false);
  detail::PickerPanelChrome::addShadow(this, kShadowBlur);
  // Called by hand to style the scroll bar for the first time, and only after scroll_ exists,
  // because kitChanged() uses it.
  kitChanged(KitChange::palette);
  // Fills in the hex text, which the height measured below depends on.
  showDraft();
  const QSize most = maxSizeIn(QSize(), options_.maxWidth, options_.maxHeight);
  resize(most.width(), std::min(most.height(), resizeGetHeight(most.width())));
}

void ColorPickerPanel::setOptions(ColorPickerPanelOptions next) {
  // The comparison is with the last colour given, not with draft_, so passing the same colour
  // again keeps what the user has picked since.
  const bool newColor = keptColor(next.color) != keptColor(options_.color);
  const bool newTitle = next.title != options_.title;
  options_ = std::move(next);
  if (newTitle) title_->setSourceText(options_.title);
  if (newColor) {
    draft_ = keptColor(options_.color);
    showDraft();
  }
}

QSize ColorPickerPanel::maxSizeIn(QSize window, double maxWidth, double maxHeight) {
  // No window yet: the most the options allow.
  const double w = window.isValid() ? window.width() - 24.0 : maxWidth;
  const double h = window.isValid() ? kHeightShare * window.height() : maxHeight;
  // The inner max keeps the upper bound from falling below the lower one when the options ask for
  // less than the minimum. With the default limits, an 800 by 600 window gives 320 by 432, and a
  // 200 by 300 window gives 240 by 300: the minimum wins even where the window is smaller.
  return {static_cast<int>(kitClamp(w, kMinWidth, std::max(kMinWidth, kitExtent(maxWidth)))),
          static_cast<int>(std::floor(kitClamp(h, kMinHeight, std::max(kMinHeight, kitExtent(maxHeight)))))};
}

void ColorPickerPanel::fitTo(QSize window) {
  const QSize most = maxSizeIn(window, options_.maxWidth, options_.maxHeight);
  resize(most.width(), std::min(most.height(), resizeGetHeight(most.width())));
}

QColor ColorPickerPanel::keptColor(const QColor& color) {
  // QColor's equality also compares the colour's spec, so an HSL and an RGB form of one shade
  // would differ. Bringing each to 8-bit ARGB makes the comparisons in this class dependable.
  return QColor::fromRgba(color.isValid() ? color.rgba() : 0);
}

QString ColorPickerPanel::colorText(const QColor& color) {
  // The padding keeps leading zeros: blue at alpha 0 reads "#000000FF".
  return u'#' + QStringLiteral("%1").arg(keptColor(color).rgba(), 8, 16, QLatin1Char('0')).toUpper();
}

void ColorPickerPanel::touched(QColor color) {
  draft_ = resolveColorPickerDropdownValue(draft_, color);
  showDraft();
  const KitAction<QColor> onColorChanged = options_.onColorChanged;
  // The owner gets the settled draft, not the raw touch. The call comes last, so nothing here uses
  // the panel after the owner's code has run.
  onColorChanged(draft_);
}

void ColorPickerPanel::showDraft() {
  swatch_->setColor(draft_);
  hex_->setSourceText(colorText(draft_));
  // setOptions() takes a whole set of options, so the picker's own action is passed back in;
  // without it the picker would stop reporting.
  picker_->setOptions({.color = draft_, .onColor = picker_->options().onColor});
}

int ColorPickerPanel::headerHeight(int width) const {
  // Must match the text width in placeParts(): at width 320 both come to 278.
  const int textWidth = std::max(0, width - 2 * kPadding - detail::ColorPickerColorBox::kSize - kHeaderGap);
  return std::max(detail::ColorPickerColorBox::kSize,
                  title_->resizeGetHeight(textWidth) + 2 + hex_->resizeGetHeight(textWidth));
}

int ColorPickerPanel::resizeGetHeight(int width) const {
  const int inner = std::max(0, width - 2 * kPadding);
  // Measures the picker at the full inner width, as if no scroll bar were needed.
  return kPadding + headerHeight(width) + kGap + picker_->resizeGetHeight(inner) + kGap + kButtonHeight + kPadding;
}

void ColorPickerPanel::resizeEvent(QResizeEvent*) { placeParts(); }

void ColorPickerPanel::placeParts() {
  const int w = width();
  const int inner = std::max(0, w - 2 * kPadding);
  const int header = headerHeight(w);
  const int box = detail::ColorPickerColorBox::kSize;
  swatch_->move(kPadding, kPadding + (header - box) / 2);
  const int textX = kPadding + box + kHeaderGap;
  const int textWidth = std::max(0, w - kPadding - textX);
  const int titleHeight = title_->resizeGetHeight(textWidth);
  const int hexHeight = hex_->resizeGetHeight(textWidth);
  const int textTop = kPadding + (header - titleHeight - 2 - hexHeight) / 2;
  title_->setGeometry(textX, textTop, textWidth, titleHeight);
  hex_->setGeometry(textX, textTop + titleHeight + 2, textWidth, hexHeight);
  const int buttonsTop = height() - kPadding - kButtonHeight;
  const int scrollTop = kPadding + header + kGap;
  // The buttons are fixed to the bottom and the scroll area takes what is left. At height 420 with
  // a header of 34 it starts at 50 and is 324 high; a panel too short for it gets 0, not a
  // negative height.
  scroll_->setGeometry(kPadding, scrollTop, inner, std::max(0, buttonsTop - kGap - scrollTop));
  // The picker's width leaves room for the scroll bar only when it scrolls.
  int pickerWidth = inner;
  if (picker_->resizeGetHeight(inner) > scroll_->height()) pickerWidth -= kScrollBarWidth + 2;
  // The height is asked for again because the narrower width, 296 instead of 304 in a 320-pixel
  // panel, can change it.
  picker_->resize(std::max(0, pickerWidth), picker_->resizeGetHeight(std::max(0, pickerWidth)));
  actions_.place(w - kPadding, height() - kPadding);
}

void ColorPickerPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(color(kBorder), 1));
  p.setBrush(kGround.brush(box));
  p.drawRoundedRect(box, kRadius, kRadius);
}

void ColorPickerPanel::kitChanged(KitChange) {
  // The shadow and the scroll bar are given resolved colours and need them anew after a change,
  // while paintEvent() looks its colours up each time.
  detail::PickerPanelChrome::shadowChanged(this);
  // A thin bar in the palette's track colour over the panel's own ground.
  styleKitScrollBar(scroll_->verticalScrollBar(), color(KitColorRole::track),
                    {.width = kScrollBarWidth, .radius = kScrollBarWidth / 2});
}

}  // namespace kw

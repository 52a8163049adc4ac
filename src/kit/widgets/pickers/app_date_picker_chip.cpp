#include "kit/widgets/pickers/app_date_picker_chip.h"

#include "kit/widgets/pickers/app_date_picker.h"
#include "kit/widgets/pickers/app_date_picker_chip_trigger.h"
#include "kit/widgets/pickers/app_date_picker_panel.h"
#include "kit/widgets/text_widget.h"

#include <algorithm>

namespace kw {

AppDatePickerChip::AppDatePickerChip(AppDatePickerChipOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  caption_ = new TextWidget(TextWidgetOptions{.text = options_.label,
                                              .style = {.color = KitColorRole::secondaryText, .size = 12},
                                              .maxLines = 1,
                                              .softWrap = false,
                                              .overflow = TextOverflow::ellipsis},
                            this);
  trigger_ = new detail::AppDatePickerChipTrigger({.onTap = [this] { handleTap(); }}, this);
  panel_.onClosed = [this](AnchoredPanelClose) { setOpen(false); };
  syncTrigger();
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

AppDatePickerChip::~AppDatePickerChip() = default;  // the panel closes unreported with its member

void AppDatePickerChip::setOptions(AppDatePickerChipOptions next) {
  const bool newLabel = next.label != options_.label;
  options_ = std::move(next);
  if (newLabel) {
    TextWidgetOptions caption = caption_->options();
    caption.text = options_.label;
    caption_->setOptions(std::move(caption));
  }
  syncTrigger();
  placeParts();
  updateGeometry();
}

void AppDatePickerChip::syncTrigger() {
  trigger_->setOptions({.text = formatValue(options_.value), .open = isOpen_, .onTap = [this] { handleTap(); }});
}

QString AppDatePickerChip::formatValue(const QDateTime& date) const {
  return options_.valueFormatter ? options_.valueFormatter(date) : AppDatePicker::formatDate(date);
}

detail::AppDatePickerPanel* AppDatePickerChip::panel() const {
  return qobject_cast<detail::AppDatePickerPanel*>(panel_.content());
}

QSize AppDatePickerChip::sizeHint() const {
  const QSize box = trigger_->sizeHint();
  return {std::max(caption_->sizeHint().width(), box.width()), resizeGetHeight(0)};
}

int AppDatePickerChip::resizeGetHeight(int width) const {
  return caption_->resizeGetHeight(width) + kCaptionGap + trigger_->resizeGetHeight(width);
}

void AppDatePickerChip::resizeEvent(QResizeEvent*) { placeParts(); }

void AppDatePickerChip::kitChanged(KitChange change) {
  if (change == KitChange::locale) placeParts();  // the caption's height may change with its language
}

void AppDatePickerChip::placeParts() {
  const int captionHeight = caption_->resizeGetHeight(width());
  caption_->setGeometry(0, 0, width(), captionHeight);
  trigger_->setGeometry(0, captionHeight + kCaptionGap, width(), trigger_->resizeGetHeight(width()));
}

int AppDatePickerChip::panelWidth(QSize window) {
  return static_cast<int>(kitClamp(window.width() - 2.0 * AnchoredOverlayPanel::kWindowMargin, kPanelMinWidth,
                                   kPanelMaxWidth));
}

bool AppDatePickerChip::opensAbove(QSize window, QRect trigger) {
  const double h = window.height();
  const double margin = AnchoredOverlayPanel::kWindowMargin;
  const double below = kitClamp(h - (trigger.y() + trigger.height()) - kPanelGap - margin, 0, h);
  const double above = kitClamp(trigger.y() - kPanelGap - margin, 0, h);
  return below < detail::AppDatePickerPanel::kHeight && above > 0;
}

void AppDatePickerChip::handleTap() {
  if (panel_.takeTriggerPress()) return;  // that press closed the panel
  if (isOpen_) {
    closePicker();
  } else {
    showPicker();
  }
}

void AppDatePickerChip::showPicker() {
  const QRect anchor = AnchoredOverlayPanel::anchorRect(trigger_);
  if (anchor.isNull()) return;  // not laid out yet
  triggerRect_ = anchor;
  const QSize window = AnchoredOverlayPanel::windowSize(trigger_);
  const AppDatePicker::Span span = AppDatePicker::pickerSpan(options_.value, options_.firstDate, options_.lastDate);
  auto* content = new detail::AppDatePickerPanel({
      .width = static_cast<double>(panelWidth(window)),
      .value = span.initial,
      .firstDate = span.first,
      .lastDate = span.last,
      .onClose = [this] { closePicker(); },
      .onSelected =
          [this](QDateTime day) {
            const KitAction<QDateTime> onChanged = options_.onChanged;
            const LifetimeGuard alive = lifetime().guard();
            onChanged(day);
            if (alive) closePicker();  // the owner may have let the chip go
          },
  });
  const bool opened = panel_.open(trigger_, content,
                                  {.side = opensAbove(window, anchor) ? AnchoredPlacement::Side::above : AnchoredPlacement::Side::below,
                                   .align = AnchoredPlacement::Align::start,
                                   .gap = kPanelGap,
                                   .margin = AnchoredOverlayPanel::kWindowMargin,
                                   .followAnchor = false});
  if (opened) setOpen(true);
}

void AppDatePickerChip::closePicker() { panel_.close(); }

void AppDatePickerChip::setOpen(bool open) {
  if (isOpen_ == open) return;
  isOpen_ = open;
  syncTrigger();
}

}  // namespace kw

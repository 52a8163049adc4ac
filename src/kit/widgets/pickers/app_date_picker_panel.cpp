#include "kit/widgets/pickers/app_date_picker_panel.h"

#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/pickers/app_date_picker.h"
#include "kit/widgets/pickers/app_date_picker_calendar.h"
#include "kit/widgets/text_widget.h"

#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>

namespace kw::detail {
namespace {

constexpr double kRadius = 8;
constexpr int kCloseSize = 20;
constexpr int kGap = 8;
constexpr double kShadowBlur = 18;

const KitColor kFill = KitColorRole::pageBackground;
const KitColor kBorder = KitColorRole::raised;

}  // namespace

AppDatePickerPanel::AppDatePickerPanel(AppDatePickerPanelOptions options, QWidget* parent)
    : KitWidget(parent),
      options_(std::move(options)),
      actions_(this, QSize(kButtonWidth, kButtonHeight), [this] { dismiss(); }, [this] { confirm(); }) {
  selected_ = AppDatePicker::normalizePickerDate(options_.value, options_.firstDate, options_.lastDate);
  title_ = new TextWidget(
      TextWidgetOptions{.text = QStringLiteral("select_date"),
                        .style = {.color = KitColorRole::strongText, .size = 13, .weight = 700},
                        .maxLines = 1,
                        .softWrap = false,
                        .overflow = TextOverflow::ellipsis},
      this);
  date_ = new TextWidget(TextWidgetOptions{.style = {.color = KitColorRole::secondaryText, .size = 11}}, this);
  close_ = new ButtonWidget({.type = ButtonWidgetType::icon,
                             .onTap = [this] { dismiss(); },
                             .icon = IconWidget::svg(QStringLiteral("assets/svg/close.svg"), {.size = 12}),
                             .iconColor = KitColorRole::secondaryText,
                             .iconHoverColor = KitColorRole::strongText,
                             .width = kCloseSize,
                             .height = kCloseSize},
                            this);
  calendar_ = new AppDatePickerCalendar(this);
  connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] {
    const QDateTime picked = AppDatePicker::dateOnly(QDateTime(calendar_->selectedDate(), QTime(0, 0)));
    if (AppDatePicker::isSameDate(picked, selected_)) return;
    selected_ = picked;
    date_->setSourceText(shownDateText());
  });
  PickerPanelChrome::addShadow(this, kShadowBlur);
  calendar_->applyLook();
  showSelection();
  resize(sizeHint());
}

void AppDatePickerPanel::setOptions(AppDatePickerPanelOptions next) {
  const bool newDays = !AppDatePicker::isSameDate(next.value, options_.value) ||
                       !AppDatePicker::isSameDate(next.firstDate, options_.firstDate) ||
                       !AppDatePicker::isSameDate(next.lastDate, options_.lastDate);
  const bool newWidth = next.width != options_.width;
  options_ = std::move(next);
  selected_ = AppDatePicker::normalizePickerDate(newDays ? options_.value : selected_, options_.firstDate,
                                                 options_.lastDate);
  showSelection();
  if (newWidth) resize(sizeHint());
}

QDateTime AppDatePickerPanel::lowerBound() const {
  return AppDatePicker::dateOnly(std::min(options_.firstDate, options_.lastDate));
}

QDateTime AppDatePickerPanel::upperBound() const {
  return AppDatePicker::dateOnly(std::max(options_.firstDate, options_.lastDate));
}

QDateTime AppDatePickerPanel::selectedDate() const {
  return AppDatePicker::clampDate(selected_, lowerBound(), upperBound());
}

QString AppDatePickerPanel::shownDateText() const { return AppDatePicker::formatDate(selectedDate()); }

void AppDatePickerPanel::showSelection() {
  // The calendar moves its own choice into a new range; the held day is ours.
  const QSignalBlocker quiet(calendar_);
  const QDateTime lo = lowerBound();
  const QDateTime hi = upperBound();
  calendar_->setDateRange(lo.isValid() ? lo.date() : AppDatePicker::kFirstSupportedDay,
                          hi.isValid() ? hi.date() : AppDatePicker::kLastSupportedDay);
  const QDateTime shown = selectedDate();
  if (shown.isValid()) {
    calendar_->setSelectedDate(shown.date());
    calendar_->setCurrentPage(shown.date().year(), shown.date().month());
  }
  date_->setSourceText(shownDateText());
}

// The owner may take the panel away from inside either: run copies.
void AppDatePickerPanel::dismiss() {
  const KitAction<> onClose = options_.onClose;
  onClose();
}

void AppDatePickerPanel::confirm() {
  const KitAction<QDateTime> onSelected = options_.onSelected;
  onSelected(selectedDate());
}

QSize AppDatePickerPanel::sizeHint() const { return {kitPixels(options_.width), kHeight}; }

void AppDatePickerPanel::resizeEvent(QResizeEvent*) { placeParts(); }

void AppDatePickerPanel::placeParts() {
  const int w = width();
  const int textWidth = std::max(0, w - 2 * kPadding - kCloseSize - kGap);
  title_->setGeometry(kPadding, kPadding, textWidth, title_->resizeGetHeight(textWidth));
  date_->setGeometry(kPadding, title_->geometry().bottom() + 3, textWidth, date_->resizeGetHeight(textWidth));
  close_->setGeometry(w - kPadding - kCloseSize, kPadding, kCloseSize, kCloseSize);
  dividerY_ = date_->geometry().bottom() + 1 + 10;
  const int buttonsTop = height() - kPadding - kButtonHeight;
  const int calendarTop = dividerY_ + 1 + 4;
  calendar_->setGeometry(kPadding, calendarTop, std::max(0, w - 2 * kPadding),
                         std::max(0, buttonsTop - kGap - calendarTop));
  actions_.place(w - kPadding, height() - kPadding);
}

void AppDatePickerPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(color(kBorder), 1));
  p.setBrush(color(kFill));
  p.drawRoundedRect(box, kRadius, kRadius);
  p.fillRect(QRectF(1, dividerY_, width() - 2, 1), color(kBorder));
}

void AppDatePickerPanel::kitChanged(KitChange) {
  calendar_->applyLook();
  PickerPanelChrome::shadowChanged(this);
}

}  // namespace kw::detail

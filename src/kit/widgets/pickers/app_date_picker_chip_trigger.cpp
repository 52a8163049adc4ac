#include "kit/widgets/pickers/app_date_picker_chip_trigger.h"

#include "kit/style/kit_font.h"
#include "kit/widgets/icons/icon_widget.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace kw::detail {
namespace {

constexpr double kRadius = 5;
const QString kCalendarIcon = QStringLiteral("assets/svg/calendar.svg");

QFont textFont() { return kitFont(AppDatePickerChipTrigger::kTextSize, 400); }

}  // namespace

AppDatePickerChipTrigger::AppDatePickerChipTrigger(AppDatePickerChipTriggerOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  icon_ = IconWidget::svg(kCalendarIcon, {.size = kIconSize, .color = KitColorRole::secondaryText}, this);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AppDatePickerChipTrigger::setOptions(AppDatePickerChipTriggerOptions next) {
  const bool newText = next.text != options_.text;
  if (!assign(options_, std::move(next))) return;
  if (newText) {
    relayout();
  } else {
    update();
  }
}

QSize AppDatePickerChipTrigger::sizeHint() const {
  const double text = QFontMetricsF(textFont()).horizontalAdvance(options_.text);
  return {qCeil(text) + 2 * kPaddingX + kIconGap + kIconSize, resizeGetHeight(0)};
}

int AppDatePickerChipTrigger::resizeGetHeight(int) const {
  const int line = qCeil(QFontMetricsF(textFont()).height());
  return 2 * kPaddingY + std::max(line, kIconSize);
}

QRect AppDatePickerChipTrigger::textBox() const {
  return QRect(kPaddingX, 0, std::max(0, width() - 2 * kPaddingX - kIconGap - kIconSize), height());
}

QString AppDatePickerChipTrigger::shownText() const {
  return QFontMetricsF(textFont()).elidedText(options_.text, Qt::ElideRight, textBox().width());
}

void AppDatePickerChipTrigger::resizeEvent(QResizeEvent*) {
  icon_->setGeometry(width() - kPaddingX - kIconSize, (height() - kIconSize) / 2, kIconSize, kIconSize);
}

void AppDatePickerChipTrigger::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color(options_.open ? KitColorRole::accent : KitColorRole::panelBackground), 1));
  p.setBrush(color(KitColorRole::inputFill));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  p.setFont(textFont());
  p.setPen(color(KitColorRole::strongText));
  p.drawText(textBox(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

void AppDatePickerChipTrigger::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
}

void AppDatePickerChipTrigger::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (!tap) return;
  const KitAction<> onTap = options_.onTap;  // the owner may hand new options from inside it
  onTap();
}

}  // namespace kw::detail

/*
 * Builds a column of texts from one record, with the message in a scroll area that takes the
 * remaining height. The record is read in the constructor and just its level is kept, because
 * paintEvent draws the dot and the divider line itself. The column's margins and the dot's fixed
 * coordinates depend on each other and must change together.
 */
#include "pages/main/app_bar/app_bar_notification_detail.h"

#include "kit/widgets/text_widget.h"
#include "pages/main/app_bar/app_bar_message_panel.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kw {

AppBarNotificationDetail::AppBarNotificationDetail(const AppNotificationRecord& record, QWidget* parent)
    : KitWidget(parent), level_(record.level) {
  setObjectName(QStringLiteral("notificationDetail"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(0);
  auto* time = new TextWidget(TextWidgetOptions{.text = AppBarMessagePanel::formatTime(record.timeMs),
                                                .color = KitColorRole::secondaryText, .size = 11, .maxLines = 1},
                              this);
  time->setContentsMargins(16, 0, 0, 0);  // room for the level dot
  column->addWidget(time);
  // A source of nothing but spaces leaves out its gap as well as its text.
  if (!record.source.trimmed().isEmpty()) {
    column->addSpacing(8);
    column->addWidget(new TextWidget(TextWidgetOptions{.text = record.source, .size = 12}, this));
  }
  column->addSpacing(12);
  // Holds a one pixel row free in the column; paintEvent fills its geometry.
  divider_ = new QWidget(this);
  divider_->setFixedHeight(1);
  column->addWidget(divider_);
  column->addSpacing(12);
  // A label, not a TextWidget: the message is selectable. Plain text always.
  auto* message = new QLabel(record.message);
  message->setObjectName(QStringLiteral("notificationMessage"));
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette palette = message->palette();
  palette.setColor(QPalette::WindowText, color(KitColorRole::strongText));
  message->setPalette(palette);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The label follows the viewport's width, so long text wraps and needs no horizontal scroll bar.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(message);
  scroll->viewport()->setAutoFillBackground(false);
  // Must come after setWidget, which turns the label's background filling on.
  message->setAutoFillBackground(false);
  column->addWidget(scroll, 1);
}

void AppBarNotificationDetail::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color(AppBarMessagePanel::levelColor(level_)));
  // The dot covers x 14 to 22. The time text starts at 14 + 16 = 30, which leaves 8 pixels between
  // them.
  p.drawEllipse(QRectF(14, 14 + 3, 8, 8));
  p.fillRect(divider_->geometry(), color(KitColorRole::frameBorder));
}

}  // namespace kw

/*
 * Builds and paints the message centre: a header with title, unread badge and actions above a
 * scrolling list of records. A subscription to the notification service drives it, and rebuild
 * replaces the header's parts and the rows instead of editing them. The header actions and row
 * taps change the service, not the widgets, and the new state comes back through that
 * subscription. Each rebuild ends in settle, which shows and lays out the new parts. A tap also
 * closes the panel and passes the record on to the owner's detail callback.
 */
#include "pages/main/app_bar/app_bar_message_panel.h"

#include "common/i18n/translation.h"
#include "common/utils/time_format_utils.h"
#include "foundation/service_registry.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/text_widget.h"
#include "services/settings/config_service.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kw {
namespace {

const KitColor kAccent = KitColor(KitColorRole::accent);
const KitColor kUnreadFill = KitColor(KitColorRole::raised);
const KitColor kBadgeRed = KitColorRole::signalBad;
const QMargins kBadgePadding(6, 2, 6, 2);

// One record of the list; a press on it is a tap.
class RecordItem : public KitWidget {
 public:
  // Copies the level and read state and does not follow the record afterwards; a changed record
  // gets a new item from rebuild.
  RecordItem(const AppNotificationRecord& record, std::function<void()> onTap, QWidget* parent)
      : KitWidget(parent), level_(record.level), read_(record.read), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("notificationItem"));
    auto* column = new QVBoxLayout(this);
    // The left margin is 10 before the level dot, 8 for the dot and 10 after it, so the text
    // starts at x 28. paintEvent draws the dot with the same numbers, and the two must change
    // together.
    column->setContentsMargins(10 + 8 + 10, 10, 10, 10);
    column->setSpacing(4);
    auto* first = new QHBoxLayout();
    first->setSpacing(8);
    auto* title = new TextWidget(TextWidgetOptions{.text = record.title, .color = KitColorRole::strongText, .size = 12,
                                                   .weight = 700, .maxLines = 1, .overflow = TextOverflow::ellipsis},
                                 this);
    title->setObjectName(QStringLiteral("notificationTitle"));
    first->addWidget(title, 1);
    first->addWidget(new TextWidget(TextWidgetOptions{.text = AppBarMessagePanel::formatTime(record.timeMs),
                                                      .color = KitColorRole::secondaryText, .size = 11, .maxLines = 1},
                                    this));
    column->addLayout(first);
    auto* summary = new TextWidget(TextWidgetOptions{.text = record.summary, .size = 11, .lineHeight = 1.35,
                                                     .maxLines = 2, .overflow = TextOverflow::ellipsis},
                                   this);
    summary->setObjectName(QStringLiteral("notificationSummary"));
    column->addWidget(summary);
    // A source of nothing but spaces adds no line; any other is shown untrimmed.
    if (!record.source.trimmed().isEmpty()) {
      column->addWidget(new TextWidget(TextWidgetOptions{.text = record.source, .color = KitColorRole::secondaryText,
                                                         .size = 11, .maxLines = 1, .overflow = TextOverflow::ellipsis},
                                       this));
    }
  }

  bool isRead() const { return read_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor level = color(AppBarMessagePanel::levelColor(level_));
    // Only unread records get a ground and a border in their level's colour; a read one keeps just
    // the dot.
    if (!read_) {
      QColor border = level;
      border.setAlphaF(0.65);
      p.setPen(QPen(border, 1));
      p.setBrush(color(kUnreadFill));
      p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(level);
    p.drawEllipse(QRectF(10, 10 + 5, 8, 8));
  }
  void mousePressEvent(QMouseEvent* event) override {
    // Acts on the press, not the release. The tap may take this item out of the tree, so nothing
    // follows the call here.
    if (event->button() == Qt::LeftButton && onTap_) onTap_();
  }

 private:
  AppNotificationLevel level_;
  bool read_;
  std::function<void()> onTap_;
};

ButtonWidget* headerAction(const QString& key, std::function<void()> onTap, QWidget* parent) {
  auto* button = new ButtonWidget(
      ButtonWidgetOptions{.type = ButtonWidgetType::child,
                          .onTap = std::move(onTap),
                          .child = new TextWidget(TextWidgetOptions{.text = key, .color = kAccent, .size = 11,
                                                                    .weight = 700, .maxLines = 1}),
                          .padding = QMarginsF(6, 4, 6, 4)},
      parent);
  // The text key doubles as the object name, so changing a key also changes the name the button is
  // found by.
  button->setObjectName(key);
  return button;
}

}  // namespace

KitColor AppBarMessagePanel::levelColor(AppNotificationLevel level) {
  switch (level) {
    case AppNotificationLevel::success:
      return KitColorRole::signalGood;
    case AppNotificationLevel::warning:
      return KitColorRole::signalWarning;
    case AppNotificationLevel::error:
      return KitColorRole::signalBad;
    // Info leaves the switch for the final return, which also covers a value outside the enum.
    // With no default case, compilers can still warn about a level that has no case.
    case AppNotificationLevel::info:
      break;
  }
  return KitColorRole::signalInfo;
}

QString AppBarMessagePanel::formatTime(qint64 timeMs) {
  // Without a config service fixed defaults stand in. A row formats its time once, when it is
  // built, so a changed format or zone shows only after the next rebuild.
  auto* config = tryFind<ConfigService>();
  return AppTimeFormatUtils::formatTimestamp(
      timeMs, QStringLiteral("yyyy-MM-dd HH:mm:ss"),
      config ? config->timeFormatId().current() : QStringLiteral("yyyy_mm_dd"),
      config ? config->timeZoneId().current() : QStringLiteral("Asia/Shanghai"));
}

AppBarMessagePanel::AppBarMessagePanel(std::function<void()> close,
                                       std::function<void(const AppNotificationRecord&)> showDetail, QWidget* parent)
    : KitWidget(parent), close_(std::move(close)), showDetail_(std::move(showDetail)) {
  setObjectName(QStringLiteral("messageCentre"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new QWidget(this);
  header_->setFixedHeight(kHeaderHeight);
  headerRow_ = new QHBoxLayout(header_);
  // The bottom margin of 1 leaves room for the dividing line that paintEvent draws along the
  // header's lower edge.
  headerRow_->setContentsMargins(12, 0, 12, 1);
  headerRow_->setSpacing(0);
  column->addWidget(header_);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  list_ = new QWidget();
  list_->setAutoFillBackground(false);
  listColumn_ = new QVBoxLayout(list_);
  listColumn_->setContentsMargins(10, 10, 10, 10);
  listColumn_->setSpacing(8);
  scroll->setWidget(list_);
  list_->setAutoFillBackground(false);  // setWidget turned it on: the panel's own fill shows
  column->addWidget(scroll, 1);
  // Subscribed last, because rebuild needs the header row, the list and its column to exist.
  AppNotificationService::to().notifications().value(
      [this](const std::vector<AppNotificationRecord>& records) { rebuild(records); }, lifetime());
}

// Can run while a row or header button of this same panel is still handling its press, since those
// actions change the service.
void AppBarMessagePanel::rebuild(const std::vector<AppNotificationRecord>& records) {
  auto clearLayout = [](QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
      // A header action may be the caller: off the tree now, deleted later.
      if (QWidget* widget = item->widget()) {
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
      }
      // takeAt hands the item over to the caller. Deleting it frees spacers and wrappers but not
      // the widget, which is why the widget is dealt with separately above.
      delete item;
    }
  };
  clearLayout(headerRow_);
  clearLayout(listColumn_);
  auto& service = AppNotificationService::to();
  const int unread = service.unreadCount();
  headerRow_->addWidget(new TextWidget(TextWidgetOptions{.text = QStringLiteral("notification_records"),
                                                         .color = KitColorRole::strongText, .weight = 700,
                                                         .maxLines = 1, .overflow = TextOverflow::ellipsis},
                                       header_));
  if (unread > 0) {
    // The pill is painted around the badge's text box, not inside it, so the gap of 8 is widened
    // by the left padding to 14; the spacing after the badge makes room for the right padding.
    headerRow_->addSpacing(8 + kBadgePadding.left());
    auto* badge = new TextWidget(TextWidgetOptions{.text = kw::tr(QStringLiteral("unread_messages")) + u' ' + QString::number(unread),
                                                   .color = KitColorRole::strongText, .size = 10, .weight = 700,
                                                   .maxLines = 1},
                                 header_);
    badge->setObjectName(QStringLiteral("unreadBadge"));
    // The count is never cut: the title gives way first.
    badge->setMinimumWidth(badge->sizeHint().width());
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    headerRow_->addWidget(badge);
    headerRow_->addSpacing(kBadgePadding.right());
    unreadBadge_ = badge;
  }
  headerRow_->addStretch(1);
  // The two actions have separate conditions: with three records, all read, only the clear action
  // appears.
  if (unread > 0) {
    headerRow_->addWidget(headerAction(QStringLiteral("mark_all_read"), [] { AppNotificationService::to().markAllRead(); },
                                       header_));
    headerRow_->addSpacing(8);
  }
  if (!records.empty()) {
    headerRow_->addWidget(headerAction(QStringLiteral("clear_label"), [] { AppNotificationService::to().clear(); },
                                       header_));
  }
  if (records.empty()) {
    auto* empty = new TextWidget(TextWidgetOptions{.text = QStringLiteral("no_content"),
                                                   .color = KitColor(KitColorRole::secondaryText).withOpacity(0.7),
                                                   .textAlign = TextAlign::center},
                                 list_);
    empty->setObjectName(QStringLiteral("noContent"));
    // Equal stretches above and below keep the text in the middle of the list's height.
    listColumn_->addStretch(1);
    listColumn_->addWidget(empty);
    listColumn_->addStretch(1);
    settle();
    return;
  }
  for (const AppNotificationRecord& record : records) {
    // The record is captured by copy: marking it read may change the service's list while the tap
    // is still using the record.
    listColumn_->addWidget(new RecordItem(record, [this, record] { tapRecord(record); }, list_));
  }
  // The stretch takes the spare height, so a few rows stay at the top at their own height.
  listColumn_->addStretch(1);
  settle();
}

void AppBarMessagePanel::settle() {
  // Parts added to a shown panel stay hidden unless shown; laid out now, so
  // a press right after a change lands on what it shows.
  for (QLayout* layout : {static_cast<QLayout*>(headerRow_), static_cast<QLayout*>(listColumn_)}) {
    for (int i = 0; i < layout->count(); ++i) {
      // Spacers and stretches have no widget and are passed over.
      if (QWidget* widget = layout->itemAt(i)->widget()) widget->show();
      // Only the header's parts are centred vertically; the rows of the list keep their full
      // cells.
      if (layout == headerRow_) layout->itemAt(i)->setAlignment(Qt::AlignVCenter);
    }
    layout->activate();
  }
}

// The record is marked read first, while the panel is surely still there; the detail opens last,
// after the panel has closed.
void AppBarMessagePanel::tapRecord(const AppNotificationRecord& record) {
  AppNotificationService::to().markRead(record.id);
  // Copied first: closing deletes this panel (later) and its items.
  auto showDetail = showDetail_;
  if (close_) close_();
  // After the close only the local copy and the argument are used, no members of the panel.
  if (showDetail) showDetail(record);
}

void AppBarMessagePanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color(KitColorRole::frameBorder), 1));
  p.setBrush(color(KitColorRole::panelBackground));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  // Drawn half a pixel above the header's end, so the one-pixel line fills the header's last row.
  p.drawLine(QPointF(0, kHeaderHeight - 0.5), QPointF(width(), kHeaderHeight - 0.5));
  // clearLayout hides a replaced badge at once, so no pill is drawn for one that only waits for
  // its deletion.
  if (unreadBadge_ && unreadBadge_->isVisible()) {
    // The text's own box grown by the pill's padding (the row leaves room for it).
    const QRectF pill = QRectF(unreadBadge_->mapTo(this, QPoint()), unreadBadge_->size())
                            .marginsAdded(QMarginsF(kBadgePadding))
                            .adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(color(kBadgeRed.withOpacity(0.5)), 1));
    p.setBrush(color(kBadgeRed.withOpacity(0.16)));
    p.drawRoundedRect(pill, 4, 4);
  }
}

}  // namespace kw

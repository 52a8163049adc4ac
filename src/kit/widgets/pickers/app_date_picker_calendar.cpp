#include "kit/widgets/pickers/app_date_picker_calendar.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/icons/icon_glyph.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QHeaderView>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSpinBox>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>

namespace kw::detail {
namespace {

QColor role(KitColorRole r) { return KitColor(r).resolve(); }

// An icon-font glyph as a tool button's icon, in one colour.
QIcon glyphIcon(IconGlyph glyph, int size, const QColor& color) {
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  QFont font(kIconFontFamily);
  font.setPixelSize(size);
  p.setFont(font);
  p.setPen(color);
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::fromUcs4(&glyph.codepoint, 1));
  p.end();
  QIcon icon;
  icon.addPixmap(pixmap, QIcon::Normal);
  icon.addPixmap(pixmap, QIcon::Disabled);  // the page at a bound: the arrow still reads as an arrow
  return icon;
}

QLocale shownLocale() {
  const auto& locale = Translations::instance().locale();
  if (locale && locale->languageCode == u"zh") return QLocale(QLocale::Chinese, QLocale::China);
  return QLocale(QLocale::English, QLocale::UnitedStates);
}

}  // namespace

AppDatePickerCalendar::AppDatePickerCalendar(QWidget* parent) : QCalendarWidget(parent) {
  setGridVisible(false);
  setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
  if (auto* month = findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"))) {
    month->setMenu(nullptr);
    month->setPopupMode(QToolButton::DelayedPopup);
  }
  // The panel gives the calendar its width; the day columns share it.
  if (layout()) layout()->setSizeConstraint(QLayout::SetNoConstraint);
  if (QTableView* grid = view()) {
    grid->viewport()->installEventFilter(this);
    grid->horizontalHeader()->setMinimumSectionSize(1);
    grid->verticalHeader()->setMinimumSectionSize(1);
  }
  applyLook();
}

void AppDatePickerCalendar::applyLook() {
  const QColor ground = role(KitColorRole::pageBackground);
  const QColor text = role(KitColorRole::bodyText);
  QPalette look = palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (QPalette::ColorRole r : {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button}) {
      look.setColor(group, r, ground);
    }
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      look.setColor(group, r, group == QPalette::Disabled ? role(KitColorRole::track) : text);
    }
    look.setColor(group, QPalette::Highlight, role(KitColorRole::accent));
    look.setColor(group, QPalette::HighlightedText, role(KitColorRole::strongText));
  }
  setPalette(look);
  setFont(kitFont(12, 400));
  setLocale(shownLocale());

  // The month and year over the grid, on the panel's ground.
  if (auto* bar = findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"))) {
    bar->setBackgroundRole(QPalette::Window);
    QPalette barLook = look;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      barLook.setColor(group, QPalette::ButtonText, role(KitColorRole::strongText));
    }
    bar->setPalette(barLook);
    const QFont title = kitFont(13, 600);
    for (const char* name : {"qt_calendar_monthbutton", "qt_calendar_yearbutton"}) {
      if (auto* b = bar->findChild<QToolButton*>(QLatin1String(name))) b->setFont(title);
    }
    if (auto* year = bar->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"))) {
      year->setFont(title);
      QPalette fieldLook = look;
      fieldLook.setColor(QPalette::Base, role(KitColorRole::inputFill));
      fieldLook.setColor(QPalette::Text, role(KitColorRole::strongText));
      year->setPalette(fieldLook);
    }
    const QColor arrow = role(KitColorRole::secondaryText);
    if (auto* b = bar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth"))) {
      b->setIcon(glyphIcon(IconGlyph::arrowLeft(), 18, arrow));
    }
    if (auto* b = bar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"))) {
      b->setIcon(glyphIcon(IconGlyph::arrowRight(), 18, arrow));
    }
  }

  QTextCharFormat header;
  header.setForeground(role(KitColorRole::secondaryText));
  header.setBackground(ground);
  header.setFont(kitFont(11, 400));
  setHeaderTextFormat(header);
  // Weekends in the same grey as the other days (the toolkit paints them red).
  for (int day = Qt::Monday; day <= Qt::Sunday; ++day) setWeekdayTextFormat(static_cast<Qt::DayOfWeek>(day), header);
  update();
}

QTableView* AppDatePickerCalendar::view() const {
  return findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
}

// The first row holds the day names; the days are the six weeks below it,
// from the week before the one of the shown month's first day when that
// day opens a week, else from that week.
QDate AppDatePickerCalendar::gridStart() const {
  const QDate firstOfMonth(yearShown(), monthShown(), 1);
  const int lead = (firstOfMonth.dayOfWeek() - firstDayOfWeek() + 7) % 7;
  return firstOfMonth.addDays(-(lead == 0 ? 7 : lead));
}

QRect AppDatePickerCalendar::dayRect(QDate day) const {
  QTableView* grid = view();
  if (!grid || !grid->model() || !day.isValid()) return {};
  const qint64 offset = gridStart().daysTo(day);
  if (offset < 0 || offset >= 42) return {};
  const QModelIndex index = grid->model()->index(1 + static_cast<int>(offset / 7), static_cast<int>(offset % 7));
  const QRect cell = grid->visualRect(index);
  return QRect(grid->viewport()->mapTo(this, cell.topLeft()), cell.size());
}

QDate AppDatePickerCalendar::dayAt(QPoint point) const {
  QTableView* grid = view();
  if (!grid) return {};
  const QModelIndex index = grid->indexAt(grid->viewport()->mapFrom(this, point));
  if (!index.isValid() || index.row() < 1) return {};
  return gridStart().addDays(7 * (index.row() - 1) + index.column());
}

bool AppDatePickerCalendar::eventFilter(QObject* watched, QEvent* event) {
  QTableView* grid = view();
  if (grid && watched == grid->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QDate day = dayAt(grid->viewport()->mapTo(this, mouse->position().toPoint()));
        if (day.isValid() && (day < minimumDate() || day > maximumDate())) return true;
        break;
      }
      default: break;
    }
  }
  return QCalendarWidget::eventFilter(watched, event);
}

void AppDatePickerCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillRect(rect, role(KitColorRole::pageBackground));
  const bool inRange = date >= minimumDate() && date <= maximumDate();
  const bool inMonth = date.month() == monthShown() && date.year() == yearShown();
  const bool chosen = date == selectedDate();
  const QRectF mark = QRectF(rect).adjusted(3, 2, -3, -2);
  QColor text = inRange ? (inMonth ? role(KitColorRole::bodyText) : role(KitColorRole::secondaryText))
                        : role(KitColorRole::track);
  int weight = 400;
  if (chosen) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(role(KitColorRole::accent));
    painter->drawRoundedRect(mark, 4, 4);
    text = role(KitColorRole::strongText);
    weight = 600;
  } else if (date == QDateTime::fromMSecsSinceEpoch(clock().nowMs()).date()) {
    painter->setPen(QPen(role(KitColorRole::accent), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(mark.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }
  painter->setPen(text);
  painter->setFont(kitFont(12, weight));
  painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
  painter->restore();
}

}  // namespace kw::detail

#pragma once

#include <QCalendarWidget>

class QTableView;

namespace kw::detail {

// The toolkit's month calendar in the kit's look: every colour from the
// palette, days drawn by us (the chosen day on the accent, days outside the
// bounds dimmed), the month paged by the arrows and the year typed in its
// field. A tap on a day outside the bounds does nothing (the toolkit would
// move the choice to the nearest bound). The month list is left out: it is a window of its own, and a press
// in it would count as a press outside the date panel.
class AppDatePickerCalendar : public QCalendarWidget {
  Q_OBJECT
 public:
  explicit AppDatePickerCalendar(QWidget* parent = nullptr);

  // Takes the palette's colours and the language's day and month names again.
  void applyLook();
  // The cell of day on the shown page, in the calendar's coordinates (empty
  // when the page does not show it).
  QRect dayRect(QDate day) const;
  // The day under a point of the calendar; none off the day grid.
  QDate dayAt(QPoint point) const;

 protected:
  void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTableView* view() const;
  QDate gridStart() const;
};

}  // namespace kw::detail

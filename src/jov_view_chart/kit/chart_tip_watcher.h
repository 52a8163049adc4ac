#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace kw {

// Shows a chart tooltip for a widget: after the pointer has rested on it
// for 300 ms, for 3 s, 15 px from it (below when there is room, else
// above), as an entry of the window's top overlay that lets the pointer
// through. Leaving or pressing the widget hides it. Timers run on the
// process scheduler.
class ChartTipWatcher : public QObject {
 public:
  static constexpr qint64 kRestMs = 300;
  static constexpr qint64 kShowMs = 3000;
  static constexpr int kGap = 15;

  // Watches target for as long as both live.
  ChartTipWatcher(QWidget* target, QString message);
  ~ChartTipWatcher() override;

  void setMessage(const QString& message);
  const QString& message() const { return message_; }
  // The tip on screen, or null.
  QWidget* shownTip() const { return tip_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void restart();
  void show();
  void hide();

  QPointer<QWidget> target_;
  QString message_;
  QPointer<QWidget> tip_;
  TimerHandle timer_;
  Lifetime lifetime_;
};

}  // namespace kw

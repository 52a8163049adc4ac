#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QInputEvent;

namespace kw {

// Sees the application's input events of one type at the first widget they
// reach, before that widget does, and each of them once: an event a widget
// ignores travels on to its parents as the same event, and the tap does
// not see it again. A handler that returns true takes the event; it goes
// no further.
class InputEventTap : public QObject {
 public:
  using Handler = std::function<bool(QWidget* receiver, QInputEvent* event)>;

  // Installs a tap on the application, for as long as the application lives.
  static void install(QEvent::Type type, Handler handler);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  InputEventTap(QEvent::Type type, Handler handler, QObject* parent);

  QEvent::Type type_;
  Handler handler_;
  QPointer<QWidget> lastReceiver_;
  quint64 lastTimestamp_ = 0;
};

}  // namespace kw

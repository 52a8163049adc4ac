#include "jov_view_chart/widget/input_event_tap.h"

#include <QCoreApplication>
#include <QInputEvent>

namespace kw {

void InputEventTap::install(QEvent::Type type, Handler handler) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  app->installEventFilter(new InputEventTap(type, std::move(handler), app));
}

InputEventTap::InputEventTap(QEvent::Type type, Handler handler, QObject* parent)
    : QObject(parent), type_(type), handler_(std::move(handler)) {}

bool InputEventTap::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != type_ || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  auto* input = static_cast<QInputEvent*>(event);
  // On its way up to the parents of the widget that ignored it.
  if (lastReceiver_ && widget != lastReceiver_ && widget->isAncestorOf(lastReceiver_) &&
      input->timestamp() == lastTimestamp_) {
    return false;
  }
  lastReceiver_ = widget;
  lastTimestamp_ = input->timestamp();
  return handler_(widget, input);
}

}  // namespace kw

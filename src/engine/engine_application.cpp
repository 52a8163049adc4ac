#include "engine/engine_application.h"

#include "foundation/diagnostics.h"
#include "foundation/errors.h"

#include <QEvent>
#include <QMetaEnum>

namespace kw {
namespace {

QString describeDelivery(QObject* receiver, QEvent* event) {
  QString eventName = QStringLiteral("an event");
  if (event) {
    const char* key = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
    eventName = key ? QString::fromLatin1(key) : QString::number(int(event->type()));
  }
  const QString target = receiver ? QString::fromLatin1(receiver->metaObject()->className())
                                  : QStringLiteral("nothing");
  return QStringLiteral("while handling %1 of %2").arg(eventName, target);
}

}  // namespace

EngineApplication::EngineApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool EngineApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    handleDeliveryError(receiver, event, std::current_exception());
    return false;
  }
}

void EngineApplication::handleDeliveryError(QObject* receiver, QEvent* event, std::exception_ptr error) {
  if (receiver && receiver->isWidgetType()) {
    reportFrameworkError(FrameworkErrorDetails{error, {}, describeDelivery(receiver, event)});
    return;
  }
  if (reportPlatformError(error, {})) return;
  debugPrint(QStringLiteral("Unhandled exception: ") + describeException(error) + QStringLiteral(" (") +
             describeDelivery(receiver, event) + QLatin1Char(')'));
}

}  // namespace kw

#pragma once

#include <QApplication>

#include <exception>

namespace kw {

// The process's application object. Qt gives exceptions no way through its
// event loop, so every delivery is guarded here: an error thrown while a
// widget builds, lays out, paints or handles input goes to the framework
// handler; any other error goes to the platform handler and, when that does
// not take it, to our own report. The process never dies of it.
class EngineApplication : public QApplication {
  Q_OBJECT
 public:
  EngineApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // What notify() does with an error that escaped the delivery of event to
  // receiver (either may be null).
  static void handleDeliveryError(QObject* receiver, QEvent* event, std::exception_ptr error);
};

}  // namespace kw

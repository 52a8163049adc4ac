#pragma once

#include <QObject>

class QSocketNotifier;

namespace kw {

// Ends the event loop cleanly (exit code 0; the runner then takes the
// engine's exit code, 1 after a failed start) on SIGTERM or SIGINT. The signal
// handler only writes a byte to a pipe; the loop reads it and quits, so no
// Qt code ever runs inside the handler. One instance per process.
class SignalQuitter : public QObject {
  Q_OBJECT
 public:
  explicit SignalQuitter(QObject* parent = nullptr);
  ~SignalQuitter() override;

  bool isInstalled() const { return notifier_ != nullptr; }

 private:
  void drain();

  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kw

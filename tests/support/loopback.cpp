#include "support/loopback.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

namespace kw::test {

bool pumpUntil(const std::function<bool()>& done, int limitMs) {
  if (done()) return true;
  // The guard's own timer event wakes the wait when time is up.
  QTimer guard;
  guard.setSingleShot(true);
  guard.start(limitMs);
  while (!done() && guard.isActive()) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return done();
}

bool pumpUntilQuiet(const std::function<bool()>& done, const std::function<bool()>& busy, int limitMs) {
  QTimer guard;
  guard.setSingleShot(true);
  guard.start(limitMs);
  int quietTurns = 0;
  while (!done() && guard.isActive()) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (busy && busy()) {
      quietTurns = 0;
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      continue;
    }
    // A turn that dispatched nothing: no socket had bytes, no event was queued.
    if (QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents)) {
      quietTurns = 0;
    } else if (++quietTurns == 2) {
      break;
    }
  }
  return done();
}

void pumpPending() {
  pumpUntilQuiet([] { return false; });
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

quint16 closedLoopbackPort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  const quint16 port = server.serverPort();
  server.close();
  return port;
}

}  // namespace kw::test

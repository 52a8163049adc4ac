#include "support/loopback.h"

#include "foundation/scheduler.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

#include <dirent.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstdlib>

namespace kw::test {

namespace {

// Whether a TCP socket of this process still holds bytes it has not sent:
// the kernel keeps a small write back (Nagle's rule) until the peer
// acknowledges the one before, which a delayed acknowledgement does up to
// 40 ms later, even on loopback. The bytes are on their way all the same.
bool bytesHeldBack() {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return false;
  bool held = false;
  while (const dirent* entry = readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == dirfd(fds)) continue;
    int type = 0;
    socklen_t size = sizeof type;
    if (getsockopt(int(fd), SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) continue;
    int domain = 0;
    size = sizeof domain;
    if (getsockopt(int(fd), SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0 || (domain != AF_INET && domain != AF_INET6))
      continue;
    // A socket whose connection never came up (refused, say) sends nothing.
    sockaddr_storage peer{};
    socklen_t peerSize = sizeof peer;
    if (getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) continue;
    int unsent = 0;
    // A listening socket has no queue and answers with an error.
    if (ioctl(int(fd), SIOCOUTQNSD, &unsent) == 0 && unsent > 0) {
      held = true;
      break;
    }
  }
  closedir(fds);
  return held;
}

}  // namespace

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
      if (!bytesHeldBack()) break;
      // Quiet only for now: the held bytes wake the loop once they land.
      quietTurns = 0;
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
  }
  return done();
}

bool settleOnManualTime(ManualScheduler& time, const std::function<bool()>& done, qint64 stepMs, int maxSteps,
                        const std::function<bool()>& busy) {
  for (int step = 0;; ++step) {
    if (pumpUntilQuiet(done, busy)) return true;
    if (step == maxSteps) return false;
    time.advance(stepMs);
  }
}

void pumpPending(const std::function<bool()>& busy) {
  pumpUntilQuiet([] { return false; }, busy);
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

#pragma once

// What the push-to-paint benchmarks share: a loopback user-stream peer
// served from a thread of its own, a watch on the paints of a table's body,
// the clock they are timed by and the percentiles they report.
#include "foundation/value.h"
#include "kit/widgets/tables/app_table.h"
#include "services/transport/web_socket_service.h"
#include "support/loopback.h"
#include "support/loopback_websocket_server.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <utility>
#include <vector>

// A namespace of their own: other bench headers have helpers of the same
// names.
namespace kw::bench::push {

inline qint64 steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The p-th value of the samples (p in 0..1), 0 without any.
inline double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0.0;
  std::sort(samples.begin(), samples.end());
  return samples[std::min(samples.size() - 1, static_cast<size_t>(p * (samples.size() - 1) + 0.5))];
}

// The user-stream peer, served from a thread of its own.
class UserStreamPeerThread : public QThread {
 public:
  QUrl start() {
    QThread::start();
    return ready_.get_future().get();
  }
  // Sends the frame to a connection (the first unless told) from the
  // peer's thread; sendBinary as a binary frame, gzip-compressed pushes
  // among them.
  void send(const QString& frame, int connection = 0) {
    QMetaObject::invokeMethod(server_, [server = server_, frame, connection] { server->sendText(frame, connection); });
  }
  void sendBinary(const QByteArray& bytes, int connection = 0) {
    QMetaObject::invokeMethod(server_, [server = server_, bytes, connection] { server->sendBinary(bytes, connection); });
  }
  void stop() {
    quit();
    wait();
  }

 protected:
  void run() override {
    test::LoopbackWebSocketServer server;
    server_ = &server;
    ready_.set_value(server.url(u"/ws"));
    exec();
    server_ = nullptr;
  }

 private:
  test::LoopbackWebSocketServer* server_ = nullptr;
  std::promise<QUrl> ready_;
};

// Notes the end of every paint of the table's body and whether the rows it
// painted pass the test: the table's rows as its owner gave them, before
// any displayRow makes them into what the cells show.
class TablePaintWatch : public QObject {
 public:
  TablePaintWatch(AppTable& table, std::function<bool(const ValueList& rows)> shows)
      : table_(table), shows_(std::move(shows)) {
    table.body()->installEventFilter(this);
  }
  qint64 paintedAtNs = 0;
  bool shown = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (inside_ || event->type() != QEvent::Paint || watched != table_.body()) return false;
    // Paint now, then note the time: the paint is over when the time is
    // taken, and the check of what it showed stays outside the span.
    inside_ = true;
    QCoreApplication::sendEvent(watched, event);
    inside_ = false;
    paintedAtNs = steadyNs();
    shown = shows_(table_.options().rows);
    return true;
  }

 private:
  AppTable& table_;
  std::function<bool(const ValueList&)> shows_;
  bool inside_ = false;
};

// Connects the socket under key to the peer at url, pumping the event loop
// until it is open (10 s at most); false when it never opened.
inline bool connectToPeer(WebSocketService& ws, const QString& key, const QUrl& url) {
  bool connected = false;
  const auto connect = [&]() -> QCoro::Task<void> {
    auto opening = ws.connect(key, url.toString());
    co_await std::move(opening);
    connected = true;
  };
  auto connecting = connect();
  return test::pumpUntil([&] { return connected; }, 10'000) && ws.isConnected(key);
}

}  // namespace kw::bench::push

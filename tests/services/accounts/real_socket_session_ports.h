#pragma once

#include "foundation/async.h"
#include "services/accounts/account_user_ws_fixture.h"
#include "services/order/order_service.h"
#include "services/transport/http_service.h"
#include "services/transport/web_socket_service.h"
#include "support/loopback.h"

#include <functional>

namespace kw::test {

// The fake surroundings of the account sessions, but with the sockets of
// the registry's socket client: an exchange service logs in and subscribes
// on real loopback sockets of its imitation.
class RealSocketPorts : public FakeSessionPorts {
 public:
  QCoro::Task<void> connect(QString key, QString url, WebSocketConnectOptions options) override {
    connects.push_back(key);
    return WebSocketService::to().connect(std::move(key), std::move(url), std::move(options));
  }
  std::shared_ptr<WebSocketFrameStream> stream(const QString& key) override {
    return WebSocketService::to().stream(key);
  }
  void send(const QString& key, Value message) override { spawn(WebSocketService::to().send(key, std::move(message))); }
  QCoro::Task<void> close(QString key) override {
    closes.push_back(key);
    return WebSocketService::to().close(std::move(key));
  }
  // With an order service set, each message also goes the way the
  // application sends it.
  void ingestUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures,
                         const QString& platform) override {
    FakeSessionPorts::ingestUserWsEvent(accountKey, frame, isFutures, platform);
    if (orders) orders->ingestUserWsEvent(accountKey, frame, isFutures, platform);
  }
  OrderService* orders = nullptr;
};

// Moves manual time on a second at a time until done() holds, at most a
// minute; loopback I/O lands between the steps, requests until answered.
inline bool waitSecondsUntil(ManualScheduler& time, const HttpService& http, const std::function<bool()>& done) {
  return settleOnManualTime(time, done, 1000, 60, [&] { return http.requestsInFlight() > 0; });
}

}  // namespace kw::test

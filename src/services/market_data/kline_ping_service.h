#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/transport/web_socket_service.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace kw {

namespace detail {

// How a latency ping looks on each exchange's candle socket and how its
// answer is recognised.
enum class PingMode { binanceList, okxText, bitgetText, bybitJson };

// "Bitget", "OKX" and "ByBit" have their own modes; any other source pings
// the Binance way.
PingMode pingModeFor(const QString& dataSource);
// The message to send: a map (sent as compact JSON) or a text.
Value buildPing(PingMode mode, const QString& pingId);
bool matchPong(PingMode mode, const WebSocketFrame& frame, const QString& pendingId);
// The socket key the exchange services open their candle socket under for
// this data source and market mode; none for an exchange without one (HTX).
std::optional<QString> resolveKlineWsKey(const QString& dataSource, const QString& marketMode);

}  // namespace detail

// The round trip to the exchange of the current data source, for the
// footer's signal indicator. Every 3 s it pings the candle socket of the
// current market mode and times the answer (5 s at most); for HTX it times a
// server-time request instead. Any change of the data source or the market
// mode starts it over. Logs nothing.
class KlinePingService : public Service {
 public:
  KlinePingService();
  ~KlinePingService() override;

  static KlinePingService& to() { return find<KlinePingService>(); }

  // Watches the data source and the market mode (once), pings at once and
  // then every 3 s.
  virtual QCoro::Task<KlinePingService*> init();
  void onClose() override;

  // The last round trip in milliseconds; none when unknown, failed or late.
  ObservableValue<std::optional<qint64>>& latency() { return latency_; }

  qint64 pingIntervalMs() const { return 3000; }
  qint64 answerTimeoutMs() const { return 5000; }

 private:
  void startTimer();
  void sendPing();
  QCoro::Task<void> sendSocketPing(QString key, Value message, quint64 token);
  QCoro::Task<void> sendHtxHttpPing();
  void handleWsMessage(const WebSocketFrame& frame);
  bool ensureStreamSubscribed(const QString& key);
  void dropSubscription();
  void clearPending();
  void reset();
  // The ping that is still the pending one, not a later or a reset one.
  bool isPending(quint64 token) const { return pendingId_ && pendingToken_ == token; }

  ObservableValue<std::optional<qint64>> latency_;
  Lifetime watchers_;
  bool watching_ = false;
  TimerHandle pingTimer_;
  TimerHandle timeoutTimer_;

  Lifetime subscription_;
  std::shared_ptr<WebSocketFrameStream> subscribedStream_;
  QString subscribedKey_;
  QString subscribedMarketMode_;

  qint64 sequence_ = 1;
  std::optional<QString> pendingId_;
  std::optional<detail::PingMode> pendingMode_;
  std::optional<qint64> stopwatchStartMs_;
  quint64 pendingToken_ = 0;

  // Ends with the service (not on close): a ping still in flight checks its
  // guard before it touches the service.
  Lifetime lifetime_;
};

}  // namespace kw

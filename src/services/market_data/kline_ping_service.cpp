#include "services/market_data/kline_ping_service.h"

#include "foundation/async.h"
#include "foundation/number_format.h"
#include "services/settings/config_service.h"
#include "services/transport/http_service.h"
#include "services/transport/platform_endpoints.h"

namespace kw {
namespace detail {
namespace {

// A frame's JSON map; none for anything else.
std::optional<Value> decodeToMap(const WebSocketFrame& frame) {
  auto decoded = decodeFrameJson(frame);
  if (!decoded || !decoded->isMap()) return std::nullopt;
  return decoded;
}

// The text form of a JSON scalar as the exchanges' ids and op codes are
// compared; none for an absent or null entry.
std::optional<QString> textOf(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
      return std::nullopt;
    case Value::Kind::string:
      return value.stringRef();
    case Value::Kind::integer:
      return QString::number(value.toInt());
    case Value::Kind::real:
      return num::formatDouble(value.toDouble());
    case Value::Kind::boolean:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
      return value.debugString();
  }
}

}  // namespace

PingMode pingModeFor(const QString& dataSource) {
  if (dataSource == QLatin1String("Bitget")) return PingMode::bitgetText;
  if (dataSource == QLatin1String("OKX")) return PingMode::okxText;
  if (dataSource == QLatin1String("ByBit")) return PingMode::bybitJson;
  return PingMode::binanceList;
}

Value buildPing(PingMode mode, const QString& pingId) {
  switch (mode) {
    case PingMode::binanceList:
      return Value::object({{QStringLiteral("id"), pingId}, {QStringLiteral("method"), "LIST_SUBSCRIPTIONS"}});
    case PingMode::okxText:
    case PingMode::bitgetText:
      return QStringLiteral("ping");
    case PingMode::bybitJson:
      return Value::object({{QStringLiteral("op"), "ping"}, {QStringLiteral("req_id"), pingId}});
  }
  return {};
}

bool matchPong(PingMode mode, const WebSocketFrame& frame, const QString& pendingId) {
  switch (mode) {
    case PingMode::binanceList: {
      const auto map = decodeToMap(frame);
      return map && textOf(map->value(QStringLiteral("id"))) == pendingId;
    }
    case PingMode::okxText:
    case PingMode::bitgetText: {
      const auto* text = std::get_if<QString>(&frame);
      return text && text->toLower().contains(QLatin1String("pong"));
    }
    case PingMode::bybitJson: {
      const auto map = decodeToMap(frame);
      if (!map) return false;
      auto isPong = [&](const char* key) {
        const auto text = textOf(map->value(QLatin1String(key)));
        return text && text->toLower() == QLatin1String("pong");
      };
      if (!isPong("op") && !isPong("ret_msg")) return false;
      if (!map->contains(QStringLiteral("req_id"))) return true;
      return textOf(map->value(QStringLiteral("req_id"))) == pendingId;
    }
  }
  return false;
}

std::optional<QString> resolveKlineWsKey(const QString& dataSource, const QString& marketMode) {
  const QString source = dataSource.trimmed().toLower();
  const bool futures = marketMode == QLatin1String("Futures");
  const char* prefix = nullptr;
  if (source == QLatin1String("binance")) prefix = "binance";
  else if (source == QLatin1String("bybit")) prefix = "ByBit";
  else if (source == QLatin1String("okx")) prefix = "OKX";
  else if (source == QLatin1String("bitget")) prefix = "Bitget";
  if (!prefix) return std::nullopt;
  return QString::fromLatin1(prefix) + (futures ? QStringLiteral("_futures_kline_usdt") : QStringLiteral("_kline"));
}

}  // namespace detail

namespace {
const QString kHtxHttpPingId = QStringLiteral("htx-http");
}

KlinePingService::KlinePingService() = default;

KlinePingService::~KlinePingService() {
  pingTimer_.cancel();
  timeoutTimer_.cancel();
}

QCoro::Task<KlinePingService*> KlinePingService::init() {
  if (!watching_) {
    watching_ = true;
    auto& config = ConfigService::to();
    config.defaultDataSource().changes([this](const QString&) { reset(); }, watchers_);
    config.marketMode().changes([this](const QString&) { reset(); }, watchers_);
  }
  startTimer();
  co_return this;
}

void KlinePingService::onClose() {
  pingTimer_.cancel();
  timeoutTimer_.cancel();
  watchers_.release();
  watching_ = false;
  dropSubscription();
}

void KlinePingService::startTimer() {
  pingTimer_.cancel();
  sendPing();
  pingTimer_ = scheduler().periodic(pingIntervalMs(), [this] { sendPing(); });
}

void KlinePingService::sendPing() {
  auto& config = ConfigService::to();
  const QString dataSource = config.defaultDataSource().current();
  if (dataSource == QLatin1String("HTX")) {
    spawn(sendHtxHttpPing());
    return;
  }
  if (pendingId_) return;  // answered or timed out first

  const auto key = detail::resolveKlineWsKey(dataSource, config.marketMode().current());
  if (!key || !ensureStreamSubscribed(*key) || !WebSocketService::to().isConnected(*key)) {
    latency_.set(std::nullopt);
    return;
  }

  const QString pingId = QString::number(sequence_++);
  const detail::PingMode mode = detail::pingModeFor(dataSource);
  pendingId_ = pingId;
  pendingMode_ = mode;
  stopwatchStartMs_ = clock().nowMs();
  const quint64 token = ++pendingToken_;
  timeoutTimer_.cancel();
  timeoutTimer_ = scheduler().singleShot(answerTimeoutMs(), [this, token] {
    if (!isPending(token)) return;
    latency_.set(std::nullopt);
    clearPending();
  });
  spawn(sendSocketPing(*key, detail::buildPing(mode, pingId), token));
}

QCoro::Task<void> KlinePingService::sendSocketPing(QString key, Value message, quint64 token) {
  const LifetimeGuard guard = lifetime_.guard();
  bool failed = false;
  try {
    co_await WebSocketService::to().send(key, message);
  } catch (...) {
    failed = true;
  }
  if (failed && guard && isPending(token)) {
    latency_.set(std::nullopt);
    clearPending();
  }
}

QCoro::Task<void> KlinePingService::sendHtxHttpPing() {
  if (pendingId_) co_return;  // never two at once
  const LifetimeGuard guard = lifetime_.guard();
  pendingId_ = kHtxHttpPingId;
  pendingMode_.reset();
  // Kept here too: the service may be gone or reset when the answer comes.
  const qint64 startedMs = clock().nowMs();
  stopwatchStartMs_ = startedMs;
  const quint64 token = ++pendingToken_;

  std::optional<qint64> measured;
  try {
    const QString url = platformEndpoint(QStringLiteral("spot_http"), QStringLiteral("HTX")) +
                        QStringLiteral("/v1/common/timestamp");
    const auto response = co_await HttpService::to().get<Value>(url);
    // Status 0 is a request that never reached the server: no round trip.
    if (response.statusCode != 0) measured = clock().nowMs() - startedMs;
  } catch (...) {
    measured.reset();
  }
  // A reset meanwhile started over; this answer belongs to nobody now.
  if (!guard || !isPending(token)) co_return;
  latency_.set(measured);
  clearPending();
}

void KlinePingService::handleWsMessage(const WebSocketFrame& frame) {
  if (!pendingId_ || !pendingMode_) return;
  if (!detail::matchPong(*pendingMode_, frame, *pendingId_)) return;
  latency_.set(clock().nowMs() - *stopwatchStartMs_);
  clearPending();
}

bool KlinePingService::ensureStreamSubscribed(const QString& key) {
  auto stream = WebSocketService::to().stream(key);
  if (!stream) {
    dropSubscription();
    return false;
  }
  const QString marketMode = ConfigService::to().marketMode().current();
  if (subscribedStream_ == stream && subscribedKey_ == key && subscribedMarketMode_ == marketMode) return true;

  dropSubscription();
  subscribedStream_ = stream;
  subscribedKey_ = key;
  subscribedMarketMode_ = marketMode;
  auto lost = [this] {
    latency_.set(std::nullopt);
    clearPending();
    dropSubscription();
  };
  stream->listen(WebSocketFrameStream::Listener{
                     guardedFrameListener([this](const WebSocketFrame& frame) { handleWsMessage(frame); }),
                     [lost](std::exception_ptr) { lost(); },
                     lost,
                 },
                 subscription_);
  return true;
}

void KlinePingService::dropSubscription() {
  subscription_.release();
  subscribedStream_.reset();
  subscribedKey_.clear();
  subscribedMarketMode_.clear();
}

void KlinePingService::clearPending() {
  timeoutTimer_.cancel();
  pendingId_.reset();
  pendingMode_.reset();
  stopwatchStartMs_.reset();
}

void KlinePingService::reset() {
  latency_.set(std::nullopt);
  clearPending();
  dropSubscription();
  startTimer();
}

}  // namespace kw

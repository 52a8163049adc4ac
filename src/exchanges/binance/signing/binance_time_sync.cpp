#include "exchanges/binance/signing/binance_time_sync.h"

#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "exchanges/binance/binance_value_readers.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/shared_run.h"
#include "services/transport/http_failure.h"
#include "services/transport/http_service.h"

#include <exception>
#include <map>
#include <utility>
#include <vector>

namespace kw {

namespace {

struct KeyState {
  std::optional<qint64> offset;
  std::optional<qint64> syncedAt;
  std::optional<qint64> syncedAtMonotonic;
  // The measurement under way that later callers of the same key join.
  SharedRun measurement;
};

std::map<QString, KeyState>& states() {
  static std::map<QString, KeyState> all;
  return all;
}

const QString kPlatform = QStringLiteral("Binance");

QString trimmedText(const Value& value) { return binance::valueText(value).trimmed(); }

// The first of the keys that holds a value (none counts as absent).
Value firstOf(const Value& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    Value v = map.value(QString::fromLatin1(key));
    if (!v.isNull()) return v;
  }
  return {};
}

bool containsAny(const QString& lower, std::initializer_list<const char*> needles) {
  for (const char* needle : needles) {
    if (lower.contains(QLatin1String(needle))) return true;
  }
  return false;
}

// The parts of an HTTP failure the clock tests examine: the decoded body,
// the error underneath, and its own text.
std::vector<Value> partsOf(const HttpFailure& failure) {
  std::vector<Value> parts;
  if (failure.response() && !failure.response()->body.isEmpty()) {
    parts.push_back(GeneralUtils::decodeErrorBody(failure.response()->body.toUtf8()));
  }
  if (failure.error()) parts.emplace_back(describeException(failure.error()));
  parts.emplace_back(failure.text());
  return parts;
}

template <class Test>
bool anyPartOf(const HttpFailure& failure, Test test) {
  for (const Value& part : partsOf(failure)) {
    if (test(part)) return true;
  }
  return false;
}

}  // namespace

qint64 BinanceTimeSync::currentTimestampMsCached(const QString& baseKey) {
  const auto it = states().find(baseKey);
  const qint64 offset = it != states().end() ? it->second.offset.value_or(0) : 0;
  return clock().nowMs() + offset - kSafetyBackoffMs;
}

QCoro::Task<qint64> BinanceTimeSync::currentTimestampMs(QString baseKey) {
  co_await ensureSynchronized(baseKey);
  co_return currentTimestampMsCached(baseKey);
}

QCoro::Task<void> BinanceTimeSync::ensureSynchronized(QString baseKey, bool forceRefresh) {
  {
    const KeyState& s = states()[baseKey];
    const qint64 now = clock().nowMs();
    const bool stable = s.syncedAt && s.syncedAtMonotonic && isLocalClockStable(now, *s.syncedAtMonotonic, *s.syncedAt);
    if (!forceRefresh && s.syncedAt && now >= *s.syncedAt && now - *s.syncedAt <= kFreshnessMs && stable) co_return;
  }
  // The measurement runs on its own: a caller destroyed while it waits leaves
  // the others waiting for the same answer, never for ever.
  const Completion measured = states()[baseKey].measurement.join([baseKey] { return sync(baseKey); });
  co_await measured.wait();
}

QCoro::Task<void> BinanceTimeSync::sync(QString baseKey) {
  const QString baseUrl = TradePlatform::getPlatformValue(baseKey, kPlatform);
  try {
    const qint64 t0 = clock().nowMs();
    auto getTask = HttpService::to().get<Value>(baseUrl + resolveTimePath(baseKey));
    const auto response = co_await std::move(getTask);
    const qint64 t1 = clock().nowMs();
    const Value data = response.data.value_or(Value());
    const std::optional<qint64> serverTime =
        data.isMap() ? binance::toInt(firstOf(data, {"serverTime", "server_time"})) : std::nullopt;
    if (!serverTime || *serverTime <= 0) co_return;
    KeyState& s = states()[baseKey];
    s.offset = *serverTime - t1;
    s.syncedAt = t1;
    s.syncedAtMonotonic = monotonicClock().nowMs();
    const qint64 rtt = t1 - t0;
    const qint64 midpoint = t0 + rtt / 2;
    debugPrint(QStringLiteral("[Binance][time-sync] baseKey=%1 serverTime=%2 rtt=%3 midpoint=%4 midpointOffset=%5 "
                              "offset=%6 safetyBackoff=%7 safeTimestamp=%8")
                   .arg(baseKey)
                   .arg(*serverTime)
                   .arg(rtt)
                   .arg(midpoint)
                   .arg(*serverTime - midpoint)
                   .arg(*s.offset)
                   .arg(kSafetyBackoffMs)
                   .arg(currentTimestampMsCached(baseKey)));
  } catch (...) {
    // The failure's text names its kind and status, never the query or body.
    debugPrint(QStringLiteral("[Binance][time-sync][error] baseKey=%1 error=%2")
                   .arg(baseKey, describeException(std::current_exception())));
  }
}

void BinanceTimeSync::recordTimestampError(const QString& baseKey, const Value& error) {
  KeyState& s = states()[baseKey];
  s.syncedAt.reset();
  s.syncedAtMonotonic.reset();
  if (isTimestampAheadError(error)) s.offset = s.offset.value_or(0) - kAheadCorrectionMs;
}

void BinanceTimeSync::recordTimestampError(const QString& baseKey, const HttpFailure& error) {
  for (const Value& part : partsOf(error)) {
    if (isTimestampAheadError(part)) {
      recordTimestampError(baseKey, part);
      return;
    }
  }
  recordTimestampError(baseKey, Value());
}

bool BinanceTimeSync::isTimestampError(const Value& error) {
  if (error.isNull()) return false;
  if (error.isMap()) {
    const Value nested = error.value(QStringLiteral("error"));
    const QString nestedCode = nested.isMap() ? trimmedText(nested.value(QStringLiteral("code"))) : QString();
    const QString nestedMessage = nested.isMap() ? trimmedText(firstOf(nested, {"msg", "message"})) : QString();
    const QString code = trimmedText(firstOf(error, {"code", "status"}));
    const Value ownMessage = firstOf(error, {"msg", "message"});
    const QString message = (ownMessage.isNull() ? nestedMessage : binance::valueText(ownMessage)).toLower();
    return code == QLatin1String("-1021") || nestedCode == QLatin1String("-1021") ||
           containsAny(message, {"recvwindow", "ahead of the server", "outside of the recvwindow",
                                 "timestamp for this request"});
  }
  return containsAny(binance::valueText(error).toLower(),
                     {"-1021", "ahead of the server", "outside of the recvwindow", "timestamp for this request"});
}

bool BinanceTimeSync::isTimestampError(const HttpFailure& error) {
  return anyPartOf(error, [](const Value& part) { return isTimestampError(part); });
}

bool BinanceTimeSync::isTimestampAheadError(const Value& error) {
  if (error.isNull()) return false;
  QString text;
  if (error.isMap()) {
    Value message = firstOf(error, {"msg", "message"});
    const Value nested = error.value(QStringLiteral("error"));
    if (message.isNull() && nested.isMap()) message = firstOf(nested, {"msg", "message"});
    text = binance::valueText(message);
  } else {
    text = binance::valueText(error);
  }
  return text.toLower().contains(QLatin1String("ahead of the server"));
}

bool BinanceTimeSync::isTimestampAheadError(const HttpFailure& error) {
  return anyPartOf(error, [](const Value& part) { return isTimestampAheadError(part); });
}

bool BinanceTimeSync::isLocalClockStable(qint64 nowMs, qint64 syncedAtMonotonicMs, qint64 syncedAtMs) {
  const qint64 wallElapsed = nowMs - syncedAtMs;
  const qint64 monotonicElapsed = monotonicClock().nowMs() - syncedAtMonotonicMs;
  return std::llabs(wallElapsed - monotonicElapsed) <= kAllowedDisagreementMs;
}

QString BinanceTimeSync::resolveTimePath(const QString& baseKey) {
  return baseKey.contains(QLatin1String("futures")) ? QStringLiteral("/fapi/v1/time") : QStringLiteral("/api/v3/time");
}

std::optional<qint64> BinanceTimeSync::offsetMs(const QString& baseKey) {
  const auto it = states().find(baseKey);
  return it != states().end() ? it->second.offset : std::nullopt;
}


void BinanceTimeSync::reset() { states().clear(); }

}  // namespace kw

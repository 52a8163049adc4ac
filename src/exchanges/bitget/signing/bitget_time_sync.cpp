#include "exchanges/bitget/signing/bitget_time_sync.h"

#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/bitget_answers.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "foundation/shared_run.h"
#include "services/transport/http_failure.h"
#include "services/transport/http_service.h"

#include <QUrl>

#include <exception>
#include <map>
#include <vector>

namespace kw {

namespace {

struct BaseState {
  std::optional<qint64> offset;
  std::optional<qint64> syncedAt;
  // The time request under way that later callers of the same base join.
  SharedRun measurement;
};

std::map<QString, BaseState>& states() {
  static std::map<QString, BaseState> all;
  return all;
}

const QString kFallbackBaseUrl = QStringLiteral("https://api.bitget.com");

using bitget::firstPresent;

QString trimmedText(const Value& value) { return value_readers::valueText(value).trimmed(); }

// scheme://host[:port] of a usable URL, else empty.
QString keyOf(const QString& text) {
  const QUrl url(text.trimmed());
  if (text.trimmed().isEmpty() || !url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return {};
  QString key = url.scheme() + QStringLiteral("://") + url.host();
  const QString scheme = url.scheme().toLower();
  const int ownPort = scheme == QLatin1String("https") || scheme == QLatin1String("wss") ? 443 : 80;
  if (url.port() >= 0 && url.port() != ownPort) {
    key += QLatin1Char(':') + QString::number(url.port());
  }
  return key;
}

}  // namespace

QString BitgetTimeSync::builtInBaseUrl() {
  try {
    const QString configured = TradePlatform::getPlatformValue(QStringLiteral("spot_http"), QStringLiteral("Bitget"));
    if (!keyOf(configured).isEmpty()) return configured;
  } catch (...) {
  }
  return kFallbackBaseUrl;
}

QString BitgetTimeSync::normalizeBaseUrl(const QString& text) {
  const QString key = keyOf(text);
  if (!key.isEmpty()) return key;
  const QString builtIn = keyOf(builtInBaseUrl());
  return builtIn.isEmpty() ? kFallbackBaseUrl : builtIn;
}

std::optional<qint64> BitgetTimeSync::extractServerTime(const Value& answer) {
  if (!answer.isMap()) return std::nullopt;
  const Value data = answer.value(QStringLiteral("data"));
  if (data.isMap()) {
    const std::optional<qint64> inner = value_readers::toInt(firstPresent(data, {"serverTime", "server_time"}));
    if (inner && *inner > 0) return inner;
  }
  return value_readers::toInt(firstPresent(answer, {"serverTime", "server_time", "requestTime"}));
}

qint64 BitgetTimeSync::currentTimestampMsCached(const QString& baseUrl) {
  const auto it = states().find(normalizeBaseUrl(baseUrl));
  const qint64 offset = it != states().end() ? it->second.offset.value_or(0) : 0;
  return offset + clock().nowMs() - kSafetyBackoffMs;
}

QCoro::Task<qint64> BitgetTimeSync::currentTimestampMs(QString baseUrl, bool forceRefresh) {
  co_await ensureSynchronized(baseUrl, forceRefresh);
  co_return currentTimestampMsCached(baseUrl);
}

QCoro::Task<void> BitgetTimeSync::ensureSynchronized(QString baseUrl, bool force) {
  const QString key = normalizeBaseUrl(baseUrl);
  {
    const BaseState& s = states()[key];
    const qint64 now = clock().nowMs();
    if (!force && s.syncedAt && now >= *s.syncedAt && now - *s.syncedAt <= kFreshnessMs) co_return;
  }
  // The measurement runs on its own: a caller destroyed while it waits
  // leaves the others waiting for the same answer.
  const Completion measured = states()[key].measurement.join([key] { return sync(key); });
  co_await measured.wait();
}

QCoro::Task<void> BitgetTimeSync::sync(QString key) {
  try {
    const qint64 t0 = clock().nowMs();
    auto getTask = HttpService::to().get<Value>(key + kTimePath);
    const HttpServiceResponse<Value> response = co_await std::move(getTask);
    const qint64 t1 = clock().nowMs();
    const std::optional<qint64> serverTime = extractServerTime(response.data.value_or(Value()));
    if (!serverTime || *serverTime <= 0) co_return;
    const qint64 midpoint = t0 + (t1 - t0) / 2;
    BaseState& s = states()[key];
    s.offset = *serverTime - midpoint;
    s.syncedAt = t1;
    debugPrint(QStringLiteral("[Bitget][time-sync] baseUrl=%1 serverTime=%2 midpoint=%3 offset=%4 safetyBackoff=%5 "
                              "safeTimestamp=%6")
                   .arg(key)
                   .arg(*serverTime)
                   .arg(midpoint)
                   .arg(*s.offset)
                   .arg(kSafetyBackoffMs)
                   .arg(currentTimestampMsCached(key)));
  } catch (...) {
    // The failure's text names its kind and status, never a header or body.
    debugPrint(QStringLiteral("[Bitget][time-sync][error] baseUrl=%1 %2")
                   .arg(key, describeException(std::current_exception())));
  }
}

bool BitgetTimeSync::isTimestampError(const Value& value) {
  if (value.isNull()) return false;
  if (!value.isMap()) {
    const QString lower = value_readers::valueText(value).toLower();
    return lower.contains(QLatin1String("40008")) || lower.contains(QLatin1String("timestamp expired"));
  }
  const QString code = trimmedText(firstPresent(value, {"code", "status"}));
  const Value inner = value.value(QStringLiteral("error"));
  const bool innerMap = inner.isMap();
  const QString innerCode = innerMap ? trimmedText(inner.value(QStringLiteral("code"))) : QString();
  Value message = firstPresent(value, {"msg", "message"});
  if (message.isNull() && innerMap) message = firstPresent(inner, {"msg", "message"});
  const QString lower = trimmedText(message).toLower();
  return code == QLatin1String("40008") || innerCode == QLatin1String("40008") ||
         lower.contains(QLatin1String("timestamp expired"));
}

bool BitgetTimeSync::isTimestampError(const HttpFailure& failure) {
  std::vector<Value> parts;
  if (const auto& response = failure.response()) {
    if (response->data) {
      parts.push_back(*response->data);
    } else if (!response->body.isEmpty()) {
      parts.push_back(GeneralUtils::decodeErrorBody(response->body.toUtf8()));
    }
  }
  if (failure.error()) parts.emplace_back(describeException(failure.error()));
  parts.emplace_back(failure.text());
  for (const Value& part : parts) {
    if (isTimestampError(part)) return true;
  }
  return false;
}

QCoro::Task<HttpServiceResponse<Value>> BitgetTimeSync::runSignedRequest(QString label, QString baseUrl, Send send) {
  bool retry = false;
  {
    try {
      const qint64 timestamp = co_await currentTimestampMs(baseUrl, false);
      auto sending = send(QString::number(timestamp));
      HttpServiceResponse<Value> response = co_await std::move(sending);
      const Value tested = response.data ? *response.data : Value(response.body);
      if (response.statusCode <= 0 || !isTimestampError(tested)) co_return response;
      debugPrint(QStringLiteral("[Bitget][time-sync] ") + label +
                 QStringLiteral(" response timestamp expired, force refresh and retry"));
      retry = true;
    } catch (const HttpFailure& error) {
      // Only a refusal the exchange answered is sent again: after no answer
      // the first request may have been taken, and a write must not repeat.
      if (!error.response() || error.statusCode() <= 0 || !isTimestampError(error)) throw;
    }
    if (!retry) {
      debugPrint(QStringLiteral("[Bitget][time-sync] ") + label +
                 QStringLiteral(" timestamp expired, force refresh and retry"));
    }
  }
  const qint64 timestamp = co_await currentTimestampMs(baseUrl, true);
  auto sending = send(QString::number(timestamp));
  co_return co_await std::move(sending);
}

std::optional<qint64> BitgetTimeSync::offsetMs(const QString& baseUrl) {
  const auto it = states().find(normalizeBaseUrl(baseUrl));
  return it != states().end() ? it->second.offset : std::nullopt;
}

void BitgetTimeSync::reset() { states().clear(); }

}  // namespace kw

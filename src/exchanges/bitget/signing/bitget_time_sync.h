#pragma once

#include "foundation/value.h"
#include "services/transport/http_service_response.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kw {

class HttpFailure;

// The offset between the local wall clock and Bitget's clock, one per REST
// base (scheme, host and a port other than the scheme's own), and the
// timestamps of every signed Bitget request. A measurement is fresh for two
// minutes; concurrent callers of one base share one time request; a failed
// or empty time request keeps the last offset. Process-wide, in memory only.
//
//   auto answer = co_await BitgetTimeSync::runSignedRequest(
//       QStringLiteral("GET /api/v2/spot/account/assets"), baseUrl,
//       [&](QString timestamp) { return sendSigned(timestamp); });
//
// Wall time is kw::clock(), so tests move it on the manual clock.
class BitgetTimeSync {
 public:
  static constexpr qint64 kFreshnessMs = 120'000;
  // Timestamps lag the estimated server time by this much.
  static constexpr qint64 kSafetyBackoffMs = 500;
  static inline const QString kTimePath = QStringLiteral("/api/v2/public/time");

  // Signs and sends one request for a timestamp given as decimal text.
  using Send = std::function<QCoro::Task<HttpServiceResponse<Value>>(QString timestamp)>;

  // One signed request; a first answer that refuses its timestamp is sent
  // once more with a forced measurement and a new timestamp. A failure
  // without an answer is never sent again. The second outcome is the
  // caller's as it is.
  static QCoro::Task<HttpServiceResponse<Value>> runSignedRequest(QString label, QString baseUrl, Send send);

  static QCoro::Task<qint64> currentTimestampMs(QString baseUrl, bool forceRefresh = false);
  // Wall time + offset - safety back-off, without any request.
  static qint64 currentTimestampMsCached(const QString& baseUrl);
  // Measures when the base's offset is missing or stale, or when forced;
  // joins a measurement already under way. Never fails.
  static QCoro::Task<void> ensureSynchronized(QString baseUrl, bool force = false);

  // Whether an answer, a text or a failure says the timestamp was refused:
  // code 40008 or "timestamp expired".
  static bool isTimestampError(const Value& value);
  static bool isTimestampError(const HttpFailure& failure);

  // scheme://host[:port]; the built-in base for a blank or unusable text.
  static QString normalizeBaseUrl(const QString& text);
  // The server time of a time answer: data's "serverTime" or
  // "server_time" when above 0, else the top level's "serverTime",
  // "server_time" or "requestTime".
  static std::optional<qint64> extractServerTime(const Value& answer);
  // The built-in REST base: the exchange table's own Bitget address with
  // the table's overrides.
  static QString builtInBaseUrl();

  // The stored offset of a base, none before its first measurement.
  static std::optional<qint64> offsetMs(const QString& baseUrl);
  // Forgets every base (tests).
  static void reset();

 private:
  static QCoro::Task<void> sync(QString key);
};

}  // namespace kw

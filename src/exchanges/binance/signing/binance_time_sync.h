#pragma once

#include "foundation/scheduler.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

class HttpFailure;

// The offset between the local wall clock and Binance's clock, one per REST
// base ("spot_http", "futures_usdt_http"), and the timestamps of every
// signed Binance request. A measurement is reused for two minutes while the
// wall clock and a monotonic clock agree within 500 ms; concurrent callers
// of one key share one measurement. Process-wide, in memory only.
//
//   co_await BinanceTimeSync::ensureSynchronized(baseKey, retried);
//   params["timestamp"] = QString::number(BinanceTimeSync::currentTimestampMsCached(baseKey));
//
// Wall time is kw::clock(), the stopwatch kw::monotonicClock(), so tests
// can set the wall clock apart from it.
class BinanceTimeSync {
 public:
  static constexpr qint64 kFreshnessMs = 120'000;
  static constexpr qint64 kAllowedDisagreementMs = 500;
  static constexpr qint64 kSafetyBackoffMs = 3000;
  static constexpr qint64 kAheadCorrectionMs = 3000;

  // Wall time + offset - safety back-off, without any request.
  static qint64 currentTimestampMsCached(const QString& baseKey);
  static QCoro::Task<qint64> currentTimestampMs(QString baseKey);
  // Measures again when the last measurement is missing, stale or no longer
  // trusted, or when forced; joins a measurement already running for the
  // key. A failed measurement changes nothing and raises nothing; only a
  // missing exchange-table key raises.
  static QCoro::Task<void> ensureSynchronized(QString baseKey, bool forceRefresh = false);

  // Forgets the key's measurement; an "ahead of the server" error also
  // lowers its offset by the ahead correction.
  static void recordTimestampError(const QString& baseKey, const Value& error);
  static void recordTimestampError(const QString& baseKey, const HttpFailure& error);
  // Whether an answer or failure is a clock error (-1021, receive window,
  // timestamp ahead of the server).
  static bool isTimestampError(const Value& error);
  static bool isTimestampError(const HttpFailure& error);

  // The stored offset of a key, none before any measurement or correction.
  static std::optional<qint64> offsetMs(const QString& baseKey);
  // Forgets every key (tests).
  static void reset();

 private:
  static QCoro::Task<void> sync(QString baseKey);
  static bool isTimestampAheadError(const Value& error);
  static bool isTimestampAheadError(const HttpFailure& error);
  static bool isLocalClockStable(qint64 nowMs, qint64 syncedAtMonotonicMs, qint64 syncedAtMs);
  static QString resolveTimePath(const QString& baseKey);
};

}  // namespace kw

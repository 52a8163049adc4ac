#pragma once

#include "common/models/order_models.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

namespace kw {

// One account's private user-data session: the copy of its credentials
// taken when it started, its sockets' keys, timers and the marks of its
// refreshes. Owned by AccountUserWsService; editing the account later does
// not change it.
struct AccountUserSession {
  QString accountKey;
  QString platform;  // as stored, trimmed
  SecretText apiKey;
  SecretText apiSecret;
  SecretText apiPassphrase;
  // Set once at creation; a run that awaited checks it against the session
  // stored under its key, so a disposed or replaced session is left alone.
  quint64 generation = 0;

  std::optional<QString> userWsKey;
  std::optional<QString> businessWsKey;
  std::optional<QString> orderWsKey;
  std::optional<QString> listenKey;

  TimerHandle keepAliveTimer;
  TimerHandle reconnectTimer;
  TimerHandle balancePollTimer;
  TimerHandle orderPollTimer;

  // The frame subscriptions of the user and the business socket.
  Lifetime userWsSubscription;
  Lifetime businessWsSubscription;

  int reconnectAttempts = 0;
  bool connecting = false;
  qint64 lastSnapshotRefreshAt = 0;
  qint64 lastHistoryRefreshAt = 0;

  // The fast syncs that pushed frames start: the time of the last start
  // and whether one runs.
  struct FastSync {
    qint64 at = 0;
    bool running = false;
  };
  FastSync binanceOpenOrderSync;
  FastSync bitgetOpenOrderSync;
  FastSync binanceBalanceSync;
  FastSync okxBalanceSync;
  FastSync bybitBalanceSync;
  FastSync htxBalanceSync;
  FastSync bitgetBalanceRefresh;

  // Lower-cased platform, for the exchange tests.
  QString exchange() const { return platform.trimmed().toLower(); }
  OrderAccount orderAccount() const { return {platform, apiKey, apiSecret, apiPassphrase, accountKey}; }
};

}  // namespace kw

#pragma once

#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace kw {

// A second private socket beside an account's user socket, for an exchange
// that sends some orders (algo orders) on another channel. An exchange
// service without it opens no second socket ("not available").
class SecondUserSocket {
 public:
  virtual ~SecondUserSocket() = default;
  // The account key and the exchange's suffix of the second socket.
  virtual QString buildUserBusinessWsKey(const QString& accountKey, bool isFutures) = 0;
  // Logs in on the second socket and subscribes its orders; throws.
  virtual QCoro::Task<void> initUserBusinessWs(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                               bool isFutures, QString wsKey) = 0;
};

// The spot order and trade-clearing channels an exchange subscribes one
// symbol at a time on a user socket, remembered per socket key.
class UserSocketChannelSubscriptions {
 public:
  virtual ~UserSocketChannelSubscriptions() = default;
  virtual QCoro::Task<void> syncSpotOrderSubscriptions(QStringList symbols, QString wsKey) = 0;
  virtual QCoro::Task<void> syncSpotTradeClearingSubscriptions(QStringList symbols, QString wsKey) = 0;
  virtual void clearSpotOrderSubscriptions(const QString& wsKey) = 0;
  virtual void clearSpotTradeClearingSubscriptions(const QString& wsKey) = 0;
};

}  // namespace kw

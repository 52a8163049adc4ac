#pragma once

#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace kw {

// The OKX service's second private socket, which carries algo orders. An
// OKX service without it cannot open the socket ("not available").
class OkxUserBusinessSocket {
 public:
  virtual ~OkxUserBusinessSocket() = default;
  // The account key and "_okx_futures_business" or "_okx_spot_business".
  virtual QString buildUserBusinessWsKey(const QString& accountKey, bool isFutures) = 0;
  // Logs in on the business socket and subscribes its algo orders; throws.
  virtual QCoro::Task<void> initUserBusinessWs(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                               bool isFutures, QString wsKey) = 0;
};

// The HTX service's spot order and trade-clearing channels on a user
// socket, remembered per socket key.
class HtxSpotUserSubscriptions {
 public:
  virtual ~HtxSpotUserSubscriptions() = default;
  virtual QCoro::Task<void> syncSpotOrderSubscriptions(QStringList symbols, QString wsKey) = 0;
  virtual QCoro::Task<void> syncSpotTradeClearingSubscriptions(QStringList symbols, QString wsKey) = 0;
  virtual void clearSpotOrderSubscriptions(const QString& wsKey) = 0;
  virtual void clearSpotTradeClearingSubscriptions(const QString& wsKey) = 0;
};

}  // namespace kw

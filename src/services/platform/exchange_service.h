#pragma once

#include "foundation/service_registry.h"
#include "services/platform/trade_platform_service.h"

namespace kw {

// What every exchange service holds beside the trade-platform members: its
// name, the suffix of its private sockets' keys, the contract tag of a
// symbol, and whether its key checks reach the exchange.
class ExchangeService : public Service, public TradePlatformService {
 public:
  // exchange: "Binance", ...; userWsKeySuffix: what follows the account key
  // in the private socket's key before "_futures_user" / "_spot_user"
  // ("" for Binance, "_okx" for OKX, ...).
  ExchangeService(QString exchange, QString userWsKeySuffix);

  // Whether the key checks reach the exchange; a stand-in says false.
  virtual bool checksApiKeys() const { return true; }

  // An exchange's candle road is its fetchKlinePage; fetchKline is the
  // page's candles, none when it failed.
  QCoro::Task<std::vector<KLineEntity>> fetchKline(QString symbol, QString interval, int limit, QString mode,
                                                   QString marketType, std::optional<qint64> startTime = std::nullopt,
                                                   std::optional<qint64> endTime = std::nullopt) override;
  QCoro::Task<KlinePage> fetchKlinePage(QString symbol, QString interval, int limit, QString mode, QString marketType,
                                        std::optional<qint64> startTime = std::nullopt,
                                        std::optional<qint64> endTime = std::nullopt) override = 0;

  QString getContractTagText(const QString& symbol) override { return buildContractTag(symbol); }
  // "Perpetual" for a perpetual contract, else "Delivery" (translated).
  QString buildContractTag(const QString& symbol) override;
  QString buildUserWsKey(const QString& accountKey, bool isFutures) override;

  const QString& exchange() const { return exchange_; }

 private:
  QString exchange_;
  QString userWsKeySuffix_;
};

}  // namespace kw

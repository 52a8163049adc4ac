#include "services/platform/exchange_service.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"

namespace kw {

ExchangeService::ExchangeService(QString exchange, QString userWsKeySuffix)
    : exchange_(std::move(exchange)), userWsKeySuffix_(std::move(userWsKeySuffix)) {}

QCoro::Task<KlinePage> TradePlatformService::fetchKlinePage(QString symbol, QString interval, int limit, QString mode,
                                                            QString marketType, std::optional<qint64> startTime,
                                                            std::optional<qint64> endTime) {
  auto fetch = fetchKline(std::move(symbol), std::move(interval), limit, std::move(mode), std::move(marketType),
                          startTime, endTime);
  std::vector<KLineEntity> candles = co_await std::move(fetch);
  co_return KlinePage{std::move(candles), false};
}

QCoro::Task<std::vector<KLineEntity>> ExchangeService::fetchKline(QString symbol, QString interval, int limit,
                                                                  QString mode, QString marketType,
                                                                  std::optional<qint64> startTime,
                                                                  std::optional<qint64> endTime) {
  auto fetch = fetchKlinePage(std::move(symbol), std::move(interval), limit, std::move(mode), std::move(marketType),
                              startTime, endTime);
  KlinePage page = co_await std::move(fetch);
  co_return std::move(page.klines);
}

QString ExchangeService::buildContractTag(const QString& symbol) {
  return tr(GeneralUtils::resolveIsPerpetual(Value(symbol)) ? QStringLiteral("perpetual")
                                                            : QStringLiteral("delivery_label"));
}

QString ExchangeService::buildUserWsKey(const QString& accountKey, bool isFutures) {
  return accountKey + userWsKeySuffix_ + (isFutures ? QStringLiteral("_futures_user") : QStringLiteral("_spot_user"));
}

}  // namespace kw

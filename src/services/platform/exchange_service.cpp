#include "services/platform/exchange_service.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"

namespace kw {

ExchangeService::ExchangeService(QString exchange, QString userWsKeySuffix)
    : exchange_(std::move(exchange)), userWsKeySuffix_(std::move(userWsKeySuffix)) {}

QString ExchangeService::buildContractTag(const QString& symbol) {
  return tr(GeneralUtils::resolveIsPerpetual(Value(symbol)) ? QStringLiteral("perpetual")
                                                            : QStringLiteral("delivery_label"));
}

QString ExchangeService::buildUserWsKey(const QString& accountKey, bool isFutures) {
  return accountKey + userWsKeySuffix_ + (isFutures ? QStringLiteral("_futures_user") : QStringLiteral("_spot_user"));
}

}  // namespace kw

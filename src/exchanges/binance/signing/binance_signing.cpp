#include "exchanges/binance/signing/binance_signing.h"

#include "exchanges/binance/binance_value_readers.h"
#include "exchanges/shared/exchange_signing.h"
#include "services/transport/http_service.h"

namespace kw::binance {

namespace {

QString asCarried(const QString& text) { return text; }

}  // namespace

QString buildSortedQuery(const ValueMap& params) {
  return exchange_shared::sortedQuery(params, &encodeQueryComponent);
}

QString signQuery(const QString& query, const SecretText& apiSecret) {
  return exchange_shared::hmacSha256Hex(query, apiSecret);
}

QString signedQueryText(const ValueMap& params, const SecretText& apiSecret) {
  const QString query = buildSortedQuery(params);
  return query + QStringLiteral("&signature=") + signQuery(query, apiSecret);
}

void signSocketParams(ValueMap& params, const SecretText& apiSecret) {
  params.erase(QStringLiteral("signature"));
  for (auto it = params.begin(); it != params.end();) {
    it = valueText(it->second).trimmed().isEmpty() ? params.erase(it) : std::next(it);
  }
  params[QStringLiteral("signature")] = Value(signQuery(exchange_shared::sortedQuery(params, &asCarried), apiSecret));
}

}  // namespace kw::binance

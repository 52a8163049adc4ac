#include "exchanges/bybit/signing/bybit_signing.h"

#include "exchanges/shared/exchange_signing.h"
#include "services/transport/http_service.h"

namespace kw::bybit {

QString buildSortedQuery(const ValueMap& params) { return exchange_shared::sortedQuery(params, &encodeQueryComponent); }

QString signaturePayload(const QString& timestamp, const SecretText& apiKey, const QString& payload) {
  return timestamp + apiKey.reveal() + kRecvWindow + payload;
}

QString signRequest(const SecretText& apiKey, const QString& payload, const SecretText& apiSecret,
                    const QString& timestamp) {
  return exchange_shared::hmacSha256Hex(signaturePayload(timestamp, apiKey, payload), apiSecret);
}

}  // namespace kw::bybit

#include "exchanges/htx/spot/htx_spot_list_request.h"

#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/htx/spot/htx_spot_rows.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "services/transport/http_failure.h"

namespace kw::htx {

bool containsSpotErrorKeyword(const QString& errorText, const QStringList& keywords) {
  const QString text = errorText.trimmed().toLower();
  if (keywords.isEmpty() || text.isEmpty()) return false;
  for (const QString& keyword : keywords) {
    const QString word = keyword.trimmed().toLower();
    if (!word.isEmpty() && text.contains(word)) return true;
  }
  return false;
}

QCoro::Task<SpotRows> fetchSpotRows(HtxService* service, SecretText apiKey, SecretText apiSecret, CallContext context,
                                    QString description,
                                    QString path, std::map<QString, QString> query, SpotListSilence silence) {
  try {
    auto getting = service->signedGet(std::move(apiKey), std::move(apiSecret), std::move(query), std::move(path),
                                      std::move(context));
    const HttpServiceResponse<Value> response = co_await std::move(getting);
    const Value answer = response.data.value_or(Value());
    if (response.statusCode == 200 && answer.isMap() && isOkResponse(answer)) co_return SpotRows{extractSpotRows(answer)};
    // The keywords are HTX's own words, not a translation of them.
    if (containsSpotErrorKeyword(apiErrorDetail(answer), silence.keywords)) co_return SpotRows{};
    debugPrint(QStringLiteral("HTX ") + description + QStringLiteral(" api error: ") + apiErrorDetail(answer));
  } catch (const HttpFailure& failure) {
    if (silence.httpStatuses.contains(failure.statusCode())) co_return SpotRows{};
    debugPrint(QStringLiteral("HTX ") + description + QStringLiteral(" error: ") +
               describeException(std::current_exception()));
  } catch (...) {
    debugPrint(QStringLiteral("HTX ") + description + QStringLiteral(" error: ") +
               describeException(std::current_exception()));
  }
  co_return SpotRows{{}, true};
}

}  // namespace kw::htx

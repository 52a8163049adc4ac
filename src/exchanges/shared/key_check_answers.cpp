#include "exchanges/shared/key_check_answers.h"

namespace kw::exchange_shared {

Value permissionAnswer(int status, const QString& message, bool trade, bool withdraw) {
  return Value::object({{QStringLiteral("status"), status},
                        {QStringLiteral("message"), message},
                        {QStringLiteral("enableSpotAndMarginTrading"), trade},
                        {QStringLiteral("enableFutures"), trade},
                        {QStringLiteral("enableWithdrawals"), withdraw}});
}

Value mapAnswerBody(const HttpServiceResponse<Value>& response) {
  if (response.statusCode != 200 || !response.data || !response.data->isMap()) return {};
  return *response.data;
}

}  // namespace kw::exchange_shared

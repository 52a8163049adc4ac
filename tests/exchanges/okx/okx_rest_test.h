#pragma once

#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "exchanges/okx/okx_service.h"
#include "foundation/json_writer.h"
#include "support/imitation_rest_test.h"
#include "support/okx/okx_imitation.h"

#include <QStringList>

#include <initializer_list>
#include <utility>

namespace kw::test {

// OKX's list envelope around the items, code "0".
inline HttpAnswer listAnswer(ValueList items) {
  return HttpAnswer::json(json::write(Value::object(
      {{QStringLiteral("code"), QStringLiteral("0")}, {QStringLiteral("msg"), QString()}, {QStringLiteral("data"), Value(items)}})));
}
inline HttpAnswer emptyListAnswer() { return HttpAnswer::json(R"({"code":"0","msg":"","data":[]})"); }

// A copy of the row with the keys set.
inline Value with(Value row, std::initializer_list<std::pair<QString, Value>> changes) {
  for (const auto& [key, value] : changes) row.insert(key, value);
  return row;
}

// One key of each row, as text.
inline QStringList texts(const ValueList& rows, const char* key) {
  QStringList out;
  for (const Value& row : rows) out << row.value(QString::fromLatin1(key)).toString();
  return out;
}

// One stored OKX account, "id:1", with these credentials, and the trade
// platform router sending OKX to the registered OKX service. Undone by
// AppConstants::apiAccount().clear() and UtilityServiceBridge::reset().
inline void storeOkxAccountRoutedToService(const QByteArray& key, const QByteArray& secret, const QByteArray& pass) {
  UtilityServiceReaders readers = UtilityServiceBridge::readers();
  readers.tradePlatformService = [](const QString& exchange) -> TradePlatformService* {
    return exchange.toUpper() == QLatin1String("OKX") ? &OkxService::to() : nullptr;
  };
  UtilityServiceBridge::install(readers);
  AppConstants::apiAccount().assign({Value::object({{QStringLiteral("id"), 1},
                                                    {QStringLiteral("platform"), QStringLiteral("OKX")},
                                                    {QStringLiteral("apiKey"), QString::fromLatin1(key)},
                                                    {QStringLiteral("apiSecret"), QString::fromLatin1(secret)},
                                                    {QStringLiteral("apiPassphrase"), QString::fromLatin1(pass)}})});
}

// The OKX imitation behind the exchange table, with the settings and
// manual time.
class OkxRestTest : public ImitationRestTest<OkxImitation> {
 protected:
  OkxImitation& okx = imitation;
};

}  // namespace kw::test

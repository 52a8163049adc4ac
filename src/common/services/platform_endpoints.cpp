#include "common/services/platform_endpoints.h"

#include "foundation/errors.h"

#include <QtGlobal>

namespace kw {
namespace {

struct Endpoint {
  const char* exchange;
  const char* key;
  const char* value;
};

constexpr Endpoint kEndpoints[] = {
    {"HTX", "spot_http", "https://api.huobi.pro"},
};

}  // namespace

QString platformEndpoint(const QString& key, const QString& exchange) {
  const QString variable = QStringLiteral("KWELT_ENDPOINT_%1_%2").arg(exchange.toUpper(), key.toUpper());
  const QString overridden = qEnvironmentVariable(variable.toLatin1().constData()).trimmed();
  if (!overridden.isEmpty()) return overridden;
  for (const auto& e : kEndpoints) {
    if (exchange == QLatin1String(e.exchange) && key == QLatin1String(e.key)) return QString::fromLatin1(e.value);
  }
  throw Error(QStringLiteral("No %1 address is configured for %2").arg(key, exchange));
}

}  // namespace kw

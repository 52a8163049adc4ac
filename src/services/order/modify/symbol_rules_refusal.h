#pragma once

#include "common/i18n/translation.h"
#include "foundation/service_registry.h"
#include "common/models/order_models.h"
#include "services/settings/config_service.h"

#include <optional>

namespace kw {

// A move is refused before anything is sent while the exchange's rules of
// the market (tick, step) have not arrived: the exchange refuses a price
// off its tick, and the line or cell goes back to the order's price.
inline std::optional<OrderResult> refuseMoveWithoutSymbolRules(const QString& platform, bool isFutures,
                                                               const QString& symbol) {
  const ConfigService* config = tryFind<ConfigService>();
  if (!config || config->hasSymbolCatalogForPlatform(platform, isFutures)) return std::nullopt;
  return OrderResult::fail(tr(QStringLiteral("symbol_rules_not_arrived_nothing_sent"),
                              {{QStringLiteral("symbol"), symbol.trimmed().toUpper()},
                               {QStringLiteral("platform"), platform.trimmed()}}),
                           platform, QStringLiteral("symbol-rules-not-loaded"));
}

}  // namespace kw

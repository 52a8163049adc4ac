#include "common/services/config_service.h"

#include "foundation/diagnostics.h"

namespace kw {

QCoro::Task<void> ConfigService::init() { co_return; }

QCoro::Task<void> ConfigService::bootstrapSymbolCatalogFromDatabase() {
  debugPrint(QStringLiteral("[symbols][bootstrap] symbol catalog not available"));
  co_return;
}

QCoro::Task<void> ConfigService::syncSymbolsFromServer() {
  debugPrint(QStringLiteral("syncSymbolsFromServer skipped: symbol catalog not available"));
  co_return;
}

}  // namespace kw

#include "exchanges/htx/htx_service.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"

namespace kw {

namespace {

QString cacheKey(bool isUsdt, const QString& code) {
  return (isUsdt ? QStringLiteral("USDT::") : QStringLiteral("COIN::")) + code;
}

}  // namespace

std::optional<htx::ContractMeta> HtxService::resolveContractMeta(const QString& contractCode, bool isUsdt) {
  const QString key = cacheKey(isUsdt, contractCode);
  if (const auto cached = contractMetaCache_.find(key); cached != contractMetaCache_.end()) return cached->second;
  ConfigService* config = tryFind<ConfigService>();
  if (!config) return std::nullopt;
  const std::optional<Value> row = config->findSymbolCatalogItem(
      true, kPlatformName, contractCode, isUsdt ? QStringLiteral("USDT") : QStringLiteral("COIN"));
  if (!row) return std::nullopt;
  const htx::ContractMeta meta = htx::contractMetaOfCatalogRow(*row);
  contractMetaCache_[key] = meta;
  return meta;
}

double HtxService::resolveCachedContractSize(const QString& codeOrSymbol) const {
  const QString code = codeOrSymbol.trimmed().toUpper();
  if (code.isEmpty()) return 0;
  QString bare = code;
  bare.remove(QLatin1Char('-'));
  for (const QString& key :
       {code, bare, cacheKey(true, code), cacheKey(true, bare), cacheKey(false, code), cacheKey(false, bare)}) {
    const auto found = contractMetaCache_.find(key);
    if (found != contractMetaCache_.end() && found->second.contractSize > 0) return found->second.contractSize;
  }
  return 0;
}

}  // namespace kw

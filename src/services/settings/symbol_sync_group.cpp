#include "services/settings/symbol_sync_group.h"

#include "common/utils/trade_platform.h"

namespace kw::detail {

QString SymbolSyncGroup::groupKey(const QString& platform, const QString& type, const QString& mode) {
  return TradePlatform::normalizePlatformName(platform) + u'|' + type.trimmed() + u'|' + mode.trimmed().toUpper();
}

std::vector<db::SymbolsCompanion> SymbolSyncGroup::rowList() const {
  std::vector<db::SymbolsCompanion> out;
  out.reserve(rows.size());
  for (const auto& [symbol, row] : rows) out.push_back(row);
  return out;
}

}  // namespace kw::detail

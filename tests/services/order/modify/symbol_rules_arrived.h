#pragma once

#include "services/settings/config_service.h"

#include <utility>
#include <vector>

namespace kw::test {

// The exchange's instrument lists have arrived, without a row of the moved
// symbol: a move goes out and reads no rule of its symbol.
inline void markSymbolRulesArrived(ConfigService& config, const QString& platform) {
  for (ObservableList<Value>* list : {&config.futuresSymbolCatalog(), &config.spotSymbolCatalog()}) {
    std::vector<Value> rows = list->items();
    rows.push_back(Value::object({{QStringLiteral("platform"), platform}, {QStringLiteral("symbol"), QStringLiteral("UNLISTEDUSDT")}}));
    list->assign(std::move(rows));
  }
}

}  // namespace kw::test

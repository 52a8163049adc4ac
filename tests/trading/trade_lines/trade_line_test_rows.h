#pragma once

#include "trading/trade_lines/trading_snapshot.h"

#include <initializer_list>
#include <utility>

namespace kw::test {

inline Value tradeRow(std::initializer_list<std::pair<const char*, Value>> entries) {
  ValueMap out;
  for (const auto& [key, value] : entries) out.insert({QString::fromLatin1(key), value});
  return Value(std::move(out));
}

// A gateway over rows the test holds, every account's rows in one list each.
class RowsSnapshotGateway : public TradingSnapshotGateway {
 public:
  ValueList spot;
  ValueList futures;
  ValueList positions;
  std::optional<QString> current;

  std::vector<UnifiedOrder> spotOpenOrders() const override { return orders(spot, OrderMarketType::spot); }
  std::vector<UnifiedOrder> futuresOpenOrders() const override { return orders(futures, OrderMarketType::futures); }
  std::vector<UnifiedPosition> futuresPositions() const override {
    std::vector<UnifiedPosition> out;
    for (const Value& row : positions) out.push_back(UnifiedPosition::fromRaw(row));
    return out;
  }
  std::optional<QString> resolveCurrentAccountKey() const override { return current; }

 private:
  static std::vector<UnifiedOrder> orders(const ValueList& rows, OrderMarketType type) {
    std::vector<UnifiedOrder> out;
    for (const Value& row : rows) out.push_back(UnifiedOrder::fromRaw(row, type));
    return out;
  }
};

}  // namespace kw::test

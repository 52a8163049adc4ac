#pragma once
// What a step tells the gateway about its run: the account, market and
// mount its orders go to. Built by the gateway's resolveContext, or by the
// engine itself for backtest steps.
#include <QString>
#include <optional>

namespace kw::runtime {

enum class OrderMarketType { spot, futures };

// "spot" or "futures", as written to "context.marketType".
QString name(OrderMarketType type);

struct BlueprintRuntimeGatewayContext {
  QString runtimeMode;
  QString accountKey;
  QString platform;
  OrderMarketType marketType = OrderMarketType::spot;
  std::optional<QString> contractMode;
  QString interval;
  double leverage = 1.0;
  QString mountId;  // empty when the run has no mount

  // Live operations are refused without one.
  bool hasAccount() const { return !accountKey.trimmed().isEmpty(); }

  bool operator==(const BlueprintRuntimeGatewayContext&) const = default;
};

}  // namespace kw::runtime

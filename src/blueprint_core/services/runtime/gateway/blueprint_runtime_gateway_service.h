#pragma once
// The runtime's only road to accounts, market data and orders. The engine
// holds one implementation: the backtest gateway in the backtest worker and
// the tests' fake here; the trading gateway belongs to the layer above.
#include "blueprint_core/services/runtime/gateway/blueprint_runtime_gateway_context.h"
#include "blueprint_core/services/runtime/gateway/blueprint_runtime_live_order_result.h"
#include "blueprint_core/services/runtime/gateway/blueprint_runtime_market_snapshot.h"
#include "foundation/value.h"
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kw::runtime {

// Timeframe -> candle counts wanted, both in first-insertion order.
struct OhlcvRequest {
  QString timeframe{};
  std::vector<qint64> counts{};
  bool operator==(const OhlcvRequest&) const = default;
};
using OhlcvRequests = std::vector<OhlcvRequest>;

struct LiveOrderSubmit {
  BlueprintRuntimeGatewayContext context{};
  Value extra = Value::map();
  QString intentId{};
  QString kind{};          // "place_limit" is a limit order, anything else market
  QString quantityUnit{};  // "quote" sizes a quote amount, anything else base
  double price = 0.0;
  double quantity = 0.0;
  bool reduceOnly = false;
  QString side{};  // "SELL" sells, anything else buys
  QString symbol{};
};

struct LivePositionClose {
  QString closingSide{};
  BlueprintRuntimeGatewayContext context{};
  QString intentId{};
  QString symbol{};
  double referencePrice = 0.0;
};

struct LivePositionTpSl {
  BlueprintRuntimeGatewayContext context{};
  QString positionSide{};
  std::optional<double> stopLossPrice{};
  QString symbol{};
  std::optional<double> takeProfitPrice{};
};

struct LiveOrdersCancelAll {
  BlueprintRuntimeGatewayContext context{};
  QString intentId{};
  QString symbol{};
};

struct LiveOrderCancel {
  QString algoId{};
  QString clientAlgoId{};
  QString clientOrderId{};
  BlueprintRuntimeGatewayContext context{};
  QString intentId{};
  QString orderId{};
  QString symbol{};
};

class BlueprintRuntimeGatewayService {
 public:
  virtual ~BlueprintRuntimeGatewayService() = default;

  // Writes the "context.*" keys into `state`; an "execution" entry that is
  // not a map reads as an empty one.
  virtual BlueprintRuntimeGatewayContext resolveContext(const Value& metadata, const QString& runtimeMode,
                                                        Value& state) const = 0;
  virtual QCoro::Task<BlueprintRuntimeMarketSnapshot> buildMarketSnapshot(BlueprintRuntimeGatewayContext context,
                                                                          OhlcvRequests requests,
                                                                          QStringList symbols) const = 0;

  virtual QCoro::Task<BlueprintRuntimeLiveOrderResult> submitLiveOrder(LiveOrderSubmit request) const = 0;
  virtual QCoro::Task<BlueprintRuntimeLiveOrderResult> closeLivePosition(LivePositionClose request) const = 0;
  virtual QCoro::Task<BlueprintRuntimeLiveOrderResult> updateLivePositionTpSl(LivePositionTpSl request) const = 0;
  // Both cancels touch only orders of the context's mount, never others of the account.
  virtual QCoro::Task<BlueprintRuntimeLiveOrderResult> cancelAllLiveOrders(LiveOrdersCancelAll request) const = 0;
  virtual QCoro::Task<BlueprintRuntimeLiveOrderResult> cancelLiveOrder(LiveOrderCancel request) const = 0;
};

// The context rules with no service at all: no settings, no accounts, no
// positions (the backtest worker, the tests' fake). Writes the "context.*" keys.
BlueprintRuntimeGatewayContext resolveGatewayContextFromMetadata(const Value& metadata, const QString& runtimeMode,
                                                                 Value& state);

}  // namespace kw::runtime

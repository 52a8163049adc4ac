// The order window's account: the current account and its key, the usable
// balance, the order-context prewarm, the symbol's trading rules and the
// reasons an account cannot trade the symbol.
#include "pages/window/create_order/create_order_controller.h"

#include "common/models/symbol_model.h"

namespace kw {

std::optional<Value> CreateOrderController::resolveCurrentLoginAccount() const { return std::nullopt; }
std::optional<QString> CreateOrderController::resolveCurrentLoginAccountKey() const { return std::nullopt; }
QString CreateOrderController::resolveCurrentAccountPlatform() const { return {}; }
QString CreateOrderController::resolvePreferredBalanceAsset() const { return {}; }
void CreateOrderController::syncAccountBalance() {}
QCoro::Task<void> CreateOrderController::syncPlatformSpecificTradableBalance(Value) { co_return; }
std::optional<double> CreateOrderController::resolveBalanceFromList(const Value&, const QString&, bool) {
  return std::nullopt;
}
QString CreateOrderController::resolveOkxSpotInstId() const { return {}; }
void CreateOrderController::prewarmOrderContext() {}
QString CreateOrderController::resolveSymbolPairForValidation() const { return {}; }
std::vector<std::optional<QString>> CreateOrderController::resolveModeCandidatesForValidation() const { return {}; }
QString CreateOrderController::normalizeModeLookupValue(const QString&) { return {}; }
bool CreateOrderController::matchesFuturesModeCandidates(const SymbolModel&) const { return true; }
std::optional<Value> CreateOrderController::resolveSymbolMetaForPlatform(const QString&, const QString&) const {
  return std::nullopt;
}
std::optional<Value> CreateOrderController::resolveSymbolMetaFromActiveMarketData(const QString&,
                                                                                  const QString&) const {
  return std::nullopt;
}
std::optional<Value> CreateOrderController::resolveSpotSymbolMetaForPlatform(const QString&, const QString&) const {
  return std::nullopt;
}
std::optional<qint64> CreateOrderController::resolveSymbolMaxLever(const QString&, const Value&) {
  return std::nullopt;
}
Value CreateOrderController::resolveAccountDisableReasonMap(const std::vector<Value>&) const { return Value::map(); }
std::optional<QString> CreateOrderController::resolveCurrentAccountDisableReason() const { return std::nullopt; }
bool CreateOrderController::canSubmitSpotOrder() const { return false; }

}  // namespace kw

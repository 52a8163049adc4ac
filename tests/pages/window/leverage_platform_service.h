#pragma once
// A Binance service that only answers the futures leverage call, and records
// it, installed in the platform router for as long as it lives.

#include "services/platform/trade_platform_router.h"
#include "services/platform/unavailable_trade_platform_service.h"

#include <vector>

namespace kw::test {

class LeverageService : public UnavailableTradePlatformService {
 public:
  LeverageService() : UnavailableTradePlatformService(QStringLiteral("Binance"), QString()) {}
  bool answersFuturesLeverage() const override { return true; }
  QCoro::Task<Value> setFuturesLeverage(SecretText apiKey, SecretText apiSecret, QString symbol, int leverage) override {
    calls.push_back({apiKey.reveal(), apiSecret.reveal(), symbol, leverage});
    if (onCall) onCall();
    co_return answer;
  }
  struct Call {
    QString key, secret, symbol;
    int leverage;
  };
  Value answer = Value::object({{QStringLiteral("success"), true}});
  std::vector<Call> calls;
  std::function<void()> onCall;
};

// Installs the service as the router's Binance service until it goes.
struct InstalledLeverageService {
  InstalledLeverageService() {
    TradePlatformRegistration registration;
    registration.platform = QStringLiteral("Binance");
    registration.service = [this]() -> TradePlatformService* { return service_; };
    registration.setsFuturesLeverage = true;
    TradePlatformRouter::install(registration);
  }
  // The exchange stays registered, without its service.
  void removeService() { service_ = nullptr; }
  ~InstalledLeverageService() { TradePlatformRouter::uninstall(QStringLiteral("Binance")); }
  InstalledLeverageService(const InstalledLeverageService&) = delete;
  InstalledLeverageService& operator=(const InstalledLeverageService&) = delete;

  LeverageService service;

 private:
  LeverageService* service_ = &service;
};

}  // namespace kw::test

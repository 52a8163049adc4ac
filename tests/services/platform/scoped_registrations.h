#pragma once

#include "services/platform/trade_platform_router.h"

#include <QString>

#include <utility>
#include <vector>

namespace kw::test {

// Registrations installed for one test, each with only the parts it names;
// the registrations they replace come back after it.
class ScopedRegistrations {
 public:
  ScopedRegistrations() = default;
  ScopedRegistrations(const ScopedRegistrations&) = delete;
  ScopedRegistrations& operator=(const ScopedRegistrations&) = delete;
  ~ScopedRegistrations() {
    for (const TradePlatformRegistration& r : TradePlatformRouter::registrations()) {
      TradePlatformRouter::uninstall(r.platform);
    }
    for (TradePlatformRegistration& r : saved_) TradePlatformRouter::install(std::move(r));
  }

  // An exchange whose registration installs this market-frame reader.
  void install(const QString& platform, MarketFrameReaderFactory reader) {
    TradePlatformRegistration registration = named(platform);
    registration.marketFrameReader = std::move(reader);
    TradePlatformRouter::install(std::move(registration));
  }
  // An exchange whose registration installs this futures quantity rule.
  void installQuantityRule(const QString& platform, FuturesQuantityRule rule) {
    TradePlatformRegistration registration = named(platform);
    registration.futuresQuantityRule = std::move(rule);
    TradePlatformRouter::install(std::move(registration));
  }
  // An exchange whose registration installs these modify paths, beside
  // what the test installed for it already.
  void installModifyPaths(const QString& platform, OrderModifyPathsFactory paths) {
    TradePlatformRegistration registration = installedOrNamed(platform);
    registration.orderModifyPaths = std::move(paths);
    TradePlatformRouter::install(std::move(registration));
  }
  // The futures quantity rules of these registrations, each under its name.
  void installQuantityRulesOf(const std::vector<TradePlatformRegistration>& registrations) {
    for (const TradePlatformRegistration& r : registrations) installQuantityRule(r.platform, r.futuresQuantityRule);
  }
  // What start-up's registrations decide without a service or an adapter:
  // the quantity rules, the leverage requests and the refreshes after a
  // submit, each under its exchange's name, beside what the test
  // installed for it already.
  void installRulesOf(const std::vector<TradePlatformRegistration>& registrations) {
    for (const TradePlatformRegistration& r : registrations) {
      TradePlatformRegistration registration = installedOrNamed(r.platform);
      registration.futuresQuantityRule = r.futuresQuantityRule;
      registration.setsFuturesLeverage = r.setsFuturesLeverage;
      registration.refreshAfterSpotSubmit = r.refreshAfterSpotSubmit;
      registration.refreshAfterFuturesSubmit = r.refreshAfterFuturesSubmit;
      TradePlatformRouter::install(std::move(registration));
    }
  }
  // The modify paths of these registrations, each under its name, added to
  // what the test installed for it already.
  void installModifyPathsOf(const std::vector<TradePlatformRegistration>& registrations) {
    for (const TradePlatformRegistration& r : registrations) {
      TradePlatformRegistration registration = installedOrNamed(r.platform);
      registration.orderModifyPaths = r.orderModifyPaths;
      TradePlatformRouter::install(std::move(registration));
    }
  }

 private:
  static TradePlatformRegistration named(const QString& platform) {
    TradePlatformRegistration registration;
    registration.platform = platform;
    return registration;
  }
  static TradePlatformRegistration installedOrNamed(const QString& platform) {
    for (const TradePlatformRegistration& r : TradePlatformRouter::registrations()) {
      if (r.platform == platform) return r;
    }
    return named(platform);
  }

  std::vector<TradePlatformRegistration> saved_ = TradePlatformRouter::registrations();
};

}  // namespace kw::test

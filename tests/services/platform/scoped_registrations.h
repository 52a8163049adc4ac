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
  // the quantity rules, the leverage requests, the refreshes after a submit
  // and the hold of an entry's TP/SL legs, each under its exchange's name,
  // beside what the test installed for it already.
  void installRulesOf(const std::vector<TradePlatformRegistration>& registrations) {
    installPartsOf(registrations, [](TradePlatformRegistration& to, const TradePlatformRegistration& r) {
      to.futuresQuantityRule = r.futuresQuantityRule;
      to.setsFuturesLeverage = r.setsFuturesLeverage;
      to.refreshAfterSpotSubmit = r.refreshAfterSpotSubmit;
      to.refreshAfterFuturesSubmit = r.refreshAfterFuturesSubmit;
      to.entryTpSlHold = r.entryTpSlHold;
    });
  }
  // The modify paths of these registrations, and the holds of entries'
  // TP/SL legs that the paths move, each under its name, added to what the
  // test installed for it already.
  void installModifyPathsOf(const std::vector<TradePlatformRegistration>& registrations) {
    installPartsOf(registrations, [](TradePlatformRegistration& to, const TradePlatformRegistration& r) {
      to.orderModifyPaths = r.orderModifyPaths;
      to.entryTpSlHold = r.entryTpSlHold;
    });
  }
  // The holds of entries' TP/SL legs of these registrations alone.
  void installEntryTpSlHoldsOf(const std::vector<TradePlatformRegistration>& registrations) {
    installPartsOf(registrations, [](TradePlatformRegistration& to, const TradePlatformRegistration& r) {
      to.entryTpSlHold = r.entryTpSlHold;
    });
  }

 private:
  static TradePlatformRegistration named(const QString& platform) {
    TradePlatformRegistration registration;
    registration.platform = platform;
    return registration;
  }
  // Each registration's parts `copy` takes, onto what is installed under its name.
  template <class Copy>
  static void installPartsOf(const std::vector<TradePlatformRegistration>& registrations, Copy copy) {
    for (const TradePlatformRegistration& r : registrations) {
      TradePlatformRegistration registration = installedOrNamed(r.platform);
      copy(registration, r);
      TradePlatformRouter::install(std::move(registration));
    }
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

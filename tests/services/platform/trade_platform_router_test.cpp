/*
 * Installs made-up exchanges in the static router and checks which service, list position and
 * fallback candle role each name ends up with. The fixture notes the fallback holder before a test
 * and restores it afterwards, because the router's registrations outlive any single test.
 * Registrations reach their service through a raw pointer to a fixture member, so they have to be
 * uninstalled before the fixture is destroyed.
 */
#include "services/platform/trade_platform_router.h"

#include "common/i18n/translation.h"
#include "foundation/errors.h"
#include "services/platform/unavailable_trade_platform_service.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

// Registrations of test exchanges; each test leaves the router as it found it.
class TradePlatformRouterTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const QString& platform : {QStringLiteral("Alpha"), QStringLiteral("Beta")}) {
      TradePlatformRouter::uninstall(platform);
    }
    // A test that installs a fallback takes the role from its earlier holder, and uninstalling the
    // test exchange does not give it back. The earlier holder is therefore installed again with
    // the flag set.
    if (!before.isEmpty()) {
      for (TradePlatformRegistration registration : TradePlatformRouter::registrations()) {
        if (registration.platform != before) continue;
        registration.fallbackCandleSource = true;
        TradePlatformRouter::install(std::move(registration));
      }
    }
  }

  TradePlatformRegistration registration(const QString& platform, TradePlatformService* service,
                                         bool fallback = false) {
    TradePlatformRegistration r;
    r.platform = platform;
    // The lambda captures the pointer alone, so the service has to outlive the registration.
    r.service = [service] { return service; };
    r.fallbackCandleSource = fallback;
    return r;
  }

  QString before = TradePlatformRouter::fallbackSourcePlatform();
  UnavailableTradePlatformService alpha{QStringLiteral("Alpha"), QStringLiteral("_alpha")};
  UnavailableTradePlatformService beta{QStringLiteral("Beta"), QStringLiteral("_beta")};
};

TEST_F(TradePlatformRouterTest, ALaterRegistrationReplacesInPlaceAndTheLastFallbackHoldsTheRole) {
  const auto position = [](const QString& platform) {
    const std::vector<TradePlatformRegistration> all = TradePlatformRouter::registrations();
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].platform == platform) return static_cast<int>(i);
    }
    return -1;
  };
  TradePlatformRouter::install(registration(QStringLiteral("Alpha"), &alpha, true));
  TradePlatformRouter::install(registration(QStringLiteral("Beta"), &beta));
  // Other registrations may already be in the list, so positions are compared with Alpha's index,
  // not with zero.
  const int alphaAt = position(QStringLiteral("Alpha"));
  EXPECT_EQ(position(QStringLiteral("Beta")), alphaAt + 1);
  EXPECT_EQ(TradePlatformRouter::fallbackSourcePlatform(), QStringLiteral("Alpha"));
  EXPECT_EQ(TradePlatformRouter::fallbackSource(), &alpha);

  TradePlatformRouter::install(registration(QStringLiteral("Beta"), &beta, true));
  EXPECT_EQ(position(QStringLiteral("Beta")), alphaAt + 1);
  EXPECT_EQ(TradePlatformRouter::fallbackSource(), &beta);
  // Registered again without the role, it gives the role up.
  TradePlatformRouter::install(registration(QStringLiteral("Beta"), &alpha));
  EXPECT_EQ(TradePlatformRouter::installedService(QStringLiteral("Beta")), &alpha);
  // Alpha is still installed here, yet it does not regain the role it lost to Beta: the role stays
  // empty until a registration claims it.
  EXPECT_EQ(TradePlatformRouter::fallbackSource(), nullptr);

  TradePlatformRouter::install(registration(QStringLiteral("Alpha"), &alpha, true));
  TradePlatformRouter::uninstall(QStringLiteral("Alpha"));
  EXPECT_EQ(position(QStringLiteral("Alpha")), -1);
  EXPECT_EQ(TradePlatformRouter::installedService(QStringLiteral("Alpha")), nullptr);
  EXPECT_EQ(TradePlatformRouter::fallbackSourcePlatform(), QString());
}

TEST_F(TradePlatformRouterTest, AnUnregisteredUnknownNameIsUnsupported) {
  Translation::ensureRegistered();
  EXPECT_THROW(TradePlatformRouter::getService(QStringLiteral("Alpha")), Error);
}

}  // namespace
}  // namespace kw

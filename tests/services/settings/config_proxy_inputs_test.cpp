#include "services/settings/config_proxy_inputs.h"

#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"
#include "services/transport/http_test_support.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::FakeSystemProxyReader;

TEST(ConfigProxyInputsTest, FollowTheRegisteredSettingsServiceAndTheEnvironment) {
  ScopedManualTime time;
  auto& registry = ServiceRegistry::instance();
  registry.reset();
  auto system = std::make_shared<FakeSystemProxyReader::State>();
  system->answer = SystemProxyInfo{QStringLiteral("http://10.0.0.9:3128"), false};
  ProxyResolver r(configProxyInputs(), std::make_unique<FakeSystemProxyReader>(system));
  test::ScopedEnv env(test::ScopedEnv::noProxies());
  EXPECT_EQ(r.resolveProxySetting().cacheKey(), QStringLiteral("proxy:http://10.0.0.9:3128"))
      << "none registered: no setting, the system consulted";

  auto& config = registry.put(std::make_unique<ConfigService>());
  config.proxyUrl().set(QStringLiteral("127.0.0.1:1080"));
  EXPECT_EQ(r.resolveProxySetting().cacheKey(), QStringLiteral("proxy:http://127.0.0.1:1080"));
  config.proxyUrl().set(QString());
  {
    test::ScopedEnv proxyVar{{"HTTPS_PROXY", "10.0.0.5:8080"}};
    EXPECT_EQ(r.resolveProxySetting().cacheKey(), QStringLiteral("proxy:http://10.0.0.5:8080"));
  }
  config.useSystemProxy().set(false);
  EXPECT_EQ(r.resolveProxySetting().cacheKey(), QStringLiteral("direct"));

  // The service goes; the inputs outlive it and read nothing of it.
  registry.reset();
  EXPECT_EQ(r.resolveProxySetting().cacheKey(), QStringLiteral("proxy:http://10.0.0.9:3128"));
}

}  // namespace
}  // namespace kw

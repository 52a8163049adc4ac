/*
 * Checks how the app info service turns raw name, version and build texts into the values it
 * publishes. The parameterised test passes the raw texts in by hand, while the last test uses the
 * default constructor and so the values of the build. In both, init() has to run before the
 * published values mean anything.
 */
#include "services/system/app_info_service.h"

#include "support/await_sync.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

// One row: raw goes into the constructor, and the four texts after it are what the service must
// publish once init() is done.
struct InfoCase {
  const char* name;
  AppVersionInfo raw;
  QString appName;
  QString version;
  QString buildNumber;
  QString displayVersion;
};

class AppInfoServiceTest : public ::testing::TestWithParam<InfoCase> {};

TEST_P(AppInfoServiceTest, InitTrimsEachTextAndBuildsTheDisplayVersion) {
  const InfoCase& c = GetParam();
  AppInfoService service(c.raw);
  EXPECT_EQ(service.displayVersion().current(), QStringLiteral("--"));  // nothing read yet
  // The task returned by init() yields the service itself, so the address is compared.
  EXPECT_EQ(test::awaitSync(service.init()), &service);
  EXPECT_EQ(service.appName().current(), c.appName);
  EXPECT_EQ(service.version().current(), c.version);
  EXPECT_EQ(service.buildNumber().current(), c.buildNumber);
  EXPECT_EQ(service.displayVersion().current(), c.displayVersion);
}

// A blank text becomes "--". The display version joins version and build with a plus, drops a
// missing build ("1.4.2"), and is "--" without a version even when build 57 is known.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppInfoServiceTest,
    ::testing::Values(InfoCase{"VersionAndBuild", {"Kwelt", "1.4.2", "57"}, "Kwelt", "1.4.2", "57", "1.4.2+57"},
                      InfoCase{"Trimmed", {" Kwelt ", " 1.4.2\n", "\t57 "}, "Kwelt", "1.4.2", "57", "1.4.2+57"},
                      InfoCase{"NoBuild", {"Kwelt", "1.4.2", "  "}, "Kwelt", "1.4.2", "--", "1.4.2"},
                      InfoCase{"NoVersion", {"Kwelt", "", "57"}, "Kwelt", "--", "57", "--"},
                      InfoCase{"Nothing", {"", "", ""}, "--", "--", "--", "--"}),
    [](const auto& info) { return std::string(info.param.name); });

// The build's own values reach the service: the project version and a
// whole build number.
TEST(AppInfoServiceBuildTest, ReadsTheProjectVersionAndAnIntegerBuildNumber) {
  AppInfoService service;
  test::awaitSync(service.init());
  EXPECT_EQ(service.appName().current(), QStringLiteral("Kwelt"));
  EXPECT_FALSE(service.version().current().isEmpty());
  EXPECT_NE(service.version().current(), QStringLiteral("--"));
  // toLongLong gives 0 for text that is no number, so only the flag tells a real 0 from a failure.
  bool isNumber = false;
  service.buildNumber().current().toLongLong(&isNumber);
  EXPECT_TRUE(isNumber);
  EXPECT_EQ(service.displayVersion().current(),
            service.version().current() + QLatin1Char('+') + service.buildNumber().current());
}

}  // namespace
}  // namespace kw

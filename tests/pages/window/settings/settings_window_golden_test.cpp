/*
 * Draws the settings frame at 600 by 500 for two tabs in two languages and compares each drawing
 * with its stored picture. Each case puts a new ConfigService in an emptied registry and sets the
 * locale before it builds the frame, because the title is translated at that moment.
 */
#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/widgets/kit_test_support.h"
#include "pages/window/settings/settings_standalone_page.h"
#include "services/settings/config_service.h"
#include "support/event_turns.h"
#include "support/golden_image.h"
#include "support/scoped_locale.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace kw {
namespace {

// The name is both the test's suffix and part of the picture's: "chart_zh" is compared with
// "settings_chart_zh". It must therefore be unique, and made of characters gtest accepts.
struct GoldenCase {
  const char* name;
  int tab;
  bool chinese;
};

class SettingsWindowGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

// The window's frame on its default settings.
TEST_P(SettingsWindowGoldenTest, MatchesThePicture) {
  Translation::ensureRegistered();
  ServiceRegistry::instance().reset();
  ServiceRegistry::instance().put(std::make_unique<ConfigService>());
  test::ScopedLocale locale{GetParam().chinese ? kLocaleZhCn : kLocaleEnUs};
  ScopedManualTime time;
  {
    // The inner block destroys the window, and the frame it owns, before the registry is emptied
    // below.
    QWidget window;
    window.resize(600, 500);
    auto* frame = new SettingsFrame(
        kw::tr(QStringLiteral("settings")), GetParam().tab, [] {}, &window);
    frame->resize(600, 500);
    window.show();
    testing::pumpEvents(3);
    EXPECT_TRUE(testing::matchesGoldenIn(testing::renderAt(*frame), QStringLiteral("pages/window/settings/golden"),
                                         QStringLiteral("settings_") + QString::fromLatin1(GetParam().name)));
  }
  ServiceRegistry::instance().reset();
}

INSTANTIATE_TEST_SUITE_P(TabsAndLanguages, SettingsWindowGoldenTest,
                         ::testing::Values(GoldenCase{"general_en", 0, false}, GoldenCase{"general_zh", 0, true},
                                           GoldenCase{"chart_en", 1, false}, GoldenCase{"chart_zh", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw

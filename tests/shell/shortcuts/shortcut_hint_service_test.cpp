#include "shell/shortcuts/shortcut_hint_service.h"

#include "common/i18n/translation.h"
#include "foundation/service_registry.h"
#include "shell/shortcuts/shortcut_service.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

class ShortcutHintServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceRegistry::instance().reset();
    Translations::instance().reset();
    Translation::ensureRegistered();
  }
  void TearDown() override {
    ServiceRegistry::instance().reset();
    Translations::instance().reset();
  }
};

TEST_F(ShortcutHintServiceTest, TooltipCarriesTheShortcutWhenThereIsOne) {
  auto& shortcuts = ServiceRegistry::instance().put(std::make_unique<ShortcutService>(AppShortcutPlatform::linux));
  shortcuts.registerShortcuts({ShortcutDefinition::primary("chart.zoom_in", "chart.zoom_in.shortcut", Qt::Key_Equal)});

  const QString zoomIn = tr("zoom_in");
  ASSERT_NE(zoomIn, "zoom_in");
  EXPECT_EQ(ShortcutHintService::commandLabel("chart.zoom_in"), "Ctrl+=");
  EXPECT_EQ(ShortcutHintService::commandTooltip("zoom_in", "chart.zoom_in"), zoomIn + " (Ctrl+=)");
  // No shortcut: the key itself, untranslated.
  EXPECT_EQ(ShortcutHintService::commandTooltip("zoom_in", "chart.zoom_out"), "zoom_in");
  // A scope list without the definition's scope hides it.
  const ShortcutScope chart{"chart", "图表", 20};
  EXPECT_EQ(ShortcutHintService::commandTooltip("zoom_in", "chart.zoom_in", std::vector{chart}), "zoom_in");
}

TEST_F(ShortcutHintServiceTest, NoShortcutServiceMeansNoLabel) {
  EXPECT_EQ(ShortcutHintService::commandLabel("chart.zoom_in"), std::nullopt);
  EXPECT_EQ(ShortcutHintService::commandTooltip("zoom_in", "chart.zoom_in"), "zoom_in");
}

}  // namespace
}  // namespace kw

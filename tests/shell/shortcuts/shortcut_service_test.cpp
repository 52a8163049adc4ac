#include "shell/shortcuts/shortcut_service.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

const ShortcutScope kChart{QStringLiteral("chart"), QStringLiteral("图表"), 20};
const ShortcutScope kOrder{QStringLiteral("order"), QStringLiteral("下单"), 20};

ShortcutDefinition single(const QString& commandId, const QString& id, SingleActivator linux,
                          ShortcutScope scope = ShortcutScope::global()) {
  ShortcutDefinition d;
  d.id = id;
  d.commandId = commandId;
  d.scope = std::move(scope);
  d.activators = {{AppShortcutPlatform::linux, linux}};
  return d;
}

// The command each combination of the map leads to, by label.
std::map<QString, QString> commandsByLabel(const ShortcutIntentMap& map) {
  std::map<QString, QString> out;
  for (const ShortcutBinding& b : map) out[ShortcutService::formatActivator(b.activator)] = b.intent.commandId;
  return out;
}

TEST(ShortcutServiceTest, HigherPriorityScopeWinsASharedCombination) {
  ShortcutService service(AppShortcutPlatform::linux);
  service.registerShortcuts({
      ShortcutDefinition::primary("chart.zoom_in", "chart.zoom_in.shortcut", Qt::Key_Equal, {.scope = kChart}),
      ShortcutDefinition::primary("window.zoom", "window.zoom.shortcut", Qt::Key_Equal),
  });

  const auto both = service.buildIntentMap({ShortcutScope::global(), kChart});
  ASSERT_EQ(both.size(), 1u);
  EXPECT_EQ(both[0].intent, (ShortcutIntent{"chart.zoom_in.shortcut", "chart.zoom_in"}));

  const auto globalOnly = service.buildIntentMap({ShortcutScope::global()});
  ASSERT_EQ(globalOnly.size(), 1u);
  EXPECT_EQ(globalOnly[0].intent.commandId, "window.zoom");
}

TEST(ShortcutServiceTest, LaterRegistrationWinsAmongEqualPriorities) {
  ShortcutService service(AppShortcutPlatform::linux);
  service.registerShortcuts({
      single("first", "first.shortcut", {Qt::Key_D, true}),
      single("second", "second.shortcut", {Qt::Key_D, true}, kOrder),
      single("other", "other.shortcut", {Qt::Key_E, true}),
  });
  // "order" and "chart" both rank 20: the later definition takes Ctrl+D.
  service.registerShortcuts({single("third", "third.shortcut", {Qt::Key_D, true}, kChart)});
  EXPECT_EQ(commandsByLabel(service.buildIntentMap({ShortcutScope::global(), kOrder, kChart})),
            (std::map<QString, QString>{{"Ctrl+D", "third"}, {"Ctrl+E", "other"}}));
  EXPECT_EQ(commandsByLabel(service.buildIntentMap({ShortcutScope::global()})),
            (std::map<QString, QString>{{"Ctrl+D", "first"}, {"Ctrl+E", "other"}}));
}

TEST(ShortcutServiceTest, ReRegisteringAnIdKeepsItsEarlierPlace) {
  ShortcutService service(AppShortcutPlatform::linux);
  service.registerShortcuts({
      single("a", "a.shortcut", {Qt::Key_K, true}),
      single("b", "b.shortcut", {Qt::Key_K, true}),
  });
  // "a" now comes first in the order still, so "b" keeps winning the tie.
  service.registerShortcuts({single("a2", "a.shortcut", {Qt::Key_K, true})});
  EXPECT_EQ(service.shortcutIds(), (QStringList{"a.shortcut", "b.shortcut"}));
  EXPECT_EQ(service.shortcut("a.shortcut")->commandId, "a2");
  EXPECT_EQ(commandsByLabel(service.buildIntentMap({ShortcutScope::global()})),
            (std::map<QString, QString>{{"Ctrl+K", "b"}}));
}

TEST(ShortcutServiceTest, SkipsDisabledForeignScopeAndOtherPlatformDefinitions) {
  ShortcutService service(AppShortcutPlatform::linux);
  ShortcutDefinition disabled = single("disabled", "disabled.shortcut", {Qt::Key_1, true});
  disabled.enabled = false;
  ShortcutDefinition macOnly = single("mac", "mac.shortcut", {Qt::Key_2, true});
  macOnly.activators = {{AppShortcutPlatform::macos, SingleActivator{Qt::Key_2, false, false, false, true}}};
  service.registerShortcuts({disabled, macOnly, single("chart", "chart.shortcut", {Qt::Key_3, true}, kChart)});
  EXPECT_TRUE(service.buildIntentMap({ShortcutScope::global()}).empty());
  EXPECT_EQ(service.shortcutLabelForCommand("disabled"), std::nullopt);
  EXPECT_EQ(service.shortcutLabelForCommand("mac"), std::nullopt);
}

TEST(ShortcutServiceTest, LabelForCommandIsTheFirstQualifyingDefinition) {
  ShortcutService service(AppShortcutPlatform::linux);
  service.registerShortcuts({
      single("chart.save", "chart.save.shortcut", {Qt::Key_S, true}, kChart),
      single("chart.save", "chart.save.alt.shortcut", {Qt::Key_S, true, true}),
  });
  EXPECT_EQ(service.shortcutLabelForCommand("chart.save"), "Ctrl+S");
  EXPECT_EQ(service.shortcutLabelForCommand("chart.save", std::vector{ShortcutScope::global()}), "Ctrl+Shift+S");
  EXPECT_EQ(service.shortcutLabelForCommand("chart.save", std::vector{kOrder}), std::nullopt);
  EXPECT_EQ(service.shortcutLabelForCommand("unknown"), std::nullopt);
}

TEST(ShortcutServiceTest, PrimaryDefinitionsUseCommandOnMacAndControlElsewhere) {
  const ShortcutDefinition save =
      ShortcutDefinition::primary("file.save_as", "file.save_as.shortcut", Qt::Key_S, {.shift = true});
  EXPECT_TRUE(save.enabled);
  EXPECT_EQ(save.scope, ShortcutScope::global());
  EXPECT_EQ(save.scope.label, "全局");
  EXPECT_EQ(
      ShortcutService::formatActivator(*save.activatorFor(AppShortcutPlatform::macos), AppShortcutPlatform::macos),
      "⇧⌘S");
  EXPECT_EQ(
      ShortcutService::formatActivator(*save.activatorFor(AppShortcutPlatform::windows), AppShortcutPlatform::windows),
      "Ctrl+Shift+S");
  EXPECT_EQ(
      ShortcutService::formatActivator(*save.activatorFor(AppShortcutPlatform::linux), AppShortcutPlatform::linux),
      "Ctrl+Shift+S");

  const ShortcutDefinition run = ShortcutDefinition::primary("run", "run.shortcut", Qt::Key_Return, {.alt = true});
  EXPECT_EQ(ShortcutService::formatActivator(*run.activatorFor(AppShortcutPlatform::macos), AppShortcutPlatform::macos),
            "⌥⌘Enter");

  ShortcutService mac(AppShortcutPlatform::macos);
  mac.registerShortcuts({save});
  EXPECT_EQ(mac.shortcutLabelForCommand("file.save_as"), "⇧⌘S");
}

TEST(ShortcutServiceTest, FormatsKeys) {
  struct Case {
    KeyActivator activator;
    const char* macLabel;
    const char* label;  // Windows and Linux
  };
  const Case cases[] = {
      {SingleActivator{Qt::Key_B, false, true, false, true}, "⇧⌘B", "Shift+Meta+B"},
      {SingleActivator{Qt::Key_B, true, true}, "⌃⇧B", "Ctrl+Shift+B"},
      {SingleActivator{Qt::Key_A, true, true, true, true}, "⌃⌥⇧⌘A", "Ctrl+Alt+Shift+Meta+A"},
      {SingleActivator{Qt::Key_Delete}, "Delete", "Delete"},
      {SingleActivator{Qt::Key_Comma, true}, "⌃,", "Ctrl+,"},
      {SingleActivator{Qt::Key_Escape}, "Esc", "Esc"},
      {SingleActivator{Qt::Key_Tab}, "Tab", "Tab"},
      {SingleActivator{Qt::Key_Space}, "Space", "Space"},
      {SingleActivator{Qt::Key_Backspace}, "Backspace", "Backspace"},
      {SingleActivator{Qt::Key_Up}, "↑", "↑"},
      {SingleActivator{Qt::Key_Down}, "↓", "↓"},
      {SingleActivator{Qt::Key_Left}, "←", "←"},
      {SingleActivator{Qt::Key_Right}, "→", "→"},
      {SingleActivator{Qt::Key_Equal, true}, "⌃=", "Ctrl+="},
      {SingleActivator{Qt::Key_Minus, true}, "⌃-", "Ctrl+-"},
      {SingleActivator{Qt::Key_7}, "7", "7"},
      {SingleActivator{Qt::Key_F5}, "F5", "F5"},
      {SingleActivator{Qt::Key_Home}, "HOME", "HOME"},
      // Keys without a name show their code.
      {SingleActivator{Qt::Key_unknown}, "1ffffff", "1ffffff"},
      {SingleActivator{static_cast<Qt::Key>(0x01100abc)}, "1100abc", "1100abc"},
      {SingleActivator{Qt::Key_Hyper_L}, "1000056", "1000056"},
      // Key sets: modifiers first in the fixed order, then the other keys in order.
      {LogicalKeySet{Qt::Key_K, Qt::Key_Shift, Qt::Key_Control}, "⌃⇧K", "Ctrl+Shift+K"},
      {LogicalKeySet{Qt::Key_Meta, Qt::Key_Alt, Qt::Key_1, Qt::Key_2}, "⌥⌘12", "Alt+Meta+1+2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortcutService::formatActivator(c.activator, AppShortcutPlatform::macos), QString::fromUtf8(c.macLabel))
        << c.macLabel;
    EXPECT_EQ(ShortcutService::formatActivator(c.activator, AppShortcutPlatform::windows), QString::fromUtf8(c.label))
        << c.label;
    EXPECT_EQ(ShortcutService::formatActivator(c.activator, AppShortcutPlatform::linux), QString::fromUtf8(c.label))
        << c.label;
  }
}

TEST(ShortcutServiceTest, ActivatorsWithTheSameLabelAreOneCombination) {
  ShortcutService service(AppShortcutPlatform::linux);
  ShortcutDefinition keySet = single("set", "set.shortcut", {});
  keySet.activators = {{AppShortcutPlatform::linux, LogicalKeySet{Qt::Key_Control, Qt::Key_J}}};
  service.registerShortcuts({keySet, single("single", "single.shortcut", {Qt::Key_J, true})});
  EXPECT_EQ(commandsByLabel(service.buildIntentMap({ShortcutScope::global()})),
            (std::map<QString, QString>{{"Ctrl+J", "single"}}));
}

TEST(ShortcutServiceTest, RevisionCountsRegistrationCalls) {
  ShortcutService service(AppShortcutPlatform::linux);
  EXPECT_EQ(service.revision().current(), 0);
  service.registerShortcuts(
      {single("a", "a.shortcut", {Qt::Key_A, true}), single("b", "b.shortcut", {Qt::Key_B, true})});
  EXPECT_EQ(service.revision().current(), 1);
  service.registerShortcuts({});
  EXPECT_EQ(service.revision().current(), 2);
}

TEST(ShortcutServiceTest, PlatformNames) {
  EXPECT_EQ(appShortcutPlatformName(AppShortcutPlatform::macos), "AppShortcutPlatform.macos");
  EXPECT_EQ(appShortcutPlatformName(AppShortcutPlatform::windows), "AppShortcutPlatform.windows");
  EXPECT_EQ(appShortcutPlatformName(AppShortcutPlatform::linux), "AppShortcutPlatform.linux");
#if defined(Q_OS_LINUX)
  EXPECT_EQ(currentAppShortcutPlatform(), AppShortcutPlatform::linux);
#endif
}

}  // namespace
}  // namespace kw

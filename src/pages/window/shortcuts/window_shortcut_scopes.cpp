#include "pages/window/shortcuts/window_shortcut_scopes.h"

namespace kw {

ShortcutScope WindowShortcutScopes::global() { return ShortcutScope::global(); }

ShortcutScope WindowShortcutScopes::chart() { return {QStringLiteral("chart"), QStringLiteral("图表"), 20}; }

ShortcutScope WindowShortcutScopes::resourceManagement() {
  return {QStringLiteral("resource_management"), QStringLiteral("资源管理"), 20};
}

ShortcutScope WindowShortcutScopes::page() { return {QStringLiteral("page"), QStringLiteral("页面"), 20}; }

ShortcutScope WindowShortcutScopes::myBlueprint() {
  return {QStringLiteral("my_blueprint"), QStringLiteral("我的蓝图"), 20};
}

ShortcutScope WindowShortcutScopes::marketPrice() {
  return {QStringLiteral("market_price"), QStringLiteral("市场报价"), 20};
}

ShortcutScope WindowShortcutScopes::blueprintToolbar() {
  return {QStringLiteral("blueprint_toolbar"), QStringLiteral("蓝图工具栏"), 20};
}

std::vector<ShortcutScope> WindowShortcutScopes::withGlobal(const ShortcutScope& scope) { return {global(), scope}; }

}  // namespace kw

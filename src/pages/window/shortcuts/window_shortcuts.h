#pragma once

#include "foundation/value.h"
#include "windowing/models/app_window_entry.h"

#include <vector>

class QWidget;

namespace kw {

class AppShortcutHost;
struct CommandDefinition;
struct ShortcutDefinition;

// Fills the command and shortcut services with the window command table:
// 59 commands and their default shortcuts in seven scopes, one registration
// call each. Does nothing unless both services are registered.
void registerWindowShortcuts();

// The table itself, in its fixed order.
std::vector<CommandDefinition> windowCommandDefinitions();
std::vector<ShortcutDefinition> windowShortcutDefinitions();

// The shortcut host of a detached chart window's page: the global and chart
// scopes with {"windowEntry": entry}, so that the chart and order commands
// pressed in that window act on its own chart and not on the home board's.
AppShortcutHost* chartWindowShortcutHost(QWidget* page, const AppWindowEntry& entry, QWidget* parent = nullptr);

}  // namespace kw

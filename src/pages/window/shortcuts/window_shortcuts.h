#pragma once

namespace kw {

// Fills the command and shortcut services with the window commands, their
// scopes and default shortcuts. Needs both services registered. The command
// table is not built yet, so both lists are empty for now.
void registerWindowShortcuts();

}  // namespace kw

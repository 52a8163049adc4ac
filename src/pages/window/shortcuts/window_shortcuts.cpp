#include "pages/window/shortcuts/window_shortcuts.h"

#include "common/shortcuts/command_service.h"
#include "common/shortcuts/shortcut_service.h"

namespace kw {

void registerWindowShortcuts() {
  CommandService::to().registerCommands({});
  ShortcutService::to().registerShortcuts({});
}

}  // namespace kw

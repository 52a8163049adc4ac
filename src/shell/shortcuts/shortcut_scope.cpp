#include "shell/shortcuts/shortcut_scope.h"

namespace kw {

ShortcutScope ShortcutScope::global() {
  return ShortcutScope{QStringLiteral("global"), QStringLiteral("全局"), 0};
}

}  // namespace kw

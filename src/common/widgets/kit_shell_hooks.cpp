#include "common/widgets/kit_shell_hooks.h"

#include "foundation/installed_hook.h"

#include <QApplication>

namespace kw {

using Hook = InstalledHook<KitShellHooks, KitShellHooks>;

void KitShellHooks::install(KitShellHooks hooks) { Hook::install(std::move(hooks)); }

QWidget* KitShellHooks::focusedContext() {
  if (const KitShellHooks hooks = Hook::current(); hooks.focusedView) {
    if (QWidget* view = hooks.focusedView()) return view;
  }
  if (QWidget* focused = QApplication::focusWidget()) return focused;
  return QApplication::activeWindow();
}

}  // namespace kw

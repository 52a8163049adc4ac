#include "kit/widgets/kit_window_shell.h"

#include <QApplication>

#include <utility>

namespace kw {
namespace {

std::shared_ptr<KitWindowShell>& installed() {
  static std::shared_ptr<KitWindowShell> shell;
  return shell;
}

}  // namespace

std::shared_ptr<KitWindowShell> KitWindowShell::install(std::shared_ptr<KitWindowShell> shell) {
  return std::exchange(installed(), std::move(shell));
}

KitWindowShell* KitWindowShell::current() { return installed().get(); }

std::optional<qint64> KitWindowShell::viewIdFor(const QWidget* widget) {
  KitWindowShell* shell = current();
  return shell && widget ? shell->viewIdOf(widget) : std::nullopt;
}

void KitWindowShell::focusView(qint64 viewId) {
  if (KitWindowShell* shell = current()) shell->requestViewFocus(viewId);
}

QCoro::Task<bool> KitWindowShell::activateWindow(qint64 viewId) {
  // Held for the whole call: a shell replaced meanwhile lives until it answers.
  const std::shared_ptr<KitWindowShell> shell = installed();
  if (!shell) co_return false;
  try {
    co_return co_await shell->activateWindowByViewId(viewId);
  } catch (...) {  // every failure only reports false
    co_return false;
  }
}

QCoro::Task<bool> KitWindowShell::focusMainWindow() {
  const std::shared_ptr<KitWindowShell> shell = installed();
  if (!shell) co_return false;
  try {
    co_return co_await shell->focusCurrentWindow();
  } catch (...) {  // every failure only reports false
    co_return false;
  }
}

QWidget* KitWindowShell::focusedContext() {
  if (KitWindowShell* shell = current()) {
    if (QWidget* view = shell->focusedView()) return view;
  }
  if (QWidget* focused = QApplication::focusWidget()) return focused;
  return QApplication::activeWindow();
}

Signal<qint64, bool>& KitWindowShell::viewFocusChanges() {
  static Signal<qint64, bool> changes;
  return changes;
}

Signal<KitWindowShell::Lifecycle>& KitWindowShell::lifecycleChanges() {
  static Signal<Lifecycle> changes;
  return changes;
}

}  // namespace kw

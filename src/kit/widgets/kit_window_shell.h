#pragma once

#include "foundation/observable.h"

#include <QCoro/QCoroTask>
#include <QtGlobal>

#include <memory>
#include <optional>

class QWidget;

namespace kw {

// What the kit asks of the window shell, which it may not include: the view
// (engine window) that shows a widget, keyboard focus for a view, window
// activation, and the engine's focus and lifecycle notices. The shell
// installs its implementation at start-up; until then there is no view id,
// focus requests do nothing and activation reports failure.
class KitWindowShell {
 public:
  // The application's lifecycle states as the engine reports them.
  enum class Lifecycle { resumed, inactive, hidden, paused, detached };

  virtual ~KitWindowShell() = default;

  virtual std::optional<qint64> viewIdOf(const QWidget* widget) const = 0;
  // Moves keyboard focus to the view, without raising its window.
  virtual void requestViewFocus(qint64 viewId) = 0;
  // Brings the window of the view forward; false when that failed.
  virtual QCoro::Task<bool> activateWindowByViewId(qint64 viewId) = 0;
  // Brings the current (main) window forward; false when that failed.
  virtual QCoro::Task<bool> focusCurrentWindow() = 0;
  // The view that holds the primary keyboard focus; null when the shell
  // cannot tell (Qt's answer is taken then).
  virtual QWidget* focusedView() const { return nullptr; }

  // nullptr uninstalls. Gives the shell installed before.
  static std::shared_ptr<KitWindowShell> install(std::shared_ptr<KitWindowShell> shell);
  static KitWindowShell* current();

  // The calls above on the installed shell, or their "not available" answer.
  static std::optional<qint64> viewIdFor(const QWidget* widget);
  static void focusView(qint64 viewId);
  static QCoro::Task<bool> activateWindow(qint64 viewId);
  static QCoro::Task<bool> focusMainWindow();
  // The installed shell's focused view, else Qt's focus widget, else the
  // active window; null when no window of the application holds the keyboard.
  static QWidget* focusedContext();

  // The engine's notices, passed on by the shell: a view gained (true) or
  // lost (false) focus; the application changed its lifecycle state.
  static Signal<qint64, bool>& viewFocusChanges();
  static Signal<Lifecycle>& lifecycleChanges();
};

}  // namespace kw

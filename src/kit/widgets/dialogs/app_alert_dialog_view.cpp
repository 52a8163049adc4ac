/*
 * Turns an alert into a card on the dialog stack of a suitable window and passes the card's answer
 * back to the caller. Presenting goes in order: the cue, the choice of the host widget, the
 * opening, then the wait for the outcome. The choice rests on two tests: whether an object's
 * window is visible and whether the object is one of the registry's shared contexts.
 */
#include "kit/widgets/dialogs/app_alert_dialog_view.h"

#include "foundation/service_registry.h"
#include "kit/widgets/dialogs/app_alert_card.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/kit_window_shell.h"

namespace kw {
namespace {

// The widget an object lives in: itself, or its nearest widget parent.
QWidget* widgetOf(QObject* object) {
  for (QObject* o = object; o != nullptr; o = o->parent()) {
    if (auto* widget = qobject_cast<QWidget*>(o)) return widget;
  }
  return nullptr;
}

// Alive and in a shown window, whose dialog stack can take the alert.
bool isUsable(QObject* context) {
  const QWidget* widget = widgetOf(context);
  return widget != nullptr && widget->window() != nullptr && widget->window()->isVisible();
}

bool isFallback(QObject* context) {
  const ServiceRegistry& registry = ServiceRegistry::instance();
  return context != nullptr && (context == registry.navigatorContext() || context == registry.overlayContext());
}

}  // namespace

AppAlertDialogView::AppAlertDialogView(std::function<void()> playErrorCue) : playErrorCue_(std::move(playErrorCue)) {}

QWidget* AppAlertDialogView::resolveDialogContext(QObject* context) {
  // A registry context is held back at this point: if a focused view is usable the focus wins, and
  // if not, the third test accepts the registry context after all.
  if (isUsable(context) && !isFallback(context)) return widgetOf(context);
  if (QWidget* focused = KitWindowShell::focusedContext(); isUsable(focused)) return focused;
  if (isUsable(context)) return widgetOf(context);
  const ServiceRegistry& registry = ServiceRegistry::instance();
  for (QObject* fallback : {registry.navigatorContext(), registry.overlayContext()}) {
    if (isUsable(fallback)) return widgetOf(fallback);
  }
  return widgetOf(context);
}

QCoro::Task<std::optional<bool>> AppAlertDialogView::present(QPointer<QObject> context, AppAlert alert) {
  if (alert.playsErrorCue() && playErrorCue_) playErrorCue_();
  // A context deleted before this point reads as null from the QPointer, so the search moves on to
  // the focus and the registry.
  QWidget* where = resolveDialogContext(context.data());
  auto shown = showOverlayDialog<bool>(where, new AppAlertCard(std::move(alert)), {.barrierDismissible = false});
  co_return co_await std::move(shown);
}

}  // namespace kw

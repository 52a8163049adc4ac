#pragma once

#include "common/utils/app_alert_dialog.h"

#include <QWidget>

#include <functional>

namespace kw {

// The kit's presenter of the application's alerts: an AppAlertCard opened
// with showOverlayDialog (no dismissing barrier) in the window the alert
// belongs to, preferring the window that holds the keyboard focus. Error
// and warning alerts sound the error cue once as they open; start-up hands
// the cue over (the kit knows no services). The answer comes after the
// closing transition, none when the window goes first.
class AppAlertDialogView : public AppAlertPresenter {
 public:
  explicit AppAlertDialogView(std::function<void()> playErrorCue = {});

  QCoro::Task<std::optional<bool>> present(QPointer<QObject> context, AppAlert alert) override;

  // Where an alert given context opens, first match wins: context when it
  // is usable and not one of the registry's fallback contexts; the focused
  // view when usable; context when usable; the registry's navigator, then
  // overlay context when usable; else context's widget (maybe null).
  // Usable: a live widget (or an object inside one) whose window is shown.
  static QWidget* resolveDialogContext(QObject* context);

 private:
  std::function<void()> playErrorCue_;
};

}  // namespace kw

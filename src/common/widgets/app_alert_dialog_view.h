#pragma once

#include "common/utils/app_alert_dialog.h"

namespace kw {

// The application's alert as a modal message box over the context's
// window: the translated message, the translated title when one is given,
// an icon for the type and one confirm button. Completes when the box
// closes, also when its window goes away first.
class AppAlertDialogView : public AppAlertPresenter {
 public:
  static inline const QString kObjectName = QStringLiteral("app_alert_dialog");

  QCoro::Task<void> present(QPointer<QObject> context, AppAlert alert) override;
};

}  // namespace kw

#pragma once

#include "common/utils/app_alert_dialog.h"

#include <QObject>
#include <QPointer>

#include <vector>

namespace kw::test {

// Stands in for the kit's alert: records each alert with the object it was
// shown for and closes it at once, unanswered. Install it with
// AppAlertDialog::installPresenter for a test and remove it afterwards.
class RecordedAlerts : public AppAlertPresenter {
 public:
  struct Shown {
    QObject* context;
    AppAlert alert;
  };

  QCoro::Task<std::optional<bool>> present(QPointer<QObject> context, AppAlert alert) override {
    shown.push_back({context.data(), std::move(alert)});
    co_return std::nullopt;
  }

  std::vector<Shown> shown;
};

}  // namespace kw::test

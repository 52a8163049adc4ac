#include "common/utils/app_alert_dialog.h"

#include "foundation/diagnostics.h"

#include <mutex>

namespace kw {
namespace {

std::mutex presenterMutex;
std::shared_ptr<AppAlertPresenter> installedPresenter;

QString typeName(AppAlertType type) {
  switch (type) {
    case AppAlertType::error: return QStringLiteral("error");
    case AppAlertType::warning: return QStringLiteral("warning");
    case AppAlertType::success: return QStringLiteral("success");
  }
  return QStringLiteral("error");
}

}  // namespace

void AppAlertDialog::installPresenter(std::shared_ptr<AppAlertPresenter> presenter) {
  std::lock_guard lock(presenterMutex);
  installedPresenter = std::move(presenter);
}

std::shared_ptr<AppAlertPresenter> AppAlertDialog::presenter() {
  std::lock_guard lock(presenterMutex);
  return installedPresenter;
}

QCoro::Task<void> AppAlertDialog::show(QObject* context, QString message, AppAlertType type,
                                       std::optional<QString> title) {
  QPointer<QObject> owner(context);
  // Held for the whole alert, so a presenter replaced meanwhile stays alive.
  const std::shared_ptr<AppAlertPresenter> shown = presenter();
  if (!shown) {
    debugPrint(QStringLiteral("[alert][") + typeName(type) + QStringLiteral("][no-presenter] ") + message);
    co_return;
  }
  AppAlert alert;
  alert.type = type;
  alert.message = std::move(message);
  alert.title = std::move(title);
  auto presenting = shown->present(owner, std::move(alert));
  co_await std::move(presenting);
}

}  // namespace kw

#include "common/utils/app_alert_dialog.h"

#include "foundation/diagnostics.h"

#include <mutex>

namespace kw {
namespace {

std::mutex presenterMutex;
std::shared_ptr<AppAlertPresenter> installedPresenter;

QString memberName(AppAlertType type) {
  switch (type) {
    case AppAlertType::success: return QStringLiteral("success");
    case AppAlertType::error: return QStringLiteral("error");
    case AppAlertType::warning: return QStringLiteral("warning");
    case AppAlertType::caution: return QStringLiteral("caution");
  }
  return QStringLiteral("error");
}

}  // namespace

QString toString(AppAlertType type) { return QStringLiteral("AppAlertType.") + memberName(type); }

QString AppAlert::defaultTitle(AppAlertType type) {
  switch (type) {
    case AppAlertType::success: return QStringLiteral("operation_success");
    case AppAlertType::error: return QStringLiteral("operation_failed");
    case AppAlertType::warning: return QStringLiteral("warning_title");
    case AppAlertType::caution: return QStringLiteral("confirm_action");
  }
  return QStringLiteral("operation_failed");
}

QString AppAlert::resolvedTitle() const {
  if (options.title && !options.title->isEmpty()) return *options.title;
  return defaultTitle(type);
}

bool AppAlert::showsCancelButton() const { return options.showCancelButton.value_or(type == AppAlertType::caution); }

bool AppAlert::playsErrorCue() const { return type == AppAlertType::error || type == AppAlertType::warning; }

void AppAlertDialog::installPresenter(std::shared_ptr<AppAlertPresenter> presenter) {
  std::lock_guard lock(presenterMutex);
  installedPresenter = std::move(presenter);
}

std::shared_ptr<AppAlertPresenter> AppAlertDialog::presenter() {
  std::lock_guard lock(presenterMutex);
  return installedPresenter;
}

QCoro::Task<std::optional<bool>> AppAlertDialog::show(QObject* context, QString message, AppAlertType type,
                                                      AppAlertOptions named) {
  QPointer<QObject> owner(context);
  // Held for the whole alert, so a presenter replaced meanwhile stays alive.
  const std::shared_ptr<AppAlertPresenter> shown = presenter();
  if (!shown) {
    debugPrint(QStringLiteral("[alert][") + memberName(type) + QStringLiteral("][no-presenter] ") + message);
    delete named.content;  // nobody takes it over
    co_return std::nullopt;
  }
  auto presenting = shown->present(owner, AppAlert{type, std::move(message), std::move(named)});
  co_return co_await std::move(presenting);
}

}  // namespace kw

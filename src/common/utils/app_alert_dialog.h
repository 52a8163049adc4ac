#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace kw {

enum class AppAlertType { error, warning, success };

// What the user is shown: a translation key or a text as the message, an
// optional translation key as the title.
struct AppAlert {
  AppAlertType type = AppAlertType::error;
  QString message;
  std::optional<QString> title;
};

// Whoever draws the alerts: the UI installs a modal dialog, tests a
// recorder. `context` is the widget the alert belongs to (may be null).
class AppAlertPresenter {
 public:
  virtual ~AppAlertPresenter() = default;
  // Completes when the user has closed the alert.
  virtual QCoro::Task<void> present(QPointer<QObject> context, AppAlert alert) = 0;
};

// The application's modal alert. Services call it without knowing the UI.
class AppAlertDialog {
 public:
  // Opens the alert and completes when it closes. With no presenter
  // installed (no UI) it prints one line and completes at once.
  static QCoro::Task<void> show(QObject* context, QString message, AppAlertType type,
                                std::optional<QString> title = std::nullopt);

  static void installPresenter(std::shared_ptr<AppAlertPresenter> presenter);
  static std::shared_ptr<AppAlertPresenter> presenter();
};

}  // namespace kw

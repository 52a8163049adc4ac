#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kw {

// The four looks of an alert; caution asks for a confirmation.
enum class AppAlertType { success, error, warning, caution };

// "AppAlertType." and the member's name.
QString toString(AppAlertType type);

// The named arguments of AppAlertDialog::show. Texts are translation keys
// or plain texts.
struct AppAlertOptions {
  std::optional<QString> title{};  // a non-empty one replaces the type's title
  // A view (a QWidget) shown instead of the icon and the message; the alert
  // takes it over.
  QObject* content = nullptr;
  QString confirmText = QStringLiteral("confirm");
  QString cancelText = QStringLiteral("cancel");
  // Runs when confirm is pressed, right before the alert closes with true.
  std::function<void()> onConfirm{};
  std::optional<bool> showCancelButton{};  // absent: only a caution alert has one
  bool showCloseButton = true;
  double width = 320;
  double minHeight = 180;
};

// One alert as its presenter gets it.
struct AppAlert {
  AppAlertType type = AppAlertType::error;
  QString message;
  AppAlertOptions options{};

  // The type's own title key ("operation_failed" ...).
  static QString defaultTitle(AppAlertType type);
  // The given title when not empty, else the type's own.
  QString resolvedTitle() const;
  bool showsCancelButton() const;
  // Error and warning alerts sound the error cue once they are shown.
  bool playsErrorCue() const;
};

// Whoever draws the alerts: the UI installs the kit's alert, tests a
// recorder. `context` is the object the alert belongs to (may be null).
class AppAlertPresenter {
 public:
  virtual ~AppAlertPresenter() = default;
  // Completes once the alert has closed: true confirmed, false cancelled or
  // closed by its close button, none closed another way (its window went).
  virtual QCoro::Task<std::optional<bool>> present(QPointer<QObject> context, AppAlert alert) = 0;
};

// The application's modal alert. Services, screens and the kit call it
// without knowing the UI.
class AppAlertDialog {
 public:
  // Opens the alert and completes when it has closed, with its answer. With
  // no presenter installed (no UI) it prints one line and completes at once
  // with none.
  static QCoro::Task<std::optional<bool>> show(QObject* context, QString message, AppAlertType type,
                                               AppAlertOptions named = {});

  static void installPresenter(std::shared_ptr<AppAlertPresenter> presenter);
  static std::shared_ptr<AppAlertPresenter> presenter();
};

}  // namespace kw

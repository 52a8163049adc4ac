#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"
#include "kit/widgets/kit_widget.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <array>
#include <optional>

namespace kw {

class ButtonWidget;
class TextWidget;
class WindowTitleBar;

namespace detail {

// The state of one verification step.
enum class VerifyStatus { pending, running, success, error };

// The right-hand cell of a step row: "Pending verification", a spinner,
// or the success or error icon (the error one with the step's message as
// its tooltip).
class VerifyStatusCell : public KitWidget {
  Q_OBJECT
 public:
  explicit VerifyStatusCell(QWidget* parent = nullptr);
  void show(VerifyStatus status, const QString& message);
  VerifyStatus status() const { return status_; }
  QWidget* content() const { return content_; }
  QSize sizeHint() const override;

 private:
  std::optional<VerifyStatus> shown_;
  QString message_;
  VerifyStatus status_ = VerifyStatus::pending;
  QWidget* content_ = nullptr;
};

}  // namespace detail

// Checks an exchange API key before its account is stored: the key itself,
// spot trading, futures trading and withdrawals switched off, each step with
// its own status. Closing answers whether the last run passed every step.
class AccountApiVerifyDialog : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kWidth = 350;
  static constexpr double kHeight = 245;
  static constexpr int kRowGap = 15;
  static constexpr int kButtonGap = 30;
  static constexpr double kIconSize = 16;
  static constexpr double kSpinnerSize = 12;
  static inline const QString kSuccessIcon = QStringLiteral("assets/svg/success.svg");
  static inline const QString kErrorIcon = QStringLiteral("assets/svg/error.svg");
  enum Step { apiKeyStep, spotStep, futuresStep, withdrawalStep };

  AccountApiVerifyDialog(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret, QString platform,
                         QWidget* parent = nullptr);
  ~AccountApiVerifyDialog() override;

  // Opens the dialog over context's window and runs the check at once;
  // true when it was closed after every step passed, false when closed
  // otherwise, none when it went without closing itself.
  static QCoro::Task<std::optional<bool>> show(QWidget* context, SecretText apiKey, SecretText apiPassphrase,
                                               SecretText apiSecret, QString platform);

  const QString& platform() const { return platform_; }
  bool finished() const { return finished_.current(); }
  bool allPassed() const { return allPassed_.current(); }
  detail::VerifyStatus status(Step step) const { return statuses_[step]; }
  const QString& message(Step step) const { return messages_[step]; }
  detail::VerifyStatusCell* statusCell(Step step) const { return cells_[step]; }
  // The step's label: what it checks, or what passed once it passed.
  TextWidget* stepLabel(Step step) const { return labels_[step]; }
  ButtonWidget* actionButton() const { return button_; }
  WindowTitleBar* titleBar() const { return titleBar_; }

  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<void> verifyApiKey();
  void resetStepStatus();
  void startPermissionChecking();
  void finishVerify(bool passed);
  void closeDialog();
  void setStep(Step step, detail::VerifyStatus status, QString message);
  void rebuildButton();

  SecretText apiKey_;
  SecretText apiPassphrase_;
  SecretText apiSecret_;
  QString platform_;
  ObservableValue<bool> finished_{false};
  ObservableValue<bool> allPassed_{false};
  std::array<detail::VerifyStatus, 4> statuses_{};
  std::array<QString, 4> messages_;
  std::array<detail::VerifyStatusCell*, 4> cells_{};
  std::array<TextWidget*, 4> labels_{};
  WindowTitleBar* titleBar_ = nullptr;
  ButtonWidget* button_ = nullptr;
  bool started_ = false;
  Lifetime lifetime_;
};

}  // namespace kw

#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"
#include "kit/widgets/kit_widget.h"

#include <QCoro/QCoroTask>
#include <QString>

class QScrollArea;

namespace kw {

class ButtonWidget;
class IconWidget;
class InputTextController;
class InputWidget;
class SelectWidget;
class TextWidget;

namespace detail {

// What the verify button shows: not verified yet, the verification dialog
// open, every step passed, or the last check failed.
enum class VerifyButtonStatus { idle, verifying, success, failed };

}  // namespace detail

// The dialog in which the user registers one exchange account: remark,
// exchange, the key checked step by step, then logged in and stored.
class AccountAddDialog : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kMaxWidth = 450;
  static constexpr double kMaxHeightShare = 0.9;
  static constexpr int kButtonRowHeight = 63;
  static constexpr double kButtonWidth = 96;
  static constexpr double kButtonHeight = 32;
  static constexpr int kRemarkMaxLength = 15;
  static constexpr double kLogoSize = 16;
  static constexpr double kGlobeSize = 14;
  static constexpr double kEyeSize = 14;

  // title: a translation key; preferredPlatform: the exchange to preselect
  // (a row's value or name), empty for the first row.
  explicit AccountAddDialog(QString title = QStringLiteral("add_account"), QString preferredPlatform = {},
                            QWidget* parent = nullptr);
  ~AccountAddDialog() override;

  // Opens the dialog over the window of context while context is shown;
  // completes when the dialog has closed.
  static QCoro::Task<void> show(QWidget* context);

  // True exactly for the exchanges whose keys come with a passphrase.
  static bool needPassphrase(const QString& platform);
  // The confirm action.
  QCoro::Task<void> save();

  const QString& title() const { return title_; }
  detail::VerifyButtonStatus verifyStatus() const { return verifyStatus_.current(); }
  bool saving() const { return saving_.current(); }
  const QString& selectedPlatform() const { return selectedPlatform_.current(); }
  bool apiSecretObscured() const { return apiSecretObscured_.current(); }
  bool apiPassphraseObscured() const { return apiPassphraseObscured_.current(); }

  InputWidget* remarkField() const { return remark_; }
  SelectWidget* platformSelect() const { return platformSelect_; }
  InputWidget* publicIpField() const { return publicIp_; }
  InputWidget* apiKeyField() const { return apiKey_; }
  InputWidget* apiSecretField() const { return apiSecret_; }
  InputWidget* apiPassphraseField() const { return apiPassphrase_; }
  ButtonWidget* apiSecretEye() const { return secretEye_; }
  ButtonWidget* apiPassphraseEye() const { return passphraseEye_; }
  ButtonWidget* verifyButton() const { return verify_; }
  ButtonWidget* cancelButton() const { return cancel_; }
  ButtonWidget* confirmButton() const { return confirm_; }
  QScrollArea* form() const { return scroll_; }

  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void initDefaultPlatform();
  QCoro::Task<void> loadPublicIp();
  void closeDialog();
  void resetApiInputs();
  void selectPlatform(const Value& value);
  QCoro::Task<void> verify();
  void markVerifyFailedIfNeeded();
  // Open and not closing: the dialog may still act and alert.
  bool isOpen() const;
  void rebuild();
  QWidget* buildPlatformItem(const QString& logo, const QString& name) const;
  Value platformRowOf(const QString& platform) const;

  QString title_;
  QString preferredPlatform_;
  ValueList platforms_;
  ObservableValue<detail::VerifyButtonStatus> verifyStatus_{detail::VerifyButtonStatus::idle};
  ObservableValue<bool> saving_{false};
  ObservableValue<bool> apiSecretObscured_{true};
  ObservableValue<bool> apiPassphraseObscured_{true};
  ObservableValue<QString> selectedPlatform_;

  InputTextController* remarkText_;
  InputTextController* publicIpText_;
  InputTextController* apiKeyText_;
  InputTextController* apiSecretText_;
  InputTextController* apiPassphraseText_;
  QScrollArea* scroll_ = nullptr;
  InputWidget* remark_ = nullptr;
  SelectWidget* platformSelect_ = nullptr;
  InputWidget* publicIp_ = nullptr;
  InputWidget* apiKey_ = nullptr;
  InputWidget* apiSecret_ = nullptr;
  InputWidget* apiPassphrase_ = nullptr;
  ButtonWidget* secretEye_ = nullptr;
  IconWidget* secretEyeIcon_ = nullptr;
  ButtonWidget* passphraseEye_ = nullptr;
  IconWidget* passphraseEyeIcon_ = nullptr;
  ButtonWidget* verify_ = nullptr;
  ButtonWidget* cancel_ = nullptr;
  ButtonWidget* confirm_ = nullptr;
  bool started_ = false;
  Lifetime lifetime_;
};

}  // namespace kw

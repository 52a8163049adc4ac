#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "kit/widgets/fields/input_focus_node.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "pages/window/external_link_opener.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

namespace kw {

// The logic of one login window: its two fields, the hidden-password flag,
// the running request, and the links to the maker's website. The request,
// the session and its refresh belong to AuthService.
class LoginController : public Service {
 public:
  static inline const QString kTagPrefix = QStringLiteral("login_dialog_");
  static inline const QString kRegisterPath = QStringLiteral("/auth/register");
  static inline const QString kForgotPasswordPath = QStringLiteral("/auth/forgot-password");
  // Where the website's origin (https, a host) is read from.
  static inline const char* kWebsiteEnv = "KWELT_WEBSITE_BASE_URL";

  LoginController();
  ~LoginController() override;

  // The prefix and the current time in microseconds.
  static QString newTag();

  InputTextController* emailController() const { return email_.get(); }
  InputTextController* passwordController() const { return password_.get(); }
  InputFocusNode* emailFocus() const { return emailFocus_.get(); }
  InputFocusNode* passwordFocus() const { return passwordFocus_.get(); }
  ObservableValue<bool>& obscurePassword() { return obscurePassword_; }
  ObservableValue<bool>& isSubmitting() { return isSubmitting_; }

  // Where alerts open and what closes the window; the window sets both.
  void setAlertContext(QWidget* context) { alertContext_ = context; }
  void setCloseWindow(std::function<void()> close) { closeWindow_ = std::move(close); }

  // Validates, logs in and closes the window; every failure is an alert,
  // and the typed fields stay.
  QCoro::Task<void> submitLogin();
  void togglePasswordVisible() { obscurePassword_.set(!obscurePassword_.current()); }
  void focusPasswordField();
  void openRegisterPage() { openWebsitePage(kRegisterPath); }
  void openForgotPasswordPage() { openWebsitePage(kForgotPasswordPath); }
  // Through the desktop's URL handler, never a command line; an alert when
  // that refuses.
  void openExternalUrl(const QUrl& address);
  // Tests: what opens an address in place of the desktop (true: opened).
  void setUrlOpener(ExternalLinkOpener::Opener opener) { links_.setOpener(std::move(opener)); }

  void onClose() override;

  // The whole text must be an address (case as written).
  static bool isValidEmail(const QString& email);
  // The alert's message for a failure's text.
  static QString resolveErrorMessage(const QString& failureText);
  // The website's origin; empty when the setting is not an https address.
  static QUrl websiteBaseUrl();

 private:
  void openWebsitePage(const QString& path);
  void showAlert(const QString& message, bool warning);

  std::unique_ptr<InputTextController> email_;
  std::unique_ptr<InputTextController> password_;
  std::unique_ptr<InputFocusNode> emailFocus_;
  std::unique_ptr<InputFocusNode> passwordFocus_;
  ObservableValue<bool> obscurePassword_{true};
  ObservableValue<bool> isSubmitting_{false};
  QPointer<QWidget> alertContext_;
  std::function<void()> closeWindow_;
  ExternalLinkOpener links_;
  Lifetime lifetime_;
};

}  // namespace kw

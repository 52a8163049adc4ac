#pragma once

#include "foundation/observable.h"
#include "kit/widgets/kit_widget.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kw {

class ButtonWidget;
class IconWidget;
class InputWidget;
class LoginController;

// The login window's card: the e-mail and password fields, the website's
// reset and register links, and the login button. It registers its own
// LoginController under a tag of its own and removes it when it goes, so
// two windows never share one.
class LoginDialog : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kWidth = 420;
  static constexpr double kButtonHeight = 36;
  static constexpr double kLinkSize = 12;
  static constexpr double kEyeSize = 16;

  explicit LoginDialog(QWidget* parent = nullptr);
  ~LoginDialog() override;

  // Opens the window over context's window, closable by a press beside it;
  // completes once it has closed.
  static QCoro::Task<void> show(QWidget* context);

  const QString& controllerTag() const { return tag_; }
  LoginController& controller() const { return *controller_; }
  InputWidget* emailField() const { return email_; }
  InputWidget* passwordField() const { return password_; }
  ButtonWidget* eyeButton() const { return eye_; }
  ButtonWidget* forgotPasswordLink() const { return forgot_; }
  ButtonWidget* registerLink() const { return register_; }
  ButtonWidget* loginButton() const { return login_; }

  QSize sizeHint() const override;

 private:
  void rebuild();

  QString tag_;
  LoginController* controller_;
  InputWidget* email_ = nullptr;
  InputWidget* password_ = nullptr;
  ButtonWidget* eye_ = nullptr;
  IconWidget* eyeIcon_ = nullptr;
  ButtonWidget* forgot_ = nullptr;
  ButtonWidget* register_ = nullptr;
  ButtonWidget* login_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace kw

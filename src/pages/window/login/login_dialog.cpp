#include "pages/window/login/login_dialog.h"

#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/login/login_controller.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kw {

namespace {

constexpr IconGlyph kEyeOpen{0xE8F4};    // visibility
constexpr IconGlyph kEyeClosed{0xE8F5};  // visibility_off

IconWidgetOptions eyeOptions(bool hidden) {
  return {.icon = hidden ? kEyeClosed : kEyeOpen, .size = LoginDialog::kEyeSize, .color = KitColorRole::secondaryText};
}

ButtonWidget* link(const QString& key, std::function<void()> open, QWidget* parent) {
  auto* text = new TextWidget({.text = key, .color = KitColorRole::accent, .size = LoginDialog::kLinkSize});
  return new ButtonWidget({.type = ButtonWidgetType::child, .onTap = std::move(open), .child = text}, parent);
}

}  // namespace

LoginDialog::LoginDialog(QWidget* parent)
    : KitWidget(parent),
      tag_(LoginController::newTag()),
      controller_(&ServiceRegistry::instance().put(std::make_unique<LoginController>(), {.tag = tag_})) {
  LoginController& c = *controller_;
  c.setAlertContext(this);
  c.setCloseWindow([this] {
    if (DialogRoute* route = DialogRoute::of(this)) route->close();
  });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(14);

  email_ = new InputWidget({.type = InputWidgetType::textBorder,
                            .controller = c.emailController(),
                            .focusNode = c.emailFocus(),
                            .onSubmitted = [this](const QString&) { controller_->focusPasswordField(); },
                            .textInputAction = TextInputAction::next,
                            .hintText = QStringLiteral("email_address_example"),
                            .title = QStringLiteral("email"),
                            .keyboardType = InputKeyboardType{InputKeyboardType::Kind::emailAddress}},
                           this);
  column->addWidget(email_);

  eyeIcon_ = new IconWidget(eyeOptions(true));
  eye_ = new ButtonWidget({.type = ButtonWidgetType::child,
                           .onTap = [this] { controller_->togglePasswordVisible(); },
                           .child = eyeIcon_});
  password_ = new InputWidget({.type = InputWidgetType::textBorder,
                               .controller = c.passwordController(),
                               .focusNode = c.passwordFocus(),
                               .onSubmitted = [this](const QString&) { spawn(controller_->submitLogin()); },
                               .textInputAction = TextInputAction::done,
                               .hintText = QStringLiteral("please_enter_password"),
                               .title = QStringLiteral("password"),
                               .obscureText = true,
                               .suffixAction = eye_},
                              this);
  column->addWidget(password_);

  auto* links = new QHBoxLayout();
  links->setSpacing(16);
  forgot_ = link(QStringLiteral("forgot_password"), [this] { controller_->openForgotPasswordPage(); }, this);
  register_ = link(QStringLiteral("register_label"), [this] { controller_->openRegisterPage(); }, this);
  links->addWidget(forgot_);
  links->addWidget(register_);
  links->addStretch(1);
  column->addLayout(links);

  // Not the dialog's default action: Enter in the password field submits
  // once, through the field.
  login_ = new ButtonWidget(ButtonWidget::primary(QStringLiteral("login"),
                                                  {.onTap = [this] { spawn(controller_->submitLogin()); },
                                                   .height = kButtonHeight,
                                                   .fullWidth = true,
                                                   .defaultDialogAction = false}),
                            this);
  column->addWidget(login_);

  c.obscurePassword().changes([this](bool) { rebuild(); }, lifetime_);
  c.isSubmitting().changes([this](bool) { rebuild(); }, lifetime_);
}

LoginDialog::~LoginDialog() {
  lifetime_.release();
  ServiceRegistry::instance().remove<LoginController>(tag_);
}

void LoginDialog::rebuild() {
  const bool hidden = controller_->obscurePassword().current();
  const bool submitting = controller_->isSubmitting().current();
  InputWidgetOptions field = password_->options();
  field.obscureText = hidden;
  password_->setOptions(std::move(field));
  eyeIcon_->setOptions(eyeOptions(hidden));
  ButtonWidgetOptions button = login_->options();
  button.isEnabled = !submitting;
  button.loading = submitting;
  login_->setOptions(std::move(button));
}

QSize LoginDialog::sizeHint() const {
  const int width = static_cast<int>(kWidth);
  const int height = layout()->heightForWidth(width);
  return {width, height > 0 ? height : layout()->sizeHint().height()};
}

QCoro::Task<void> LoginDialog::show(QWidget* context) {
  auto showTask =
      AppDialog::show<bool>(context, new LoginDialog(), QStringLiteral("login"), kWidth, {.barrierDismissible = true});
  co_await std::move(showTask);
}

}  // namespace kw

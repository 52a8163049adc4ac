#include "pages/window/login/login_controller.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "pages/main/controllers/extension_controller.h"
#include "services/auth/auth_service.h"
#include "services/transport/http_failure.h"
#include "services/transport/maker_service_address.h"

#include <QRegularExpression>

namespace kw {

namespace {

const QString kFailedTitle = QStringLiteral("login_failed");

QString failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const HttpFailure&) {
    // An error status from the service: its text is a diagnostic, not a
    // message for people.
    return {};
  } catch (const Error& e) {
    return e.text();
  } catch (const std::exception& e) {
    return QString::fromStdString(e.what());
  } catch (...) {
    return {};
  }
}

}  // namespace

LoginController::LoginController()
    : email_(std::make_unique<InputTextController>()),
      password_(std::make_unique<InputTextController>()),
      emailFocus_(std::make_unique<InputFocusNode>()),
      passwordFocus_(std::make_unique<InputFocusNode>()) {}

LoginController::~LoginController() = default;

QString LoginController::newTag() { return kTagPrefix + QString::number(clock().nowUs()); }

bool LoginController::isValidEmail(const QString& email) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}$"));
  return pattern.match(email).hasMatch();
}

QString LoginController::resolveErrorMessage(const QString& failureText) {
  static const QString kPrefix = QStringLiteral("Exception: ");
  const QString text = failureText.startsWith(kPrefix) ? failureText.mid(kPrefix.size()) : failureText;
  QString key = text.trimmed();
  const auto isQuote = [](QChar c) { return c == u'\'' || c == u'"'; };
  if (!key.isEmpty() && isQuote(key.front())) key.remove(0, 1);
  if (!key.isEmpty() && isQuote(key.back())) key.chop(1);
  if (key.toLower() == QStringLiteral("email_or_password_error")) return tr(QStringLiteral("email_or_password_error"));
  if (!text.trimmed().isEmpty()) return text;
  return tr(QStringLiteral("login_failed_retry_later"));
}

QCoro::Task<void> LoginController::submitLogin() {
  if (isSubmitting_.current()) co_return;
  const QString email = email_ ? email_->text().trimmed() : QString();
  const QString password = password_ ? password_->text() : QString();
  if (!isValidEmail(email)) {
    showAlert(QStringLiteral("please_enter_valid_email_address"), true);
    co_return;
  }
  if (password.isEmpty()) {
    showAlert(QStringLiteral("please_enter_password"), true);
    co_return;
  }
  const LifetimeGuard guard = lifetime_.guard();
  isSubmitting_.set(true);
  std::exception_ptr failure;
  try {
    co_await AuthService::to().login(email, password);
    // The market's installed panel and list depend on the session.
    auto refreshing = ExtensionController::refreshInstalledPanelIfAvailable();
    co_await std::move(refreshing);
    spawn(ExtensionController::refreshIfAvailable());
  } catch (...) {
    failure = std::current_exception();
  }
  if (!guard) co_return;
  isSubmitting_.set(false);
  if (failure) {
    showAlert(resolveErrorMessage(failureText(failure)), false);
    co_return;
  }
  if (closeWindow_) closeWindow_();
}

void LoginController::focusPasswordField() {
  if (passwordFocus_) passwordFocus_->requestFocus();
}

QUrl LoginController::websiteBaseUrl() { return parseMakerServiceBaseUrl(qEnvironmentVariable(kWebsiteEnv)); }

void LoginController::openWebsitePage(const QString& path) {
  const QUrl base = websiteBaseUrl();
  QUrl page = base;
  if (!base.isEmpty()) page.setPath(base.path() + path);
  openExternalUrl(page);
}

void LoginController::openExternalUrl(const QUrl& address) { links_.open(address, alertContext_.data()); }

void LoginController::showAlert(const QString& message, bool warning) {
  spawn(AppAlertDialog::show(alertContext_.data(), message, warning ? AppAlertType::warning : AppAlertType::error,
                             {.title = kFailedTitle}));
}

void LoginController::onClose() {
  lifetime_.release();
  closeWindow_ = nullptr;
  email_.reset();
  password_.reset();
  emailFocus_.reset();
  passwordFocus_.reset();
}

}  // namespace kw

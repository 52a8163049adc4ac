/*
 * Carries a feedback submission from the typed fields to the service and turns its outcome into an
 * alert. Input problems end submit() early with a warning; after that, failures of the request are
 * thrown and caught in one place, reduced to one text, and shown once the lifetime guard has been
 * checked. The contact links take a separate path: they read the settings and go through the link
 * opener.
 */
#include "pages/window/feedback/feedback_controller.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "pages/window/login/login_controller.h"
#include "services/auth/auth_service.h"
#include "services/transport/http_failure.h"
#include "services/transport/http_service.h"
#include "services/transport/maker_service_address.h"

#include <optional>

namespace kw {

namespace {

const QString kFailedTitle = QStringLiteral("submit_failed");
const QString kRetryLater = QStringLiteral("feedback_submit_failed_retry_later");

// An absent service, an absent token and a blank token all give an empty string, so submit() needs
// a single test for being logged in.
QString sessionToken() {
  auto* auth = tryFind<AuthService>();
  if (auth == nullptr) return {};
  const auto& token = auth->token().current();
  return token ? token->reveal().trimmed() : QString();
}

}  // namespace

FeedbackController::FeedbackController()
    : subject_(std::make_unique<InputTextController>()), content_(std::make_unique<InputTextController>()) {}

FeedbackController::~FeedbackController() = default;

QString FeedbackController::newTag() { return kTagPrefix + QString::number(clock().nowUs()); }

Value FeedbackController::requestHeaders(const QString& token) { return AuthService::sessionHeaders(token.trimmed()); }

// "Exception: timeout" becomes "timeout", while "Exception: " alone leaves nothing and becomes the
// translated retry text. The blank result of failureText() for an HTTP error status takes that
// same route.
QString FeedbackController::resolveErrorMessage(const QString& failureText) {
  static const QString kPrefix = QStringLiteral("Exception: ");
  const QString text = failureText.startsWith(kPrefix) ? failureText.mid(kPrefix.size()) : failureText;
  return text.trimmed().isEmpty() ? tr(kRetryLater) : text;
}

// Rethrowing lets the catch clauses sort the failure by its type, which an exception_ptr does not
// reveal by itself.
QString FeedbackController::failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const HttpFailure&) {
    return {};
  } catch (...) {
    return describeException(std::current_exception());
  }
}

FeedbackContacts FeedbackController::contacts() {
  const QString email = qEnvironmentVariable(kSupportEmailEnv).trimmed();
  return {.website = LoginController::websiteBaseUrl(),
          .email = LoginController::isValidEmail(email) ? email : QString(),
          .telegram = parseMakerServiceBaseUrl(qEnvironmentVariable(kTelegramEnv))};
}

QCoro::Task<void> FeedbackController::submit() {
  // The flag is set before the first co_await, so a second press during the request returns here
  // and sends nothing.
  if (isSubmitting_.current()) co_return;
  // The fields are null once onClose() has run; a late call then reads blanks and stops at the
  // subject warning.
  const QString subject = subject_ ? subject_->text().trimmed() : QString();
  const QString content = content_ ? content_->text().trimmed() : QString();
  if (subject.isEmpty()) {
    warn(QStringLiteral("please_enter_feedback_subject"));
    co_return;
  }
  if (content.isEmpty()) {
    warn(QStringLiteral("please_enter_feedback_content"));
    co_return;
  }
  const QString token = sessionToken();
  if (token.isEmpty()) {
    warn(QStringLiteral("login_before_submit_feedback"));
    co_return;
  }

  // Taken before the wait, because the window and this controller can go away while the request is
  // running.
  const LifetimeGuard guard = lifetime_.guard();
  isSubmitting_.set(true);
  std::optional<QString> failure;
  try {
    const QUrl base = AuthService::to().serviceBaseUrl();
    if (base.isEmpty()) throw Error(makerServiceNotConfigured());
    const Value body = Value::object({{QStringLiteral("subject"), subject}, {QStringLiteral("content"), content}});
    auto postTask = HttpService::to().post<Value>(base.toString() + kFeedbackPath, body, requestHeaders(token));
    const HttpServiceResponse<Value> response = co_await std::move(postTask);
    if (response.statusCode == 0) throw Error(tr(QStringLiteral("network_unavailable_retry_later")));
    // An absent or non-map body is replaced by an empty map, so the answer helpers below are
    // always given a map.
    const Value data = response.data.value_or(Value());
    const Value answer = data.isMap() ? data : Value::map();
    if (AuthService::answerCode(answer) != 0) throw Error(AuthService::answerMessage(answer).value_or(tr(kRetryLater)));
  } catch (...) {
    failure = resolveErrorMessage(failureText(std::current_exception()));
  }
  // This must precede every use of a member after the wait, since the members may no longer exist.
  if (!guard) co_return;
  isSubmitting_.set(false);
  if (failure) {
    spawn(AppAlertDialog::show(alertContext_.data(), *failure, AppAlertType::error, {.title = kFailedTitle}));
    co_return;
  }
  // The window goes; the confirmation opens over the window it was on.
  QWidget* window = alertContext_ ? alertContext_->window() : nullptr;
  // The fields are cleared before closing because closing can lead to onClose(), which destroys
  // them. After closeWindow_ only the local window pointer is used, as the controller itself may
  // be gone.
  subject_->clear();
  content_->clear();
  if (closeWindow_) closeWindow_();
  spawn(AppAlertDialog::show(window, QStringLiteral("feedback_submitted"), AppAlertType::success,
                             {.title = QStringLiteral("submit_success")}));
}

void FeedbackController::openOfficialWebsite() { openExternalUrl(contacts().website); }

void FeedbackController::openSupportEmail() {
  const QString email = contacts().email;
  // A bare "mailto:" would not count as an empty address, so a missing email is passed as an empty
  // QUrl to get the alert.
  openExternalUrl(email.isEmpty() ? QUrl() : QUrl(QStringLiteral("mailto:") + email));
}

void FeedbackController::openTelegram() { openExternalUrl(contacts().telegram); }

void FeedbackController::openExternalUrl(const QUrl& address) { links_.open(address, alertContext_.data()); }

void FeedbackController::warn(const QString& message) {
  spawn(AppAlertDialog::show(alertContext_.data(), message, AppAlertType::warning, {.title = kFailedTitle}));
}

void FeedbackController::onClose() {
  // Ending the lifetime first makes a waiting submit() stop at its guard check instead of using
  // the fields reset below.
  lifetime_.release();
  closeWindow_ = nullptr;
  subject_.reset();
  content_.reset();
}

}  // namespace kw

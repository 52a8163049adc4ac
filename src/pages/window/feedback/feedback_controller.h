#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "pages/window/external_link_opener.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

namespace kw {

// The ways to reach the maker that the feedback window lists. Each is
// empty when its setting is unset or unusable.
struct FeedbackContacts {
  QUrl website;       // an https address
  QString email;      // a bare address
  QUrl telegram;      // the chat's https invite link

  bool operator==(const FeedbackContacts&) const = default;
};

// The logic of one feedback window: the subject and content fields, the
// running submission and the three contact links. The session token comes
// from AuthService and goes out only in the request's headers.
class FeedbackController : public Service {
 public:
  static inline const QString kTagPrefix = QStringLiteral("feedback_");
  static inline const QString kFeedbackPath = QStringLiteral("/api/user/feedback");
  // Where the contacts are read from (the website is the login window's).
  static inline const char* kSupportEmailEnv = "KWELT_SUPPORT_EMAIL";
  static inline const char* kTelegramEnv = "KWELT_TELEGRAM_URL";

  FeedbackController();
  ~FeedbackController() override;

  // The prefix and the current time in microseconds.
  static QString newTag();

  InputTextController* subjectController() const { return subject_.get(); }
  InputTextController* contentController() const { return content_.get(); }
  ObservableValue<bool>& isSubmitting() { return isSubmitting_; }

  // Where alerts open and what closes the window; the window sets both.
  void setAlertContext(QWidget* context) { alertContext_ = context; }
  void setCloseWindow(std::function<void()> close) { closeWindow_ = std::move(close); }

  // Validates, sends and closes the window; every failure is an alert and
  // the typed fields stay.
  QCoro::Task<void> submit();
  void openOfficialWebsite();
  void openSupportEmail();
  void openTelegram();
  // Through the desktop's URL handler, never a command line; an alert when
  // there is no address or the desktop refuses it.
  void openExternalUrl(const QUrl& address);
  // Tests: what opens an address in place of the desktop (true: opened).
  void setUrlOpener(ExternalLinkOpener::Opener opener) { links_.setOpener(std::move(opener)); }

  void onClose() override;

  // The request's headers for a session token (trimmed first).
  static Value requestHeaders(const QString& token);
  // The alert's message for a failed submission.
  static QString resolveErrorMessage(const QString& failureText);
  // The message of a failure of the request; blank for an error status,
  // whose text is a diagnostic and not for people.
  static QString failureText(std::exception_ptr failure);
  static FeedbackContacts contacts();

 private:
  void warn(const QString& message);

  std::unique_ptr<InputTextController> subject_;
  std::unique_ptr<InputTextController> content_;
  ObservableValue<bool> isSubmitting_{false};
  QPointer<QWidget> alertContext_;
  std::function<void()> closeWindow_;
  ExternalLinkOpener links_;
  Lifetime lifetime_;
};

}  // namespace kw

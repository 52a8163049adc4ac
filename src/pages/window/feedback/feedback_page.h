#pragma once

#include "foundation/observable.h"
#include "kit/widgets/kit_widget.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kw {

class ButtonWidget;
class InputWidget;
class FeedbackController;

// The feedback window's card: the subject and content form with its
// submit button, and beside it the ways to reach the maker. It registers
// its own FeedbackController under a tag of its own and removes it when it
// goes, so two windows never share one.
class FeedbackPage : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kWidth = 630;
  static constexpr double kContactWidth = 200;
  static constexpr double kContactGap = 24;
  static constexpr double kButtonWidth = 120;
  static constexpr double kButtonHeight = 36;
  static constexpr int kContentMinLines = 6;
  static constexpr int kContentMaxLines = 8;

  explicit FeedbackPage(QWidget* parent = nullptr);
  ~FeedbackPage() override;

  // Opens the window over context's window, closable by a press beside it;
  // completes once it has closed.
  static QCoro::Task<void> show(QWidget* context);

  const QString& controllerTag() const { return tag_; }
  FeedbackController& controller() const { return *controller_; }
  InputWidget* subjectField() const { return subject_; }
  InputWidget* contentField() const { return content_; }
  ButtonWidget* submitButton() const { return submit_; }
  ButtonWidget* websiteLink() const { return website_; }
  ButtonWidget* emailLink() const { return email_; }
  ButtonWidget* telegramLink() const { return telegram_; }

  QSize sizeHint() const override;

 private:
  void rebuild();

  QString tag_;
  FeedbackController* controller_;
  InputWidget* subject_ = nullptr;
  InputWidget* content_ = nullptr;
  ButtonWidget* submit_ = nullptr;
  ButtonWidget* website_ = nullptr;
  ButtonWidget* email_ = nullptr;
  ButtonWidget* telegram_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace kw

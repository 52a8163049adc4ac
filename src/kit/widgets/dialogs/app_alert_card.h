#pragma once

#include "common/utils/app_alert_dialog.h"
#include "kit/widgets/kit_widget.h"

#include <QPointer>

#include <utility>

class QLabel;

namespace kw {

class ButtonWidget;
class IconWidget;
class TextWidget;

// The alert drawn by the kit: a dark rounded card with a shadow, a 34-pixel
// title bar (the title on one line, ellipsised, and a close button), the
// type's icon beside the selectable message (or the caller's own content),
// and a row of the cancel and the confirm button sharing its width. It
// closes its own dialog route: confirm runs onConfirm, then closes with
// true; cancel and the close button close with false.
class AppAlertCard : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kTitleBarHeight = 34;
  static constexpr int kCloseButtonSize = 22;
  static constexpr double kCloseIconSize = 12;
  static constexpr int kIconSize = 42;
  static constexpr int kIconGap = 15;
  static constexpr int kButtonHeight = 32;
  static constexpr int kButtonGap = 10;
  static constexpr int kPadding = 20;
  static constexpr double kRadius = 8;
  // Room around the card for its shadow (the widget is this much larger on every side).
  static constexpr int kShadowMargin = 8;

  // The type's icon in the bundle.
  static QString iconPath(AppAlertType type);

  explicit AppAlertCard(AppAlert alert, QWidget* parent = nullptr);

  const AppAlert& alert() const { return alert_; }
  // The card without its shadow margin.
  QRect cardRect() const;
  TextWidget* title() const { return title_; }
  ButtonWidget* closeButton() const { return close_; }
  IconWidget* icon() const { return icon_; }
  QLabel* message() const { return message_; }
  QWidget* content() const { return content_; }
  ButtonWidget* cancelButton() const { return cancel_; }
  ButtonWidget* confirmButton() const { return confirm_; }

  QSize sizeHint() const override;
  int resizeGetHeight(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void applyMessageLook();
  void placeParts();
  int cardWidth() const;
  int bodyHeight(int cardWidth) const;
  void finish(bool confirmed);

  AppAlert alert_;
  TextWidget* title_ = nullptr;
  ButtonWidget* close_ = nullptr;
  IconWidget* icon_ = nullptr;
  QLabel* message_ = nullptr;
  QPointer<QWidget> content_;
  ButtonWidget* cancel_ = nullptr;
  ButtonWidget* confirm_ = nullptr;
  mutable std::pair<int, int> messageMeasure_{-1, 0};  // the message's width and its height there
};

}  // namespace kw

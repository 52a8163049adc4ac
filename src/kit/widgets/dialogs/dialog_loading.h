#pragma once

#include "kit/widgets/kit_widget.h"

#include <QPointer>
#include <QString>

namespace kw {

class DialogRoute;
class TextWidget;
class WindowTitleBar;

// A small waiting card: a "Tip" title bar without a close button over the
// busy mug and a message. It fills the overlay it is put in (the full-window
// mask) and centres its card there; whoever showed it takes it away.
class DialogLoading : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kCardWidth = 300;
  static constexpr double kCardRadius = 8;

  explicit DialogLoading(QString message, QWidget* parent = nullptr);

  // Opens the card as a dialog in context's window, with no transition.
  // It cannot close itself: the caller closes the route it is handed (and
  // only that one), and may await its outcome. Null when there is no context.
  static QPointer<DialogRoute> open(QWidget* context, QString message);

  const QString& title() const { return title_; }

  const QString& message() const { return message_; }
  QWidget* card() const { return card_; }
  WindowTitleBar* titleBar() const { return titleBar_; }
  TextWidget* messageText() const { return messageText_; }

 protected:
  // The same card under another title (the order dialog's).
  DialogLoading(QString title, QString message, QWidget* parent);
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  QString message_;
  QWidget* card_;
  WindowTitleBar* titleBar_;
  TextWidget* messageText_;
};

}  // namespace kw

#pragma once

#include "kit/components/window_bar_actions.h"
#include "kit/widgets/kit_widget.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kw {

class ButtonWidget;
class TextWidget;

// The size a part asks for: its size hint, kept within its own minimum and
// maximum (a fixed-size widget without a hint gets its fixed size).
QSize naturalSize(const QWidget* part);

struct WindowTitleBarOptions {
  std::optional<QString> leftTitle{};           // grey, at the left
  std::function<void()> closeAction{};          // when given, a close button at the right
  std::function<void(QPointF)> dragCallback{};  // movement of each drag step (in-window dialogs)
  QWidget* centerContent = nullptr;             // taken over by the bar; shown centred
  std::optional<QString> centerTitle{};         // white, centred, when there is no centre content
  double cornerRadius = 0;                      // of the two top corners
  // With a startMove, dragging the bar moves the native window (the bar
  // uses no other action).
  WindowBarActions windowActions{};
};

// The 34-pixel bar of dialog-like windows and in-window dialogs: a title at
// the left, centre content kept centred over the whole bar, and an optional
// close button at the right. It moves its native window through its
// window actions, or reports drag steps to a dialog that moves itself.
class WindowTitleBar : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 34;
  static constexpr KitColorRole kBackground = KitColorRole::titleBar;
  static constexpr int kPaddingLeft = 15;
  static constexpr int kPaddingRight = 8;
  static inline const QString kCloseIcon = QStringLiteral("assets/svg/close.svg");

  explicit WindowTitleBar(WindowTitleBarOptions options, QWidget* parent = nullptr);

  const WindowTitleBarOptions& options() const { return options_; }
  // The window shell hands the bar its window's actions once it is built.
  void setWindowActions(WindowBarActions actions) { options_.windowActions = std::move(actions); }
  TextWidget* leftPart() const { return left_; }
  ButtonWidget* rightPart() const { return right_; }
  QWidget* centerPart() const { return center_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void layoutParts();
  void panStarted();
  bool movesNativeWindow() const { return static_cast<bool>(options_.windowActions.startMove); }

  WindowTitleBarOptions options_;
  TextWidget* left_ = nullptr;
  ButtonWidget* right_ = nullptr;
  QPointer<QWidget> center_;

  // The last pointer-down, and whether its movement has become a drag.
  std::optional<QPointF> pressPosition_;
  QPointF pressGlobalPosition_;
  Qt::MouseButtons pressButtons_;
  QPointF lastGlobalPosition_;
  bool panning_ = false;
};

}  // namespace kw

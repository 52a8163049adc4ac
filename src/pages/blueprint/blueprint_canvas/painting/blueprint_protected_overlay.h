#pragma once

#include <QWidget>

namespace kw {

// Over a protected blueprint: the canvas beneath blurred under a dark tint,
// with the protection message in a card. It takes every pointer event.
class BlueprintProtectedOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit BlueprintProtectedOverlay(QWidget* body);
  // A blank message shows the translated default.
  void setMessage(const QString& message);
  QString shownMessage() const { return message_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QString message_;
};

}  // namespace kw

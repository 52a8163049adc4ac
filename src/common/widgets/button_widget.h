#pragma once

#include "foundation/observable.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kw {

// The kinds of the application's button. Text and content kinds join this
// list when screens need them.
enum class ButtonWidgetType { icon };

struct ButtonWidgetOptions {
  ButtonWidgetType type = ButtonWidgetType::icon;
  std::function<void()> onTap{};
  // The content of the icon kind, taken over by the button and centred.
  QWidget* icon = nullptr;
  // A translation key, shown translated while the pointer rests on the button.
  std::optional<QString> tooltip{};
  std::optional<double> width{};
  std::optional<double> height{};
  double borderRadius = 4;
};

// The application's button. The icon kind shows its icon centred, veiled
// in white at 20 % while hovered or pressed, and runs its tap action on a
// primary-button click.
class ButtonWidget : public QWidget {
  Q_OBJECT
 public:
  explicit ButtonWidget(ButtonWidgetOptions options, QWidget* parent = nullptr);

  const ButtonWidgetOptions& options() const { return options_; }
  QWidget* icon() const { return options_.icon; }
  bool isHovering() const { return hovering_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void invokeTap();
  void setHovering(bool hovering);
  void placeIcon();

  ButtonWidgetOptions options_;
  bool hovering_ = false;
  bool pressed_ = false;
  // The deferred tap checks its guard.
  Lifetime lifetime_;
};

}  // namespace kw

#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kw {

class ChartIconWidget;
class ChartTipWatcher;

enum class ButtonWidgetType { primary, secondary, icon, child };

// What ChartButtonWidget::primary and ::secondary take by name.
struct ChartPrimaryButtonExtras {
  std::optional<double> borderRadius{};
};
struct ChartSecondaryButtonExtras {
  bool border = false;
  std::optional<QColor> borderColor{};
  std::optional<double> borderRadius{};
  bool isEnabled = true;
};

// A button of the chart's kit in four kinds: primary (orange gradient),
// secondary (grey gradient), icon (a tinted icon, a light veil on hover)
// and child (its content as it is). A disabled button ignores the pointer
// and wears a white veil.
class ChartButtonWidget : public QWidget {
 public:
  static constexpr double kDefaultRadius = 4;
  static constexpr int kPaddingX = 20;
  static constexpr int kPaddingY = 15;

  struct Params {
    ButtonWidgetType type = ButtonWidgetType::child;
    std::function<void()> onTap{};
    QWidget* child = nullptr;
    ChartIconWidget* icon = nullptr;
    std::optional<QColor> iconColor{};
    std::optional<QColor> iconHoverColor{};
    std::optional<QString> tooltip{};
    std::optional<double> borderRadius{};
    bool border = false;
    std::optional<QColor> borderColor{};
    std::optional<double> width{};
    std::optional<double> height{};
    bool isEnabled = true;
    bool tapOnPointerDown = false;
  };
  explicit ChartButtonWidget(Params params, QWidget* parent = nullptr);
  ~ChartButtonWidget() override;

  static ChartButtonWidget* primary(const QString& text, std::function<void()> onTap, std::optional<double> height,
                                    std::optional<double> width, ChartPrimaryButtonExtras extras = {},
                                    QWidget* parent = nullptr);
  static ChartButtonWidget* secondary(const QString& text, std::function<void()> onTap,
                                      std::optional<double> height, std::optional<double> width,
                                      ChartSecondaryButtonExtras extras = {}, QWidget* parent = nullptr);

  ButtonWidgetType type() const { return params_.type; }
  bool isButtonEnabled() const { return params_.isEnabled; }
  void setButtonEnabled(bool enabled);
  void setOnTap(std::function<void()> onTap) { params_.onTap = std::move(onTap); }
  bool isHovered() const { return hovered_; }
  // The content: the label, the icon or the caller's child.
  QWidget* content() const { return content_; }
  ChartTipWatcher* tipWatcher() const { return tip_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  double radius() const;
  int padding(Qt::Orientation orientation) const;
  void setHovered(bool hovered);
  void applyIconTint();
  void applySize();
  void cancelPress();

  class DisabledVeil;

  Params params_;
  QWidget* content_ = nullptr;
  DisabledVeil* veil_ = nullptr;
  ChartTipWatcher* tip_ = nullptr;
  bool hovered_ = false;
  bool pressed_ = false;
  // The press already ran onTap on the way down.
  bool handledOnPointerDown_ = false;
};

}  // namespace kw

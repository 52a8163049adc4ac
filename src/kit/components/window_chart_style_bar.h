#pragma once

#include "kit/components/title_bar_gestures.h"
#include "kit/components/window_bar_actions.h"
#include "kit/style/kit_color.h"
#include "kit/style/kit_palette.h"
#include "kit/widgets/kit_widget.h"

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kw {

class IconWidget;

namespace detail {

// One traffic-light button: a 12-pixel circle in its colour, its icon
// shown only while the pointer is over the group, and a tap action.
class WindowTrafficLightButton : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 12;

  WindowTrafficLightButton(KitColor color, const QString& iconAsset, std::function<void()> onTap,
                           QWidget* parent = nullptr);

  void setColor(KitColor color);
  // As painted now.
  QColor color() const { return color_.resolve(); }
  void setShowIcon(bool show);
  bool showsIcon() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  KitColor color_;
  IconWidget* icon_;
  std::function<void()> onTap_;
  bool pressed_ = false;
};

}  // namespace detail

struct WindowChartStyleBarOptions {
  // Builds the centre content, given whether the window is focused; the bar
  // takes over what it returns (may be null).
  std::function<QWidget*(bool focused)> centerBuilder{};
  std::function<void()> closeAction{};
  WindowBarActions windowActions{};
};

// What the bar shows of its window. A new window counts as focused.
struct WindowChartStyleBarState {
  bool focused = true;
  bool maximized = false;
  bool operator==(const WindowChartStyleBarState&) const = default;
};

// The bar of the large strategy windows: close, minimise and maximise
// traffic lights at the left, centre content built from the window's focus,
// dragging the native window and double click to maximise or restore. It
// shows the state it is given and does what its window actions do; the
// window shell binds both to the window that shows it (WindowBarBinding).
class WindowChartStyleBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 34;
  static constexpr KitColorRole kBackground = KitColorRole::titleBar;
  static constexpr KitColorRole kBottomBorder = KitColorRole::raised;
  static constexpr int kLightsLeft = 15;
  static constexpr int kLightsSpacing = 8;
  static constexpr int kCenterPadding = 140;
  static constexpr KitColorRole kCloseColor = KitColorRole::lightClose;
  static constexpr KitColorRole kMinimizeColor = KitColorRole::lightMinimize;
  static constexpr KitColorRole kMaximizeColor = KitColorRole::lightMaximize;
  static constexpr KitColorRole kInactiveColor = KitColorRole::track;

  explicit WindowChartStyleBar(WindowChartStyleBarOptions options, QWidget* parent = nullptr);

  // An equal state changes nothing; a change of focus rebuilds the centre.
  void setState(WindowChartStyleBarState state);
  const WindowChartStyleBarState& state() const { return state_; }
  void setWindowActions(WindowBarActions actions) { options_.windowActions = std::move(actions); }

  bool isFocused() const { return state_.focused; }
  bool isMaximized() const { return state_.maximized; }
  bool areTrafficLightsHovered() const { return trafficLightsHovered_; }

  QWidget* trafficLights() const { return lights_; }
  detail::WindowTrafficLightButton* closeButton() const { return close_; }
  detail::WindowTrafficLightButton* minimizeButton() const { return minimize_; }
  detail::WindowTrafficLightButton* maximizeButton() const { return maximize_; }
  QWidget* centerPart() const { return center_; }

  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void setTrafficLightsHovered(bool hovered);
  void toggleMaximize();
  void rebuildCenter();
  void layoutParts();
  bool onTrafficLights(QPointF position) const;
  void applyColors();

  WindowChartStyleBarOptions options_;
  WindowChartStyleBarState state_;
  bool trafficLightsHovered_ = false;

  TitleBarGestures* gestures_;

  QWidget* lights_;
  detail::WindowTrafficLightButton* close_;
  detail::WindowTrafficLightButton* minimize_;
  detail::WindowTrafficLightButton* maximize_;
  QPointer<QWidget> center_;
};

}  // namespace kw

#pragma once

#include "common/utils/title_bar_double_click_tracker.h"
#include "kit/widgets/kit_widget.h"
#include "pages/main/app_bar/app_bar_hooks.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QStringList>

#include <optional>

namespace kw {

class AppBarDropdowns;
class AppBarNavigation;
class AppBarUnreadBadge;
class AppBarUserAvatar;
class AppSwitch;
class ButtonWidget;
class MainController;

namespace detail {
class WindowTrafficLightButton;
}

// The main window's own title bar: the traffic lights (close, minimise,
// full screen), the tab navigation and the right-hand actions (bell, user,
// settings, the Spot/Futures switch). Its empty parts are the window's drag
// handle; a double click there maximises or restores the window. It acts on
// the main window through the window-control channel, and greys its lights
// while the main window's view is not focused. MainController must be
// registered first.
class AppBarWidgets : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kBarHeight = 48;
  static constexpr int kDividerHeight = 1;
  static constexpr int kSidePadding = 15;
  static constexpr int kLightsSpacing = 8;
  static constexpr int kNavigationGap = 100;
  // In a narrow window the gap gives way down to this before the
  // navigation has to scroll, so its labels stay whole.
  static constexpr int kNarrowNavigationGap = 20;
  static constexpr int kActionsSpacing = 20;
  static constexpr int kActionButtonSize = 28;
  static constexpr double kActionIconSize = 18;
  static constexpr double kBellIconSize = 17;
  static constexpr double kSwitchWidth = 120;
  static constexpr double kSwitchHeight = 26;
  // Between restoring the window and centring it, so the restore has landed.
  static constexpr qint64 kCenterDelayMs = 16;
  // A press becomes a drag once it has moved this far.
  static constexpr double kDragSlop = 2;
  static inline const QStringList kNavigationLabels{QStringLiteral("trade_nav"), QStringLiteral("market_quotes"),
                                                    QStringLiteral("blueprint"), QStringLiteral("extensions")};

  explicit AppBarWidgets(QWidget* parent = nullptr);
  ~AppBarWidgets() override;

  // An empty message-centre or user-panel hook keeps the bar's own dropdown.
  void setHooks(AppBarHooks hooks);

  QWidget* trafficLights() const { return lights_; }
  detail::WindowTrafficLightButton* closeButton() const { return close_; }
  detail::WindowTrafficLightButton* minimizeButton() const { return minimize_; }
  detail::WindowTrafficLightButton* fullScreenButton() const { return fullScreen_; }
  AppBarNavigation* navigation() const { return navigation_; }
  QWidget* rightActions() const { return right_; }
  ButtonWidget* bellButton() const { return bell_; }
  ButtonWidget* userButton() const { return user_; }
  ButtonWidget* settingsButton() const { return settings_; }
  AppSwitch* marketSwitch() const { return switch_; }
  AppBarDropdowns* dropdowns() const { return dropdowns_; }
  AppBarUnreadBadge* unreadBadge() const { return badge_; }
  AppBarUserAvatar* userAvatar() const { return avatar_; }

  bool isWindowFocused() const { return focused_; }
  bool areLightsHovered() const { return lightsHovered_; }
  std::optional<qint64> viewId() const { return viewId_; }
  const std::optional<QPointF>& lastPressGlobalPosition() const { return lastPressGlobal_; }
  Qt::MouseButtons lastPressButtons() const { return lastPressButtons_; }

  // Over the lights, the navigation items (not the free width after them)
  // or the right-hand actions; position in the bar's coordinates.
  bool isHitInteractiveArea(QPointF position) const;

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void buildActions();
  void buildRightActions();
  void watchPresses(QWidget* widget);
  void pointerDown(QPointF position, QPointF globalPosition, Qt::MouseButtons buttons);
  void setLightsHovered(bool hovered);
  void applyLightColors();
  void syncViewId();
  void onViewFocusChanged(qint64 viewId, bool focused);
  void syncMarketSwitch();
  void syncUserButton();
  void syncUnreadBadge();
  void layoutParts();
  void run(const std::function<void()>& hook) const;

  QCoro::Task<void> closeMainWindowWithChildren();
  QCoro::Task<void> toggleFullScreen();
  QCoro::Task<void> handleDoubleTap();
  QCoro::Task<void> restoreToCenteredBounds();
  void startDrag(QPointF globalPosition);

  MainController& controller_;
  AppBarHooks hooks_;
  bool focused_ = true;
  bool lightsHovered_ = false;
  std::optional<qint64> viewId_;
  std::optional<QPointF> lastPressGlobal_;
  std::optional<QPointF> lastPressPosition_;
  Qt::MouseButtons lastPressButtons_;
  std::optional<quint64> lastPressTimestamp_;
  bool dragging_ = false;
  TitleBarDoubleClickTracker doubleClickTracker_;

  QWidget* lights_ = nullptr;
  detail::WindowTrafficLightButton* close_ = nullptr;
  detail::WindowTrafficLightButton* minimize_ = nullptr;
  detail::WindowTrafficLightButton* fullScreen_ = nullptr;
  AppBarNavigation* navigation_ = nullptr;
  QWidget* right_ = nullptr;
  ButtonWidget* bell_ = nullptr;
  ButtonWidget* user_ = nullptr;
  ButtonWidget* settings_ = nullptr;
  AppSwitch* switch_ = nullptr;
  AppBarDropdowns* dropdowns_ = nullptr;
  AppBarUnreadBadge* badge_ = nullptr;
  AppBarUserAvatar* avatar_ = nullptr;
};

}  // namespace kw

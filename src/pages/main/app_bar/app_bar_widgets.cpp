/*
 * Assembles the main window's top bar from three groups placed by hand: the window buttons, the
 * navigation row and the actions on the right. The badge, the avatar and the market switch each
 * have a sync method that reads the service's present state; it runs once while building and again
 * on changes, through subscriptions bound to lifetime(). Mouse input takes two paths: an event
 * filter on the bar and the widgets inside it records presses and finds double clicks, while the
 * bar's own move handler turns a recorded press into a window drag. Window operations are
 * coroutines started with spawn.
 */
#include "pages/main/app_bar/app_bar_widgets.h"

#include "engine/ui_engine.h"
#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/components/window_chart_style_bar.h"
#include "kit/widgets/buttons/app_switch.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "pages/main/app_bar/app_bar_dropdowns.h"
#include "pages/main/app_bar/app_bar_navigation.h"
#include "pages/main/app_bar/app_bar_unread_badge.h"
#include "pages/main/app_bar/app_bar_user_avatar.h"
#include "pages/main/controllers/main_controller.h"
#include "services/auth/auth_service.h"
#include "services/settings/config_service.h"
#include "services/system/app_notification_service.h"
#include "services/system/window_control_service.h"
#include "windowing/services/app_window_manager_service.h"
#include "windowing/widgets/window_bar_binding.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kw {
namespace {

const QString kCloseIcon = QStringLiteral("assets/svg/mac_close.svg");
const QString kMinimizeIcon = QStringLiteral("assets/svg/mac_min.svg");
const QString kFullScreenIcon = QStringLiteral("assets/svg/mac_maximize.svg");
const QString kMessageIcon = QStringLiteral("assets/svg/message.svg");
const QString kUserIcon = QStringLiteral("assets/svg/user.svg");
const QString kSettingsIcon = QStringLiteral("assets/svg/settings.svg");
const QString kSpot = QStringLiteral("Spot");
const QString kFutures = QStringLiteral("Futures");

using Light = detail::WindowTrafficLightButton;

}  // namespace

AppBarWidgets::AppBarWidgets(QWidget* parent) : KitWidget(parent), controller_(kw::find<MainController>()) {
  setObjectName(QStringLiteral("appBar"));
  // The divider lies below the bar proper, so parts are centred in kBarHeight, not in the widget's
  // full height.
  setFixedHeight(kBarHeight + kDividerHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  buildActions();
  // A tap goes to the controller alone. The row's active item changes when the controller reports
  // the index through nav(), so the two cannot drift apart.
  navigation_ = new AppBarNavigation(kNavigationLabels, [this](int index) { controller_.setActiveNavIndex(index); },
                                     this);
  navigation_->setActiveIndex(controller_.activeIndex());
  controller_.nav().subscribe([this](const int& index) { navigation_->setActiveIndex(index); }, lifetime());
  buildRightActions();

  if (UiEngine* engine = UiEngine::current()) {
    connect(engine, &UiEngine::viewFocusChanged, this, &AppBarWidgets::onViewFocusChanged);
  }
  // Runs after the parts are built, so that the walk reaches them all; widgets added later come in
  // through ChildAdded.
  watchPresses(this);
  syncViewId();
  layoutParts();
}

AppBarWidgets::~AppBarWidgets() = default;

void AppBarWidgets::buildActions() {
  lights_ = new QWidget(this);
  lights_->setObjectName(QStringLiteral("trafficLights"));
  close_ = new Light(WindowChartStyleBar::kCloseColor, kCloseIcon,
                     [this] { spawn(closeMainWindowWithChildren()); }, lights_);
  minimize_ = new Light(WindowChartStyleBar::kMinimizeColor, kMinimizeIcon,
                        [] { spawn(WindowControlService::minimizeCurrentWindow()); }, lights_);
  fullScreen_ = new Light(WindowChartStyleBar::kMaximizeColor, kFullScreenIcon,
                          [this] { spawn(toggleFullScreen()); }, lights_);
  // The three buttons sit at 0, step and 2 * step, and the holder ends with the last one, without
  // a trailing gap. The holder also covers the gaps between them, so the hover icons stay while
  // the pointer passes from one light to the next.
  const int step = Light::kSize + kLightsSpacing;
  close_->move(0, 0);
  minimize_->move(step, 0);
  fullScreen_->move(2 * step, 0);
  lights_->setFixedSize(2 * step + Light::kSize, Light::kSize);
}

void AppBarWidgets::buildRightActions() {
  right_ = new QWidget(this);
  right_->setObjectName(QStringLiteral("rightActions"));
  auto* row = new QHBoxLayout(right_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kActionsSpacing);
  auto iconButton = [this](const QString& asset, double size, std::function<void()> onPress) {
    auto* button = new ButtonWidget(
        ButtonWidgetOptions{.type = ButtonWidgetType::child,
                            .onTap = std::move(onPress),
                            .child = IconWidget::svg(asset, IconWidgetSvgOptions{.size = size}),
                            .width = kActionButtonSize,
                            .height = kActionButtonSize,
                            .tapOnPointerDown = true},
        right_);
    button->setFixedSize(kActionButtonSize, kActionButtonSize);
    return button;
  };
  // The lambda reads hooks_ at the press, not now, so hooks set later take effect without building
  // the buttons again.
  bell_ = iconButton(kMessageIcon, kBellIconSize, [this] { run(hooks_.openMessageCentre); });
  bell_->setObjectName(QStringLiteral("bellButton"));
  user_ = iconButton(kUserIcon, kActionIconSize, [this] {
    // The login state is asked at each press; a missing service counts as logged out and leads to
    // the login window.
    auto* auth = tryFind<AuthService>();
    run(auth && auth->isLoggedIn() ? hooks_.toggleUserPanel : hooks_.openLoginWindow);
  });
  user_->setObjectName(QStringLiteral("userButton"));
  settings_ = iconButton(kSettingsIcon, kActionIconSize, [this] { run(hooks_.openSettingsWindow); });
  settings_->setObjectName(QStringLiteral("settingsButton"));
  dropdowns_ = new AppBarDropdowns(bell_, user_, this);
  // Installs the defaults for the bell and the user panel. The login and settings hooks stay empty
  // until set, and run ignores an empty one.
  setHooks({});
  // A child of the bar, not of right_: the badge overhangs the bell, and a parent clips its
  // children.
  badge_ = new AppBarUnreadBadge(this);
  if (isRegistered<AppNotificationService>()) {
    AppNotificationService::to().notifications().changes(
        [this](const std::vector<AppNotificationRecord>&) { syncUnreadBadge(); }, lifetime());
  }
  syncUnreadBadge();
  avatar_ = new AppBarUserAvatar(user_);
  avatar_->move((kActionButtonSize - AppBarUserAvatar::kSize) / 2, (kActionButtonSize - AppBarUserAvatar::kSize) / 2);
  // The login flag and the user data are separate values that may change one after the other. Both
  // lead to the same full sync, so the order does not matter.
  if (auto* auth = tryFind<AuthService>()) {
    auth->loggedIn().changes([this](const bool&) { syncUserButton(); }, lifetime());
    auth->userInfo().changes([this](const Value&) { syncUserButton(); }, lifetime());
  }
  syncUserButton();
  // The taps ask the service for a mode. The value shown is set from marketMode in
  // syncMarketSwitch.
  switch_ = new AppSwitch(AppSwitchOptions{.onLeftTap = [] {
                                             if (isRegistered<ConfigService>()) {
                                               spawn(ConfigService::changeMarketMode(kSpot));
                                             }
                                           },
                                           .onRightTap = [] {
                                             if (isRegistered<ConfigService>()) {
                                               spawn(ConfigService::changeMarketMode(kFutures));
                                             }
                                           },
                                           .width = kSwitchWidth,
                                           .height = kSwitchHeight},
                          right_);
  switch_->setObjectName(QStringLiteral("marketSwitch"));
  for (QWidget* part : {static_cast<QWidget*>(bell_), static_cast<QWidget*>(user_),
                        static_cast<QWidget*>(settings_), static_cast<QWidget*>(switch_)}) {
    row->addWidget(part, 0, Qt::AlignVCenter);
  }
  if (auto* config = tryFind<ConfigService>()) {
    config->marketMode().changes([this](const QString&) { syncMarketSwitch(); }, lifetime());
  }
  syncMarketSwitch();
}

// Replaces the whole set: a hook left empty here does not keep its earlier function. The message
// centre and user panel then fall back to the dropdowns, the other two do nothing.
void AppBarWidgets::setHooks(AppBarHooks hooks) {
  hooks_ = std::move(hooks);
  if (!hooks_.openMessageCentre) hooks_.openMessageCentre = [this] { dropdowns_->pressBell(); };
  if (!hooks_.toggleUserPanel) hooks_.toggleUserPanel = [this] { dropdowns_->pressUser(); };
}

void AppBarWidgets::syncUnreadBadge() {
  badge_->setCount(isRegistered<AppNotificationService>() ? AppNotificationService::to().unreadCount() : 0);
  // Needed after each setCount, since the new width moves the left edge. The bell's geometry is
  // relative to right_, the badge's to the bar: a bell at 10 in a group at 900 is at 910 for the
  // badge.
  if (right_->layout()) badge_->placeOver(bell_->geometry().translated(right_->pos()));
}

void AppBarWidgets::syncUserButton() {
  auto* auth = tryFind<AuthService>();
  const bool loggedIn = auth && auth->isLoggedIn();
  QString email;
  if (loggedIn) {
    const Value info = auth->userInfo().current();
    if (info.isMap()) email = info[QStringLiteral("email")].toString();
  }
  // Logged out, the empty e-mail turns the letter back to "U", so no earlier user's initial stays
  // in the hidden avatar.
  avatar_->setEmail(email);
  avatar_->setVisible(loggedIn);
  // The avatar shares the button with the icon and has to lie above it.
  avatar_->raise();
}

void AppBarWidgets::run(const std::function<void()>& hook) const {
  if (hook) hook();
}

void AppBarWidgets::syncMarketSwitch() {
  auto* config = tryFind<ConfigService>();
  // Starting from the current options keeps the tap handlers and the size; setting fresh options
  // would lose them.
  AppSwitchOptions options = switch_->options();
  // True means spot. Every other mode, and a missing service, gives false.
  options.value = config ? config->marketMode().current() == kSpot : false;
  switch_->setOptions(options);
}

QSize AppBarWidgets::sizeHint() const {
  // Counts the full navigation gap; layoutParts narrows it when the bar gets less than this width.
  return QSize(kSidePadding + lights_->width() + kNavigationGap + navigation_->sizeHint().width() +
                   right_->sizeHint().width() + kSidePadding,
               kBarHeight + kDividerHeight);
}

bool AppBarWidgets::event(QEvent* event) {
  // A part changed its size (another language).
  if (event->type() == QEvent::LayoutRequest) layoutParts();
  return KitWidget::event(event);
}

void AppBarWidgets::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  layoutParts();
}

// The outer groups come first, because the navigation gets what is left between them. The parts
// are used without null checks, so they must all exist before the first call.
void AppBarWidgets::layoutParts() {
  lights_->move(kSidePadding, (kBarHeight - lights_->height()) / 2);
  const QSize rightSize = right_->sizeHint();
  const int rightX = width() - kSidePadding - rightSize.width();
  right_->setGeometry(rightX, (kBarHeight - rightSize.height()) / 2, rightSize.width(), rightSize.height());
  right_->layout()->activate();  // the bell's place now, for the badge over it
  badge_->placeOver(bell_->geometry().translated(right_->pos()));
  const int lightsEnd = lights_->geometry().right() + 1;
  // How many pixels the row lacks at the full gap; negative when there is room to spare. The gap
  // gives way first, down to its narrow limit: with gaps of, say, 40 and 10, a shortfall of 15
  // leaves 25 and one of 100 leaves 10. What still does not fit is scrolled by the row itself.
  const int shortfall = navigation_->sizeHint().width() - (rightX - lightsEnd - kNavigationGap);
  const int navX = lightsEnd + std::clamp(kNavigationGap - shortfall, kNarrowNavigationGap, kNavigationGap);
  navigation_->setGeometry(navX, 0, qMax(0, rightX - navX), kBarHeight);
}

void AppBarWidgets::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(0, kBarHeight, width(), kDividerHeight), color(KitColorRole::raised));
}

// Tells controls from free bar area, where a press may drag the window. The navigation counts only
// as far as its items reach, so the empty stretch after the last tab can still be dragged; the
// other two groups count with the gaps between their buttons.
bool AppBarWidgets::isHitInteractiveArea(QPointF position) const {
  auto hit = [&](const QWidget* part, QRect area) {
    if (!part->isVisible() || area.isEmpty()) return false;
    return QRectF(QRect(part->mapTo(this, area.topLeft()), area.size())).contains(position);
  };
  return hit(lights_, lights_->rect()) || hit(navigation_, navigation_->itemsRect()) || hit(right_, right_->rect());
}

void AppBarWidgets::watchPresses(QWidget* widget) {
  // Installing the same filter twice on an object does not double it in Qt, so a widget reached
  // again here still reports each event once.
  widget->installEventFilter(this);
  for (QObject* child : widget->children()) {
    if (child->isWidgetType()) watchPresses(static_cast<QWidget*>(child));
  }
}

// Watches without taking part: it returns false in every case, so the widgets get their events as
// usual.
bool AppBarWidgets::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded: {
      // The child may still be under construction here, so it is used as a plain QWidget. With the
      // filter on it now, children it gains later are reported too.
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child->isWidgetType()) watchPresses(static_cast<QWidget*>(child));
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      // Presses on buttons never reach the bar, yet they still count.
      // A press passes through every holder of the widget it hit; it is
      // counted at that widget only.
      auto* mouse = static_cast<QMouseEvent*>(event);
      auto* widget = static_cast<QWidget*>(watched);
      const QPointF position = widget == this ? mouse->position() : QPointF(widget->mapTo(this, mouse->position()));
      QWidget* target = childAt(position.toPoint());
      // childAt gives null where the press hit the bar itself, hence the fallback to this. For a
      // press on a bell's icon, the button and right_ may see the event as well, but they are not
      // the target and drop out here.
      if (widget != (target ? target : this)) break;
      // On X the second press of a double click comes as the double click
      // alone; where both come, the double click repeats its press.
      if (event->type() == QEvent::MouseButtonDblClick && lastPressTimestamp_ == mouse->timestamp()) break;
      lastPressTimestamp_ = mouse->timestamp();
      pointerDown(position, mouse->globalPosition(), mouse->buttons());
      break;
    }
    case QEvent::Enter:
      if (watched == lights_) setLightsHovered(true);
      break;
    case QEvent::Leave:
      if (watched == lights_) setLightsHovered(false);
      break;
    case QEvent::Show:
    case QEvent::ParentChange:
      // The hosting view can change whenever the bar moves into a window.
      if (watched == this) syncViewId();
      break;
    default:
      break;
  }
  return false;
}

// Keeps what mouseMoveEvent needs to judge a drag later. Presses on controls are recorded as well,
// and the tracker is told whether the press hit one.
void AppBarWidgets::pointerDown(QPointF position, QPointF globalPosition, Qt::MouseButtons buttons) {
  lastPressPosition_ = position;
  lastPressGlobal_ = globalPosition;
  lastPressButtons_ = buttons;
  dragging_ = false;
  if (doubleClickTracker_.isDoubleClick(buttons, isHitInteractiveArea(position), position)) {
    spawn(handleDoubleTap());
  }
}

void AppBarWidgets::mousePressEvent(QMouseEvent* event) {
  // Taken so that the moves of this press come here (the filter recorded it).
  event->accept();
}

void AppBarWidgets::mouseMoveEvent(QMouseEvent* event) {
  // The recorded press outlives its release, so moves without a button have to be turned away
  // here.
  if (!lastPressPosition_ || dragging_ || event->buttons() == Qt::NoButton) return;
  // Measured from the press, not from the last move, so a slow drag adds up; a distance of exactly
  // kDragSlop is not yet a drag.
  if (QLineF(*lastPressPosition_, event->position()).length() <= kDragSlop) return;
  // Set before the test below, so a press that may not move the window is judged once and not at
  // every further move.
  dragging_ = true;
  // A press that became a drag is no click of a double click.
  doubleClickTracker_.reset();
  // The place of the press decides, not the present one: a drag begun on free area goes on over a
  // button, and one begun on a button never moves the window.
  if (!lastPressButtons_.testFlag(Qt::LeftButton) || isHitInteractiveArea(*lastPressPosition_)) return;
  startDrag(*lastPressGlobal_);
}

void AppBarWidgets::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void AppBarWidgets::startDrag(QPointF globalPosition) {
  spawn(WindowControlService::startCurrentWindowDrag(globalPosition.x(), globalPosition.y()));
}

// A full screen window is left alone, a maximized one is restored and centred, and any other is
// maximized.
QCoro::Task<void> AppBarWidgets::handleDoubleTap() {
  // The bar can be destroyed while a query is awaited, so the guard is taken before the first one.
  // The restore branch alone goes on to use this object, and so it alone checks the guard.
  const LifetimeGuard guard = lifetime().guard();
  auto fullScreen = WindowControlService::isCurrentWindowFullscreen();
  if (co_await std::move(fullScreen)) co_return;
  auto maximized = WindowControlService::isCurrentWindowMaximized();
  if (co_await std::move(maximized)) {
    if (!guard) co_return;
    co_await restoreToCenteredBounds();
    co_return;
  }
  co_await WindowControlService::maximizeCurrentWindow();
}

QCoro::Task<void> AppBarWidgets::restoreToCenteredBounds() {
  // Copied before the first wait, so the steps after it do not read viewId_ from a bar that may be
  // gone. Without an id the window is unmaximized but not centred.
  const std::optional<qint64> viewId = viewId_;
  co_await WindowControlService::unmaximizeCurrentWindow();
  if (!viewId) co_return;
  co_await scheduler().delay(kCenterDelayMs);
  co_await WindowControlService::centerWindowOnCurrentScreen(*viewId);
}

QCoro::Task<void> AppBarWidgets::toggleFullScreen() {
  auto query = WindowControlService::isCurrentWindowFullscreen();
  if (co_await std::move(query)) {
    co_await WindowControlService::setCurrentWindowFullscreen(false);
    // Leaving full screen also unmaximizes, so a window that was maximized before does not return
    // to that state. No member is used here, so the bar may go away during the waits.
    co_await WindowControlService::unmaximizeCurrentWindow();
    co_return;
  }
  co_await WindowControlService::setCurrentWindowFullscreen(true);
}

QCoro::Task<void> AppBarWidgets::closeMainWindowWithChildren() {
  // The main window goes last, after every chart, order and strategy window.
  if (isRegistered<AppWindowManagerService>()) co_await kw::find<AppWindowManagerService>().closeAllSecondaryWindows();
  // Reached once the manager's call has finished, or at once when no manager is registered.
  co_await WindowControlService::closeCurrentWindow();
}

void AppBarWidgets::setLightsHovered(bool hovered) {
  if (hovered == lightsHovered_) return;
  lightsHovered_ = hovered;
  for (Light* light : {close_, minimize_, fullScreen_}) light->setShowIcon(hovered);
}

// Without focus all three lights share one inactive colour; with it each gets its own back.
void AppBarWidgets::applyLightColors() {
  auto shown = [this](KitColorRole focusedColor) {
    return focused_ ? focusedColor : WindowChartStyleBar::kInactiveColor;
  };
  close_->setColor(shown(WindowChartStyleBar::kCloseColor));
  minimize_->setColor(shown(WindowChartStyleBar::kMinimizeColor));
  fullScreen_->setColor(shown(WindowChartStyleBar::kMaximizeColor));
}

// Until an id is known, onViewFocusChanged ignores every report and the lights keep their colours.
void AppBarWidgets::syncViewId() { viewId_ = enclosingViewId(this); }

void AppBarWidgets::onViewFocusChanged(qint64 viewId, bool focused) {
  // Only the main window's own view: secondary windows' focus is theirs.
  if (!viewId_ || viewId != *viewId_) return;
  if (focused == focused_) return;
  focused_ = focused;
  applyLightColors();
}

}  // namespace kw

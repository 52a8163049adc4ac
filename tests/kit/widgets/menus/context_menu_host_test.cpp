/*
 * Tests ContextMenuHost with a recording window shell, a manual clock and mouse events sent to the
 * panels. Opening is a coroutine: showAt may first ask the shell to activate the window and wait
 * for a settle pause, and then answers whether the menu was shown. open() runs that whole path by
 * starting the request and advancing the clock, while startShowAt() leaves it pending so that a
 * test can step in during the wait. The shell and the active host are shared by the whole
 * application, so SetUp installs a fake shell and TearDown puts the former one back.
 */
#include "kit/widgets/menus/context_menu_host.h"

#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "foundation/completion.h"
#include "foundation/scheduler.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/menus/context_menu_panel.h"
#include "kit/widgets/menus/context_menu_row.h"
#include "kit/widgets/text_widget.h"
#include "support/scoped_locale.h"

#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <limits>
#include <memory>
#include <vector>

namespace kw {
namespace {

// The window shell as the kit sees it: view ids by window, and a record of
// what the menu asked for. Activation can be held back and made to fail.
class FakeShell : public KitWindowShell {
 public:
  // Looks up the top-level window, so a widget at any depth gives its window's id. The map starts
  // empty: until a test adds an entry a window has no view, and bringing it forward falls back to
  // focusCurrentWindow().
  std::optional<qint64> viewIdOf(const QWidget* widget) const override {
    const auto it = viewIds.find(widget->window());
    return it == viewIds.end() ? std::nullopt : std::optional<qint64>(it->second);
  }
  void requestViewFocus(qint64 viewId) override { focusRequests.push_back(viewId); }
  QCoro::Task<bool> activateWindowByViewId(qint64 viewId) override {
    // Recorded before the wait, so a test can see the request while it is held. The flag is read
    // once on entry: clearing it later lets new calls through but doesn't release one that waits,
    // which needs held.complete().
    activations.push_back(viewId);
    if (holdActivation) co_await held.wait();
    co_return activationWorks;
  }
  QCoro::Task<bool> focusCurrentWindow() override {
    ++mainWindowFocus;
    co_return true;
  }

  std::map<const QWidget*, qint64> viewIds;
  std::vector<qint64> focusRequests;
  std::vector<qint64> activations;
  int mainWindowFocus = 0;
  bool activationWorks = true;
  bool holdActivation = false;
  Completion held;
};

// Starts showAt; shown gets its answer once it completes.
void startShowAt(ContextMenuHost* host, QPoint global, std::vector<ContextMenuItem> items, bool& shown) {
  // The lambda captures nothing and takes everything as parameters, because parameters are kept in
  // the coroutine's frame, while captures live in the lambda object, which is gone once this
  // statement ends. out is a reference, so the caller's bool must live until the request
  // completes.
  spawn([](ContextMenuHost* h, QPoint at, std::vector<ContextMenuItem> list, bool& out) -> QCoro::Task<void> {
    out = co_await h->showAt(at, std::move(list));
  }(host, global, std::move(items), shown));
}

// What lies beneath a menu: counts the presses that reach it.
class Beneath : public QWidget {
 public:
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

ContextMenuItem row(const char* label, KitAction<> onTap = {}) {
  return {.label = QString::fromLatin1(label), .onTap = std::move(onTap)};
}

std::vector<ContextMenuItem> rows(int count) {
  std::vector<ContextMenuItem> out;
  for (int i = 0; i < count; ++i) out.push_back({.label = QStringLiteral("row %1").arg(i)});
  return out;
}

// The tests count on these positions: 0 refresh, 1 the row with three children, 2 the divider, 3
// settings.
std::vector<ContextMenuItem> withSubMenu() {
  return {row("refresh"),
          {.label = QStringLiteral("timeframe"), .children = {row("1m"), row("5m"), row("15m")}},
          ContextMenuItem::divider(),
          row("settings")};
}

void send(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
  // Qt reports the buttons still down after the event, so a release has none, and a move names no
  // button as its cause. Moves sent here are therefore hovers; a drag needs its own event with the
  // button held.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button;
  QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}
// The pointer at a height inside a panel, as a move over it.
void pointAt(QWidget* panel, double y) { send(panel, QEvent::MouseMove, QPointF(20, y)); }
void tap(QWidget* panel, double y) {
  send(panel, QEvent::MouseButtonPress, QPointF(20, y));
  send(panel, QEvent::MouseButtonRelease, QPointF(20, y));
}
// The middle of row index of a panel that has not scrolled, for rows of
// the usual height (no divider before it).
double middleOf(int index) { return 5 + index * 36 + 18; }

class ContextMenuHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousShell_ = KitWindowShell::install(shell_);
    window_.resize(600, 400);
    beneath_ = new Beneath;
    // With this offset a pointer at 100, 100 puts the menu's corner at 105, 80, which the sums in
    // the tests below build on.
    host_ = new ContextMenuHost(beneath_, {.menuWidth = 230, .menuOffset = QPointF(5, -20)}, &window_);
    host_->resize(window_.size());
    window_.show();
  }
  void TearDown() override { KitWindowShell::install(previousShell_); }

  // Opens and lets the activation pause pass; true when the menu is shown.
  bool open(ContextMenuHost* host, QPoint inWindow, std::vector<ContextMenuItem> items) {
    bool shown = false;
    startShowAt(host, host->window()->mapToGlobal(inWindow), std::move(items), shown);
    // shown is a local that the coroutine writes to, so the request has to finish within this
    // advance. With holdActivation set it wouldn't; use startShowAt() then.
    time_->advance(ContextMenuHost::kActivationSettleMs);
    return shown;
  }
  bool open(QPoint inWindow, std::vector<ContextMenuItem> items) { return open(host_, inWindow, std::move(items)); }

  test::ScopedLocale locale_{kLocaleEnUs};
  ScopedManualTime time_;
  std::shared_ptr<FakeShell> shell_ = std::make_shared<FakeShell>();
  std::shared_ptr<KitWindowShell> previousShell_;
  QWidget window_;
  Beneath* beneath_ = nullptr;
  ContextMenuHost* host_ = nullptr;
};

// Placement keeps 20 px inside the window; a panel is its rows plus 10 px.
TEST_F(ContextMenuHostTest, TheMenuIsPlacedBesideThePointerAndKeptInsideTheWindow) {
  struct Case {
    const char* name;
    QSize window;
    QPoint pointer;
    QPointF offset;
    double width;
    int rows;
    QRect expected;
  };
  // Traced with the 20-pixel margin: at 500 the menu would end at 505 + 230 = 735, past 580, so it
  // goes left to 500 - 5 - 230 = 265. In a window 300 wide the left side fails as well, and 280 -
  // 230 = 50 is used. At 250 that gives 0, so the margin of 20 wins. Near the bottom, 380 - 118 -
  // 20 = 242 puts it above the pointer, and in a window 200 high 180 - 118 = 62 pushes it in.
  const Case cases[] = {
      {"fits: at pointer + offset", {600, 400}, {100, 100}, {5, -20}, 230, 3, {105, 80, 230, 118}},
      {"fits with no offset", {600, 400}, {100, 100}, {0, 0}, 200, 1, {100, 100, 200, 46}},
      {"right edge: left of the pointer", {600, 400}, {500, 100}, {5, -20}, 230, 3, {265, 80, 230, 118}},
      {"right edge, no room left: pushed in", {300, 400}, {200, 100}, {5, -20}, 230, 3, {50, 80, 230, 118}},
      {"window narrower than W + 40", {250, 400}, {100, 100}, {5, -20}, 230, 3, {20, 80, 230, 118}},
      {"bottom edge: above the pointer", {600, 400}, {100, 380}, {5, -20}, 230, 3, {105, 242, 230, 118}},
      {"bottom edge, no room above: pushed in", {600, 200}, {100, 100}, {5, -20}, 230, 3, {105, 62, 230, 118}},
      {"width below the minimum", {600, 400}, {100, 100}, {5, -20}, 90, 1, {105, 80, 140, 46}},
      {"NaN width and offset", {600, 400}, {100, 100}, {qQNaN(), qQNaN()}, qQNaN(), 1, {100, 100, 140, 46}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window_.resize(c.window);
    host_->setOptions({.menuWidth = c.width, .menuOffset = c.offset});
    ASSERT_TRUE(open(c.pointer, rows(c.rows)));
    ASSERT_NE(host_->menu(), nullptr);
    EXPECT_EQ(host_->menu()->geometry(), c.expected);
    EXPECT_EQ(host_->menuOrigin(), c.expected.topLeft());
    EXPECT_FALSE(host_->menu()->isScrollable());
    host_->close();
  }
}

// A menu taller than the window less 40 would hide its last rows: it
// scrolls, like a sub-menu, and hover follows the scrolled rows.
TEST_F(ContextMenuHostTest, AMenuTallerThanTheWindowScrolls) {
  // 12 rows need 12 * 36 + 10 = 442 and the window leaves 200 - 40 = 160, so 282 can be scrolled.
  window_.resize(600, 200);
  ASSERT_TRUE(open({100, 100}, rows(12)));
  detail::ContextMenuPanel* menu = host_->menu();
  EXPECT_EQ(menu->geometry(), QRect(105, 20, 230, 160));
  ASSERT_TRUE(menu->isScrollable());
  EXPECT_DOUBLE_EQ(menu->maxScrollOffset(), 12 * 36 + 10 - 160);
  EXPECT_FALSE(menu->scrollThumbRect().isEmpty()) << "the scroll bar stays visible";

  // An angle of -120 is one wheel notch, which moves the list by one row of 36. The pointer at 60
  // is then over content 60 - 5 + 36 = 91, and 91 / 36 gives row 2.
  QWheelEvent wheel(QPointF(20, 60), menu->mapToGlobal(QPointF(20, 60)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(menu, &wheel);
  EXPECT_DOUBLE_EQ(menu->scrollOffset(), 36);
  EXPECT_EQ(host_->hoveredRow(), 2) << "the row now under the still pointer";
  pointAt(menu, 150);
  EXPECT_EQ(host_->hoveredRow(), (150 - 5 + 36) / 36);

  // Clamped to 282; at a height of 137 the content is at 137 - 5 + 282 = 414, and 414 / 36 gives
  // row 11.
  menu->scrollTo(1e9);
  EXPECT_DOUBLE_EQ(menu->scrollOffset(), menu->maxScrollOffset());
  pointAt(menu, 160 - 5 - 18);
  EXPECT_EQ(host_->hoveredRow(), 11) << "the last row can be reached";
  menu->scrollTo(qQNaN());
  EXPECT_DOUBLE_EQ(menu->scrollOffset(), 0);

  // Dragging the thumb scrolls and chooses nothing.
  const QRectF thumb = menu->scrollThumbRect();
  const QPointF grab = thumb.center();
  send(menu, QEvent::MouseButtonPress, grab);
  // Made by hand with the left button held, which send() doesn't do for a move; without it this
  // would be a hover.
  QMouseEvent drag(QEvent::MouseMove, grab + QPointF(0, 40), menu->mapToGlobal(grab + QPointF(0, 40)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(menu, &drag);
  send(menu, QEvent::MouseButtonRelease, grab + QPointF(0, 40));
  // The thumb travels the panel's height less its margins and its own height, so 40 pixels of drag
  // are scaled by the scroll range over that travel.
  EXPECT_NEAR(menu->scrollOffset(), 40 * menu->maxScrollOffset() / (160 - 10 - thumb.height()), 0.5);
  EXPECT_TRUE(host_->isOpen());
}

TEST_F(ContextMenuHostTest, HoverHighlightsTheRowAndOpensItsSubMenuBesideIt) {
  host_->setOptions({.menuWidth = 200, .menuOffset = QPointF(5, -20)});
  ASSERT_TRUE(open({100, 100}, withSubMenu()));
  detail::ContextMenuPanel* menu = host_->menu();
  // The pointer is at 100 and the panel's top at 80, so 100 - 80 - 5 = 15. Its x of 100 lies left
  // of the panel's 105, so the opening hover goes by height.
  EXPECT_EQ(host_->hoveredRow(), 0) << "15 px into the first row as it opens";
  EXPECT_EQ(host_->subMenu(), nullptr);

  pointAt(menu, middleOf(1));
  EXPECT_EQ(host_->hoveredRow(), 1);
  ASSERT_NE(host_->subMenu(), nullptr);
  EXPECT_EQ(host_->subMenuRow(), 1);
  // Right of the row (the panel's 1-px frame in), at the row's top.
  EXPECT_EQ(host_->subMenu()->geometry(), QRect(105 + 1 + 198, 80 + 5 + 36, 200, 3 * 36 + 10));
  EXPECT_TRUE(menu->row(1)->chevron() != nullptr);
  EXPECT_EQ(menu->row(0)->chevron(), nullptr);

  detail::ContextMenuPanel* sub = host_->subMenu();
  pointAt(menu, middleOf(1) + 5);
  EXPECT_EQ(host_->subMenu(), sub) << "moving within the row keeps its sub-menu";
  pointAt(sub, middleOf(2));
  EXPECT_EQ(host_->hoveredSubMenuRow(), 2);

  // Two rows end at 5 + 72 = 77 and the divider fills the next 13, so 83 is on it. The row after
  // it starts at 90, with its middle at 108.
  pointAt(menu, 5 + 2 * 36 + 6);  // the divider
  EXPECT_EQ(host_->hoveredRow(), std::nullopt) << "a divider highlights nothing";
  EXPECT_EQ(host_->subMenu(), nullptr) << "and closes the sub-menu";
  pointAt(menu, middleOf(1));
  pointAt(menu, 5 + 2 * 36 + 13 + 18);
  EXPECT_EQ(host_->hoveredRow(), 3);
  EXPECT_EQ(host_->subMenu(), nullptr);
}

TEST_F(ContextMenuHostTest, ASubMenuNearTheRightEdgeOpensLeftAndATallOneScrolls) {
  window_.resize(600, 300);
  std::vector<ContextMenuItem> items = withSubMenu();
  items[1].children = rows(20);
  host_->setOptions({.menuWidth = 200, .menuOffset = QPointF(5, -20)});
  ASSERT_TRUE(open({450, 100}, items));
  EXPECT_EQ(host_->menu()->x(), 450 - 200 - 5);
  pointAt(host_->menu(), middleOf(1));
  ASSERT_NE(host_->subMenu(), nullptr);
  // 245 + 1 + 198 + 200 > 580: left of the row, 8 px off.
  EXPECT_EQ(host_->subMenu()->x(), 245 + 1 - 200 - 8);
  // 20 rows need 730 and 260 are free, so the sub-menu fills the window between its margins and
  // starts at 20 instead of at its row's top.
  EXPECT_EQ(host_->subMenu()->geometry().top(), 20);
  EXPECT_EQ(host_->subMenu()->height(), 300 - 40);
  EXPECT_TRUE(host_->subMenu()->isScrollable());
}

TEST_F(ContextMenuHostTest, ChoosingARowRunsItsActionOnceAndCloses) {
  // choose acts on an open menu; expectedRuns and staysOpen tell three outcomes apart: action and
  // close, close alone, or nothing at all.
  struct Case {
    const char* name;
    std::function<void(ContextMenuHost&)> choose;
    int expectedRuns;
    bool staysOpen;
  };
  int runs = 0;
  const auto count = [&runs] { ++runs; };
  const std::vector<ContextMenuItem> items{
      row("refresh", count),
      {.label = QStringLiteral("timeframe"), .onTap = count, .children = {row("1m", count), row("5m")}},
      row("settings"),
      {.label = QStringLiteral("grid"), .onTap = count, .isEnabled = false},
  };
  const Case cases[] = {
      {"a tap on a row", [](ContextMenuHost& h) { tap(h.menu(), middleOf(0)); }, 1, false},
      {"a row with a sub-menu", [](ContextMenuHost& h) { tap(h.menu(), middleOf(1)); }, 0, true},
      {"a row without an action only closes", [](ContextMenuHost& h) { tap(h.menu(), middleOf(2)); }, 0, false},
      {"a disabled row", [](ContextMenuHost& h) { tap(h.menu(), middleOf(3)); }, 0, true},
      {"a press on a sub-menu row",
       [](ContextMenuHost& h) {
         // The hover comes first because it creates the sub-menu. There the press alone chooses,
         // without a release.
         pointAt(h.menu(), middleOf(1));
         send(h.subMenu(), QEvent::MouseButtonPress, QPointF(20, middleOf(0)));
       },
       1, false},
      {"press and release on different rows", [](ContextMenuHost& h) {
         send(h.menu(), QEvent::MouseButtonPress, QPointF(20, middleOf(0)));
         send(h.menu(), QEvent::MouseButtonRelease, QPointF(20, middleOf(2)));
       },
       0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runs = 0;
    ASSERT_TRUE(open({100, 100}, items));
    c.choose(*host_);
    EXPECT_EQ(runs, c.expectedRuns);
    EXPECT_EQ(host_->isOpen(), c.staysOpen);
    if (!c.staysOpen) {
      EXPECT_EQ(ContextMenuHost::activeHost(), nullptr);
      EXPECT_EQ(host_->subMenu(), nullptr);
    }
    host_->close();
    testing::pumpEvents(2);
  }
}

TEST_F(ContextMenuHostTest, ADisabledRowIsNeverHighlighted) {
  std::vector<ContextMenuItem> items = withSubMenu();
  items[1].isEnabled = false;
  ASSERT_TRUE(open({100, 100}, items));
  pointAt(host_->menu(), middleOf(1));
  EXPECT_EQ(host_->hoveredRow(), std::nullopt);
  EXPECT_EQ(host_->subMenu(), nullptr) << "nor opens its sub-menu";
  EXPECT_FALSE(host_->menu()->row(1)->isHovered());
}

// Opening a menu anywhere closes the one open elsewhere; the newest request
// of a host wins.
TEST_F(ContextMenuHostTest, OneMenuIsOpenInTheWholeApplication) {
  // The hold acts in activateWindowByViewId(), which takes a view id, so the window needs one for
  // its request to wait.
  shell_->viewIds[&window_] = 7;
  QWidget second;
  second.resize(400, 300);
  auto* other = new ContextMenuHost(new QWidget, {}, &second);
  other->resize(second.size());
  second.show();

  ASSERT_TRUE(open({100, 100}, rows(2)));
  EXPECT_EQ(ContextMenuHost::activeHost(), host_);
  ASSERT_TRUE(open(other, {50, 50}, rows(3)));
  EXPECT_FALSE(host_->isOpen());
  EXPECT_TRUE(other->isOpen());
  EXPECT_EQ(ContextMenuHost::activeHost(), other);
  EXPECT_EQ(other->menu()->parentWidget(), &second) << "in the overlay of the host's own window";

  // Two requests while the first still waits for its window: the second wins.
  shell_->holdActivation = true;
  // Starts as true, so the false at the end is proved to come from showAt's answer.
  bool first = true;
  startShowAt(host_, host_->mapToGlobal(QPoint(10, 10)), rows(1), first);
  EXPECT_FALSE(other->isOpen()) << "closed at the request, before the wait";
  shell_->holdActivation = false;
  EXPECT_TRUE(open({200, 200}, rows(4)));
  // The overtaken request wakes after the newer menu is open; it has to answer false and leave
  // that menu's four rows in place.
  shell_->held.complete();
  time_->advance(ContextMenuHost::kActivationSettleMs);
  EXPECT_FALSE(first);
  ASSERT_TRUE(host_->isOpen());
  EXPECT_EQ(host_->menu()->items().size(), 4u);
  delete other;
  EXPECT_EQ(ContextMenuHost::activeHost(), host_);
}

TEST_F(ContextMenuHostTest, APressOutsideClosesTheMenuAndStillReachesTheViewBeneath) {
  ASSERT_TRUE(open({100, 100}, withSubMenu()));
  pointAt(host_->menu(), middleOf(1));
  ASSERT_NE(host_->subMenu(), nullptr);
  // 20, 20 is 15 pixels into the sub-menu's first row, and a sub-menu row is chosen on the press,
  // so the menu closes by a choice and the view beneath counts nothing.
  QTest::mousePress(host_->subMenu(), Qt::LeftButton, {}, QPoint(20, 20));
  ASSERT_FALSE(host_->isOpen()) << "the press chose the sub-menu row";
  EXPECT_EQ(beneath_->presses, 0);

  ASSERT_TRUE(open({100, 100}, withSubMenu()));
  QTest::mousePress(host_->menu(), Qt::RightButton, {}, QPoint(20, 200));
  EXPECT_TRUE(host_->isOpen()) << "a press on the panel's margin keeps it";
  QTest::mousePress(beneath_, Qt::RightButton, {}, QPoint(500, 350));
  EXPECT_FALSE(host_->isOpen());
  EXPECT_EQ(beneath_->presses, 1);
}

TEST_F(ContextMenuHostTest, FocusLossAndAnInactiveApplicationCloseTheMenu) {
  shell_->viewIds[&window_] = 7;
  struct Case {
    const char* name;
    std::function<void()> notice;
    bool closes;
  };
  using L = KitWindowShell::Lifecycle;
  // The window is view 7, so a loss of focus counts for that id alone. The notices go through
  // static signals with no host named, so the host must tell by the id or the state whether to
  // close.
  const Case cases[] = {
      {"another view loses focus", [] { KitWindowShell::viewFocusChanges().emit(8, false); }, false},
      {"its view gains focus", [] { KitWindowShell::viewFocusChanges().emit(7, true); }, false},
      {"its view loses focus", [] { KitWindowShell::viewFocusChanges().emit(7, false); }, true},
      {"inactive", [] { KitWindowShell::lifecycleChanges().emit(L::inactive); }, true},
      {"paused", [] { KitWindowShell::lifecycleChanges().emit(L::paused); }, true},
      {"detached", [] { KitWindowShell::lifecycleChanges().emit(L::detached); }, true},
      {"hidden", [] { KitWindowShell::lifecycleChanges().emit(L::hidden); }, false},
      {"resumed", [] { KitWindowShell::lifecycleChanges().emit(L::resumed); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(open({100, 100}, rows(2)));
    c.notice();
    EXPECT_EQ(host_->isOpen(), !c.closes);
    host_->close();
  }
}

TEST_F(ContextMenuHostTest, OpeningActivatesTheHostsWindowWhenAskedOrNotFocused) {
  shell_->viewIds[&window_] = 7;
  host_->setOptions({.activateWindowOnOpen = false});
  ASSERT_TRUE(open({100, 100}, rows(1)));
  // The option is off, but a host whose window hasn't reported focus activates it all the same;
  // one opening asks for the view's focus twice.
  EXPECT_EQ(shell_->activations, (std::vector<qint64>{7})) << "not focused yet";
  EXPECT_EQ(shell_->focusRequests, (std::vector<qint64>{7, 7}));

  // From here the host takes its window for focused, so showAt completes inside startShowAt and
  // shown is true with the clock untouched.
  KitWindowShell::viewFocusChanges().emit(7, true);
  EXPECT_TRUE(host_->isWindowFocused());
  bool shown = false;
  startShowAt(host_, host_->mapToGlobal(QPoint(10, 10)), rows(1), shown);
  EXPECT_TRUE(shown) << "focused and not asked: at once, no pause";
  EXPECT_EQ(shell_->activations.size(), 1u);

  // A failed activation falls back to the main window; the menu opens anyway.
  host_->setOptions({.activateWindowOnOpen = true});
  // The activation is tried and logged, then answers false, so the host asks for the main window
  // once and goes on.
  shell_->activationWorks = false;
  EXPECT_TRUE(open({100, 100}, rows(1)));
  EXPECT_EQ(shell_->activations.size(), 2u);
  EXPECT_EQ(shell_->mainWindowFocus, 1);
  // Outside any view only the main window can be brought forward.
  shell_->viewIds.clear();
  EXPECT_TRUE(open({100, 100}, rows(1)));
  EXPECT_EQ(shell_->activations.size(), 2u);
  EXPECT_EQ(shell_->mainWindowFocus, 2);
}

TEST_F(ContextMenuHostTest, RowsShowShortcutsCheckMarksAndTheirTextColour) {
  const IconWidgetOptions off{.icon = IconGlyph::remove(), .size = 13};
  const IconWidgetOptions on{.icon = IconGlyph::check(), .size = 13};
  // Filled by the leading function below. QPointer notices if the text is deleted; one entry after
  // opening means the function ran once.
  std::vector<QPointer<TextWidget>> built;
  const std::vector<ContextMenuItem> items{
      {.label = QStringLiteral("grid"), .icon = off, .checkedIcon = on, .isChecked = true, .shortcut = QStringLiteral("G")},
      {.label = QStringLiteral("trading_volume"), .icon = off, .checkedIcon = on},
      {.label = QStringLiteral("refresh"),
       .leading = [&built] {
         auto* text = new TextWidget(TextWidgetOptions{.text = QStringLiteral("R")});
         built.push_back(text);
         return text;
       },
       .icon = off},
  };
  ASSERT_TRUE(open({100, 100}, items));
  detail::ContextMenuPanel* menu = host_->menu();
  ASSERT_NE(menu->row(0)->shortcut(), nullptr);
  EXPECT_EQ(menu->row(0)->shortcut()->text(), "G");
  EXPECT_EQ(menu->row(1)->shortcut(), nullptr) << "no shortcut, no label";
  EXPECT_EQ(menu->row(0)->label()->text(), "Grid");
  const auto glyphOf = [](detail::ContextMenuRow* r) { return qobject_cast<IconWidget*>(r->leading())->options().icon; };
  EXPECT_EQ(glyphOf(menu->row(0)), IconGlyph::check());
  EXPECT_EQ(glyphOf(menu->row(1)), IconGlyph::remove());
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(menu->row(2)->leading(), built.front().data()) << "leading replaces the icons";
  // The shortcut's right edge is at 210 and the label starts at 36. With icons off the label
  // starts at 12, so the icon column takes 24.
  EXPECT_EQ(menu->row(0)->shortcut()->x() + menu->row(0)->shortcut()->width(), 230 - 2 - 12 - 6);
  EXPECT_EQ(menu->row(0)->label()->x(), 12 + 16 + 8);

  pointAt(menu, middleOf(2));
  EXPECT_EQ(built.front()->options().color, KitColor(KitColorRole::strongText)) << "the row's text colour";
  EXPECT_EQ(menu->row(2)->label()->textColor(), kitPalette().current()[KitColorRole::strongText]);
  pointAt(menu, middleOf(0));
  EXPECT_EQ(built.front()->options().color, KitColor(KitColorRole::bodyText));

  // A language switch re-translates the open menu's rows.
  Translations::instance().setLocale(kLocaleZhCn);
  EXPECT_EQ(menu->row(0)->label()->text(), QStringLiteral("网格"));
  Translations::instance().setLocale(kLocaleEnUs);

  host_->setOptions({.showIcons = false});
  ASSERT_TRUE(open({100, 100}, items));
  EXPECT_EQ(host_->menu()->row(0)->leading(), nullptr);
  EXPECT_EQ(host_->menu()->row(0)->label()->x(), 12);
}

TEST_F(ContextMenuHostTest, EscapeClosesTheOpenMenu) {
  ASSERT_TRUE(open({100, 100}, rows(2)));
  QTest::keyClick(&window_, Qt::Key_A);
  EXPECT_TRUE(host_->isOpen());
  // The key goes to the window and not to the menu, so the menu needn't hold the focus to be
  // closed by it.
  QTest::keyClick(&window_, Qt::Key_Escape);
  EXPECT_FALSE(host_->isOpen());
}

// Bad input: each a clear state and no crash.
TEST_F(ContextMenuHostTest, BadInputGivesAClearState) {
  // An empty list: an empty panel, its inner margins only.
  ASSERT_TRUE(open({100, 100}, {}));
  // Two margins of 5 and no rows; a tap at 5 finds no row and so doesn't close the menu.
  EXPECT_EQ(host_->menu()->size(), QSize(230, 10));
  pointAt(host_->menu(), 5);
  EXPECT_EQ(host_->hoveredRow(), std::nullopt);
  tap(host_->menu(), 5);
  EXPECT_TRUE(host_->isOpen());

  // An over-long label ends in an ellipsis within its row.
  ASSERT_TRUE(open({100, 100}, {row("network_unavailable_retry_later")}));
  TextWidget* label = host_->menu()->row(0)->label();
  EXPECT_LE(label->x() + label->width(), 230 - 12);
  ASSERT_EQ(label->shownLines().size(), 1);
  EXPECT_TRUE(label->shownLines().front().endsWith(QChar(0x2026)));

  // Only dividers: nothing to hover.
  ASSERT_TRUE(open({100, 100}, {ContextMenuItem::divider(), ContextMenuItem::divider()}));
  // Two dividers of 13 and the margins make 36; 10 lies in the first divider, which covers 5 to
  // 18.
  EXPECT_EQ(host_->menu()->height(), 2 * 13 + 10);
  pointAt(host_->menu(), 10);
  EXPECT_EQ(host_->hoveredRow(), std::nullopt);

  // A host whose window is not shown (not laid out) opens nothing.
  ContextMenuHost hidden(new QWidget);
  bool shown = true;
  startShowAt(&hidden, QPoint(10, 10), rows(2), shown);
  time_->advance(ContextMenuHost::kActivationSettleMs);
  EXPECT_FALSE(shown);
  EXPECT_FALSE(hidden.isOpen());
  EXPECT_FALSE(host_->isOpen()) << "the request still closed the open menu";

  // A host gone while its window is being activated: dropped, no timer left.
  auto* doomed = new ContextMenuHost(new QWidget, {}, &window_);
  shown = true;
  startShowAt(doomed, QPoint(10, 10), rows(2), shown);
  // Deleted while showAt still waits: resuming must not touch the host, yet the request has to
  // answer false.
  delete doomed;
  time_->advance(ContextMenuHost::kActivationSettleMs);
  EXPECT_FALSE(shown);
  EXPECT_EQ(ContextMenuHost::activeHost(), nullptr);
  EXPECT_EQ(time_->pendingCount(), 0u);

  // Closing twice, and a window closed under its menu.
  host_->close();
  host_->close();
  {
    QWidget window;
    window.resize(300, 300);
    auto* host = new ContextMenuHost(new QWidget, {}, &window);
    host->resize(window.size());
    window.show();
    // The scope ends with this menu open; its window's destruction has to clear the active host,
    // or that would point at a deleted one.
    ASSERT_TRUE(open(host, {10, 10}, withSubMenu()));
  }
  EXPECT_EQ(ContextMenuHost::activeHost(), nullptr);
}

}  // namespace
}  // namespace kw

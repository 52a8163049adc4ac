/*
 * Drives AppDropdown through mouse events in a 400 x 300 window and checks which menu is open,
 * where its panel lies and what it tells its owner. make() puts a dropdown over a press-counting
 * view and routes its open changes to log_ and, unless a test gives its own handler, its choices
 * to picked_. The tests then press, hover or type and compare the log, the rows' texts and the
 * panel's rectangle. The open dropdown is state shared by the whole application, read through
 * openDropdown(), so TearDown destroys the window and flushes deferred deletes between tests.
 */
#include "kit/widgets/menus/app_dropdown.h"

#include "common/i18n/translation.h"
#include "kit/widgets/menus/app_dropdown_menu.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/text_widget.h"
#include "foundation/scheduler.h"
#include "kit/widgets/kit_test_support.h"
#include "jov_view_chart/widget/top_overlay_host.h"
#include "support/scoped_locale.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kw {
namespace {

using detail::AppDropdownMenu;

using testing::PressCounter;

// No text is set, so a row built from these shows its value as it stands, without a translation.
std::vector<AppDropdownItem> textItems(std::initializer_list<const char*> texts) {
  std::vector<AppDropdownItem> items;
  for (const char* t : texts) items.push_back({.value = Value(QString::fromUtf8(t))});
  return items;
}

std::vector<AppDropdownItem> numberedItems(int count) {
  std::vector<AppDropdownItem> items;
  for (int i = 0; i < count; ++i) items.push_back({.value = Value(static_cast<qint64>(i)), .text = QString::number(i)});
  return items;
}

class AppDropdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translation::ensureRegistered();
    window_ = std::make_unique<QWidget>();
    window_->resize(400, 300);
    // Fills the window and counts presses, so a press that a menu or an anchor lets through shows
    // up in its count.
    beneath_ = new PressCounter(window_.get());
    beneath_->setGeometry(0, 0, 400, 300);
    window_->show();
  }
  void TearDown() override {
    // The window goes first, taking its dropdowns with it while log_ and picked_, which their
    // callbacks write to, are still alive. Objects handed to deleteLater wait for an event loop
    // that doesn't run here, so their deletion is sent by hand.
    window_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // A dropdown over a plain anchor at geometry; its open changes go to the log.
  AppDropdown* make(const std::string& name, AppDropdownOptions options, QRect geometry = {100, 100, 80, 24}) {
    // A caller's own onOpenChanged is replaced, so a test that needs one builds its AppDropdown
    // directly; an onChanged of its own is kept.
    options.onOpenChanged = [this, name](bool open) { log_.push_back(name + (open ? ":open" : ":closed")); };
    if (!options.onChanged) options.onChanged = [this](const Value& v) { picked_.push_back(v); };
    auto* dropdown = new AppDropdown(std::move(options), new QWidget, beneath_);
    // beneath_ sits at 0, 0 in the window, so this geometry is in window coordinates too.
    dropdown->setGeometry(geometry);
    dropdown->show();
    return dropdown;
  }
  static void press(QWidget* widget, QPoint at = {3, 3}) { QTest::mouseClick(widget, Qt::LeftButton, {}, at); }
  // The menu's visible box in window coordinates.
  static QRect panelOf(AppDropdown* dropdown) {
    // panelRect() is relative to the menu widget; adding the menu's pos() makes it comparable with
    // an anchor's geometry. A closed menu gives a null rectangle.
    AppDropdownMenu* menu = dropdown->menu();
    return menu ? menu->panelRect().translated(menu->pos()) : QRect();
  }
  // Call it with the menu open and plain text rows: menu() is dereferenced, and the static cast
  // holds only where view() is a TextWidget.
  static QStringList rowTexts(AppDropdown* dropdown) {
    QStringList texts;
    for (detail::AppDropdownRow* row : dropdown->menu()->rows()) {
      texts << static_cast<TextWidget*>(row->view())->text();
    }
    return texts;
  }

  test::ScopedLocale locale_{kLocaleEnUs};
  ScopedManualTime time_;
  std::unique_ptr<QWidget> window_;
  PressCounter* beneath_ = nullptr;
  std::vector<std::string> log_;
  std::vector<Value> picked_;
};

using Log = std::vector<std::string>;

TEST_F(AppDropdownTest, APressOpensTheMenuAndAPressOnItsAnchorOnlyClosesIt) {
  AppDropdown* a = make("a", {.items = textItems({"one", "two"})});
  press(a);
  ASSERT_NE(a->menu(), nullptr);
  EXPECT_TRUE(a->isOpen());
  EXPECT_EQ(AppDropdown::openDropdown(), a);
  EXPECT_EQ(TopOverlayHost::of(window_.get())->entries().back(), a->menu());
  EXPECT_EQ(rowTexts(a), (QStringList{"one", "two"}));
  EXPECT_EQ(log_, (Log{"a:open"}));

  // The same click could close the menu as a press outside the panel and then open it again as a
  // press on the anchor; the null menu shows that just the first happens.
  press(a);
  EXPECT_EQ(a->menu(), nullptr) << "the anchor's press closes and does not reopen";
  EXPECT_FALSE(a->isOpen());
  EXPECT_EQ(AppDropdown::openDropdown(), nullptr);
  press(a);
  EXPECT_TRUE(a->isOpen()) << "the next press opens it again";
  EXPECT_EQ(log_, (Log{"a:open", "a:closed", "a:open"}));
  EXPECT_EQ(beneath_->pressed, 0) << "the anchor took its presses";

  // The log holds three entries here; the first close adds the fourth and the second adds none.
  a->closeMenu();
  a->closeMenu();  // safe when closed
  EXPECT_EQ(log_.size(), 4u);
}

// The first menu's close is told before the second one's open.
TEST_F(AppDropdownTest, OneMenuIsOpenInTheWholeApplication) {
  AppDropdown* a = make("a", {.items = textItems({"one"})}, {20, 20, 80, 24});
  AppDropdown* b = make("b", {.items = textItems({"two"})}, {200, 20, 80, 24});
  QWidget other;
  other.resize(300, 200);
  // Built without make(), which would place it in the fixture's window; its parent is the second
  // window, and its log entries carry the name c.
  auto* c = new AppDropdown({.items = textItems({"three"}),
                             .onOpenChanged = [this](bool open) { log_.push_back(open ? "c:open" : "c:closed"); }},
                            new QWidget, &other);
  c->setGeometry(10, 10, 50, 20);
  other.show();

  press(a);
  press(b);
  EXPECT_EQ(log_, (Log{"a:open", "a:closed", "b:open"}));
  EXPECT_EQ(AppDropdown::openDropdown(), b);
  c->showMenu();  // another window's dropdown
  EXPECT_EQ(log_, (Log{"a:open", "a:closed", "b:open", "b:closed", "c:open"}));
  EXPECT_EQ(b->menu(), nullptr);
  EXPECT_EQ(AppDropdown::openDropdown(), c);
}

TEST_F(AppDropdownTest, ARowTapReportsItsValueAndClosesTheMenu) {
  AppDropdown* a = make("a", {.items = textItems({"one", "two", "three"})});
  press(a);
  press(a->menu()->rows()[1]);
  ASSERT_EQ(picked_.size(), 1u);
  EXPECT_EQ(picked_[0], Value(QStringLiteral("two")));
  EXPECT_EQ(a->menu(), nullptr);
  EXPECT_FALSE(a->isOpen());
  EXPECT_EQ(log_, (Log{"a:open", "a:closed"}));

  // The control keeps no value: the same rows, none marked, on reopening.
  press(a);
  EXPECT_EQ(rowTexts(a), (QStringList{"one", "two", "three"}));
  for (detail::AppDropdownRow* row : a->menu()->rows()) EXPECT_FALSE(row->isHovered());

  // A press that leaves the row before its release picks nothing.
  detail::AppDropdownRow* row = a->menu()->rows()[0];
  // The release goes to the pressed row but 5 pixels below its bottom edge; the count stays at the
  // one pick from before.
  QTest::mousePress(row, Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(3, row->height() + 5));
  EXPECT_EQ(picked_.size(), 1u);
}

// A row given by its value shows the value as data; a row's text is a key.
TEST_F(AppDropdownTest, AValueRowEqualToAKeyShowsTheValueAndARowTextTranslates) {
  // Both rows involve the word confirm, yet only the second passes it through the look-up, which
  // gives Confirm in the fixture's English locale.
  AppDropdown* a = make("a", {.items = {{.value = Value(QStringLiteral("confirm"))},
                                        {.value = Value(1), .text = QStringLiteral("confirm")}}});
  press(a);
  EXPECT_EQ(rowTexts(a), (QStringList{"confirm", "Confirm"}));
}

TEST_F(AppDropdownTest, APressOutsideClosesTheMenuAndStillReachesTheViewBeneath) {
  AppDropdown* a = make("a", {.items = textItems({"one"})});
  auto* button = new PressCounter(beneath_);
  button->setGeometry(300, 250, 40, 20);
  button->show();
  press(a);
  // 2 pixels into the panel lies inside its 4-pixel top padding, above the first row, so nothing
  // is chosen.
  press(a->menu(), a->menu()->panelRect().topLeft() + QPoint(2, 2));
  EXPECT_TRUE(a->isOpen()) << "a press on the panel's ground keeps it";
  press(button);
  EXPECT_FALSE(a->isOpen());
  EXPECT_EQ(button->pressed, 1) << "the other view works";
  press(beneath_, {10, 280});
  EXPECT_EQ(beneath_->pressed, 1);
  EXPECT_FALSE(a->isOpen()) << "a press elsewhere opens nothing";
}

// Window 400 x 300; 6 pixels between anchor and menu, 8 kept free at the
// window's left and right edges. The room above or below is what lies
// between the anchor and 8 from the window's edge, so a menu that fills it
// ends 2 pixels from that edge.
TEST_F(AppDropdownTest, TheMenuOpensWhereThereIsRoomAndKeepsTheWindowMargin) {
  struct Case {
    const char* name;
    QRect anchor;
    AppDropdownOptions options;
    QRect expected;  // the panel
  };
  // A row: 9 pixels above and below a 12-pixel line; the panel: 4 above and below.
  const int row = TextWidget(TextWidgetOptions{.text = "a", .size = 12, .weight = 500}).sizeHint().height() + 18;
  const int one = 8 + row;
  // Traced: an anchor ending at 260 leaves 300 - 260 - 8 = 32, so the panel runs from 266 to 298.
  // An anchor from 280 to 295 has no room below and 280 - 8 = 272 above; the panel ends 6 short of
  // the anchor, at 274, and so starts at 2. A 120-wide menu at 370 would pass 392, so it moves to
  // 392 - 120 = 272. An offset of -15 turns 130 into 115.
  const Case cases[] = {
      {"below, as wide as the anchor", {100, 100, 80, 24}, {.items = textItems({"a", "b"})}, {100, 130, 80, 8 + 2 * row}},
      {"bottom 40 above the window's bottom: below, the list scrolls",
       {100, 236, 80, 24},
       {.items = numberedItems(30)},
       {100, 266, 80, 32}},
      {"bottom 5 above, top 280 down: above", {100, 280, 80, 15}, {.items = numberedItems(30)}, {100, 2, 80, 272}},
      {"maxHeight bounds it", {100, 20, 80, 24}, {.items = numberedItems(30), .maxHeight = 100}, {100, 50, 80, 100}},
      {"near the right edge: moved left", {370, 100, 30, 24}, {.items = textItems({"a"}), .menuWidth = 120},
       {272, 130, 120, one}},
      {"near the left edge: never left of 8", {0, 100, 30, 24}, {.items = textItems({"a"}), .menuWidth = 120},
       {8, 130, 120, one}},
      {"menuWidth wider than the window: W - 16", {100, 100, 80, 24}, {.items = textItems({"a"}), .menuWidth = 900},
       {8, 130, 384, one}},
      {"an anchor of no width: 40", {100, 100, 0, 24}, {.items = textItems({"a"})}, {100, 130, 40, one}},
      {"offset -15 lays it over the anchor", {100, 100, 80, 24}, {.items = textItems({"a"}), .offset = -15},
       {100, 115, 80, one}},
  };
  for (const Case& c : cases) {
    AppDropdown* d = make(c.name, c.options, c.anchor);
    d->showMenu();
    ASSERT_NE(d->menu(), nullptr) << c.name;
    EXPECT_EQ(panelOf(d), c.expected) << c.name;
    const QRect panel = panelOf(d);
    EXPECT_GE(panel.left(), 8) << c.name;
    EXPECT_LE(panel.right() + 1, 392) << c.name;
    EXPECT_GE(panel.top(), 2) << c.name;
    EXPECT_LE(panel.bottom() + 1, 298) << c.name;
    d->closeMenu();
    // Deleted at once, so no earlier case's dropdown lies in the window when the next one is
    // placed.
    delete d;
  }
}

TEST_F(AppDropdownTest, WithNoRoomOnEitherSideItOpensBelowWithNoHeight) {
  window_->resize(400, 30);
  // The anchor runs from 2 to 28 in a window 30 high: 30 - 28 - 8 and 2 - 8 are both negative, and
  // the height stops at 0 rather than going below it.
  AppDropdown* d = make("d", {.items = textItems({"a"})}, {100, 2, 80, 26});
  d->showMenu();
  ASSERT_NE(d->menu(), nullptr);
  EXPECT_EQ(d->menu()->panelRect().height(), 0);
  EXPECT_FALSE(d->menu()->list()->isVisible());
}

TEST_F(AppDropdownTest, AMenuWithoutAFixedWidthGrowsWithItsRowsUpToTheWindow) {
  AppDropdown* d = make("d", {.items = textItems({"a", "a rather long row text that wants room"})}, {20, 20, 40, 20});
  d->showMenu();
  const QRect panel = panelOf(d);
  EXPECT_GT(panel.width(), 40);
  EXPECT_LE(panel.width(), 384);
  delete d;
  // Over-long: held at the window less 16, the text cut with an ellipsis.
  d = make("e", {.items = {{.value = Value(1), .text = QString(300, u'W')}}}, {20, 20, 40, 20});
  d->showMenu();
  EXPECT_EQ(panelOf(d).width(), 384);
  EXPECT_EQ(panelOf(d).left(), 8);
  const QStringList lines = static_cast<TextWidget*>(d->menu()->rows()[0]->view())->shownLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].endsWith(u'…'));
}

TEST_F(AppDropdownTest, TheSearchFiltersByTheTrimmedLowerCaseText) {
  // The third item's value and text differ, so typing 1 can find the row shown as one.
  AppDropdownOptions options{.items = {{.value = Value(QStringLiteral("BTCUSDT"))},
                                       {.value = Value(QStringLiteral("ETHUSDT"))},
                                       {.value = Value(static_cast<qint64>(1)), .text = QStringLiteral("one")}},
                             .searchable = true};
  struct Case {
    const char* name;
    QString typed;
    bool byBuilder;
    QStringList expected;
  };
  const Case cases[] = {
      {"empty: all", "", false, {"BTCUSDT", "ETHUSDT", "one"}},
      {"blanks and capitals", "  uSd ", false, {"BTCUSDT", "ETHUSDT"}},
      {"the value's text form", "1", false, {"one"}},
      {"the builder's text", "bitcoin", true, {"BTCUSDT"}},
      {"a blank builder text falls back to the value", "eth", true, {"ETHUSDT"}},
      {"no match: the empty row", "xyz", false, {}},
  };
  for (const Case& c : cases) {
    AppDropdownOptions o = options;
    if (c.byBuilder) {
      o.searchTextBuilder = [](const AppDropdownItem& item) {
        // Two blanks for the other items: after trimming nothing is left to match, so eth is found
        // through the value ETHUSDT.
        return item.value == Value(QStringLiteral("BTCUSDT")) ? QStringLiteral("Bitcoin") : QStringLiteral("  ");
      };
    }
    AppDropdown* d = make(c.name, o);
    d->showMenu();
    d->menu()->searchField()->edit()->setText(c.typed);
    EXPECT_EQ(d->searchQuery(), c.typed.trimmed().toLower()) << c.name;
    // rowTexts is skipped when there are no rows; the empty row is a widget of its own and isn't
    // in rows().
    EXPECT_EQ(d->menu()->rows().empty() ? QStringList() : rowTexts(d), c.expected) << c.name;
    EXPECT_EQ(d->menu()->emptyRow() != nullptr, c.expected.isEmpty()) << c.name;
    delete d;
  }
}

TEST_F(AppDropdownTest, ReopeningASearchableMenuShowsEverythingWithAnEmptyFieldThatHasTheFocus) {
  // hasFocus() holds only in the active window, so without this the focus check after the frame
  // would fail whatever the menu does.
  QApplication::setActiveWindow(window_.get());
  AppDropdown* d = make("d", {.items = textItems({"alpha", "beta"}), .searchable = true});
  press(d);
  AppDropdownMenu* menu = d->menu();
  EXPECT_EQ(menu->searchField()->hintText(), "Search") << "passes the look-up unchanged";
  EXPECT_FALSE(menu->searchField()->edit()->hasFocus());
  time_->advance(0);  // the next frame
  EXPECT_TRUE(menu->searchField()->edit()->hasFocus());

  // Index 1 is beta, which the search for al removes; a kept index would point at a row that no
  // longer exists.
  testing::hover(menu->rows()[1]);
  menu->searchField()->edit()->setText(QStringLiteral("al"));
  EXPECT_EQ(d->hoveredIndex(), std::nullopt) << "a search clears the hover";
  EXPECT_EQ(rowTexts(d), QStringList{"alpha"});
  // Pressing beside the panel closes the menu with al still typed, so the reopening below shows
  // whether the query is dropped.
  press(beneath_, {5, 5});
  press(d);
  EXPECT_TRUE(d->menu()->searchField()->edit()->text().isEmpty());
  EXPECT_EQ(rowTexts(d), (QStringList{"alpha", "beta"}));
  EXPECT_EQ(time_->pendingCount(), 1u) << "the focus waits for the frame";
  d->closeMenu();
  EXPECT_EQ(time_->pendingCount(), 0u) << "a closed menu leaves no timer";
}

// The hovered row turns its texts, nested ones too, to the strong colour.
TEST_F(AppDropdownTest, TheHoveredRowTakesTheAccentBandAndItsTextsTheStrongColour) {
  // Empty until the menu calls the view function to build its row, so it is read after showMenu().
  std::vector<TextWidget*> nested;
  AppDropdownItem custom{.value = Value(2), .view = [&nested] {
                           auto* box = new QWidget;
                           auto* row = new QHBoxLayout(box);
                           auto* inner = new QWidget;
                           auto* innerRow = new QHBoxLayout(inner);
                           nested = {new TextWidget(QStringLiteral("left"), KitColorRole::accent, 12),
                                     new TextWidget(QStringLiteral("right"), KitColorRole::accent, 10)};
                           row->addWidget(nested[0]);
                           innerRow->addWidget(nested[1]);
                           row->addWidget(inner);
                           return box;
                         }};
  AppDropdown* d = make("d", {.items = {{.value = Value(1), .text = QStringLiteral("plain")}, custom}});
  d->showMenu();
  const auto& rows = d->menu()->rows();
  const QColor body = KitColor(KitColorRole::bodyText).resolve();
  const QColor strong = KitColor(KitColorRole::strongText).resolve();
  // The texts were made with the accent colour, yet a resting row already sets them to the body
  // colour.
  for (TextWidget* t : nested) EXPECT_EQ(t->textColor(), body);

  testing::hover(rows[1]);
  EXPECT_EQ(d->hoveredIndex(), 1);
  EXPECT_TRUE(rows[1]->isHovered());
  EXPECT_FALSE(rows[0]->isHovered());
  for (TextWidget* t : nested) EXPECT_EQ(t->textColor(), strong);
  EXPECT_EQ(nested[1]->options().size, 10) << "every other setting kept";
  EXPECT_EQ(static_cast<TextWidget*>(rows[0]->view())->textColor(), body);

  testing::hover(rows[0]);
  // Row 0 took the hover before row 1 reports its leave; that late leave mustn't clear an index
  // that is no longer its own.
  testing::unhover(rows[1]);  // a late leave of the row before
  EXPECT_EQ(d->hoveredIndex(), 0);
  testing::unhover(rows[0]);
  EXPECT_EQ(d->hoveredIndex(), std::nullopt);
  for (TextWidget* t : nested) EXPECT_EQ(t->textColor(), body);
}

TEST_F(AppDropdownTest, AScrollOfTheEnclosingAreaClosesTheMenu) {
  // Content 1000 high in an area 200 high gives the scroll bar a range, so setting its value is a
  // real scroll.
  auto* area = new QScrollArea(beneath_);
  area->setGeometry(0, 0, 200, 200);
  auto* content = new QWidget;
  content->resize(180, 1000);
  area->setWidget(content);
  area->show();
  auto* d = new AppDropdown({.items = textItems({"a"}),
                             .onOpenChanged = [this](bool open) { log_.push_back(open ? "open" : "closed"); }},
                            new QWidget, content);
  d->setGeometry(10, 10, 80, 20);
  d->show();
  d->showMenu();
  ASSERT_TRUE(d->isOpen());
  area->verticalScrollBar()->setValue(40);
  EXPECT_FALSE(d->isOpen());
  EXPECT_EQ(log_, (Log{"open", "closed"}));
  area->verticalScrollBar()->setValue(0);
  EXPECT_EQ(log_.size(), 2u) << "listens only while open";
}

TEST_F(AppDropdownTest, NewItemsWhileOpenRebuildTheRows) {
  AppDropdown* d = make("d", {.items = textItems({"one", "two", "three"})});
  d->showMenu();
  // Index 2 has no row once the list shrinks to one.
  testing::hover(d->menu()->rows()[2]);
  AppDropdownOptions next = d->options();
  next.items = textItems({"four"});
  d->setOptions(next);
  EXPECT_EQ(rowTexts(d), QStringList{"four"});
  EXPECT_EQ(d->hoveredIndex(), std::nullopt) << "the hovered row is gone";
}

// Bad input: each gives a clear state and no crash.
TEST_F(AppDropdownTest, BadInputLeavesAClearState) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  {
    SCOPED_TRACE("an empty list: the empty row, the owner's text or No data");
    AppDropdown* d = make("d", {});
    d->showMenu();
    ASSERT_NE(d->menu()->emptyRow(), nullptr);
    EXPECT_EQ(d->menu()->emptyRow()->findChild<TextWidget*>()->text(), "No data");
    d->closeMenu();
    d->setOptions({.emptyText = QStringLiteral("no_data")});
    d->showMenu();
    EXPECT_EQ(d->menu()->emptyRow()->findChild<TextWidget*>()->text(), kw::tr(QStringLiteral("no_data")));
    d->closeMenu();
    delete d;
  }
  {
    SCOPED_TRACE("an anchor not laid out: nothing opens, nothing is told");
    log_.clear();
    auto* d = new AppDropdown({.items = textItems({"a"}), .onOpenChanged = [this](bool) { log_.push_back("told"); }},
                              new QWidget, beneath_);
    press(beneath_, {5, 5});
    d->showMenu();
    EXPECT_EQ(d->menu(), nullptr);
    EXPECT_FALSE(d->isOpen());
    EXPECT_EQ(AppDropdown::openDropdown(), nullptr);
    EXPECT_TRUE(log_.empty());
    delete d;
  }
  {
    SCOPED_TRACE("NaN sizes: read as no room, no width, no offset");
    // NaN compares false with any number, so a plain minimum or maximum could let it through; the
    // panel has to come out as 0 by 0.
    AppDropdown* d = make("n", {.items = textItems({"a"}), .menuWidth = nan, .maxHeight = nan, .offset = nan});
    d->showMenu();
    ASSERT_NE(d->menu(), nullptr);
    EXPECT_EQ(panelOf(d).height(), 0);
    EXPECT_EQ(panelOf(d).width(), 0);
    delete d;
    EXPECT_EQ(AppDropdown::openDropdown(), nullptr) << "a deleted control leaves the registry";
  }
  {
    SCOPED_TRACE("the owner deletes the control from inside its choice");
    // The lambda captures d by reference, so d has to exist before make() returns the pointer that
    // the lambda later deletes.
    AppDropdown* d = nullptr;
    d = make("o", {.items = textItems({"a"}), .onChanged = [&d](const Value&) { delete d; }});
    d->showMenu();
    // A QPointer becomes null when its object dies, so the menu's end can be checked without
    // reading freed memory.
    QPointer<AppDropdownMenu> menu = d->menu();
    press(menu->rows()[0]);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
    EXPECT_EQ(AppDropdown::openDropdown(), nullptr);
  }
  {
    SCOPED_TRACE("the window closed under an open menu");
    log_.clear();
    AppDropdown* d = make("w", {.items = textItems({"a"})});
    d->showMenu();
    QPointer<AppDropdownMenu> menu = d->menu();
    // Closing the window has to end the menu and tell its owner before anything is destroyed. This
    // block comes last because beneath_, which make() needs, goes with the window; TearDown then
    // resets an empty pointer.
    window_->close();
    EXPECT_EQ(log_, (Log{"w:open", "w:closed"}));
    EXPECT_EQ(AppDropdown::openDropdown(), nullptr);
    window_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
  }
}

}  // namespace
}  // namespace kw

/*
 * Drives a CollapsibleTree in a shown window and checks its row order, geometry, painted lines,
 * selection and expansion state. The fixture builds nodes, puts logging actions on them and hands
 * them to the tree; pointer helpers then send mouse events at tree coordinates, and the tests read
 * the result from the tree, the log or a rendered image. show() must run before a helper that
 * touches tree_, and a test sets its own actions after options(), which replaces them.
 * Parameterised suites run one body over a table of cases; the last one feeds empty, very deep,
 * duplicate and non-finite input.
 */
#include "kit/widgets/tables/collapsible_tree.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/tables/collapsible_tree_row.h"
#include "kit/widgets/tables/collapsible_tree_toggle.h"
#include "kit/widgets/text_widget.h"
#include "support/scoped_locale.h"

#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace kw {
namespace {

// The title equals the id, so a test can read a row's text and know which node it shows. The
// expanded flag keeps its default here, as do the actions until logged() fills them in.
CollapsibleTreeNode leaf(const QString& id) { return {.id = id, .title = id}; }

// Takes the children by value and moves them on, so nested calls build a subtree from the inside
// out.
CollapsibleTreeNode branch(const QString& id, std::vector<CollapsibleTreeNode> children, bool expanded) {
  return {.id = id, .title = id, .children = std::move(children), .expanded = expanded};
}

// alpha (open): a1, a2 (open): a2x, a2y; beta (closed): b1; gamma, a root
// without children.
std::vector<CollapsibleTreeNode> forest() {
  // Eight ids, of which seven show at first, since b1 sits under the closed beta. Tests reach into
  // the result by position: index 0 is alpha, 1 is beta, 2 is gamma, and alpha's children are a1
  // at 0 and a2 at 1.
  return {branch(QStringLiteral("alpha"),
                 {leaf(QStringLiteral("a1")),
                  branch(QStringLiteral("a2"), {leaf(QStringLiteral("a2x")), leaf(QStringLiteral("a2y"))}, true)},
                 true),
          branch(QStringLiteral("beta"), {leaf(QStringLiteral("b1"))}, false), leaf(QStringLiteral("gamma"))};
}

// Lets the expected lists be written as plain literals and compared with shownIds(). Order counts
// in that comparison, so a list states both which rows show and where.
QStringList ids(std::initializer_list<const char*> names) {
  QStringList out;
  for (const char* n : names) out.push_back(QString::fromLatin1(n));
  return out;
}

// An owner as the screens are: it builds the nodes, logs what the tree
// reports and can hand new nodes from inside an action.
class CollapsibleTreeTest : public ::testing::Test {
 public:
  // The window is shown before a tree exists, because a child's isVisible() is true only while its
  // ancestors are shown, and several tests check that of titles, icons and toggles. At 400 pixels
  // it is wider than the 360 that show() gives the tree.
  void SetUp() override {
    Translation::ensureRegistered();
    window_.resize(400, 700);
    window_.show();
  }

  // Replaces the three pointer actions of the nodes and their descendants with logging ones. A
  // test that needs its own onTap therefore sets it on the returned options, or does without this
  // helper.
  CollapsibleTreeOptions options(std::vector<CollapsibleTreeNode> nodes, double rootSpacing = 8) {
    for (CollapsibleTreeNode& n : nodes) logged(n);
    return {.nodes = std::move(nodes), .rootSpacing = rootSpacing};
  }
  void logged(CollapsibleTreeNode& n) {
    // Copied, because the node is moved into the options after this call and a reference kept by
    // the handlers would dangle.
    const QString id = n.id;
    n.onTap = [this, id] { log_.push_back(QStringLiteral("tap:") + id); };
    n.onDoubleTap = [this, id] { log_.push_back(QStringLiteral("double:") + id); };
    n.onSecondaryTapDown = [this, id](const CollapsibleTreeTapDetails& details) {
      // Selected before the owner hears of it.
      log_.push_back(QStringLiteral("secondary:") + id + u'@' + tree_->selectedId().value_or(QString()));
      secondary_ = details;
      // Runs last, since the hook may call setOptions() and replace the nodes while this handler
      // is still on the stack. By then the log entry and the details are stored.
      if (onSecondary_) onSecondary_();
    };
    // Walks children only. A placeholderChild is not visited, so placeholders carry no logging
    // actions.
    for (CollapsibleTreeNode& child : n.children) logged(child);
  }

  // The window becomes the tree's parent and deletes it, so tree_ is never deleted by hand. Events
  // are pumped before returning so that work posted by the show is done when a test starts to
  // measure.
  CollapsibleTree* show(CollapsibleTreeOptions opts, int width = 360) {
    tree_ = new CollapsibleTree(std::move(opts), &window_);
    tree_->resizeToWidth(width);
    tree_->show();
    testing::pumpEvents(3);
    return tree_;
  }
  // Asks for the height again at the width the tree already has, for use after content has changed
  // its size.
  void fit() { tree_->resizeToWidth(tree_->width()); }

  // The pointer as the window system delivers it: to the deepest widget
  // under it (parents get what it ignores), the release to the pressed one.
  void press(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // childAt() gives null where no child lies under the point; the tree itself is then pressed,
    // which is what happens on an empty tree.
    QWidget* under = tree_->childAt(at);
    pressed_ = under != nullptr ? under : tree_;
    // Points are given in tree coordinates throughout and mapped to the receiving widget here, so
    // tests need not know how deeply widgets are nested.
    QTest::mousePress(pressed_, button, {}, pressed_->mapFrom(tree_, at));
  }
  void release(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // The handler of the press may have had the pressed widget deleted. The QPointer is null then
    // and the release goes to the tree instead of a dangling pointer.
    QWidget* target = pressed_ ? pressed_.data() : tree_;
    QTest::mouseRelease(target, button, {}, target->mapFrom(tree_, at));
  }
  void click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    press(at, button);
    release(at, button);
  }
  // Press, release, press, double click, release.
  void doubleClick(QPoint at) {
    click(at);
    press(at);
    // Skipped if the second press led to the widget's deletion, as there is nothing left to
    // receive the event.
    if (pressed_) QTest::mouseDClick(pressed_, Qt::LeftButton, {}, pressed_->mapFrom(tree_, at));
    release(at);
  }

  // The centre of the row's box, well to the right of its toggle at the usual width of 360. For
  // alpha the box starts at x 15 and is 324 wide, so the point lies near x 176, while the toggle
  // ends at 27.
  QPoint labelOf(const QString& id) const { return tree_->rowBox(id).center(); }
  // The pixels of the image are addressed with tree coordinates, so rectangles from rowBand() and
  // rowBox() can be used on it directly.
  QImage picture() const { return testing::renderAt(*tree_); }
  bool isLine(const QImage& image, int x, int y) const {
    // An exact match with the resolved track colour. A pixel that is blended, tinted or left
    // transparent does not count as a line.
    return image.pixel(x, y) == KitColor(KitColorRole::track).resolve().rgba();
  }

  // The locale and the manual time are declared ahead of window_, so they are in place before the
  // first widget is made and are undone only after window_ has deleted its children.
  test::ScopedLocale locale_{kLocaleEnUs};
  ScopedManualTime time_;
  QWidget window_;
  // Owned by window_ through the Qt parent link; null until show() has run.
  CollapsibleTree* tree_ = nullptr;
  // Entries in the order of the calls, such as "tap:a1", "double:a1" or "secondary:a2x@a2x", where
  // the part after the @ is the tree's selection at that moment.
  std::vector<QString> log_;
  // Empty until a secondary press has been reported, which lets a test tell "not called" from
  // "called with zero positions".
  std::optional<CollapsibleTreeTapDetails> secondary_;
  std::function<void()> onSecondary_;
  // Goes to null by itself when the widget is deleted, which can happen between a press and its
  // release.
  QPointer<QWidget> pressed_;
};

TEST_F(CollapsibleTreeTest, ShowsExpandedBranchesInOrderAndHidesCollapsedOnes) {
  show(options(forest()));
  EXPECT_EQ(tree_->shownIds(), ids({"alpha", "a1", "a2", "a2x", "a2y", "beta", "gamma"}));
  EXPECT_EQ(tree_->expansionState(QStringLiteral("beta")), false);
  // expansionState() has three answers: true, false and no value. False here means that b1 is
  // known and closed; an id the tree does not hold gives no value.
  EXPECT_EQ(tree_->expansionState(QStringLiteral("b1")), false) << "hidden nodes are tracked too";
  // The height set on the tree has to agree with what it reports for its width, or rows would be
  // cut off or space left over.
  EXPECT_EQ(tree_->height(), tree_->resizeGetHeight(360));
}

// Two rows that follow each other on screen, and the free pixel rows expected between them. They
// need not be siblings: beta comes after a2y, two levels up.
struct GapCase {
  const char* upper;
  const char* lower;
  int gap;
};

class CollapsibleTreeGapTest : public CollapsibleTreeTest, public ::testing::WithParamInterface<GapCase> {};

TEST_P(CollapsibleTreeGapTest, GapsBetweenRowsFollowTheLevel) {
  show(options(forest()));
  const QRect upper = tree_->rowBand(QString::fromLatin1(GetParam().upper));
  const QRect lower = tree_->rowBand(QString::fromLatin1(GetParam().lower));
  // QRect::bottom() is the last row inside the rectangle, hence the extra 1. An upper band over
  // rows 0 to 29 and a lower one from row 40 give 40 - 29 - 1 = 10 free rows.
  EXPECT_EQ(lower.top() - upper.bottom() - 1, GetParam().gap);
}

// Three distances are told apart: 10 among the children of a root, 7 further down, and the root
// spacing of 8 that options() passes by default. Where a subtree ends and a root follows, the root
// spacing stands alone and no level's gap is added to it.
INSTANTIATE_TEST_SUITE_P(Rows, CollapsibleTreeGapTest,
                         ::testing::Values(GapCase{"alpha", "a1", 10},  // above a root's first child
                                           GapCase{"a1", "a2", 10},     // between a root's children
                                           GapCase{"a2", "a2x", 7},     // deeper down
                                           GapCase{"a2x", "a2y", 7},
                                           GapCase{"a2y", "beta", 8},  // the root spacing, after the subtree
                                           GapCase{"beta", "gamma", 8}));

TEST_F(CollapsibleTreeTest, RowBoxesAreInsetAndIndentedAndTheToggleSitsOnTheConnector) {
  show(options(forest()));
  for (const auto& [id, depth] : std::vector<std::pair<QString, int>>{
           {QStringLiteral("alpha"), 0}, {QStringLiteral("a2"), 1}, {QStringLiteral("a2x"), 2}}) {
    SCOPED_TRACE(id.toStdString());
    const QRect band = tree_->rowBand(id);
    const QRect box = tree_->rowBox(id);
    // The left edge moves 26 pixels per level while the right edge stays put. At depth 1 the box
    // starts at 41 and is 360 - 15 - 6 - 41 = 298 wide; at depth 0 it starts at 15 and is 324
    // wide. Both end before x 339. Above and below, 4 pixels of the band stay outside the box.
    EXPECT_EQ(box, QRect(15 + 26 * depth, band.top() + 4, 360 - 15 - 6 - (15 + 26 * depth), band.height() - 8));
    if (depth == 2) continue;  // a leaf: the empty box
    const QRect toggle = tree_->toggleRect(id);
    EXPECT_EQ(toggle.size(), QSize(12, 12));
    // With the columns at 21 and 47, the toggles start at 16 and 42. A 12 pixel box has no middle
    // pixel, so the line crosses it at offset 5 from the left, and the elbow at offset 6 from the
    // top.
    EXPECT_EQ(toggle.left() + 5, CollapsibleTree::connectorX(depth)) << "the line's pixel column crosses the box";
    EXPECT_EQ(toggle.top() + 6, band.top() + band.height() / 2) << "and the elbow's pixel row";
  }
  // A null rectangle stands for "no toggle". A root without children differs: gamma has a toggle,
  // though a disabled one.
  EXPECT_TRUE(tree_->toggleRect(QStringLiteral("a1")).isNull()) << "a leaf below the roots has no toggle";
}

// Where in a row to sample. The middle is the band's top plus half its height, rounded down, the
// same row the elbow is drawn in; belowMiddle is the very next one.
enum class At { bandTop, middle, belowMiddle, bandBottom, gapAbove };

// One sampled pixel: x is a column in the tree, the row comes from the node's band, and line says
// whether the track colour is expected there.
struct PixelCase {
  const char* name;
  const char* id;
  At at;
  int x;
  bool line;
};

class CollapsibleTreeConnectorTest : public CollapsibleTreeTest, public ::testing::WithParamInterface<PixelCase> {};

// Vertical lines run down the column of a level for as long as a sibling follows on it: column 47
// passes through a1, stops halfway down a2 and is absent beside a2x. Elbows end at x 34 + 26 *
// depth, so a1's is still lit at 60 and gone at 61, and gamma's ends between 34 and 35.
TEST_P(CollapsibleTreeConnectorTest, LinesLieWhereTheLevelsSay) {
  show(options(forest()));
  const QRect band = tree_->rowBand(QString::fromLatin1(GetParam().id));
  const int y = [&] {
    switch (GetParam().at) {
      case At::bandTop: return band.top();
      case At::middle: return band.top() + band.height() / 2;
      case At::belowMiddle: return band.top() + band.height() / 2 + 1;
      case At::bandBottom: return band.bottom();
      // Two pixels up is inside the gap for the rows used with it, as the smallest gap is 7.
      case At::gapAbove: return band.top() - 2;
    }
    // Not reached with the listed enumerators; it gives the lambda a result on the path after the
    // switch.
    return 0;
  }();
  EXPECT_EQ(isLine(picture(), GetParam().x, y), GetParam().line) << GetParam().name << " at " << GetParam().x << "," << y;
}

// Columns 0, 1, 2 lie at x 21, 47, 73.
INSTANTIATE_TEST_SUITE_P(
    Pixels, CollapsibleTreeConnectorTest,
    ::testing::Values(PixelCase{"an ancestor with siblings below passes by", "a1", At::bandTop, 21, true},
                      PixelCase{"a middle child's line runs through", "a1", At::bandBottom, 47, true},
                      PixelCase{"the elbow shows over a leaf's empty box", "a1", At::middle, 50, true},
                      PixelCase{"the elbow reaches the toggle column's edge", "a1", At::middle, 60, true},
                      PixelCase{"and ends there", "a1", At::middle, 61, false},
                      PixelCase{"the elbow is one pixel high", "a1", At::belowMiddle, 57, false},
                      PixelCase{"a last child's line starts at the top", "a2", At::bandTop, 47, true},
                      PixelCase{"and stops at its middle", "a2", At::bandBottom, 47, false},
                      PixelCase{"a last ancestor's line stops", "a2x", At::bandTop, 47, false},
                      PixelCase{"a deeper line", "a2x", At::bandBottom, 73, true},
                      PixelCase{"the first child's top gap: its own line", "a1", At::gapAbove, 47, true},
                      PixelCase{"and the ancestor's", "a1", At::gapAbove, 21, true},
                      PixelCase{"a gap between deeper siblings", "a2y", At::gapAbove, 73, true},
                      PixelCase{"the root gap joins the roots", "beta", At::gapAbove, 21, true},
                      PixelCase{"and holds no child's column", "beta", At::gapAbove, 47, false},
                      PixelCase{"a root row has no vertical line", "beta", At::bandTop, 21, false},
                      PixelCase{"a root's elbow right of its toggle", "gamma", At::middle, 34, true},
                      PixelCase{"ends at the toggle column", "gamma", At::middle, 35, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(CollapsibleTreeTest, TheOnlyChildOfARootHangsFromTheTopOfItsGapToItsMiddle) {
  // With one child, the line has neither a next sibling nor a parent's sibling to run on to, so
  // nothing hides a line that ends too late.
  show(options({branch(QStringLiteral("root"), {leaf(QStringLiteral("only"))}, true)}));
  const QRect root = tree_->rowBand(QStringLiteral("root"));
  const QRect only = tree_->rowBand(QStringLiteral("only"));
  EXPECT_EQ(only.top() - root.bottom() - 1, 10);
  // The tree starts at row 0, so the last row's bottom plus 1 is the full height when nothing
  // follows it.
  EXPECT_EQ(tree_->height(), only.bottom() + 1) << "no bottom gap";
  const QImage image = picture();
  const int x = CollapsibleTree::connectorX(1);
  // The first free row under the root. The line has to begin in the gap itself, otherwise the
  // child would look detached from its parent.
  EXPECT_TRUE(isLine(image, x, root.bottom() + 1));
  EXPECT_TRUE(isLine(image, x, only.top() + only.height() / 2));
  // One row past the elbow the column must be empty again, which marks the node as the last child.
  EXPECT_FALSE(isLine(image, x, only.top() + only.height() / 2 + 1));
}

// A press on one row and the rows expected afterwards. The same list is checked again after the
// release.
struct ToggleCase {
  const char* name;
  const char* id;
  bool onToggle;  // else on the label
  QStringList shown;
};

class CollapsibleTreeToggleTest : public CollapsibleTreeTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(CollapsibleTreeToggleTest, APressTogglesBranchesOnlyAndSelects) {
  show(options(forest()));
  const QString id = QString::fromLatin1(GetParam().id);
  // Both points lie in the same row; what differs is whether the toggle or the label is under the
  // pointer.
  const QPoint at = GetParam().onToggle ? tree_->toggleRect(id).center() : labelOf(id);
  press(at);  // no release: it reacts on the press
  EXPECT_EQ(tree_->shownIds(), GetParam().shown);
  // Selection does not depend on the outcome of the toggle: gamma's disabled one and a plain label
  // press select their row as well.
  EXPECT_EQ(tree_->selectedId(), id);
  release(at);
  // A release that toggled too would undo the press, and the list would be back at its start.
  EXPECT_EQ(tree_->shownIds(), GetParam().shown);
}

// Closing alpha hides a2x and a2y as well, though a2 itself is still open. Opening beta puts b1
// between beta and gamma, and pressing gamma changes no rows because it has nothing to open.
INSTANTIATE_TEST_SUITE_P(
    Presses, CollapsibleTreeToggleTest,
    ::testing::Values(ToggleCase{"an open root closes", "alpha", true, ids({"alpha", "beta", "gamma"})},
                      ToggleCase{"a closed root opens", "beta", true,
                                 ids({"alpha", "a1", "a2", "a2x", "a2y", "beta", "b1", "gamma"})},
                      ToggleCase{"an open child closes", "a2", true, ids({"alpha", "a1", "a2", "beta", "gamma"})},
                      ToggleCase{"a root without children: a disabled toggle", "gamma", true,
                                 ids({"alpha", "a1", "a2", "a2x", "a2y", "beta", "gamma"})},
                      ToggleCase{"a press on the label does not toggle", "alpha", false,
                                 ids({"alpha", "a1", "a2", "a2x", "a2y", "beta", "gamma"})}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(CollapsibleTreeTest, TogglesShowTheStateAndAChildlessRootTheExpandedLookDisabled) {
  show(options(forest()));
  // Fetches the row on each call and returns a copy of the toggle's options, so later checks see
  // the state after a press and not one captured earlier.
  const auto look = [&](const char* id) { return tree_->row(QString::fromLatin1(id))->toggle()->options(); };
  EXPECT_TRUE(look("alpha").expanded);
  EXPECT_TRUE(look("alpha").enabled);
  EXPECT_FALSE(look("beta").expanded);
  // gamma's expanded flag was never set; a root with no children shows the expanded look
  // regardless, and enabled tells it apart from an open branch.
  EXPECT_TRUE(look("gamma").expanded);
  EXPECT_FALSE(look("gamma").enabled);
  // The icon names the action the toggle offers: add while the branch is closed, decrease while it
  // is open.
  EXPECT_EQ(tree_->row(QStringLiteral("beta"))->toggle()->icon()->assetPath(), QStringLiteral("assets/svg/add.svg"));
  press(tree_->toggleRect(QStringLiteral("beta")).center());
  EXPECT_TRUE(look("beta").expanded);
  EXPECT_EQ(tree_->row(QStringLiteral("beta"))->toggle()->icon()->assetPath(),
            QStringLiteral("assets/svg/decrease.svg"));
  EXPECT_EQ(tree_->expansionState(QStringLiteral("beta")), true);
}

TEST_F(CollapsibleTreeTest, NoToggleWhereTheNodeAsksForNone) {
  std::vector<CollapsibleTreeNode> nodes = forest();
  nodes[0].showToggle = false;
  show(options(std::move(nodes)));
  // The row exists but has no toggle widget, so callers have to expect null from toggle() even for
  // a branch with children.
  EXPECT_EQ(tree_->row(QStringLiteral("alpha"))->toggle(), nullptr);
  doubleClick(labelOf(QStringLiteral("alpha")));
  EXPECT_EQ(tree_->shownIds(), ids({"alpha", "beta", "gamma"})) << "a double tap still toggles";
}

// What to do at a row's label, and what must follow in the log and in the shown rows. An empty log
// means that no action of any node may run.
struct PointerCase {
  const char* name;
  const char* id;
  // Gets the fixture as an argument since the lambdas in the table are not members; they can call
  // click(), press() and the others because those are public.
  std::function<void(CollapsibleTreeTest&, QPoint)> act;
  std::vector<QString> log;
  QStringList shown;
};

class CollapsibleTreePointerTest : public CollapsibleTreeTest, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(CollapsibleTreePointerTest, PointerButtonsReachTheNodesActions) {
  show(options(forest()));
  GetParam().act(*this, labelOf(QString::fromLatin1(GetParam().id)));
  EXPECT_EQ(log_, GetParam().log);
  // Checked after the action has ended, so this also covers the case in which the button is
  // released outside the row.
  EXPECT_EQ(tree_->selectedId(), QString::fromLatin1(GetParam().id)) << "every button selects";
  EXPECT_EQ(tree_->shownIds(), GetParam().shown);
}

// What forest() shows before anything is touched. beta starts closed, so b1 is not in the list.
const QStringList kAllOpen = ids({"alpha", "a1", "a2", "a2x", "a2y", "beta", "gamma"});

// A double click on a1 logs one tap, from its first click, and then the double tap; the second
// release adds no further tap. On the branch a2 the tap is logged too, but the toggle takes the
// place of onDoubleTap, so no "double:a2" appears.
INSTANTIATE_TEST_SUITE_P(
    Buttons, CollapsibleTreePointerTest,
    ::testing::Values(
        PointerCase{"a click taps", "a1", [](CollapsibleTreeTest& t, QPoint p) { t.click(p); },
                    {QStringLiteral("tap:a1")}, kAllOpen},
        PointerCase{"a double click on a leaf", "a1", [](CollapsibleTreeTest& t, QPoint p) { t.doubleClick(p); },
                    {QStringLiteral("tap:a1"), QStringLiteral("double:a1")}, kAllOpen},
        PointerCase{"a double click on a branch toggles it instead", "a2",
                    [](CollapsibleTreeTest& t, QPoint p) { t.doubleClick(p); },
                    {QStringLiteral("tap:a2")}, ids({"alpha", "a1", "a2", "beta", "gamma"})},
        PointerCase{"a secondary press, after the selection", "a2x",
                    [](CollapsibleTreeTest& t, QPoint p) { t.press(p, Qt::RightButton); },
                    {QStringLiteral("secondary:a2x@a2x")}, kAllOpen},
        PointerCase{"a middle press only selects", "beta",
                    [](CollapsibleTreeTest& t, QPoint p) { t.click(p, Qt::MiddleButton); }, {}, kAllOpen},
        PointerCase{"released elsewhere is no tap", "a1",
                    [](CollapsibleTreeTest& t, QPoint p) {
                      t.press(p);
                      // Left of x 15, where the row boxes begin, so the point is outside a1. The
                      // event still goes to the pressed widget, as the window system would send
                      // it, and the widget has to notice that the position is no longer its own.
                      t.release(QPoint(2, 2));
                    },
                    {}, kAllOpen}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(CollapsibleTreeTest, ASecondaryPressHandsThePositionInTheTreeAndOnTheScreen) {
  show(options(forest()));
  // Deliberately not a point that is the same in both systems: a1's box starts at x 41, so this is
  // x 111 in the tree but 70 in the row. A position reported relative to the row would fail.
  const QPoint at = tree_->rowBox(QStringLiteral("a1")).topLeft() + QPoint(70, 3);
  press(at, Qt::RightButton);
  ASSERT_TRUE(secondary_);
  EXPECT_EQ(secondary_->id, QStringLiteral("a1"));
  EXPECT_EQ(secondary_->localPosition, QPointF(at));
  EXPECT_EQ(secondary_->globalPosition, QPointF(tree_->mapToGlobal(at)));
}

TEST_F(CollapsibleTreeTest, APressOnATrailingButtonSelectsTheRowAndStillPressesTheButton) {
  int buttonTaps = 0;
  std::vector<CollapsibleTreeNode> nodes = forest();
  // The view is given as a builder, so the button is made by the tree's row and not by the test.
  // The counter is captured by reference and must outlive the button's taps.
  nodes[1].trailing = CollapsibleTreeView([&] {
    return new ButtonWidget({.type = ButtonWidgetType::child,
                             .onTap = [&] { ++buttonTaps; },
                             .child = new TextWidget(TextWidgetOptions{.text = QStringLiteral("edit")})});
  });
  show(options(std::move(nodes)));
  QWidget* button = tree_->row(QStringLiteral("beta"))->trailing();
  ASSERT_NE(button, nullptr);
  // The press lands on the deepest widget, which may be the text inside the button. The row still
  // has to select itself although the button handles the click.
  click(button->mapTo(tree_, button->rect().center()));
  EXPECT_EQ(tree_->selectedId(), QStringLiteral("beta"));
  EXPECT_EQ(buttonTaps, 1);
  EXPECT_TRUE(log_.empty()) << "the button took the tap";
  // The button takes the left click for itself, but a secondary press has to travel on to the row,
  // where the node's action runs after the selection.
  press(button->mapTo(tree_, button->rect().center()), Qt::RightButton);
  EXPECT_EQ(log_, std::vector<QString>{QStringLiteral("secondary:beta@beta")}) << "the button lets secondary presses by";
}

TEST_F(CollapsibleTreeTest, ASelectedRowShowsItsSelectedTitleAndOnlyOneRowIsSelected) {
  std::vector<CollapsibleTreeNode> nodes = forest();
  // The two titles differ in their text, so the text alone tells which one is on show.
  nodes[2].selectedTitle = CollapsibleTreeView(QStringLiteral("gamma!"), TextStyle{.color = KitColorRole::strongText});
  show(options(std::move(nodes)));
  const auto shownText = [&] {
    // The title is looked up on each call, because a selected row may show a different widget from
    // an unselected one. The cast holds as both titles here are plain text.
    return static_cast<TextWidget*>(tree_->row(QStringLiteral("gamma"))->shownTitle())->sourceText();
  };
  EXPECT_EQ(shownText(), QStringLiteral("gamma"));
  click(labelOf(QStringLiteral("gamma")));
  EXPECT_EQ(shownText(), QStringLiteral("gamma!"));
  EXPECT_TRUE(tree_->row(QStringLiteral("gamma"))->shownTitle()->isVisible());
  // Selecting a1 has to take the selection off gamma, which must go back to its normal title.
  click(labelOf(QStringLiteral("a1")));
  EXPECT_EQ(shownText(), QStringLiteral("gamma"));
  EXPECT_FALSE(tree_->row(QStringLiteral("gamma"))->shape().selected);
  EXPECT_TRUE(tree_->row(QStringLiteral("a1"))->shape().selected);
}

TEST_F(CollapsibleTreeTest, ASelectedRowIsTintedAndOutlinedInTheAccent) {
  show(options(forest()));
  const QRect box = tree_->rowBox(QStringLiteral("a1"));
  // Two pixels in from the top right corner: past the outline, so it shows the fill alone.
  const QRgb before = picture().pixel(box.right() - 2, box.top() + 2);
  click(labelOf(QStringLiteral("a1")));
  const QImage image = picture();
  EXPECT_EQ(image.pixel(box.left(), box.center().y()), KitColor(KitColorRole::accent).resolve().rgba());
  // The corner pixel itself has the accent colour, which rules out rounded corners.
  EXPECT_EQ(image.pixel(box.right(), box.top()), KitColor(KitColorRole::accent).resolve().rgba());
  // Unselected, the row paints no background at all, so the tint measured next comes from the
  // selection alone.
  EXPECT_EQ(qAlpha(before), 0);
  // A tenth of full opacity: 255 * 0.1 is 25.5, which rounds to an alpha of 26.
  EXPECT_EQ(qAlpha(image.pixel(box.right() - 2, box.top() + 2)), qRound(255 * 0.1));
}

// --- what survives the owner's new nodes ---------------------------------

TEST_F(CollapsibleTreeTest, ANodeWhoseFlagIsTrueIsExpandedAgainAtTheNextUpdate) {
  show(options(forest()));
  // Closes alpha against its flag, which is true in forest(). The update that follows passes that
  // flag again, and a true flag wins over the user's choice.
  press(tree_->toggleRect(QStringLiteral("alpha")).center());
  EXPECT_EQ(tree_->shownIds(), ids({"alpha", "beta", "gamma"}));
  tree_->setOptions(options(forest()));
  EXPECT_EQ(tree_->shownIds(), kAllOpen);
}

TEST_F(CollapsibleTreeTest, ANodeWhoseFlagIsFalseKeepsWhatTheUserChoseWhileItsIdStays) {
  show(options(forest()));
  press(tree_->toggleRect(QStringLiteral("beta")).center());
  std::vector<CollapsibleTreeNode> moved = forest();
  // Shows that the state goes by id and not by position: beta was at index 1, is now at 0 and
  // stays open, while alpha does not inherit it.
  std::swap(moved[0], moved[1]);  // beta first now
  tree_->setOptions(options(std::move(moved)));
  EXPECT_EQ(tree_->shownIds(), ids({"beta", "b1", "alpha", "a1", "a2", "a2x", "a2y", "gamma"}));

  std::vector<CollapsibleTreeNode> without = forest();
  // Removes beta and with it b1, so both ids are gone from the tree at once.
  without.erase(without.begin() + 1);
  tree_->setOptions(options(std::move(without)));
  EXPECT_EQ(tree_->expansionState(QStringLiteral("beta")), std::nullopt) << "gone ids lose their state";
  EXPECT_EQ(tree_->expansionState(QStringLiteral("b1")), std::nullopt);
  tree_->setOptions(options(forest()));
  // The user had opened beta earlier. False shows that this was forgotten when the id went, rather
  // than kept for its return.
  EXPECT_EQ(tree_->expansionState(QStringLiteral("beta")), false) << "back: from its flag again";
}

TEST_F(CollapsibleTreeTest, TheSelectionStaysWhileItsIdOccursAndClearsWhenItIsGone) {
  show(options(forest()));
  click(labelOf(QStringLiteral("a2x")));
  // This press does two things: it closes a2, which hides the selected a2x, and moves the
  // selection to a2.
  press(tree_->toggleRect(QStringLiteral("a2")).center());
  EXPECT_EQ(tree_->selectedId(), QStringLiteral("a2")) << "the toggle's press selects its row";
  click(labelOf(QStringLiteral("a1")));
  tree_->setOptions(options(forest()));
  EXPECT_EQ(tree_->selectedId(), QStringLiteral("a1"));
  EXPECT_TRUE(tree_->row(QStringLiteral("a1"))->shape().selected) << "the new row shows it";
  // a1 does not occur in these nodes, so the selection has nothing left to refer to. The clearing
  // is final, as the next update shows by bringing a1 back unselected.
  tree_->setOptions(options({leaf(QStringLiteral("gamma"))}));
  EXPECT_EQ(tree_->selectedId(), std::nullopt);
  tree_->setOptions(options(forest()));
  EXPECT_EQ(tree_->selectedId(), std::nullopt) << "it does not come back with the id";
}

TEST_F(CollapsibleTreeTest, APlaceholderFollowsARootsChildrenAndIsIgnoredBelowTheRoots) {
  std::vector<CollapsibleTreeNode> nodes = forest();
  // Three placeholders: under a root with children, under a node below the roots and under a root
  // with no children of its own. The first and the third show up, each after any real children;
  // the second is dropped.
  nodes[0].placeholderChild = std::make_shared<CollapsibleTreeNode>(leaf(QStringLiteral("alpha-none")));
  nodes[0].children[1].placeholderChild = std::make_shared<CollapsibleTreeNode>(leaf(QStringLiteral("a2-none")));
  nodes[2].placeholderChild = std::make_shared<CollapsibleTreeNode>(leaf(QStringLiteral("gamma-none")));
  // A leaf's flag is not set by the helper, and gamma has to be open for its placeholder to show.
  nodes[2].expanded = true;
  show(options(std::move(nodes)));
  EXPECT_EQ(tree_->shownIds(),
            ids({"alpha", "a1", "a2", "a2x", "a2y", "alpha-none", "beta", "gamma", "gamma-none"}));
  // No value rather than false: the ignored placeholder is not even known to the tree as a hidden
  // node.
  EXPECT_EQ(tree_->expansionState(QStringLiteral("a2-none")), std::nullopt);
  EXPECT_TRUE(tree_->row(QStringLiteral("gamma"))->toggle()->options().enabled)
      << "a placeholder is a child: the root toggles";
  const QImage image = picture();
  const QRect a2 = tree_->rowBand(QStringLiteral("a2"));
  // In plain forest() the line at column 47 ends at a2's middle. With alpha-none after it, a2 is a
  // middle child and the line reaches the bottom of its band.
  EXPECT_TRUE(isLine(image, CollapsibleTree::connectorX(1), a2.bottom()))
      << "a2 is no longer the last child of alpha";
}

// An update keeps the row of an id under the same parent and shows the new
// node in it; a gone id's row goes, and so does one that moved elsewhere.
TEST_F(CollapsibleTreeTest, AnUpdateKeepsTheRowsOfIdsThatStayAndShowsTheNewNodesInThem) {
  show(options(forest()));
  // A QPointer holds the same address as long as the row lives and turns null when it is deleted,
  // so the checks below can tell a kept row from a rebuilt one.
  const auto rowOf = [&](const char* id) { return QPointer<CollapsibleTreeRow>(tree_->row(QString::fromLatin1(id))); };
  const QPointer<CollapsibleTreeRow> a1 = rowOf("a1");
  const QPointer<CollapsibleTreeRow> a2y = rowOf("a2y");
  const QPointer<CollapsibleTreeRow> gamma = rowOf("gamma");
  const QPointer<CollapsibleTreeRow> beta = rowOf("beta");
  click(labelOf(QStringLiteral("a1")));

  // a1 renamed and given a child and an icon; a2y moved up to alpha; gamma gone.
  std::vector<CollapsibleTreeNode> nodes = forest();
  // Drops a2y from a2; the next line adds it as alpha's last child. The id stays in the tree but
  // its parent changes, which is enough to get a new row.
  nodes[0].children[1].children.pop_back();
  nodes[0].children.push_back(leaf(QStringLiteral("a2y")));
  nodes[0].children[0].title = QStringLiteral("a1 renamed");
  nodes[0].children[0].icon = IconWidgetOptions{.icon = IconGlyph::language(), .size = 14};
  nodes[0].children[0].children.push_back(leaf(QStringLiteral("a1c")));
  nodes[0].children[0].expanded = true;
  nodes.pop_back();
  CollapsibleTreeOptions update = options(std::move(nodes));
  // Set after options(), which would have overwritten it with a logging action.
  update.nodes[0].children[0].onTap = [&] { log_.push_back(QStringLiteral("new tap:a1")); };
  tree_->setOptions(std::move(update));
  // Widgets released with deleteLater() die only when their deferred delete events are delivered.
  // Sending these here makes the QPointers null before they are checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  testing::pumpEvents(3);

  EXPECT_EQ(tree_->shownIds(), ids({"alpha", "a1", "a1c", "a2", "a2x", "a2y", "beta"}));
  // The same row object, although its title, icon, children and action all changed. Only the id
  // and the parent decide.
  EXPECT_EQ(tree_->row(QStringLiteral("a1")), a1.data());
  EXPECT_EQ(tree_->row(QStringLiteral("beta")), beta.data());
  EXPECT_FALSE(gamma) << "a gone id's row goes";
  EXPECT_FALSE(a2y) << "under another parent it is another row";
  ASSERT_TRUE(a1);
  EXPECT_EQ(static_cast<TextWidget*>(a1->shownTitle())->sourceText(), QStringLiteral("a1 renamed"));
  ASSERT_NE(a1->icon(), nullptr);
  EXPECT_TRUE(a1->icon()->isVisible());
  EXPECT_TRUE(a1->shape().selected) << "the selection stays with the id";
  // The icon was added to an existing row, so the label must have been laid out again and not left
  // at its old place under the icon.
  EXPECT_GT(a1->shownTitle()->x(), a1->icon()->geometry().right()) << "the label made room for the icon";

  // The click before the update has already logged "tap:a1"; without this the check would see two
  // entries.
  log_.clear();
  click(labelOf(QStringLiteral("a1")));
  EXPECT_EQ(log_, std::vector<QString>{QStringLiteral("new tap:a1")}) << "the new node's action";
  ASSERT_NE(a1->toggle(), nullptr) << "a kept row grows a toggle with its first child";
  EXPECT_TRUE(a1->toggle()->isVisible());
  // a1 was given expanded = true, so this closes it and a1c leaves the list.
  click(tree_->toggleRect(QStringLiteral("a1")).center());
  EXPECT_EQ(tree_->shownIds(), ids({"alpha", "a1", "a2", "a2x", "a2y", "beta"}));

  // In forest() a1 is a leaf under alpha again: the row stays once more, but what the former
  // update added to it has to go.
  tree_->setOptions(options(forest()));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(a1);
  EXPECT_EQ(a1->toggle(), nullptr) << "and loses it with its children";
  EXPECT_EQ(a1->icon(), nullptr);
}

// A view of the owner's is built again at an update unless its key is set
// and the same as before.
TEST_F(CollapsibleTreeTest, AKeptRowBuildsTheOwnersViewsAgainUnlessTheirKeyStays) {
  int builds = 0;
  // The key doubles as the shown text, so the text tells which build is on screen. An empty key
  // counts as no key.
  const auto node = [&](const char* id, const QString& key) {
    CollapsibleTreeNode n = leaf(QString::fromLatin1(id));
    n.trailing = CollapsibleTreeView(
        [&builds, key]() -> QWidget* {
          // Counts the calls of the builder, which is how the test tells a reused view from one
          // that was built again.
          ++builds;
          return new TextWidget(TextWidgetOptions{.text = key, .literal = true});
        },
        key);
    return n;
  };
  show(options({node("keyed", QStringLiteral("k1")), node("bare", QString())}));
  EXPECT_EQ(builds, 2);
  const QPointer<QWidget> keyed = tree_->row(QStringLiteral("keyed"))->trailing();
  const QPointer<QWidget> bare = tree_->row(QStringLiteral("bare"))->trailing();

  tree_->setOptions(options({node("keyed", QStringLiteral("k1")), node("bare", QString())}));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // One more than the 2 of the first show: "bare" is built again, while "keyed" has the same key
  // as before and keeps its widget.
  EXPECT_EQ(builds, 3) << "the view without a key only";
  EXPECT_EQ(tree_->row(QStringLiteral("keyed"))->trailing(), keyed.data());
  EXPECT_FALSE(bare);

  tree_->setOptions(options({node("keyed", QStringLiteral("k2")), node("bare", QString())}));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Both are built this time, 3 + 2, because the key of "keyed" changed from k1 to k2.
  EXPECT_EQ(builds, 5);
  EXPECT_FALSE(keyed);
  QWidget* shown = tree_->row(QStringLiteral("keyed"))->trailing();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(static_cast<TextWidget*>(shown)->sourceText(), QStringLiteral("k2"));
  EXPECT_TRUE(shown->isVisible());
  // A rectangle's right() is its last column and the row's own last column is width - 1, so width
  // - 2 leaves one column free at the end.
  EXPECT_EQ(shown->geometry().right(), tree_->row(QStringLiteral("keyed"))->width() - 2) << "placed at the row's end";
}

// A kept view of the owner's that grows makes its row and the rows below it
// move, though the tree measured them before.
TEST_F(CollapsibleTreeTest, AKeptViewThatGrowsIsMeasuredAgain) {
  QPointer<TextWidget> note;
  // Called twice. The key is the same both times, so the second set of nodes keeps the first
  // widget and note still points at what is shown.
  const auto nodes = [&] {
    CollapsibleTreeNode grows = leaf(QStringLiteral("grows"));
    grows.trailing = CollapsibleTreeView(
        [&]() -> QWidget* {
          note = new TextWidget(TextWidgetOptions{.text = QStringLiteral("x"), .literal = true});
          return note.data();
        },
        QStringLiteral("note"));
    return options({std::move(grows), leaf(QStringLiteral("below"))});
  };
  show(nodes());
  // Makes the row a kept one with its view carried over, the situation in which a height measured
  // earlier might be used again.
  tree_->setOptions(nodes());
  fit();
  const int before = tree_->rowBand(QStringLiteral("grows")).height();
  ASSERT_TRUE(note);
  // Changes the widget directly, without setOptions(), so the tree has to learn of the new size
  // from the view itself.
  note->setSourceText(QStringLiteral("x\ny\nz"));
  testing::pumpEvents(3);
  fit();
  EXPECT_GT(tree_->rowBand(QStringLiteral("grows")).height(), before);
  EXPECT_GT(tree_->rowBand(QStringLiteral("below")).top(), tree_->rowBand(QStringLiteral("grows")).bottom());
  // The total height must follow too, or "below" would be pushed out of the tree.
  EXPECT_EQ(tree_->height(), tree_->rowBand(QStringLiteral("below")).bottom() + 1);
}

TEST_F(CollapsibleTreeTest, ARowWrapperGetsTheRowAndItsResultIsPlaced) {
  QPointer<QWidget> wrapper;
  std::vector<CollapsibleTreeNode> nodes = forest();
  nodes[1].rowWrapper = [&](QWidget* row) {
    wrapper = new QWidget();
    auto* layout = new QVBoxLayout(wrapper);
    // Without margins the row fills the wrapper, so the wrapper covers exactly the box that an
    // unwrapped row would get.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(row);
    return wrapper.data();
  };
  show(options(std::move(nodes)));
  ASSERT_TRUE(wrapper);
  // The wrapper was created without a parent. The tree adopts it and places it where the row would
  // be, while the row becomes the wrapper's child.
  EXPECT_EQ(wrapper->parentWidget(), tree_);
  EXPECT_EQ(wrapper->geometry(), tree_->rowBox(QStringLiteral("beta")));
  // The click has to pass through the extra level of nesting and still reach the row's action.
  click(labelOf(QStringLiteral("beta")));
  EXPECT_EQ(log_, std::vector<QString>{QStringLiteral("tap:beta")});
  tree_->setOptions(options(forest()));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(wrapper) << "the old row goes with its wrapper";
}

// The owner hands new nodes from inside the tree's own calls: the row that
// runs them goes only after they return.
TEST_F(CollapsibleTreeTest, TheOwnerMayRebuildTheTreeFromInsideItsActions) {
  show(options(forest()));
  // Replaces all the nodes while the secondary press is still being handled, so the handler's own
  // node goes during its call.
  onSecondary_ = [&] { tree_->setOptions(options(forest())); };
  // Leaves only, one from each level, so the double click runs the node's action and does not
  // toggle.
  for (const char* id : {"a1", "a2x", "gamma"}) {
    click(labelOf(QString::fromLatin1(id)), Qt::RightButton);
    doubleClick(labelOf(QString::fromLatin1(id)));
  }
  std::vector<CollapsibleTreeNode> nodes = forest();
  nodes[0].children[0].onTap = [&] { tree_->setOptions(options({leaf(QStringLiteral("a1"))})); };
  // Built by hand, because options() would replace the onTap set in the line above.
  tree_->setOptions({.nodes = std::move(nodes), .rootSpacing = 8});
  click(labelOf(QStringLiteral("a1")));
  testing::pumpEvents(3);
  EXPECT_EQ(tree_->shownIds(), ids({"a1"}));
  // a1 has moved from under alpha to the roots, yet its id still occurs in the new nodes, so the
  // selection holds.
  EXPECT_EQ(tree_->selectedId(), QStringLiteral("a1"));
}

TEST_F(CollapsibleTreeTest, RowsOfACollapsedBranchAreLetGoAndComeBackWhenItOpens) {
  show(options(forest()));
  const auto liveRows = [&] {
    // Rows waiting for deletion are still children of the tree, so they have to go before the
    // count means anything.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return tree_->findChildren<CollapsibleTreeRow*>().size();
  };
  EXPECT_EQ(liveRows(), 7);
  click(tree_->toggleRect(QStringLiteral("alpha")).center());
  // Four rows leave with alpha's subtree (a1, a2, a2x and a2y), which leaves the three roots.
  EXPECT_EQ(liveRows(), 3);
  click(tree_->toggleRect(QStringLiteral("alpha")).center());
  // a2's open state outlived its row: a2x and a2y are back without a2 being opened again.
  EXPECT_EQ(liveRows(), 7);
  EXPECT_EQ(tree_->shownIds(), kAllOpen);
}

// --- bad input -------------------------------------------------------------

struct BadInputCase {
  const char* name;
  // A function, so the options are made when the case runs and not when the table is filled.
  std::function<CollapsibleTreeOptions()> build;
  std::function<void(CollapsibleTreeTest&, CollapsibleTree&)> check;
};

class CollapsibleTreeBadInputTest : public CollapsibleTreeTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(CollapsibleTreeBadInputTest, GivesAClearState) {
  show(GetParam().build());
  GetParam().check(*this, *tree_);
  // An empty tree has no size and so nothing to render. For the others, painting just has to get
  // through.
  if (!tree_->size().isEmpty()) (void)picture();
  // Clicks close to the top left, wherever that falls in the case at hand. Nothing is expected of
  // them except that the tree copes, even when no row is there and the tree gets the events
  // itself.
  click(QPoint(40, 10));
  click(QPoint(40, 10), Qt::RightButton);
}

CollapsibleTreeOptions chain(int depth) {
  // Works from the bottom up, wrapping the chain in one more parent per step. For a depth of 3 it
  // starts with n2, then wraps it in n1 and n0. The depth must be at least 1.
  CollapsibleTreeNode deepest = leaf(QStringLiteral("n%1").arg(depth - 1));
  for (int i = depth - 2; i >= 0; --i) deepest = branch(QStringLiteral("n%1").arg(i), {std::move(deepest)}, true);
  CollapsibleTreeOptions options;
  options.nodes.push_back(std::move(deepest));
  return options;
}

int rowHeight(CollapsibleTree& tree, const char* id) { return tree.rowBand(QString::fromLatin1(id)).height(); }

// Has no spaces, so there is no word gap to break at when it runs out of room.
const QString kOverLong = QStringLiteral("network_unavailable_retry_later");

INSTANTIATE_TEST_SUITE_P(
    Rows, CollapsibleTreeBadInputTest,
    ::testing::Values(
        BadInputCase{"an empty tree takes no space", [] { return CollapsibleTreeOptions{}; },
                     [](CollapsibleTreeTest&, CollapsibleTree& tree) {
                       EXPECT_TRUE(tree.shownIds().isEmpty());
                       EXPECT_EQ(tree.sizeHint(), QSize(0, 0));
                       EXPECT_EQ(tree.resizeGetHeight(300), 0);
                       EXPECT_EQ(tree.selectedId(), std::nullopt);
                     }},
        BadInputCase{"200 levels", [] { return chain(200); },
                     [](CollapsibleTreeTest&, CollapsibleTree& tree) {
                       EXPECT_EQ(tree.shownIds().size(), 200);
                       EXPECT_EQ(tree.rowBox(QStringLiteral("n199")).left(), 15 + 26 * 199);
                       // At this depth the box starts at 15 + 26 * 199 = 5189, far beyond the
                       // tree's width of 360, and the usual formula would give 339 - 5189 = -4850.
                       // The width stops at 22 and never goes negative.
                       EXPECT_EQ(tree.rowBox(QStringLiteral("n199")).width(), 22) << "narrowed to the toggle column";
                       EXPECT_GT(tree.sizeHint().width(), 15 + 26 * 199);
                     }},
        BadInputCase{"duplicate ids share a state and are selected together",
                     [] {
                       return CollapsibleTreeOptions{
                           .nodes = {branch(QStringLiteral("dup"), {leaf(QStringLiteral("x"))}, false),
                                     branch(QStringLiteral("dup"), {leaf(QStringLiteral("y"))}, false)}};
                     },
                     [](CollapsibleTreeTest& t, CollapsibleTree& tree) {
                       // One press opens both branches, since the state is stored per id and the
                       // two share one.
                       t.press(tree.toggleRect(QStringLiteral("dup")).center());
                       EXPECT_EQ(tree.shownIds(), ids({"dup", "x", "dup", "y"}));
                       int selected = 0;
                       // The rows are walked one by one because a lookup by id cannot address the
                       // two separately. Rows that are not visible are left out of the count.
                       for (auto* row : tree.findChildren<CollapsibleTreeRow*>()) {
                         selected += row->isVisible() && row->shape().selected ? 1 : 0;
                       }
                       EXPECT_EQ(selected, 2);
                     }},
        BadInputCase{"a duplicate id below itself closes with it",
                     [] {
                       return CollapsibleTreeOptions{.nodes = {branch(
                           QStringLiteral("dup"), {branch(QStringLiteral("dup"), {leaf(QStringLiteral("z"))}, true)},
                           true)}};
                     },
                     [](CollapsibleTreeTest& t, CollapsibleTree& tree) {
                       CollapsibleTreeRow* inner = nullptr;
                       for (auto* row : tree.findChildren<CollapsibleTreeRow*>()) {
                         // Both rows have the same id, so the inner one is picked by not being a
                         // root.
                         if (!row->shape().isRoot && row->id() == QStringLiteral("dup")) inner = row;
                       }
                       ASSERT_NE(inner, nullptr);
                       t.click(inner->toggle()->mapTo(&tree, inner->toggle()->rect().center()));
                       // Closing the inner one closes the id, and with it the outer row above,
                       // which hides the inner row itself.
                       EXPECT_EQ(tree.shownIds(), ids({"dup"}));
                       t.doubleClick(tree.rowBox(QStringLiteral("dup")).center());
                       // A toggle applied once per row with that id would cancel itself out and
                       // leave the tree closed.
                       EXPECT_EQ(tree.shownIds(), ids({"dup", "dup", "z"})) << "a double tap is one toggle";
                     }},
        BadInputCase{"an over-long label ends in an ellipsis on one line",
                     [] {
                       return CollapsibleTreeOptions{.nodes = {leaf(QStringLiteral("short")),
                                                               {.id = QStringLiteral("long"), .title = kOverLong}}};
                     },
                     [](CollapsibleTreeTest&, CollapsibleTree& tree) {
                       // At depth 0 this leaves a box of 160 - 15 - 6 - 15 = 124 pixels, too
                       // narrow for the long title.
                       tree.resizeToWidth(160);
                       // Equal heights show that the label was cut and did not wrap to a second
                       // line.
                       EXPECT_EQ(rowHeight(tree, "long"), rowHeight(tree, "short"));
                       const QStringList lines =
                           static_cast<TextWidget*>(tree.row(QStringLiteral("long"))->shownTitle())->shownLines();
                       ASSERT_EQ(lines.size(), 1);
                       EXPECT_TRUE(lines[0].endsWith(QChar(0x2026)));
                     }},
        BadInputCase{"a missing icon keeps its box",
                     [] {
                       // The two nodes have the same icon size and differ in id, title and path,
                       // so a shifted label can only come from the failed load.
                       const auto withIcon = [](const char* id, const char* path) {
                         CollapsibleTreeNode n = leaf(QString::fromLatin1(id));
                         n.icon = IconWidgetOptions{.type = IconWidgetType::svg,
                                                    .assetPath = QString::fromLatin1(path), .size = 14};
                         return n;
                       };
                       return CollapsibleTreeOptions{
                           .nodes = {withIcon("drawn", "assets/svg/search.svg"),
                                     withIcon("missing", "assets/svg/missing.svg")}};
                     },
                     [](CollapsibleTreeTest&, CollapsibleTree& tree) {
                       // Gives the loading time to finish or fail before the state is read.
                       testing::pumpEvents(5);
                       EXPECT_FALSE(tree.row(QStringLiteral("missing"))->icon()->isLoaded());
                       EXPECT_EQ(tree.row(QStringLiteral("missing"))->shownTitle()->x(),
                                 tree.row(QStringLiteral("drawn"))->shownTitle()->x());
                     }},
        BadInputCase{"a NaN root spacing is none",
                     [] {
                       return CollapsibleTreeOptions{.nodes = {leaf(QStringLiteral("a")), leaf(QStringLiteral("b"))},
                                                     .rootSpacing = std::numeric_limits<double>::quiet_NaN()};
                     },
                     [](CollapsibleTreeTest&, CollapsibleTree& tree) {
                       // The band of b starts on the row right after a's last one, so NaN has been
                       // taken as 0 and not carried into the positions.
                       EXPECT_EQ(tree.rowBand(QStringLiteral("b")).top(), tree.rowBand(QStringLiteral("a")).bottom() + 1);
                     }},
        BadInputCase{"a negative root spacing is none",
                     [] {
                       return CollapsibleTreeOptions{.nodes = {leaf(QStringLiteral("a")), leaf(QStringLiteral("b"))},
                                                     .rootSpacing = -30};
                     },
                     [](CollapsibleTreeTest&, CollapsibleTree& tree) {
                       EXPECT_EQ(tree.rowBand(QStringLiteral("b")).top(), tree.rowBand(QStringLiteral("a")).bottom() + 1);
                     }},
        BadInputCase{"an infinite root spacing is the longest extent",
                     [] {
                       return CollapsibleTreeOptions{.nodes = {leaf(QStringLiteral("a")), leaf(QStringLiteral("b"))},
                                                     .rootSpacing = std::numeric_limits<double>::infinity()};
                     },
                     [](CollapsibleTreeTest&, CollapsibleTree& tree) {
                       // The gap is limited to kMaxKitExtent, which keeps the sum of positions
                       // within integer range where infinity could not be converted.
                       EXPECT_EQ(tree.rowBand(QStringLiteral("b")).top() - tree.rowBand(QStringLiteral("a")).bottom() - 1,
                                 static_cast<int>(kMaxKitExtent));
                     }},
        BadInputCase{"a view builder that builds nothing",
                     [] {
                       return CollapsibleTreeOptions{
                           .nodes = {{.id = QStringLiteral("bare"),
                                      .title = CollapsibleTreeView([]() -> QWidget* { return nullptr; }),
                                      .trailing = CollapsibleTreeView([]() -> QWidget* { return nullptr; })}}};
                     },
                     [](CollapsibleTreeTest&, CollapsibleTree& tree) {
                       // A builder may return null; the row then stands without a title, and
                       // shownTitle() has to be checked by whoever uses it.
                       EXPECT_EQ(tree.row(QStringLiteral("bare"))->shownTitle(), nullptr);
                       // With no title or trailing view to set the height, the 12 pixel toggle
                       // does, plus one pixel of outline above and one below.
                       EXPECT_EQ(tree.rowBox(QStringLiteral("bare")).height(), 14) << "the toggle's box and the outline";
                     }}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace kw

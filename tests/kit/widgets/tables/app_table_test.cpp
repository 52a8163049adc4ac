/*
 * Checks a table widget in three stages: the sort order, the column widths, then whole tables in a
 * window, driven by mouse, wheel and paint events. A table is fed through setOptions, and the
 * tests push new options to see what it keeps (selection, user widths, sort, cells) and what it
 * makes again. Cells come from a column's builder either as ordinary widgets or as painted cells,
 * whose hidden widgets the table's body draws; some tests compare pictures of the two. Counts of
 * built cells, made rows and paints show that work is done only where something changed.
 */
#include "kit/widgets/tables/app_table.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "kit/style/app_table_style.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/loaders/loading_bar.h"
#include "kit/widgets/tables/app_table_painted_cell.h"
#include "kit/widgets/tables/app_table_sort.h"
#include "support/scoped_locale.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace kw {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Value row(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }

// Rows 0 .. count-1 with "n" their index and "name" a text of it.
ValueList numbered(int count) {
  ValueList rows;
  for (int i = 0; i < count; ++i) rows.push_back(row({{"n", i}, {"name", QStringLiteral("row %1").arg(i)}}));
  return rows;
}

// The list is taken by value, so sorting it leaves the caller's alone. Comparing it with 0 ..
// count-1 shows a row that is missing, doubled or out of range: {0, 0, 2} sorts to itself and is
// not {0, 1, 2}.
bool isPermutation(std::vector<int> order, int count) {
  std::sort(order.begin(), order.end());
  std::vector<int> all(static_cast<size_t>(count));
  std::iota(all.begin(), all.end(), 0);
  return order == all;
}

// Only the sign of a compare result has a meaning. Reducing it to -1, 0 or 1 also makes it
// possible to negate it, which INT_MIN does not allow.
int sign(int v) { return (v > 0) - (v < 0); }

// A cell's look, drawn from the painter's starting state (its pen and font)
// and spilling past the cell's box on every side.
void paintSwatch(QPainter& p, QSize size, int n) {
  // For a 60 x 14 cell this fills 76 x 30 from (-8, -8), so a body that fails to clip a painted
  // cell shows colour outside it.
  p.fillRect(QRect(-8, -8, size.width() + 16, size.height() + 16), QColor(40 + n * 20, 90, 160));
  p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QString::number(n));
}

// The yardstick for painted cells: an ordinary widget with the same drawing, whose own painter Qt
// clips to its rectangle. Its 14 pixels are fewer than the 20 of the rows it stands in, so the
// column's alignment shows in the picture as well.
class SwatchWidget : public QWidget {
 public:
  explicit SwatchWidget(int n, int width = 60) : n_(n), width_(width) {}
  QSize sizeHint() const override { return {width_, 14}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintSwatch(p, size(), n_);
  }
  int n_;
  int width_;
};

class PaintedSwatch : public SwatchWidget, public AppTablePaintedCell {
 public:
  using SwatchWidget::SwatchWidget;
  // Draws through the same function as paintEvent, so a difference between the two pictures comes
  // from how the table's body prepares the painter and not from the cell.
  void paintCell(QPainter& p) const override { paintSwatch(p, size(), n_); }
};

// A painted cell with a hand over it that notes the presses sent to it, by
// its n; the table shows the hand and sends the presses only when it takes
// the pointer.
class PressedSwatch : public SwatchWidget, public AppTablePaintedCell {
 public:
  // The cell keeps a reference to the test's list, so the list has to be there for as long as
  // presses can arrive.
  PressedSwatch(int n, Input input, std::vector<int>& pressed)
      : SwatchWidget(n), AppTablePaintedCell(Pixels::paintedEachTime, input), pressed_(pressed) {
    // The table keeps this widget hidden, so it never lies under the pointer itself; the cursor
    // can only show if the table takes it over.
    setCursor(Qt::PointingHandCursor);
  }
  void paintCell(QPainter& p) const override { paintSwatch(p, size(), n_); }

 protected:
  void mousePressEvent(QMouseEvent*) override { pressed_.push_back(n_); }

 private:
  std::vector<int>& pressed_;
};

// A painted cell that blends over the row's ground (antialiased text and a
// translucent shape) and counts how often it is drawn afresh.
class BlendedSwatch : public QWidget, public AppTablePaintedCell {
 public:
  BlendedSwatch(int n, Pixels pixels, int& drawn) : AppTablePaintedCell(pixels), n_(n), drawn_(drawn) {}
  QSize sizeHint() const override { return {70, 16}; }
  // Sets n before it calls lookChanged, and calls it only for a new n. Calling it for the same n
  // would drop pixels that are still right, and missing it for a new one would leave the old
  // picture in use.
  void setN(int n) {
    if (n == n_) return;
    n_ = n;
    lookChanged();
  }
  // The count sits outside the cell and goes up through a reference, which a const method may do.
  // Nothing here clears the ground first, so the result depends on what the row has painted below,
  // and kept pixels are only right over that same ground.
  void paintCell(QPainter& p) const override {
    ++drawn_;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 120, 40, 90 + n_ * 10));
    p.drawEllipse(QRectF(1.5, 1.5, 20 + n_, height() - 3));
    p.setPen(QColor(230, 230, 230));
    p.drawText(QRect(QPoint(0, 0), size()), Qt::AlignCenter, QStringLiteral("%1.25 USDT").arg(n_ * 1111));
  }

 private:
  int n_;
  int& drawn_;
};

// ---- sorting -------------------------------------------------------------

// Any two values, both ways, and any three in a row: the default order is
// antisymmetric and transitive, which std::sort and the merge need.
TEST(AppTableSortTest, TheDefaultCompareIsATotalOrderForMixedNumbersNaNTextsAndAbsentValues) {
  // The mix holds the awkward neighbours: a number beside its own text, an empty text beside an
  // absent value, both infinities, NaN, and an integer that a double cannot hold exactly.
  const std::vector<Value> values = {Value(),
                                     9,
                                     10,
                                     9.5,
                                     -kInf,
                                     kInf,
                                     kNaN,
                                     QStringLiteral("9"),
                                     QStringLiteral("10"),
                                     QStringLiteral("abc"),
                                     QStringLiteral(""),
                                     true,
                                     Value(ValueList{1, 2}),
                                     std::numeric_limits<qint64>::max()};
  for (const Value& a : values) {
    EXPECT_EQ(AppTableSort::defaultCompare(a, a), 0) << a.debugString().toStdString();
    for (const Value& b : values) {
      const int ab = sign(AppTableSort::defaultCompare(a, b));
      EXPECT_EQ(ab, -sign(AppTableSort::defaultCompare(b, a)))
          << a.debugString().toStdString() << " vs " << b.debugString().toStdString();
      for (const Value& c : values) {
        // Asks for a <= c only where a <= b and b <= c hold. An order in which NaN ties with each
        // number would fail here: 10 <= NaN and NaN <= 9 would hold, yet 10 <= 9 does not.
        if (ab <= 0 && sign(AppTableSort::defaultCompare(b, c)) <= 0) {
          EXPECT_LE(AppTableSort::defaultCompare(a, c), 0)
              << a.debugString().toStdString() << " <= " << b.debugString().toStdString()
              << " <= " << c.debugString().toStdString();
        }
      }
    }
  }
}

TEST(AppTableSortTest, RowsSortByTheirValuesUnderTheKeyStablyInBothDirections) {
  // order() gives the indexes of the rows in sorted order: {10, 9, 9.5} gives {1, 2, 0}.
  // Descending is not the ascending list read backwards: for 1, 0, 1, 0, 1 that would give {4, 2,
  // 0, 3, 1}, while tied rows have to stay in their given order, {0, 2, 4, 1, 3}. Absent values do
  // change ends with the direction.
  const struct {
    const char* name;
    std::vector<Value> values;
    bool ascending;
    std::vector<int> order;
  } cases[] = {
      {"numbers numerically", {10, 9, 9.5}, true, {1, 2, 0}},
      {"numeric texts as text", {QStringLiteral("9"), QStringLiteral("10")}, true, {1, 0}},
      {"absent last ascending", {Value(), 2, 1}, true, {2, 1, 0}},
      {"absent first descending", {2, Value(), 1}, false, {1, 0, 2}},
      {"NaN after every number", {kNaN, kInf, -kInf, 0}, true, {2, 3, 1, 0}},
      {"numbers before texts", {QStringLiteral("a"), 5, QStringLiteral("1"), kNaN}, true, {1, 3, 2, 0}},
      {"ties keep their order ascending", {1, 0, 1, 0, 1}, true, {1, 3, 0, 2, 4}},
      {"ties keep their order descending", {1, 0, 1, 0, 1}, false, {0, 2, 4, 1, 3}},
      {"empty", {}, true, {}},
  };
  for (const auto& c : cases) {
    ValueList rows;
    for (const Value& v : c.values) rows.push_back(row({{"k", v}}));
    EXPECT_EQ(AppTableSort::order(rows, QStringLiteral("k"), {}, c.ascending), c.order) << c.name;
  }
}

// Comparators that are no order at all still give every row exactly once.
TEST(AppTableSortTest, AnInconsistentComparatorStaysInBoundsAndLosesNoRow) {
  // std::sort has undefined behaviour with a comparator that is no strict weak order, and may run
  // past the ends of its range. These answer in ways no order can: the same sign for both (a, b)
  // and (b, a), the extreme ints, a cycle, or a new guess each time.
  const struct {
    const char* name;
    AppTableComparator comparator;
  } cases[] = {
      {"always before", [](const Value&, const Value&) { return 1; }},
      {"always after", [](const Value&, const Value&) { return -1; }},
      {"extremes", [](const Value& a, const Value&) { return a.toInt() % 2 ? INT_MIN : INT_MAX; }},
      {"cyclic", [](const Value& a, const Value& b) { return int((a.toInt() - b.toInt() + 3) % 3) - 1; }},
      {"random", [](const Value&, const Value&) { return std::rand() % 3 - 1; }},
  };
  for (const int count : {2, 17, 1000}) {
    ValueList rows;
    // 7919 is prime and shares no factor with the counts, so the values are 0 .. count-1, each
    // once. For 17 they begin 0, 14, 11.
    for (int i = 0; i < count; ++i) rows.push_back(row({{"k", i * 7919 % count}}));
    for (const auto& c : cases) {
      for (const bool ascending : {true, false}) {
        EXPECT_TRUE(isPermutation(AppTableSort::order(rows, QStringLiteral("k"), c.comparator, ascending), count))
            << c.name << " over " << count;
      }
    }
  }
}

// ---- column widths --------------------------------------------------------

TEST(AppTableWidthsTest, BaseWidthsFillTheTableInProportionAndNeverShrink) {
  const auto columns = [](std::vector<std::pair<double, double>> widthAndMin) {
    std::vector<AppTableColumn> out;
    for (auto [w, m] : widthAndMin) out.push_back({.key = QString::number(out.size()), .width = w, .minWidth = m});
    return out;
  };
  // A column's base is the largest of its width, its minimum and its title. If the bases add up to
  // less than the table, they grow by one factor: 60 raised to 76 plus 100 is 176, and 352 / 176 =
  // 2 gives 152 and 200. If they add up to more, they stay and the table scrolls. A NaN or
  // negative width counts as 0, and an infinite one is cut to kMaxKitExtent.
  const struct {
    const char* name;
    std::vector<AppTableColumn> columns;
    double available;
    // User widths are taken without fill or titles, but only if there is one for each column; a
    // list of another length is dropped as a whole.
    std::optional<std::vector<double>> user;
    std::vector<double> widths;
    // Unlike short user widths, a short list of titles is used as far as it goes: {76} still
    // widens the first column and leaves the second at its 100.
    std::vector<double> titles{};
  } cases[] = {
      {"fill", columns({{100, 48}, {100, 48}}), 400, {}, {200, 200}},
      {"scroll", columns({{100, 48}, {100, 48}}), 150, {}, {100, 100}},
      {"in proportion", columns({{100, 48}, {300, 48}}), 800, {}, {200, 600}},
      {"min over width", columns({{20, 48}, {100, 120}}), 100, {}, {48, 120}},
      {"bad widths", columns({{kNaN, kNaN}, {-5, 10}, {kInf, 0}}), 100, {}, {0, 10, kMaxKitExtent}},
      {"nothing to scale", columns({{0, 0}, {0, 0}}), 300, {}, {0, 0}},
      {"user widths as they are", columns({{100, 48}, {100, 48}}), 400, std::vector<double>{60, 70}, {60, 70}},
      {"user widths of another count", columns({{100, 48}, {100, 48}}), 400, std::vector<double>{60}, {200, 200}},
      {"no columns", {}, 400, {}, {}},
      // A title wider than its column widens it before the fill; a user's
      // widths stay theirs.
      {"title over width", columns({{60, 48}, {100, 48}}), 0, {}, {76, 100}, {76, 40}},
      {"title then fill", columns({{60, 48}, {100, 48}}), 352, {}, {152, 200}, {76, 40}},
      {"title and user widths", columns({{60, 48}, {100, 48}}), 0, std::vector<double>{50, 50}, {50, 50}, {76, 40}},
      {"titles of another count", columns({{60, 48}, {100, 48}}), 0, {}, {76, 100}, {76}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AppTable::resolveColumnWidths(c.columns, c.available, c.user, c.titles), c.widths) << c.name;
}

// Each header says its whole title in both languages: a column the layout
// made too narrow for its title is widened to it.
TEST(AppTableWidthsTest, EachTitleFitsItsColumnInBothLanguages) {
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    // The table is made and dropped within the language's scope, so each title is measured in the
    // language it is shown in.
    test::ScopedLocale language(locale);
    AppTable table({.columns = {{.title = QStringLiteral("direction"), .key = QStringLiteral("side"), .width = 20},
                                {.title = QStringLiteral("estimated_liquidation_price"),
                                 .key = QStringLiteral("closePrice"),
                                 .width = 20,
                                 .sortable = true}}});
    table.resize(60, 200);
    table.show();
    const QFontMetricsF metrics(kitFont(st::table.headerTextSize, 400));
    for (size_t c = 0; c < table.options().columns.size(); ++c) {
      const AppTableColumn& column = table.options().columns[c];
      // The text's room is the column less its padding and, where it can be sorted, less the icon
      // and its gap. Comparing the bare column width would pass a title that is cut.
      const double iconSpace = column.sortable ? st::table.sortIconGap + st::table.sortIconSize : 0;
      const double box = table.columnWidths()[c] - column.padding.left() - column.padding.right() - iconSpace;
      EXPECT_GE(box, metrics.horizontalAdvance(kw::tr(column.title))) << column.title.toStdString();
    }
  }
}

// A narrow table's columns are as wide as their titles need: the titles it
// is handed last, in the language shown.
TEST(AppTableWidthsTest, ColumnsFollowANewTitleAndALanguageSwitch) {
  test::ScopedLocale language(kLocaleEnUs);
  const auto columns = [](const char* second) {
    return std::vector<AppTableColumn>{
        {.title = QStringLiteral("direction"), .key = QStringLiteral("side"), .width = 20},
        {.title = QString::fromLatin1(second), .key = QStringLiteral("price"), .width = 20, .sortable = true}};
  };
  AppTable table({.columns = columns("estimated_liquidation_price")});
  table.resize(60, 200);
  table.show();
  const auto expectTitlesFit = [&](const char* when) {
    SCOPED_TRACE(when);
    for (size_t c = 0; c < table.options().columns.size(); ++c) {
      const AppTableColumn& column = table.options().columns[c];
      // At 60 pixels the table is narrower than two columns at their minimum of 48, so nothing is
      // stretched and each width is exactly the larger of minimum and title. A lower bound alone
      // would not notice a column left too wide after a shorter title.
      EXPECT_EQ(table.columnWidths()[c], std::max(column.minWidth, AppTable::titleWidth(column)));
    }
  };
  expectTitlesFit("first shown");
  AppTableOptions next = table.options();
  next.columns = columns("average_open_price");
  table.setOptions(std::move(next));
  expectTitlesFit("another title");
  // No options are pushed here, so the table has to measure its titles again on the language
  // change by itself.
  Translations::instance().setLocale(kLocaleZhCn);
  expectTitlesFit("in Chinese");
  Translations::instance().setLocale(kLocaleEnUs);
  expectTitlesFit("in English again");
}

// ---- the table in a window -------------------------------------------------

// A table in a shown window, as the bottom panel holds it, with what the
// owner was told.
class AppTableTest : public ::testing::Test {
 protected:
  void SetUp() override { Translation::ensureRegistered(); }

  AppTable* shown(AppTableOptions options, QSize size = {400, 200}) {
    // Replaces whatever handler the options carried, so the taps of a table made here end in
    // taps_. table_ is read when the tap arrives and is then the table made last.
    options.onRowSecondaryTapDown = [this](QWidget* context, const Value& r, const AppTableTap& tap) {
      EXPECT_EQ(context, table_);
      taps_.push_back({r, tap});
    };
    // The window owns the table. A test may make several: the earlier ones stay in the window, and
    // table_ moves on to the newest.
    table_ = new AppTable(std::move(options), &window_);
    table_->resize(size);
    window_.resize(size);
    window_.show();
    testing::pumpEvents(3);
    return table_;
  }
  // A name column and a swatch column of a row's n, its swatches painted
  // cells or widgets as wide as widthOf(n), shown in the window (a second
  // table joins a window already shown: it shows only when told).
  AppTable* swatchTable(
      bool painted, QSize size, std::function<int(int)> widthOf = [](int) { return 60; }) {
    // Right-aligned and shorter than the row, so a painted cell also has to be drawn at the spot
    // the alignment gives it. The builder returns a widget with no parent and leaves placing it to
    // the table.
    AppTableColumn swatch{.key = QStringLiteral("n"),
                          .width = 100,
                          .alignment = Qt::AlignRight | Qt::AlignVCenter,
                          .cellBuilder = [painted, widthOf](QWidget*, const Value&, const Value& v) -> QWidget* {
                            if (painted) return new PaintedSwatch(v.toInt(), widthOf(v.toInt()));
                            return new SwatchWidget(v.toInt(), widthOf(v.toInt()));
                          }};
    AppTable* made = shown({.columns = {twoColumns()[0], swatch}, .rows = numbered(8), .rowHeight = 20}, size);
    made->show();
    testing::pumpEvents(3);
    return made;
  }
  static std::vector<AppTableColumn> twoColumns(bool sortable = true) {
    return {{.title = QStringLiteral("symbol"), .key = QStringLiteral("name"), .width = 100, .sortable = sortable},
            {.title = QStringLiteral("price"), .key = QStringLiteral("n"), .width = 100, .sortable = sortable}};
  }
  // The centre of a column's title.
  QPoint titleOf(int column) const {
    // 16 pixels in is past the padding, where a press sorts nothing, and clear of the resize
    // handle at the right edge. The rectangle already follows the sideways scroll.
    const QRectF cell = table_->headerCellRect(column);
    return QPoint(int(cell.left()) + 16, int(cell.center().y()));
  }
  // A point of a display row within the body.
  QPoint rowPoint(int displayRow) const {
    // rowRect is in the table's coordinates and the mouse events need the body's, so the body's
    // top is taken off.
    return {40, int(table_->rowRect(displayRow).center().y()) - table_->bodyRect().top()};
  }
  // A drag of dx from the handle's centre; the handle moves with its column,
  // so each step is aimed at a screen position.
  void drag(QWidget* handle, int dx) {
    const QPoint start = handle->mapToGlobal(handle->rect().center());
    // Worked out afresh for each event: once the first move has shifted the handle by dx / 2, the
    // same point of the screen is another point inside the handle, and a fixed local point would
    // add the shift twice.
    const auto at = [&](int step) { return start + QPoint(step, 0) - handle->mapToGlobal(QPoint(0, 0)); };
    QTest::mousePress(handle, Qt::LeftButton, {}, at(0));
    QTest::mouseMove(handle, at(dx / 2));
    QTest::mouseMove(handle, at(dx));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at(dx));
  }

  test::ScopedLocale locale_{kLocaleEnUs};
  ScopedManualTime time_;
  QWidget window_;
  AppTable* table_ = nullptr;
  struct Tap {
    Value row;
    AppTableTap tap;
  };
  std::vector<Tap> taps_;
};

TEST_F(AppTableTest, HeaderTapsSortAscendingDescendingAscendingAndOtherColumnsStartAscending) {
  ValueList rows = {row({{"n", 10}, {"name", "b"}}), row({{"n", 9}, {"name", "c"}}),
                    row({{"n", Value()}, {"name", "a"}})};
  auto columns = twoColumns();
  columns.push_back({.title = QStringLiteral("status"), .key = QStringLiteral("name"), .width = 100});  // not sortable
  auto* table = shown({.columns = columns, .rows = rows});
  const auto order = [&] { return table->displayOrder(); };
  EXPECT_EQ(order(), (std::vector<int>{0, 1, 2})) << "rows keep their order until a tap";

  // The taps build on each other. Sorting on n puts 9 before 10 and the absent value last, {1, 0,
  // 2}; descending puts the absent one first. The tap on the third column changes nothing although
  // its key is also name, since that column is not sortable.
  const struct {
    int column;
    std::optional<QString> key;
    bool ascending;
    std::vector<int> order;
  } taps[] = {{1, QStringLiteral("n"), true, {1, 0, 2}},
              {1, QStringLiteral("n"), false, {2, 0, 1}},
              {1, QStringLiteral("n"), true, {1, 0, 2}},
              {2, QStringLiteral("n"), true, {1, 0, 2}},
              {0, QStringLiteral("name"), true, {2, 0, 1}}};
  for (const auto& t : taps) {
    QTest::mouseClick(table->header(), Qt::LeftButton, {}, titleOf(t.column));
    EXPECT_EQ(table->sortKey(), t.key) << "tap on " << t.column;
    EXPECT_EQ(table->ascending(), t.ascending) << "tap on " << t.column;
    EXPECT_EQ(order(), t.order) << "tap on " << t.column;
  }
  EXPECT_EQ(rows[0].value("n"), Value(10)) << "the caller's rows are never reordered";

  // A press on the resize handle, or in the padding, sorts nothing.
  QTest::mouseClick(table->header(), Qt::LeftButton, {}, QPoint(int(table->headerCellRect(0).right()) - 3, 10));
  QTest::mouseClick(table->header(), Qt::LeftButton, {}, QPoint(int(table->headerCellRect(0).left()) + 4, 10));
  // A tap that had counted would have turned the ascending sort on name into a descending one.
  EXPECT_TRUE(table->ascending());

  // Columns without the sort key drop the sort.
  table->setOptions({.columns = {{.key = QStringLiteral("other"), .width = 80, .sortable = true}}, .rows = rows});
  // The sort is remembered by its key. No column has the key name any more, so the sort goes and
  // the rows are back in the order given.
  EXPECT_FALSE(table->sortKey().has_value());
  EXPECT_EQ(order(), (std::vector<int>{0, 1, 2}));
}

TEST_F(AppTableTest, DraggingAHandleResizesOnlyItsColumnWithinItsMinimumAndEndsTheStretch) {
  auto* table = shown({.columns = {{.key = QStringLiteral("a"), .width = 60},
                                   {.key = QStringLiteral("b"), .width = 60},
                                   {.key = QStringLiteral("c"), .width = 60}},
                       .rows = numbered(3)},
                      {180, 120});
  ASSERT_EQ(table->columnWidths(), (std::vector<double>{60, 60, 60}));
  EXPECT_EQ(table->resizeHandle(2), nullptr) << "the last column has no handle";
  QWidget* handle = table->resizeHandle(0);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->objectName(), QStringLiteral("app_table_resize_handle_a_0"));
  // The handle lies inside its column, over the last 8 of its 60 pixels, and is as high as the
  // header, 28.
  EXPECT_EQ(handle->geometry(), QRect(52, 0, 8, 28));

  // Each drag starts from the width the last one left: 60 - 30 stops at the minimum of 48, 48 + 50
  // is 98, and 98 - 1000 stops at 48 again. The neighbours keep their 60 throughout, so the drag
  // takes nothing from them.
  const struct {
    int dx;
    std::vector<double> widths;
  } drags[] = {{-30, {48, 60, 60}}, {50, {98, 60, 60}}, {-1000, {48, 60, 60}}};
  for (const auto& d : drags) {
    drag(table->resizeHandle(0), d.dx);
    EXPECT_EQ(table->columnWidths(), d.widths) << d.dx;
  }
  EXPECT_EQ(table->resizingColumn(), std::nullopt);
  EXPECT_EQ(table->resizeHandle(1)->x(), 48 + 60 - 8) << "the columns to its right move with it";

  // A drag turns the widths of all the columns into user widths, and these no longer follow the
  // table: 48 + 60 + 60 leaves 432 of the 600 pixels without a column.
  table->resize(600, 120);
  EXPECT_EQ(table->columnWidths(), (std::vector<double>{48, 60, 60})) << "no stretch after a resize";
  EXPECT_EQ(table->contentWidth(), 600) << "never narrower than the table";

  // Same keys with a larger minimum raise the user width; other keys stretch again.
  AppTableOptions next = table->options();
  // User widths last as long as the columns keep their keys, but a minimum still holds over them,
  // so 60 becomes 90. A changed key makes it another set of columns: the user widths go, and the
  // base widths 60, 90 and 60 are stretched by 600 / 210.
  next.columns[1].minWidth = 90;
  table->setOptions(next);
  EXPECT_EQ(table->columnWidths(), (std::vector<double>{48, 90, 60}));
  next.columns[2].key = QStringLiteral("d");
  table->setOptions(next);
  EXPECT_FALSE(table->userWidths().has_value());
  const std::vector<double>& stretched = table->columnWidths();
  EXPECT_DOUBLE_EQ(stretched[0] + stretched[1] + stretched[2], 600);
  EXPECT_DOUBLE_EQ(stretched[0], stretched[2]);
}

TEST_F(AppTableTest, AHandleHighlightsWhileHoveredOrDraggedAndAHiddenDragEnds) {
  auto* table = shown({.columns = twoColumns(), .rows = numbered(2)});
  QWidget* handle = table->resizeHandle(0);
  testing::hover(handle);
  EXPECT_EQ(table->hoveredHandle(), 0);
  QTest::mousePress(handle, Qt::LeftButton, {}, {4, 10});
  EXPECT_EQ(table->resizingColumn(), 0);
  // The pointer easily leaves the narrow handle during a drag, so the highlight stays until the
  // drag ends. Hiding the table ends both at once, since no release can be counted on after that.
  testing::unhover(handle);
  EXPECT_EQ(table->hoveredHandle(), 0) << "kept while its column is resized";
  table->hide();
  EXPECT_EQ(table->resizingColumn(), std::nullopt);
  EXPECT_EQ(table->hoveredHandle(), std::nullopt);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, {4, 10});  // the late release changes nothing
  EXPECT_EQ(table->resizingColumn(), std::nullopt);

  // A table deleted under a hovered handle mid-drag takes its parts first.
  table->show();
  testing::hover(handle);
  QTest::mousePress(handle, Qt::LeftButton, {}, {4, 10});
  // The table goes with a button down and the pointer over a handle, so a dying handle must not
  // call back into a table that is already partly gone. The release then arrives at the window,
  // with no table left to take it.
  delete table;
  QTest::mouseRelease(&window_, Qt::LeftButton, {}, {4, 10});
}

TEST_F(AppTableTest, APressSelectsItsRowAndASecondaryPressHandsTheRowAndPositionToTheOwner) {
  auto* table = shown({.columns = twoColumns(), .rows = numbered(10)});
  QTest::mousePress(table->body(), Qt::LeftButton, {}, rowPoint(2));
  EXPECT_EQ(table->selectedRow(), 2) << "on the press, before any release";
  QTest::mouseRelease(table->body(), Qt::LeftButton, {}, rowPoint(2));
  EXPECT_TRUE(taps_.empty());

  const QPoint at = rowPoint(4);
  QTest::mousePress(table->body(), Qt::RightButton, {}, at);
  EXPECT_EQ(table->selectedRow(), 4);
  ASSERT_EQ(taps_.size(), 1u);
  EXPECT_EQ(taps_[0].row.value("n"), Value(4));
  // Both positions are of the same press, once in the table's and once in the screen's
  // coordinates. The event itself arrives in the body's, which begin below the header, so it has
  // to be shifted.
  EXPECT_EQ(taps_[0].tap.localPosition, QPointF(table->body()->mapTo(table, at)));
  EXPECT_EQ(taps_[0].tap.globalPosition, QPointF(table->body()->mapToGlobal(at)));
  QTest::mouseRelease(table->body(), Qt::RightButton, {}, at);

  // Below the last row: nothing.
  table->setOptions(
      {.columns = twoColumns(), .rows = numbered(2), .onRowSecondaryTapDown = table->options().onRowSecondaryTapDown});
  // Two rows of 36 end at 72 and the body is 171 high, so this press falls on empty ground. The
  // pushed options carry the handler along, because without it a missing report would prove
  // nothing.
  QTest::mousePress(table->body(), Qt::RightButton, {}, {20, table->body()->height() - 4});
  QTest::mouseRelease(table->body(), Qt::RightButton, {}, {20, table->body()->height() - 4});
  EXPECT_EQ(taps_.size(), 1u);
}

TEST_F(AppTableTest, TheSelectionIsAPositionKeptWhileItStillExists) {
  auto* table = shown({.columns = twoColumns(), .rows = numbered(10), .rowHeight = 16});
  QTest::mousePress(table->body(), Qt::LeftButton, {}, rowPoint(5));
  QTest::mouseRelease(table->body(), Qt::LeftButton, {}, rowPoint(5));
  ASSERT_EQ(table->selectedRow(), 5);
  // Position 5 still exists with 6 rows and is gone with 3. The last update shows that a lost
  // selection is forgotten: ten rows again do not bring it back.
  const struct {
    int rows;
    std::optional<int> selected;
  } updates[] = {{10, 5}, {6, 5}, {3, std::nullopt}, {10, std::nullopt}};
  for (const auto& u : updates) {
    AppTableOptions next = table->options();
    next.rows = numbered(u.rows);
    table->setOptions(next);
    EXPECT_EQ(table->selectedRow(), u.selected) << u.rows << " rows";
  }
}

TEST_F(AppTableTest, BuilderCellsExistOnlyForRowsInViewAndLeaveAsTheirRowDoes) {
  int built = 0;
  AppTableColumn action{.key = QStringLiteral("n"),
                        .width = 100,
                        .cellBuilder = [&](QWidget*, const Value& r, const Value& v) -> QWidget* {
                          ++built;
                          auto* button = new QPushButton(QString::number(v.toInt()));
                          button->setObjectName(r.value("name").toString());
                          return button;
                        }};
  // The height is 28 for the header, 1 between it and the body, and 100 for the body, which has
  // room for exactly five rows of 20.
  auto* table =
      shown({.columns = {twoColumns()[0], action}, .rows = numbered(1000), .rowHeight = 20}, {300, 28 + 1 + 100});
  EXPECT_EQ(table->rowsInView(), (std::pair{0, 5}));
  EXPECT_EQ(built, 5) << "of 1000 rows, the five in view";
  QPointer<QWidget> first = table->cellWidget(0, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->objectName(), QStringLiteral("row 0"));
  EXPECT_EQ(table->cellWidget(0, 0), nullptr) << "plain cells are painted";

  // The body now shows 30 to 130 of the rows. Row 1 ends at 40 and row 6 starts at 120, so both
  // are partly in view. The range is half open, hence 7, and only rows 5 and 6 are new, which
  // makes seven built.
  table->setVerticalOffset(30);  // rows 1 .. 6 in view, row 0 out
  EXPECT_EQ(table->rowsInView(), (std::pair{1, 7}));
  EXPECT_EQ(built, 7);
  EXPECT_EQ(table->cellWidget(0, 1), nullptr);
  EXPECT_EQ(table->cellWidget(6, 1)->objectName(), QStringLiteral("row 6"));
  EXPECT_EQ(table->cellWidget(6, 1)->y(), 6 * 20 - 30);
  // An object given to deleteLater lives until its DeferredDelete event is delivered. Sending
  // these events by hand shows that the cell was released without waiting for the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull()) << "released as its row left";

  // A press on a cell's button selects the row once, and the button still gets it.
  int clicked = 0;
  auto* button = static_cast<QPushButton*>(table->cellWidget(3, 1));
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicked; });
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  EXPECT_EQ(table->selectedRow(), 3);
  EXPECT_EQ(clicked, 1);
  // A QPushButton ignores the right button, so Qt passes the press on to its parent. The table can
  // meet the same press at the button and again at the body, and must count it once.
  QTest::mousePress(button, Qt::RightButton, {}, button->rect().center());
  QTest::mouseRelease(button, Qt::RightButton, {}, button->rect().center());
  EXPECT_EQ(taps_.size(), 1u) << "one press, one report";
}

// A painted cell is drawn by the body where its widget stands, clipped to
// it and from a fresh painter's state, as the widget would draw itself; the
// widget itself stays hidden.
TEST_F(AppTableTest, APaintedCellLooksAsItsWidgetWouldAndStaysHidden) {
  AppTable* widgets = swatchTable(false, {300, 28 + 1 + 70});
  AppTable* painted = swatchTable(true, {300, 28 + 1 + 70});
  ASSERT_NE(dynamic_cast<PaintedSwatch*>(painted->cellWidget(0, 1)), nullptr);
  EXPECT_TRUE(painted->cellWidget(0, 1)->isHidden());
  // Scrolled by 13, row 0 keeps only its lower 7 pixels, so the clip of a cut cell is tested as
  // well as that of a whole one.
  for (const int offset : {0, 13}) {  // the second cuts a row at the top
    widgets->setVerticalOffset(offset);
    painted->setVerticalOffset(offset);
    // The painted table first: its cells' widgets are never shown, so
    // nothing else has polished them before it paints.
    const QImage fromPainted = testing::renderAt(*painted->body());
    const QImage fromWidgets = testing::renderAt(*widgets->body());
    EXPECT_EQ(fromPainted, fromWidgets) << "scrolled by " << offset;
  }
  // Showing a window also shows its children, except those hidden explicitly. A painted cell whose
  // widget came back would be drawn twice and would take the mouse itself.
  window_.hide();
  window_.show();
  testing::pumpEvents(1);
  EXPECT_TRUE(painted->cellWidget(1, 1)->isHidden()) << "a new show of the table leaves it hidden";
}

// A painted cell cut by any edge of the body, into either kind of raster
// image, among cells of many sizes in one paint, looks as its widget would:
// clipped to itself, over its own ground.
TEST_F(AppTableTest, APaintedCellCutByTheBodysEdgesLooksAsItsWidgetWouldInEitherKindOfImage) {
  // Narrower than its columns, so the swatches meet the body's right edge,
  // and wider down the rows: each swatch a size of its own.
  const auto widthOf = [](int n) { return 30 + n * 9; };
  AppTable* widgets = swatchTable(false, {170, 28 + 1 + 70}, widthOf);
  AppTable* painted = swatchTable(true, {170, 28 + 1 + 70}, widthOf);
  const auto picture = [](AppTable* table, QImage::Format format) {
    // DrawChildren alone leaves out the window background, so the image is filled first: a new
    // QImage holds undefined pixels, and two of them could differ wherever neither table paints.
    QImage image(table->body()->size(), format);
    image.fill(QColor(10, 20, 30));
    table->body()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
  };
  // Rows are 20 high, so 13 down leaves 7 pixels of row 0, and 47 leaves 13 of row 2. Sideways,
  // two columns of 100 are wider than the table's 170, so at 0 the right edge cuts the swatches.
  const struct {
    int down;
    int across;
  } cases[] = {{0, 0}, {13, 0}, {0, 45}, {13, 45}, {47, 30}};
  for (const auto& scroll : cases) {
    for (AppTable* t : {widgets, painted}) {
      t->setVerticalOffset(scroll.down);
      t->setHorizontalOffset(scroll.across);
    }
    // One format stores alpha and the other is opaque, so a painter blends into them differently;
    // the painted cells have to match in both.
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
      EXPECT_EQ(picture(painted, format), picture(widgets, format))
          << "scrolled " << scroll.down << " down and " << scroll.across << " across, format " << format;
    }
  }
}

// A cell that keeps its pixels looks exactly as one drawn afresh each time,
// into either kind of raster image, over a selected row, scrolled by part of
// a row and after its look changed; it is drawn afresh only when one of
// those changed for it.
TEST_F(AppTableTest, KeptPixelsOfAPaintedCellMatchDrawingItAfreshAndFollowEachChange) {
  // Two tables with equal rows, one drawing its cells each time and one keeping pixels. The first
  // gives the picture to match; the counts tell whether the second really reused its own.
  int drawnEachTime = 0;
  int drawnKept = 0;
  const auto options = [&](bool kept, int bump) {
    int& drawn = kept ? drawnKept : drawnEachTime;
    const auto pixels =
        kept ? AppTablePaintedCell::Pixels::keptWhileUnchanged : AppTablePaintedCell::Pixels::paintedEachTime;
    AppTableColumn swatch{.key = QStringLiteral("n"),
                          .width = 120,
                          .alignment = Qt::AlignRight | Qt::AlignVCenter,
                          .cellBuilder = [pixels, &drawn](QWidget*, const Value&, const Value& v) -> QWidget* {
                            return new BlendedSwatch(v.toInt(), pixels, drawn);
                          },
                          .cellUpdater =
                              [](QWidget* cell, const Value&, const Value&, const Value& v) {
                                static_cast<BlendedSwatch*>(cell)->setN(v.toInt());
                                return true;
                              }};
    ValueList rows = numbered(8);
    // Only row 3 depends on bump, and its name, which is the row key, stays. A push with bump 4
    // therefore updates that one cell in place, from n 3 to n 7.
    rows[3] = row({{"n", 3 + bump}, {"name", QStringLiteral("row 3")}});
    return AppTableOptions{
        .columns = {twoColumns(false)[0], swatch}, .rows = rows, .rowHeight = 20, .rowKey = [](const Value& r) {
          return r.value("name").toString();
        }};
  };
  AppTable* eachTime = shown(options(false, 0), {300, 28 + 1 + 70});
  AppTable* kept = new AppTable(options(true, 0), &window_);
  kept->resize(eachTime->size());
  kept->show();
  testing::pumpEvents(3);
  const auto picture = [](AppTable* table, QImage::Format format) {
    QImage image(table->body()->size(), format);
    image.fill(QColor(10, 20, 30));
    table->body()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
  };
  const auto same = [&](const char* step, QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    EXPECT_EQ(picture(kept, format), picture(eachTime, format)) << step;
  };
  // A look is kept from its second paint into a kind of image on.
  same("first drawn");
  same("into an opaque image", QImage::Format_RGB32);
  same("again");
  same("again, opaque", QImage::Format_RGB32);
  // Counts are compared as differences, because how often the cells were drawn up to here does not
  // matter.
  int before = drawnKept;
  same("nothing changed");
  same("nothing changed, opaque", QImage::Format_RGB32);
  EXPECT_EQ(drawnKept, before) << "drawn from kept pixels in both kinds of image";

  for (AppTable* table : {eachTime, kept}) table->setVerticalOffset(13);
  same("scrolled by part of a row");
  same("scrolled, again");
  before = drawnKept;
  same("scrolled, nothing changed");
  EXPECT_EQ(drawnKept, before) << "cells cut by the body's edges keep their pixels too";

  // With 13 scrolled, y 30 is 43 in the rows, which is row 2. Its new ground shows through the
  // translucent cell, so the kept pixels of that one cell no longer fit.
  for (AppTable* table : {eachTime, kept}) QTest::mouseClick(table->body(), Qt::LeftButton, {}, QPoint(40, 30));
  ASSERT_EQ(kept->selectedRow(), eachTime->selectedRow());
  before = drawnKept;
  same("a row selected");
  EXPECT_EQ(drawnKept, before + 1) << "the selected row's cell, over its new ground";

  eachTime->setOptions(options(false, 4));
  kept->setOptions(options(true, 4));
  // The first picture after a change draws the cell once, the second draws it once more and keeps
  // the result, and the third uses that. So the count goes to +1, then +2, and stays there.
  before = drawnKept;
  same("a row's look changed");
  EXPECT_EQ(drawnKept, before + 1) << "the changed cell only, in place";
  same("the new look again");
  EXPECT_EQ(drawnKept, before + 2) << "now kept";
  same("the new look a third time");
  EXPECT_EQ(drawnKept, before + 2);
}

// With displayRow, the table makes the rows it shows from the given ones
// only as they come into view (all of them to sort): the cells, the row
// key, the updater's earlier row and a secondary tap all see made rows, and
// a new revision makes the rows in view again.
TEST_F(AppTableTest, DisplayRowsAreMadeForTheRowsInViewAndSeenByCellsKeysTapsAndSorting) {
  std::vector<int> made;
  // Goes into the made rows from outside the given ones. The table cannot see it change, so a new
  // displayRevision has to announce it.
  int revisionShift = 0;
  std::vector<std::pair<int, int>> updates;  // (earlier "shown", now "shown")
  const auto options = [&](int shift, quint64 revision) {
    AppTableColumn shown{.title = QStringLiteral("price"),
                         .key = QStringLiteral("shown"),
                         .width = 100,
                         .cellBuilder = [](QWidget*, const Value&, const Value& v) -> QWidget* {
                           return new QLabel(QString::number(v.toInt()));
                         },
                         .cellUpdater =
                             [&](QWidget* cell, const Value& earlier, const Value&, const Value& v) {
                               updates.emplace_back(earlier.value("shown").toInt(), v.toInt());
                               static_cast<QLabel*>(cell)->setText(QString::number(v.toInt()));
                               return true;
                             },
                         .sortable = true};
    ValueList rows;
    for (int i = 0; i < 40; ++i) rows.push_back(row({{"n", i + shift}, {"name", QStringLiteral("row %1").arg(i)}}));
    return AppTableOptions{
        .columns = {twoColumns(false)[0], shown},
        .rows = rows,
        .rowHeight = 20,
        .rowKey = [](const Value& r) { return r.value("name").toString(); },
        .displayRow =
            [&](const Value& r) {
              made.push_back(r.value("n").toInt());
              // Shown in reverse, so a sort by it reverses the rows.
              return row({{"name", r.value("name")}, {"shown", 1000 - r.value("n").toInt() * 10 + revisionShift}});
            },
        .displayRevision = revision};
  };
  AppTable* table = shown(options(0, 0), {300, 28 + 1 + 60});
  EXPECT_EQ(made, (std::vector<int>{0, 1, 2})) << "the three rows in view only";
  EXPECT_EQ(static_cast<QLabel*>(table->cellWidget(1, 1))->text(), QStringLiteral("990"));

  const auto push = [&](AppTableOptions next) {
    // setOptions replaces the options as a whole, so the fixture's tap handler has to be carried
    // over by hand.
    next.onRowSecondaryTapDown = table->options().onRowSecondaryTapDown;
    table->setOptions(std::move(next));
  };
  made.clear();
  // options() builds its lambdas anew, and std::function objects cannot be compared with each
  // other, so the table has to go by the rows and the revision.
  push(options(0, 0));
  EXPECT_TRUE(made.empty()) << "the same rows and revision: nothing made again";
  revisionShift = 1;
  push(options(0, 1));
  EXPECT_EQ(made, (std::vector<int>{0, 1, 2})) << "a new revision makes the rows in view again";
  // Three pairs and no more also means that the earlier push of equal options called no updater.
  // The values are 1000 - n * 10, first with a shift of 0 and then of 1.
  EXPECT_EQ(updates, (std::vector<std::pair<int, int>>{{1000, 1001}, {990, 991}, {980, 981}}))
      << "the updater gets the made rows, earlier and now";
  EXPECT_EQ(static_cast<QLabel*>(table->cellWidget(1, 1))->text(), QStringLiteral("991"));

  QTest::mouseClick(table->body(), Qt::RightButton, {}, rowPoint(2));
  ASSERT_EQ(taps_.size(), 1u);
  EXPECT_EQ(taps_[0].row.value("shown"), Value(981)) << "a tap hands the made row";

  made.clear();
  QTest::mouseClick(table->header(), Qt::LeftButton, {}, titleOf(1));
  // 40 rows less the 3 already made. The sort compares the made rows' shown, which falls as n
  // rises, so ascending puts row 39 first with 1000 - 390 + 1 = 611.
  EXPECT_EQ(made.size(), 37u) << "a sort makes every row not yet made";
  EXPECT_EQ(table->displayOrder().front(), 39);
  EXPECT_EQ(table->resolvedRows().front().value("shown"), Value(1000 - 390 + 1));
  // shownRows keeps the order of the given rows and resolvedRows the order on screen, so row 0
  // still leads here.
  EXPECT_EQ(table->shownRows().front().value("shown"), Value(1001)) << "in the given order";
}

// With a row key, a push hands the cells of rows that stay to the column's
// updater wherever the rows moved; a refused update, a new key and a
// duplicate key build anew, and the cells of rows that left are released.
TEST_F(AppTableTest, KeyedRowsKeepTheirCellsAcrossSetOptionsThroughTheUpdater) {
  int built = 0;
  AppTableColumn action{.key = QStringLiteral("n"),
                        .width = 100,
                        .cellBuilder = [&](QWidget*, const Value&, const Value& v) -> QWidget* {
                          ++built;
                          return new QPushButton(QString::number(v.toInt()));
                        },
                        .cellUpdater = [](QWidget* cell, const Value& previous, const Value&, const Value& v) {
                          EXPECT_TRUE(previous.value("name").isString());
                          // A refusal: the table must then drop this cell and call the builder,
                          // even though the key matched.
                          if (v.toInt() < 0) return false;
                          static_cast<QPushButton*>(cell)->setText(QString::number(v.toInt()));
                          return true;
                        }};
  const auto keyed = [&](ValueList rows) {
    return AppTableOptions{.columns = {twoColumns()[0], action},
                           .rows = std::move(rows),
                           .rowHeight = 20,
                           .rowKey = [](const Value& r) { return r.value("name").toString(); }};
  };
  const auto named = [](const char* name, int n) { return row({{"name", QString::fromLatin1(name)}, {"n", n}}); };
  auto* table = shown(keyed({named("a", 1), named("b", 2), named("c", 3), named("d", 4)}), {300, 28 + 1 + 100});
  ASSERT_EQ(built, 4);
  QPointer<QWidget> a = table->cellWidget(0, 1);
  QPointer<QWidget> b = table->cellWidget(1, 1);
  QPointer<QWidget> c = table->cellWidget(2, 1);
  QPointer<QWidget> d = table->cellWidget(3, 1);

  // b leaves, c moves to the top with a new value, d refuses, e is new, a twice.
  table->setOptions(keyed({named("c", 30), named("a", 10), named("d", -4), named("e", 5), named("a", 11)}));
  // Cells are matched by key and not by place: c went from row 2 to row 0 and keeps its button. Of
  // the two rows called a, the first takes the old cell and the second gets a new one, as one
  // widget cannot stand in two rows.
  EXPECT_EQ(table->cellWidget(0, 1), c.data());
  EXPECT_EQ(static_cast<QPushButton*>(c.data())->text(), QStringLiteral("30"));
  EXPECT_EQ(c->y(), 0) << "placed at its new row";
  EXPECT_EQ(table->cellWidget(1, 1), a.data());
  EXPECT_EQ(static_cast<QPushButton*>(a.data())->text(), QStringLiteral("10"));
  EXPECT_NE(table->cellWidget(2, 1), d.data());
  EXPECT_NE(table->cellWidget(4, 1), a.data());
  EXPECT_EQ(built, 4 + 3) << "d refused, e new, the second a";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(b.isNull());
  EXPECT_TRUE(d.isNull());
  EXPECT_FALSE(a.isNull());

  // Without a key on either side, every cell is built anew.
  AppTableOptions plain = keyed({named("c", 30)});
  // With no key there is nothing to match c by, although its row is unchanged, so the count goes
  // from 7 to 8.
  plain.rowKey = {};
  table->setOptions(plain);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(c.isNull());
  EXPECT_EQ(built, 8);
}

// What the pointer finds is the cells as they stand now: a cell rebuilt in
// place as another kind, one disabled, rows moving under a pointer that
// stands still.
TEST_F(AppTableTest, ThePointerReachesOnlyThePaintedCellsTakingItAsTheyStandAfterEachChange) {
  using Input = AppTablePaintedCell::Input;
  std::vector<int> pressed;
  // A cell of another kind is built anew in its place.
  const auto sameKind = [](QWidget*, const Value& previous, const Value& r, const Value&) {
    // An updater that changes nothing and only answers whether the cell may stay. A cell that
    // takes the pointer cannot turn into one that does not, as its input is fixed when it is
    // built.
    return previous.value("kind") == r.value("kind");
  };
  AppTableColumn swatch{.key = QStringLiteral("n"),
                        .width = 100,
                        .cellBuilder = [&](QWidget*, const Value& r, const Value& v) -> QWidget* {
                          const bool pointer = r.value("kind").toString() == QStringLiteral("pointer");
                          return new PressedSwatch(v.toInt(), pointer ? Input::pointer : Input::none, pressed);
                        },
                        .cellUpdater = sameKind};
  const auto byName = [](const Value& r) { return r.value("name").toString(); };
  const auto options = [&](ValueList rows) {
    return AppTableOptions{
        .columns = {twoColumns()[0], swatch}, .rows = std::move(rows), .rowHeight = 20, .rowKey = byName};
  };
  const auto entry = [](const char* name, int n, const char* kind) {
    return row({{"name", QString::fromLatin1(name)}, {"n", n}, {"kind", QString::fromLatin1(kind)}});
  };
  AppTable* table = shown(options({entry("a", 1, "pointer"), entry("b", 2, "pointer"), entry("c", 3, "painted")}));
  QWidget* body = table->body();
  // Events go to the window and not to a widget, so that Qt itself looks for what lies under the
  // pointer. Events sent straight to the body would skip that search.
  QWindow* window = window_.windowHandle();
  const auto onRow = [&](int displayRow) {
    // A hidden cell widget still has its geometry. The three points are taken once and then stand
    // for fixed places in the window, whichever rows come to lie under them.
    return body->mapTo(&window_, table->cellWidget(displayRow, 1)->geometry().center());
  };
  const QPoint first = onRow(0);
  const QPoint second = onRow(1);
  const QPoint third = onRow(2);
  const auto cursorAt = [&](QPoint at) {
    // The painted cells' widgets are hidden, so the pointer is over the body, and the body's
    // cursor is the one to read.
    QTest::mouseMove(window, at);
    return body->cursor().shape();
  };
  const auto pressesAt = [&](QPoint at) {
    pressed.clear();
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    return pressed;
  };

  EXPECT_EQ(cursorAt(first), Qt::PointingHandCursor);
  EXPECT_EQ(pressesAt(first), std::vector<int>{1});
  EXPECT_EQ(cursorAt(third), Qt::ArrowCursor) << "painted, taking no pointer";
  EXPECT_EQ(pressesAt(third), std::vector<int>{});

  // a rebuilt taking no pointer, c taking it.
  table->setOptions(options({entry("a", 1, "painted"), entry("b", 2, "pointer"), entry("c", 3, "pointer")}));
  EXPECT_EQ(cursorAt(first), Qt::ArrowCursor);
  EXPECT_EQ(pressesAt(first), std::vector<int>{});
  EXPECT_EQ(cursorAt(third), Qt::PointingHandCursor);
  EXPECT_EQ(pressesAt(third), std::vector<int>{3});

  // Disabled, b takes nothing.
  table->cellWidget(1, 1)->setEnabled(false);
  // The widget was disabled directly, without new options, so the table has to go by the cell's
  // state of the moment and not by what it noted when the cell was built.
  EXPECT_EQ(cursorAt(second), Qt::ArrowCursor);
  EXPECT_EQ(pressesAt(second), std::vector<int>{});
  table->cellWidget(1, 1)->setEnabled(true);
  // One pixel aside, so that the move goes to a new position.
  EXPECT_EQ(cursorAt(second + QPoint(1, 0)), Qt::PointingHandCursor);

  // With the pointer on b, a leaves: b moves up and d, taking no pointer,
  // comes under the pointer; then c leaves and nothing stands there.
  table->setOptions(options({entry("b", 2, "pointer"), entry("d", 4, "painted"), entry("c", 3, "pointer")}));
  // The cursor is read with no move before it: the table has to look again at what lies under the
  // pointer when its rows change.
  EXPECT_EQ(body->cursor().shape(), Qt::ArrowCursor) << "the pointer standing still";
  EXPECT_EQ(pressesAt(second), std::vector<int>{});
  EXPECT_EQ(pressesAt(first), std::vector<int>{2});
  EXPECT_EQ(cursorAt(third), Qt::PointingHandCursor);
  table->setOptions(options({entry("b", 2, "pointer"), entry("d", 4, "painted")}));
  EXPECT_EQ(body->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(pressesAt(third), std::vector<int>{});
}

TEST_F(AppTableTest, TheHeaderAndTheBodyScrollSidewaysTogether) {
  auto* table =
      shown({.columns = {{.key = QStringLiteral("a"), .width = 300}, {.key = QStringLiteral("b"), .width = 300}},
             .rows = numbered(50)},
            {400, 200});
  // 600 pixels of columns in a table of 400 leave 200 to scroll. The titles, the rows and the
  // resize handles must all shift left by the same offset, or a handle would no longer stand at
  // its column's edge.
  EXPECT_EQ(table->horizontalScrollBar()->maximum(), 200);
  EXPECT_TRUE(table->horizontalScrollBar()->isVisible());
  table->setHorizontalOffset(120);
  EXPECT_EQ(table->headerCellRect(1).left(), 300 - 120);
  EXPECT_EQ(table->rowRect(0).left(), -120);
  EXPECT_EQ(table->resizeHandle(0)->x(), 300 - 8 - 120);

  // The wheel's pixel delta is a movement of the content, so -40 adds 40 to the offset: 120 + 40 =
  // 160.
  QWheelEvent sideways(QPointF(20, 10), table->header()->mapToGlobal(QPointF(20, 10)), QPoint(-40, 0), QPoint(),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(table->header(), &sideways);
  EXPECT_EQ(table->horizontalOffset(), 160) << "the header's wheel moves the body too";
  table->setHorizontalOffset(10000);
  EXPECT_EQ(table->horizontalOffset(), 200);

  QWheelEvent down(QPointF(20, 10), table->body()->mapToGlobal(QPointF(20, 10)), QPoint(0, -36), QPoint(), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(table->body(), &down);
  EXPECT_EQ(table->verticalOffset(), 36);
  // 50 rows of 36 are 1800 pixels; the bar ends where the last row meets the body's lower edge.
  EXPECT_EQ(table->verticalScrollBar()->maximum(), 50 * 36 - table->bodyRect().height());
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
  int paints = 0;

 protected:
  // Returning false lets the event go on to the widget, so the counting does not keep it from
  // painting.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The window repaints the header only when what it shows changed; new rows
// under the same header repaint the body alone.
TEST_F(AppTableTest, ARefreshRepaintsTheHeaderOnlyWhenItsTitlesWidthsOrHeightChange) {
  struct Case {
    const char* name;
    std::function<void(AppTableOptions&)> change;
    bool headerPainted;
  };
  // The wider column changes the header because the widths are shared out anew: 100 and 300 in 600
  // pixels become 150 and 450, where both columns had 300 before.
  const std::vector<Case> cases = {
      {"new rows", [](AppTableOptions& o) { o.rows = numbered(4); }, false},
      {"the same options again", [](AppTableOptions&) {}, false},
      {"another title", [](AppTableOptions& o) { o.columns[0].title = QStringLiteral("account"); }, true},
      {"a wider column", [](AppTableOptions& o) { o.columns[1].width = 300; }, true},
      {"a taller header", [](AppTableOptions& o) { o.headerHeight = 40; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* table = shown({.columns = twoColumns(), .rows = numbered(3)}, {600, 200});
    table->show();  // a table made after the window was shown
    testing::pumpEvents(3);
    // The counters come in only after the first events are through, so the paints of the first
    // show are not counted.
    PaintCounter header(table->header());
    PaintCounter body(table->body());
    AppTableOptions next = table->options();
    c.change(next);
    // Taken before next is moved from and before the table has the new options, after which the
    // two could no longer be compared.
    const bool changed = !(next == table->options());
    table->setOptions(std::move(next));
    testing::pumpEvents(3);
    EXPECT_EQ(header.paints > 0, c.headerPainted);
    EXPECT_EQ(body.paints > 0, changed);
    // Removed so that the tables of earlier cases do not lie in the window with the next one.
    delete table;
  }
}

// The header keeps each title cut and measured while its text, room and
// language stay: after each change it draws what a table made for the new
// options at the same size draws.
TEST_F(AppTableTest, TheHeaderDrawsItsTitlesAsAFreshTableDoesAfterEachChange) {
  struct Step {
    const char* name;
    std::function<void(AppTable&)> change;
  };
  // The steps run one after another on the same table, so a title wrongly kept from an earlier
  // step shows up as a difference in a later one.
  const std::vector<Step> steps = {
      {"first look", [](AppTable&) {}},
      {"another title",
       [](AppTable& t) {
         AppTableOptions next = t.options();
         next.columns[0].title = QStringLiteral("account");
         t.setOptions(std::move(next));
       }},
      {"narrower: titles cut", [](AppTable& t) { t.resize(90, 200); }},
      {"in Chinese", [](AppTable&) { Translations::instance().setLocale(kLocaleZhCn); }},
      {"wide again", [](AppTable& t) { t.resize(600, 200); }},
      {"sorted: less room", [](AppTable& t) { QTest::mouseClick(t.header(), Qt::LeftButton, {}, QPoint(16, 14)); }},
      {"in English again", [](AppTable&) { Translations::instance().setLocale(kLocaleEnUs); }},
  };
  std::vector<AppTableColumn> columns = twoColumns();
  columns[1].title = QStringLiteral("estimated_liquidation_price");
  AppTable* kept = shown({.columns = columns, .rows = numbered(3)}, {600, 200});
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(*kept);
    testing::pumpEvents(3);
    const QImage seen = testing::renderAt(*kept->header());
    auto fresh = std::make_unique<AppTable>(kept->options(), &window_);
    fresh->resize(kept->size());
    fresh->show();
    testing::pumpEvents(3);
    // The sort is the table's own state and not part of the options, so the fresh table gets the
    // same tap. One tap is enough, since a single step sorts.
    if (kept->sortKey()) QTest::mouseClick(fresh->header(), Qt::LeftButton, {}, QPoint(16, 14));
    ASSERT_EQ(fresh->sortKey(), kept->sortKey());
    EXPECT_EQ(seen, testing::renderAt(*fresh->header()));
  }
}

TEST_F(AppTableTest, TheLoadingBarSweeps200PixelsAlongTheBodysTopAndLeavesNoTimerWhenOff) {
  auto* table = shown({.columns = twoColumns(), .rows = numbered(3), .showHeaderLoadingBar = true});
  LoadingBar* bar = table->loadingBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->options().segmentWidth, 200);
  // The strip runs along the table's full 400 pixels, 2 high, and starts where the body does, so
  // it leaves the header free.
  EXPECT_EQ(bar->stripGeometry().toRect(), QRect(0, table->bodyRect().top(), 400, 2));
  const double start = bar->segmentLeft();
  time_->advance(500);
  EXPECT_GT(bar->segmentLeft(), start) << "it sweeps on the manual clock";
  EXPECT_GT(time_->pendingCount(), 0u);

  AppTableOptions next = table->options();
  next.showHeaderLoadingBar = false;
  table->setOptions(next);
  EXPECT_EQ(table->loadingBar(), nullptr);
  // Lets a callback that was already waiting run out; after it nothing may ask for another.
  time_->advance(16);
  EXPECT_EQ(time_->pendingCount(), 0u);
}

// Each bad input: a clear state, no crash, and a picture that paints.
TEST_F(AppTableTest, BadInputGivesAClearState) {
  // A QPointer turns null when its object is deleted. The label is handed over again with each
  // case below, and the table must not delete a child that its new options still name.
  QPointer<QLabel> empty = new QLabel(QStringLiteral("no_data"));
  auto* table = shown({.columns = twoColumns(), .rows = {}, .emptyChild = empty.data()});
  EXPECT_TRUE(empty->isVisible());
  EXPECT_LE((empty->geometry().center() - table->bodyRect().center()).manhattanLength(), 2) << "centred over the body";
  EXPECT_TRUE(table->header()->isVisible()) << "the header stays";
  EXPECT_EQ(table->rowsInView(), (std::pair{0, 0}));
  // With no rows there is nothing to select and no row to report, so even a secondary press stays
  // silent.
  QTest::mousePress(table->body(), Qt::RightButton, {}, {10, 10});
  QTest::mouseRelease(table->body(), Qt::RightButton, {}, {10, 10});
  EXPECT_EQ(table->selectedRow(), std::nullopt);
  EXPECT_TRUE(taps_.empty());

  const QString longText = QString(20000, u'W');
  // One table goes through the cases in turn, so each also has to get rid of the state of the one
  // before, such as a sort on a key that is gone.
  const struct {
    const char* name;
    AppTableOptions options;
  } cases[] = {
      {"NaN and infinite cells",
       {.columns = twoColumns(), .rows = {row({{"n", kNaN}, {"name", kInf}}), row({{"n", -kInf}})}}},
      {"over-long text", {.columns = twoColumns(), .rows = {row({{"name", longText}, {"n", "line\nbreak"}})}}},
      {"NaN heights and widths",
       {.columns = {{.key = "n", .width = kNaN, .minWidth = kNaN, .padding = QMarginsF(kNaN, -4, kInf, 0)}},
        .rows = numbered(3),
        .headerHeight = kNaN,
        .rowHeight = kNaN}},
      {"infinite heights", {.columns = twoColumns(), .rows = numbered(3), .headerHeight = kInf, .rowHeight = kInf}},
      {"no columns", {.columns = {}, .rows = numbered(3)}},
      {"comparator always true",
       {.columns =
            {{.key = "n", .width = 80, .sortable = true, .comparator = [](const Value&, const Value&) { return 1; }}},
        .rows = numbered(300)}},
  };
  for (const auto& c : cases) {
    AppTableOptions options = c.options;
    options.emptyChild = empty.data();
    table->setOptions(options);
    ASSERT_FALSE(empty.isNull()) << c.name;
    // Each of these cases has rows, so the label must now be hidden; it was visible for the empty
    // table above.
    EXPECT_EQ(empty->isVisible(), c.options.rows.empty()) << c.name;
    // titleOf asks for column 0's rectangle even in the case with no columns, so headerCellRect
    // has to answer for an index that does not exist.
    QTest::mouseClick(table->header(), Qt::LeftButton, {}, titleOf(0));
    QTest::mousePress(table->body(), Qt::LeftButton, {}, {10, 10});
    QTest::mouseRelease(table->body(), Qt::LeftButton, {}, {10, 10});
    // The offset has to stop at the end of the rows and not overflow on the way.
    table->setVerticalOffset(INT_MAX);
    EXPECT_GT(testing::paintedPixels(testing::renderAt(*table)), 0) << c.name;
    // Where the column is sortable, the tap above has sorted the rows by now; the count shows that
    // none was lost or doubled.
    EXPECT_EQ(table->displayOrder().size(), c.options.rows.size()) << c.name;
  }
  EXPECT_EQ(table->sortKey(), QStringLiteral("n"));
}

// Cell texts are row data: a value equal to a translation key ("buy") is
// shown as it is in every language, while the column titles (keys) follow
// a language switch.
TEST_F(AppTableTest, CellsShowTheirValuesAsTheyAreAndALanguageSwitchRelaysOnlyTheTitles) {
  auto* table = shown({.columns = twoColumns(false), .rows = {row({{"name", "buy"}, {"n", "sell"}})}});
  // The second table holds the translated words as its values, which is how the first would look
  // if the table translated its cells.
  auto* spelled = shown({.columns = twoColumns(false),
                         .rows = {row({{"name", kw::tr(QStringLiteral("buy"))}, {"n", kw::tr(QStringLiteral("sell"))}})}});
  const QImage english = testing::renderAt(*table->body());
  EXPECT_NE(english, testing::renderAt(*spelled->body())) << "the values, not their translations";
  // A picture of the whole table, header included. The body is shown to be the same in both
  // languages, so a difference here comes from the titles.
  const QImage header = testing::renderAt(*table);
  Translations::instance().setLocale(kLocaleZhCn);
  EXPECT_EQ(testing::renderAt(*table->body()), english);
  EXPECT_NE(testing::renderAt(*table), header);
  Translations::instance().setLocale(kLocaleEnUs);
  EXPECT_EQ(testing::renderAt(*table), header);
}

TEST_F(AppTableTest, AnOverLongCellIsCutWithAnEllipsisWithinItsColumn) {
  auto* table = shown({.columns = twoColumns(false), .rows = {row({{"name", QString(500, u'W')}, {"n", 1}})}});
  const QImage picture = testing::renderAt(*table);
  // Nothing of the first cell's text reaches into the second column's padding.
  const QRectF first = table->rowRect(0);
  const int boundary = int(table->columnWidths()[0]);
  // Taken 4 pixels into the second column, in its left padding, where no text is drawn.
  const QColor ground = picture.pixelColor(boundary + 4, int(first.center().y()));
  // Looks at 11 pixels on either side of the edge between the columns, at the height where the
  // letters run. The ellipsis has to end before that: a text clipped at the column's edge instead
  // of its padding would leave its colour here.
  for (int x = boundary - 11; x < boundary + 11; ++x) {
    EXPECT_EQ(picture.pixelColor(x, int(first.center().y())), ground) << "at " << x;
  }
}

}  // namespace
}  // namespace kw

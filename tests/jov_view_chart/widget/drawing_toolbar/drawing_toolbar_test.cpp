/*
 * Drives a real chart widget with synthetic mouse and key input and checks the floating toolbar
 * that serves the selected drawing. Selecting an object in the drawing controller makes the
 * toolbar build a row of controls and grow; deselecting or deleting makes it shrink and hide. Time
 * is a manual clock, so the tests call start first and then advance that clock before they tap,
 * because controls take no input until the growth is complete. The fixture shares one chart
 * controller, one drawing controller and a notification counter between the helpers, which look
 * controls and menus up by object name and click them at their real positions.
 */
#include "jov_view_chart/widget/drawing_toolbar/drawing_toolbar.h"

#include "foundation/scheduler.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/drawing/lines/line_object.h"
#include "jov_view_chart/drawing/lines/pitchfork_object.h"
#include "jov_view_chart/drawing/measure_object.h"
#include "jov_view_chart/drawing/shapes/stroke_object.h"
#include "jov_view_chart/drawing/text/note_object.h"
#include "jov_view_chart/drawing/text/text_object.h"
#include "jov_view_chart/kit/chart_button_widget.h"
#include "jov_view_chart/kit/chart_color_palette_view.h"
#include "jov_view_chart/kit/chart_color_picker_dropdown.h"
#include "jov_view_chart/kit/chart_color_picker_panel.h"
#include "jov_view_chart/kit/drawing_toolbar_dropdown.h"
#include "jov_view_chart/paint_fixtures.h"
#include "jov_view_chart/widget/drawing_toolbar/drawing_toolbar_menu.h"
#include "jov_view_chart/widget/jov_chart_widget.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kw {
namespace {

// Holds the window, the chart widget, both controllers and the clock for one test. Member order
// matters: C++ destroys members in reverse, so the listener's lifetime ends first, then the window
// with its child widget, then the controllers that widget points to, and the clock last.
class DrawingToolbarTest : public ::testing::Test {
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 500;

  // The widget is a child of window_, which deletes it, so widget_ stays a plain pointer. It gets
  // a layout to work with once start hands over the options.
  DrawingToolbarTest() {
    window_.resize(kWidth, kHeight);
    widget_ = new JovChartWidget(&window_);
    widget_->setGeometry(0, 0, kWidth, kHeight);
    candles_ = std::make_shared<const std::vector<KLineEntity>>(test::wavingCandles(200));
  }
  // Runs the pending deleteLater calls of the test while the controllers and the clock still
  // exist, since a destructor's body runs before its members are destroyed.
  ~DrawingToolbarTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  // Gives the widget its options, shows the window and runs the work queued on the clock, after
  // which toolbar() and mapper() can be used. A second call swaps the style but also adds another
  // counting listener, so tests that read notifications_ call this once.
  void start(JovChartStyle style = JovChartStyle{}) {
    style.timeZone = JovChartTimeZone::utc();
    JovChartWidgetOptions o;
    o.controller = &chart_;
    o.drawingController = &drawings_;
    o.candles = candles_;
    o.currentPrice = candles_->back().close;
    o.style = std::make_shared<const JovChartStyle>(style);
    widget_->setOptions(std::move(o));
    window_.show();
    time_->runPending();
    // Added after the first layout, so nothing from the setup is counted.
    drawings_.addListener([this] { ++notifications_; }, lifetime_);
  }

  // Null until the widget has been laid out with options.
  DrawingToolbar* toolbar() const { return widget_->drawingToolbar(); }
  // Dereferences the widget's mapper, so it needs start to have run.
  const ChartCoordinateMapper& mapper() const { return *widget_->mapper(); }
  // Turns a candle index and a price into a widget position for mouse events, rounded to whole
  // pixels. It asks the current mapper on each call, so it stays right after a resize.
  QPoint at(double index, double price) const { return mapper().dataToScreen(index, price).toPoint(); }
  QRectF area() const { return DrawingToolbar::chartArea(mapper()); }

  // A trend line across the newest candles, selected by a click on it.
  std::shared_ptr<LineObject> selectLine() {
    // The midpoint of (170, 98) and (190, 102) is (180, 100), which is where the click lands.
    // Going through the mouse exercises the chart's own hit testing, unlike tests that call
    // setSelectedObject.
    auto line = std::make_shared<LineObject>(widget_->mapper(), ChartDataPoint{170, 98});
    line->update(190, 102);
    drawings_.addObject(line);
    QTest::mouseClick(widget_, Qt::LeftButton, {}, at(180, 100));
    return line;
  }
  // Shown at full size.
  void grown() { time_->advance(DrawingToolbar::kAnimationMs); }
  // Inside the main pane, far from the line.
  void clickEmptyChart() {
    const QRectF pane = mapper().mainRect();
    QTest::mouseClick(widget_, Qt::LeftButton, {}, QPoint(int(pane.left()) + 30, int(pane.bottom()) - 30));
  }

  // Finds a control by object name, or returns null when the current drawing has no such action.
  // Look it up again after a change instead of keeping the pointer, because the toolbar rebuilds
  // its controls when what they show changes.
  QWidget* control(const char* id) const {
    for (QWidget* c : toolbar()->controls()) {
      if (c->objectName() == QLatin1String(id)) return c;
    }
    return nullptr;
  }
  std::vector<std::string> controlNames() const {
    std::vector<std::string> names;
    for (QWidget* c : toolbar()->controls()) names.push_back(c->objectName().toStdString());
    return names;
  }
  // A click at the middle of target, delivered as the window would: to the
  // topmost widget there.
  void tap(QWidget* target) {
    // Goes through global coordinates because the target may sit at any depth below the window. If
    // something covers the target's middle, the covering widget gets the click, so a tap also
    // shows that the control can be reached.
    const QPoint global = target->mapToGlobal(target->rect().center());
    QWidget* hit = window_.childAt(window_.mapFromGlobal(global));
    // A failed assertion here leaves this helper but not the calling test.
    ASSERT_TRUE(hit);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFromGlobal(global));
  }
  // The menu a control's dropdown holds open, or null.
  DrawingToolbarMenu* menuOf(const char* id) const {
    // A missing control, a control without a dropdown and a closed dropdown all come out as null,
    // since dynamic_cast passes null through.
    auto* dropdown = dynamic_cast<DrawingToolbarDropdown*>(control(id));
    return dropdown ? dynamic_cast<DrawingToolbarMenu*>(dropdown->popup()) : nullptr;
  }
  // Clicks the zero-based entry of a menu that must already be open, so tap the control first. In
  // the width menu entry 2 is width 3 and entry 3 is width 4.
  void choose(const char* id, int entry) {
    DrawingToolbarMenu* menu = menuOf(id);
    ASSERT_TRUE(menu);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(entry).center().toPoint());
  }
  ChartColorPickerPanel* colorPanel() const {
    // Null when the drawing has no colour action, as with the pitchfork, or when the picker is
    // closed.
    auto* picker = dynamic_cast<ChartColorPickerDropdown*>(control("DrawingToolbarActionId.color"));
    return picker ? picker->panel() : nullptr;
  }

  // Declared first so that it outlives the widget and controllers that schedule on it.
  ScopedManualTime time_;
  JovChartController chart_;
  DrawingController drawings_;
  KLineList candles_;
  QWidget window_;
  JovChartWidget* widget_ = nullptr;
  // Counts the notifications of drawings_. Tests set it to zero just before the step they measure.
  int notifications_ = 0;
  // Bounds the counting listener, which captures this. Being declared last, it is destroyed before
  // anything the listener could touch.
  Lifetime lifetime_;
};

// Compares the whole ordered list of names, so an added, missing or moved control fails. The
// objects are selected through the controller, which spares each kind a hit test of its own.
TEST_F(DrawingToolbarTest, EachDrawingShowsItsOwnActionsInItsOrder) {
  start();
  struct Row {
    const char* name;
    std::function<DrawingObject::Ptr(const DrawingObject::MapperPtr&)> make;
    std::vector<std::string> controls;
  };
  const std::vector<Row> rows{
      {"trend line",
       [](auto m) {
         return std::make_shared<LineObject>(m, ChartDataPoint{170, 100});
       },
       {"DrawingToolbarActionId.color", "DrawingToolbarActionId.width", "DrawingToolbarActionId.dashed",
        "DrawingToolbarActionId.lock", "DrawingToolbarActionId.delete"}},
      {"text",
       [](auto m) {
         return std::make_shared<TextObject>(m, ChartDataPoint{170, 100});
       },
       {"DrawingToolbarActionId.color", "DrawingToolbarActionId.fontSize", "DrawingToolbarActionId.lock",
        "DrawingToolbarActionId.delete"}},
      {"note",
       [](auto m) {
         return std::make_shared<NoteObject>(m, ChartDataPoint{170, 100});
       },
       {"DrawingToolbarActionId.color", "DrawingToolbarActionId.fontSize", "DrawingToolbarActionId.lock",
        "DrawingToolbarActionId.delete"}},
      {"pitchfork",
       [](auto m) {
         return std::make_shared<PitchforkObject>(m, ChartDataPoint{170, 100});
       },
       {"DrawingToolbarActionId.width", "DrawingToolbarActionId.lock", "DrawingToolbarActionId.delete"}},
      {"highlighter",
       [](auto m) {
         return std::make_shared<HighlighterObject>(m, ChartDataPoint{170, 100});
       },
       {"DrawingToolbarActionId.color", "DrawingToolbarActionId.lock", "DrawingToolbarActionId.delete"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DrawingObject::Ptr drawing = row.make(widget_->mapper());
    drawings_.addObject(drawing);
    drawings_.setSelectedObject(drawing);
    EXPECT_EQ(toolbar()->target(), drawing);
    EXPECT_EQ(controlNames(), row.controls);
    // Clearing drops the selection as well, which starts the shrink. The full duration has to pass
    // before the toolbar hides, and the next row then starts from a hidden one.
    drawings_.clear();
    time_->advance(DrawingToolbar::kAnimationMs);
    EXPECT_FALSE(toolbar()->isVisible());
  }
  // The measure lists nothing and never shows the toolbar.
  auto measure = std::make_shared<MeasureObject>(widget_->mapper(), ChartDataPoint{170, 100});
  drawings_.addObject(measure);
  drawings_.setSelectedObject(measure);
  EXPECT_FALSE(toolbar()->isVisible());
  EXPECT_EQ(toolbar()->target(), nullptr);
}

// Runs each action on a fresh line and checks four results: one notification, the line's new
// state, the style remembered for its kind, and a following line that starts in that style.
TEST_F(DrawingToolbarTest, EachActionChangesTheDrawingOnceAndOnlyStylesAreRemembered) {
  struct Row {
    const char* name;
    // Takes the fixture as an argument so the table's lambdas need no captures.
    std::function<void(DrawingToolbarTest&)> act;
    std::function<void(const LineObject&)> drawingAfter;
    DrawingToolStyle remembered;
  };
  // The style of a new line: opaque blue, width 1, solid. Locking must leave the remembered style
  // equal to this, because a lock is not a style.
  const DrawingToolStyle untouched{QColor::fromRgba(0xFF2196F3), 1, LineStyle::solid};
  const std::vector<Row> rows{
      {"width 3 from the menu",
       [](DrawingToolbarTest& t) {
         t.tap(t.control("DrawingToolbarActionId.width"));
         t.choose("DrawingToolbarActionId.width", 2);
       },
       [](const LineObject& l) { EXPECT_DOUBLE_EQ(l.strokeWidth(), 3); },
       {QColor::fromRgba(0xFF2196F3), 3, LineStyle::solid}},
      {"dotted from the menu",
       [](DrawingToolbarTest& t) {
         t.tap(t.control("DrawingToolbarActionId.dashed"));
         t.choose("DrawingToolbarActionId.dashed", 2);
       },
       [](const LineObject& l) { EXPECT_EQ(l.lineStyle, LineStyle::dotted); },
       {QColor::fromRgba(0xFF2196F3), 1, LineStyle::dotted}},
      {"a confirmed colour",
       [](DrawingToolbarTest& t) {
         t.tap(t.control("DrawingToolbarActionId.color"));
         ChartColorPickerPanel* panel = t.colorPanel();
         ASSERT_TRUE(panel);
         // The code shows alpha first, so 0xFF2196F3 reads #FF2196F3. It also shows that the panel
         // opens on the line's current colour.
         EXPECT_EQ(panel->headerCode(), QStringLiteral("#FF2196F3"));
         // Band 1, step 1 of the palette, then Confirm.
         ChartColorPaletteView* palette = panel->paletteView();
         // Picking a swatch changes the panel but not the line, which takes the colour at Confirm.
         // That is how two clicks still give a single notification.
         QTest::mouseClick(palette, Qt::LeftButton, {}, palette->swatchRect(0).center());
         t.tap(panel->confirmButton());
       },
       [](const LineObject& l) { EXPECT_EQ(l.color.rgba(), 0xFF292929u); },
       {QColor::fromRgba(0xFF292929), 1, LineStyle::solid}},
      {"lock", [](DrawingToolbarTest& t) { t.tap(t.control("DrawingToolbarActionId.lock")); },
       [](const LineObject& l) { EXPECT_TRUE(l.locked); }, untouched},
  };
  start();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    drawings_.clear();
    std::shared_ptr<LineObject> line = selectLine();
    ASSERT_EQ(drawings_.selectedObject(), line);
    // The kind's remembered style as the first line fixes it.
    drawings_.rememberStyleFromObject(*line);
    grown();
    // Adding and selecting the line also go through the controller, so the count restarts right
    // before the action.
    notifications_ = 0;
    row.act(*this);
    EXPECT_EQ(notifications_, 1);
    row.drawingAfter(*line);
    EXPECT_EQ(drawings_.rememberedStyle(*line), row.remembered);
    // The next line of the kind starts as remembered.
    LineObject next(widget_->mapper(), ChartDataPoint{100, 100});
    // White and 1 are passed in as the caller's own values. The expected colour is blue or
    // 0xFF292929, so a white line would mean that the remembered style had been ignored.
    drawings_.applyStyleToObject(next, QColor(Qt::white), 1);
    EXPECT_EQ(DrawingToolStyle::fromObject(next), row.remembered);
    // Choosing an entry or confirming a colour has to close its popup too.
    EXPECT_FALSE(menuOf("DrawingToolbarActionId.width"));
    EXPECT_FALSE(colorPanel());
  }
}

TEST_F(DrawingToolbarTest, FontSizeChangesOnlyTheSelectedTextAndIsNotRemembered) {
  start();
  auto text = std::make_shared<TextObject>(widget_->mapper(), ChartDataPoint{170, 100});
  drawings_.addObject(text);
  drawings_.setSelectedObject(text);
  grown();
  tap(control("DrawingToolbarActionId.fontSize"));
  DrawingToolbarMenu* menu = menuOf("DrawingToolbarActionId.fontSize");
  ASSERT_TRUE(menu);
  // Fixing the count together with the last entry, 42, catches a list that is cut short or
  // shifted. Entry 4, chosen below, is size 18.
  ASSERT_EQ(menu->entries().size(), 10u);
  EXPECT_EQ(menu->entries()[9].text, QStringLiteral("42"));
  choose("DrawingToolbarActionId.fontSize", 4);
  EXPECT_DOUBLE_EQ(text->fontSize, 18);
  // Nothing at all is stored for text after a size change, so the result is empty rather than a
  // style with default values.
  EXPECT_FALSE(drawings_.rememberedStyle(*text));
  // The next text starts at the default size.
  EXPECT_DOUBLE_EQ(TextObject(widget_->mapper(), ChartDataPoint{100, 100}).fontSize, 14);
  // A second tap on a control closes its open menu.
  tap(control("DrawingToolbarActionId.fontSize"));
  EXPECT_TRUE(menuOf("DrawingToolbarActionId.fontSize"));
  tap(control("DrawingToolbarActionId.fontSize"));
  EXPECT_FALSE(menuOf("DrawingToolbarActionId.fontSize"));
}

TEST_F(DrawingToolbarTest, MenuTextsAreInTheStylesLanguage) {
  const auto zh = JovChartZhCnLocalizations::shared();
  start(JovChartStyle{.localizations = zh});
  selectLine();
  grown();
  tap(control("DrawingToolbarActionId.dashed"));
  DrawingToolbarMenu* menu = menuOf("DrawingToolbarActionId.dashed");
  ASSERT_TRUE(menu);
  std::vector<QString> texts;
  for (const DrawingToolbarMenu::Entry& entry : menu->entries()) texts.push_back(entry.text);
  EXPECT_EQ(texts, (std::vector<QString>{zh->lineStyleSolid, zh->lineStyleDashed, zh->lineStyleDotted}));
  // Keeps the comparison above meaningful: if both languages had the same text, a menu stuck in
  // English could pass.
  EXPECT_NE(zh->lineStyleSolid, JovChartLocalizations::english().lineStyleSolid);
}

// Covers two ways to leave a popup without choosing: the panel's close button, and a press on
// another control.
TEST_F(DrawingToolbarTest, ClosingThePickerOrAPressOutsideChangesNothing) {
  start();
  std::shared_ptr<LineObject> line = selectLine();
  grown();
  tap(control("DrawingToolbarActionId.color"));
  ChartColorPickerPanel* panel = colorPanel();
  ASSERT_TRUE(panel);
  // Leaves an unconfirmed colour in the panel, so that closing it has something to discard.
  QTest::mouseClick(panel->paletteView(), Qt::LeftButton, {}, panel->paletteView()->swatchRect(5).center());
  notifications_ = 0;
  tap(panel->closeButton());
  EXPECT_FALSE(colorPanel());
  tap(control("DrawingToolbarActionId.width"));
  ASSERT_TRUE(menuOf("DrawingToolbarActionId.width"));
  // This one tap does two things: it closes the open width menu as a press outside it, and it
  // still reaches the lock.
  tap(control("DrawingToolbarActionId.lock"));
  EXPECT_FALSE(menuOf("DrawingToolbarActionId.width"));
  // Blue and width 1 are what the line started with, so neither popup left a trace.
  EXPECT_EQ(line->color.rgba(), 0xFF2196F3u);
  EXPECT_DOUBLE_EQ(line->strokeWidth(), 1);
  // Only the lock acted.
  EXPECT_TRUE(line->locked);
  EXPECT_EQ(notifications_, 1);
}

// Runs the same drag twice, once locked and once unlocked. The second run proves that the gesture
// really grabs the line, so the first one's lack of movement comes from the lock.
TEST_F(DrawingToolbarTest, ALockedDrawingIsNotDraggedButStillRestyled) {
  start();
  std::shared_ptr<LineObject> line = selectLine();
  grown();
  tap(control("DrawingToolbarActionId.lock"));
  ASSERT_TRUE(line->locked);
  const double before = line->startIndex();
  // Presses on the middle of the line and moves right by 4 and then 8 candles, so a line that
  // follows ends with a larger start index.
  const auto drag = [this] {
    QTest::mousePress(widget_, Qt::LeftButton, {}, at(180, 100));
    QTest::mouseMove(widget_, at(184, 104));
    QTest::mouseMove(widget_, at(188, 106));
    QTest::mouseRelease(widget_, Qt::LeftButton, {}, at(188, 106));
  };
  drag();
  EXPECT_DOUBLE_EQ(line->startIndex(), before);
  // The locked line swallows the press without losing its selection, which keeps the toolbar up
  // for the width change that follows.
  EXPECT_EQ(drawings_.selectedObject(), line);
  tap(control("DrawingToolbarActionId.width"));
  choose("DrawingToolbarActionId.width", 3);
  EXPECT_DOUBLE_EQ(line->strokeWidth(), 4);
  // Unlocked again, it moves with the pointer.
  tap(control("DrawingToolbarActionId.lock"));
  EXPECT_FALSE(line->locked);
  drag();
  EXPECT_GT(line->startIndex(), before);
}

TEST_F(DrawingToolbarTest, DeleteRemovesTheDrawingAndTheToolbarShrinksAway) {
  start();
  std::shared_ptr<LineObject> line = selectLine();
  grown();
  tap(control("DrawingToolbarActionId.delete"));
  EXPECT_TRUE(drawings_.objects().empty());
  EXPECT_EQ(drawings_.selectedObject(), nullptr);
  // Still there while it shrinks, for the drawing it showed, and deaf.
  EXPECT_EQ(toolbar()->target(), line);
  EXPECT_FALSE(toolbar()->interactive());
  time_->advance(DrawingToolbar::kAnimationMs);
  EXPECT_FALSE(toolbar()->isVisible());
  EXPECT_EQ(toolbar()->target(), nullptr);
}

TEST_F(DrawingToolbarTest, PressesOnTheToolbarNeverReachTheChartBeneath) {
  start();
  std::shared_ptr<LineObject> line = selectLine();
  grown();
  // Between the grip and the first control, and on the grip itself.
  const QRectF box = toolbar()->boxGeometry();
  const QWidget* grip = toolbar()->grip();
  // One pixel to the right of the grip at half its height, converted from grip to chart widget
  // coordinates, the ones boxGeometry uses.
  const QPoint gap = widget_->mapFromGlobal(grip->mapToGlobal(QPoint(grip->width() + 1, grip->height() / 2)));
  for (QPoint point : {gap, widget_->mapFromGlobal(grip->mapToGlobal(grip->rect().center()))}) {
    ASSERT_TRUE(box.contains(point));
    // childAt wants toolbar coordinates and the click wants those of the child found, hence the
    // two conversions of the same point.
    QTest::mouseClick(toolbar()->childAt(toolbar()->mapFrom(widget_, point)), Qt::LeftButton, {},
                      toolbar()->childAt(toolbar()->mapFrom(widget_, point))->mapFrom(widget_, point));
    // A press that reaches empty chart clears the selection, as clickEmptyChart relies on, so a
    // selection that survives shows the toolbar kept the press.
    EXPECT_EQ(drawings_.selectedObject(), line);
  }
}

TEST_F(DrawingToolbarTest, TheDeleteKeyShrinksTheToolbarLikeItsOwnDeleteAction) {
  start();
  selectLine();
  grown();
  widget_->setFocus();
  // The key goes to the chart widget, so the toolbar learns of the deletion through the drawing
  // controller and not through its own button.
  QTest::keyClick(widget_, Qt::Key_Delete);
  EXPECT_TRUE(drawings_.objects().empty());
  EXPECT_FALSE(toolbar()->interactive());
  time_->advance(DrawingToolbar::kAnimationMs);
  EXPECT_FALSE(toolbar()->isVisible());
}

TEST_F(DrawingToolbarTest, WidthTextTruncatesToWholePixels) {
  const JovChartLocalizations& en = JovChartLocalizations::english();
  // 3.99 is the telling case: rounding would give 4px, while dropping the fraction gives 3px.
  for (auto [width, text] : std::vector<std::pair<double, const char*>>{{1.5, "1px"}, {3.99, "3px"}, {2, "2px"}}) {
    EXPECT_EQ(DrawingToolbarActions::widthText(en, width), QLatin1String(text)) << width;
  }
}

// Steps through a full cycle of 160 ms each way: 80 and 80 to grow, then 80, 64 and 16 to shrink.
TEST_F(DrawingToolbarTest, TheScaleGrowsAndShrinksOverItsDurationOnTheManualClock) {
  start();
  selectLine();
  EXPECT_TRUE(toolbar()->isVisible());
  // The toolbar counts as visible as soon as the drawing is selected, although its scale is still
  // 0 until the clock moves.
  EXPECT_DOUBLE_EQ(toolbar()->scale(), 0);
  time_->advance(80);
  // Out-back: past 1 at half time, then settling.
  const double halfway = toolbar()->scale();
  // A linear growth would read 0.5 here. The usual out-back curve reads about 1.09, which lies
  // between the two bounds.
  EXPECT_GT(halfway, 1);
  EXPECT_LT(halfway, 1.15);
  // Half grown: the controls take no taps yet.
  EXPECT_FALSE(toolbar()->interactive());
  time_->advance(80);
  EXPECT_DOUBLE_EQ(toolbar()->scale(), 1);
  EXPECT_TRUE(toolbar()->interactive());
  EXPECT_TRUE(control("DrawingToolbarActionId.lock")->isVisible());

  clickEmptyChart();
  EXPECT_EQ(drawings_.selectedObject(), nullptr);
  // The shrink runs the same curve backwards.
  time_->advance(80);
  EXPECT_NEAR(toolbar()->scale(), halfway, 1e-9);
  EXPECT_FALSE(control("DrawingToolbarActionId.lock")->isVisible());
  // Now 144 of 160 ms have passed, so a tenth of the curve is left. The usual out-back curve gives
  // about 0.41 there, inside the bounds below.
  time_->advance(64);
  EXPECT_GT(toolbar()->scale(), 0);
  EXPECT_LT(toolbar()->scale(), 0.5);
  EXPECT_TRUE(toolbar()->isVisible());
  time_->advance(16);
  EXPECT_FALSE(toolbar()->isVisible());
  // A hidden toolbar leaves no animation step queued, so an idle chart does no work for it.
  EXPECT_EQ(time_->pendingCount(), 0u);
}

// Pixels of the toolbar's own painting: its surface, and its light icons
// and texts.
struct ToolbarInk {
  // Two pixel counts that tell whether the toolbar has painted its background and its contents,
  // without depending on where they land.
  int surface = 0;
  int light = 0;
};
// Renders the toolbar into an image of its own size and counts there. The painter is ended before
// the pixels are read, so that all drawing has reached the image.
ToolbarInk inkOf(DrawingToolbar& toolbar) {
  QImage image = test::chartImage(toolbar.width(), toolbar.height());
  QPainter painter(&image);
  toolbar.render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
  painter.end();
  ToolbarInk ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      // An exact match, so pixels blended at the edges or under icons do not count as surface. The
      // light count uses a grey threshold instead, which lets softened icon edges through.
      if (p == DrawingToolbar::kBackground) ++ink.surface;
      if (qGray(p) > 150) ++ink.light;
    }
  }
  return ink;
}

TEST_F(DrawingToolbarTest, WhileItGrowsAPictureOfTheWholeRowIsScaled) {
  start();
  selectLine();
  // At 32 ms the growth is far from finished and the controls are not interactive, yet both
  // background and icons must already show.
  time_->advance(32);
  const ToolbarInk early = inkOf(*toolbar());
  EXPECT_GT(early.surface, 0);
  EXPECT_GT(early.light, 0);
  // Another drawing mid-grow: the picture is of its shorter row.
  auto fork = std::make_shared<PitchforkObject>(widget_->mapper(), ChartDataPoint{150, 100});
  drawings_.addObject(fork);
  drawings_.setSelectedObject(fork);
  time_->advance(DrawingToolbar::kAnimationMs);
  const ToolbarInk full = inkOf(*toolbar());
  drawings_.setSelectedObject(nullptr);
  // Stops 16 ms before the shrink ends, where the row is small but still painted. Its surface must
  // therefore be above zero and below that of the full size.
  time_->advance(DrawingToolbar::kAnimationMs - 16);
  const ToolbarInk late = inkOf(*toolbar());
  EXPECT_GT(late.surface, 0);
  EXPECT_LT(late.surface, full.surface);
  EXPECT_GT(late.light, 0);
}

// Reversing must not jump: the scale right after reselecting equals the scale right before it, and
// the growth goes on from there.
TEST_F(DrawingToolbarTest, ReselectingWhileItShrinksGrowsItBackFromWhereItWas) {
  start();
  std::shared_ptr<LineObject> line = selectLine();
  grown();
  // At once, and midway through the shrink.
  for (qint64 after : {0, 48}) {
    SCOPED_TRACE(after);
    drawings_.setSelectedObject(nullptr);
    time_->advance(after);
    const double midway = toolbar()->scale();
    drawings_.setSelectedObject(line);
    EXPECT_NEAR(toolbar()->scale(), midway, 1e-9);
    time_->advance(DrawingToolbar::kAnimationMs);
    EXPECT_DOUBLE_EQ(toolbar()->scale(), 1);
    EXPECT_TRUE(toolbar()->interactive());
  }
}

TEST_F(DrawingToolbarTest, ControlsAreRebuiltOnlyWhenWhatTheyShowChanges) {
  start();
  std::shared_ptr<LineObject> line = selectLine();
  grown();
  // Taken after the growth, so the checks below count rebuilds relative to it and not to a fixed
  // total.
  const int builds = toolbar()->controlBuilds();
  // Dragging the line and hovering tell the controller, not the toolbar.
  drawings_.startMoving(line, 180, 100);
  drawings_.updateMoving(line, 182, 101);
  drawings_.finishMoving(line);
  drawings_.setHoveredObject(line);
  EXPECT_EQ(toolbar()->controlBuilds(), builds);
  // Writing the field tells nobody, so the controller has to be notified by hand before the
  // toolbar can see the new colour.
  line->color = QColor(Qt::red);
  drawings_.notifyListeners();
  EXPECT_EQ(toolbar()->controlBuilds(), builds + 1);
  // Another drawing selected while shown: the controls swap, the scale stays.
  auto fork = std::make_shared<PitchforkObject>(widget_->mapper(), ChartDataPoint{150, 100});
  drawings_.addObject(fork);
  drawings_.setSelectedObject(fork);
  EXPECT_EQ(toolbar()->controlBuilds(), builds + 2);
  EXPECT_EQ(toolbar()->controls().size(), 3u);
  // Holds without advancing the clock, which means the swap started no new growth.
  EXPECT_TRUE(toolbar()->interactive());
}

TEST_F(DrawingToolbarTest, PlacedSixPixelsInsideTheTopRightAndDraggedOnlyWithinTheArea) {
  start();
  std::shared_ptr<LineObject> line = selectLine();
  grown();
  const QRectF box = toolbar()->boxGeometry();
  EXPECT_NEAR(box.right(), area().right() - DrawingToolbar::kMargin, 1);
  EXPECT_NEAR(box.top(), area().top() + DrawingToolbar::kMargin, 1);

  struct Drag {
    const char* name;
    QPoint travel;
    std::function<void(QRectF)> check;
  };
  // Each travel is far larger than the 800 by 500 chart, so the box must stop at the area's edges
  // whatever its starting point. The second drag starts in the corner where the first one ended.
  const std::vector<Drag> drags{
      {"far up and left", QPoint(-5000, -5000),
       [this](QRectF b) {
         EXPECT_DOUBLE_EQ(b.left(), area().left());
         EXPECT_DOUBLE_EQ(b.top(), area().top());
       }},
      {"far down and right", QPoint(5000, 5000),
       [this](QRectF b) {
         EXPECT_NEAR(b.right(), area().right(), 1);
         EXPECT_NEAR(b.bottom(), area().bottom(), 1);
       }},
  };
  for (const Drag& drag : drags) {
    SCOPED_TRACE(drag.name);
    // The pointer stays put while the toolbar moves, so press, move and release all go to the grip
    // itself.
    QWidget* grip = toolbar()->grip();
    const QPoint from = grip->rect().center();
    QTest::mousePress(grip, Qt::LeftButton, {}, from);
    // Built by hand so that it carries a held left button and a position far outside the grip.
    // Local and global positions shift by the same travel and must agree.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + drag.travel), grip->mapToGlobal(QPointF(from + drag.travel)),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grip, &move);
    QTest::mouseRelease(grip, Qt::LeftButton, {}, from + drag.travel);
    drag.check(toolbar()->boxGeometry());
  }
  // Hidden and shown again, it is where it was left.
  const QRectF left = toolbar()->boxGeometry();
  clickEmptyChart();
  time_->advance(DrawingToolbar::kAnimationMs);
  drawings_.setSelectedObject(line);
  EXPECT_EQ(toolbar()->boxGeometry(), left);
  // A narrower chart pulls it back inside.
  widget_->resize(500, kHeight);
  EXPECT_NEAR(toolbar()->boxGeometry().right(), area().right(), 1);
  EXPECT_LE(toolbar()->boxGeometry().right(), area().right() + 0.5);
}

TEST_F(DrawingToolbarTest, TheAreaFollowsTheAxesAndAnAreaTooSmallKeepsItsTopLeft) {
  struct Row {
    const char* name;
    JovChartStyle style;
    std::function<void(QRectF area, double axis)> check;
  };
  // With the default style the area ends at 800 minus the price axis width and at 500 minus 20, or
  // 480. Moving the price axis left shifts both sides, and dropping the time axis gives the 20
  // pixels back.
  const std::vector<Row> rows{
      {"axis on the right", JovChartStyle{},
       [](QRectF a, double axis) {
         EXPECT_DOUBLE_EQ(a.left(), 0);
         EXPECT_DOUBLE_EQ(a.right(), kWidth - axis);
         EXPECT_DOUBLE_EQ(a.bottom(), kHeight - 20);
       }},
      {"axis on the left", JovChartStyle{.priceAxisAlignment = PriceAxisAlignment::left},
       [](QRectF a, double axis) {
         EXPECT_DOUBLE_EQ(a.left(), axis);
         EXPECT_DOUBLE_EQ(a.right(), kWidth);
       }},
      {"no time axis", JovChartStyle{.showTimeAxis = false},
       [](QRectF a, double) { EXPECT_DOUBLE_EQ(a.bottom(), kHeight); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    start(row.style);
    row.check(area(), widget_->priceAxisWidth());
  }
  // Returns to the default style, since the last row left the chart without a time axis.
  start();
  selectLine();
  grown();
  // In an area smaller than the box the limits for its position cross over, and the top left
  // corner must win. The empty size is the extreme case of this.
  for (QSize size : {QSize(120, 30), QSize(0, 0)}) {
    widget_->resize(size);
    const QRectF box = toolbar()->boxGeometry();
    EXPECT_DOUBLE_EQ(box.left(), area().left()) << size.width();
    EXPECT_DOUBLE_EQ(box.top(), area().top()) << size.width();
  }
}

TEST_F(DrawingToolbarTest, BeforeAnyLayoutOrWithoutASelectionThereIsNoToolbar) {
  JovChartWidget bare;
  EXPECT_EQ(bare.drawingToolbar(), nullptr);
  start();
  EXPECT_FALSE(toolbar()->isVisible());
  // Clearing with nothing selected shows nothing either.
  drawings_.clear();
  EXPECT_FALSE(toolbar()->isVisible());
  EXPECT_EQ(time_->pendingCount(), 0u);
  // A host that hands over another controller gets a toolbar that follows it.
  DrawingController other;
  // Starts from a copy of the current options, so the controller is the one thing that changes.
  JovChartWidgetOptions o = widget_->options();
  o.drawingController = &other;
  widget_->setOptions(std::move(o));
  ASSERT_EQ(toolbar()->controller(), &other);
  auto line = std::make_shared<LineObject>(widget_->mapper(), ChartDataPoint{170, 100});
  other.addObject(line);
  other.setSelectedObject(line);
  EXPECT_EQ(toolbar()->target(), line);
  // The former controller changes its selection while the toolbar shows a line of the new one. The
  // target must stay, or the toolbar would still be listening to the old controller.
  drawings_.setSelectedObject(nullptr);
  EXPECT_EQ(toolbar()->target(), line);
}

TEST_F(DrawingToolbarTest, GoldenToolbarAndWidthMenu) {
  start();
  std::shared_ptr<LineObject> line = selectLine();
  // These values are set on the line directly, so the notification below is what brings them into
  // the controls before the picture is taken.
  line->color = QColor::fromRgba(0xFFE42611);
  line->setStrokeWidth(2);
  line->lineStyle = LineStyle::dashed;
  drawings_.notifyListeners();
  grown();
  tap(control("DrawingToolbarActionId.width"));
  DrawingToolbarMenu* menu = menuOf("DrawingToolbarActionId.width");
  ASSERT_TRUE(menu);
  // The toolbar with its shadows on the chart's ground, the menu under it.
  const QSize bar = toolbar()->size();
  const QImage list = menu->grab().toImage();
  // As wide as the wider of the two and as tall as both together, so neither is clipped.
  QImage picture = test::chartImage(std::max(bar.width(), list.width()), bar.height() + list.height());
  {
    // The inner scope ends the painter before the picture is compared.
    QPainter painter(&picture);
    toolbar()->render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    painter.drawImage(DrawingToolbar::kRoom, bar.height(), list);
  }
  EXPECT_TRUE(testing::matchesGoldenIn(picture, "jov_view_chart/golden", "drawing_toolbar"));
}

}  // namespace
}  // namespace kw

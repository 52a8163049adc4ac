/*
 * Drives an inline price cell with real mouse and key events and checks what it submits, clears,
 * refuses and paints. The cell's callbacks lead into a recorder that notes each call at once and
 * can hold back the answer, which keeps a submit running for as long as a test needs. Time is
 * manual, so focus, selection and button taps take effect only when a helper runs the pending
 * queue. A second fixture builds the cells inside a table over one shared store, where an edit has
 * to outlive the widget showing it through refreshes and scrolling.
 */
#include "pages/main/home/data_list/widgets/inline_tp_sl_cell.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/loaders/loading_spinner.h"
#include "kit/widgets/tables/app_table.h"
#include "support/held_answers.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kw {
namespace {

// The row's actions: every call recorded, answers held while hold is set.
class RowActions : public test::HeldAnswers {
 public:
  std::vector<double> submits;
  int clears = 0;
  QStringList errors;
  bool answer = true;

  QCoro::Task<bool> submit(double price) {
    // Recorded before the gate, so a held call already counts and a second submit during the hold
    // would show up as a second entry.
    submits.push_back(price);
    co_await gate();
    // Read after the gate, so the value that counts is the one set when the hold is released.
    co_return answer;
  }
  QCoro::Task<bool> clear() {
    ++clears;
    co_await gate();
    co_return answer;
  }
};

class InlineTpSlCellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translation::ensureRegistered();
    window_ = std::make_unique<QWidget>();
    window_->resize(420, 200);
    outside_ = new QWidget(window_.get());
    // Covers y 120 to 200, while make() puts cells at y 10 to 34, so a click here cannot hit a
    // cell.
    outside_->setGeometry(0, 120, 420, 80);
    window_->show();
    window_->activateWindow();
    // A widget reports hasFocus() only while its window is the active one, and many checks below
    // depend on that.
    QApplication::setActiveWindow(window_.get());
    QApplication::processEvents();
  }
  void TearDown() override {
    // The window takes its cells along while actions_ and time_ still exist; the cells' callbacks
    // capture the fixture and must not outlive it.
    window_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // cells released later go now
  }

  // Text and value are passed separately so that a test can show "--" and still have a price
  // behind it. Without withClear, onClear is an empty std::function, which is how a cell is told
  // that its price cannot be removed.
  InlineTpSlCellOptions options(const QString& displayText, std::optional<double> value, bool withClear = true) {
    return {.displayText = displayText,
            .labelKey = QStringLiteral("take_profit_hint"),
            .initialValue = value,
            .onSubmit = [this](double p) { return actions_.submit(p); },
            .onClear = withClear ? std::function<QCoro::Task<bool>()>([this] { return actions_.clear(); })
                                 : std::function<QCoro::Task<bool>()>(),
            .onError = [this](const QString& message) { actions_.errors.push_back(message); },
            .color = KitColor::fixed(QColor::fromRgba(0xFF5ECC89)),
            .identity = QStringLiteral("tp_Binance:id:7_BTCUSDT_LONG_BUY")};
  }
  // The window owns the cell. Each call uses the same spot, so loops delete their cell before
  // making the next one.
  InlineTpSlCell* make(InlineTpSlCellOptions o, InlineTpSlCellStore* store = nullptr) {
    auto* cell = new InlineTpSlCell(std::move(o), store, window_.get());
    cell->setGeometry(10, 10, 200, 24);
    cell->show();
    return cell;
  }
  // A press and release as the window system delivers them.
  void click(QWidget* on, QPoint at = {4, 8}) {
    // Sent to the native window rather than to the widget, so Qt picks the receiver by position
    // and whatever lies on top, such as a dialog, gets the press.
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, on->mapTo(window_.get(), at));
    QApplication::processEvents();
    time_->runPending();  // a button's tap runs once the field has let the focus go
  }
  // Takes two rounds of the manual clock: click() runs the first, and the second lets through what
  // the tap itself queued. Reading the focus or the selected text after only one round would be
  // too early.
  void startEditing(InlineTpSlCell* cell) {
    click(cell);
    time_->runPending();  // the frame after: focus and selection
  }
  // Selecting everything makes the first key replace the old text. An empty string sends no key at
  // all and so leaves the field as it was; emptying needs field()->clear().
  static void type(InlineTpSlCell* cell, const QString& text) {
    cell->field()->selectAll();
    QTest::keyClicks(cell->field(), text);
  }
  // The key goes straight to the field whatever has the focus. The cell must be editing, because
  // field() is null otherwise.
  static void press(InlineTpSlCell* cell, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(cell->field(), key, modifiers);
    QApplication::processEvents();
  }

  // Declared first and so destroyed last, after the window and the recorder that work under the
  // manual clock.
  ScopedManualTime time_;
  RowActions actions_;
  std::unique_ptr<QWidget> window_;
  QWidget* outside_ = nullptr;
};

TEST_F(InlineTpSlCellTest, EditingStartsFromTheShownPriceWithoutSeparatorsOrFromTheValue) {
  struct Case {
    const char* display;
    std::optional<double> value;
    const char* initial;
  };
  // A usable shown text wins over the value, stripped of spaces and commas but keeping its
  // decimals: " 65,000.0000 " gives "65000.0000", not "65000". With "--" or nothing shown, the
  // value is written out in plain digits, 0.00000012 without an exponent. A value of zero, below
  // zero or missing gives an empty field, even when "70,000" is on show.
  const std::vector<Case> cases = {
      {"--", 65000.5, "65000.5"},          {"1,234.5", 1234.5, "1234.5"},   {" 65,000.0000 ", 65000, "65000.0000"},
      {"--", 65000.0, "65000"},            {"", 0.00000012, "0.00000012"}, {"70,000", 0, ""},
      {"-5.0000", -5, ""},                 {"--", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    InlineTpSlCell* cell = make(options(c.display, c.value));
    startEditing(cell);
    ASSERT_TRUE(cell->isEditing()) << c.display;
    EXPECT_EQ(cell->field()->text(), QString::fromUtf8(c.initial)) << c.display;
    EXPECT_TRUE(cell->field()->hasFocus()) << c.display;
    // The whole text is selected, so the first typed digit replaces the old price instead of being
    // added to it.
    EXPECT_EQ(cell->field()->selectedText(), QString::fromUtf8(c.initial)) << c.display;
    delete cell;
  }
}

TEST_F(InlineTpSlCellTest, ReturnAndKeypadEnterSubmitTheTypedPriceAndOnlySuccessLeavesEditing) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool answer;
  };
  const std::vector<Case> cases = {
      {Qt::Key_Return, {}, true}, {Qt::Key_Enter, Qt::KeypadModifier, true}, {Qt::Key_Return, {}, false}};
  // Another field of the window, as an order panel's quantity is.
  auto* quantity = new QLineEdit(window_.get());
  // At y 60 it lies clear of the cell, yet it is a focus candidate in the same window, so focus
  // moving on when the cell's field goes away would be noticed.
  quantity->setGeometry(10, 60, 100, 24);
  quantity->show();
  for (const Case& c : cases) {
    actions_.submits.clear();
    actions_.answer = c.answer;
    InlineTpSlCell* cell = make(options("65,000.0000", 65000));
    startEditing(cell);
    type(cell, "70000.5");
    press(cell, c.key, c.modifiers);
    // An exact comparison is fine here because 70000.5 has an exact binary form.
    EXPECT_EQ(actions_.submits, std::vector<double>{70000.5}) << c.key;
    // A false answer keeps the field open with its text, while true closes it.
    EXPECT_EQ(cell->isEditing(), !c.answer) << c.key;
    EXPECT_FALSE(quantity->hasFocus()) << "the keyboard does not move on to another field";
    if (!c.answer) {
      EXPECT_EQ(cell->field()->text(), QStringLiteral("70000.5"));  // kept to try again
    }
    delete cell;
  }
}

TEST_F(InlineTpSlCellTest, CancelRestoresTheShownPriceAndSubmitsNothing) {
  InlineTpSlCell* cell = make(options("65,000.0000", 65000));
  startEditing(cell);
  type(cell, "1");
  click(cell->cancelButton(), {6, 6});
  EXPECT_FALSE(cell->isEditing());
  EXPECT_EQ(cell->field(), nullptr);
  EXPECT_TRUE(actions_.submits.empty());
  // The second edit must start from the shown price again; the "1" typed before the cancel is
  // gone.
  startEditing(cell);
  EXPECT_EQ(cell->field()->text(), QStringLiteral("65000.0000"));
  click(cell->confirmButton(), {6, 6});  // unchanged, yet confirmed: the owner decides
  EXPECT_EQ(actions_.submits, std::vector<double>{65000});
}

TEST_F(InlineTpSlCellTest, ATapOutsideConfirmsOnlyAChangedValue) {
  // "leaves" ends editing without any callback. "refuses" calls onError and keeps the field open,
  // so it is the one outcome after which the cell still edits.
  enum class Outcome { leaves, submits, clears, refuses };
  struct Case {
    const char* name;
    std::optional<double> value;
    const char* typed;
    bool withClear;
    Outcome outcome;
  };
  // Prices are compared as numbers: 65000.000000001 is 1e-9 away from 65000, under the 1e-8
  // tolerance, and counts as unchanged. For an unset leg both an empty field and "0" mean no
  // change. Emptying a set price is a change, which ends in a clear if the cell has one and in a
  // refusal if not.
  const std::vector<Case> cases = {
      {"the same price within 1e-8", 65000, "65000.000000001", true, Outcome::leaves},
      {"a new price", 65000, "66000", true, Outcome::submits},
      {"letters", 65000, "abc", true, Outcome::refuses},
      {"a set price emptied", 65000, "", true, Outcome::clears},
      {"an unset price left empty", std::nullopt, "", true, Outcome::leaves},
      {"a price typed into an unset leg", std::nullopt, "5", true, Outcome::submits},
      {"zero typed into an unset leg", std::nullopt, "0", true, Outcome::leaves},
      {"a set price emptied without a clear", 65000, "", false, Outcome::refuses},
  };
  for (const Case& c : cases) {
    // Starts each case with fresh counts and an empty error list.
    actions_ = {};
    InlineTpSlCell* cell = make(options(c.value ? "65,000.0000" : "--", c.value, c.withClear));
    startEditing(cell);
    type(cell, QString::fromUtf8(c.typed));
    // type() sends no keys for an empty string, so the old price would still be there without
    // this.
    if (QString::fromUtf8(c.typed).isEmpty()) cell->field()->clear();
    click(outside_);
    EXPECT_EQ(actions_.submits.size(), c.outcome == Outcome::submits ? 1u : 0u) << c.name;
    EXPECT_EQ(actions_.clears, c.outcome == Outcome::clears ? 1 : 0) << c.name;
    EXPECT_EQ(actions_.errors.size(), c.outcome == Outcome::refuses ? 1 : 0) << c.name;
    EXPECT_EQ(cell->isEditing(), c.outcome == Outcome::refuses) << c.name;
    delete cell;
  }
  // The list was reset for each case, so this is the error of the last one, the emptied price
  // without a clear. value(0) yields an empty string on an empty list, so a missing error fails
  // the check instead of crashing.
  EXPECT_EQ(actions_.errors.value(0), QStringLiteral("Please enter a Take profit price greater than 0"));
}

TEST_F(InlineTpSlCellTest, PressesInADialogOverTheWindowAreNoTapOutside) {
  InlineTpSlCell* cell = make(options("65,000.0000", 65000));
  startEditing(cell);
  // Text that a tap outside would refuse, so a press wrongly taken for one shows up as an entry in
  // errors.
  type(cell, "abc");
  // The refusal's alert: pressing its buttons must not refuse again.
  auto* content = new QWidget;
  content->setFixedSize(120, 60);
  DialogRoute* route = DialogRoute::push(window_.get(), content, {.animated = false});
  ASSERT_NE(route, nullptr);
  QApplication::processEvents();
  click(content, {10, 10});
  click(route, {2, 2});
  EXPECT_TRUE(actions_.errors.isEmpty());
  EXPECT_TRUE(cell->isEditing());
  route->close();
  // Carries out any deletion that closing the route has queued, so that the next click can reach
  // outside_.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
  // The same kind of press now does refuse, which shows that the empty list above was due to the
  // dialog and not to a cell that had stopped listening.
  click(outside_);
  EXPECT_EQ(actions_.errors.size(), 1);
}

// The shown price: its dashed underline (3 on, 2 off) as wide as the text,
// in the leg's colour at 70 %, grey without one.
TEST_F(InlineTpSlCellTest, TheDashedUnderlineFollowsTheTextWidthAndColour) {
  struct Case {
    const char* name;
    const char* display;
    std::optional<QRgb> color;
    int width;
    QRgb dash;
  };
  const std::vector<Case> cases = {
      {"take-profit colour", "65,000.0000", 0xFF5ECC89, 200, 0xFF5ECC89},
      {"no colour", "64,000.0000", std::nullopt, 200, 0xFF808080},
      {"cut to a narrow cell", "65,000.0000", 0xFFED201D, 30, 0xFFED201D},
      {"nothing shown", "", 0xFF5ECC89, 200, 0xFF5ECC89},
  };
  for (const Case& c : cases) {
    InlineTpSlCellOptions o = options(c.display, 65000);
    o.color = c.color ? std::optional<KitColor>(KitColor::fixed(QColor::fromRgba(*c.color))) : std::nullopt;
    InlineTpSlCell* cell = make(std::move(o));
    cell->resize(c.width, 24);
    // An empty text still gets an underline, 10 pixels wide, so the cell keeps something to see
    // and tap.
    const double expected = QString(c.display).isEmpty() ? 10 : cell->underlineWidth();
    EXPECT_LE(cell->underlineWidth(), c.width) << c.name;
    EXPECT_EQ(cell->underlineWidth(), expected) << c.name;

    QImage image(cell->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background. The ground stays transparent, and any
    // pixel with alpha was painted by the cell.
    cell->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Turns premultiplied channels back into plain ones; at 70 % alpha they would otherwise read
    // darker than the dash colour.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // The underline is the lowest painted line.
    int line = -1;
    for (int y = image.height() - 1; y >= 0 && line < 0; --y) {
      for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(image.pixel(x, y)) > 0) {
          line = y;
          break;
        }
      }
    }
    ASSERT_GE(line, 0) << c.name;
    // Index of the last pixel the underline touches. For width 10 that is 9: pixels 0 to 2 and 5
    // to 7 must be painted, 3, 4, 8 and 9 blank. The loop goes three pixels further, so a dash
    // starting at 10 would be caught.
    const int last = static_cast<int>(std::ceil(cell->underlineWidth())) - 1;
    for (int x = 0; x <= last + 3 && x < image.width(); ++x) {
      const bool on = x <= last && x % 5 < 3;
      EXPECT_EQ(qAlpha(image.pixel(x, line)) > 0, on) << c.name << " x=" << x;
    }
    const QColor dash = QColor::fromRgba(image.pixel(0, line));
    EXPECT_NEAR(dash.alphaF(), 0.7, 0.01) << c.name;
    // Channels within the rounding of a premultiplied surface.
    EXPECT_NEAR(dash.red(), qRed(c.dash), 2) << c.name;
    EXPECT_NEAR(dash.green(), qGreen(c.dash), 2) << c.name;
    EXPECT_NEAR(dash.blue(), qBlue(c.dash), 2) << c.name;
    delete cell;
  }
}

// The dashes filled together set the very pixels a fill of each dash on
// its own sets: over a patterned ground, at whole and half-pixel heights,
// cut short at fractional widths, moved by the painter (partly off the
// image too) and on either surface a window paints into.
TEST_F(InlineTpSlCellTest, UnderlineDashesFillThePixelsOfOneFillEach) {
  const auto paint = [](QImage::Format format, QPoint offset, double y, double width, QColor color, bool together) {
    QImage image(40, 24, format);
    for (int row = 0; row < image.height(); ++row) {
      // Neighbouring pixels differ, so a translucent dash that is shifted, blended twice or
      // rounded differently changes the result, which a plain ground could hide.
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, row, qRgb(x * 6, row * 10, (x * row) % 255));
    }
    QPainter painter(&image);
    painter.translate(offset);
    if (together) {
      InlineTpSlCell::fillUnderlineDashes(painter, y, width, color);
    } else {
      // The reference: a dash every 5 units, the last one cut to what is left. Width 17.5 gives
      // dashes at 0, 5, 10 and 15, the last 2.5 wide; width 0.4 gives a single dash of 0.4.
      for (double x = 0; x < width; x += 5) painter.fillRect(QRectF(x, y, std::min(3.0, width - x), 1), color);
    }
    return image;
  };
  QColor translucent(0x5E, 0xCC, 0x89);
  translucent.setAlphaF(0.7f);
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
    // The last offset puts the start of the first dash left of the image and, for heights such as
    // 10, the whole line above it. Width 60 runs past the right edge of the 40 pixel image.
    for (const QPoint offset : {QPoint(0, 0), QPoint(3, 7), QPoint(-4, -11)}) {
      // 10.49, 10.5 and 11.51 lie on either side of where a height rounds to the next pixel row.
      for (const double y : {10.0, 10.5, 10.49, 11.51, 0.25}) {
        for (const double width : {0.4, 2.6, 3.0, 17.5, 31.3, 60.0}) {
          for (const QColor& color : {translucent, QColor(0xED, 0x20, 0x1D)}) {
            EXPECT_EQ(paint(format, offset, y, width, color, true), paint(format, offset, y, width, color, false))
                << "format " << format << " at " << offset.x() << "," << offset.y() << " y " << y << " width " << width;
          }
        }
      }
    }
  }
}

// Return is an explicit confirmation, so it calls clear even where nothing was set; a tap outside
// with the same empty field just leaves editing.
TEST_F(InlineTpSlCellTest, EnterOnAnEmptyFieldClearsEvenAnUnsetLegAndWithoutAClearRefuses) {
  InlineTpSlCell* cell = make(options("--", std::nullopt));
  startEditing(cell);
  press(cell, Qt::Key_Return);
  EXPECT_EQ(actions_.clears, 1);
  EXPECT_FALSE(cell->isEditing());

  InlineTpSlCellOptions priceCell = options("64,000.0000", 64000, false);
  priceCell.labelKey = QStringLiteral("order_hint");
  // Lies exactly over the first cell, which still exists. The later sibling is stacked on top and
  // therefore gets the click.
  InlineTpSlCell* price = make(std::move(priceCell));
  startEditing(price);
  price->field()->clear();
  press(price, Qt::Key_Return);
  // The message is built from the cell's own label key, hence a key other than the one options()
  // sets.
  EXPECT_EQ(actions_.errors, QStringList{kw::tr("enter_price_greater_than_zero", {{"label", kw::tr("order_hint")}})});
  EXPECT_TRUE(price->isEditing());
}

TEST_F(InlineTpSlCellTest, WhileASubmitRunsTheSpinnerShowsAndFurtherInputDoesNothing) {
  InlineTpSlCell* cell = make(options("65,000.0000", 65000));
  startEditing(cell);
  type(cell, "70000");
  // Has to be set before the key press, because the submit reaches the gate during it.
  actions_.hold = true;
  press(cell, Qt::Key_Return);
  ASSERT_TRUE(cell->isSubmitting());
  ASSERT_NE(cell->spinner(), nullptr);
  EXPECT_TRUE(cell->spinner()->isVisible());
  EXPECT_EQ(cell->confirmButton(), nullptr);
  EXPECT_EQ(cell->cancelButton(), nullptr);

  press(cell, Qt::Key_Return);
  press(cell, Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClicks(cell->field(), "9");
  click(outside_);
  // Direct calls are ignored as well as events: a cancel now would drop the edit that the running
  // submit still has to finish.
  cell->cancelEditing();
  cell->startEditing();
  EXPECT_EQ(actions_.submits, std::vector<double>{70000});
  EXPECT_EQ(cell->field()->text(), QStringLiteral("70000"));
  EXPECT_TRUE(cell->isEditing());

  actions_.release();
  QApplication::processEvents();
  EXPECT_FALSE(cell->isSubmitting());
  EXPECT_FALSE(cell->isEditing());
  EXPECT_EQ(cell->spinner(), nullptr);
}

TEST_F(InlineTpSlCellTest, NewInputsWhileEditingKeepTheTypedTextAndAfterwardsStartFromTheNewPrice) {
  InlineTpSlCell* cell = make(options("65,000.0000", 65000));
  startEditing(cell);
  type(cell, "71000");
  // New options must not overwrite what the user is typing; the new price becomes the starting
  // text only once this edit has ended.
  cell->setOptions(options("66,000.0000", 66000));
  EXPECT_EQ(cell->field()->text(), QStringLiteral("71000"));
  EXPECT_TRUE(cell->field()->hasFocus());
  click(cell->cancelButton(), {6, 6});
  EXPECT_EQ(cell->initialText(), QStringLiteral("66000.0000"));
  startEditing(cell);
  EXPECT_EQ(cell->field()->text(), QStringLiteral("66000.0000"));
}

TEST_F(InlineTpSlCellTest, ACellRemovedWhileItsSubmitRunsDropsTheAnswer) {
  InlineTpSlCell* cell = make(options("65,000.0000", 65000));
  startEditing(cell);
  type(cell, "70000");
  actions_.hold = true;
  press(cell, Qt::Key_Return);
  // The submit is still suspended at the gate, and the recorder outlives the cell. On release,
  // what follows the answer must notice that the cell is gone.
  delete cell;
  actions_.release();  // resumes the submit with its cell gone: nothing touched
  QApplication::processEvents();
  EXPECT_EQ(actions_.submits.size(), 1u);
}

// The positions table's take-profit column: one cell per row, the edits in
// a store keyed by the cell's identity.
class InlineTpSlCellInTableTest : public InlineTpSlCellTest {
 protected:
  void SetUp() override {
    InlineTpSlCellTest::SetUp();
    table_ = new AppTable({}, window_.get());
    table_->setGeometry(0, 0, 420, 120);
    table_->show();
    refresh(65000);
  }

  // The list rebuilt from new rows: 20 positions, each take-profit at base + i.
  void refresh(double base) {
    ValueList rows;
    for (int i = 0; i < 20; ++i) {
      // Row 2 after refresh(65500) is S2USDT at 65502, so a test can tell both the row and the
      // refresh from the price.
      rows.push_back(Value::object({{"symbol", QStringLiteral("S%1USDT").arg(i)}, {"tp", base + i}}));
    }
    AppTableColumn symbol{.title = "symbol", .key = "symbol", .width = 120};
    AppTableColumn tp{.title = "take_profit_hint", .key = "tp", .width = 240};
    tp.cellBuilder = [this](QWidget*, const Value& row, const Value& value) -> QWidget* {
      InlineTpSlCellOptions o = options(QString::number(value.toDouble(), 'f', 4), value.toDouble());
      // options() gives every cell the same identity, which would make all rows share one edit in
      // the store. The symbol keeps them apart and stays the same across refreshes.
      o.identity = QStringLiteral("tp_") + row.value("symbol").toString();
      return new InlineTpSlCell(std::move(o), &store_);
    };
    table_->setOptions({.columns = {symbol, tp}, .rows = rows, .rowHeight = 30});
    QApplication::processEvents();
  }
  // Null while the row is scrolled out of view. A refresh or scroll may replace the widget, so
  // tests ask again rather than keep the pointer.
  InlineTpSlCell* cellOfRow(int row) const { return qobject_cast<InlineTpSlCell*>(table_->cellWidget(row, 1)); }

  // Destroyed before the base fixture's members, which is fine because TearDown has already
  // deleted the window and the cells that point here.
  InlineTpSlCellStore store_;
  AppTable* table_ = nullptr;
};

TEST_F(InlineTpSlCellInTableTest, AnEditSurvivesARefreshAndAScrollAndSubmitsOnce) {
  startEditing(cellOfRow(0));
  type(cellOfRow(0), "71000");
  refresh(66000);
  InlineTpSlCell* rebuilt = cellOfRow(0);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_TRUE(rebuilt->isEditing());
  EXPECT_EQ(rebuilt->field()->text(), QStringLiteral("71000"));
  EXPECT_TRUE(rebuilt->field()->hasFocus());
  EXPECT_FALSE(cellOfRow(1)->isEditing());

  // At 30 pixels a row, an offset of 300 makes row 10 the first visible one.
  table_->setVerticalOffset(300);  // row 0 leaves the view
  QApplication::processEvents();
  EXPECT_EQ(cellOfRow(0), nullptr);
  EXPECT_TRUE(store_.contains("tp_S0USDT"));
  table_->setVerticalOffset(0);
  QApplication::processEvents();
  ASSERT_TRUE(cellOfRow(0)->isEditing());
  EXPECT_EQ(cellOfRow(0)->field()->text(), QStringLiteral("71000"));

  press(cellOfRow(0), Qt::Key_Return);
  EXPECT_EQ(actions_.submits, std::vector<double>{71000});
  EXPECT_FALSE(cellOfRow(0)->isEditing());
  table_->setVerticalOffset(300);
  // Released cells are deleted later, and plain processEvents() does not do it here; only once
  // they are gone can the store be checked for leftovers.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the released cells go
  EXPECT_FALSE(store_.contains("tp_S0USDT"));  // nothing kept once no edit runs
}

TEST_F(InlineTpSlCellInTableTest, TappingAnotherRowsCellConfirmsTheChangedOneAndEditsTheOther) {
  startEditing(cellOfRow(0));
  type(cellOfRow(0), "71000");
  // One click does two jobs: for row 0 it is a tap outside that confirms 71000, for row 1 it
  // starts editing.
  startEditing(cellOfRow(1));
  EXPECT_EQ(actions_.submits, std::vector<double>{71000});
  EXPECT_FALSE(cellOfRow(0)->isEditing());
  ASSERT_TRUE(cellOfRow(1)->isEditing());
  EXPECT_EQ(cellOfRow(1)->field()->text(), QStringLiteral("65001.0000"));
  EXPECT_TRUE(cellOfRow(1)->field()->hasFocus());
  // Unchanged: a tap on the symbol column just leaves editing.
  click(table_->body(), {20, 15});
  EXPECT_FALSE(cellOfRow(1)->isEditing());
  EXPECT_EQ(actions_.submits.size(), 1u);
}

TEST_F(InlineTpSlCellInTableTest, AnEditWhoseRowWentDoesNotComeBackWithALaterRowOfTheSameIdentity) {
  startEditing(cellOfRow(0));
  type(cellOfRow(0), "71000");
  table_->setOptions({.columns = table_->options().columns, .rows = {}, .rowHeight = 30});  // the position closed
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // For the store a closed row looks like one scrolled away, so the edit stays until its owner
  // calls retainOnly() with the identities that still exist.
  EXPECT_TRUE(store_.contains("tp_S0USDT"));
  store_.retainOnly({});
  EXPECT_FALSE(store_.contains("tp_S0USDT"));
  refresh(65000);  // opened again
  EXPECT_FALSE(cellOfRow(0)->isEditing());
}

TEST_F(InlineTpSlCellInTableTest, ASubmitRunningAcrossARefreshEndsInTheNewCell) {
  startEditing(cellOfRow(2));
  type(cellOfRow(2), "80000");
  actions_.hold = true;
  press(cellOfRow(2), Qt::Key_Return);
  refresh(65500);  // a push arrives while the exchange answers
  table_->setVerticalOffset(300);  // and the row is scrolled away and back
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  store_.retainOnly({});  // a running submit keeps its edit even unshown
  EXPECT_TRUE(store_.contains("tp_S2USDT"));
  table_->setVerticalOffset(0);
  QApplication::processEvents();
  // The cell that sent the submit is gone; this one took over the running state from the store.
  ASSERT_TRUE(cellOfRow(2)->isSubmitting());
  EXPECT_NE(cellOfRow(2)->spinner(), nullptr);
  press(cellOfRow(2), Qt::Key_Return);
  EXPECT_EQ(actions_.submits.size(), 1u);

  actions_.release();
  QApplication::processEvents();
  EXPECT_FALSE(cellOfRow(2)->isEditing());
  EXPECT_FALSE(cellOfRow(2)->isSubmitting());
  // The answer ended the edit in the new cell, which shows the refreshed price 65500 + 2 and not
  // the typed 80000.
  EXPECT_EQ(cellOfRow(2)->initialText(), QStringLiteral("65502.0000"));
}

}  // namespace
}  // namespace kw

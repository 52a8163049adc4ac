// The trade-mount editor's rows: the tab strip, selects, the read-only and
// author rows, the hint and the leverage editor, driven by pointer and keys.
#include "foundation/scheduler.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/fields/quantity_slider_bar.h"
#include "kit/widgets/fields/select_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/menus/app_dropdown_menu.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_dropdown_row.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_hint.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_leverage_row.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_plain_text_row.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_read_only_row.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_tab_bar.h"
#include "support/scoped_locale.h"

#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <memory>

namespace kw::test {
namespace {

using detail::MountDropdownRow;
using detail::MountLabeledRow;
using detail::MountLeverageRow;
using detail::MountReadOnlyRow;
using detail::MountTabBar;

// Fixture for the row tests. Widgets under test become children of window_, so each test can
// create them with a bare new and leave their deletion to the window. The locale is fixed to US
// English because the tests compare translated texts, and time_ lets a test step animations and
// queued taps by hand.
class MountRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(450, 400);
    window_->show();
  }
  // The window goes first, while locale_ and time_ still exist, and takes its child rows with it.
  // Objects queued with deleteLater would otherwise wait for an event loop that no longer runs
  // here, so their delete events are sent at once.
  void TearDown() override {
    window_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Parents, sizes and shows a widget, then returns it with its own type. The height is asked for
  // the given width, so the width has to be settled first. Each widget lands at (10, 10), so a
  // second one in the same test overlaps the first; the tests reach widgets through pointers, not
  // through window positions.
  template <class W>
  W* place(W* widget, int width = 420) {
    widget->setParent(window_.get());
    widget->setGeometry(10, 10, width, widget->resizeGetHeight(width));
    // Needed even though the window is visible: setParent hides a widget until it is shown again.
    widget->show();
    testing::pumpEvents(2);
    return widget;
  }

  ScopedLocale locale_{kLocaleEnUs};
  ScopedManualTime time_;
  std::unique_ptr<QWidget> window_;
};

// Four tabs share a width of 450, so each gets 112.5. An index outside 0 to 3 is pulled to the
// nearest end: 7 shows tab 3 and -1 shows tab 0.
TEST_F(MountRowsTest, TheTabStripClampsItsIndexSplitsTheWidthAndCentresTheUnderline) {
  std::vector<int> tapped;
  auto* bar = place(new MountTabBar({.activeIndex = 7, .onTabChange = [&](int i) { tapped.push_back(i); }}), 450);
  EXPECT_EQ(bar->height(), MountTabBar::kHeight);
  EXPECT_EQ(bar->shownIndex(), 3);
  EXPECT_DOUBLE_EQ(bar->tabWidth(), 112.5);
  std::vector<QString> labels;
  for (auto* button : bar->buttons()) labels.push_back(button->label()->text());
  EXPECT_EQ(labels, (std::vector<QString>{"Info", "Parameters", "Risk", "Author"}));
  EXPECT_TRUE(bar->buttons()[3]->isActive());
  // The underline is wider than a tab and reaches past both of its edges.
  EXPECT_DOUBLE_EQ(bar->underlineLeft(3), (112.5 - 200) / 2 + 3 * 112.5);
  // The left edge is -43.75 + 337.5 = 293.75, which rounds to 294. The fractional position is kept
  // until this last step, so rounding errors do not add up over the tabs.
  EXPECT_EQ(bar->underline()->geometry(), QRect(qRound(bar->underlineLeft(3)), 31, 200, 1));
  EXPECT_EQ(bar->indicator()->x(), qRound(3 * 112.5));
  // The indicator lies over the active tab and must let clicks through to the button there.
  EXPECT_TRUE(bar->indicator()->testAttribute(Qt::WA_TransparentForMouseEvents));

  // New options on a live strip start a slide instead of a jump. Halfway through kSlideMs the
  // indicator is strictly between tab 3 and tab 0, and the second advance carries the clock past
  // the end, where it must rest at exactly 0.
  bar->setOptions({.activeIndex = -1, .onTabChange = [&](int i) { tapped.push_back(i); }});
  EXPECT_EQ(bar->shownIndex(), 0);
  time_->advance(MountTabBar::kSlideMs / 2);
  EXPECT_GT(bar->indicator()->x(), 0);
  EXPECT_LT(bar->indicator()->x(), qRound(3 * 112.5));
  time_->advance(MountTabBar::kSlideMs);
  EXPECT_EQ(bar->indicator()->x(), 0);
  EXPECT_EQ(bar->buttons()[0]->label()->textColor(), KitColor(KitColorRole::strongText).resolve());
  EXPECT_EQ(bar->buttons()[3]->label()->textColor(), KitColor(KitColorRole::secondaryText).resolve());

  // The list holds just this one click, which also shows that setting activeIndex from outside
  // does not call onTabChange.
  QTest::mouseClick(bar->buttons()[1], Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(tapped, (std::vector<int>{1}));
}

TEST_F(MountRowsTest, ATappedTabReportsItsIndexThroughTheStripUnderThePointer) {
  std::vector<int> tapped;
  auto* bar = place(new MountTabBar({.activeIndex = 0, .onTabChange = [&](int i) { tapped.push_back(i); }}), 450);
  // The tab borders are at 112.5, 225 and 337.5, so these four points fall into tabs 0, 1, 2 and 3
  // in turn.
  for (int x : {20, 150, 300, 440}) {
    // childAt returns the deepest child under the point, which may be a label within a button. The
    // loop below climbs to the strip's direct child, and mapFrom then turns the strip's point into
    // that child's own coordinates, as mouseClick expects.
    QWidget* target = bar->childAt(x, 16);
    ASSERT_NE(target, nullptr);
    while (target->parentWidget() != bar) target = target->parentWidget();
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(bar, QPoint(x, 16)));
  }
  EXPECT_EQ(tapped, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(MountRowsTest, ASelectRowWithoutItemsIsFadedAndDoesNotOpen) {
  std::vector<QString> picked;
  // No items are given, so the field fades and a click on it opens nothing. The display text is a
  // translation key and appears translated.
  auto* row = place(new MountDropdownRow({.labelKey = "blueprint", .displayText = "no_available_blueprints"}));
  EXPECT_EQ(row->label()->text(), "Blueprint");
  EXPECT_EQ(row->label()->width(), MountLabeledRow::kLabelWidth);
  EXPECT_EQ(row->field()->x(), MountLabeledRow::kLabelWidth);
  EXPECT_DOUBLE_EQ(row->field()->opacity(), 0.62);
  EXPECT_EQ(row->field()->select()->displayText(), "No available blueprints");
  QTest::mouseClick(row->field()->select()->field(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(row->field()->select()->isOpen());

  // The same row gets items and comes back to full opacity and a working menu. An item pairs a
  // value with a label key; picking the second row reports the value "live", not the key
  // "live_trading".
  row->setOptions({.labelKey = "runtime_mode",
                   .value = QStringLiteral("paper"),
                   .displayText = "paper_trading",
                   .items = {{Value(QStringLiteral("paper")), "paper_trading"}, {Value(QStringLiteral("live")), "live_trading"}},
                   .onChanged = [&](const QString& v) { picked.push_back(v); }});
  EXPECT_DOUBLE_EQ(row->field()->opacity(), 1.0);
  EXPECT_EQ(row->field()->select()->displayText(), "Paper trading");
  QTest::mouseClick(row->field()->select()->field(), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(row->field()->select()->dropdown()->menu());
  QTest::mouseClick(row->field()->select()->dropdown()->menu()->rows()[1], Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_EQ(picked, (std::vector<QString>{"live"}));
}

// The label sits at a fixed top offset beside a field of several lines and is centred beside a
// single line.
TEST_F(MountRowsTest, AReadOnlyRowPlacesItsLabelByItsLinesAndKeepsASelectionOverTheSameValue) {
  auto* many = place(new MountReadOnlyRow({.labelKey = "description", .value = "A trend follower", .minLines = 3, .maxLines = 5}));
  EXPECT_TRUE(many->labelPlacement().top);
  EXPECT_EQ(many->label()->y(), MountReadOnlyRow::kTopLabelOffset);
  EXPECT_TRUE(many->field()->options().readOnly);

  auto* one = place(new MountReadOnlyRow({.labelKey = "symbol", .value = "BTCUSDT"}));
  EXPECT_FALSE(one->labelPlacement().top);
  EXPECT_EQ(one->label()->y(), (one->height() - one->label()->height()) / 2);
  ASSERT_NE(one->field()->lineEditor(), nullptr);
  EXPECT_TRUE(one->field()->lineEditor()->isReadOnly());
  // Typing into the read-only editor must not reach the controller.
  QTest::keyClicks(one->field()->lineEditor(), "ETH");
  EXPECT_EQ(one->controller().text(), "BTCUSDT");

  // Setting an equal value again must leave the user's selection alone, or text could not be
  // copied while the window refreshes. A different value replaces the text and collapses the
  // selection to its end, here 7, the length of "ETHUSDT".
  one->controller().setSelection(0, 3);
  one->setOptions({.labelKey = "symbol", .value = "BTCUSDT"});
  EXPECT_EQ(one->controller().value().selectionStart(), 0);
  EXPECT_EQ(one->controller().value().selectionEnd(), 3);
  one->setOptions({.labelKey = "symbol", .value = "ETHUSDT"});
  EXPECT_EQ(one->controller().text(), "ETHUSDT");
  EXPECT_EQ(one->controller().value().selectionStart(), 7);
  EXPECT_EQ(one->controller().value().selectionEnd(), 7);
}

TEST_F(MountRowsTest, TheAuthorRowAndTheHintShowTheirTexts) {
  auto* author = place(new detail::MountPlainTextRow("Ada Lovelace"));
  EXPECT_EQ(author->label()->text(), "Author");
  EXPECT_EQ(author->text()->text(), "Ada Lovelace");
  EXPECT_EQ(author->text()->options().maxLines, 3);
  // The offset is measured in the row's coordinates, so it holds even if the text sits inside a
  // nested widget.
  EXPECT_EQ(author->text()->mapTo(author, QPoint(0, 0)).y(), detail::MountPlainTextRow::kTextOffset);

  auto* hint = place(new detail::MountHint("no_available_options"));
  EXPECT_EQ(hint->text()->text(), "No available options");
}

// Checks the row's static arithmetic without building a widget. Leverage 1 is 0 percent and the
// maximum is 100, so the percent is (current - 1) / (max - 1) * 100: 63 of 125 gives 62 / 124,
// which is 50.
TEST(MountLeverageBounds, SliderAndStepsFollowTheSafeMaximum) {
  struct Case {
    QString text;
    int max;
    int current;
    double percent;
  };
  // Text is trimmed before it is parsed; "12.6" is no integer and falls back to 10. Numbers are
  // clamped to the range, so 300 of 50 becomes 50 and 0 becomes 1. A maximum of 200 is itself cut
  // to 125, which makes 130 show as 125 at 100 percent. With a maximum of 1 the percent is 0
  // rather than a division by zero.
  const Case cases[] = {
      {"63", 125, 63, 50.0},    {" 20 ", 50, 20, 19.0 / 49 * 100}, {"", 50, 10, 9.0 / 49 * 100},
      {"12.6", 125, 10, 9.0 / 124 * 100}, {"300", 50, 50, 100.0}, {"0", 20, 1, 0.0},
      {"7", 1, 1, 0.0},         {"130", 200, 125, 100.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MountLeverageRow::currentLeverage(c.text, c.max), c.current) << c.text.toStdString();
    EXPECT_DOUBLE_EQ(MountLeverageRow::sliderPercent(c.current, c.max), c.percent) << c.text.toStdString();
  }
  EXPECT_EQ(MountLeverageRow::safeMaxLeverage(200), 125);
  EXPECT_EQ(MountLeverageRow::safeMaxLeverage(0), 1);
  // The way back from a percent is 1 + percent / 100 * (max - 1), rounded: 1 percent of 125 gives
  // 2.24, so 2.
  EXPECT_EQ(MountLeverageRow::leverageAtPercent(100, 125), 125);
  EXPECT_EQ(MountLeverageRow::leverageAtPercent(1, 125), 2);
  EXPECT_EQ(MountLeverageRow::leverageAtPercent(50, 4), 3);  // 2.5 rounds up
  for (double percent : {0.0, 37.0, 100.0}) EXPECT_EQ(MountLeverageRow::leverageAtPercent(percent, 1), 1);
}

// The editor's side of the row: it clamps a value to its maximum and writes
// it into the controller, and ignores typed text that is no integer.
class MountLeverageRowTest : public MountRowsTest {
 protected:
  // max_ and the controller's text are set before the row is built, because the row reads both and
  // its callbacks clamp against max_. Calling it again adds a new row on the same controller and
  // points row_ to it, while the earlier row stays in the window.
  MountLeverageRow* make(const QString& text, int max) {
    max_ = max;
    controller_.setText(text);
    row_ = place(new MountLeverageRow({.controller = &controller_,
                                       .maxLeverage = max,
                                       .onTextChanged =
                                           [this](const QString& typed) {
                                             bool ok = false;
                                             const int value = typed.trimmed().toInt(&ok);
                                             if (ok) setValue(value);
                                           },
                                       .onValue = [this](int value) { setValue(value); }}));
    return row_;
  }
  // Records the value as the row passed it, then writes the clamped one. The comparison avoids
  // writing text that the user has just typed back into the controller.
  void setValue(int value) {
    values_.push_back(value);
    const QString text = QString::number(std::clamp(value, 1, max_));
    if (controller_.text() != text) controller_.setText(text);
  }
  // A button's tap runs once the press is over.
  void tap(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    time_->runPending();
  }
  // Turns a percent into a pixel on the track, which is inset at both ends, so 100 percent lies
  // kInset before the right edge. The button stays down, so a test can look at the drag before it
  // sends the release.
  void pressAt(double percent) {
    QuantitySliderBar* slider = row_->slider();
    const double x = QuantitySliderBar::kInset + percent / 100 * (slider->width() - 2 * QuantitySliderBar::kInset);
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(qRound(x), slider->height() / 2));
  }

  // A member of the derived fixture dies before the base's window_. TearDown resets the window
  // earlier still, so the rows that point to this controller are gone first.
  InputTextController controller_;
  int max_ = 1;
  MountLeverageRow* row_ = nullptr;
  std::vector<int> values_;
};

TEST_F(MountLeverageRowTest, StepsPassTheUnclampedNextValueAndTheEditorClampsIt) {
  make("", 50);
  EXPECT_DOUBLE_EQ(row_->slider()->options().value, 9.0 / 49 * 100);
  tap(row_->plusButton());
  EXPECT_EQ(controller_.text(), "11");
  controller_.setText("");
  tap(row_->minusButton());
  EXPECT_EQ(controller_.text(), "9");
  // At the maximum the row still passes 51, and at the minimum further down it passes 0. The row
  // does no clamping of its own steps; setValue brings them back to 50 and 1.
  controller_.setText("50");
  tap(row_->plusButton());
  EXPECT_EQ(values_.back(), 51);
  EXPECT_EQ(controller_.text(), "50");
  EXPECT_DOUBLE_EQ(row_->slider()->options().value, 100.0);
  controller_.setText("1");
  tap(row_->minusButton());
  EXPECT_EQ(values_.back(), 0);
  EXPECT_EQ(controller_.text(), "1");
}

TEST_F(MountLeverageRowTest, TypingFollowsTheSliderAndOnlyDigitsEnter) {
  make("5", 50);
  QLineEdit* editor = row_->field()->lineEditor();
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  editor->selectAll();
  // The "a" is refused, so "2" and "0" join to 20. The selection made before it lets the typing
  // replace the old text.
  QTest::keyClicks(editor, "2a0");
  EXPECT_EQ(controller_.text(), "20");
  EXPECT_DOUBLE_EQ(row_->slider()->options().value, 19.0 / 49 * 100);
  QTest::keyClicks(editor, "0");  // 200 turns into the maximum at once
  EXPECT_EQ(controller_.text(), "50");
  editor->selectAll();
  // Clearing the field does not parse as an integer, so setValue is not called and nothing is
  // written back. The slider meanwhile falls back to leverage 10, which is 9 / 49.
  QTest::keyClick(editor, Qt::Key_Backspace);
  EXPECT_EQ(controller_.text(), "") << "an empty field stays empty";
  EXPECT_DOUBLE_EQ(row_->slider()->options().value, 9.0 / 49 * 100);
}

TEST_F(MountLeverageRowTest, DraggingTheSliderSetsTheLeverageAndShowsItsLabelMeanwhile) {
  make("63", 125);
  EXPECT_DOUBLE_EQ(row_->slider()->options().value, 50.0);
  EXPECT_EQ(row_->slider()->options().maxValue, 125);
  EXPECT_EQ(row_->slider()->options().unit, QStringLiteral("x"));
  EXPECT_FALSE(row_->slider()->options().showValueLabel);
  // The value label is shown just while the drag lasts: the press turns it on and the release
  // below turns it off.
  pressAt(100);
  EXPECT_TRUE(row_->isDragging());
  EXPECT_TRUE(row_->slider()->options().showValueLabel);
  EXPECT_EQ(controller_.text(), "125");
  QTest::mouseRelease(row_->slider(), Qt::LeftButton, {}, QPoint(row_->slider()->width() - 1, 10));
  EXPECT_FALSE(row_->isDragging());
  EXPECT_FALSE(row_->slider()->options().showValueLabel);

  // With a maximum of 1 there is a single leverage, so a press at 60 percent still yields 1. The
  // plus button passes 2, which is clamped back.
  make("1", 1);
  EXPECT_DOUBLE_EQ(row_->slider()->options().value, 0.0);
  pressAt(60);
  EXPECT_EQ(values_.back(), 1);
  tap(row_->plusButton());
  EXPECT_EQ(values_.back(), 2);
  EXPECT_EQ(controller_.text(), "1");
}

}  // namespace
}  // namespace kw::test

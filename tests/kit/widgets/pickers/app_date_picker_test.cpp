/*
 * Checks the date picker from the inside out: first its static date functions on tables of rows,
 * then the panel placed by hand in a window, then the chip that opens such a panel over its
 * window. The two fixtures drive real widgets with mouse clicks and afterwards run the manual
 * scheduler, since a button's or box's effect is looked at once pending work is done. Both fix the
 * clock at 2026-12-27 15:00 and the locale at US English, so "today" and the shown texts are
 * known. Reports land in a vector, which lets a test check that nothing was reported as well as
 * what was.
 */
#include "kit/widgets/pickers/app_date_picker.h"
#include "kit/widgets/pickers/app_date_picker_calendar.h"
#include "kit/widgets/pickers/app_date_picker_chip.h"
#include "kit/widgets/pickers/app_date_picker_chip_trigger.h"
#include "kit/widgets/pickers/app_date_picker_panel.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/text_widget.h"
#include "support/scoped_locale.h"

#include <QTableView>
#include <QTest>

#include <limits>
#include <memory>
#include <vector>

namespace kw {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Local time, midnight unless an hour is given. The picker's results are days at midnight, so a
// bare at(2024, 5, 5) is the expected form of any time on that day.
QDateTime at(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// For crossed bounds the rows fix the order of the two steps. With min 2024-12-31 and max
// 2024-01-01, 2025-05-05 capped at max and then raised to min ends at 2024-12-31 as expected;
// raising first and capping second would end at 2024-01-01.
TEST(AppDatePickerDatesTest, ClampKeepsTheDateWithinItsBoundsAndCrossedBoundsGiveTheLowerOne) {
  const struct {
    QDateTime date, min, max, expected;
  } cases[] = {
      {at(2024, 5, 5), at(2024, 1, 1), at(2024, 12, 31), at(2024, 5, 5)},
      {at(2023, 5, 5), at(2024, 1, 1), at(2024, 12, 31), at(2024, 1, 1)},
      {at(2025, 5, 5), at(2024, 1, 1), at(2024, 12, 31), at(2024, 12, 31)},
      {at(2025, 5, 5), at(2024, 12, 31), at(2024, 1, 1), at(2024, 12, 31)},  // crossed
      {at(2024, 6, 1), at(2024, 12, 31), at(2024, 1, 1), at(2024, 12, 31)},  // crossed, between
      {QDateTime(), at(2024, 1, 1), at(2024, 12, 31), at(2024, 1, 1)},       // invalid: the lower bound
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppDatePicker::clampDate(c.date, c.min, c.max), c.expected) << c.date.toString(Qt::ISODate).toStdString();
  }
}

// Unlike clampDate, the order of a and b doesn't matter here, and the hour goes from a bound as
// well as from the date: 2016-01-01 against a first bound of 2017-01-01 12:00 gives 2017-01-01
// 00:00, not noon. An invalid date becomes the earlier bound.
TEST(AppDatePickerDatesTest, NormalisingTakesTheDayAtMidnightBetweenTheEarlierAndTheLaterBound) {
  const struct {
    QDateTime date, a, b, expected;
  } cases[] = {
      {at(2024, 5, 5, 10, 30), at(2024, 1, 1), at(2024, 12, 31), at(2024, 5, 5)},
      {at(2024, 5, 5, 10, 30), at(2024, 12, 31, 23, 59), at(2024, 1, 1, 8), at(2024, 5, 5)},  // first after last
      {at(2016, 1, 1), at(2017, 1, 1, 12), at(2024, 1, 1), at(2017, 1, 1)},
      {at(2030, 2, 2, 23, 59), at(2017, 1, 1), at(2026, 12, 27, 18), at(2026, 12, 27)},
      {QDateTime(), at(2017, 1, 1), at(2024, 1, 1), at(2017, 1, 1)},
      {at(12000, 1, 1), at(2017, 1, 1), at(12000, 1, 1), at(9999, 12, 31)},  // beyond the shown years
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppDatePicker::normalizePickerDate(c.date, c.a, c.b), c.expected)
        << c.date.toString(Qt::ISODate).toStdString();
  }
}

// The year is padded to four digits, so year 5 reads 0005. An invalid date is the exception to the
// ten characters and gives an empty text.
TEST(AppDatePickerDatesTest, TheDateTextIsAlwaysTenCharacters) {
  const struct {
    QDateTime date;
    const char* text;
  } cases[] = {{at(2024, 3, 7, 18, 5), "2024-03-07"},
               {at(5, 11, 30), "0005-11-30"},
               {at(9999, 12, 31), "9999-12-31"},
               {QDateTime(), ""}};
  // QString treats null and empty as equal, so the last row accepts either.
  for (const auto& c : cases) EXPECT_EQ(AppDatePicker::formatDate(c.date), QString::fromLatin1(c.text));
  EXPECT_TRUE(AppDatePicker::isSameDate(at(2024, 3, 7, 1), at(2024, 3, 7, 23, 59)));
  EXPECT_FALSE(AppDatePicker::isSameDate(at(2024, 3, 7), at(2024, 3, 8)));
  EXPECT_FALSE(AppDatePicker::isSameDate(at(2024, 3, 7), QDateTime()));
}

// Not-a-number and the infinities mean "no date", while a finite value is a date however far off
// and is held at the nearest supported end. The limits have to apply before a conversion to a
// 64-bit integer, which 1e300 doesn't fit.
TEST(AppDatePickerDatesTest, MillisecondsThatAreNoDateGiveNoneAndFarOnesTheSupportedEnds) {
  EXPECT_FALSE(AppDatePicker::fromMillis(kNaN).isValid());
  EXPECT_FALSE(AppDatePicker::fromMillis(kInf).isValid());
  EXPECT_FALSE(AppDatePicker::fromMillis(-kInf).isValid());
  EXPECT_EQ(AppDatePicker::fromMillis(1e300).date(), AppDatePicker::kLastSupportedDay);
  EXPECT_EQ(AppDatePicker::fromMillis(-1e300).date(), AppDatePicker::kFirstSupportedDay);
  // A double holds whole numbers of this size exactly, so the odd 123 milliseconds must come back
  // unrounded.
  EXPECT_EQ(AppDatePicker::fromMillis(1'700'000'000'123.0).toMSecsSinceEpoch(), 1'700'000'000'123);
}

// first and last come back in the order they were passed, even when crossed; just the initial day
// is put between the earlier and the later one. A value of 2030-01-01 with first 2026-12-27 and
// last 2017-01-01 keeps both bounds as they are and starts at 2026-12-27. A missing bound becomes
// a supported end, a missing value today.
TEST(AppDatePickerDatesTest, AnOpeningSpanHasValidDaysWhateverTheOwnerPassed) {
  // Fixes today for the rows without a value. The 15:00 also shows that today is cut to midnight.
  ScopedManualTime time(at(2026, 12, 27, 15).toMSecsSinceEpoch());
  const QDateTime supportedFirst(AppDatePicker::kFirstSupportedDay, QTime(0, 0));
  const QDateTime supportedLast(AppDatePicker::kLastSupportedDay, QTime(0, 0));
  const struct {
    const char* row;
    QDateTime value, first, last;
    AppDatePicker::Span expected;
  } cases[] = {
      {"in range", at(2024, 5, 5, 10, 30), at(2017, 1, 1), at(2026, 12, 27, 18),
       {at(2017, 1, 1), at(2026, 12, 27), at(2024, 5, 5)}},
      {"value before", at(2010, 1, 1), at(2017, 1, 1), at(2026, 12, 27), {at(2017, 1, 1), at(2026, 12, 27), at(2017, 1, 1)}},
      {"value after", at(2030, 1, 1), at(2017, 1, 1), at(2026, 12, 27), {at(2017, 1, 1), at(2026, 12, 27), at(2026, 12, 27)}},
      {"first after last", at(2030, 1, 1), at(2026, 12, 27), at(2017, 1, 1),
       {at(2026, 12, 27), at(2017, 1, 1), at(2026, 12, 27)}},
      {"no value: today", QDateTime(), at(2017, 1, 1), at(2030, 1, 1), {at(2017, 1, 1), at(2030, 1, 1), at(2026, 12, 27)}},
      {"no first", at(2024, 5, 5), QDateTime(), at(2030, 1, 1), {supportedFirst, at(2030, 1, 1), at(2024, 5, 5)}},
      {"no last", at(2024, 5, 5), at(2017, 1, 1), QDateTime(), {at(2017, 1, 1), supportedLast, at(2024, 5, 5)}},
      {"nothing", QDateTime(), QDateTime(), QDateTime(), {supportedFirst, supportedLast, at(2026, 12, 27)}},
      {"NaN value", AppDatePicker::fromMillis(kNaN), at(2017, 1, 1), at(2030, 1, 1),
       {at(2017, 1, 1), at(2030, 1, 1), at(2026, 12, 27)}},
      {"far value", AppDatePicker::fromMillis(1e300), at(2017, 1, 1), AppDatePicker::fromMillis(kInf),
       {at(2017, 1, 1), supportedLast, supportedLast}},
  };
  for (const auto& c : cases) {
    const AppDatePicker::Span span = AppDatePicker::pickerSpan(c.value, c.first, c.last);
    EXPECT_EQ(span.first, c.expected.first) << c.row;
    EXPECT_EQ(span.last, c.expected.last) << c.row;
    EXPECT_EQ(span.initial, c.expected.initial) << c.row;
  }
}

// A panel shown in a window, as the chip opens it, with what it reports.
class AppDatePickerPanelTest : public ::testing::Test {
 protected:
  // The window is shown before a panel is made, because day cells and clicks need widgets that are
  // laid out.
  void SetUp() override {
    Translation::ensureRegistered();
    window_.resize(400, 420);
    window_.show();
  }
  // The panel is a child of window_, which deletes it unless a test does so earlier. Closing and
  // choosing write to the same log, so comparing the log checks their order and that neither came
  // with the other.
  detail::AppDatePickerPanel* shown(QDateTime value, QDateTime first, QDateTime last) {
    auto* panel = new detail::AppDatePickerPanel({.width = 285,
                                                  .value = value,
                                                  .firstDate = first,
                                                  .lastDate = last,
                                                  .onClose = [this] { log_.push_back(QStringLiteral("close")); },
                                                  .onSelected =
                                                      [this](QDateTime day) {
                                                        // The ISO text carries the time, so a day reported
                                                        // at any hour but midnight fails the comparison.
                                                        log_.push_back(day.toString(Qt::ISODate));
                                                      }},
                                                 &window_);
    panel->move(8, 8);
    panel->show();
    testing::pumpEvents(3);
    return panel;
  }
  // A press and release on a day of the shown page.
  static void tapDay(detail::AppDatePickerPanel* panel, QDate day) {
    // This is the object name Qt gives the table inside QCalendarWidget. The table's viewport
    // takes the mouse, whereas dayRect answers in the calendar's coordinates, hence the mapping
    // below.
    auto* view = panel->calendar()->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    const QRect cell = panel->calendar()->dayRect(day);
    // A day that isn't on the shown page has no cell. The assertion leaves this helper but not the
    // calling test, whose later checks still run.
    ASSERT_FALSE(cell.isEmpty()) << day.toString(Qt::ISODate).toStdString();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->mapFrom(panel->calendar(), cell.center()));
  }

  // A click on a button: its action runs once a focused field let go.
  void press(ButtonWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    time_->runPending();
  }

  // The locale and the clock stand before window_ so that they are set up before any widget and,
  // as members are destroyed in reverse, outlast the widgets too.
  test::ScopedLocale locale_{kLocaleEnUs};
  ScopedManualTime time_{at(2026, 12, 27, 15).toMSecsSinceEpoch()};
  QWidget window_;
  std::vector<QString> log_;
};

TEST_F(AppDatePickerPanelTest, ConfirmingUntouchedReportsTheInitialDayAtMidnight) {
  auto* panel = shown(at(2024, 5, 5, 10, 30), at(2017, 1, 1), at(2026, 12, 27));
  EXPECT_EQ(panel->shownDateText(), QStringLiteral("2024-05-05"));
  EXPECT_EQ(panel->calendar()->selectedDate(), QDate(2024, 5, 5));
  press(panel->confirmButton());
  EXPECT_EQ(log_, (std::vector<QString>{at(2024, 5, 5).toString(Qt::ISODate)}));
}

// The panel doesn't close itself: it calls onClose and stays usable, so one panel can be
// cancelled, closed and then confirmed here. The held 17th survives both, and confirming adds the
// day without a further "close".
TEST_F(AppDatePickerPanelTest, ATappedDayIsHeldUntilConfirmAndCancelOrCloseReportNoDay) {
  auto* panel = shown(at(2024, 5, 5, 10, 30), at(2017, 1, 1), at(2026, 12, 27));
  tapDay(panel, QDate(2024, 5, 17));
  EXPECT_EQ(panel->shownDateText(), QStringLiteral("2024-05-17"));
  EXPECT_TRUE(log_.empty()) << "a tap only holds the day";
  press(panel->cancelButton());
  press(panel->closeButton());
  press(panel->confirmButton());
  EXPECT_EQ(log_, (std::vector<QString>{QStringLiteral("close"), QStringLiteral("close"),
                                        at(2024, 5, 17).toString(Qt::ISODate)}));
}

// held is the day expected after the tap. With bounds crossed as 10 and 8 May the allowed span is
// 8 to 10: a tap on the 11th is refused and leaves the 9th, a tap on the 8th is taken because the
// ends belong to the span.
TEST_F(AppDatePickerPanelTest, DaysOutsideTheBoundsCannotBeChosen) {
  const struct {
    const char* row;
    QDateTime value, first, last;
    QDate tapped;
    QDate held;
  } cases[] = {
      {"after the last day", at(2026, 12, 20), at(2017, 1, 1), at(2026, 12, 27), QDate(2026, 12, 29), QDate(2026, 12, 20)},
      {"before the first day", at(2017, 1, 3), at(2017, 1, 1), at(2026, 12, 27), QDate(2016, 12, 31), QDate(2017, 1, 3)},
      {"first after last", at(2024, 5, 9), at(2024, 5, 10), at(2024, 5, 8), QDate(2024, 5, 11), QDate(2024, 5, 9)},
      {"inside, bounds crossed", at(2024, 5, 9), at(2024, 5, 10), at(2024, 5, 8), QDate(2024, 5, 8), QDate(2024, 5, 8)},
  };
  for (const auto& c : cases) {
    log_.clear();
    auto* panel = shown(c.value, c.first, c.last);
    tapDay(panel, c.tapped);
    EXPECT_EQ(panel->selectedDate().date(), c.held) << c.row;
    press(panel->confirmButton());
    EXPECT_EQ(log_, (std::vector<QString>{QDateTime(c.held, QTime(0, 0)).toString(Qt::ISODate)})) << c.row;
    // Each row gets a fresh panel at the same place, so the old one goes first instead of piling
    // up beneath it.
    delete panel;
  }
}

// Options are compared by day, not by time. Moving the value from 00:00 to 18:00 on 5 May is no
// change, so the tapped 20th stays. A new last day of 10 May is one, and the panel returns to the
// value's 5 May rather than pulling the 20th back to the 10th.
TEST_F(AppDatePickerPanelTest, NewOptionsKeepTheHeldDayUnlessOneOfTheDaysChanged) {
  auto* panel = shown(at(2024, 5, 5), at(2017, 1, 1), at(2026, 12, 27));
  tapDay(panel, QDate(2024, 5, 20));
  // Starts from a copy of the current options, so the callbacks and width stay the same and the
  // dates alone differ.
  detail::AppDatePickerPanelOptions next = panel->options();
  next.value = at(2024, 5, 5, 18);  // the same day at another hour
  panel->setOptions(next);
  EXPECT_EQ(panel->selectedDate(), at(2024, 5, 20));
  next.lastDate = at(2024, 5, 10, 9);  // a new last day: kept within it ... 
  next.value = at(2024, 5, 5);
  panel->setOptions(next);
  EXPECT_EQ(panel->selectedDate(), at(2024, 5, 5)) << "... and started over from the value";
  EXPECT_EQ(panel->calendar()->maximumDate(), QDate(2024, 5, 10));
}

using testing::PressCounter;

// An owner as the backtest window is: it keeps the value, formats it its
// own way and passes the confirmed day back.
class AppDatePickerChipTest : public ::testing::Test {
 protected:
  void SetUp() override { Translation::ensureRegistered(); }

  // A chip whose box's top-left corner stands at box in a window of size.
  AppDatePickerChip* shown(QSize size, QPoint box = {20, 60}, int width = 200) {
    window_ = std::make_unique<QWidget>();
    window_->resize(size);
    beneath_ = new PressCounter(window_.get());
    beneath_->setGeometry(QRect(QPoint(), size));
    // The chip is a child of the counting view that fills the window, so presses beside the chip
    // land on something that records them. options() reads value_ now, but its callback uses chip_
    // only when called, by which time it is set.
    chip_ = new AppDatePickerChip(options(), beneath_);
    chip_->resize(width, chip_->resizeGetHeight(width));
    window_->show();
    testing::pumpEvents(2);
    // The box sits below the caption inside the chip, so the chip is moved by the box's offset to
    // bring the box's own corner to the wanted point.
    chip_->move(box - chip_->trigger()->pos());  // laid out once shown
    return chip_;
  }
  AppDatePickerChipOptions options() {
    return {.label = QStringLiteral("start_time"),
            .value = value_,
            .firstDate = at(2017, 1, 1),
            .lastDate = at(2026, 12, 27, 18),
            .onChanged =
                [this](QDateTime day) {
                  reported_.push_back(day);
                  value_ = day;
                  // This runs inside the chip's report, so the chip receives new options while the
                  // callback from the previous ones is still running.
                  chip_->setOptions(options());  // the owner passes the day back
                },
            .valueFormatter = [](const QDateTime& d) { return d.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }};
  }
  // Toggles: opens a closed chip and closes an open one. Tests below rely on counting these taps.
  void tap() {
    QTest::mouseClick(chip_->trigger(), Qt::LeftButton);
    time_->runPending();
  }
  void press(ButtonWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    time_->runPending();
  }

  test::ScopedLocale locale_{kLocaleEnUs};
  ScopedManualTime time_{at(2026, 12, 27, 15).toMSecsSinceEpoch()};
  std::unique_ptr<QWidget> window_;
  PressCounter* beneath_ = nullptr;
  // Not owned here; the window deletes it through beneath_.
  AppDatePickerChip* chip_ = nullptr;
  QDateTime value_ = at(2024, 5, 5, 10, 30);
  std::vector<QDateTime> reported_;
};

// The label is a translation key, shown as "Start time". The owner's formatter decides the box's
// text, and without one the plain ten-character day is shown. At 60 pixels that text no longer
// fits and ends in an ellipsis.
TEST_F(AppDatePickerChipTest, TheChipShowsTheCaptionAndTheOwnersTextCutToItsBox) {
  shown({400, 500});
  EXPECT_EQ(chip_->caption()->text(), QStringLiteral("Start time"));
  EXPECT_EQ(chip_->trigger()->shownText(), QStringLiteral("2024-05-05 10:30"));
  EXPECT_EQ(chip_->trigger()->geometry().top(), chip_->caption()->height() + AppDatePickerChip::kCaptionGap);
  EXPECT_EQ(chip_->trigger()->width(), 200) << "a bounded chip stretches its box";
  AppDatePickerChipOptions plain = options();
  plain.valueFormatter = {};
  chip_->setOptions(plain);
  EXPECT_EQ(chip_->trigger()->shownText(), QStringLiteral("2024-05-05"));
  chip_->resize(60, chip_->height());
  EXPECT_TRUE(chip_->trigger()->shownText().endsWith(QChar(0x2026))) << chip_->trigger()->shownText().toStdString();
  EXPECT_EQ(chip_->sizeHint().width(), chip_->trigger()->sizeHint().width()) << "unbounded, the box shrinks to its text";
}

// The panel is 285 by 380, stands 6 from the box and keeps 8 from the window's edges. Box at 500
// with 200 below: 500 - 6 - 380 = 114. Box at 10 in a height of 400: above would be -376, so it is
// held at 400 - 380 - 8 = 12. Right edge: 600 - 285 - 8 = 307. In a height of 300 no place fits,
// and the top margin of 8 wins.
TEST_F(AppDatePickerChipTest, ThePanelOpensUnderTheBoxOrOverItWhenTheRoomBelowIsShort) {
  // Taken from a box without options, so the rows don't depend on the font's height. The
  // triggerRect check below confirms that the real box has the same height.
  const int boxHeight = detail::AppDatePickerChipTrigger({}).resizeGetHeight(0);
  const struct {
    const char* row;
    QSize window;
    QPoint box;
    QRect panel;
  } cases[] = {
      {"room below", {400, 900}, {20, 60}, {20, 60 + boxHeight + 6, 285, 380}},
      {"500 from the top, 200 from the bottom: above", {400, 700 + boxHeight}, {40, 500}, {40, 114, 285, 380}},
      {"400 high, box at 10: no room above, clamped over the box", {400, 400}, {40, 10}, {40, 12, 285, 380}},
      {"290 wide", {290, 900}, {100, 60}, {8, 60 + boxHeight + 6, 280, 380}},
      {"near the right edge", {600, 900}, {500, 60}, {307, 60 + boxHeight + 6, 285, 380}},
      {"a window shorter than the panel", {400, 300}, {40, 200}, {40, 8, 285, 380}},
  };
  for (const auto& c : cases) {
    shown(c.window, c.box, 120);
    tap();
    ASSERT_TRUE(chip_->isOpen()) << c.row;
    ASSERT_NE(chip_->panel(), nullptr) << c.row;
    EXPECT_EQ(chip_->panel()->geometry(), c.panel) << c.row;
    EXPECT_EQ(chip_->triggerRect(), QRect(c.box, QSize(120, boxHeight))) << c.row;
  }
}

// The value began at 10:30, yet midnight is reported, and the box shows 00:00 since the owner
// stored the reported day and passed it back.
TEST_F(AppDatePickerChipTest, ConfirmReportsTheDayAtMidnightAndCloses) {
  shown({400, 900});
  tap();
  EXPECT_TRUE(chip_->trigger()->options().open) << "the box's outline is the accent while open";
  press(chip_->panel()->confirmButton());
  EXPECT_EQ(reported_, (std::vector<QDateTime>{at(2024, 5, 5)}));
  EXPECT_FALSE(chip_->isOpen());
  EXPECT_FALSE(chip_->trigger()->options().open);
  EXPECT_EQ(chip_->trigger()->shownText(), QStringLiteral("2024-05-05 00:00")) << "the owner's new value";
  // isOpen turns false at once, but the panel is let go only after events have run, so panel() is
  // checked after pumping them.
  testing::pumpEvents(2);
  EXPECT_EQ(chip_->panel(), nullptr);
}

TEST_F(AppDatePickerChipTest, CancelTheCloseButtonAndPressesOutsideCloseAndReportNothing) {
  shown({400, 900});
  for (int way = 0; way < 3; ++way) {
    tap();
    ASSERT_TRUE(chip_->isOpen()) << way;
    if (way == 0) press(chip_->panel()->cancelButton());
    if (way == 1) press(chip_->panel()->closeButton());
    // x = 390 lies right of both the box, which ends at 220, and the panel, which ends at 305.
    if (way == 2) QTest::mouseClick(beneath_, Qt::LeftButton, {}, QPoint(390, 20));
    EXPECT_FALSE(chip_->isOpen()) << way;
  }
  // One in total over the three rounds: clicks on the box, the panel and its buttons must not fall
  // through to the view.
  EXPECT_EQ(beneath_->pressed, 1) << "the press outside still reaches the view beneath";
  EXPECT_TRUE(reported_.empty());
}

// The press on the box also lies outside the panel. If it closed the panel as an outside press and
// then counted as a tap, the chip would open again at once.
TEST_F(AppDatePickerChipTest, APressOnTheBoxOfAnOpenChipOnlyClosesAndTheNextTapOpens) {
  shown({400, 900});
  tap();
  auto* panel = chip_->panel();
  QTest::mouseClick(panel->calendar(), Qt::LeftButton, {}, QPoint(5, 5));  // inside: stays open
  EXPECT_TRUE(chip_->isOpen());
  tap();
  EXPECT_FALSE(chip_->isOpen());
  tap();
  EXPECT_TRUE(chip_->isOpen());
}

// New options and a moved chip leave an open panel alone, so a day isn't lost under the user's
// hand. They take effect when the next panel is built, which is why it takes two taps to see them.
TEST_F(AppDatePickerChipTest, AnOpenPanelKeepsItsPlaceAndDatesWhenTheOwnerChangesThem) {
  shown({400, 900});
  tap();
  const QRect opened = chip_->panel()->geometry();
  AppDatePickerChipOptions next = options();
  next.value = at(2020, 2, 2);
  next.lastDate = at(2021, 1, 1);
  chip_->setOptions(next);
  chip_->move(chip_->pos() + QPoint(30, 40));
  EXPECT_EQ(chip_->panel()->geometry(), opened);
  EXPECT_EQ(chip_->panel()->selectedDate(), at(2024, 5, 5));
  tap();  // closes
  tap();  // opens with the new dates
  EXPECT_EQ(chip_->panel()->selectedDate(), at(2020, 2, 2));
  EXPECT_EQ(chip_->panel()->calendar()->maximumDate(), QDate(2021, 1, 1));
}

TEST_F(AppDatePickerChipTest, BadInputGivesAClearState) {
  // No date at all: the box shows the owner's text of nothing, the panel today.
  value_ = AppDatePicker::fromMillis(std::numeric_limits<double>::quiet_NaN());
  shown({400, 900});
  EXPECT_EQ(chip_->trigger()->shownText(), QString());
  tap();
  // The missing value becomes the clock's day at midnight, though the box itself stays empty.
  EXPECT_EQ(chip_->panel()->selectedDate(), at(2026, 12, 27));
  press(chip_->panel()->cancelButton());

  // Limits crossed: the value goes into the span between them.
  AppDatePickerChipOptions crossed = options();
  crossed.value = at(2030, 1, 1);
  crossed.firstDate = at(2024, 6, 1);
  crossed.lastDate = at(2024, 1, 1);
  chip_->setOptions(crossed);
  tap();
  // The later limit, 1 June, is nearest to 2030. The calendar's minimum is 1 January, so the panel
  // has put the crossed limits in order.
  EXPECT_EQ(chip_->panel()->selectedDate(), at(2024, 6, 1));
  EXPECT_EQ(chip_->panel()->calendar()->minimumDate(), QDate(2024, 1, 1));
  press(chip_->panel()->confirmButton());
  EXPECT_EQ(reported_.back(), at(2024, 6, 1));

  // A chip not laid out opens nothing.
  auto* unshown = new AppDatePickerChip(options());
  QTest::mouseClick(unshown->trigger(), Qt::LeftButton);
  EXPECT_FALSE(unshown->isOpen());
  delete unshown;

  // The window closed under an open panel: closed, nothing reported.
  value_ = at(2024, 5, 5);
  shown({400, 900});
  tap();
  const size_t before = reported_.size();
  // Closing hides the window without deleting it, so the chip can still be asked and the window
  // shown again below.
  window_->close();
  EXPECT_FALSE(chip_->isOpen());
  EXPECT_EQ(reported_.size(), before);

  // The chip deleted while open, then its window: no panel left, no report.
  window_->show();
  tap();
  // The guarded pointer turns null when the panel is destroyed, which a plain pointer couldn't
  // show.
  QPointer<detail::AppDatePickerPanel> panel = chip_->panel();
  delete chip_;
  chip_ = nullptr;
  // Objects given to deleteLater go when such events are delivered, so this forces it; a panel
  // deleted at once passes as well.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(panel.isNull());
  EXPECT_EQ(reported_.size(), before);
  shown({400, 900});
  tap();
  // chip_ and beneath_ point to deleted objects from here on and must not be used. Pumping events
  // afterwards gives any leftover queued work the chance to run.
  window_.reset();  // the window deleted with the panel open
  testing::pumpEvents(2);
}

TEST_F(AppDatePickerChipTest, AnOpenPanelFollowsAPaletteAndALanguageSwitch) {
  shown({400, 900});
  tap();
  // The same calendar is looked at throughout, so the switches must restyle the open panel in
  // place, not build another.
  auto* calendar = chip_->panel()->calendar();
  {
    testing::ScopedKitPalette light(testing::lightPalette());
    EXPECT_EQ(calendar->palette().color(QPalette::Highlight), testing::lightPalette()[KitColorRole::accent]);
    EXPECT_EQ(calendar->palette().color(QPalette::Base), testing::lightPalette()[KitColorRole::pageBackground]);
  }
  // The light palette ended with the block above, and the calendar must follow the change back to
  // dark too.
  EXPECT_EQ(calendar->palette().color(QPalette::Base), KitPalette::dark()[KitColorRole::pageBackground]);
  Translations::instance().setLocale(kLocaleZhCn);
  EXPECT_EQ(calendar->locale().language(), QLocale::Chinese);
  EXPECT_EQ(chip_->caption()->text(), QStringLiteral("开始时间"));
  // findChild without a name returns the first text it meets, so this relies on the title being
  // that one.
  EXPECT_EQ(chip_->panel()->findChild<TextWidget*>()->text(), QStringLiteral("选择日期"));
}

}  // namespace
}  // namespace kw

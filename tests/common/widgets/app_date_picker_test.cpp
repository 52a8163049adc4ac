#include "common/widgets/app_date_picker.h"
#include "common/widgets/app_date_picker_calendar.h"
#include "common/widgets/app_date_picker_panel.h"

#include "common/i18n/translation.h"
#include "common/widgets/button_widget.h"
#include "common/widgets/kit_test_support.h"
#include "foundation/scheduler.h"
#include "support/scoped_locale.h"

#include <QTableView>
#include <QTest>

#include <limits>
#include <vector>

namespace kw {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

QDateTime at(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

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

TEST(AppDatePickerDatesTest, TheDateTextIsAlwaysTenCharacters) {
  const struct {
    QDateTime date;
    const char* text;
  } cases[] = {{at(2024, 3, 7, 18, 5), "2024-03-07"},
               {at(5, 11, 30), "0005-11-30"},
               {at(9999, 12, 31), "9999-12-31"},
               {QDateTime(), ""}};
  for (const auto& c : cases) EXPECT_EQ(AppDatePicker::formatDate(c.date), QString::fromLatin1(c.text));
  EXPECT_TRUE(AppDatePicker::isSameDate(at(2024, 3, 7, 1), at(2024, 3, 7, 23, 59)));
  EXPECT_FALSE(AppDatePicker::isSameDate(at(2024, 3, 7), at(2024, 3, 8)));
  EXPECT_FALSE(AppDatePicker::isSameDate(at(2024, 3, 7), QDateTime()));
}

TEST(AppDatePickerDatesTest, MillisecondsThatAreNoDateGiveNoneAndFarOnesTheSupportedEnds) {
  EXPECT_FALSE(AppDatePicker::fromMillis(kNaN).isValid());
  EXPECT_FALSE(AppDatePicker::fromMillis(kInf).isValid());
  EXPECT_FALSE(AppDatePicker::fromMillis(-kInf).isValid());
  EXPECT_EQ(AppDatePicker::fromMillis(1e300).date(), AppDatePicker::kLastSupportedDay);
  EXPECT_EQ(AppDatePicker::fromMillis(-1e300).date(), AppDatePicker::kFirstSupportedDay);
  EXPECT_EQ(AppDatePicker::fromMillis(1'700'000'000'123.0).toMSecsSinceEpoch(), 1'700'000'000'123);
}

TEST(AppDatePickerDatesTest, AnOpeningSpanHasValidDaysWhateverTheOwnerPassed) {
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
  void SetUp() override {
    Translation::ensureRegistered();
    window_.resize(400, 420);
    window_.show();
  }
  detail::AppDatePickerPanel* shown(QDateTime value, QDateTime first, QDateTime last) {
    auto* panel = new detail::AppDatePickerPanel({.width = 285,
                                                  .value = value,
                                                  .firstDate = first,
                                                  .lastDate = last,
                                                  .onClose = [this] { log_.push_back(QStringLiteral("close")); },
                                                  .onSelected =
                                                      [this](QDateTime day) {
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
    auto* view = panel->calendar()->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    const QRect cell = panel->calendar()->dayRect(day);
    ASSERT_FALSE(cell.isEmpty()) << day.toString(Qt::ISODate).toStdString();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->mapFrom(panel->calendar(), cell.center()));
  }

  // A click on a button: its action runs once a focused field let go.
  void press(ButtonWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    time_->runPending();
  }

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
    delete panel;
  }
}

TEST_F(AppDatePickerPanelTest, NewOptionsKeepTheHeldDayUnlessOneOfTheDaysChanged) {
  auto* panel = shown(at(2024, 5, 5), at(2017, 1, 1), at(2026, 12, 27));
  tapDay(panel, QDate(2024, 5, 20));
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

}  // namespace
}  // namespace kw

/*
 * Checks the in-app notification list: how a summary is derived, how records get their ids, how
 * the list is capped, and when its observers are told. Tests push records with fixed times and
 * then read the list, which runs from newest to oldest. Unread counts and read flags are checked
 * against that same list after each change. The last test covers how the shared instance is found
 * or created in the service registry.
 */
#include "services/system/app_notification_service.h"

#include "foundation/service_registry.h"

#include <gtest/gtest.h>

#include <vector>

namespace kw {
namespace {

// One row: message and summary go into resolveSummary, expected is the text it returns.
struct SummaryCase {
  const char* name;
  QString message;
  QString summary;
  QString expected;
};

class NotificationSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(NotificationSummaryTest, ResolvesFromTheSummaryOrTheMessage) {
  const SummaryCase& c = GetParam();
  EXPECT_EQ(AppNotificationService::resolveSummary(c.message, c.summary), c.expected);
}

// A summary that is not blank wins and is only trimmed here. Otherwise the message is split into
// lines, each is trimmed, blank ones are dropped and the rest are joined by single spaces:
// "first\n\n  last  " gives "first last". Up to 96 characters stay whole; 150 are cut to 96 plus
// three dots, 99 in all.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotificationSummaryTest,
    ::testing::Values(
        SummaryCase{"GivenSummaryTrimmed", "body", "  BTCUSDT buy filled \n", "BTCUSDT buy filled"},
        SummaryCase{"BlankSummaryFallsBack", "line one", "   ", "line one"},
        SummaryCase{"LinesTrimmedBlankDropped", "first\n\n  last  ", "", "first last"},
        SummaryCase{"CarriageReturnsTrimmed", "a\r\n b \r\n", "", "a b"},
        SummaryCase{"ExactlyNinetySixStaysWhole", QString(96, QLatin1Char('x')), "", QString(96, QLatin1Char('x'))},
        SummaryCase{"LongerIsCut", QString(150, QLatin1Char('y')), "",
                    QString(96, QLatin1Char('y')) + QStringLiteral("...")},
        SummaryCase{"EmptyMessageGivesEmpty", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

class AppNotificationServiceTest : public ::testing::Test {
 protected:
  // A fixed time in milliseconds, which makes the ids predictable: they begin with this number.
  static constexpr qint64 kTime = 1'700'000'000'123;

  // Passes the time explicitly, so neither the ids nor the order depend on the real clock.
  AppNotificationRecord pushAt(qint64 timeMs, const QString& title = QStringLiteral("t")) {
    return service.push({.level = AppNotificationLevel::success, .message = QStringLiteral("m"),
                         .timeMs = timeMs, .title = title});
  }
  std::vector<QString> ids() const {
    std::vector<QString> out;
    for (const auto& r : service.notifications().items()) out.push_back(r.id);
    return out;
  }
  // In list order, so the first flag belongs to the newest record.
  std::vector<bool> readFlags() const {
    std::vector<bool> out;
    for (const auto& r : service.notifications().items()) out.push_back(r.read);
    return out;
  }

  AppNotificationService service;
};

TEST_F(AppNotificationServiceTest, PushPutsTheNewRecordFirstWithTheTimeAndACountOfTheRun) {
  const AppNotificationRecord first = pushAt(kTime, QStringLiteral("a"));
  const AppNotificationRecord second = pushAt(kTime, QStringLiteral("b"));
  // Both pushes carry the same time, so only the count after the underscore keeps the ids apart.
  // It starts at 0 for a new service.
  EXPECT_EQ(first.id, QStringLiteral("1700000000123_0"));
  EXPECT_EQ(second.id, QStringLiteral("1700000000123_1"));
  EXPECT_FALSE(second.read);
  EXPECT_EQ(second.level, AppNotificationLevel::success);
  EXPECT_EQ(second.summary, QStringLiteral("m"));
  EXPECT_EQ(ids(), (std::vector<QString>{second.id, first.id}));
  EXPECT_EQ(service.unreadCount(), 2);
}

// The count part counts pushes, not kept records: at the cap or after a
// clear a list-size count would hand out an id that is already shown.
TEST_F(AppNotificationServiceTest, IdsStayUniqueAtTheCapAndAfterClear) {
  // 201 pushes take the counts 0 to 200. The cap of 200 then drops count 0, so the list runs from
  // 200 down to 1.
  for (int i = 0; i < 201; ++i) pushAt(kTime);
  ASSERT_EQ(service.notifications().size(), AppNotificationService::kMaxRecords);
  EXPECT_EQ(service.notifications().at(0).id, QStringLiteral("1700000000123_200"));
  EXPECT_EQ(service.notifications().items().back().id, QStringLiteral("1700000000123_1"));  // _0 is gone
  EXPECT_EQ(pushAt(kTime).id, QStringLiteral("1700000000123_201"));

  service.clear();
  EXPECT_TRUE(service.notifications().empty());
  EXPECT_EQ(service.unreadCount(), 0);
  EXPECT_EQ(pushAt(kTime).id, QStringLiteral("1700000000123_202"));
}

TEST_F(AppNotificationServiceTest, TheCapDropsTheOldestAndUnreadCountsOnlyWhatRemains) {
  // The record that will fall out is marked read first. After 200 more pushes it is gone, and the
  // unread count is 200 because the records that remain are all unread.
  pushAt(1, QStringLiteral("oldest"));
  service.markRead(service.notifications().at(0).id);
  for (int i = 0; i < 200; ++i) pushAt(kTime + i);
  ASSERT_EQ(service.notifications().size(), 200U);
  EXPECT_EQ(service.notifications().at(0).timeMs, kTime + 199);
  EXPECT_EQ(service.notifications().items().back().timeMs, kTime);
  EXPECT_EQ(service.unreadCount(), 200);
}

TEST_F(AppNotificationServiceTest, MarkReadChangesOnlyAnUnreadRecordAndTellsOnlyThen) {
  const auto older = pushAt(kTime);
  const auto newer = pushAt(kTime + 1);
  // The subscription is tied to this object, so it is declared before the observer is added.
  Lifetime lifetime;
  int notified = 0;
  service.notifications().changes([&](const auto&) { ++notified; }, lifetime);

  service.markRead(older.id);
  // The older record stands second, so its flag is the one that changed.
  EXPECT_EQ(readFlags(), (std::vector<bool>{false, true}));
  EXPECT_EQ(notified, 1);
  service.markRead(older.id);                   // already read
  service.markRead(QStringLiteral("nope_0"));  // not in the list
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(service.unreadCount(), 1);
  EXPECT_EQ(service.notifications().at(0).id, newer.id);
}

TEST_F(AppNotificationServiceTest, MarkAllReadTellsOncePerMarkedRecord) {
  pushAt(kTime);
  const auto middle = pushAt(kTime + 1);
  pushAt(kTime + 2);
  // One record is read beforehand, so markAllRead() finds two to change among three.
  service.markRead(middle.id);
  Lifetime lifetime;
  std::vector<std::vector<bool>> seen;
  // Copies the flags on each call, because the test needs the list as it stood at that moment and
  // not only its final state.
  service.notifications().changes(
      [&](const auto& items) {
        std::vector<bool> flags;
        for (const auto& r : items) flags.push_back(r.read);
        seen.push_back(flags);
      },
      lifetime);

  service.markAllRead();
  // From {false, true, false} the newest record is marked first and the oldest second, with one
  // notification after each. The middle one causes none.
  EXPECT_EQ(seen, (std::vector<std::vector<bool>>{{true, true, false}, {true, true, true}}));
  EXPECT_EQ(service.unreadCount(), 0);
  // With nothing left unread the observers hear nothing.
  service.markAllRead();
  EXPECT_EQ(seen.size(), 2U);
}

TEST_F(AppNotificationServiceTest, KeepsItsOwnCopyOfTheMeta) {
  Value meta = Value::object({{QStringLiteral("type"), Value(QStringLiteral("blueprint_order"))}});
  const auto record = service.push({.message = QStringLiteral("m"), .meta = meta, .timeMs = kTime});
  // Changes the caller's map after the push; neither the returned record nor the one in the list
  // may follow.
  meta.mutableMap()[QStringLiteral("type")] = Value(QStringLiteral("changed"));
  EXPECT_EQ(record.meta.asMap().at(QStringLiteral("type")), Value(QStringLiteral("blueprint_order")));
  EXPECT_EQ(service.notifications().at(0).meta.asMap().at(QStringLiteral("type")),
            Value(QStringLiteral("blueprint_order")));
}

TEST(AppNotificationLevelTest, TextForms) {
  EXPECT_EQ(appNotificationLevelName(AppNotificationLevel::info), QStringLiteral("AppNotificationLevel.info"));
  EXPECT_EQ(appNotificationLevelName(AppNotificationLevel::error), QStringLiteral("AppNotificationLevel.error"));
}

TEST(AppNotificationServiceToTest, RegistersOneInstanceOrUsesTheLazyOne) {
  ServiceRegistry& registry = ServiceRegistry::instance();
  // The registry is shared by the whole process, so it is emptied before the test and again at its
  // end.
  registry.reset();
  // Nothing is registered yet, so to() creates the service and registers it; the second call must
  // return the same object.
  AppNotificationService& created = AppNotificationService::to();
  EXPECT_TRUE(registry.hasInstance<AppNotificationService>());
  EXPECT_EQ(&AppNotificationService::to(), &created);

  registry.reset();
  // Now only a factory is registered. to() has to go through it instead of adding an instance of
  // its own, so find() must give the same address.
  registry.lazyPut<AppNotificationService>([] { return std::make_unique<AppNotificationService>(); });
  AppNotificationService& lazy = AppNotificationService::to();
  EXPECT_EQ(&lazy, &find<AppNotificationService>());
  registry.reset();
}

}  // namespace
}  // namespace kw

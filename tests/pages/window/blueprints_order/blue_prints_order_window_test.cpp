// The order record window through the real window manager over a real
// database in a temporary home: one window per mount, its trades refreshed
// on the manual clock, and the failures it shows or raises.
#include "pages/window/blueprints_order/blue_prints_order_page.h"

#include "foundation/errors.h"
#include "kit/components/window_bar.h"
#include "kit/widgets/loaders/loading_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/blueprints_order/blue_prints_order_standalone_page.h"
#include "pages/window/blueprints_order/controller/blue_prints_order_record_controller.h"
#include "pages/window/blueprints_order/view/blue_prints_order_views.h"
#include "pages/window/blueprints_order/order_record_database.h"
#include "support/await_sync.h"
#include "support/loopback.h"
#include "support/scoped_locale.h"
#include "windowing/widgets/app_window_collection_host.h"
#include "windowing/windowing_test_support.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace kw {
namespace {

using windowing_test::WindowingTest;

class OrderRecordWindowTest : public WindowingTest {
 protected:
  void SetUp() override {
    WindowingTest::SetUp();
    manager->syncPlatformViews(engine.viewMetrics());
    database.emplace();
    find<AppWindowSceneFactory>().registerSceneBuilder(AppWindowSceneType::blueprintsOrderRecord,
                                                       [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
                                                         return BluePrintsOrderStandalonePage::fromEntry(entry, parent);
                                                       });
    collection = std::make_unique<AppWindowCollectionHost>(engine, [](QWidget* parent) { return new QWidget(parent); });
  }
  void TearDown() override {
    collection.reset();
    WindowingTest::TearDown();
    database.reset();
  }

  void open(const QString& mountId) {
    auto task = BluePrintsOrderPage::openWindow(mountId, std::nullopt);
    drive(task);
    windowing_test::result(std::move(task));
  }
  std::vector<AppWindowEntry> orderWindows() const {
    std::vector<AppWindowEntry> out;
    for (const AppWindowEntry& entry : manager->windows()) {
      if (entry.scene() == AppWindowSceneType::blueprintsOrderRecord) out.push_back(entry);
    }
    return out;
  }
  static BluePrintsOrderStandalonePage* pageOf(const QString& mountId) {
    for (QWidget* w : QApplication::allWidgets()) {
      auto* page = qobject_cast<BluePrintsOrderStandalonePage*>(w);
      if (page != nullptr && page->mountId() == mountId) return page;
    }
    return nullptr;
  }

  test::ScopedLocale locale{kLocaleEnUs};
  std::optional<test::OrderRecordDatabase> database;
  std::unique_ptr<AppWindowCollectionHost> collection;
};

TEST_F(OrderRecordWindowTest, OneWindowPerMountListsItsTradesAndRefreshesThemEveryThreeSeconds) {
  const qint64 t0 = time->nowMs();
  database->store({"c1", "BUY", 1, 100, t0 - 2000});
  // The window's controller starts its three-second reload while opening.
  open(QStringLiteral(" m1 "));
  const qint64 started = time->nowMs();
  open(QStringLiteral("m1"));
  ASSERT_EQ(orderWindows().size(), 1u) << "the second request brings the first window forward";
  open(QStringLiteral("m2"));
  ASSERT_EQ(orderWindows().size(), 2u);
  const AppWindowEntry first = orderWindows().front();
  EXPECT_EQ(first.singletonKey(), QStringLiteral("blueprints_order_m1"));
  EXPECT_EQ(first.arguments().value(QStringLiteral("mountId")).toString(), QStringLiteral("m1"));

  BluePrintsOrderStandalonePage* standalone = pageOf(QStringLiteral("m1"));
  ASSERT_NE(standalone, nullptr);
  ASSERT_NE(standalone->page(), nullptr);
  BluePrintsOrderPage& page = *standalone->page();
  const QString tag = BluePrintsOrderRecordController::kTagPrefix + first.windowId();
  EXPECT_EQ(tryFind<BluePrintsOrderRecordController>(tag), standalone->controller());
  ASSERT_TRUE(test::pumpUntil([&] { return page.cards().size() == 1; }, 5000));
  EXPECT_FALSE(page.cards()[0]->record().isClosed());
  EXPECT_FALSE(page.loadingBar()->isVisibleTo(&page));

  database->store({"c2", "SELL", 1, 110, t0 - 1000, true});
  time->advance(t0 + BluePrintsOrderRecordController::kReloadIntervalMs - 1 - time->nowMs());
  // The database answers in order: a reload started by now has its answer
  // delivered before this one.
  test::awaitSync(database->service->getBlueprintLiveOrders(1, QStringLiteral("m1")));
  windowing_test::pumpEvents();
  EXPECT_FALSE(page.cards()[0]->record().isClosed()) << "not before the three seconds are up";
  time->advance(started - t0 + 1);
  ASSERT_TRUE(test::pumpUntil([&] { return page.cards()[0]->record().isClosed(); }, 5000));
  ASSERT_EQ(page.cards().size(), 1u);
  EXPECT_DOUBLE_EQ(page.cards()[0]->record().profit, 10);
  EXPECT_EQ(page.summaryStrip()->items()[0].value, QStringLiteral("10"));
  EXPECT_EQ(page.summaryStrip()->items()[1].value, QStringLiteral("100%"));
  EXPECT_FALSE(page.emptyText()->isVisibleTo(&page));

  auto close = manager->closeWindow(first.windowId());
  drive(close);
  windowing_test::pumpEvents();
  EXPECT_EQ(tryFind<BluePrintsOrderRecordController>(tag), nullptr) << "the controller goes with its window";
  EXPECT_EQ(StandalonePageHost::controllerUseCount(tag), 0);
}

TEST_F(OrderRecordWindowTest, ABlankMountOpensNothing) {
  open(QStringLiteral("  "));
  EXPECT_TRUE(orderWindows().empty());
}

// The system's title of the window (its task bar entry) is the table's
// text in the interface language, not the key.
TEST(OrderRecordWindowRequestTest, TheWindowIsTitledInTheInterfaceLanguage) {
  for (const auto& [locale, title] : {std::pair{kLocaleEnUs, QStringLiteral("Order Records")},
                                      std::pair{kLocaleZhCn, QStringLiteral("订单记录")}}) {
    const test::ScopedLocale scoped{locale};
    EXPECT_EQ(BluePrintsOrderPage::windowRequest(QStringLiteral("m1"), std::nullopt).title, title);
  }
}

TEST(OrderRecordWindowFailureTest, NoWindowManagerFailsTheOpening) {
  ServiceRegistry::instance().reset();
  test::ScopedLocale locale{kLocaleEnUs};
  auto task = BluePrintsOrderPage::openWindow(QStringLiteral("m1"), std::nullopt);
  EXPECT_THROW(test::awaitSync(std::move(task)), Error);
}

TEST(OrderRecordWindowFailureTest, NoDatabaseShowsItsTextOverTheEmptyList) {
  ServiceRegistry::instance().reset();
  test::ScopedLocale locale{kLocaleEnUs};
  ScopedManualTime time;
  {
    BluePrintsOrderStandalonePage standalone(QStringLiteral("m1"), QStringLiteral("blueprint_order_records"));
    standalone.resize(int(BluePrintsOrderPage::kSize.width()), int(BluePrintsOrderPage::kSize.height()));
    standalone.show();
    time->runPending();
    windowing_test::pumpEvents();
    BluePrintsOrderPage& page = *standalone.page();
    EXPECT_EQ(standalone.controller()->errorMessage().current(), BluePrintsOrderRecordController::kNoDatabaseText);
    EXPECT_TRUE(page.errorBox()->isVisible());
    EXPECT_EQ(page.errorText()->text(), QStringLiteral("数据库服务未注册"));
    EXPECT_TRUE(page.emptyText()->isVisible());
    EXPECT_FALSE(page.list()->isVisible());
    EXPECT_FALSE(page.loadingBar()->isVisible());
  }
  ServiceRegistry::instance().reset();
}

TEST(OrderRecordListTest, TheThumbShowsOnlyWhileTheListScrolls) {
  ServiceRegistry::instance().reset();
  test::ScopedLocale locale{kLocaleEnUs};
  ScopedManualTime time;
  {
    test::OrderRecordDatabase database;
    for (int i = 0; i < 6; ++i) {
      const QByteArray id = QByteArray("c") + QByteArray::number(i);
      database.store({id.constData(), "BUY", 1, 100, time->nowMs() - 10'000 + i});
    }
    BluePrintsOrderStandalonePage standalone(QStringLiteral("m1"), QStringLiteral("blueprint_order_records"));
    standalone.resize(int(BluePrintsOrderPage::kSize.width()), int(BluePrintsOrderPage::kSize.height()));
    standalone.show();
    BluePrintsOrderPage& page = *standalone.page();
    ASSERT_TRUE(test::pumpUntil([&] { return page.cards().size() == 6; }, 5000));
    windowing_test::pumpEvents();
    EXPECT_FALSE(page.isThumbShown());
    QScrollBar* bar = page.list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "six cards overflow the window";
    QWheelEvent wheel(QPointF(100, 100), page.list()->viewport()->mapToGlobal(QPointF(100, 100)), {}, {0, -120},
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page.list()->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(page.isThumbShown());
    time->advance(BluePrintsOrderPage::kThumbLingerMs - 1);
    EXPECT_TRUE(page.isThumbShown());
    time->advance(1);
    EXPECT_FALSE(page.isThumbShown());
    ServiceRegistry::instance().reset();
  }
}

}  // namespace
}  // namespace kw

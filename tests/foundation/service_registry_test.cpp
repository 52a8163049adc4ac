/*
 * Checks how the service registry creates, finds and closes services, keyed by type and an
 * optional tag. Services arrive either as ready instances through put() or as factories through
 * lazyPut(), which run at the first look-up. Small services write their onInit and onClose calls
 * to one shared log, from which the tests read when and in which order the registry opened and
 * closed them.
 */
#include "foundation/service_registry.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

namespace kw {
namespace {

// Outlives the fixture, unlike the registry, which is new for each test; SetUp() therefore clears
// it so that no events carry over.
QStringList g_events;

// The value tells instances apart, both in look-ups and in the event log.
struct Alpha : Service {
  explicit Alpha(int v = 0) : value(v) {}
  void onInit() override { g_events << QStringLiteral("init alpha %1").arg(value); }
  void onClose() override { g_events << QStringLiteral("close alpha %1").arg(value); }
  int value;
};
struct Beta : Service {
  void onInit() override { g_events << QStringLiteral("init beta"); }
  void onClose() override { g_events << QStringLiteral("close beta"); }
};
struct Port : Service {
  virtual QString name() const = 0;
};
struct PortImpl : Port {
  QString name() const override { return QStringLiteral("impl"); }
};
// Keeps a plain pointer, so the registry's Alpha must outlive any use of it.
struct NeedsAlpha : Service {
  explicit NeedsAlpha(Alpha& a) : alpha(&a) {}
  Alpha* alpha;
};

class ServiceRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { g_events.clear(); }
  ServiceRegistry registry;
};

TEST_F(ServiceRegistryTest, FirstInstanceStaysAndInitRunsBeforePutReturns) {
  Alpha& first = registry.put(std::make_unique<Alpha>(1));
  EXPECT_EQ(g_events, QStringList{"init alpha 1"});
  Alpha& again = registry.put(std::make_unique<Alpha>(2));
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(registry.find<Alpha>().value, 1);
  EXPECT_EQ(g_events, QStringList{"init alpha 1"});  // the discarded one never opened
}

TEST_F(ServiceRegistryTest, RegistersUnderABaseType) {
  // The explicit template argument sets the key: the entry is found as Port, and PortImpl stays
  // unregistered.
  registry.put<Port>(std::make_unique<PortImpl>(), {.permanent = true});
  EXPECT_EQ(registry.find<Port>().name(), "impl");
  EXPECT_FALSE(registry.isRegistered<PortImpl>());
}

TEST_F(ServiceRegistryTest, TagsKeepSeparateInstances) {
  registry.put(std::make_unique<Alpha>(1));
  registry.put(std::make_unique<Alpha>(2), {.tag = "chart_window_w1"});
  EXPECT_EQ(registry.find<Alpha>().value, 1);
  EXPECT_EQ(registry.find<Alpha>("chart_window_w1").value, 2);
  EXPECT_TRUE(registry.remove<Alpha>("chart_window_w1"));
  EXPECT_EQ(registry.tryFind<Alpha>("chart_window_w1"), nullptr);
  EXPECT_NE(registry.tryFind<Alpha>(), nullptr);
}

TEST_F(ServiceRegistryTest, LazyFactoryCountsAsRegisteredAndIsRecreatedAfterRemoval) {
  int made = 0;
  // Counts factory runs: the first find() makes 1, the second reuses it, and the one after
  // remove() makes 2, because removal drops the instance but keeps the factory.
  registry.lazyPut<Alpha>([&] { return std::make_unique<Alpha>(++made); });
  EXPECT_TRUE(registry.isRegistered<Alpha>());
  EXPECT_FALSE(registry.hasInstance<Alpha>());
  EXPECT_EQ(made, 0);
  EXPECT_EQ(registry.find<Alpha>().value, 1);
  EXPECT_EQ(registry.find<Alpha>().value, 1);
  EXPECT_TRUE(registry.remove<Alpha>());
  EXPECT_TRUE(registry.isRegistered<Alpha>());
  EXPECT_EQ(registry.find<Alpha>().value, 2);
  EXPECT_EQ(g_events, (QStringList{"init alpha 1", "close alpha 1", "init alpha 2"}));
}

TEST_F(ServiceRegistryTest, FactoryMayLookUpOtherServices) {
  registry.lazyPut<Alpha>([] { return std::make_unique<Alpha>(7); });
  // This factory calls find() while the registry is already inside a find(), so look-ups must be
  // re-entrant; a plain mutex held during the factory call would deadlock here.
  registry.lazyPut<NeedsAlpha>([this] { return std::make_unique<NeedsAlpha>(registry.find<Alpha>()); });
  EXPECT_EQ(registry.find<NeedsAlpha>().alpha->value, 7);
  EXPECT_TRUE(registry.hasInstance<Alpha>());
}

TEST_F(ServiceRegistryTest, PermanentEntriesSurviveCleanUp) {
  registry.put(std::make_unique<Alpha>(1), {.permanent = true});
  registry.put(std::make_unique<Beta>());
  // A permanent entry refuses a plain remove() and outlasts removeOrdinary(); only the forced
  // removal below closes it.
  EXPECT_FALSE(registry.remove<Alpha>());
  registry.removeOrdinary();
  EXPECT_TRUE(registry.hasInstance<Alpha>());
  EXPECT_FALSE(registry.isRegistered<Beta>());
  EXPECT_TRUE(registry.remove<Alpha>({}, /*force=*/true));
  EXPECT_EQ(g_events.back(), "close alpha 1");
}

TEST_F(ServiceRegistryTest, MissingTypeFailsLookUp) {
  EXPECT_THROW(registry.find<Beta>(), ServiceNotFound);
  EXPECT_EQ(registry.tryFind<Beta>(), nullptr);
}

TEST_F(ServiceRegistryTest, InstanceOrderFollowsCreation) {
  registry.lazyPut<Alpha>([] { return std::make_unique<Alpha>(); });
  registry.put(std::make_unique<Beta>());
  // Alpha was registered first but is created only here, so it comes after Beta in the order.
  registry.find<Alpha>();
  const auto order = registry.instanceOrder();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], std::type_index(typeid(Beta)));
  EXPECT_EQ(order[1], std::type_index(typeid(Alpha)));
}

// Look-ups are remembered between changes: every change must be seen at
// once, by this thread and others, and no answer may cross registries.
TEST_F(ServiceRegistryTest, RememberedLookUpsFollowEveryChange) {
  // Looks up before the put() so that a remembered miss exists, which the put() must make stale.
  EXPECT_EQ(registry.tryFind<Alpha>(), nullptr);
  Alpha& first = registry.put(std::make_unique<Alpha>(1));
  EXPECT_EQ(registry.tryFind<Alpha>(), &first);

  struct Watcher : Service {
    std::function<void()> closing;
    void onClose() override { closing(); }
  };
  Watcher& watcher = registry.put(std::make_unique<Watcher>());
  // Starts non-null, so the null expected below also proves that onClose() ran.
  const void* seenOnClose = &watcher;
  watcher.closing = [&] { seenOnClose = registry.tryFind<Watcher>(); };
  EXPECT_EQ(registry.tryFind<Watcher>(), &watcher);
  EXPECT_TRUE(registry.remove<Watcher>());
  EXPECT_EQ(seenOnClose, nullptr);  // a service closing is no longer found
  EXPECT_TRUE(registry.remove<Alpha>());
  EXPECT_EQ(registry.tryFind<Alpha>(), nullptr);

  Alpha& second = registry.put(std::make_unique<Alpha>(2));
  EXPECT_EQ(registry.find<Alpha>().value, 2);
  Alpha* seenElsewhere = nullptr;
  // Joining before the read makes the other thread's result visible here without a race.
  std::thread([&] { seenElsewhere = registry.tryFind<Alpha>(); }).join();
  EXPECT_EQ(seenElsewhere, &second);

  {
    ServiceRegistry other;
    // The first registry has just answered for Alpha; this one must still report a miss.
    EXPECT_EQ(other.tryFind<Alpha>(), nullptr);
    other.put(std::make_unique<Alpha>(3));
    EXPECT_EQ(other.find<Alpha>().value, 3);
    EXPECT_EQ(registry.find<Alpha>().value, 2);
  }
  // If answers were remembered by registry address alone, this look-up could return the destroyed
  // registry's Alpha.
  ServiceRegistry later;  // may stand where the last one stood
  EXPECT_EQ(later.tryFind<Alpha>(), nullptr);

  registry.lazyPut<Beta>([] { return std::make_unique<Beta>(); });
  EXPECT_NE(registry.tryFind<Beta>(), nullptr);
  // Unlike remove(), reset() drops factories too, so Beta is not made again.
  registry.reset();
  EXPECT_EQ(registry.tryFind<Alpha>(), nullptr);
  EXPECT_EQ(registry.tryFind<Beta>(), nullptr);
}

}  // namespace
}  // namespace kw

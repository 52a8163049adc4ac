/*
 * Checks the change-notification types: a value, a list, a signal and a broadcast stream call
 * their listeners before the writing call returns, so no event loop is needed. Each listener is
 * tied to a Lifetime, and ending that Lifetime ends the subscription. Most tests collect what the
 * listeners receive in a local vector and compare it whole, which catches wrong order as well as
 * missing or extra calls.
 */
#include "foundation/observable.h"

#include <optional>

#include <gtest/gtest.h>

#include <QString>

#include <stdexcept>

namespace kw {
namespace {

TEST(ObservableValueTest, NotifiesAfterChangesOnlyAndStoresFirst) {
  ObservableValue<int> v(1);
  Lifetime lifetime;
  std::vector<int> seen;
  // Packs the delivered and the stored value into one number: 22 means 2 arrived while current()
  // was already 2, whereas 21 would mean the listener ran before the store.
  v.changes([&](const int& x) { seen.push_back(x * 10 + v.current()); }, lifetime);
  v.set(1);  // equal: silent
  v.set(2);
  // Notifies although the value is unchanged, which gives the second 22.
  v.refresh();
  EXPECT_EQ(seen, (std::vector<int>{22, 22}));
}

TEST(ObservableValueTest, ValueDeliversNowThenChangesUntilTheLifetimeEnds) {
  ObservableValue<QString> v(QStringLiteral("a"));
  std::vector<QString> seen;
  {
    Lifetime lifetime;
    v.value([&](const QString& s) { seen.push_back(s); }, lifetime);
    v.set(QStringLiteral("b"));
  }
  v.set(QStringLiteral("c"));
  EXPECT_EQ(seen, (std::vector<QString>{"a", "b"}));
  EXPECT_EQ(v.listenerCount(), 0u);
}

TEST(SignalTest, ListenersMayUnsubscribeOrSubscribeWhileNotified) {
  Signal<int> signal;
  Lifetime a, b;
  std::vector<QString> log;
  signal.subscribe([&](const int&) { log.push_back("a"); b.release(); }, a);
  signal.subscribe([&](const int&) { log.push_back("b"); }, b);
  signal.subscribe([&](const int&) {
    log.push_back("c");
    signal.subscribe([&](const int&) { log.push_back("late"); }, a);
  }, a);
  signal.emit(1);
  EXPECT_EQ(log, (std::vector<QString>{"a", "c"}));  // b released before its turn; late joins next time
  log.clear();
  signal.emit(2);
  EXPECT_EQ(log.front(), "a");
  // The second round subscribes yet another late listener, so this asks only that one ran.
  EXPECT_NE(std::find(log.begin(), log.end(), "late"), log.end());
}

TEST(SignalTest, OwnerDestroyedByAListenerDoesNotCrash) {
  auto owner = std::make_unique<Signal<int>>();
  Lifetime lifetime;
  int calls = 0;
  // Destroys the signal while its own emit() is still running; the second listener must be called
  // all the same.
  owner->subscribe([&](const int&) { ++calls; owner.reset(); }, lifetime);
  owner->subscribe([&](const int&) { ++calls; }, lifetime);
  owner->emit(1);
  EXPECT_EQ(calls, 2);  // the snapshot finishes the round
  lifetime.release();   // releasing into a dead signal is harmless
}

TEST(ObservableListTest, NotifiesEveryChange) {
  ObservableList<int> list;
  Lifetime lifetime;
  std::vector<size_t> sizes;
  list.changes([&](const std::vector<int>& items) { sizes.push_back(items.size()); }, lifetime);
  list.append(1);
  list.assign({1, 2, 3});
  list.removeAt(0);
  list.clear();
  EXPECT_EQ(sizes, (std::vector<size_t>{1, 3, 2, 0}));
}

TEST(BroadcastStreamTest, NoReplayErrorsAndEnd) {
  BroadcastStream<int> stream;
  stream.add(1);  // nobody listens: lost
  Lifetime lifetime;
  std::vector<QString> log;
  stream.listen({[&](const int& x) { log.push_back(QString::number(x)); },
                 [&](std::exception_ptr) { log.push_back("error"); }, [&] { log.push_back("done"); }},
                lifetime);
  stream.add(2);
  stream.addError(std::make_exception_ptr(std::runtime_error("x")));
  stream.close();
  stream.add(3);
  EXPECT_EQ(log, (std::vector<QString>{"2", "error", "done"}));

  Lifetime later;
  int lateCalls = 0;
  // Listening to a closed stream is allowed but delivers no values.
  stream.listen([&](const int&) { ++lateCalls; }, later);
  stream.add(4);
  EXPECT_EQ(lateCalls, 0);
}

TEST(LifetimeTest, GuardExpiresOnReleaseAndDestruction) {
  std::optional<Lifetime> lifetime(std::in_place);
  const LifetimeGuard first = lifetime->guard();
  EXPECT_TRUE(first);
  lifetime->release();
  EXPECT_FALSE(first);
  // A released Lifetime can be used again: a guard taken now is alive until the Lifetime is
  // destroyed.
  const LifetimeGuard second = lifetime->guard();
  EXPECT_TRUE(second.alive());
  lifetime.reset();
  EXPECT_TRUE(second.expired());
  EXPECT_FALSE(LifetimeGuard());
}

TEST(LifetimeTest, GuardIsExpiredWhileReleasersRun) {
  // A releaser that re-enters its owner must already see it as gone.
  Lifetime lifetime;
  const LifetimeGuard guard = lifetime.guard();
  // Starts true so that the test also fails if the releaser never runs.
  bool aliveDuringRelease = true;
  lifetime.add([&] { aliveDuringRelease = guard.alive(); });
  lifetime.release();
  EXPECT_FALSE(aliveDuringRelease);
}

}  // namespace
}  // namespace kw

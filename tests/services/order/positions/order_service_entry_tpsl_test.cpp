// The order service reaches an exchange's entry TP/SL hold through the
// exchange's registration alone: made once, on first use, and handed the
// lists, cancels and moves that concern it.
#include "services/order/order_lists_fixture.h"

#include "services/platform/entry_tpsl_hold.h"

namespace kw {
namespace {

using test::row;

// Logs what the order service hands it; holds the one account it is told.
class RecordingHold final : public EntryTpSlHold {
 public:
  explicit RecordingHold(QStringList& log) : log_(&log) {}

  void registerRecord(PendingEntryTpSl, bool) override { *log_ << QStringLiteral("register"); }
  std::vector<PendingEntryTpSl> records(const QString&) const override { return {}; }
  bool holds(const QString& accountKey) const override { return accountKey == held; }
  void cleanupExpired(const QString&) override {}
  bool matchesMainOrder(const Value&, const PendingEntryTpSl&) const override { return false; }
  ValueList decorateOpenOrders(const QString& accountKey, const ValueList& rows) const override {
    *log_ << QStringLiteral("decorate ") + accountKey;
    ValueList out;
    for (const Value& r : rows) {
      Value copy = r.shallowCopy();
      copy.insert(QStringLiteral("held"), true);
      out.push_back(copy);
    }
    return out;
  }
  void drop(const QString&, const QString&, const QString&) override { *log_ << QStringLiteral("drop"); }
  std::optional<PendingEntryTpSl> holdEntry(const OrderAccount&, OrderRequest&) override { return std::nullopt; }
  void settleHeldEntry(const PendingEntryTpSl&, const OrderResult&) override {}
  void forgetUnlistedEntries(const QString& accountKey, const ValueList& rows) override {
    *log_ << QStringLiteral("forget-unlisted %1 %2").arg(accountKey).arg(rows.size());
  }
  void forgetCancelledEntry(const QString& accountKey, const Value&, const Value&) override {
    *log_ << QStringLiteral("forget-cancelled ") + accountKey;
  }
  void onEntryOrderUpdate(const QString&, const Value&) override {}
  void onEntryAlgoUpdate(const QString&, const Value&) override {}
  void onPositionDelta(const QString&, const Value&, const std::optional<Value>&) override {}
  QCoro::Task<void> submitLegs(Value, PendingEntryTpSl) override { co_return; }
  std::optional<OrderResult> moveLegOfOrder(const Value&, const QString&, bool, const Value&, double) override {
    *log_ << QStringLiteral("move-order");
    return std::nullopt;
  }
  std::optional<OrderResult> moveLegOfPosition(const Value&, const QString&, bool, const Value&, double) override {
    *log_ << QStringLiteral("move-position");
    return OrderResult::ok(QStringLiteral("Paper"), std::nullopt, QStringLiteral("moved"));
  }

  QString held;

 private:
  QStringList* log_;
};

class OrderServiceEntryTpSlTest : public test::OrderListsFixture {
 protected:
  OrderServiceEntryTpSlTest() {
    TradePlatformRegistration paper;
    paper.platform = QStringLiteral("Paper");
    paper.entryTpSlHold = [this](OrderModifyPort&, UserStreamOrderPort&) -> std::unique_ptr<EntryTpSlHold> {
      ++makes;
      return std::make_unique<RecordingHold>(log);
    };
    modifyPathRegistrations.installEntryTpSlHoldsOf({paper});
  }
  RecordingHold& paperHold() { return static_cast<RecordingHold&>(*service.entryTpSlHold(QStringLiteral("Paper"))); }

  int makes = 0;
  QStringList log;
};

TEST_F(OrderServiceEntryTpSlTest, AHoldIsMadeOnceOnFirstUseUnderItsExchangesName) {
  EXPECT_EQ(makes, 0);
  EntryTpSlHold* spaced = service.entryTpSlHold(QStringLiteral(" paper "));
  ASSERT_NE(spaced, nullptr);
  EXPECT_EQ(service.entryTpSlHold(QStringLiteral("PAPER")), spaced);
  EXPECT_EQ(makes, 1);
  EXPECT_EQ(service.entryTpSlHold(QStringLiteral("OKX")), nullptr) << "its registration installs none";
}

TEST_F(OrderServiceEntryTpSlTest, OnlyAHeldAccountsFuturesOpenOrdersPassThroughTheHold) {
  paperHold().held = QStringLiteral("id:1");
  const Value order = row({{"symbol", "BTCUSDT"}, {"orderId", "1"}});
  service.replaceByAccount(service.futuresOpenOrders, QStringLiteral("id:1"), {order});
  service.replaceByAccount(service.futuresOpenOrders, QStringLiteral("id:2"), {order});
  service.replaceByAccount(service.spotOpenOrders, QStringLiteral("id:1"), {order});
  EXPECT_EQ(log, QStringList({QStringLiteral("forget-unlisted id:1 1"), QStringLiteral("decorate id:1")}));
  int marked = 0;
  for (const Value& r : service.futuresOpenOrders.items()) marked += r.value(QStringLiteral("held")) == Value(true);
  EXPECT_EQ(marked, 1) << "the hold's decoration is what the list stores";
}

TEST_F(OrderServiceEntryTpSlTest, AMovedLegIsAskedOfTheMadeHolds) {
  const Value account = row({{"platform", "Paper"}});
  const Value position = row({{"symbol", "BTCUSDT"}, {"positionSide", "LONG"}});
  EXPECT_FALSE(service.updatePendingTriggeredTpSlOfPosition(account, QStringLiteral("id:1"), true, position, 1.0))
      << "no hold made yet holds anything";
  paperHold();
  const std::optional<OrderResult> moved =
      service.updatePendingTriggeredTpSlOfPosition(account, QStringLiteral("id:1"), true, position, 1.0);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->requestId, QStringLiteral("moved"));
  EXPECT_FALSE(service.updatePendingTriggeredTpSlOfOrder(account, QStringLiteral("id:1"), false, position, 1.0));
  EXPECT_EQ(log, QStringList({QStringLiteral("move-position"), QStringLiteral("move-order")}));
}

}  // namespace
}  // namespace kw

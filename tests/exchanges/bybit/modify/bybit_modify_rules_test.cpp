// The rules Bybit spot groups are read by: which group a row belongs to,
// its legs, the trigger direction and stop-order filter a replacement is
// sent with, and which orders an ungrouped row draws on.
#include "exchanges/bybit/modify/bybit_modify_paths.h"

#include "common/i18n/translation.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <limits>

namespace kw {
namespace {

Value row(std::initializer_list<std::pair<QString, Value>> fields) { return Value::object(fields); }

TEST(BybitSpotGroupRules, AGroupIsFoundByKeyThenOwnIdsThenMembersAndAnUngroupedRowHasNone) {
  const struct {
    const char* name;
    Value row;
    const char* groupId;
  } cases[] = {
      {"group key in capitals", row({{"groupKey", " JV_SPOT_TPSL_AB1 "}, {"clientOrderId", "jv_spot_tpsl_zz_main"}}),
       "jv_spot_tpsl_ab1"},
      {"another group key is passed over", row({{"groupKey", "binance:spot:list:1"}, {"clientOrderId", "jv_spot_tpsl_c2_tp"}}),
       "jv_spot_tpsl_c2"},
      {"main id", row({{"clientOrderId", "jv_spot_tpsl_k9_MAIN"}}), "jv_spot_tpsl_k9"},
      {"order link id when no client id", row({{"orderLinkId", "jv_spot_tpsl_k9_sl"}}), "jv_spot_tpsl_k9"},
      {"a member's id", row({{"clientOrderId", "own"}, {"groupedOrders", ValueList{row({{"clientOrderId", "x"}}),
                                                                                     row({{"orderLinkId", "jv_spot_tpsl_m1_tp"}})}}}),
       "jv_spot_tpsl_m1"},
      {"the prefix without a leg ending", row({{"clientOrderId", "jv_spot_tpsl_k9"}}), ""},
      {"an id of no group", row({{"clientOrderId", "bybits1767225600000"}, {"orderId", "1"}}), ""},
      {"nothing at all", row({}), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BybitModifyPaths::resolveBybitSpotOpenOrderGroupIdForModify(c.row), QString::fromLatin1(c.groupId)) << c.name;
  }
}

TEST(BybitSpotGroupRules, LegsAreReadFromTheClientIdElseTheLinkId) {
  const struct {
    Value row;
    bool tp;
    bool sl;
  } cases[] = {
      {row({{"clientOrderId", "jv_spot_tpsl_a_TP"}}), true, false},
      {row({{"orderLinkId", "jv_spot_tpsl_a_sl"}}), false, true},
      // A client id present wins over the link id.
      {row({{"clientOrderId", "jv_spot_tpsl_a_main"}, {"orderLinkId", "jv_spot_tpsl_a_tp"}}), false, false},
      {row({{"clientOrderId", Value()}, {"orderLinkId", "x_tp"}}), true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BybitModifyPaths::isBybitSpotTpLeg(c.row), c.tp) << c.row.debugString().toStdString();
    EXPECT_EQ(BybitModifyPaths::isBybitSpotSlLeg(c.row), c.sl) << c.row.debugString().toStdString();
  }
}

TEST(BybitSpotGroupRules, TriggerDirectionsFollowTheReferencePriceAndNeedBothPrices) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double reference;
    double trigger;
    int direction;
  } cases[] = {
      {100, 110, 1}, {100, 90, 2}, {100, 100 + 1e-9, 0}, {0, 110, 0}, {100, 0, 0}, {-5, 110, 0}, {nan, 110, 0}, {100, nan, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BybitModifyPaths::resolveBybitSpotTriggerDirectionForModify(c.reference, c.trigger), c.direction)
        << c.reference << " -> " << c.trigger;
  }
}

TEST(BybitSpotGroupRules, TheStopOrderFilterAndTheIntegerReader) {
  test::ScopedLocale locale{kLocaleEnUs};
  const struct {
    Value row;
    const char* filter;
  } filters[] = {
      {row({{"orderFilter", " tpslOrder "}}), "tpslOrder"},
      {row({{"planType", "take_profit"}}), "tpslOrder"},
      {row({{"typeLabel", tr(QStringLiteral("stop_loss")) + QStringLiteral(" market")}}), "tpslOrder"},
      {row({{"planType", "trigger"}}), "StopOrder"},
      {row({}), "StopOrder"},
  };
  for (const auto& c : filters) {
    EXPECT_EQ(BybitModifyPaths::resolveBybitSpotOrderFilterForModify(c.row), QString::fromLatin1(c.filter))
        << c.row.debugString().toStdString();
  }
  EXPECT_EQ(BybitModifyPaths::resolveBybitSpotInt(Value(2)), 2);
  EXPECT_EQ(BybitModifyPaths::resolveBybitSpotInt(Value(2.9)), 2);
  EXPECT_EQ(BybitModifyPaths::resolveBybitSpotInt(Value(QStringLiteral(" 2 "))), 2);
  EXPECT_EQ(BybitModifyPaths::resolveBybitSpotInt(Value(QStringLiteral("two"))), 0);
  EXPECT_EQ(BybitModifyPaths::resolveBybitSpotInt(Value(std::numeric_limits<double>::quiet_NaN())), 0);
  EXPECT_EQ(BybitModifyPaths::resolveBybitSpotInt(Value()), 0);
}

TEST(BybitSpotGroupRules, NewGroupIdsAreBase36MicrosecondsUnderThePrefix) {
  const QString id = BybitModifyPaths::buildNextBybitSpotOpenOrderGroupId();
  ASSERT_TRUE(id.startsWith(QLatin1String("jv_spot_tpsl_")));
  bool ok = false;
  id.mid(13).toULongLong(&ok, 36);
  EXPECT_TRUE(ok) << id.toStdString();
  EXPECT_EQ(id, id.toLower());
}

}  // namespace
}  // namespace kw

// The rules that decide an OKX modification's road: the kind a rebuilt
// spot algo order is placed as, the group key it keeps, when a refused
// amend may rebuild, and when a failed limit amend may be placed again.
#include "exchanges/okx/modify/okx_spot_algo_order_kind_resolver.h"
#include "exchanges/okx/modify/okx_modify_paths.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using Resolver = OkxSpotAlgoOrderKindResolver;

Value row(std::initializer_list<std::pair<const char*, Value>> fields) {
  Value out = Value::map();
  for (const auto& [key, value] : fields) out.insert(QString::fromLatin1(key), value);
  return out;
}

// One leg inside a list, the shape a listed order's attachAlgoOrds has. Its mere presence is
// enough to make the row a trigger main in the cases below.
Value attached() { return Value(ValueList{row({{"attachAlgoId", "9"}, {"tpTriggerPx", 110}})}); }

// Signs of a trigger order win over the leg prices. Without them, two legs give OCO unless the row
// says conditional, one leg gives CONDITIONAL even on an oco row, and none gives TRIGGER. In the
// last case planType x says nothing, so type tpsl decides and ordType trigger does not count.
TEST(OkxSpotAlgoOrderKindResolverTest, TheRebuildKindAndTheRawTypeItShows) {
  const struct {
    const char* name;
    Value row;
    // Zero stands for a leg that is not there.
    double sl, tp;
    const char* kind;
    const char* rawType;
  } cases[] = {
      {"both legs on a conditional order", row({{"planType", "conditional"}}), 90, 110, "CONDITIONAL", "CONDITIONAL"},
      {"both legs on an OCO order", row({{"ordType", "oco"}}), 90, 110, "OCO", "OCO"},
      {"both legs, kind unknown", row({}), 90, 110, "OCO", "OCO"},
      {"a TP alone", row({{"ordType", "oco"}}), 0, 110, "CONDITIONAL", "CONDITIONAL"},
      {"an SL alone keeps a stop type", row({{"type", "stop_market"}}), 90, 0, "CONDITIONAL", "STOP_MARKET"},
      {"no legs", row({{"planType", "conditional"}}), 0, 0, "TRIGGER", "TRIGGER"},
      {"a trigger order whatever the legs", row({{"planType", "trigger"}}), 90, 110, "TRIGGER", "TRIGGER"},
      {"attached legs make a trigger main", row({{"attachAlgoOrds", attached()}}), 90, 110, "TRIGGER", "TRIGGER"},
      {"a client id ending in att, any case", row({{"clientAlgoId", " abcATT "}, {"ordType", "oco"}}), 90, 110,
       "TRIGGER", "TRIGGER"},
      {"a trailing type shows as trailing", row({{"type", "move_order_stop"}}), 0, 0, "TRIGGER", "MOVE_ORDER_STOP"},
      {"the first kind that says decides", row({{"planType", "x"}, {"type", "tpsl"}, {"ordType", "trigger"}}), 90, 110,
       "CONDITIONAL", "CONDITIONAL"},
  };
  for (const auto& c : cases) {
    const QString kind = Resolver::resolveRebuildOrderKind(c.row, c.sl, c.tp);
    EXPECT_EQ(kind, QString::fromLatin1(c.kind)) << c.name;
    // The kind just found is fed in along with the row, because the shown type can be narrower: an
    // SL of 90 on a stop_market row is placed as CONDITIONAL but shown as STOP_MARKET.
    EXPECT_EQ(Resolver::resolveOptimisticRawType(kind, c.row), QString::fromLatin1(c.rawType)) << c.name;
  }
  EXPECT_TRUE(Resolver::isTrailingStop(row({{"planType", "move_order_stop"}})));
  EXPECT_FALSE(Resolver::isTrailingStop(row({{"planType", "trigger"}})));
}

// Fields are tried in a fixed order, and the first that still has letters or digits after cleaning
// wins. So group:-_ cleans to nothing and x1 is taken. The 40 characters of the long id lose their
// first 8, which is why the key starts at 89abc.
TEST(OkxSpotAlgoOrderKindResolverTest, TheLogicalGroupKey) {
  const struct {
    const char* name;
    Value row;
    const char* key;
  } cases[] = {
      {"a group key loses its prefix and every other sign", row({{"groupKey", " group: abc-123_def "}}), "abc123def"},
      {"a long client algo id keeps its last 32", row({{"clientAlgoId", "0123456789abcdefghij0123456789ABCDEFGHIJ"}}),
       "89abcdefghij0123456789ABCDEFGHIJ"},
      {"an empty result moves on", row({{"groupKey", "group:-_"}, {"algoClOrdId", "x1"}}), "x1"},
      {"then the client order id", row({{"clOrdId", "c-7"}, {"algoId", "55"}}), "c7"},
      {"then the algo id", row({{"algoId", "55"}, {"orderId", "66"}}), "55"},
      {"then the order id", row({{"ordId", "66"}}), "66"},
      {"nothing", row({{"symbol", "BTC-USDT"}}), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OkxModifyPaths::resolveOkxSpotAlgoLogicalGroupKey(c.row), QString::fromLatin1(c.key)) << c.name;
  }
}

// A refused algo amend rebuilds only where the rebuild can succeed: never
// for want of funds or for an order that is gone.
TEST(OkxSpotAlgoOrderKindResolverTest, WhenARefusedAlgoAmendRebuilds) {
  test::ScopedLocale locale{kLocaleEnUs};
  // These two differ only in planType, so the same refusal text tried on both shows what the kind
  // of order changes.
  const Value triggerMain = row({{"planType", "trigger"}});
  const Value conditional = row({{"planType", "conditional"}});
  // The message is decoded as UTF-8 because one case is in Chinese.
  const auto refused = [](const char* message) {
    return row({{"success", false}, {"message", QString::fromUtf8(message)}});
  };
  // The sMsg of the item in raw stands in when the answer has no message of its own. A text on
  // funds blocks the rebuild even when it also names the trigger price, and a price complaint
  // counts only when it names a leg and the row is a trigger main.
  const struct {
    const char* name;
    Value answer;
    Value row;
    bool rebuild;
  } cases[] = {
      {"not supported", refused("Operation not supported"), conditional, true},
      {"not supported in Chinese", refused("暂不支持"), conditional, true},
      {"the order is gone", refused("Order does not exist"), conditional, false},
      {"TP against the trigger price on a trigger main", refused("TP price must be above the trigger price"), triggerMain,
       true},
      {"the same on a conditional order", refused("TP price must be above the trigger price"), conditional, false},
      {"funds come first", refused("insufficient balance, trigger price"), triggerMain, false},
      {"a price word without a leg", refused("trigger price error"), triggerMain, false},
      {"the item's message when the answer has none",
       row({{"success", false},
            {"raw", row({{"code", "1"}, {"data", Value(ValueList{row({{"sCode", "51000"}, {"sMsg", "unsupported"}})})}})}}),
       conditional, true},
      {"something else", refused("Parameter error"), conditional, false},
      {"a success", row({{"success", true}}), conditional, false},
      {"an empty answer", Value::map(), conditional, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OkxModifyPaths::shouldFallbackToReplaceOkxSpotAlgoOrderAfterAmendFailure(c.answer, c.row), c.rebuild)
        << c.name;
  }
}

// A limit amend that failed is placed again only when nothing reached OKX.
TEST(OkxLimitAmendFallbackTest, OnlyWhatNeverReachedOkxIsPlacedAgain) {
  const auto answer = [](OrderWsDelivery delivery, std::optional<Value> raw) {
    LimitOrderAmendAnswer out;
    out.result = OrderResult::fail(QStringLiteral("x"), QStringLiteral("OKX"), QStringLiteral("r"), raw);
    out.delivery = delivery;
    return out;
  };
  // This answer carries an item for the order, so OKX judged the amend itself; the next one is an
  // error about the op, with no order item.
  const Value refusal = row({{"code", "1"}, {"data", Value(ValueList{row({{"sCode", "51503"}})})}});
  const Value noSuchOp = row({{"event", "error"}, {"code", "60019"}, {"msg", "Invalid op: amend-order"}});
  EXPECT_TRUE(OkxModifyPaths::shouldResubmitAfterOkxLimitAmendFailure(answer(OrderWsDelivery::notSent, std::nullopt)));
  EXPECT_TRUE(OkxModifyPaths::shouldResubmitAfterOkxLimitAmendFailure(answer(OrderWsDelivery::answered, noSuchOp)));
  EXPECT_FALSE(OkxModifyPaths::shouldResubmitAfterOkxLimitAmendFailure(answer(OrderWsDelivery::answered, refusal)));
  // Without a reply the amend may have taken effect, and placing again could leave two orders
  // working.
  EXPECT_FALSE(OkxModifyPaths::shouldResubmitAfterOkxLimitAmendFailure(answer(OrderWsDelivery::sentUnanswered, std::nullopt)));
  // Success outranks delivery: this answer still says notSent, which on a failed amend would allow
  // a resubmit.
  LimitOrderAmendAnswer ok = answer(OrderWsDelivery::notSent, std::nullopt);
  ok.result.success = true;
  EXPECT_FALSE(OkxModifyPaths::shouldResubmitAfterOkxLimitAmendFailure(ok));

  // Attached amends answer with a plain map, where sent must be present and false. A missing sent
  // counts as possibly sent, so nothing is placed again.
  EXPECT_TRUE(OkxModifyPaths::shouldResubmitAfterOkxAttachedAmendFailure(row({{"success", false}, {"sent", false}})));
  EXPECT_FALSE(OkxModifyPaths::shouldResubmitAfterOkxAttachedAmendFailure(row({{"success", false}})));
  EXPECT_FALSE(OkxModifyPaths::shouldResubmitAfterOkxAttachedAmendFailure(row({{"success", true}, {"sent", false}})));
}

}  // namespace
}  // namespace kw

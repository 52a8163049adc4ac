#pragma once

#include "common/models/order_models.h"
#include "exchanges/shared/order_settle.h"
#include "exchanges/shared/order_write.h"
#include "foundation/scheduler.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "support/loopback.h"

#include <QCoro/QCoroTask>

#include <functional>

// The faults every venue's order road is proved against, one table for all
// five: each venue's test maps a fault onto its imitation's switches and
// checks the same outcome.
//
//   for (const test::OrderRoadCase& c : test::kOrderRoadCases) {
//     SCOPED_TRACE(c.name);
//     plant(c.fault, "/api/v5/trade/order");            // the venue's own switch
//     const qint64 start = time.nowMs();
//     const OrderResult r = test::driveOrderRoad(submit(...), time, *http,
//                                                [&] { return imitation.http().heldCount(); });
//     EXPECT_LE(time.nowMs() - start, test::kOrderRoadBoundMs);
//     EXPECT_EQ(r.success, c.acted);                      // the result says what the exchange holds
//     EXPECT_LE(ordersHeldFor(clientId), 1);              // never two orders for one placement
//   }
namespace kw::test {

enum class OrderRoadFault {
  answerLost,       // the exchange acts; the connection closes before any answer byte
  answerCut,        // the exchange acts; the answer breaks off mid-body
  answerHeld,       // the exchange acts; the answer does not come within the limit
  notJson,          // the exchange acts; a 200 whose body is not JSON
  cutBeforeActing,  // nothing is done; a success body cut mid-way
  errorCode,        // nothing is done; a 200 (or the venue's error status) with its error code
};

struct OrderRoadCase {
  const char* name;
  OrderRoadFault fault;
  // Whether the exchange acted: the write's result must say so (success
  // with the exchange's row), else fail; an unacted write is never resent.
  bool acted;
  // Whether the road must look the order up to know (every fault but a
  // refusal the exchange spelt out).
  bool looksUp;
};

inline constexpr OrderRoadCase kOrderRoadCases[] = {
    {"answer lost after acting", OrderRoadFault::answerLost, true, true},
    {"answer cut after acting", OrderRoadFault::answerCut, true, true},
    {"answer held after acting", OrderRoadFault::answerHeld, true, true},
    {"not JSON after acting", OrderRoadFault::notJson, true, true},
    {"cut success body, nothing done", OrderRoadFault::cutBeforeActing, false, true},
    {"200 with an error code", OrderRoadFault::errorCode, false, false},
};

// The longest a write may take once its answer goes wrong: the answer's
// limit, two look-ups with their own limit and the wait between them, and a
// second of the driver's steps.
inline constexpr qint64 kOrderRoadBoundMs = 3 * exchange_shared::kOrderAnswerLimitMs +
                                             exchange_shared::kLookUpAgainAfterMs + 1000;

// Runs an order road over loopback I/O and manual time to its end: manual
// time moves on only while nothing is on the wire, or at once by the answer
// limit while the imitation holds an answer (heldCount() > 0), so the time a
// write took is its own.
inline OrderResult driveOrderRoad(QCoro::Task<OrderResult> task, ManualScheduler& time, const HttpService& http,
                                  const std::function<int()>& heldCount) {
  auto pending = launch(std::move(task));
  for (int step = 0; step < 600 && !pending->done; ++step) {
    pumpPending();
    const auto held = [&] { return heldCount && heldCount() > 0 && http.requestsInFlight() > 0; };
    pumpUntil([&] { return pending->done || held() || (http.requestsInFlight() == 0 && time.pendingCount() > 0); });
    if (pending->done) break;
    if (held()) {
      time.advance(exchange_shared::kOrderAnswerLimitMs);
      // The client gave up: the imitation sees its connection close.
      pumpUntil([&] { return heldCount() == 0; });
      continue;
    }
    time.advance(100);
  }
  return resultOf(pending);
}

}  // namespace kw::test

#pragma once

#include "exchanges/bybit/bybit_service.h"
#include "support/bybit/bybit_imitation.h"
#include "support/imitation_rest_test.h"

#include <functional>

namespace kw::test {

// The Bybit imitation behind the exchange table, with the settings and
// manual time.
class BybitRestTest : public ImitationRestTest<BybitImitation> {
 protected:
  // Loopback I/O lands (socket frames, requests until answered); manual
  // time moves by stepMs only once nothing is on the wire, at most 400 times.
  bool settle(const std::function<bool()>& done, qint64 stepMs = 10) {
    return settleOnManualTime(time, done, stepMs, 400, [&] { return http->requestsInFlight() > 0; });
  }

  BybitImitation& bybit = imitation;
};

}  // namespace kw::test

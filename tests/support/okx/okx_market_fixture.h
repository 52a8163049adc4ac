#pragma once

// The market data of the terminal on the loopback OKX imitation, with OKX
// the data source (support/exchange_market_stack.h).

#include "exchanges/okx/okx_service.h"
#include "support/exchange_market_stack.h"
#include "support/okx/okx_imitation.h"

#include <gtest/gtest.h>

namespace kw::test {

class OkxMarketTest : public ::testing::Test, public ExchangeMarketStack<OkxService, OkxImitation> {
 protected:
  OkxMarketTest() : ExchangeMarketStack(QStringLiteral("OKX")) {}
  void SetUp() override { start(); }
  void TearDown() override { stop(); }

  OkxImitation& okx = imitation;
};

}  // namespace kw::test

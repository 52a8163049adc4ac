#pragma once

// The market data of the terminal on the loopback Bitget imitation, with
// Bitget the data source (support/exchange_market_stack.h).

#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/signing/bitget_time_sync.h"
#include "support/bitget/bitget_imitation.h"
#include "support/exchange_market_stack.h"

#include <gtest/gtest.h>

namespace kw::test {

// Catalog rows of Bitget symbols as the settings hold them.
inline std::vector<Value> bitgetCatalog(const char* type, const QStringList& symbols, const QString& mode = {}) {
  return catalogRows("Bitget", type, symbols, mode);
}

// The server-clock offset is the process's own: each test starts without one.
class BitgetMarketStack : public ExchangeMarketStack<BitGetService, BitgetImitation> {
 public:
  BitgetMarketStack() : ExchangeMarketStack(QStringLiteral("Bitget")) {}
  void start() {
    BitgetTimeSync::reset();
    ExchangeMarketStack::start();
  }
  void stop() {
    ExchangeMarketStack::stop();
    BitgetTimeSync::reset();
  }
  BitgetImitation& bitget = imitation;
};

template <class Base = ::testing::Test>
class BitgetMarketTest : public Base, public BitgetMarketStack {
 protected:
  void SetUp() override { start(); }
  void TearDown() override { stop(); }
};

}  // namespace kw::test

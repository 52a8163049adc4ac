#pragma once

// The market data of the terminal on the loopback HTX imitation, with HTX
// the data source (support/exchange_market_stack.h).

#include "exchanges/htx/htx_service.h"
#include "foundation/json_writer.h"
#include "support/exchange_market_stack.h"
#include "support/fixtures.h"
#include "support/htx/htx_imitation.h"

#include <gtest/gtest.h>

namespace kw::test {

// Catalog rows of HTX symbols as the settings hold them.
inline std::vector<Value> htxCatalog(const char* type, const QStringList& symbols, const QString& mode = {}) {
  return catalogRows("HTX", type, symbols, mode);
}

// A recorded HTX REST answer of tests/support/fixtures/htx/http_get_<file>.json.
inline HttpAnswer htxFixtureAnswer(const char* file, const char* variant) {
  const Value body = fixture(QStringLiteral("htx"), QStringLiteral("http_get_") + QLatin1String(file),
                             QString::fromLatin1(variant));
  return HttpAnswer::json(json::writeText(body).toUtf8());
}

class HtxMarketStack : public ExchangeMarketStack<HtxService, HtxImitation> {
 public:
  HtxMarketStack() : ExchangeMarketStack(QStringLiteral("HTX")) {}
  HtxImitation& htx = imitation;
};

template <class Base = ::testing::Test>
class HtxMarketTest : public Base, public HtxMarketStack {
 protected:
  void SetUp() override { start(); }
  void TearDown() override { stop(); }
};

}  // namespace kw::test

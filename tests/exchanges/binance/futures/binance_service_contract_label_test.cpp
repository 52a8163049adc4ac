#include "exchanges/binance/binance_service.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace kw {
namespace {

// The label by symbol and by the local day it is read on.
TEST(BinanceContractLabel, PerpetualQuarterOrDeliveryByTheLocalDay) {
  Translations::instance().reset();
  Translation::ensureRegistered();
  struct Case {
    const char* symbol;
    QDate today;
    const char* label;
  };
  const Case cases[] = {
      {"BTCUSDT", {2025, 10, 15}, "Perpetual"},
      {"BTCUSD_PERP", {2025, 10, 15}, "Perpetual"},
      {"BTCUSD_perp", {2025, 10, 15}, "Perpetual"},
      {"ETHUSDT_251226", {2025, 10, 15}, "Current Quarter1226"},
      {"ETHUSDT_251226", {2025, 7, 1}, "Next Quarter1226"},
      {"ETHUSDT_251226", {2025, 3, 31}, "Delivery1226"},
      {"ETHUSDT_260327", {2025, 12, 31}, "Next Quarter0327"},
      {"BTCUSD_2512", {2025, 10, 15}, "2512"},
  };
  BinanceService service;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    ScopedManualTime time(QDateTime(c.today, QTime(12, 0)).toMSecsSinceEpoch());
    EXPECT_EQ(service.getContractTagText(QString::fromLatin1(c.symbol)), QString::fromUtf8(c.label));
  }
  Translations::instance().reset();
}

}  // namespace
}  // namespace kw

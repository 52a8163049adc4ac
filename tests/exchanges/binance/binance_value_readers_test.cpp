#include "exchanges/binance/binance_value_readers.h"

#include "common/i18n/translation.h"
#include "foundation/json_writer.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace kw {
namespace {

using namespace binance;

// 2023-11-14T22:13:20Z
constexpr qint64 kInstantMs = 1'700'000'000'000;

TEST(BinanceValueReaders, NumbersReadLeniently) {
  struct Case {
    Value in;
    std::optional<double> toDouble;
    double asDouble;
  };
  const Case cases[] = {
      {Value(qint64(7)), 7.0, 7.0},
      {Value(2.5), 2.5, 2.5},
      {Value(QStringLiteral(" 0.5 ")), 0.5, 0.5},
      {Value(QStringLiteral("-1e3")), -1000.0, -1000.0},
      {Value(QStringLiteral("abc")), std::nullopt, 0.0},
      {Value(QStringLiteral("")), std::nullopt, 0.0},
      {Value(true), std::nullopt, 0.0},
      {Value(), std::nullopt, 0.0},
      {Value(ValueList{Value(qint64(1))}), std::nullopt, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json::writeText(c.in).toStdString());
    EXPECT_EQ(toDouble(c.in), c.toDouble);
    EXPECT_EQ(asDouble(c.in), c.asDouble);
  }
}

TEST(BinanceValueReaders, TimesFromIntegersRealsAndTexts) {
  struct Case {
    Value in;
    qint64 out;
  };
  const Case cases[] = {
      {Value(), 0},
      {Value(kInstantMs), kInstantMs},
      {Value(1234.9), 1234},
      {Value(-1234.9), -1234},
      {Value(std::numeric_limits<double>::quiet_NaN()), 0},
      {Value(1e300), 0},
      {Value(QStringLiteral("  1700000000000 ")), kInstantMs},
      {Value(QStringLiteral("2023-11-14T22:13:20Z")), kInstantMs},
      {Value(QStringLiteral("2023-11-14T22:13:20.123Z")), kInstantMs + 123},
      {Value(QStringLiteral("2023-11-14T23:13:20+01:00")), kInstantMs},
      {Value(QStringLiteral("   ")), 0},
      {Value(QStringLiteral("soon")), 0},
      {Value(true), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json::writeText(c.in).toStdString());
    EXPECT_EQ(parseTimeToInt(c.in), c.out);
  }
  // Without a zone the text is local time.
  const qint64 local = QDateTime::fromString(QStringLiteral("2023-11-14T22:13:20"), Qt::ISODate).toMSecsSinceEpoch();
  EXPECT_EQ(parseTimeToInt(Value(QStringLiteral("2023-11-14 22:13:20"))), local);
}

TEST(BinanceValueReaders, TruthValues) {
  struct Case {
    Value in;
    bool out;
  };
  const Case cases[] = {
      {Value(true), true},
      {Value(false), false},
      {Value(qint64(1)), true},
      {Value(qint64(0)), false},
      {Value(0.0), false},
      {Value(-0.5), true},
      {Value(QStringLiteral("TRUE ")), true},
      {Value(QStringLiteral(" 1")), true},
      {Value(QStringLiteral("yes")), false},
      {Value(QStringLiteral("0")), false},
      {Value(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json::writeText(c.in).toStdString());
    EXPECT_EQ(toBool(c.in), c.out);
  }
}

TEST(BinanceValueReaders, ActiveStatusSetsDifferOnlyInPendingReplace) {
  struct Case {
    const char* status;
    bool futures;
    bool spot;
  };
  const Case cases[] = {
      {"NEW", true, true},
      {"partially_filled", true, true},
      {"PENDING_NEW", true, true},
      {"Pending_Cancel", true, true},
      {"PENDING_REPLACE", true, false},
      {"FILLED", false, false},
      {"CANCELED", false, false},
      {"EXPIRED_IN_MATCH", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const Value status(QString::fromLatin1(c.status));
    EXPECT_EQ(isActiveOrderStatus(status), c.futures);
    EXPECT_EQ(isActiveSpotOrderStatus(status), c.spot);
  }
  EXPECT_FALSE(isActiveOrderStatus(Value()));
}

// Labels in both languages: a key missing from either table shows as the key.
class BinanceLabels : public ::testing::Test {
 protected:
  void SetUp() override {
    Translation::ensureRegistered();
    saved_ = Translations::instance().locale();
  }
  void TearDown() override {
    if (saved_)
      Translations::instance().setLocale(*saved_);
    else
      Translations::instance().clearLocale();
  }
  std::optional<Locale> saved_;
};

TEST_F(BinanceLabels, StatusAndOrderTypeLabels) {
  struct Case {
    const char* label;  // resolveOrderStatusLabel, futures or spot type
    QString (*resolve)(const QString&);
    const char* in;
    const char* en;
    const char* zh;
  };
  const auto status = +[](const QString& s) { return resolveOrderStatusLabel(Value(s)); };
  const auto futures = +[](const QString& s) { return resolveFuturesOrderTypeLabel(s); };
  const auto spot = +[](const QString& s) { return resolveSpotOrderTypeLabel(Value(s)); };
  const Case cases[] = {
      {"status", status, "NEW", "New", "新建"},
      {"status", status, "PARTIALLY_FILLED", "Partially filled", "部分成交"},
      {"status", status, "filled", "Filled", "完全成交"},
      {"status", status, "CANCELED", "Canceled", "已取消"},
      {"status", status, "EXPIRED", "Expired", "已过期"},
      {"status", status, "REJECTED", "Rejected", "已拒绝"},
      {"status", status, "PENDING_CANCEL", "Cancelling", "撤单中"},
      {"status", status, "weird", "weird", "weird"},
      {"futures", futures, "LIMIT", "Limit order", "限价委托"},
      {"futures", futures, "MARKET", "Market order", "市价委托"},
      {"futures", futures, "STOP", "Stop loss limit", "止损限价"},
      {"futures", futures, "STOP_MARKET", "Stop loss market", "止损市价"},
      {"futures", futures, "TAKE_PROFIT", "Take profit limit", "止盈限价"},
      {"futures", futures, "TAKE_PROFIT_MARKET", "Take profit market", "止盈市价"},
      {"futures", futures, "TRAILING_STOP_MARKET", "TRAILING_STOP_MARKET", "TRAILING_STOP_MARKET"},
      {"futures", futures, "limit", "limit", "limit"},  // compared exactly
      {"spot", spot, "market", "Market", "市价"},
      {"spot", spot, "LIMIT", "Limit", "限价"},
      {"spot", spot, "STOP_LOSS", "Stop loss market", "止损市价"},
      {"spot", spot, "TAKE_PROFIT", "Take profit market", "止盈市价"},
      {"spot", spot, "STOP_LOSS_LIMIT", "Stop loss limit", "止损限价"},
      {"spot", spot, "TAKE_PROFIT_LIMIT", "Take profit limit", "止盈限价"},
      {"spot", spot, "limit_maker", "LIMIT_MAKER", "LIMIT_MAKER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.in);
    Translations::instance().setLocale(kLocaleEnUs);
    EXPECT_EQ(c.resolve(QString::fromUtf8(c.in)), QString::fromUtf8(c.en));
    Translations::instance().setLocale(kLocaleZhCn);
    EXPECT_EQ(c.resolve(QString::fromUtf8(c.in)), QString::fromUtf8(c.zh));
  }
}

TEST_F(BinanceLabels, MarginTypesAndTheirLabels) {
  struct Case {
    Value in;
    const char* type;
    const char* en;
    const char* zh;
  };
  const Case cases[] = {
      {Value(QStringLiteral("Isolated")), "ISOLATED", "Isolated", "逐仓"},
      {Value(QStringLiteral("crossed")), "CROSS", "Cross", "全仓"},
      {Value(QStringLiteral("CROSS")), "CROSS", "Cross", "全仓"},
      {Value(QStringLiteral("portfolio")), "PORTFOLIO", "", ""},
      {Value(), "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const QString type = resolveMarginType(c.in);
    EXPECT_EQ(type, QString::fromLatin1(c.type));
    Translations::instance().setLocale(kLocaleEnUs);
    EXPECT_EQ(marginTypeLabel(type), QString::fromUtf8(c.en));
    Translations::instance().setLocale(kLocaleZhCn);
    EXPECT_EQ(marginTypeLabel(type), QString::fromUtf8(c.zh));
  }
}

}  // namespace
}  // namespace kw

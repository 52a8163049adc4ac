#include "exchanges/shared/exchange_signing.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

QString asIs(const QString& text) { return text; }
QString upper(const QString& text) { return text.toUpper(); }

TEST(ExchangeSigningTest, HmacSha256MatchesTheStandardVectorInHexAndRaw) {
  // RFC 4231, test case 2.
  const SecretText secret(QStringLiteral("Jefe"));
  const QString text = QStringLiteral("what do ya want for nothing?");
  EXPECT_EQ(exchange_shared::hmacSha256Hex(text, secret),
            QStringLiteral("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
  EXPECT_EQ(exchange_shared::hmacSha256(text.toUtf8(), secret).toBase64(),
            QByteArray("W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM="));
}

TEST(ExchangeSigningTest, TheSortedQueryDropsBlankPairsAndEncodesTheRest) {
  ValueMap params;
  params[QStringLiteral("symbol")] = Value(QStringLiteral("btcusdt"));
  params[QStringLiteral("blank")] = Value(QStringLiteral("  "));
  params[QStringLiteral("none")] = Value();
  params[QStringLiteral("limit")] = Value(qint64(5));
  EXPECT_EQ(exchange_shared::sortedQuery(params, &asIs), QStringLiteral("limit=5&symbol=btcusdt"));
  EXPECT_EQ(exchange_shared::sortedQuery(params, &upper), QStringLiteral("LIMIT=5&SYMBOL=BTCUSDT"));
}

}  // namespace
}  // namespace kw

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

TEST(ExchangeSigningTest, HmacSha256TakesKeysShorterThanLongerThanAndOfTheBlock) {
  struct Case {
    QString key;
    QString text;
    const char* hex;
  };
  const Case cases[] = {
      {QString(), QStringLiteral("a"), "9615a95d4a336118c435b9cd54c5e8644ab956b573aa2926274a1280b6674713"},
      {QString(64, QLatin1Char('k')), QStringLiteral("block-sized key"),
       "fa828622183c28b475ecd957cc29b1fe479712fa50bb4333dd58b526dcd751b1"},
      {QString(65, QLatin1Char('k')), QStringLiteral("one past the block"),
       "53a8ecf6ed6e2432f0156280c1ba9af14e3ea42946af73f45d2e28a80a611405"},
      {QString(100, QLatin1Char('s')), QString(300, QLatin1Char('x')),
       "dee2bd664ac48b6565fc63c946f96b23b38fc64bc2b5ef33821d0fa97514658e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.size());
    EXPECT_EQ(exchange_shared::hmacSha256Hex(c.text, SecretText(c.key)), QString::fromLatin1(c.hex));
  }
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

#include "exchanges/bybit/signing/bybit_signing.h"

#include "support/bybit/bybit_imitation.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::BybitImitation;

ValueMap params(std::initializer_list<std::pair<const char*, const char*>> entries) {
  ValueMap out;
  for (const auto& [key, value] : entries) out[QString::fromLatin1(key)] = Value(QString::fromUtf8(value));
  return out;
}

TEST(BybitSigningTest, TheQueryIsSortedByCodeUnitAndEncodesWhatCouldSplitIt) {
  const struct {
    ValueMap params;
    const char* query;
  } cases[] = {
      {params({{"symbol", "BTCUSDT"}, {"category", "linear"}}), "category=linear&symbol=BTCUSDT"},
      {params({{"alpha", "1"}, {"Zeta", "2"}}), "Zeta=2&alpha=1"},
      {params({{"orderLinkId", "a&b=c"}, {"category", "spot"}}), "category=spot&orderLinkId=a%26b%3Dc"},
      {params({{"note", "two words"}}), "note=two+words"},
      {params({{"symbol", "BTC-29JUL22-25000-C"}, {"cursor", ""}}), "symbol=BTC-29JUL22-25000-C"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(bybit::buildSortedQuery(c.params), QString::fromLatin1(c.query));
}

// The rule and example of Bybit's authentication page: timestamp + key +
// recv_window + queryString.
TEST(BybitSigningTest, TheTextToSignIsTheAuthenticationPagesExample) {
  const QString query = QStringLiteral("category=option&symbol=BTC-29JUL22-25000-C");
  const QByteArray documented = "1658384314791XXXXXXXXXX5000category=option&symbol=BTC-29JUL22-25000-C";
  EXPECT_EQ(bybit::signaturePayload("1658384314791", SecretText("XXXXXXXXXX"), query), QString::fromLatin1(documented));
  EXPECT_EQ(BybitImitation::preHash("1658384314791", "XXXXXXXXXX", "5000", query.toLatin1()), documented);
}

// RFC 4231 test case 2, its message cut into the four parts of the text to
// sign: the service and the imitation's checker agree with the vector.
TEST(BybitSigningTest, BothSidesSignTheStandardVector) {
  const QString vector = QStringLiteral("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(bybit::signRequest(SecretText(" do ya"), QStringLiteral(" for nothing?"), SecretText("Jefe"),
                               QStringLiteral("what")),
            QString::fromLatin1(BybitImitation::signatureOf(
                BybitImitation::preHash("what", " do ya", "5000", " for nothing?"), "Jefe")));
  EXPECT_EQ(BybitImitation::signatureOf(BybitImitation::preHash("what", " do ya", " want", " for nothing?"), "Jefe"),
            vector.toLatin1());
  // RFC 4231 test case 1: twenty 0x0b bytes, "Hi There".
  EXPECT_EQ(BybitImitation::signatureOf("Hi There", QByteArray(20, '\x0b')),
            QByteArray("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"));
}

}  // namespace
}  // namespace kw

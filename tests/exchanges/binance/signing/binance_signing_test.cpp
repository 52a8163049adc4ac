#include "exchanges/binance/signing/binance_signing.h"

#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "support/await_sync.h"
#include "support/loopback_http_server.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kw {
namespace {

using namespace binance;

ValueMap textParams(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  ValueMap params;
  for (const auto& [k, v] : pairs) params[QString::fromUtf8(k)] = Value(QString::fromUtf8(v));
  return params;
}

// The pairs a server reads back from a query: split on "&" and "=", "+" as
// a blank, then percent-decoded.
std::vector<std::pair<QString, QString>> serverPairs(const QString& query) {
  std::vector<std::pair<QString, QString>> out;
  const auto decode = [](QString part) {
    return QUrl::fromPercentEncoding(part.replace(QLatin1Char('+'), QLatin1Char(' ')).toLatin1());
  };
  for (const QString& pair : query.split(QLatin1Char('&'))) {
    const qsizetype eq = pair.indexOf(QLatin1Char('='));
    out.emplace_back(decode(pair.left(eq)), decode(pair.mid(eq + 1)));
  }
  return out;
}

TEST(BinanceSigning, CanonicalQuery) {
  struct Case {
    const char* name;
    ValueMap params;
    const char* query;
  };
  ValueMap mixed = textParams({{"symbol", "BTCUSDT"}});
  mixed[QStringLiteral("leverage")] = Value(qint64(20));
  mixed[QStringLiteral("reduceOnly")] = Value(true);
  mixed[QStringLiteral("price")] = Value();
  const Case cases[] = {
      {"sorted by key",
       textParams({{"symbol", "BTCUSDT"}, {"leverage", "20"}, {"timestamp", "1700000000000"}, {"recvWindow", "60000"}}),
       "leverage=20&recvWindow=60000&symbol=BTCUSDT&timestamp=1700000000000"},
      {"code-unit order: capitals first", textParams({{"b", "1"}, {"B", "2"}, {"a", "3"}, {"origClientOrderId", "x"}}),
       "B=2&a=3&b=1&origClientOrderId=x"},
      {"empty and blank values left out", textParams({{"a", ""}, {"b", "   "}, {"c", "1"}}), "c=1"},
      {"blanks inside and around kept, encoded", textParams({{"note", " a b "}}), "note=+a+b+"},
      {"other kinds as JSON text, none left out", mixed, "leverage=20&reduceOnly=true&symbol=BTCUSDT"},
      {"unreserved characters unchanged", textParams({{"newClientOrderId", "kw-1.2_3~x"}}),
       "newClientOrderId=kw-1.2_3~x"},
      {"nothing", ValueMap(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(buildSortedQuery(c.params), QString::fromUtf8(c.query));
  }
}

// A value holding query syntax stays one value of its own key.
TEST(BinanceSigning, AValueCannotAddOrReplaceAParameter) {
  const char* hostile[] = {"BTCUSDT&timestamp=0", "x=y",  "BTC#USDT",         "100%25", "a b&c",
                           "&signature=00",       "名字", "%26recvWindow%3D1"};
  for (const char* value : hostile) {
    SCOPED_TRACE(value);
    const ValueMap params = textParams({{"symbol", value}, {"timestamp", "1700000000000"}});
    const QString query = buildSortedQuery(params);
    const auto pairs = serverPairs(query);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], std::make_pair(QStringLiteral("symbol"), QString::fromUtf8(value)));
    EXPECT_EQ(pairs[1], std::make_pair(QStringLiteral("timestamp"), QStringLiteral("1700000000000")));
    EXPECT_FALSE(query.contains(QLatin1Char('#')));
  }
}

TEST(BinanceSigning, HmacSha256InLowerCaseHex) {
  struct Case {
    const char* secret;
    const char* query;
    const char* signature;
  };
  const Case cases[] = {
      // Binance's documented example.
      {"NhqPtmdSJYdKjVHjA7PZj4Mge3R5YNiP1e3UZjInClVN65XAbvqqM6A7H5fATj0j",
       "symbol=LTCBTC&side=BUY&type=LIMIT&timeInForce=GTC&quantity=1&price=0.1&recvWindow=5000&timestamp=1499827319559",
       "c8db56825ae71d6d79447849e617115f4a920fa2acdcab2b053c4b2838bd6b71"},
      // RFC 4231, test case 2.
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(signQuery(QString::fromUtf8(c.query), SecretText(QString::fromUtf8(c.secret))),
              QString::fromLatin1(c.signature));
  }
}

// The WebSocket API signs the values as the frame carries them: nothing is
// encoded, and a pair the text leaves out leaves the frame too.
TEST(BinanceSigning, SocketParamsAreSignedAsTheFrameCarriesThem) {
  const SecretText secret(QStringLiteral("test-secret"));
  ValueMap params = textParams({{"newClientOrderId", "a.b:c/d_e-f"}, {"apiKey", "k"}, {"positionSide", "  "}});
  params[QStringLiteral("timestamp")] = Value(qint64(1700000000000));
  params[QStringLiteral("price")] = Value();
  signSocketParams(params, secret);
  EXPECT_FALSE(params.contains(QStringLiteral("positionSide")));
  EXPECT_FALSE(params.contains(QStringLiteral("price")));
  EXPECT_EQ(params.at(QStringLiteral("signature")).toString(),
            signQuery(QStringLiteral("apiKey=k&newClientOrderId=a.b:c/d_e-f&timestamp=1700000000000"), secret));
}

// What the client sends is byte for byte what was signed.
TEST(BinanceSigning, TheSignedTextIsTheTextSent) {
  ServiceRegistry::instance().reset();
  ScopedManualTime time;
  HttpService http;
  http.proxyResolver().setInputs(test::isolatedInputs());
  http.proxyResolver().setSystemProxyReader(nullptr);
  test::awaitSync(http.init());
  test::LoopbackHttpServer server;
  server.answer("GET", QStringLiteral("/api/v3/order"), test::HttpAnswer::json(R"({})"));

  const SecretText secret(QStringLiteral("test-secret"));
  const ValueMap params = textParams({{"symbol", "BTC USDT&x=1#f"},
                                      {"origClientOrderId", "a+b%c/d"},
                                      {"timestamp", "1700000000000"},
                                      {"recvWindow", "60000"}});
  const QString signedText = signedQueryText(params, secret);
  const QString url = server.url(u"/api/v3/order").toString() + QLatin1Char('?') + signedText;
  test::runToResult(http.get<Value>(url), *time, http);

  ASSERT_EQ(server.requests().size(), 1);
  const QString sent = QString::fromLatin1(server.requests()[0].rawQuery);
  EXPECT_EQ(sent, signedText);
  const qsizetype cut = sent.indexOf(QLatin1String("&signature="));
  ASSERT_GT(cut, 0);
  EXPECT_EQ(sent.mid(cut + 11), signQuery(sent.left(cut), secret));
  const auto pairs = serverPairs(sent.left(cut));
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[0].second, QStringLiteral("a+b%c/d"));
  EXPECT_EQ(pairs[2].second, QStringLiteral("BTC USDT&x=1#f"));
}

}  // namespace
}  // namespace kw

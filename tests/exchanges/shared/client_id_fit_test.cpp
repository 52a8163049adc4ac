// A caller's client order id as each venue's adapter sends it: within the
// venue's published rule, or refused before anything leaves, and never the
// same for two callers' ids.
#include "exchanges/shared/client_id_fit.h"

#include "exchanges/binance/futures/binance_futures_adapter.h"
#include "exchanges/binance/spot/binance_spot_order_adapter.h"
#include "exchanges/bitget/spot/bitget_order_write.h"
#include "exchanges/bybit/futures/bybit_order_write.h"
#include "exchanges/htx/futures/htx_swap_payload.h"
#include "exchanges/htx/spot/htx_spot_order_frame.h"
#include "exchanges/okx/spot/okx_order_numbers.h"
#include "services/transport/web_socket_service.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <variant>

namespace kw {
namespace {

// A long strategy prefix, then what tells two orders apart.
const QString kLongA = QStringLiteral("zqb_a1b2c3d4_") + QString(40, u'x') + QStringLiteral("_1");
const QString kLongB = QStringLiteral("zqb_a1b2c3d4_") + QString(40, u'x') + QStringLiteral("_2");
const QString kBadCharacters = QStringLiteral("grid@1 #2/\u4e2d");

TEST(ClientIdFitTest, EveryVenueSendsACallersIdWithinItsRuleOrRefusesIt) {
  WebSocketService sockets{WebSocketProxyHooks{}};
  BinanceFuturesAdapter binanceFutures(sockets);
  // The id that goes out; none when the adapter refuses it before sending.
  using Fit = std::function<std::optional<QString>(const QString&)>;
  struct Venue {
    const char* name;
    const char* rule;  // the venue's published pattern
    Fit fit;
    bool sameEachTime;
  };
  const Venue venues[] = {
      {"Bybit orderLinkId", "^[A-Za-z0-9_-]{1,36}$", [](const QString& id) { return bybit::fitLinkId(id, QStringLiteral("made")); }, true},
      // (Nothing left: the OKX adapters make an id of their own.)
      {"OKX clOrdId", "^[A-Za-z0-9]{1,32}$",
       [](const QString& id) {
         const QString fitted = okx::normalizeClientId(id);
         return fitted.isEmpty() ? QStringLiteral("made") : fitted;
       },
       true},
      {"Bitget clientOid", "^[A-Za-z0-9_-]{1,40}$", [](const QString& id) { return bitget::clientOidFor(id); }, true},
      {"Binance spot newClientOrderId", "^[.A-Z:/a-z0-9_-]{1,36}$",
       [](const QString& id) { return BinanceSpotOrderAdapter::normalizeSpotClientOrderId(id); }, true},
      {"Binance futures newClientOrderId", "^[.A-Z:/a-z0-9_-]{1,36}$",
       [&](const QString& id) -> std::optional<QString> {
         OrderRequest r;
         r.symbol = QStringLiteral("BTCUSDT");
         r.marketType = OrderMarketType::futures;
         r.clientOrderId = id;
         const auto built = binanceFutures.buildParams({}, r);
         if (std::holds_alternative<QString>(built)) return std::nullopt;
         return id;
       },
       true},
      // A positive long on the swap road; HTX adds the time to an id it cannot take.
      {"HTX swap client_order_id", "^[1-9][0-9]{0,18}$", [](const QString& id) { return htx::normalizeClientOrderId(id); },
       false},
      {"HTX spot client-order-id", "^[0-9]{1,64}$",
       [](const QString& id) { return htx::normalizeSpotClientOrderId(id, 1700000000000); }, true},
  };
  for (const Venue& venue : venues) {
    SCOPED_TRACE(venue.name);
    const QRegularExpression rule(QString::fromLatin1(venue.rule));
    // The last leaves nothing a venue takes: an id made afresh may go.
    const QString givens[] = {kLongA, kBadCharacters, QStringLiteral("0042"), QStringLiteral("\u4e2d")};
    for (const QString& given : givens) {
      SCOPED_TRACE(given.toStdString());
      const std::optional<QString> sent = venue.fit(given);
      if (!sent) continue;  // refused before sending
      EXPECT_TRUE(rule.match(*sent).hasMatch()) << sent->toStdString();
      if (venue.sameEachTime && &given != &givens[3]) {
        EXPECT_EQ(venue.fit(given), sent);
      }
    }
    const std::optional<QString> a = venue.fit(kLongA);
    const std::optional<QString> b = venue.fit(kLongB);
    if (a && b) {
      EXPECT_NE(*a, *b);
    }
  }
}

TEST(ClientIdFitTest, AnIdWithinTheRuleStaysAndALongOneKeepsItsStart) {
  const exchange_shared::ClientIdRule rule{36, "-_"};
  EXPECT_EQ(exchange_shared::fitClientId(QStringLiteral("zqb_a1b2_0k3f_lx2"), rule), u"zqb_a1b2_0k3f_lx2");
  EXPECT_EQ(exchange_shared::fitClientId(QString(), rule), QString());
  // Only characters the rule drops, within the length: those dropped.
  EXPECT_EQ(exchange_shared::fitClientId(QStringLiteral("grid@1 #2"), rule), u"grid12");
  const QString fitted = exchange_shared::fitClientId(kLongA, rule);
  EXPECT_EQ(fitted.size(), 36);
  EXPECT_TRUE(fitted.startsWith(kLongA.left(36 - exchange_shared::kClientIdHashLength - 1) + u'-')) << fitted.toStdString();
}

}  // namespace
}  // namespace kw

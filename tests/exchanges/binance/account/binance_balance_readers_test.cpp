/*
 * Checks how Binance balance payloads become rows of asset and amount, and how a socket key is
 * turned back into its account key. A parameterised test looks up a reader by name, feeds it a
 * fixture variant and compares the rows as one line of text. Two plain tests cover frames that
 * hold no JSON object and the suffixes of user socket keys.
 */
#include "exchanges/binance/account/binance_balance_readers.h"

#include "exchanges/binance/binance_service.h"
#include "foundation/json_writer.h"
#include "foundation/number_format.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kw {
namespace {

// Rows as "ASSET=amount" so a table can state them in one line.
QString rowsText(const ValueList& rows) {
  // The order of rows is part of the comparison. Whole amounts keep a decimal place, so expected
  // texts say "ETH=2.0", not "ETH=2".
  QStringList out;
  for (const Value& row : rows)
    out.append(row.value(QStringLiteral("asset")).toString() + u'=' +
               num::formatDouble(row.value(QStringLiteral("amount")).toDouble()));
  return out.join(u' ');
}

Value payload(const char* file, const char* variant) {
  return test::fixture(QStringLiteral("binance"), QString::fromLatin1(file), QString::fromLatin1(variant));
}

// The account readers take a map, so a payload of another kind reaches them as an empty one.
ValueMap mapOf(const Value& value) { return value.isMap() ? value.asMap() : ValueMap{}; }

struct ReaderCase {
  const char* reader;
  const char* file;
  const char* variant;
  // An empty text differs from nullptr: "" expects a list without rows, nullptr expects no list at
  // all.
  const char* rows;  // nullptr: none (not a balance event)
};

// Gives the four readers one signature so that a table row can choose by name; at() throws on a
// name missing here. The first three always wrap their list, so only "event" can meet a nullptr
// expectation. It also turns the payload back into text, because the service parses whole frames.
const std::map<QString, std::function<std::optional<ValueList>(const Value&)>>& readers() {
  static const std::map<QString, std::function<std::optional<ValueList>(const Value&)>> table{
      {QStringLiteral("wsapi"), [](const Value& v) { return std::optional(binance::parseWsApiBalance(v)); }},
      {QStringLiteral("futures"),
       [](const Value& v) { return std::optional(binance::readFuturesAccountBalances(mapOf(v))); }},
      {QStringLiteral("spot"), [](const Value& v) { return std::optional(binance::readSpotAccountBalances(mapOf(v))); }},
      {QStringLiteral("event"),
       [](const Value& v) { return BinanceService().parseUserBalanceList(WebSocketFrame(json::writeText(v))); }},
  };
  return table;
}

class BalanceReaders : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(BalanceReaders, ReadTheDocumentedPayloads) {
  const ReaderCase& c = GetParam();
  const std::optional<ValueList> rows = readers().at(QString::fromLatin1(c.reader))(payload(c.file, c.variant));
  if (!c.rows) {
    EXPECT_FALSE(rows.has_value()) << rowsText(rows.value_or(ValueList{})).toStdString();
    return;
  }
  // Stops the test here when there is no list, since the next line dereferences it.
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(rowsText(*rows), QString::fromUtf8(c.rows));
}

// Errors and answers without a result or assets give an empty list, while accounts of zeros still
// give rows such as "USDT=0.0". Account events without balances, and events of other kinds, give
// no list, so a caller can tell "nothing reported" from "reported as empty".
INSTANTIATE_TEST_SUITE_P(
    Binance, BalanceReaders,
    ::testing::Values(
        // The futures "v2/account.balance" answer is a list under "result".
        ReaderCase{"wsapi", "ws_api_balance", "futures_v2", "USDT=122607.35137903"},
        ReaderCase{"wsapi", "ws_api_balance", "assets_zero", "USDT=0.0"},
        ReaderCase{"wsapi", "ws_api_balance", "spot_balances", "BTC=0.75"},
        // Wallet 0 falls back to free + locked; "coin", "currency", "balance" read too.
        ReaderCase{"wsapi", "ws_api_balance", "short_keys", "ETH=2.0 SOL=3.0 ADA=7.0"},
        ReaderCase{"wsapi", "ws_api_balance", "error", ""},
        ReaderCase{"wsapi", "ws_api_balance", "no_result", ""},
        ReaderCase{"futures", "rest_futures_account", "documented", "USDT=23.72469206 BUSD=103.12345678"},
        ReaderCase{"futures", "rest_futures_account", "zeros", "USDT=0.0 USDC=0.0"},
        ReaderCase{"futures", "rest_futures_account", "no_assets", ""},
        ReaderCase{"futures", "rest_futures_account", "error", ""},
        ReaderCase{"spot", "rest_spot_account", "documented", "BTC=4723846.89208129 LTC=4763368.68006011"},
        ReaderCase{"spot", "rest_spot_account", "locked_and_zero", "ETH=2.0 XRP=2.0"},
        ReaderCase{"spot", "rest_spot_account", "zeros", "USDT=0.0"},
        ReaderCase{"spot", "rest_spot_account", "error", ""},
        // Pushed balances keep their zero rows.
        ReaderCase{"event", "ws_user_balance_events", "outbound_account_position", "ETH=10000.0 BNB=0.0"},
        ReaderCase{"event", "ws_user_balance_events", "wrapped", "BTC=2.0"},
        ReaderCase{"event", "ws_user_balance_events", "account_update", "USDT=122624.12345678 BUSD=0.0"},
        ReaderCase{"event", "ws_user_balance_events", "account_update_without_balances", nullptr},
        ReaderCase{"event", "ws_user_balance_events", "outbound_without_balances", nullptr},
        ReaderCase{"event", "ws_user_balance_events", "balance_update", nullptr},
        ReaderCase{"event", "ws_user_balance_events", "execution_report", nullptr}));

TEST(BinanceBalanceEvents, FramesThatAreNoObjectCarryNoBalances) {
  BinanceService service;
  // Truncated JSON, an array, a bare string and an empty frame each have to give no list, not an
  // empty one.
  for (const QString& text : {QStringLiteral("{\"e\":\"outboundAccountPosition\",\"B\":["), QStringLiteral("[1,2]"),
                              QStringLiteral("\"text\""), QString()})
    EXPECT_FALSE(service.parseUserBalanceList(WebSocketFrame(text)).has_value()) << text.toStdString();
}

// Only a market suffix at the very end is removed: "id:3_spot_user" gives "id:3", and a key
// without a suffix comes back unchanged. The balance socket's longer key also stays whole, so it
// does not lead back to account "id:3"; storing balances needs the user key without
// "_wsapi_balance".
TEST(BinanceUserWsKeys, TheAccountKeyComesBackFromTheSocketKey) {
  const struct {
    const char* wsKey;
    const char* accountKey;
  } cases[] = {{"id:3_futures_user", "id:3"},
               {"id:3_spot_user", "id:3"},
               {"Binance::main_spot_user", "Binance::main"},
               {"id:3", "id:3"},
               {"id:3_futures_user_wsapi_balance", "id:3_futures_user_wsapi_balance"}};
  for (const auto& c : cases)
    EXPECT_EQ(binance::accountKeyFromUserWsKey(QString::fromLatin1(c.wsKey)), QString::fromLatin1(c.accountKey))
        << c.wsKey;
}

}  // namespace
}  // namespace kw

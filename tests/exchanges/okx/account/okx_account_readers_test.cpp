#include "exchanges/okx/account/okx_account_readers.h"

#include "common/i18n/translation.h"
#include "exchanges/okx/okx_service.h"
#include "exchanges/okx/signing/okx_ws_login.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace kw {
namespace {

using test::fixture;

Value payload(const char* variant) {
  return fixture(QStringLiteral("okx"), QStringLiteral("account"), QString::fromLatin1(variant));
}

using Rows = std::vector<std::pair<QString, double>>;

Rows rowsOf(const ValueList& rows) {
  Rows out;
  for (const Value& row : rows) out.emplace_back(row.value("asset").toString(), row.value("amount").toDouble());
  return out;
}

// The REST balance: the first amount that reads as a number, the currency
// upper-cased, items without a currency or that are no map left out.
TEST(OkxAccountReaders, BalanceAnswerRows) {
  EXPECT_EQ(rowsOf(okx::readBalanceAnswer(payload("rest_balance"))),
            (Rows{{"USDT", 4734.371190691435}, {"BTC", 12.5}, {"ETH", 0}}));
  for (const char* variant : {"rest_balance_refused", "rest_balance_without_details"}) {
    SCOPED_TRACE(variant);
    EXPECT_TRUE(okx::readBalanceAnswer(payload(variant)).empty());
  }
  EXPECT_TRUE(okx::readBalanceAnswer(Value()).empty());
}

// The pushes, as the socket delivers them: only the two balance channels
// give rows, "details" first, else "balData".
TEST(OkxAccountReaders, BalancePushRows) {
  OkxService service;
  const struct {
    const char* variant;
    std::optional<Rows> rows;
  } cases[] = {{"ws_account", Rows{{"BTC", 1}, {"USDT", 1000}}},
               {"ws_balance_and_position", Rows{{"BTC", 1}, {"USDT", 250.5}}},
               {"ws_orders", std::nullopt},
               {"ws_account_empty", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    const std::optional<ValueList> rows =
        service.parseUserBalanceList(WebSocketFrame(json::writeText(payload(c.variant))));
    ASSERT_EQ(rows.has_value(), c.rows.has_value());
    if (rows) {
      EXPECT_EQ(rowsOf(*rows), *c.rows);
    }
  }
  for (const char* text : {"pong", "not json {", "[1,2]"})
    EXPECT_FALSE(service.parseUserBalanceList(WebSocketFrame(QString::fromLatin1(text))).has_value()) << text;
}

// Rights come from the account config alone; an answer that names none is
// no proof of anything.
TEST(OkxAccountReaders, KeyRightsFromTheAccountConfig) {
  using okx::KeyRights;
  const struct {
    const char* variant;
    std::optional<KeyRights> rights;
  } cases[] = {{"rest_config_trade", KeyRights{true, false}},      {"rest_config_withdraw", KeyRights{true, true}},
               {"rest_config_read_only", KeyRights{false, false}}, {"rest_config_without_perm", std::nullopt},
               {"rest_config_unknown_perm", std::nullopt},         {"rest_config_refused", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    EXPECT_EQ(okx::readKeyRights(payload(c.variant)), c.rights);
  }
}

TEST(OkxAccountReaders, LargestSpotSize) {
  EXPECT_EQ(okx::readMaxAvailSize(payload("rest_max_avail_size"), true), std::optional<double>(100.5));
  EXPECT_EQ(okx::readMaxAvailSize(payload("rest_max_avail_size"), false), std::optional<double>(0.25));
  EXPECT_EQ(okx::readMaxAvailSize(payload("rest_max_avail_size_blank"), true), std::nullopt);
  EXPECT_EQ(okx::readMaxAvailSize(payload("rest_max_avail_size_blank"), false), std::nullopt);
  EXPECT_EQ(okx::readMaxAvailSize(payload("rest_config_refused"), true), std::nullopt);
}

// The one login rule of every OKX private socket.
TEST(OkxWsLoginReplies, EventsSuccessesAndTheirTexts) {
  Translations::instance().reset();
  Translation::ensureRegistered();
  const struct {
    const char* reply;
    bool event, success;
    const char* text;  // why it failed
  } cases[] = {
      {R"({"event":"login","code":"0","msg":"","connId":"a4d3ae55"})", true, true, "OKX WS login failed (code=0)"},
      {R"({"event":"login","msg":""})", true, true, "OKX WS login failed"},
      {R"({"event":"LOGIN","code":" 0 "})", true, true, "OKX WS login failed (code=0)"},
      {R"({"event":"error","code":"60009","msg":"Login failed."})", true, false, "Login failed."},
      {R"({"event":"error","code":"60031","msg":""})", true, false, "OKX WS login failed (code=60031)"},
      {R"({"event":"error","code":"0"})", true, false, "OKX WS login failed (code=0)"},
      {R"({"event":"login","code":"60024","message":"Wrong passphrase"})", true, false, "Wrong passphrase"},
      {R"({"op":"login","code":"1"})", true, false, "OKX WS login failed (code=1)"},
      {R"({"event":"subscribe","arg":{"channel":"account"}})", false, false, "OKX WS login failed"},
      {R"({"arg":{"channel":"orders"},"data":[]})", false, false, "OKX WS login failed"},
      {R"(["login"])", false, false, "OKX WS login failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const Value reply = json::parse(QByteArray(c.reply)).value;
    EXPECT_EQ(okx::isWsLoginEvent(reply), c.event);
    EXPECT_EQ(okx::isWsLoginSuccess(reply), c.success);
    EXPECT_EQ(okx::resolveWsEventMessage(reply), QString::fromUtf8(c.text));
  }
  Translations::instance().reset();
}

}  // namespace
}  // namespace kw

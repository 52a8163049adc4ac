#include "pages/window/account/account_public_ip.h"

#include "pages/window/account/account_add_dialog.h"

#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/fields/input_widget.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "support/await_sync.h"
#include "support/loopback.h"
#include "support/loopback_http_server.h"
#include "support/scoped_env.h"
#include "support/test_certificate.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kw {
namespace {

using test::HttpAnswer;
using test::LoopbackHttpServer;

class AccountPublicIpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    http = &test::putIsolatedHttpService();
    test::awaitSync(http->init());
  }
  void TearDown() override {
    ServiceRegistry::instance().reset();
    test::pumpPending();
  }
  // The look-up against the echo service at url, to its end.
  QString fetch(const QByteArray& url) {
    test::ScopedEnv env{{"KWELT_IP_ECHO_URL", url}};
    auto pending = test::launch(AccountPublicIp::fetch());
    test::runToEnd(pending, *time, *http);
    return pending->value.value_or(QStringLiteral("<unfinished>"));
  }
  QByteArray echoUrl() const { return echo.url(u"/json").toString().toUtf8(); }

  ScopedManualTime time;
  test::ScopedTrustedTestCa trust;
  LoopbackHttpServer echo{LoopbackHttpServer::Scheme::Https};
  HttpService* http = nullptr;
};

TEST_F(AccountPublicIpTest, TheAnswersIpIsShownAsPlainTextAndNothingElseIsSent) {
  const QByteArray longest(AccountPublicIp::kMaxLength, '9');
  const struct {
    const char* name;
    QByteArray body;
    QString expected;
  } cases[] = {
      {"an address", R"({"ip":"203.0.113.7","country":"NL"})", QStringLiteral("203.0.113.7")},
      {"markup stays text", R"({"ip":"<b>1.2.3.4</b>"})", QStringLiteral("<b>1.2.3.4</b>")},
      {"64 characters", "{\"ip\":\"" + longest + "\"}", QString::fromLatin1(longest)},
      {"no ip", R"({"address":"203.0.113.7"})", QString()},
      {"an ip that is no text", R"({"ip":{"v4":"1.2.3.4"}})", QString()},
      {"an over-long ip", "{\"ip\":\"" + longest + "9\"}", QString()},
      {"no JSON object", "203.0.113.7", QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    echo.clearRequests();
    echo.answer("GET", QStringLiteral("/json"), HttpAnswer::json(c.body));
    EXPECT_EQ(fetch(echoUrl()), c.expected);
    ASSERT_EQ(echo.requests().size(), 1);
    const test::RecordedRequest& sent = echo.requests().front();
    EXPECT_EQ(sent.rawQuery, QByteArray("format=json"));
    EXPECT_TRUE(sent.body.isEmpty());
    EXPECT_FALSE(sent.hasHeader("Authorization"));
  }
}

TEST_F(AccountPublicIpTest, NoUsableAddressMeansNoRequestAndFailuresGiveAnEmptyField) {
  quint16 closedPort = 0;
  {
    LoopbackHttpServer gone{LoopbackHttpServer::Scheme::Https};
    closedPort = gone.port();
  }
  // Not configured, or not an https address: nothing is asked.
  for (const QByteArray& url : {QByteArray(), QByteArray("   "), QByteArray("http://127.0.0.1:9/json"),
                                QByteArray("https://127.0.0.1:9/json?token=x"), QByteArray("not a url")}) {
    SCOPED_TRACE(url.toStdString());
    EXPECT_EQ(fetch(url), QString());
  }
  EXPECT_TRUE(echo.requests().isEmpty());

  EXPECT_EQ(fetch("https://127.0.0.1:" + QByteArray::number(closedPort) + "/json"), QString());
  echo.answer("GET", QStringLiteral("/json"), HttpAnswer::of(500, R"({"ip":"1.2.3.4"})"));
  EXPECT_EQ(fetch(echoUrl()), QString());
}

TEST_F(AccountPublicIpTest, AnUnansweredLookUpGivesUpAfterFiveSeconds) {
  HttpAnswer held = HttpAnswer::json(R"({"ip":"1.2.3.4"})");
  held.hold = true;
  echo.answer("GET", QStringLiteral("/json"), held);
  test::ScopedEnv env{{"KWELT_IP_ECHO_URL", echoUrl()}};
  auto pending = test::launch(AccountPublicIp::fetch());
  ASSERT_TRUE(test::pumpUntil([&] { return echo.heldCount() == 1; }));
  time->advance(AccountPublicIp::kTimeoutMs - 1);
  test::pumpPending();
  EXPECT_FALSE(pending->done);
  time->advance(1);
  ASSERT_TRUE(test::pumpUntil([&] { return pending->done; }));
  EXPECT_EQ(pending->value, std::optional<QString>(QString()));
  EXPECT_EQ(echo.requests().size(), 1) << "asked once";
}

TEST_F(AccountPublicIpTest, TheDialogShowsTheAddressInItsField) {
  Translation::ensureRegistered();
  echo.answer("GET", QStringLiteral("/json"), HttpAnswer::json(R"({"ip":"198.51.100.4"})"));
  test::ScopedEnv env{{"KWELT_IP_ECHO_URL", echoUrl()}};
  QWidget window;
  window.resize(900, 760);
  window.show();
  auto opened = test::launch(AccountAddDialog::show(&window));
  ASSERT_TRUE(test::pumpUntil([&] {
    const AccountAddDialog* dialog = window.findChild<AccountAddDialog*>();
    return dialog && dialog->publicIpField()->text() == QLatin1String("198.51.100.4");
  }));
  for (DialogRoute* route : DialogRoute::stackOf(&window)) route->close();
  for (int i = 0; i < 20 && !opened->done; ++i) {
    time->advance(DialogRoute::kTransitionMs / 5);
    test::pumpPending();
  }
  EXPECT_TRUE(opened->done);
}

}  // namespace
}  // namespace kw

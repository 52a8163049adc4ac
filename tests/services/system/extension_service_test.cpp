#include "services/system/extension_service.h"

#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/json_reader.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/auth/auth_service.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "support/await_sync.h"
#include "support/maker_market_service.h"
#include "support/memory_secure_key_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::HttpAnswer;
using test::MakerMarketService;

Value parsed(const QByteArray& text) { return json::parse(text).value; }

QStringList idsOf(const QList<MarketExtension>& list) {
  QStringList ids;
  for (const MarketExtension& e : list) ids << e.id;
  return ids;
}

// The service against the loopback market service, as start-up wires the
// login into the HTTP client.
class ExtensionServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translation::ensureRegistered();
    http = &test::putIsolatedHttpService();
    test::awaitSync(http->init());
    auth = &ServiceRegistry::instance().put(std::make_unique<AuthService>(secure, preferences));
    http->setSessionHook(auth, auth->lifetimeGuard());
    service = &ServiceRegistry::instance().put(std::make_unique<ExtensionService>());
  }
  void TearDown() override {
    test::pumpPending();
    ServiceRegistry::instance().reset();
  }

  template <class T>
  T run(QCoro::Task<T> task) {
    return test::runToResult(std::move(task), *time, *http);
  }
  void logIn(const QString& token) {
    auth->token().set(SecretText(token));
    auth->loggedIn().set(true);
  }
  QList<MarketExtension> marketAnswering(QByteArray body) {
    market.answer("GET", MakerMarketService::kMarketList, HttpAnswer::json(std::move(body)));
    return run(service->fetchMarketExtensions());
  }

  ScopedManualTime time;
  MakerMarketService market;  // before the login: its address is the maker's
  QTemporaryDir dir;
  std::shared_ptr<test::MemorySecureKeyStore> secure = std::make_shared<test::MemorySecureKeyStore>();
  std::shared_ptr<PreferencesStore> preferences =
      std::make_shared<PreferencesStore>([this] { return dir.path() + QStringLiteral("/preferences.json"); });
  HttpService* http = nullptr;
  AuthService* auth = nullptr;
  ExtensionService* service = nullptr;
};

TEST_F(ExtensionServiceTest, ListsAreFoundInEveryAnswerShape) {
  const struct {
    QByteArray body;
    QStringList ids;
  } cases[] = {
      {R"([{"id":1},{"id":2}])", {"1", "2"}},
      {R"({"code":0,"data":[{"id":1}]})", {"1"}},
      {R"({"data":{"records":[{"pid":"r"}]}})", {"r"}},
      {R"({"code":0,"data":{"list":[{"id":"l"}],"rows":[{"id":"r"}]}})", {"l"}},
      {R"({"data":{"page":1},"items":[{"id":"i"}]})", {"i"}},
      {R"({"result":{"page":{"rows":[{"id":"n"}]}}})", {"n"}},
      {R"({"a":{"b":{"c":{"rows":[{"id":"deep"}]}}}})", {"deep"}},
      {R"({"a":{"b":{"c":{"x":[{"id":"too deep"}]}}}})", {}},
      {R"({"a":{"b":{"x":[{"id":"x"}]}}})", {"x"}},
      {R"([{"id":" ","pid":""},"text",7,{"extend":{"pid":"kept"}}])", {"kept"}},
      {R"({"code":0,"data":"none"})", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(idsOf(marketAnswering(c.body)), c.ids) << c.body.toStdString();
  }
  market.answer("GET", MakerMarketService::kMarketList, HttpAnswer::text("plain words"));
  EXPECT_TRUE(run(service->fetchMarketExtensions()).isEmpty());
}

TEST_F(ExtensionServiceTest, FailuresGiveEmptyResultsAndA401LogsOut) {
  logIn(QStringLiteral("tok-1"));
  const struct {
    const char* name;
    QList<HttpAnswer> answers;
  } cases[] = {
      {"server error", {HttpAnswer::json(R"({"data":[{"id":1}]})", 500)}},
      {"not found", {HttpAnswer::of(404)}},
      {"dropped", {HttpAnswer::dropped()}},
      {"cut short", {HttpAnswer::truncated(R"({"data":[{"id":1}]})")}},
  };
  for (const auto& c : cases) {
    market.answer("GET", MakerMarketService::kInstalledList, c.answers);
    EXPECT_TRUE(run(service->fetchInstalledExtensions()).isEmpty()) << c.name;
    EXPECT_TRUE(auth->loggedIn().current()) << c.name;
  }
  market.answer("GET", MakerMarketService::kInstalledList, HttpAnswer::json(R"({"code":401})", 401));
  EXPECT_TRUE(run(service->fetchInstalledExtensions()).isEmpty());
  EXPECT_FALSE(auth->loggedIn().current());
}

// A snapshot says whether the market answered both lists: an empty list
// from a dropped or failed request is no empty market.
TEST_F(ExtensionServiceTest, ASnapshotSaysWhetherBothListsAnswered) {
  market.answer("GET", MakerMarketService::kCategories, HttpAnswer::json(R"({"data":{"list":[]}})"));
  market.answer("GET", MakerMarketService::kMarketList, HttpAnswer::json(R"({"data":[]})"));
  EXPECT_TRUE(run(service->fetchSnapshot()).answered);
  for (const HttpAnswer& failed : {HttpAnswer::dropped(), HttpAnswer::of(500)}) {
    market.answer("GET", MakerMarketService::kMarketList, failed);
    EXPECT_FALSE(run(service->fetchSnapshot()).answered);
  }
}

TEST_F(ExtensionServiceTest, LoginHeadersGoOnEveryUserPath) {
  const struct {
    const char* token;
    const char* authorization;
  } cases[] = {{" tok-1 ", "Bearer tok-1"}, {"Bearer tok-2", "Bearer tok-2"}, {"bearer tok-3", "bearer tok-3"},
               {"   ", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    logIn(QString::fromLatin1(c.token));
    market.server().clearRequests();
    run(service->fetchInstalledExtensions());
    run(service->saveExtensionScore(QStringLiteral("p-1"), 4, QStringLiteral("ok")));
    run(service->fetchExtensionDownloadInfo(QStringLiteral("p-1")));
    run(service->uninstallExtension(QStringLiteral("p-1")));
    ASSERT_EQ(market.requests().size(), 4);
    for (const test::RecordedRequest& request : market.requests()) {
      SCOPED_TRACE(request.path.toStdString());
      EXPECT_TRUE(request.path.startsWith(QStringLiteral("/api/user/extend/")));
      if (!c.authorization) {
        for (const char* name : {"Authorization", "X-Auth-Token", "access-token", "token"}) {
          EXPECT_FALSE(request.hasHeader(name)) << name;
        }
        continue;
      }
      const QByteArray token = QByteArray(c.token).trimmed();
      EXPECT_EQ(request.header("Authorization"), c.authorization);
      for (const char* name : {"X-Auth-Token", "access-token", "token"}) EXPECT_EQ(request.header(name), token) << name;
    }
  }
}

TEST_F(ExtensionServiceTest, CategoriesKeepTheFirstOfOneIdentityAndNameTheItems) {
  market.answer("GET", MakerMarketService::kCategories,
                HttpAnswer::json(R"({"data":{"list":[{"id":3,"title":"Trend"},{"id":"3","title":"Other"}," Grid ",
                                 {"id":4,"title":"Grid"},{"title":" "},null]}})"));
  market.answer("GET", MakerMarketService::kMarketList,
                HttpAnswer::json(R"([{"id":"a","category_ids":"3"},{"id":"b","category_ids":"3,4"},
                                 {"id":"c","category_title":"Named"},{"id":"d","category_ids":"9"}])"));
  const MarketExtensionSnapshot snapshot = run(service->fetchSnapshot());
  ASSERT_EQ(snapshot.categories.size(), 3);
  EXPECT_EQ(snapshot.categories[0].name, "Trend");
  EXPECT_EQ(snapshot.categories[1].id, "Grid");
  EXPECT_EQ(snapshot.categories[2].id, "4");
  ASSERT_EQ(snapshot.extensions.size(), 4);
  EXPECT_EQ(snapshot.extensions[0].categoryTitle, "Trend");
  EXPECT_EQ(snapshot.extensions[0].category(), "Trend");
  // Two ids read "3 / 4", which is neither its first id nor "3,4": kept.
  EXPECT_EQ(snapshot.extensions[1].categoryTitle, "");
  EXPECT_EQ(snapshot.extensions[1].category(), "3 / 4");
  EXPECT_EQ(snapshot.extensions[2].categoryTitle, "Named");
  EXPECT_EQ(snapshot.extensions[3].categoryTitle, "");
  // Categories first, then the list.
  ASSERT_EQ(market.requests().size(), 2);
  EXPECT_EQ(market.requests()[0].path, "/api/extend/category/list");
}

TEST_F(ExtensionServiceTest, DetailsMergeTheVersionOverTheExtension) {
  const struct {
    QByteArray body;
    const char* id;
    const char* pid;
    const char* version;
  } cases[] = {
      {R"({"data":{"extension":{"id":7,"pid":8,"version":1,"title":"T"},"latest_version":{"id":90,"version":2}}})", "90",
       "8", "2"},
      // The merged "extend_pid" stands behind the extension's own "pid".
      {R"({"extension":{"id":7,"pid":8},"versionInfo":{"extend_pid":"v8","title":"V"}})", "7", "8", ""},
      {R"({"extension":{"id":7},"versionInfo":{"extend_pid":"v8"}})", "7", "v8", ""},
      {R"({"extension":{"id":7},"latest_version":"1.0","version_info":{"id":1}})", "7", "7", ""},
      {R"({"code":0,"data":{"id":5,"title":"Plain"}})", "5", "5", ""},
      {R"({"id":6})", "6", "6", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.toStdString());
    market.answer("GET", MakerMarketService::kDetail + "x", HttpAnswer::json(c.body));
    const auto detail = run(service->fetchExtensionDetail(QStringLiteral(" x ")));
    ASSERT_TRUE(detail.has_value());
    EXPECT_EQ(detail->id, c.id);
    EXPECT_EQ(detail->pid, c.pid);
    EXPECT_EQ(detail->version, c.version);
  }
  for (const HttpAnswer& none : {HttpAnswer::json("{}"), HttpAnswer::json(R"({"data":{}})"), HttpAnswer::json("[1]"),
                                 HttpAnswer::text("gone"), HttpAnswer::of(500)}) {
    market.answer("GET", MakerMarketService::kDetail + "x", none);
    EXPECT_FALSE(run(service->fetchExtensionDetail(QStringLiteral("x"))).has_value()) << none.body.toStdString();
  }
}

TEST_F(ExtensionServiceTest, ABlankIdMakesNoRequestAndOthersGoAsOneEncodedSegment) {
  const QString blank = QStringLiteral("  ");
  EXPECT_FALSE(run(service->fetchExtensionDetail(blank)).has_value());
  EXPECT_FALSE(run(service->fetchExtensionDownloadInfo(blank)).has_value());
  EXPECT_TRUE(run(service->fetchExtensionComments(blank)).isEmpty());
  EXPECT_FALSE(run(service->saveExtensionScore(blank, 3, {})));
  EXPECT_FALSE(run(service->uninstallExtension(blank)));
  EXPECT_TRUE(market.requests().isEmpty());

  run(service->fetchExtensionDetail(QStringLiteral(" a/b c?d ")));
  ASSERT_EQ(market.requests().size(), 1);
  // The server reads the path decoded; "?" stayed in the path, not a query.
  EXPECT_EQ(market.requests()[0].path, "/api/extend/detail/a/b c?d");
  EXPECT_TRUE(market.requests()[0].rawQuery.isEmpty());
}

TEST_F(ExtensionServiceTest, TheSampleServiceAnswersEveryOperation) {
  logIn(QStringLiteral("tok"));
  const MarketExtensionSnapshot snapshot = run(service->fetchSnapshot());
  EXPECT_EQ(idsOf(snapshot.extensions), (QStringList{"1", "2"}));
  EXPECT_EQ(snapshot.extensions[0].category(), "Grid");
  EXPECT_EQ(snapshot.extensions[0].latestAvailableVersion(), "1.1.0");
  EXPECT_EQ(run(service->fetchInstalledExtensions()).size(), 2);
  const QString pid = ExtensionService::_resolveExtensionPid(snapshot.extensions[0]);
  EXPECT_EQ(pid, MakerMarketService::kSamplePid);
  EXPECT_EQ(run(service->fetchExtensionDetail(pid))->title, "Grid 1");
  const auto comments = run(service->fetchExtensionComments(pid));
  ASSERT_EQ(comments.size(), 1);
  EXPECT_EQ(comments[0].replies[0].displayAuthorName(), "Author");
  EXPECT_TRUE(run(service->saveExtensionScore(pid, 5, {})));
  EXPECT_EQ(run(service->fetchExtensionDownloadInfo(pid))->version, "1.1.0");
  EXPECT_TRUE(run(service->uninstallExtension(pid)));
  EXPECT_EQ(market.requestsTo(MakerMarketService::kDelete + pid)[0].method, "DELETE");
}

TEST_F(ExtensionServiceTest, CommentsAreFoundUnderTheirOwnKeys) {
  const struct {
    QByteArray body;
    int count;
  } cases[] = {
      {R"({"comment_list":[{"details":"a"},{"details":" "},{"uid":"u"}]})", 2},
      {R"({"data":{"comments":[{"score":4}]}})", 1},
      {R"({"data":{"total":0}})", 0},
      {"not json", 0},
  };
  for (const auto& c : cases) {
    market.answer("GET", MakerMarketService::kComments + "p", HttpAnswer::text(c.body));
    EXPECT_EQ(run(service->fetchExtensionComments(QStringLiteral("p"))).size(), c.count) << c.body.toStdString();
  }
}

TEST_F(ExtensionServiceTest, AScoreIsClampedAndItsAnswerNeedsACodeOfZero) {
  const struct {
    int score;
    QString details;
    QByteArray answer;
    int status;
    bool accepted;
    QByteArray sent;
  } cases[] = {
      {0, " nice ", R"({"code":0})", 200, true, R"({"extend_pid":"p","pid":"p","score":1,"details":"nice"})"},
      {7, "", R"({})", 200, true, R"({"extend_pid":"p","pid":"p","score":5,"details":""})"},
      {3, "x", R"({"code":"0"})", 200, true, {}},
      {3, "x", R"({"code":" 0 "})", 200, true, {}},
      {3, "x", R"({"code":null})", 200, true, {}},
      {3, "x", R"({"code":1001,"msg":"refused"})", 200, false, {}},
      {3, "x", R"({"code":"1001"})", 200, false, {}},
      {3, "x", R"({"code":"abc"})", 200, false, {}},
      {3, "x", R"({"code":0.5})", 200, false, {}},
      {3, "x", R"({"code":0})", 500, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.toStdString());
    market.server().clearRequests();
    market.answer("POST", MakerMarketService::kScore, HttpAnswer::json(c.answer, c.status));
    EXPECT_EQ(run(service->saveExtensionScore(QStringLiteral(" p "), c.score, c.details)), c.accepted);
    ASSERT_EQ(market.requests().size(), 1);
    if (!c.sent.isEmpty()) {
      EXPECT_EQ(market.requests()[0].body, c.sent);
    }
  }
}

TEST_F(ExtensionServiceTest, UninstallIsConfirmedOnlyByASuccessfulAnswer) {
  const struct {
    HttpAnswer answer;
    bool accepted;
  } cases[] = {{HttpAnswer::json(R"({"code":0})"), true},
               {HttpAnswer::json(R"({"code":"denied"})"), false},
               {HttpAnswer::json(R"({"code":2})"), false},
               {HttpAnswer::of(403), false},
               {HttpAnswer::dropped(), false}};
  for (const auto& c : cases) {
    market.answer("DELETE", MakerMarketService::kDelete + "p", c.answer);
    EXPECT_EQ(run(service->uninstallExtension(QStringLiteral("p"))), c.accepted) << c.answer.body.toStdString();
  }
}

TEST_F(ExtensionServiceTest, DownloadInformationNeedsSuccessAndAnAddress) {
  const struct {
    HttpAnswer answer;
    const char* url;
  } cases[] = {
      {HttpAnswer::json(R"({"code":0,"data":{"pid":"p","download_url":"https://h/p.kwbp"}})"), "https://h/p.kwbp"},
      {HttpAnswer::json(R"({"data":{"extension":{"pid":"p","downloadUrl":"https://h/e"},"latestVersion":{"download_url":"https://h/v"}}})"),
       "https://h/v"},
      {HttpAnswer::json(R"({"code":0,"data":{"pid":"p","download_url":" "}})"), nullptr},
      {HttpAnswer::json(R"({"code":"x","data":{"download_url":"https://h/p"}})"), nullptr},
      {HttpAnswer::json(R"({"code":0,"data":{}})"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.body.toStdString());
    market.answer("GET", MakerMarketService::kDownload + "p", c.answer);
    const auto info = run(service->fetchExtensionDownloadInfo(QStringLiteral("p")));
    ASSERT_EQ(info.has_value(), c.url != nullptr);
    if (info) {
      EXPECT_EQ(info->downloadUrl, c.url);
    }
  }
}

TEST_F(ExtensionServiceTest, AFailedDownloadRequestPrintsItsStatusAndCodeOnly) {
  logIn(QStringLiteral("tok-secret"));
  market.answer("GET", MakerMarketService::kDownload + "p",
                HttpAnswer::json(R"({"code":4031,"data":{"download_url":"https://h/p?signature=s3cr3t"}})", 403));
  CapturedDiagnostics out;
  EXPECT_FALSE(run(service->fetchExtensionDownloadInfo(QStringLiteral("p"))).has_value());
  EXPECT_EQ(out.lines(), (QStringList{"download api error status: 403", "download api error body: code 4031"}));
  EXPECT_EQ(out.count(QStringLiteral("s3cr3t")) + out.count(QStringLiteral("tok-secret")), 0);
}

TEST_F(ExtensionServiceTest, RequestPidsAndFirstTexts) {
  MarketExtension e;
  e.id = QStringLiteral(" i ");
  e.pid = QStringLiteral("  ");
  EXPECT_EQ(ExtensionService::_resolveExtensionPid(e), "i");
  e.pid = QStringLiteral(" p ");
  EXPECT_EQ(ExtensionService::_resolveExtensionPid(e), "p");
  EXPECT_EQ(ExtensionService::_firstNotEmptyString({" ", "", " b ", "c"}), "b");
  EXPECT_EQ(ExtensionService::_firstNotEmptyString({" "}), "");
  EXPECT_TRUE(ExtensionService::_normalizeMap(parsed("[1]")).isMap());
}

}  // namespace
}  // namespace kw

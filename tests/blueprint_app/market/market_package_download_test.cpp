// Installing market packages fetched from a loopback HTTPS host.

#include "services/system/market_package_download.h"

#include "blueprint_app/market/market_package_test_support.h"
#include "blueprint_core/models/catalog_test_locale.h"
#include "common/utils/app_support_paths.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/database/database_service.h"
#include "services/system/extension_service.h"
#include "support/await_sync.h"
#include "support/loopback_http_server.h"
#include "support/scoped_env.h"
#include "support/test_certificate.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::HttpAnswer;
using test::LoopbackHttpServer;

class MarketPackageDownloadTest : public test::CatalogLocaleTest {
 protected:
  void SetUp() override {
    CatalogLocaleTest::SetUp();
    ASSERT_TRUE(home.isValid());
    root.emplace(home.path() + "/support");
    auto& registry = ServiceRegistry::instance();
    registry.reset();
    database = &registry.put(std::make_unique<DatabaseService>());
    database->setTemplateSourceDirectory(home.path() + "/assets");
    test::awaitSync(database->init());
    service = &registry.put(std::make_unique<ExtensionService>());
    env.emplace(std::initializer_list<std::pair<const char*, QByteArray>>{
        {"KWELT_SERVICE_BASE_URL", server.url(u"").toString().toUtf8()}, {"KWELT_MARKET_HOSTS", {}}});
  }
  void TearDown() override {
    ServiceRegistry::instance().reset();
    root.reset();
    CatalogLocaleTest::TearDown();
  }

  QString address(const QString& path) const { return server.url(path).toString(); }
  QStringList installedFiles() const {
    return QDir(DatabaseService::ensureDataSubdirectoryNow("blueprint/market")).entryList(QDir::Files);
  }
  std::optional<MarketExtensionDownloadedFile> installFrom(const QString& url) {
    return test::awaitSync(service->downloadExtensionPackage(
        {.id = "e7", .pid = "p1"}, false, {.title = "Grid", .version = "1.2.0", .downloadUrl = url}, {}));
  }

  QTemporaryDir home;
  std::optional<ScopedAppSupportRoot> root;
  test::ScopedTrustedTestCa trust;
  LoopbackHttpServer server{LoopbackHttpServer::Scheme::Https};
  LoopbackHttpServer plain{LoopbackHttpServer::Scheme::Http};
  std::optional<test::ScopedEnv> env;
  DatabaseService* database = nullptr;
  ExtensionService* service = nullptr;
};

TEST_F(MarketPackageDownloadTest, APackageFromTheMakersHostIsInstalledWithoutLoginHeaders) {
  server.answer("GET", "/pkg/source.kbpz", HttpAnswer::of(200, test::sourcePackage()));
  server.answer("GET", "/pkg/protected.kbpz", HttpAnswer::of(200, test::protectedPackage("bp_10")));
  const auto source = installFrom(address("/pkg/source.kbpz"));
  ASSERT_TRUE(source);
  EXPECT_EQ(source->version, "1.2.0");
  EXPECT_EQ(installedFiles(), QStringList{"Grid-p1-v1.2.0.blueprint"});
  EXPECT_FALSE(server.requests().front().hasHeader("Authorization"));

  server.answer("GET", "/pkg/protected.kbpz", HttpAnswer::of(200, test::protectedPackage("bp_10")));
  ASSERT_TRUE(test::awaitSync(service->downloadExtensionPackage(
      {.id = "e8", .pid = "p2"}, false, {.title = "Lock", .downloadUrl = address("/pkg/protected.kbpz")}, {})));
  EXPECT_EQ(installedFiles().size(), 2);
}

TEST_F(MarketPackageDownloadTest, FailedOrRefusedDownloadsInstallNothing) {
  server.answer("GET", "/tampered", HttpAnswer::of(200, test::tamperedPackage()));
  server.answer("GET", "/unknown-node", HttpAnswer::of(200, test::unknownNodeBundleDocument()));
  server.answer("GET", "/oversized", HttpAnswer::of(200, QByteArray(5000, 'x')));
  server.answer("GET", "/empty", HttpAnswer::of(200));
  server.answer("GET", "/moved", HttpAnswer::of(302).withHeader("Location", plain.url(u"/p").toString().toUtf8()));
  server.answer("GET", "/cut", HttpAnswer::truncated(test::sourcePackage()));
  plain.answer("GET", "/p", HttpAnswer::of(200, test::sourcePackage()));
  {
    const test::ScopedEnv listed("KWELT_MARKET_HOSTS", QByteArray("cdn.example.com, 127.0.0.1"));
    EXPECT_FALSE(installFrom(plain.url(u"/p").toString()));  // plain http even on a listed host
  }
  for (const char* path : {"/tampered", "/unknown-node", "/empty", "/missing", "/moved", "/cut"}) {
    EXPECT_FALSE(installFrom(address(path))) << path;
  }
  service->setPackageByteCap(4096);
  EXPECT_FALSE(installFrom(address("/oversized")));
  for (const QString& url : {QString("file:///etc/hosts"), QString("qrc:/x"), QString("not a url"),
                             QString("https://localhost:%1/pkg").arg(server.port())}) {
    EXPECT_FALSE(installFrom(url)) << url.toStdString();
  }
  EXPECT_TRUE(plain.requests().isEmpty());
  EXPECT_TRUE(installedFiles().isEmpty());
}

TEST_F(MarketPackageDownloadTest, AListedHostIsTrusted) {
  const test::ScopedEnv listed("KWELT_MARKET_HOSTS", QByteArray("cdn.example.com LOCALHOST"));
  EXPECT_TRUE(isTrustedMarketAddress(QUrl("https://localhost:1/x")));
  EXPECT_TRUE(isTrustedMarketAddress(QUrl("https://cdn.example.com/x")));
  EXPECT_FALSE(isTrustedMarketAddress(QUrl("http://cdn.example.com/x")));
  EXPECT_FALSE(isTrustedMarketAddress(QUrl("https://evil.example.com/x")));
}

TEST_F(MarketPackageDownloadTest, ASlowBodyIsGivenUpAtTheTimeout) {
  ScopedManualTime time;
  server.answer("GET", "/slow", HttpAnswer::of(200, test::sourcePackage()).held());
  std::optional<std::optional<MarketExtensionDownloadedFile>> result;
  auto run = [&]() -> QCoro::Task<void> {
    auto download = service->downloadExtensionPackage({.pid = "p1"}, false, {.downloadUrl = address("/slow")}, {});
    result = co_await std::move(download);
  };
  auto task = run();
  while (server.heldCount() == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  time->advance(ExtensionService::kPackageTimeoutMs - 1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(result);
  time->advance(1);
  while (!result) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_FALSE(*result);
  EXPECT_TRUE(installedFiles().isEmpty());
}

}  // namespace
}  // namespace kw

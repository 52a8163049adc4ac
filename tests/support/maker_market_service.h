#pragma once

#include "support/loopback_http_server.h"
#include "support/scoped_env.h"
#include "support/test_certificate.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace kw::test {

// The maker's market service on loopback HTTPS (the test certificate,
// trusted for the scope), set as the maker address for the scope.
//
//   MakerMarketService market;          // answers every path with a sample
//   market.answer("GET", MakerMarketService::kMarketList,
//                 HttpAnswer::json(R"({"data":{"rows":[{"id":1}]}})"));
//   ... ExtensionService calls ...
//   market.requestsTo(MakerMarketService::kDownload + "p-1")
//
// Paths are those under the client API base ("/extend/list"); the server
// sees them behind "/api". Until a test scripts a path, each of the eight
// operations answers with a small sample whose members the records read.
// Further paths (packages, say) are served through server().
class MakerMarketService {
 public:
  static inline const QString kMarketList = QStringLiteral("/extend/list");
  static inline const QString kInstalledList = QStringLiteral("/user/extend/list");
  static inline const QString kCategories = QStringLiteral("/extend/category/list");
  static inline const QString kDetail = QStringLiteral("/extend/detail/");
  static inline const QString kComments = QStringLiteral("/extend/comment/list/");
  static inline const QString kScore = QStringLiteral("/user/extend/score/save");
  static inline const QString kDownload = QStringLiteral("/user/extend/download/");
  static inline const QString kDelete = QStringLiteral("/user/extend/delete/");

  // The samples' pid; "p-" numbers every item.
  static inline const QString kSamplePid = QStringLiteral("p-1");

  MakerMarketService();

  LoopbackHttpServer& server() { return server_; }
  // The origin set as the maker address.
  QUrl origin() const { return server_.url(u"/"); }
  // https://127.0.0.1:<port>/api<path>
  QString apiUrl(const QString& path) const;

  void answer(const QByteArray& method, const QString& path, QList<HttpAnswer> answers);
  void answer(const QByteArray& method, const QString& path, HttpAnswer answer);
  QList<RecordedRequest> requestsTo(const QString& path) const;
  const QList<RecordedRequest>& requests() const { return server_.requests(); }

  static HttpAnswer sampleFor(const QByteArray& method, const QString& path);

 private:
  ScopedTrustedTestCa trust_;
  LoopbackHttpServer server_{LoopbackHttpServer::Scheme::Https};
  ScopedEnv address_;
};

}  // namespace kw::test

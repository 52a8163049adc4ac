#include "support/maker_market_service.h"

namespace kw::test {

namespace {

const QString kApi = QStringLiteral("/api");

QByteArray sampleItem(int n) {
  const QByteArray id = QByteArray::number(n);
  return R"({"id":)" + id + R"(,"pid":"p-)" + id + R"(","title":"Grid )" + id +
         R"(","mode":"blueprint","market":"spot","category_ids":"1","download_count":)" + id +
         R"(,"score":"4.5","version":"1.0.0","latest_version":{"id":)" + id +
         R"(0,"version":"1.1.0","download_url":"https://example.invalid/p.kwbp"}})";
}

}  // namespace

MakerMarketService::MakerMarketService()
    : address_({{"KWELT_SERVICE_BASE_URL", server_.url(u"/").toString(QUrl::StripTrailingSlash).toUtf8()}}) {
  server_.setHandler([](const RecordedRequest& request) { return sampleFor(request.method, request.path); });
}

QString MakerMarketService::apiUrl(const QString& path) const {
  return server_.url(QString(kApi + path)).toString();
}

void MakerMarketService::answer(const QByteArray& method, const QString& path, QList<HttpAnswer> answers) {
  server_.answer(method, kApi + path, std::move(answers));
}

void MakerMarketService::answer(const QByteArray& method, const QString& path, HttpAnswer answer) {
  server_.answer(method, kApi + path, std::move(answer));
}

QList<RecordedRequest> MakerMarketService::requestsTo(const QString& path) const {
  return server_.requestsTo(kApi + path);
}

HttpAnswer MakerMarketService::sampleFor(const QByteArray& method, const QString& path) {
  if (!path.startsWith(kApi)) return HttpAnswer::of(404);
  const QString p = path.mid(kApi.size());
  if (method == "GET" && (p == kMarketList || p == kInstalledList)) {
    return HttpAnswer::json(R"({"code":0,"data":{"list":[)" + sampleItem(1) + "," + sampleItem(2) + "]}}");
  }
  if (method == "GET" && p == kCategories) {
    return HttpAnswer::json(R"({"code":0,"data":[{"id":1,"title":"Grid"},{"id":2,"title":"Trend"}]})");
  }
  if (method == "GET" && p.startsWith(kDetail)) {
    return HttpAnswer::json(R"({"code":0,"data":)" + sampleItem(1) + "}");
  }
  if (method == "GET" && p.startsWith(kComments)) {
    return HttpAnswer::json(
        R"({"code":0,"data":{"comments":[{"uid":"u1","score":5,"details":"Works","replies":[{"role":"author","details":"Thanks"}]}]}})");
  }
  if (method == "POST" && p == kScore) return HttpAnswer::json(R"({"code":0,"msg":"ok"})");
  if (method == "GET" && p.startsWith(kDownload)) {
    return HttpAnswer::json(
        R"({"code":0,"data":{"extend_pid":"p-1","title":"Grid 1","version":"1.1.0","download_url":"https://example.invalid/p.kwbp"}})");
  }
  if (method == "DELETE" && p.startsWith(kDelete)) return HttpAnswer::json(R"({"code":0})");
  return HttpAnswer::of(404);
}

}  // namespace kw::test

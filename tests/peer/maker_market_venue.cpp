#include "peer/maker_market_venue.h"

#include "support/test_certificate.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonDocument>
#include <QUrl>

#include <cstdio>

namespace kw::test {

namespace {

const QString kApi = QStringLiteral("/api");
const QString kFiles = QStringLiteral("/files/");

struct Listing {
  const char* title;
  const char* mode;
  const char* market;
  const char* category;  // its id
  int downloads;
  const char* score;
  const char* describe;
  QRgb colour;
};

// Two categories, both markets and each mode the cards tell apart.
const Listing kListings[] = {
    {"Grid Pilot", "blueprint", "spot", "1", 12840, "4.6", "A spot grid that follows the range it finds.", 0xFF3772E6},
    {"Trend Rider", "blueprint", "futures", "2", 5320, "4.1", "Rides futures trends on two moving averages.",
     0xFFE67E22},
    {"Range Keeper", "indicator", "spot", "1", 960, "3.8", "Marks the day's range on the chart.", 0xFF1FA971},
    {"Breakout Scout", "tool", "all", "2", 210, "4.9", "Watches both markets for breakouts.", 0xFFB03A8C},
};
constexpr int kListingCount = int(std::size(kListings));

QString pidOf(int index) { return QStringLiteral("p-%1").arg(index + 1); }

int indexOf(const QString& pid) {
  for (int i = 0; i < kListingCount; ++i) {
    if (pidOf(i) == pid) return i;
  }
  return -1;
}

HttpAnswer ok(const QJsonValue& data) {
  return HttpAnswer::json(QJsonDocument(QJsonObject{{"code", 0}, {"msg", "ok"}, {"data", data}}).toJson(QJsonDocument::Compact));
}

QString stamp(qint64 secondsAgo) {
  return QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODate);
}

}  // namespace

MakerMarketVenue::MakerMarketVenue(QByteArray package, bool logRequests) : package_(std::move(package)) {
  service_.server().setHandler([this](const RecordedRequest& request) { return answer(request); });
  if (logRequests) {
    QObject::connect(&service_.server(), &LoopbackHttpServer::requestReceived, &service_.server(), [this](int index) {
      const RecordedRequest& request = service_.server().requests().at(index);
      std::printf("maker %s %s\n", request.method.constData(), qPrintable(request.path));
      std::fflush(stdout);
    });
  }
}

std::vector<std::pair<QByteArray, QByteArray>> MakerMarketVenue::environment() const {
  const QUrl origin = service_.origin();
  return {{"KWELT_SERVICE_BASE_URL", origin.toString(QUrl::StripTrailingSlash).toUtf8()},
          {"KWELT_MARKET_HOSTS", origin.host().toUtf8()}};
}

QByteArray MakerMarketVenue::authorityPem() { return TestCertificate::shared().ca.toPem(); }

QString MakerMarketVenue::fileUrl(const QString& name) const {
  return service_.origin().toString(QUrl::StripTrailingSlash) + kFiles + name;
}

QJsonObject MakerMarketVenue::item(int index) const {
  const Listing& l = kListings[index];
  const QString pid = pidOf(index);
  const bool installed = installed_.contains(pid);
  const QJsonObject latest{{"id", (index + 1) * 10},
                           {"version", "1.2.0"},
                           {"size", package_.size()},
                           {"download_url", fileUrl(pid + QStringLiteral(".kbpz"))},
                           {"detailed", "Steadier orders after a reconnect."},
                           {"created_at", stamp(3 * 86400)}};
  QJsonObject out{{"id", index + 1},
                  {"pid", pid},
                  {"title", l.title},
                  {"mode", l.mode},
                  {"market", l.market},
                  {"category_ids", l.category},
                  {"download_count", l.downloads},
                  {"score", l.score},
                  {"describe", l.describe},
                  {"thumbnails", fileUrl(pid + QStringLiteral(".png"))},
                  {"author_name", "Kwelt Labs"},
                  {"version", "1.2.0"},
                  {"size", package_.size()},
                  {"release_time", stamp(40 * 86400)},
                  {"update_time", stamp(3 * 86400)},
                  {"latest_version", latest}};
  if (installed) {
    out.insert("installed", true);
    out.insert("installed_version", "1.2.0");
  }
  return out;
}

QJsonArray MakerMarketVenue::comments(const QString& pid) const {
  QJsonArray out = scores_.value(pid);
  out.append(QJsonObject{{"uid", "u-17"},
                         {"author_name", "range_trader"},
                         {"score", 4},
                         {"details", "Runs well on a quiet market."},
                         {"created_at", stamp(5 * 86400)},
                         {"replies", QJsonArray{QJsonObject{{"role", "author"},
                                                            {"author_name", "Kwelt Labs"},
                                                            {"details", "Thanks for trying it."},
                                                            {"created_at", stamp(4 * 86400)}}}}});
  return out;
}

HttpAnswer MakerMarketVenue::answer(const RecordedRequest& request) {
  const QString& path = request.path;
  if (request.method == "GET" && path.startsWith(kFiles)) {
    const QString name = path.mid(kFiles.size());
    const int index = indexOf(name.section(u'.', 0, 0));
    if (index < 0) return HttpAnswer::of(404);
    if (name.endsWith(u".png")) return HttpAnswer::of(200, picture(index)).withHeader("Content-Type", "image/png");
    if (name.endsWith(u".kbpz")) return HttpAnswer::of(200, package_).withHeader("Content-Type", "application/zip");
    return HttpAnswer::of(404);
  }
  if (!path.startsWith(kApi)) return HttpAnswer::of(404);
  const QString p = path.mid(kApi.size());
  const auto tail = [&p](const QString& head) { return p.startsWith(head) ? p.mid(head.size()) : QString(); };

  if (request.method == "GET" && p == MakerMarketService::kCategories) {
    return ok(QJsonArray{QJsonObject{{"id", 1}, {"title", "Grid"}}, QJsonObject{{"id", 2}, {"title", "Trend"}}});
  }
  if (request.method == "GET" && (p == MakerMarketService::kMarketList || p == MakerMarketService::kInstalledList)) {
    const bool mine = p == MakerMarketService::kInstalledList;
    QJsonArray rows;
    for (int i = 0; i < kListingCount; ++i) {
      if (!mine || installed_.contains(pidOf(i))) rows.append(item(i));
    }
    return ok(QJsonObject{{"list", rows}});
  }
  if (const QString pid = tail(MakerMarketService::kDetail); request.method == "GET" && !pid.isEmpty()) {
    const int index = indexOf(pid);
    if (index < 0) return HttpAnswer::json(R"({"code":404,"msg":"not found"})", 404);
    QJsonObject detail = item(index);
    detail.insert("detail", QStringLiteral("## %1\n\n%2\n\n- works on **%3**\n- one order at a time\n\n> Paper first, then "
                                           "live.\n\n```\ninterval = 1h\n```\n")
                                .arg(kListings[index].title, kListings[index].describe, kListings[index].market));
    detail.insert("change_logs",
                  QJsonArray{QJsonObject{{"version", "1.2.0"},
                                         {"created_at", stamp(3 * 86400)},
                                         {"detailed", "- Steadier orders after a reconnect"}},
                             QJsonObject{{"version", "1.0.0"}, {"created_at", stamp(40 * 86400)}, {"detailed", "- First release"}}});
    return ok(detail);
  }
  if (const QString pid = tail(MakerMarketService::kComments); request.method == "GET" && !pid.isEmpty()) {
    return ok(QJsonObject{{"comments", comments(pid)}});
  }
  if (request.method == "POST" && p == MakerMarketService::kScore) {
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString pid = body.value("extend_pid").toString();
    if (!installed_.contains(pid)) return HttpAnswer::json(R"({"code":403,"msg":"install it first"})");
    QJsonArray& list = scores_[pid];
    list.prepend(QJsonObject{{"uid", "u-1"},
                             {"author_name", "you"},
                             {"score", body.value("score").toInt()},
                             {"details", body.value("details").toString()},
                             {"created_at", stamp(0)}});
    return ok(QJsonValue());
  }
  if (const QString pid = tail(MakerMarketService::kDownload); request.method == "GET" && !pid.isEmpty()) {
    const int index = indexOf(pid);
    if (index < 0) return HttpAnswer::json(R"({"code":404,"msg":"not found"})", 404);
    installed_.insert(pid);
    return ok(QJsonObject{{"extend_pid", pid},
                          {"title", kListings[index].title},
                          {"version", "1.2.0"},
                          {"download_url", fileUrl(pid + QStringLiteral(".kbpz"))}});
  }
  if (const QString pid = tail(MakerMarketService::kDelete); request.method == "DELETE" && !pid.isEmpty()) {
    installed_.remove(pid);
    return ok(QJsonValue());
  }
  return HttpAnswer::of(404);
}

// A picture of its own for each listing: its colour, a lighter band across.
QByteArray MakerMarketVenue::picture(int index) {
  QImage image(320, 180, QImage::Format_RGB32);
  const QRgb colour = kListings[index].colour;
  const QRgb light = qRgb(qMin(255, qRed(colour) + 90), qMin(255, qGreen(colour) + 90), qMin(255, qBlue(colour) + 90));
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) line[x] = qAbs(x - 2 * y - 40) < 30 ? light : colour;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace kw::test

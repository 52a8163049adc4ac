#pragma once

#include "support/maker_market_service.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <utility>
#include <vector>

namespace kw::test {

// The maker's extension market for a terminal started beside it: the
// loopback market service (HTTPS with the test certificate) holding four
// extensions in two categories, spot and futures, each with a picture
// served from the same host, a markdown description, a changelog and a
// comment with the author's reply. Downloads hand out the package file
// given, on that host; a download marks the extension installed for the
// user, a delete removes it, a saved score joins the comments at once.
// With logging, a line for each request: "maker GET /api/extend/list".
class MakerMarketVenue {
 public:
  MakerMarketVenue(QByteArray package, bool logRequests);

  // The maker address and the market hosts, for the terminal.
  std::vector<std::pair<QByteArray, QByteArray>> environment() const;

  // The certificate authority the service's certificate is signed by, in
  // PEM; whoever talks to the service must trust it.
  static QByteArray authorityPem();

 private:
  HttpAnswer answer(const RecordedRequest& request);
  QJsonObject item(int index) const;
  QJsonArray comments(const QString& pid) const;
  QString fileUrl(const QString& name) const;
  static QByteArray picture(int index);

  MakerMarketService service_;
  QByteArray package_;
  QSet<QString> installed_;
  QHash<QString, QJsonArray> scores_;  // by pid, newest first
};

}  // namespace kw::test

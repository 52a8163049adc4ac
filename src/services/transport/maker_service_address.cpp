#include "services/transport/maker_service_address.h"

#include "foundation/diagnostics.h"

#include <atomic>

#ifndef KWELT_SERVICE_BASE_URL
#define KWELT_SERVICE_BASE_URL ""
#endif

namespace kw {

QUrl parseMakerServiceBaseUrl(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {};
  QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
      url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
    return {};
  }
  QString path = url.path();
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  url.setPath(path);
  return url;
}

QUrl makerServiceBaseUrl() {
  const QByteArray fromEnvironment = qgetenv("KWELT_SERVICE_BASE_URL");
  const QString text = fromEnvironment.isEmpty() ? QString::fromUtf8(KWELT_SERVICE_BASE_URL)
                                                 : QString::fromUtf8(fromEnvironment);
  QUrl url = parseMakerServiceBaseUrl(text);
  if (url.isEmpty() && !text.trimmed().isEmpty()) {
    static std::atomic_bool warned{false};
    if (!warned.exchange(true)) {
      debugPrint(QStringLiteral("[service][address] the maker's service address is not an https address; "
                                "the service stays unconfigured"));
    }
  }
  return url;
}

QString makerServiceNotConfigured() { return QStringLiteral("service not configured"); }

}  // namespace kw

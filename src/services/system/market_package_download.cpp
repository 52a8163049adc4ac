#include "services/system/market_package_download.h"

#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "services/transport/maker_service_address.h"
#include "services/transport/proxy_resolver.h"
#include "services/transport/reply_finished.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <memory>

namespace kw {

bool isTrustedMarketAddress(const QUrl& url) {
  if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) return false;
  const QString host = url.host().toLower();
  const QUrl maker = makerServiceBaseUrl();
  if (!maker.isEmpty() && maker.host().toLower() == host) return true;
  static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
  const QStringList listed =
      QString::fromUtf8(qgetenv("KWELT_MARKET_HOSTS")).toLower().split(separators, Qt::SkipEmptyParts);
  return listed.contains(host);
}

QCoro::Task<std::optional<QByteArray>> downloadPackageBytes(QString url, qint64 maxBytes, qint64 timeoutMs) {
  const QUrl address(url.trimmed(), QUrl::StrictMode);
  if (address.scheme().isEmpty() || !isTrustedMarketAddress(address)) {
    debugPrint(QStringLiteral("[extension][download] address refused"));
    co_return std::nullopt;
  }
  // The reply resumes this frame from inside its own signals (an abort
  // emits finished at once), so neither it nor its manager may be deleted
  // here: both go on the next turn of the loop.
  std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager*)> manager(
      new QNetworkAccessManager, [](QNetworkAccessManager* m) { m->deleteLater(); });
  ProxyResolver proxies;
  ProxyResolver::installOn(*manager, proxies.resolveProxySetting());
  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* raw = manager->get(request);  // the manager's child

  auto body = std::make_shared<QByteArray>();
  auto tooLarge = std::make_shared<bool>(false);
  QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, maxBytes, tooLarge] {
    const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > maxBytes) {
      *tooLarge = true;
      raw->abort();
    }
  });
  QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, maxBytes, body, tooLarge] {
    if (*tooLarge) return;
    if (body->size() + raw->bytesAvailable() > maxBytes) {
      *tooLarge = true;
      raw->abort();
      return;
    }
    body->append(raw->readAll());
  });
  TimerHandle timeout = scheduler().singleShot(timeoutMs, [guard = QPointer<QNetworkReply>(raw)] {
    if (guard && !guard->isFinished()) guard->abort();
  });
  ReplyFinished finished(raw);
  co_await finished;
  timeout.cancel();

  const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (*tooLarge || raw->error() != QNetworkReply::NoError || status < 200 || status > 299) {
    debugPrint(QStringLiteral("[extension][download] failed: status=") + QString::number(status) +
               (*tooLarge ? QStringLiteral(" too large") : QString()));
    co_return std::nullopt;
  }
  if (body->size() + raw->bytesAvailable() > maxBytes) co_return std::nullopt;
  body->append(raw->readAll());
  if (body->isEmpty()) co_return std::nullopt;
  co_return std::move(*body);
}

}  // namespace kw

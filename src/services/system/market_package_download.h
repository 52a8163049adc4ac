#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QUrl>

#include <optional>

namespace kw {

// Whether the market may fetch from the address: https on the maker's host
// or on a host listed in KWELT_MARKET_HOSTS (comma or blank separated,
// none by default).
bool isTrustedMarketAddress(const QUrl& url);

// One plain GET of a market file (a package, a picture): no login
// headers, no retries, the transport's proxy choice for the address, no
// redirects. The body of a
// 2xx answer, or none for an untrusted address, any failure, an empty
// body, more than maxBytes (stopped as the bytes arrive) or no answer
// within timeoutMs.
QCoro::Task<std::optional<QByteArray>> downloadPackageBytes(QString url, qint64 maxBytes, qint64 timeoutMs = 60'000);

}  // namespace kw

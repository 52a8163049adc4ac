#pragma once

#include <QString>
#include <QUrl>

namespace kw {

// The base address of the maker's service: the environment's
// KWELT_SERVICE_BASE_URL over the build's setting of the same name. Only an
// https address with a host counts; anything else (or nothing) leaves the
// service unconfigured, and every call to it fails with
// makerServiceNotConfigured().
QUrl makerServiceBaseUrl();

// The result text of a call to an unconfigured service.
QString makerServiceNotConfigured();

// Reads a candidate address; empty when it is not an https address with a
// host (a path prefix is kept, a trailing "/" dropped).
QUrl parseMakerServiceBaseUrl(const QString& text);

}  // namespace kw

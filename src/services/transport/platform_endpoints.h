#pragma once

#include <QString>

namespace kw {

// An exchange address the transport needs (the HTX server-time ping), read
// from the exchange table: (key, exchange), e.g. ("spot_http", "HTX") gives
// the HTX spot REST base URL. The table's environment overrides apply
// (KWELT_ENDPOINT_HTX_SPOT_HTTP, KWELT_ENDPOINT_HTX_HOST), so tests point it
// at 127.0.0.1. An unknown or empty value throws kw::Error.
QString platformEndpoint(const QString& key, const QString& exchange);

}  // namespace kw

#pragma once

#include <QString>

namespace kw {

// The few exchange addresses the transport itself needs (the HTX server-time
// ping), looked up like the exchange table's values: (key, exchange), e.g.
// ("spot_http", "HTX") gives the HTX spot REST base URL. The environment
// variable KWELT_ENDPOINT_<EXCHANGE>_<KEY> (upper-cased, e.g.
// KWELT_ENDPOINT_HTX_SPOT_HTTP) replaces a value, so tests point it at
// 127.0.0.1. An unknown or empty value throws kw::Error.
QString platformEndpoint(const QString& key, const QString& exchange);

}  // namespace kw

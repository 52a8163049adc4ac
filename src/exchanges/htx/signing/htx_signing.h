#pragma once

#include "foundation/value.h"

#include <QString>

#include <map>

// HTX's signature version 2: the UTC timestamp, the sorted form-encoded
// query, and the Base64 HMAC-SHA256 over method, host, path and that query.
namespace kw::htx {

// Parameters by name in code-unit order, which std::map keeps.
using SignedParams = std::map<QString, QString>;

// kw::clock()'s now in UTC as "2017-05-11T15:19:30": no fraction, no zone.
QString formatTimestampUtc();
QString formatTimestampUtc(qint64 epochMs);

// name=value pairs in code-unit order of the names joined with "&", each
// name and value in the client's form encoding (encodeQueryComponent), an
// empty value as "name=". A value holding "&" or "=" stays one parameter.
QString signingQuery(const SignedParams& params);
// METHOD "\n" host "\n" path "\n" signingQuery(params).
QString preSignText(const QString& host, const QString& method, const SignedParams& params, const QString& path);
// Base64 (padded) of the HMAC-SHA256 of preSignText keyed with the secret.
QString buildSignature(const QString& host, const QString& method, const SignedParams& params, const QString& path,
                       const SecretText& secret);

// The four authentication parameters: "AccessKeyId", "SignatureMethod"
// "HmacSHA256", "SignatureVersion" "2" and "Timestamp".
SignedParams authParams(const SecretText& apiKey, const QString& timestamp);
// The query a signed request sends: signingQuery(params) then
// "&Signature=" and the encoded signature, the signed text unchanged.
QString signedQuery(const QString& host, const QString& method, const SignedParams& params, const QString& path,
                    const SecretText& secret);

}  // namespace kw::htx

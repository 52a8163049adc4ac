#pragma once

#include "foundation/value.h"
#include "services/transport/call_context.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>

namespace kw {
class HtxService;
}

// The signed spot list request every spot read stands on: open orders,
// order and trade histories.
namespace kw::htx {

// What one signed list request gave: its records, or a failure (quiet when
// HTX's answer is one the caller expects).
struct SpotRows {
  ValueList records;
  bool failed = false;
};

// HTX's answers a caller expects and reads as no records: these HTTP
// statuses, and refusals whose error text holds one of the keywords.
struct SpotListSilence {
  QSet<int> httpStatuses;
  QStringList keywords;
};

// Whether the error text, trimmed and lower-cased, holds one of the
// non-empty keywords.
bool containsSpotErrorKeyword(const QString& errorText, const QStringList& keywords);

// One signed GET of a list; the records of its okay answer. A refusal or
// failure HTX is not expected to give is logged ("HTX <description> api
// error: ..." / "... error: ...") and marks the read failed; an expected
// one reads as no records.
QCoro::Task<SpotRows> fetchSpotRows(HtxService* service, SecretText apiKey, SecretText apiSecret, CallContext context,
                                    QString description,
                                    QString path, std::map<QString, QString> query, SpotListSilence silence = {});

}  // namespace kw::htx

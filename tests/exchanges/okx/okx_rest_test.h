#pragma once

#include "foundation/json_writer.h"
#include "support/imitation_rest_test.h"
#include "support/okx/okx_imitation.h"

#include <QStringList>

#include <initializer_list>
#include <utility>

namespace kw::test {

// OKX's list envelope around the items, code "0".
inline HttpAnswer listAnswer(ValueList items) {
  return HttpAnswer::json(json::write(Value::object(
      {{QStringLiteral("code"), QStringLiteral("0")}, {QStringLiteral("msg"), QString()}, {QStringLiteral("data"), Value(items)}})));
}
inline HttpAnswer emptyListAnswer() { return HttpAnswer::json(R"({"code":"0","msg":"","data":[]})"); }

// A copy of the row with the keys set.
inline Value with(Value row, std::initializer_list<std::pair<QString, Value>> changes) {
  for (const auto& [key, value] : changes) row.insert(key, value);
  return row;
}

// One key of each row, as text.
inline QStringList texts(const ValueList& rows, const char* key) {
  QStringList out;
  for (const Value& row : rows) out << row.value(QString::fromLatin1(key)).toString();
  return out;
}

// The OKX imitation behind the exchange table, with the settings and
// manual time.
class OkxRestTest : public ImitationRestTest<OkxImitation> {
 protected:
  OkxImitation& okx = imitation;
};

}  // namespace kw::test

#include "services/database/logs_table.h"

#include <QHash>

namespace kw::db {

const TableDefinition& LogsTable::definition() {
  static const TableDefinition table{"logs",
                              {
                                  {"id", "id", SqlType::integer, false, nullptr, true},
                                  {"type", "type", SqlType::text},
                                  {"status_code", "statusCode", SqlType::integer, true},
                                  {"message", "message", SqlType::text},
                                  {"create_at", "createAt", SqlType::dateTime, false, kNowSecondsDefault},
                              },
                              {QStringLiteral("id")},
                              {}};
  return table;
}

Log LogsTable::map(const ValueMap& row, const QString& tablePrefix) const {
  const RowReader r(row, definition_->name, tablePrefix);
  Log l;
  l.id = r.integer("id");
  l.type = r.text("type");
  l.statusCode = r.optionalInteger("status_code");
  l.message = r.text("message");
  l.createAt = r.dateTime("create_at");
  return l;
}

size_t Log::hashCode() const {
  return qHashMulti(0, id, type, statusCode.has_value(), statusCode.value_or(0), message, createAt);
}

Value Log::toJson() const {
  ValueMap m;
  m.insert({QStringLiteral("id"), jsonOf(id)});
  m.insert({QStringLiteral("type"), jsonOf(type)});
  m.insert({QStringLiteral("statusCode"), jsonOf(statusCode)});
  m.insert({QStringLiteral("message"), jsonOf(message)});
  m.insert({QStringLiteral("createAt"), jsonOf(createAt)});
  return Value(std::move(m));
}

QString Log::toString() const {
  return TextForm("Log")
      .add("id", id)
      .add("type", type)
      .add("statusCode", statusCode)
      .add("message", message)
      .add("createAt", createAt)
      .done();
}

}  // namespace kw::db

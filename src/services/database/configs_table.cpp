#include "services/database/configs_table.h"

#include <QHash>

namespace kw::db {

const TableDefinition& ConfigsTable::definition() {
  static const TableDefinition table{"configs",
                              {
                                  {"key", "key", SqlType::text},
                                  {"value", "value", SqlType::text},
                                  {"updated_at", "updatedAt", SqlType::dateTime, false, kNowSecondsDefault},
                              },
                              {QStringLiteral("key")},
                              {}};
  return table;
}

Config ConfigsTable::map(const ValueMap& row, const QString& tablePrefix) const {
  const RowReader r(row, definition_->name, tablePrefix);
  Config c;
  c.key = r.text("key");
  c.value = r.text("value");
  c.updatedAt = r.dateTime("updated_at");
  return c;
}

size_t Config::hashCode() const { return qHashMulti(0, key, value, updatedAt); }

Value Config::toJson() const {
  ValueMap m;
  m.insert({QStringLiteral("key"), jsonOf(key)});
  m.insert({QStringLiteral("value"), jsonOf(value)});
  m.insert({QStringLiteral("updatedAt"), jsonOf(updatedAt)});
  return Value(std::move(m));
}

QString Config::toString() const {
  return TextForm("Config").add("key", key).add("value", value).add("updatedAt", updatedAt).done();
}

ValueMap ConfigsCompanion::toColumns() const {
  ValueMap c;
  putColumn(c, "key", key);
  putColumn(c, "value", value);
  putColumn(c, "updated_at", updatedAt);
  putColumn(c, "rowid", rowid);
  return c;
}

QString ConfigsCompanion::toString() const {
  return TextForm("ConfigsCompanion")
      .add("key", key)
      .add("value", value)
      .add("updatedAt", updatedAt)
      .add("rowid", rowid)
      .done();
}

}  // namespace kw::db

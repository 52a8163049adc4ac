#include "services/database/order_configs_table.h"

#include <QHash>

namespace kw::db {

const TableDefinition& OrderConfigsTable::definition() {
  static const TableDefinition table{"order_config",
                              {
                                  {"name", "name", SqlType::text},
                                  {"value", "value", SqlType::text},
                                  {"updated_at", "updatedAt", SqlType::dateTime, false, kNowSecondsDefault},
                              },
                              {QStringLiteral("name")},
                              {}};
  return table;
}

OrderConfig OrderConfigsTable::map(const ValueMap& row, const QString& tablePrefix) const {
  const RowReader r(row, definition_->name, tablePrefix);
  OrderConfig c;
  c.name = r.text("name");
  c.value = r.text("value");
  c.updatedAt = r.dateTime("updated_at");
  return c;
}

size_t OrderConfig::hashCode() const { return qHashMulti(0, name, value, updatedAt); }

Value OrderConfig::toJson() const {
  ValueMap m;
  m.insert({QStringLiteral("name"), jsonOf(name)});
  m.insert({QStringLiteral("value"), jsonOf(value)});
  m.insert({QStringLiteral("updatedAt"), jsonOf(updatedAt)});
  return Value(std::move(m));
}

QString OrderConfig::toString() const {
  return TextForm("OrderConfig").add("name", name).add("value", value).add("updatedAt", updatedAt).done();
}

ValueMap OrderConfigsCompanion::toColumns() const {
  ValueMap c;
  putColumn(c, "name", name);
  putColumn(c, "value", value);
  putColumn(c, "updated_at", updatedAt);
  putColumn(c, "rowid", rowid);
  return c;
}

QString OrderConfigsCompanion::toString() const {
  return TextForm("OrderConfigsCompanion")
      .add("name", name)
      .add("value", value)
      .add("updatedAt", updatedAt)
      .add("rowid", rowid)
      .done();
}

}  // namespace kw::db

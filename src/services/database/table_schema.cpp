#include "services/database/table_schema.h"

#include "foundation/number_format.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <cmath>

namespace kw::db {

const ColumnDefinition* TableDefinition::column(const QString& sqlName) const {
  for (const ColumnDefinition& c : columns) {
    if (sqlName == QLatin1String(c.name)) return &c;
  }
  return nullptr;
}

namespace {

const char* sqlTypeName(SqlType type) {
  switch (type) {
    case SqlType::text:
      return "TEXT";
    case SqlType::integer:
    case SqlType::dateTime:
      return "INTEGER";
    case SqlType::real:
      return "REAL";
  }
  return "TEXT";
}

QString quotedList(const QStringList& names) {
  QStringList quoted;
  for (const QString& n : names) quoted << quoteIdentifier(n);
  return quoted.join(QStringLiteral(", "));
}

QString rawText(const Value& v) { return v.isNull() ? QString() : textForm(v); }

}  // namespace

QString quoteIdentifier(const QString& name) {
  QString escaped = name;
  escaped.replace(u'"', QStringLiteral("\"\""));
  return u'"' + escaped + u'"';
}

QString columnDefinition(const ColumnDefinition& column) {
  QString def = quoteIdentifier(QString::fromLatin1(column.name)) + u' ' + QString::fromLatin1(sqlTypeName(column.type)) +
                (column.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
  if (column.defaultSql) def += QStringLiteral(" DEFAULT ") + QString::fromLatin1(column.defaultSql);
  if (column.identity) def += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
  return def;
}

QString createTableStatement(const TableDefinition& table) {
  QStringList parts;
  bool hasIdentity = false;
  for (const ColumnDefinition& c : table.columns) {
    parts << columnDefinition(c);
    hasIdentity = hasIdentity || c.identity;
  }
  if (!hasIdentity && !table.primaryKey.isEmpty()) {
    parts << QStringLiteral("PRIMARY KEY (") + quotedList(table.primaryKey) + u')';
  }
  for (const QStringList& key : table.uniqueKeys) parts << QStringLiteral("UNIQUE (") + quotedList(key) + u')';
  return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteIdentifier(QString::fromLatin1(table.name)) +
         QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QStringLiteral(");");
}

QString addColumnStatement(const TableDefinition& table, const QString& column) {
  const ColumnDefinition* c = table.column(column);
  if (!c) throw Error(QStringLiteral("[database] unknown column ") + column + QStringLiteral(" of ") + table.name);
  return QStringLiteral("ALTER TABLE ") + quoteIdentifier(QString::fromLatin1(table.name)) +
         QStringLiteral(" ADD COLUMN ") + columnDefinition(*c) + u';';
}

qint64 toUnixSeconds(const QDateTime& v) { return v.toMSecsSinceEpoch() / 1000; }

QDateTime fromUnixSeconds(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }

Value toRaw(const QString& v) { return Value(v); }
Value toRaw(const SecretText& v) { return Value(v.reveal()); }
Value toRaw(qint64 v) { return Value(static_cast<long long>(v)); }
Value toRaw(double v) { return Value(v); }
Value toRaw(const QDateTime& v) { return Value(static_cast<long long>(toUnixSeconds(v))); }

QString describe(const QString& v) { return v; }
QString describe(const SecretText&) { return QStringLiteral("***"); }
QString describe(qint64 v) { return num::formatInt(v); }
QString describe(double v) { return num::formatDouble(v); }
QString describe(const QDateTime& v) { return v.toString(Qt::ISODate); }

Value jsonOf(const QString& v) { return Value(v); }
Value jsonOf(qint64 v) { return Value(static_cast<long long>(v)); }
Value jsonOf(double v) { return Value(v); }
Value jsonOf(const QDateTime& v) { return Value(static_cast<long long>(v.toMSecsSinceEpoch())); }

RowReader::RowReader(const ValueMap& row, const char* table, const QString& tablePrefix)
    : row_(row), table_(table), prefix_(tablePrefix) {}

Value RowReader::raw(const char* column) const {
  const QString key = prefix_.isEmpty() ? QString::fromLatin1(column) : prefix_ + u'.' + QLatin1String(column);
  auto it = row_.find(key);
  return it == row_.end() ? Value() : it->second;
}

Value RowReader::required(const char* column) const {
  Value v = raw(column);
  if (v.isNull()) {
    throw Error(QStringLiteral("[database] NULL in the non-nullable column ") + QLatin1String(table_) + u'.' +
                QLatin1String(column));
  }
  return v;
}

QString RowReader::text(const char* column) const { return rawText(required(column)); }

std::optional<QString> RowReader::optionalText(const char* column) const {
  Value v = raw(column);
  if (v.isNull()) return std::nullopt;
  return rawText(v);
}

namespace {
qint64 rawInteger(const Value& v, const char* table, const char* column) {
  if (v.isInt()) return v.toInt();
  if (v.isReal()) return static_cast<qint64>(std::trunc(v.toDouble()));
  if (v.isString()) {
    if (auto parsed = num::tryParseInt(v.stringRef())) return *parsed;
  }
  throw Error(QStringLiteral("[database] not an integer in ") + QLatin1String(table) + u'.' + QLatin1String(column));
}
}  // namespace

qint64 RowReader::integer(const char* column) const { return rawInteger(required(column), table_, column); }

std::optional<qint64> RowReader::optionalInteger(const char* column) const {
  Value v = raw(column);
  if (v.isNull()) return std::nullopt;
  return rawInteger(v, table_, column);
}

std::optional<double> RowReader::optionalReal(const char* column) const {
  Value v = raw(column);
  if (v.isNull()) return std::nullopt;
  if (v.isNumber()) return v.toDouble();
  if (v.isString()) {
    if (auto parsed = num::tryParseDouble(v.stringRef())) return *parsed;
  }
  throw Error(QStringLiteral("[database] not a number in ") + QLatin1String(table_) + u'.' + QLatin1String(column));
}

QDateTime RowReader::dateTime(const char* column) const { return fromUnixSeconds(integer(column)); }

std::vector<IntegrityFailure> validateColumns(const TableDefinition& table, const ValueMap& columns, bool isInserting) {
  std::vector<IntegrityFailure> failures;
  for (const ColumnDefinition& c : table.columns) {
    auto it = columns.find(QString::fromLatin1(c.name));
    if (it != columns.end()) {
      if (it->second.isNull() && !c.nullable) {
        failures.push_back({QString::fromLatin1(c.field), QString::fromLatin1(kNotNullableMessage)});
      }
    } else if (isInserting && c.requiredOnInsert()) {
      failures.push_back({QString::fromLatin1(c.field), QString::fromLatin1(kRequiredMessage)});
    }
  }
  return failures;
}

namespace {
QString invalidDataText(const QString& record, const std::vector<IntegrityFailure>& failures) {
  QString text = QStringLiteral("Invalid data: ") + record + QStringLiteral(" cannot be written:");
  for (const IntegrityFailure& f : failures) text += QStringLiteral("\n• ") + f.field + QStringLiteral(": ") + f.message;
  return text;
}
}  // namespace

InvalidDataError::InvalidDataError(const QString& record, const std::vector<IntegrityFailure>& failures)
    : Error(invalidDataText(record, failures)), failures_(failures) {}

std::vector<ColumnInfo> TableHandle::columns() const {
  std::vector<ColumnInfo> out;
  out.reserve(definition_->columns.size());
  for (const ColumnDefinition& c : definition_->columns) {
    out.push_back(ColumnInfo{QString::fromLatin1(c.name), aliasedName(), c.nullable, c.type,
                             c.defaultSql ? QString::fromLatin1(c.defaultSql) : QString(), c.identity});
  }
  return out;
}

void bindValue(SQLite::Statement& statement, int index, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
      statement.bind(index);
      break;
    case Value::Kind::boolean:
      statement.bind(index, static_cast<int64_t>(value.toBool() ? 1 : 0));
      break;
    case Value::Kind::integer:
      statement.bind(index, static_cast<int64_t>(value.toInt()));
      break;
    case Value::Kind::real:
    case Value::Kind::bigInteger:  // wider than SQLite's integers: stored as SQLite reads such a literal
      statement.bind(index, value.toDouble());
      break;
    default: {
      // As TEXT: the (pointer, size) overload would bind a BLOB, which never
      // equals a text in a comparison.
      const QByteArray utf8 = value.revealSecret().toUtf8();
      statement.bind(index, std::string(utf8.constData(), static_cast<size_t>(utf8.size())));
      break;
    }
  }
}

void bindAll(SQLite::Statement& statement, const ValueList& values, int firstIndex) {
  int index = firstIndex;
  for (const Value& v : values) bindValue(statement, index++, v);
}

QString inList(const QStringList& values, ValueList& params) {
  QStringList marks;
  for (const QString& v : values) {
    marks << QStringLiteral("?");
    params.push_back(v);
  }
  return u'(' + marks.join(QStringLiteral(", ")) + u')';
}

ValueMap readRow(SQLite::Statement& statement) {
  ValueMap row;
  const int count = statement.getColumnCount();
  for (int i = 0; i < count; ++i) {
    SQLite::Column c = statement.getColumn(i);
    Value v;
    if (c.isInteger()) {
      v = Value(static_cast<long long>(c.getInt64()));
    } else if (c.isFloat()) {
      v = Value(c.getDouble());
    } else if (c.isText() || c.isBlob()) {
      v = Value(QString::fromUtf8(static_cast<const char*>(c.getBlob()), c.getBytes()));
    }
    row.insert_or_assign(QString::fromUtf8(c.getName()), std::move(v));
  }
  return row;
}

QString insertStatement(const TableHandle& table, const ValueMap& columns) {
  const QString name = quoteIdentifier(table.aliasedName());
  if (columns.empty()) return QStringLiteral("INSERT INTO ") + name + QStringLiteral(" DEFAULT VALUES;");
  QStringList names;
  QStringList marks;
  for (const auto& [column, value] : columns) {
    names << quoteIdentifier(column);
    marks << QStringLiteral("?");
  }
  return QStringLiteral("INSERT INTO ") + name + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
         QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + u')';
}

QString upsertStatement(const TableHandle& table, const ValueMap& columns) {
  QString sql = insertStatement(table, columns);
  if (columns.empty()) return sql;
  const TableHandle excluded(table.tableDefinition(), QStringLiteral("excluded"));
  QStringList sets;
  for (const auto& [column, value] : columns) {
    sets << quoteIdentifier(column) + QStringLiteral(" = ") + quoteIdentifier(excluded.aliasedName()) + u'.' +
                quoteIdentifier(column);
  }
  return sql + QStringLiteral(" ON CONFLICT(") + quotedList(table.primaryKey()) + QStringLiteral(") DO UPDATE SET ") +
         sets.join(QStringLiteral(", "));
}

QString updateStatement(const TableHandle& table, const ValueMap& columns, const QString& where) {
  QStringList sets;
  for (const auto& [column, value] : columns) sets << quoteIdentifier(column) + QStringLiteral(" = ?");
  QString sql = QStringLiteral("UPDATE ") + quoteIdentifier(table.aliasedName()) + QStringLiteral(" SET ") +
                sets.join(QStringLiteral(", "));
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  return sql;
}

}  // namespace kw::db

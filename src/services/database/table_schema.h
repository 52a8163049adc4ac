#pragma once

#include "foundation/errors.h"
#include "foundation/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <concepts>
#include <optional>
#include <vector>

namespace SQLite {
class Statement;
}

namespace kw::db {

// SQL types of the typed tables. A date-time is an INTEGER of whole Unix
// seconds.
enum class SqlType { text, integer, real, dateTime };

// One column of a typed table, as its definition writes it.
struct ColumnDefinition {
  const char* name;   // SQL name
  const char* field;  // record field name
  SqlType type;
  bool nullable = false;
  // As written after DEFAULT in the definition ("''", "1" or a
  // parenthesised expression); nullptr for none.
  const char* defaultSql = nullptr;
  bool identity = false;

  // NOT NULL, no default and no identity: an insert must carry it.
  bool requiredOnInsert() const { return !nullable && defaultSql == nullptr && !identity; }
};

struct TableDefinition {
  const char* name;
  std::vector<ColumnDefinition> columns;
  QStringList primaryKey;
  std::vector<QStringList> uniqueKeys;

  const ColumnDefinition* column(const QString& sqlName) const;
};

// The default of every date-time column with a default: SQLite's current
// second.
inline constexpr const char* kNowSecondsDefault = "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))";

// "CREATE TABLE IF NOT EXISTS ..." for the table, and the column definition
// an ALTER TABLE ... ADD COLUMN uses.
QString createTableStatement(const TableDefinition& table);
QString columnDefinition(const ColumnDefinition& column);
QString addColumnStatement(const TableDefinition& table, const QString& column);
QString quoteIdentifier(const QString& name);

// A column as a table handle describes it.
struct ColumnInfo {
  QString name;
  QString tableName;  // the table's alias when it has one
  bool nullable = false;
  SqlType type = SqlType::text;
  QString defaultSql;  // empty for none
  bool identity = false;
};

// One value of a change record: absent, present as SQL NULL, or present
// with a value.
template <class T>
class Field {
 public:
  Field() = default;
  Field(T value) : state_(State::value), value_(std::move(value)) {}
  template <class U>
    requires(!std::same_as<std::decay_t<U>, Field> && !std::same_as<std::decay_t<U>, T> &&
             std::constructible_from<T, U>)
  Field(U&& value) : state_(State::value), value_(std::forward<U>(value)) {}

  static Field null() {
    Field f;
    f.state_ = State::null;
    return f;
  }
  static Field absent() { return Field(); }

  bool present() const { return state_ != State::absent; }
  bool isNull() const { return state_ == State::null; }
  bool hasValue() const { return state_ == State::value; }
  const T& value() const { return value_; }

  bool operator==(const Field& other) const {
    return state_ == other.state_ && (state_ != State::value || value_ == other.value_);
  }

 private:
  enum class State { absent, null, value };
  State state_ = State::absent;
  T value_{};
};

// Conversions between record values and the raw values statements bind
// and return (null, integer, real or text).
Value toRaw(const QString& v);
Value toRaw(const SecretText& v);
Value toRaw(qint64 v);
Value toRaw(double v);
Value toRaw(const QDateTime& v);  // whole Unix seconds, fraction dropped
template <class T>
Value toRaw(const std::optional<T>& v) {
  return v ? toRaw(*v) : Value();
}

qint64 toUnixSeconds(const QDateTime& v);
QDateTime fromUnixSeconds(qint64 seconds);

// Adds the field's binding form to `columns` when it is present.
template <class T>
void putColumn(ValueMap& columns, const char* name, const Field<T>& field) {
  if (!field.present()) return;
  columns.insert_or_assign(QString::fromLatin1(name), field.isNull() ? Value() : toRaw(field.value()));
}

// The text forms of the diagnostic record descriptions.
QString describe(const QString& v);
QString describe(const SecretText& v);
QString describe(qint64 v);
QString describe(double v);
QString describe(const QDateTime& v);
template <class T>
QString describe(const std::optional<T>& v) {
  return v ? describe(*v) : QStringLiteral("null");
}
template <class T>
QString describe(const Field<T>& f) {
  if (!f.present()) return QStringLiteral("absent");
  if (f.isNull()) return QStringLiteral("null");
  return describe(f.value());
}

// Builds "Name(field: value, field: value)".
class TextForm {
 public:
  explicit TextForm(const char* typeName) : text_(QString::fromLatin1(typeName) + u'(') {}
  template <class T>
  TextForm& add(const char* field, const T& value) {
    if (!first_) text_ += QStringLiteral(", ");
    first_ = false;
    text_ += QString::fromLatin1(field) + QStringLiteral(": ") + describe(value);
    return *this;
  }
  QString done() const { return text_ + u')'; }

 private:
  QString text_;
  bool first_ = true;
};

// JSON forms of record fields (date-times as milliseconds).
Value jsonOf(const QString& v);
Value jsonOf(qint64 v);
Value jsonOf(double v);
Value jsonOf(const QDateTime& v);
template <class T>
Value jsonOf(const std::optional<T>& v) {
  return v ? jsonOf(*v) : Value();
}

// Reads one result row (SQL column name, with an optional table prefix, to
// raw value) into typed fields. A NULL in a non-nullable column throws.
class RowReader {
 public:
  RowReader(const ValueMap& row, const char* table, const QString& tablePrefix);

  QString text(const char* column) const;
  std::optional<QString> optionalText(const char* column) const;
  qint64 integer(const char* column) const;
  std::optional<qint64> optionalInteger(const char* column) const;
  std::optional<double> optionalReal(const char* column) const;
  QDateTime dateTime(const char* column) const;

 private:
  Value raw(const char* column) const;
  Value required(const char* column) const;

  const ValueMap& row_;
  const char* table_;
  QString prefix_;
};

// One failed check of a change record.
struct IntegrityFailure {
  QString field;
  QString message;
  bool operator==(const IntegrityFailure&) const = default;
};

inline constexpr const char* kNotNullableMessage =
    "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.";
inline constexpr const char* kRequiredMessage = "This value was required, but isn't present";

// Checks the binding form of a change record against the table.
std::vector<IntegrityFailure> validateColumns(const TableDefinition& table, const ValueMap& columns, bool isInserting);

// A change record that failed its checks; nothing was written.
class InvalidDataError : public Error {
 public:
  InvalidDataError(const QString& record, const std::vector<IntegrityFailure>& failures);
  const std::vector<IntegrityFailure>& failures() const { return failures_; }

 private:
  std::vector<IntegrityFailure> failures_;
};

// The base of the typed table handles: names, columns and keys.
class TableHandle {
 public:
  explicit TableHandle(const TableDefinition& definition, QString alias = {}) : definition_(&definition), alias_(std::move(alias)) {}

  QString entityName() const { return QString::fromLatin1(definition_->name); }
  QString aliasedName() const { return alias_.isEmpty() ? entityName() : alias_; }
  std::vector<ColumnInfo> columns() const;
  const QStringList& primaryKey() const { return definition_->primaryKey; }
  const std::vector<QStringList>& uniqueKeys() const { return definition_->uniqueKeys; }
  const TableDefinition& tableDefinition() const { return *definition_; }
  QString createStatement() const { return createTableStatement(*definition_); }

 protected:
  const TableDefinition* definition_;
  QString alias_;
};

// Statement helpers. Names come from the table definitions, values are
// always bound.
void bindValue(SQLite::Statement& statement, int index, const Value& value);
void bindAll(SQLite::Statement& statement, const ValueList& values, int firstIndex = 1);
ValueMap readRow(SQLite::Statement& statement);
// "(?, ?)" with one placeholder per value; the values are appended to params.
QString inList(const QStringList& values, ValueList& params);

QString insertStatement(const TableHandle& table, const ValueMap& columns);
// An insert that updates every written column when the primary key exists.
QString upsertStatement(const TableHandle& table, const ValueMap& columns);
// "UPDATE t SET a = ?, b = ? WHERE <where>"; the where text holds only
// placeholders for the values that follow the columns.
QString updateStatement(const TableHandle& table, const ValueMap& columns, const QString& where);

}  // namespace kw::db

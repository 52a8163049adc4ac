#pragma once
// Field reads of the step records' JSON. Texts are lenient; numbers, lists
// and maps must have their kind when present (null counts as absent), else
// the read throws kw::Error naming the field, so a mistyped worker message
// fails loudly instead of turning into zeros.
#include "foundation/value.h"
#include <QString>

namespace kw::runtime::record_json {

QString readText(const Value& object, const QString& key);
qint64 readInt(const Value& object, const QString& key, qint64 fallback);
double readReal(const Value& object, const QString& key);
// True only for the truth value true.
bool readStrictBool(const Value& object, const QString& key);
// The elements that are maps; an empty list when absent.
ValueList readObjectList(const Value& object, const QString& key);
// A new empty map when absent.
Value readMap(const Value& object, const QString& key);
// The same reading of a member's value itself; `key` names it in the error.
Value mapOf(const Value& value, const QString& key);

}  // namespace kw::runtime::record_json

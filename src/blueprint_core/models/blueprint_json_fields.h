#pragma once

// Lenient field reading shared by every blueprint record's fromJson: an
// absent or null member takes its default, a text member takes the text form
// of any value, and a member of the wrong container or number kind fails the
// whole read with kw::Error.

#include "foundation/value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kw::bpjson {

// The text form of any value (kw::textForm).
inline QString textOf(const Value& value) { return textForm(value); }

// The text form of object[key]; missing or null gives the fallback.
QString readText(const Value& object, const QString& key, const QString& fallback = {});

// object[key] when it is a list; missing or null gives nullptr; any other
// kind throws. `where` names the record in the error.
const ValueList* readList(const Value& object, const QString& key, const char* where);

// A deep copy of object[key] when it is a map; missing or null gives an
// empty map; any other kind throws.
Value readMapCopy(const Value& object, const QString& key, const char* where);

// object[key] as a real (integers read too); missing or null gives nullopt;
// any other kind throws.
std::optional<double> readReal(const Value& object, const QString& key, const char* where);

// object[key] truncated toward zero; missing or null gives nullopt; a
// non-number or a non-finite real throws. Out-of-range reals saturate.
std::optional<qint64> readTruncatedInt(const Value& object, const QString& key, const char* where);

// A member's value when it is a number of either kind, unchanged; null
// stays null; any other kind throws, naming `key`.
Value numberOf(const Value& value, const QString& key, const char* where);

// The text form of every element of the list object[key]; missing or null
// gives an empty list; a non-list throws.
QStringList readTextList(const Value& object, const QString& key, const char* where);

// A list of texts as a JSON array.
Value textListValue(const QStringList& texts);

// Throws the type error that every reader reports.
[[noreturn]] void throwTypeError(const char* where, const QString& key, const char* wanted);

}  // namespace kw::bpjson

#pragma once

// Readers and id mapping shared by the compiled plan and the runtime bundle.

#include "foundation/value.h"

#include <QString>

#include <functional>

namespace kw::bpjson {

// An object whose values are lists of ids, as a map of text lists; a null
// value gives an empty list; a non-object member or a non-list value throws.
Value readSubscriptions(const Value& object, const QString& key, const char* where);
// The same reading of a member's value itself; `key` names it in the error.
Value subscriptionsOf(const Value& value, const QString& key, const char* where);

// An object whose values are objects, deep-copied; a null value gives an
// empty map; a non-object member or value throws.
Value readRuleMaps(const Value& object, const QString& key, const char* where);
Value ruleMapsOf(const Value& value, const QString& key, const char* where);

// A new map with every key and every list element passed through mapId.
Value mapNodeListMap(const Value& map, const std::function<QString(const QString&)>& mapId);

}  // namespace kw::bpjson

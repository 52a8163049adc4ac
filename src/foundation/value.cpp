/*
 * Implements a variant value whose lists, maps and series sit behind shared pointers, with the
 * paths that read, write, copy, compare and print them. Copying a Value shares its container; the
 * mutable accessors note a write to a shared container and, where copy-on-write is compiled in,
 * copy it first. A real series may also carry a stamp in its storage: a lineage number and a count
 * of elements dropped from the front. Write access ends that history, while slideSeries carries it
 * on, so the holder of an older stamp can work out how far a window has moved.
 */
#include "foundation/value.h"

#include "foundation/json_writer.h"
#include "foundation/kept_map.h"
#include "foundation/number_format.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

namespace kw {
namespace {

const QString kSecretText = QStringLiteral("***");

// Reals compare by IEEE equality (0.0 == -0.0), except that NaN equals NaN:
// equality must be reflexive, or a value would differ from its own copy and
// every "has it changed" check on it would fire forever.
bool sameReal(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

#if defined(KW_VALUE_COPY_ON_WRITE) && KW_VALUE_COPY_ON_WRITE
constexpr bool kCopyOnWrite = true;
#else
// In this mode a write through one Value reaches every Value that shares the container;
// independence has to be asked for with shallowCopy or deepCopy, which then do real copying.
constexpr bool kCopyOnWrite = false;
#endif

std::atomic<std::uint64_t> containerCopyCount{0};

template <typename T>
std::shared_ptr<T> copyOf(const std::shared_ptr<T>& p) {
  // Relaxed is enough: the number is only a tally, and no other memory is read on the strength of
  // it.
  containerCopyCount.fetch_add(1, std::memory_order_relaxed);
  return std::make_shared<T>(p ? *p : T{});
}

bool aliasCheckOn() {
  // The variable is read once, at the first check, so changing it later has no effect. Unset,
  // empty or starting with '0' means off; "1" or "yes" means on.
  static const bool on = [] {
    const char* flag = std::getenv("KW_VALUE_ALIAS_CHECK");
    return flag != nullptr && flag[0] != '\0' && flag[0] != '0';
  }();
  return on;
}

template <typename T, typename Data>
void noteAccess(const Data& data, const char* file, int line) {
  if (!aliasCheckOn()) return;
  const auto* p = std::get_if<std::shared_ptr<T>>(&data);
  detail::noteWriteAccess(p && *p && p->use_count() > 1, file, line);
}

// The series stamp section at the end of this file.
void endLineage(const std::shared_ptr<RealSeries>& series);

[[noreturn]] void wrongKind(const char* wanted) {
  throw std::logic_error(std::string("kw::Value is not a ") + wanted);
}

// The mutable accessors: null becomes an empty container first. Under
// copy-on-write a container that another Value shares is copied first, one
// level only: its members stay shared until a write walks into them. The use
// count is exact for the one asking: only a holder can raise it.
template <typename T, typename Data>
T& mutableContainer(Data& data, const char* name) {
  if (std::holds_alternative<std::monostate>(data)) data = std::make_shared<T>();
  auto* p = std::get_if<std::shared_ptr<T>>(&data);
  if (!p) wrongKind(name);
  if (!*p) {
    *p = std::make_shared<T>();
  } else if constexpr (kCopyOnWrite) {
    if (p->use_count() > 1) {
      *p = copyOf(*p);
    } else {
      // The count is read relaxed: a holder that let go on another thread
      // (a step handed to a worker) must have finished its reads before
      // this write starts.
      std::atomic_thread_fence(std::memory_order_acquire);
    }
  }
  return **p;
}

// The readers on a temporary (value("k").asList()): a missing member reads
// as an empty container; a container that would die with the temporary
// throws instead of dangling.
template <typename T, typename Data>
const T& containerOfTemporary(const Data& data, const char* lonely) {
  static const T empty;
  if (std::holds_alternative<std::monostate>(data)) return empty;
  const auto* p = std::get_if<std::shared_ptr<T>>(&data);
  // The temporary itself accounts for one use, so a count of 2 means that some other holder keeps
  // the container alive after the temporary is gone. The returned reference is good only as long
  // as that holder keeps it. A value of another kind ends in the same exception.
  if (!p || !*p || p->use_count() < 2) throw std::logic_error(lonely);
  return **p;
}

}  // namespace

namespace detail {

std::uint64_t containerCopies() { return containerCopyCount.load(std::memory_order_relaxed); }

bool copiesOnWrite() { return kCopyOnWrite; }

void noteWriteAccess(bool shared, const char* file, int line) {
  // The cheap tests come before the lock, so an ordinary write never waits for the mutex. The set
  // then lets each file and line print only once, however often that place writes.
  if (!shared || !aliasCheckOn()) return;
  static std::mutex mutex;
  static std::set<std::pair<std::string, int>> seen;
  const std::lock_guard lock(mutex);
  if (seen.emplace(file ? file : "?", line).second) {
    std::fprintf(stderr, "kw::Value write through a shared container: %s:%d\n", file ? file : "?", line);
  }
}

}  // namespace detail

// Accepts only an integer in canonical decimal form that does not fit qint64. A leading zero, a
// plus sign, a bare "-" or an empty text gives nullopt.
std::optional<BigInteger> BigInteger::fromDecimal(std::string_view text) {
  const std::string_view digits = text.substr(!text.empty() && text.front() == '-' ? 1 : 0);
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  // One that fits is an ordinary integer: a number has one kind only.
  qint64 fits = 0;
  // from_chars reads the whole text, sign included, and only an out-of-range result goes on:
  // 9223372036854775807 still fits and is refused, 9223372036854775808 is taken. The digits were
  // checked above, so a result out of range can only mean size.
  if (std::from_chars(text.data(), text.data() + text.size(), fits).ec != std::errc::result_out_of_range) {
    return std::nullopt;
  }
  return BigInteger(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

double BigInteger::toDouble() const {
  return num::parseDecimalAscii({digits_.constData(), static_cast<size_t>(digits_.size())}).value_or(0.0);
}

// With a key given twice the later entry wins, as insert_or_assign overwrites the earlier one.
Value Value::object(std::initializer_list<std::pair<QString, Value>> entries) {
  ValueMap map;
  map.reserve(entries.size());
  for (const auto& [key, value] : entries) map.insert_or_assign(key, value);
  return Value(std::move(map));
}

double Value::otherToDouble(double fallback) const {
  if (const BigInteger* b = std::get_if<BigInteger>(&data_)) return b->toDouble();
  return fallback;
}

// A secret yields the mask and not the fallback, so a caller sees that something is set without
// seeing what. Numbers and other kinds are not converted; they give the fallback.
QString Value::toString(const QString& fallback) const {
  if (const QString* s = std::get_if<QString>(&data_)) return *s;
  if (isSecret()) return kSecretText;
  return fallback;
}

// This and the other empty statics let accessors that return a reference answer for a missing or
// differently typed value without dangling.
const QString& detail::emptyString() {
  static const QString empty;
  return empty;
}

const QByteArray& Value::bigIntegerDigits() const {
  static const QByteArray empty;
  const BigInteger* b = std::get_if<BigInteger>(&data_);
  return b ? b->digits() : empty;
}

// A plain string passes through unchanged, so callers need not ask which of the two kinds they
// hold. Any other kind gives a null string.
QString Value::revealSecret() const {
  if (const SecretText* s = std::get_if<SecretText>(&data_)) return s->reveal();
  if (const QString* s = std::get_if<QString>(&data_)) return *s;
  return {};
}

const ValueList& detail::emptyList() {
  static const ValueList empty;
  return empty;
}

ValueList& Value::mutableListOtherwise(const char* file, int line) {
  // Must come before mutableContainer: under copy-on-write that call leaves this Value alone with
  // a fresh copy, and the sharing would no longer show in the use count. The other mutable
  // accessors keep the same order.
  noteAccess<ValueList>(data_, file, line);
  return mutableContainer<ValueList>(data_, "list");
}

const ValueList& Value::asList() const&& {
  return containerOfTemporary<ValueList>(data_, "asList() on a temporary that alone holds its list");
}

const ValueMap& detail::emptyMap() {
  static const ValueMap empty;
  return empty;
}

ValueMap& Value::mutableMapOtherwise(const char* file, int line) {
  noteAccess<ValueMap>(data_, file, line);
  return mutableContainer<ValueMap>(data_, "map");
}

const ValueMap& Value::asMap() const&& {
  return containerOfTemporary<ValueMap>(data_, "asMap() on a temporary that alone holds its map");
}

// construct_at starts a new variant without ending an old one, so copyOther and moveOther are for
// storage whose previous contents are already gone; the assign forms need a live data_. A
// moved-from variant keeps its alternative but its shared pointer is empty, which is why container
// code here tests the pointer as well as the kind.
void Value::copyOther(const Value& other) { std::construct_at(&data_, other.data_); }
void Value::moveOther(Value&& other) noexcept { std::construct_at(&data_, std::move(other.data_)); }
void Value::copyAssignOther(const Value& other) { data_ = other.data_; }
void Value::moveAssignOther(Value&& other) noexcept { data_ = std::move(other.data_); }
void Value::destroyOther() noexcept { data_.~Data(); }  // also a valueless variant

const RealSeries& detail::emptyRealSeries() {
  static const RealSeries empty;
  return empty;
}

// The history ends when the reference is handed out, not when it is written through. A reference
// kept beyond a later seriesStamp could change elements without the stamp showing it, so fetch it
// anew for each round of writes.
RealSeries& Value::mutableRealSeries(const char* file, int line) & {
  // A series held by this Value alone, the kept series an indicator writes
  // at every step: nothing to note or copy, its history ends all the same.
  if (auto* p = std::get_if<std::shared_ptr<RealSeries>>(&data_); p && *p && p->use_count() == 1) [[likely]] {
    if constexpr (kCopyOnWrite) std::atomic_thread_fence(std::memory_order_acquire);  // as mutableContainer
    endLineage(*p);
    return **p;
  }
  noteAccess<RealSeries>(data_, file, line);
  RealSeries& series = mutableContainer<RealSeries>(data_, "real series");
  // Looked up again after mutableContainer, which may have put a copy into data_. The stamp to end
  // is that of the container about to be written; under copy-on-write the other holders' container
  // keeps its history.
  endLineage(std::get<std::shared_ptr<RealSeries>>(data_));
  return series;
}

const RealSeries& Value::asRealSeries() const&& {
  return containerOfTemporary<RealSeries>(data_, "asRealSeries() on a temporary that alone holds its real series");
}

const IntSeries& detail::emptyIntSeries() {
  static const IntSeries empty;
  return empty;
}

IntSeries& Value::mutableIntSeries(const char* file, int line) & {
  noteAccess<IntSeries>(data_, file, line);
  return mutableContainer<IntSeries>(data_, "integer series");
}

const IntSeries& Value::asIntSeries() const&& {
  return containerOfTemporary<IntSeries>(data_, "asIntSeries() on a temporary that alone holds its integer series");
}

std::shared_ptr<RunObject> Value::asObject() const {
  const auto* p = std::get_if<std::shared_ptr<RunObject>>(&data_);
  return p ? *p : nullptr;
}

namespace {

const Value& nullValue() {
  static const Value null;
  return null;
}

const ValueMap* mapOf(const std::shared_ptr<ValueMap>* p) { return p && *p ? p->get() : nullptr; }

}  // namespace

// The pointer leads into the map's own storage, so it is good only until the map is next changed
// or released. A null or a value that is no map counts as having no members and gives nullptr.
const Value* Value::find(const QString& key) const {
  const ValueMap* map = mapOf(std::get_if<std::shared_ptr<ValueMap>>(&data_));
  if (!map) return nullptr;
  auto it = map->find(key);
  return it == map->end() ? nullptr : &it->second;
}

// The lookup is handed the hash the Key carries instead of working it out from the text, so that
// hash must match the one the map uses for the same string.
const Value* Value::find(const Key& key) const {
  const ValueMap* map = mapOf(std::get_if<std::shared_ptr<ValueMap>>(&data_));
  if (!map) return nullptr;
  auto it = map->find(key.text(), key.hash());
  return it == map->end() ? nullptr : &it->second;
}

// A missing key and a member that holds null look the same here, since both read as null; find or
// contains tells them apart.
const Value& Value::get(const QString& key) const {
  const Value* found = find(key);
  return found ? *found : nullValue();
}

const Value& Value::get(const Key& key) const {
  const Value* found = find(key);
  return found ? *found : nullValue();
}

// Returns a copy of the member, which shares the member's container and so raises its use count.
// That is what lets asList() or asMap() be called on the result while the map still holds the
// member.
Value Value::value(const QString& key) const { return get(key); }

Value Value::value(const Key& key) const { return get(key); }

bool Value::contains(const QString& key) const { return find(key) != nullptr; }

bool Value::contains(const Key& key) const { return find(key) != nullptr; }

void Value::insert(const QString& key, Value v, const char* file, int line) {
  mutableMap(file, line).insert_or_assign(key, std::move(v));
}

// v is taken by value, so it is complete before the map is touched, even when the caller passes
// one of the map's own members. An existing entry is assigned in place; only a missing key is
// inserted.
void Value::insert(const Key& key, Value v, const char* file, int line) {
  ValueMap& map = mutableMap(file, line);
  auto it = map.find(key.text(), key.hash());
  if (it != map.end()) {
    it.value() = std::move(v);
  } else {
    map.insert(std::make_pair(key.text(), std::move(v)));
  }
}

// A missing key writes nothing, so it copies nothing either.
bool Value::remove(const QString& key, const char* file, int line) {
  // Also covers a value that is no map: it answers false, where mutableMap would turn a null into
  // a map or throw for another kind.
  if (!contains(key)) return false;
  return mutableMap(file, line).erase(key) > 0;
}

bool Value::remove(const Key& key, const char* file, int line) {
  if (!contains(key)) return false;
  return mutableMap(file, line).erase(key.text(), key.hash()) > 0;
}

// A missing key is added with a null Value, which the next mutable accessor called on it turns
// into the container wanted, so nested maps can be built by chaining. Do not keep the reference
// across a copy of the parent: the map is then shared, and a write through the old reference
// reaches the copy too.
Value& Value::member(const QString& key, const char* file, int line) {
  ValueMap& map = mutableMap(file, line);
  auto it = map.find(key);
  if (it == map.end()) it = map.insert(std::make_pair(key, Value())).first;
  return it.value();
}

Value& Value::member(const Key& key, const char* file, int line) {
  ValueMap& map = mutableMap(file, line);
  auto it = map.find(key.text(), key.hash());
  if (it == map.end()) it = map.insert(std::make_pair(key.text(), Value())).first;
  return it.value();
}

Value& Value::element(qsizetype index, const char* file, int line) {
  ValueList& list = mutableList(file, line);
  // The list never grows here: an index equal to the size throws, where at() answers null.
  // mutableList has already run, so a null Value is an empty list by the time the exception
  // leaves.
  if (index < 0 || index >= static_cast<qsizetype>(list.size())) throw std::out_of_range("kw::Value element");
  return list[static_cast<size_t>(index)];
}

Value Value::at(qsizetype index) const {
  const ValueList& list = asList();
  if (index < 0 || index >= static_cast<qsizetype>(list.size())) return {};
  return list[static_cast<size_t>(index)];
}

void Value::append(Value v, const char* file, int line) { mutableList(file, line).push_back(std::move(v)); }

void eraseListHead(ValueList& list, size_t count) { list.dropHead(count); }

// Under copy-on-write a plain copy is already independent at every level.
Value Value::shallowCopy() const {
  if constexpr (kCopyOnWrite) return *this;
  Value copy;
  switch (kind()) {
    // One level only: a list of lists gets an outer list of its own, while the inner lists stay
    // shared with the source. Run objects fall to the default and stay shared as well.
    case Kind::list: copy.data_ = copyOf(std::get<std::shared_ptr<ValueList>>(data_)); break;
    case Kind::map: copy.data_ = copyOf(std::get<std::shared_ptr<ValueMap>>(data_)); break;
    case Kind::realSeries: copy.data_ = copyOf(std::get<std::shared_ptr<RealSeries>>(data_)); break;
    case Kind::intSeries: copy.data_ = copyOf(std::get<std::shared_ptr<IntSeries>>(data_)); break;
    default: copy.data_ = data_; break;
  }
  return copy;
}

Value Value::deepCopy() const {
  if constexpr (kCopyOnWrite) return *this;
  switch (kind()) {
    case Kind::list: {
      // Counted by hand because the container is rebuilt member by member and not through copyOf.
      // Each level counts for itself: a list of two maps of numbers adds three.
      containerCopyCount.fetch_add(1, std::memory_order_relaxed);
      const ValueList& src = asList();
      ValueList list;
      list.reserve(src.size());
      for (const Value& v : src) list.push_back(v.deepCopy());
      return Value(std::move(list));
    }
    case Kind::map: {
      containerCopyCount.fetch_add(1, std::memory_order_relaxed);
      const ValueMap& src = asMap();
      ValueMap map;
      map.reserve(src.size());
      for (const auto& [key, v] : src) map.insert(std::make_pair(key, v.deepCopy()));
      return Value(std::move(map));
    }
    case Kind::realSeries:
    case Kind::intSeries: return shallowCopy();
    default: return *this;  // scalars, secrets and run objects (which stay shared)
  }
}

bool Value::sameRef(const Value& other) const {
  if (kind() != other.kind()) return false;
  // The container of the one kind both hold, compared straight: a step asks
  // this of its kept windows and maps many times a bar.
  const auto same = [&]<typename T>() {
    // The pointers from get_if are not tested, because the caller has already found both kinds
    // equal and the switch picks the T that belongs to that kind.
    return *std::get_if<std::shared_ptr<T>>(&data_) == *std::get_if<std::shared_ptr<T>>(&other.data_);
  };
  switch (kind()) {
    case Kind::list:
      return same.operator()<ValueList>();
    case Kind::map:
      return same.operator()<ValueMap>();
    case Kind::realSeries:
      return same.operator()<RealSeries>();
    case Kind::intSeries:
      return same.operator()<IntSeries>();
    case Kind::object:
      return same.operator()<RunObject>();
    // Scalars, strings and secrets have no container to share, so being the same means being
    // equal.
    default: return *this == other;
  }
}

bool operator==(const Value& a, const Value& b) {
  // Kinds are not converted for the comparison: integer 1 differs from real 1.0, and an empty list
  // differs from an empty real series.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::null: return true;
    case Value::Kind::boolean: return std::get<bool>(a.data_) == std::get<bool>(b.data_);
    case Value::Kind::integer: return std::get<qint64>(a.data_) == std::get<qint64>(b.data_);
    case Value::Kind::real: return sameReal(std::get<double>(a.data_), std::get<double>(b.data_));
    case Value::Kind::bigInteger: return std::get<BigInteger>(a.data_) == std::get<BigInteger>(b.data_);
    case Value::Kind::string: return std::get<QString>(a.data_) == std::get<QString>(b.data_);
    case Value::Kind::secret: return std::get<SecretText>(a.data_) == std::get<SecretText>(b.data_);
    case Value::Kind::object:
      return std::get<std::shared_ptr<RunObject>>(a.data_) == std::get<std::shared_ptr<RunObject>>(b.data_);
    case Value::Kind::list: {
      const ValueList& x = a.asList();
      const ValueList& y = b.asList();
      // Two Values sharing one list are equal without a walk through it. The shortcut agrees with
      // the long way only because equality is reflexive, NaN included.
      if (&x == &y) return true;
      return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
    }
    case Value::Kind::map: {
      const ValueMap& x = a.asMap();
      const ValueMap& y = b.asMap();
      if (&x == &y) return true;
      if (x.size() != y.size()) return false;
      auto yi = y.begin();
      for (auto xi = x.begin(); xi != x.end(); ++xi, ++yi) {
        // Both maps are walked in step, so order counts: the same entries met in a different
        // iteration order compare unequal.
        if (xi->first != yi->first || !(xi->second == yi->second)) return false;
      }
      return true;
    }
    case Value::Kind::realSeries: {
      const RealSeries& x = a.asRealSeries();
      const RealSeries& y = b.asRealSeries();
      // sameReal is passed explicitly, since plain == on the elements would make a series holding
      // a NaN differ from itself.
      return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), sameReal);
    }
    case Value::Kind::intSeries: return a.asIntSeries() == b.asIntSeries();
  }
  return false;
}

QString Value::debugString() const { return json::writeText(*this); }

// Several kinds share a name on purpose of the caller's view: a big integer is an "int" and both
// series are a "List", so the name cannot be used to tell the kinds apart. A run object names
// itself, unless its pointer is empty.
QString valueTypeName(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null: return QStringLiteral("Null");
    case Value::Kind::boolean: return QStringLiteral("bool");
    case Value::Kind::integer:
    case Value::Kind::bigInteger: return QStringLiteral("int");
    case Value::Kind::real: return QStringLiteral("double");
    case Value::Kind::string: return QStringLiteral("String");
    case Value::Kind::list:
    case Value::Kind::realSeries:
    case Value::Kind::intSeries: return QStringLiteral("List");
    case Value::Kind::map: return QStringLiteral("Map");
    case Value::Kind::object: return value.asObject() ? value.asObject()->typeName() : QStringLiteral("object");
    case Value::Kind::secret: return QStringLiteral("secret");
  }
  return QStringLiteral("unknown");
}

// Strings stand bare, with no quotes or escapes, at every depth, so a map from k to the list of
// "a" and 1 gives {k: [a, 1]}. The result is for reading and cannot be parsed back: the string "a,
// b" in a list looks like two items.
QString textForm(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
      return QStringLiteral("null");
    case Value::Kind::boolean:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Kind::integer:
      return num::formatInt(value.toInt());
    case Value::Kind::real:
      return num::formatDouble(value.toDouble());
    case Value::Kind::bigInteger:
      return QString::fromLatin1(value.bigIntegerDigits());
    case Value::Kind::string:
      return value.stringRef();
    case Value::Kind::list: {
      QString out = QStringLiteral("[");
      bool first = true;
      for (const Value& item : value.asList()) {
        if (!first) out += QStringLiteral(", ");
        first = false;
        out += textForm(item);
      }
      return out + u']';
    }
    case Value::Kind::map: {
      QString out = QStringLiteral("{");
      bool first = true;
      for (const auto& [key, item] : value.asMap()) {
        if (!first) out += QStringLiteral(", ");
        first = false;
        out += key + QStringLiteral(": ") + textForm(item);
      }
      return out + u'}';
    }
    case Value::Kind::realSeries:
    case Value::Kind::intSeries:
    case Value::Kind::object:
    case Value::Kind::secret:
      break;
  }
  // Series, run objects and secrets never come out of JSON; their diagnostic
  // form keeps secrets hidden.
  return value.debugString();
}

// ---- Series stamps ----------------------------------------------------------

struct detail::SeriesStampAccess {
  // The stamp a real series' storage carries; lineage 0 when it has none.
  static SeriesStamp& slot(RealSeries& series) { return series.stampSlot_.stamp; }
  static const std::shared_ptr<RealSeries>* of(const Value& value) {
    return std::get_if<std::shared_ptr<RealSeries>>(&value.data_);
  }
  static const Value::Data& data(const Value& value) { return value.data_; }
  static Value::Data& data(Value& value) { return value.data_; }
  // Gives the pointer itself, so that a caller can swap the container. A null Value becomes a real
  // series with an empty pointer, which the caller has to fill or test; any other kind throws.
  static std::shared_ptr<RealSeries>& writable(Value& value) {
    if (value.isNull()) value.data_ = std::shared_ptr<RealSeries>();
    auto* p = std::get_if<std::shared_ptr<RealSeries>>(&value.data_);
    if (!p) wrongKind("real series");
    return *p;
  }
};

namespace {

std::atomic<std::uint64_t> lineageCount{0};

// Counting from 1 leaves 0 free to mean "no stamp". The counter is shared by all threads, so two
// histories never get the same number by chance.
std::uint64_t newLineage() { return lineageCount.fetch_add(1, std::memory_order_relaxed) + 1; }

// The stamp of a stamped series, else null.
SeriesStamp* stampOf(const std::shared_ptr<RealSeries>& series) {
  if (!series) return nullptr;
  SeriesStamp& stamp = detail::SeriesStampAccess::slot(*series);
  return stamp.lineage != 0 ? &stamp : nullptr;
}

std::shared_ptr<RealSeries> stampedContainer(RealSeries items, const SeriesStamp& stamp) {
  auto out = std::make_shared<RealSeries>(std::move(items));
  detail::SeriesStampAccess::slot(*out) = stamp;
  return out;
}

// Called with the container about to be written: a write of any kind may
// change what the history held, so the history ends here.
void endLineage(const std::shared_ptr<RealSeries>& series) {
  // The drop count is kept, but the new lineage with parent 0 matches no stamp taken before, so
  // dropsSince answers nullopt for those. A series without a stamp stays without one.
  if (SeriesStamp* stamp = stampOf(series)) *stamp = SeriesStamp{newLineage(), stamp->dropped, 0, 0};
}

}  // namespace

// Tells how many elements left the front since `earlier` was taken, or nullopt when the old
// elements cannot be matched with the present ones. Positions count from the start of the history:
// earlier with 5 dropped and size 10 ends at 15; now 7 dropped and size 10 ends at 17, so the
// answer is 2.
std::optional<size_t> SeriesStamp::dropsSince(const SeriesStamp& earlier, size_t earlierSize, size_t size) const {
  if (lineage == 0 || earlier.lineage == 0) return std::nullopt;
  const std::uint64_t earlierEnd = earlier.dropped + earlierSize;
  // A copy that slid away from its parent still shares the parent's elements up to forkEnd. With
  // forkEnd 13, a parent stamp ending at 13 matches; one ending at 14 holds an element the fork
  // never received. Only the direct parent is known, so a stamp from two forks back gives nullopt.
  const bool sameHistory = lineage == earlier.lineage || (parent == earlier.lineage && earlierEnd <= forkEnd);
  if (!sameHistory || dropped < earlier.dropped || dropped > earlierEnd || dropped + size < earlierEnd)
    return std::nullopt;
  return static_cast<size_t>(dropped - earlier.dropped);
}

// The stamp does not include the length, so a caller that means to ask dropsSince later must keep
// the size beside it. Other kinds and unstamped series give lineage 0.
SeriesStamp seriesStamp(const Value& series) {
  const auto* p = detail::SeriesStampAccess::of(series);
  const SeriesStamp* stamp = p && *p ? stampOf(*p) : nullptr;
  return stamp ? *stamp : SeriesStamp{};
}

// Starts a history with no parent. `dropped` is the position of the first item, for a window whose
// earlier elements are already gone.
Value stampedSeries(RealSeries items, std::uint64_t dropped) {
  Value out;
  detail::SeriesStampAccess::writable(out) = stampedContainer(std::move(items), SeriesStamp{newLineage(), dropped, 0, 0});
  return out;
}

namespace {

// Whether `series` holds a container of type T that `alsoHolder`, another
// Value, holds too: series.sameRef(alsoHolder) for that kind, told in line,
// as the beside forms ask at every bar.
template <typename T>
bool coHolds(const Value& series, const Value& alsoHolder) {
  const auto* mine = std::get_if<std::shared_ptr<T>>(&detail::SeriesStampAccess::data(series));
  const auto* theirs = std::get_if<std::shared_ptr<T>>(&detail::SeriesStampAccess::data(alsoHolder));
  // The last test keeps a Value from being named as its own second holder; one holder would be
  // counted as two, and a stranger's share would then be written in place.
  return mine && *mine && theirs && *mine == *theirs && &series != &alsoHolder;
}

// slideSeries, the container moved on in place when `holders` Values hold
// it (the series and those a caller does not count).
void slideHeldSeries(Value& series, size_t drop, std::span<const double> appended, long holders) {
  std::shared_ptr<RealSeries>& p = detail::SeriesStampAccess::writable(series);
  const size_t size = p ? p->size() : 0;
  // Dropping more than there is empties the series, and the clamp keeps the size arithmetic below
  // from wrapping.
  drop = std::min(drop, size);
  SeriesStamp* stamp = p ? stampOf(p) : nullptr;
  // The count must match exactly: one holder more than the caller knows of would see its window
  // move. An unstamped series also takes the long way once, and comes out stamped, so its next
  // slide can be done in place.
  if (stamp && p.use_count() == holders) {
    // As Value::soleContainer: a holder that let go on another thread
    // finished its reads before this write starts.
    std::atomic_thread_fence(std::memory_order_acquire);
    // `appended` is read only after the head is gone, so it must not point into this series.
    p->dropHead(drop);
    // A window moved on by one bar gains one element: pushed in line, where
    // the range form goes out of line.
    if (appended.size() == 1)
      p->push_back(appended.front());
    else
      p->insert(p->end(), appended.begin(), appended.end());
    // The lineage stays, so older stamps remain comparable: a window of 10 with 7 dropped that
    // loses one and gains one now has 8 dropped, and dropsSince answers 1.
    stamp->dropped += drop;
    return;
  }
  RealSeries items;
  items.reserve(size - drop + appended.size());
  if (p) items.assign(p->begin() + static_cast<std::ptrdiff_t>(drop), p->end());
  items.insert(items.end(), appended.begin(), appended.end());
  // Only a container that others still hold counts as a copy; rebuilding an unstamped one held
  // alone does not.
  if (p && p.use_count() > 1) containerCopyCount.fetch_add(1, std::memory_order_relaxed);
  // The new history records where it left the old one. Sliding by 1 from 3 dropped and size 10
  // gives 4 dropped and forkEnd 13, the end of what parent and fork have in common.
  const SeriesStamp next = stamp ? SeriesStamp{newLineage(), stamp->dropped + drop, stamp->lineage,
                                               stamp->dropped + size}
                                 : SeriesStamp{newLineage(), 0, 0, 0};
  // Only this Value moves to the new container; the other holders keep the old one with its
  // elements and stamp unchanged.
  p = stampedContainer(std::move(items), next);
}

}  // namespace

void slideSeries(Value& series, size_t drop, std::span<const double> appended) {
  slideHeldSeries(series, drop, appended, 1);
}

// Unlike asObject, this takes no share in the object, so the pointer is good only while some
// holder keeps it alive.
const RunObject* borrowedObject(const Value& value) {
  const auto* p = std::get_if<std::shared_ptr<RunObject>>(&detail::SeriesStampAccess::data(value));
  return p ? p->get() : nullptr;
}

IntSeries& mutableIntSeriesBeside(Value& series, const Value& alsoHolder) {
  auto* p = std::get_if<std::shared_ptr<IntSeries>>(&detail::SeriesStampAccess::data(series));
  // With exactly the two named holders the write goes in place, and alsoHolder sees it too. Any
  // further holder leads to the ordinary accessor. p is read only after coHolds has shown that it
  // is set.
  if (coHolds<IntSeries>(series, alsoHolder) && p->use_count() == 2) {
    std::atomic_thread_fence(std::memory_order_acquire);  // as Value::soleContainer
    return **p;
  }
  return series.mutableIntSeries();
}

// Looks at the top level only: a list held alone may still have members that share their
// containers. An empty pointer has a use count of 0 and passes as well.
bool holdsAlone(const Value& value) {
  return std::visit(
      [](const auto& held) {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, std::shared_ptr<ValueList>> || std::is_same_v<T, std::shared_ptr<ValueMap>> ||
                      std::is_same_v<T, std::shared_ptr<RealSeries>> || std::is_same_v<T, std::shared_ptr<IntSeries>> ||
                      std::is_same_v<T, std::shared_ptr<RunObject>>)
          return held.use_count() <= 1;
        return true;
      },
      detail::SeriesStampAccess::data(value));
}

// When alsoHolder shares the container, it counts as a known holder and its view slides along with
// the series. If it does not, this is the plain slideSeries.
void slideSeries(Value& series, size_t drop, std::span<const double> appended, const Value& alsoHolder) {
  slideHeldSeries(series, drop, appended, coHolds<RealSeries>(series, alsoHolder) ? 2 : 1);
}

}  // namespace kw

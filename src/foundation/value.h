#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <tsl/ordered_map.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kw {

class Value;

// Qt's unseeded qHash is SipHash, which costs more than the rest of a
// look-up on the short keys of payloads and runtime state. This one mixes
// eight bytes at a time and once more at the end; only bucket placement
// depends on it (maps keep insertion order).
struct QStringHasher {
  size_t operator()(const QString& s) const noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.constData());
    size_t n = static_cast<size_t>(s.size()) * sizeof(QChar);
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
    for (; n >= 8; n -= 8, bytes += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes, 8);
      h = (h ^ word) * 0xbf58476d1ce4e5b9ull;
      h ^= h >> 31;
    }
    if (n > 0) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes, n);
      h = (h ^ word) * 0xbf58476d1ce4e5b9ull;
    }
    h ^= h >> 32;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 29;
    return static_cast<size_t>(h);
  }
};

// A map key spelled once in the code (a state key, a row field): its text
// and its hash, made together, so a look-up through it hashes nothing again.
// Keep them as `inline const Key` or build them once per plan; a Key made
// per call saves nothing.
class Key {
 public:
  explicit Key(QString text) : text_(std::move(text)), hash_(QStringHasher{}(text_)) {}
  explicit Key(const char* utf8) : Key(QString::fromUtf8(utf8)) {}
  explicit Key(const char16_t* utf16) : Key(QString::fromUtf16(utf16)) {}
  const QString& text() const { return text_; }
  size_t hash() const { return hash_; }
  operator const QString&() const { return text_; }
  bool operator==(const Key& other) const { return hash_ == other.hash_ && text_ == other.text_; }

 private:
  QString text_;
  size_t hash_;
};

namespace detail {
// Containers copied by shallowCopy(), deepCopy() and a write that had to
// copy a shared container first: tests count them to show that copying a
// row or a state shares its containers until one is written.
std::uint64_t containerCopies();
// With KW_VALUE_ALIAS_CHECK=1 in the environment, every write through a
// container that another Value shares is reported once per call site on
// standard error: the places that rely on a write being seen through a copy.
void noteWriteAccess(bool shared, const char* file, int line);
}  // namespace detail

using ValueList = std::vector<Value>;
// Entries live in one vector (the library's default is a deque, whose
// fixed-size blocks cost several allocations for every small map).
using ValueMap = tsl::ordered_map<QString, Value, QStringHasher, std::equal_to<QString>,
                                  std::allocator<std::pair<QString, Value>>, std::vector<std::pair<QString, Value>>>;
using RealSeries = std::vector<double>;
using IntSeries = std::vector<qint64>;

// An object that lives only inside one run (a chart scene builder, a socket
// handle). It is shared by reference and never written out.
class RunObject {
 public:
  virtual ~RunObject() = default;
  virtual QString typeName() const { return QStringLiteral("object"); }
};

// A credential held in memory. It prints and writes as "***"; code that signs
// a request asks for the plain text with reveal().
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(QString plain) : plain_(std::move(plain)) {}
  const QString& reveal() const { return plain_; }
  bool isEmpty() const { return plain_.isEmpty(); }
  bool operator==(const SecretText& other) const { return plain_ == other.plain_; }

 private:
  QString plain_;
};

// An integer beyond the 64-bit range, as JSON text may hold one. Its digits
// are kept so that it writes, and signs, as it was read; wherever numbers are
// used it reads as its nearest double.
class BigInteger {
 public:
  // Only for "-"? digits, without a leading zero, outside the 64-bit range.
  static std::optional<BigInteger> fromDecimal(std::string_view text);
  const QByteArray& digits() const { return digits_; }  // with its sign
  double toDouble() const;                               // +-Infinity beyond the double range
  bool operator==(const BigInteger& other) const = default;

 private:
  explicit BigInteger(QByteArray digits) : digits_(std::move(digits)) {}
  QByteArray digits_;
};

// The one dynamic value of the system: payloads, documents, runtime state.
// Integers and reals stay distinct (5 and 5.0 differ in output and equality).
// Lists, maps and series are shared references: copying a Value shares the
// container; shallowCopy() and deepCopy() copy on purpose.
class Value {
 public:
  enum class Kind { null, boolean, integer, real, string, list, map, realSeries, intSeries, object, secret, bigInteger };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(int i) : data_(static_cast<qint64>(i)) {}
  Value(unsigned int i) : data_(static_cast<qint64>(i)) {}
  Value(long i) : data_(static_cast<qint64>(i)) {}
  Value(long long i) : data_(static_cast<qint64>(i)) {}
  Value(double d) : data_(d) {}
  Value(const QString& s) : data_(s) {}
  Value(QString&& s) : data_(std::move(s)) {}
  Value(const char* utf8) : data_(QString::fromUtf8(utf8)) {}
  Value(const char16_t* utf16) : data_(QString::fromUtf16(utf16)) {}
  Value(ValueList list) : data_(std::make_shared<ValueList>(std::move(list))) {}
  Value(ValueMap map) : data_(std::make_shared<ValueMap>(std::move(map))) {}
  Value(RealSeries series) : data_(std::make_shared<RealSeries>(std::move(series))) {}
  Value(IntSeries series) : data_(std::make_shared<IntSeries>(std::move(series))) {}
  Value(SecretText secret) : data_(std::move(secret)) {}
  Value(std::shared_ptr<RunObject> object) : data_(std::move(object)) {}
  Value(BigInteger integer) : data_(std::move(integer)) {}

  // Builders: an empty list or map, a map from key/value pairs, a secret.
  static Value list() { return Value(ValueList{}); }
  static Value map() { return Value(ValueMap{}); }
  static Value object(std::initializer_list<std::pair<QString, Value>> entries);
  static Value secret(QString plain) { return Value(SecretText(std::move(plain))); }

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool isNull() const { return kind() == Kind::null; }
  bool isBool() const { return kind() == Kind::boolean; }
  bool isInt() const { return kind() == Kind::integer; }
  // Also true for a big integer: code that reads numbers takes it as the real
  // it would be without its digits. Its kind, equality and text forms keep
  // it an integer.
  bool isReal() const { return kind() == Kind::real || kind() == Kind::bigInteger; }
  bool isBigInteger() const { return kind() == Kind::bigInteger; }
  bool isNumber() const { return isInt() || isReal(); }
  bool isString() const { return kind() == Kind::string; }
  bool isList() const { return kind() == Kind::list; }
  bool isMap() const { return kind() == Kind::map; }
  bool isRealSeries() const { return kind() == Kind::realSeries; }
  bool isIntSeries() const { return kind() == Kind::intSeries; }
  bool isObject() const { return kind() == Kind::object; }
  bool isSecret() const { return kind() == Kind::secret; }

  // Typed reads. A value of another kind gives the fallback; toDouble() also
  // reads integers, toInt() does not truncate reals (it gives the fallback).
  bool toBool(bool fallback = false) const;
  qint64 toInt(qint64 fallback = 0) const;
  double toDouble(double fallback = 0.0) const;
  QString toString(const QString& fallback = {}) const;  // strings only; a secret gives "***"
  const QString& stringRef() const;                       // empty for non-strings
  const QByteArray& bigIntegerDigits() const;             // empty for other kinds
  QString revealSecret() const;                           // plain text of a secret or a string

  // Containers. The const accessors give an empty container for other kinds;
  // the mutable ones turn a null value into an empty container first and
  // throw std::logic_error for any other kind.
  //
  // On a temporary (value("k").asList()), a null value gives an empty
  // container that nobody keeps, and a container that would die with the
  // temporary throws std::logic_error instead of dangling; a container that
  // someone else shares is returned as usual.
  //
  // Writers use the mutable*() forms and member()/element(): they name the
  // value they write into, so a write reaches exactly the container of that
  // value and the path walked to it.
  const ValueList& asList() const&;
  ValueList& asList(const char* file = __builtin_FILE(), int line = __builtin_LINE()) &;
  ValueList& asList(const char* file = __builtin_FILE(), int line = __builtin_LINE()) &&;
  const ValueMap& asMap() const&;
  ValueMap& asMap(const char* file = __builtin_FILE(), int line = __builtin_LINE()) &;
  ValueMap& asMap(const char* file = __builtin_FILE(), int line = __builtin_LINE()) &&;
  const RealSeries& asRealSeries() const&;
  RealSeries& asRealSeries(const char* file = __builtin_FILE(), int line = __builtin_LINE()) &;
  RealSeries& asRealSeries(const char* file = __builtin_FILE(), int line = __builtin_LINE()) &&;
  const IntSeries& asIntSeries() const&;
  IntSeries& asIntSeries(const char* file = __builtin_FILE(), int line = __builtin_LINE()) &;
  IntSeries& asIntSeries(const char* file = __builtin_FILE(), int line = __builtin_LINE()) &&;

  ValueList& mutableList(const char* file = __builtin_FILE(), int line = __builtin_LINE()) &;
  ValueMap& mutableMap(const char* file = __builtin_FILE(), int line = __builtin_LINE()) &;
  RealSeries& mutableRealSeries(const char* file = __builtin_FILE(), int line = __builtin_LINE()) &;
  IntSeries& mutableIntSeries(const char* file = __builtin_FILE(), int line = __builtin_LINE()) &;
  ValueList& mutableList() && = delete;
  ValueMap& mutableMap() && = delete;
  RealSeries& mutableRealSeries() && = delete;
  IntSeries& mutableIntSeries() && = delete;

  // The slot of a map member (a null value becomes a map, a missing key is
  // added as null) and of a list element (out of range throws
  // std::out_of_range), to write into in place:
  //   state.member(kScene).member(kLayers).mutableList().push_back(layer);
  Value& member(const QString& key, const char* file = __builtin_FILE(), int line = __builtin_LINE());
  Value& member(const Key& key, const char* file = __builtin_FILE(), int line = __builtin_LINE());
  Value& element(qsizetype index, const char* file = __builtin_FILE(), int line = __builtin_LINE());
  std::shared_ptr<RunObject> asObject() const;

  // Map access: a missing key (or a non-map) reads as null. get() and
  // find() read in place, without copying the member.
  Value value(const QString& key) const;
  Value value(const Key& key) const;
  Value operator[](const QString& key) const { return value(key); }
  const Value& get(const QString& key) const;
  const Value& get(const Key& key) const;
  const Value* find(const QString& key) const;  // nullptr when missing
  const Value* find(const Key& key) const;
  bool contains(const QString& key) const;
  bool contains(const Key& key) const;
  // Appends new keys, replaces in place.
  void insert(const QString& key, Value v, const char* file = __builtin_FILE(), int line = __builtin_LINE());
  void insert(const Key& key, Value v, const char* file = __builtin_FILE(), int line = __builtin_LINE());
  bool remove(const QString& key, const char* file = __builtin_FILE(), int line = __builtin_LINE());
  bool remove(const Key& key, const char* file = __builtin_FILE(), int line = __builtin_LINE());

  // List access: out of range reads as null.
  Value at(qsizetype index) const;
  void append(Value v, const char* file = __builtin_FILE(), int line = __builtin_LINE());

  // Elements of a list, map or series; 0 for scalars (strings included).
  qsizetype size() const;

  // Shares nothing at the top level / at any level.
  Value shallowCopy() const;
  Value deepCopy() const;

  // True when both share the same container (or are equal scalars).
  bool sameRef(const Value& other) const;

  // Deep equality: kinds must match (5 != 5.0), maps compare in key order.
  // Reals compare as numbers (0.0 == -0.0) except that NaN equals NaN, so
  // that every value equals its own copy. Run objects compare by identity.
  friend bool operator==(const Value& a, const Value& b);
  friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

  // Text form for diagnostics: compact JSON with secrets as "***".
  QString debugString() const;

 private:
  std::variant<std::monostate, bool, qint64, double, QString, std::shared_ptr<ValueList>,
               std::shared_ptr<ValueMap>, std::shared_ptr<RealSeries>, std::shared_ptr<IntSeries>,
               std::shared_ptr<RunObject>, SecretText, BigInteger>
      data_;
};

// The text form the system shows for a value: "null", "true", 5, 5.0,
// strings as they are, lists as "[a, b]" and maps as "{k: v}"; series, run
// objects and secrets in their diagnostic form (secrets as "***").
QString textForm(const Value& value);

// Drops the first `count` values of the list (all when it holds fewer) by
// moving the rest down as bytes. Every alternative a Value holds (numbers,
// Qt's implicitly shared texts and byte arrays, standard shared pointers)
// is trivially relocatable, so the values stay intact; moving them one by
// one dispatches on the variant for each, which is most of what dropping
// the oldest point of a long capped list costs.
void eraseListHead(ValueList& list, size_t count);

}  // namespace kw

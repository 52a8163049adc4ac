#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <tsl/ordered_map.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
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

// Map key equality. A key made once (a Key, a key spelled by one constant)
// is inserted and looked up with the very same text, so most compares end
// at the pointers; the look-up has matched the hashes before it asks.
struct QStringEqual {
  bool operator()(const QString& a, const QString& b) const noexcept {
    const qsizetype n = a.size();
    if (n != b.size()) return false;
    const QChar* x = a.constData();
    const QChar* y = b.constData();
    return x == y || std::memcmp(x, y, static_cast<size_t>(n) * sizeof(QChar)) == 0;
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
  bool operator==(const Key& other) const { return hash_ == other.hash_ && QStringEqual{}(text_, other.text_); }

 private:
  QString text_;
  size_t hash_;
};

namespace detail {
// Containers copied by shallowCopy(), deepCopy() and a write that had to
// copy a shared container first: tests count them to show that copying a
// row or a state shares its containers until one is written.
std::uint64_t containerCopies();
// True when built with KW_VALUE_COPY_ON_WRITE (see Value).
bool copiesOnWrite();
// With KW_VALUE_ALIAS_CHECK=1 in the environment, every write through a
// container that another Value shares is reported once per call site on
// standard error: the places that rely on a write being seen through a copy.
void noteWriteAccess(bool shared, const char* file, int line);
struct SeriesStampAccess;  // the series stamp section below
}  // namespace detail

// Where a series stands in its history (the series stamp section below).
struct SeriesStamp {
  std::uint64_t lineage = 0;  // 0: no stamp
  std::uint64_t dropped = 0;  // where the series starts in its history
  std::uint64_t parent = 0;   // the lineage it forked from, 0 when none
  std::uint64_t forkEnd = 0;  // where the parent's history ended at the fork

  // How many head elements a series of `size` elements with this stamp has
  // dropped since `earlier` was seen with `earlierSize` elements, when it
  // is exactly earlier's elements from that many on followed by new ones;
  // nullopt when the stamps do not say so.
  std::optional<size_t> dropsSince(const SeriesStamp& earlier, size_t earlierSize, size_t size) const;
};

namespace detail {
// A real series' own stamp rides in its storage, so reading it is a load;
// other element types carry nothing. A copy or a move makes storage without
// one, as a container made anew has none.
struct SeriesStampSlot {
  SeriesStamp stamp;
};
struct NoStampSlot {};
template <typename T>
using StampSlotFor = std::conditional_t<std::is_same_v<T, double>, SeriesStampSlot, NoStampSlot>;
}  // namespace detail

// The storage of a list or series value: the std::vector surface the tree
// uses, plus a head offset. Capped lists (plot points, event queues) and
// sliding windows drop their oldest entries every step; dropHead() (and an
// erase that starts at begin()) destroys them and moves the offset, and the
// live entries are moved down only once the dropped slots outnumber them, so
// a drop costs amortised O(dropped) instead of moving the whole rest.
// Iterators are the vector's and the live entries stay contiguous (data(),
// std::span); an iterator or reference stays valid as a std::vector's would,
// except that a drop may move the rest.
template <typename T>
class HeadOffsetVector {
 public:
  using Storage = std::vector<T>;
  using value_type = T;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = typename Storage::iterator;
  using const_iterator = typename Storage::const_iterator;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  HeadOffsetVector() = default;
  HeadOffsetVector(std::initializer_list<T> items) : items_(items) {}
  explicit HeadOffsetVector(size_t count) : items_(count) {}
  HeadOffsetVector(size_t count, const T& item) : items_(count, item) {}
  template <std::input_iterator It>
  HeadOffsetVector(It first, It last) : items_(first, last) {}
  // A std::vector converts both ways, so APIs that hand out one keep working.
  HeadOffsetVector(Storage items) : items_(std::move(items)) {}
  HeadOffsetVector(const HeadOffsetVector& other) : items_(other.begin(), other.end()) {}
  HeadOffsetVector(HeadOffsetVector&& other) noexcept
      : items_(std::move(other.items_)), head_(std::exchange(other.head_, 0)) {
    other.items_.clear();
  }
  ~HeadOffsetVector() = default;
  HeadOffsetVector& operator=(const HeadOffsetVector& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  HeadOffsetVector& operator=(HeadOffsetVector&& other) noexcept {
    if (this != &other) {
      items_ = std::move(other.items_);
      head_ = std::exchange(other.head_, 0);
      other.items_.clear();
    }
    return *this;
  }
  HeadOffsetVector& operator=(std::initializer_list<T> items) {
    items_ = items;
    head_ = 0;
    return *this;
  }
  // A series never turns into a vector unasked: read it as a span instead.
  explicit(std::is_arithmetic_v<T>) operator Storage() const& { return Storage(begin(), end()); }
  operator Storage() && {
    compact();
    return std::exchange(items_, Storage{});
  }

  iterator begin() { return items_.begin() + offset(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin() + offset(); }
  const_iterator end() const { return items_.end(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  const_reverse_iterator crbegin() const { return rbegin(); }
  const_reverse_iterator crend() const { return rend(); }

  size_t size() const { return items_.size() - head_; }
  bool empty() const { return items_.size() == head_; }
  size_t capacity() const { return items_.capacity() - head_; }
  size_t max_size() const { return items_.max_size(); }
  T& operator[](size_t i) { return items_[head_ + i]; }
  const T& operator[](size_t i) const { return items_[head_ + i]; }
  T& at(size_t i) { return items_.at(checked(i)); }
  const T& at(size_t i) const { return items_.at(checked(i)); }
  T& front() { return items_[head_]; }
  const T& front() const { return items_[head_]; }
  T& back() { return items_.back(); }
  const T& back() const { return items_.back(); }
  T* data() { return items_.data() + head_; }
  const T* data() const { return items_.data() + head_; }

  void push_back(const T& item) { items_.push_back(item); }
  void push_back(T&& item) { items_.push_back(std::move(item)); }
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    return items_.emplace_back(std::forward<Args>(args)...);
  }
  void pop_back() {
    items_.pop_back();
    if (items_.size() == head_) clear();
  }
  iterator insert(const_iterator pos, const T& item) { return items_.insert(pos, item); }
  iterator insert(const_iterator pos, T&& item) { return items_.insert(pos, std::move(item)); }
  iterator insert(const_iterator pos, size_t count, const T& item) { return items_.insert(pos, count, item); }
  template <std::input_iterator It>
  iterator insert(const_iterator pos, It first, It last) {
    return items_.insert(pos, first, last);
  }
  iterator insert(const_iterator pos, std::initializer_list<T> items) { return items_.insert(pos, items); }
  template <typename... Args>
  iterator emplace(const_iterator pos, Args&&... args) {
    return items_.emplace(pos, std::forward<Args>(args)...);
  }
  iterator erase(const_iterator pos) {
    if (pos != cbegin()) return items_.erase(pos);
    dropHead(1);
    return begin();
  }
  iterator erase(const_iterator first, const_iterator last) {
    if (first != cbegin() || first == last) return items_.erase(first, last);
    dropHead(static_cast<size_t>(last - first));
    return begin();
  }
  void reserve(size_t count) { items_.reserve(head_ + count); }
  void resize(size_t count) { items_.resize(head_ + count); }
  void resize(size_t count, const T& item) { items_.resize(head_ + count, item); }
  void clear() {
    items_.clear();
    head_ = 0;
  }
  void shrink_to_fit() {
    compact();
    items_.shrink_to_fit();
  }
  void swap(HeadOffsetVector& other) noexcept {
    items_.swap(other.items_);
    std::swap(head_, other.head_);
  }
  template <std::input_iterator It>
  void assign(It first, It last) {
    if constexpr (std::contiguous_iterator<It>) {
      const std::less<const T*> before;
      const T* from = std::to_address(first);
      if (before(from, items_.data()) || !before(from, items_.data() + items_.size())) {
        items_.assign(first, last);  // keeps the storage it has
        head_ = 0;
        return;
      }
    }
    Storage items(first, last);  // the range may lie in this list
    items_ = std::move(items);
    head_ = 0;
  }
  void assign(size_t count, const T& item) { assign(Storage(count, item)); }
  void assign(std::initializer_list<T> items) { *this = items; }
  void assign(Storage items) {
    items_ = std::move(items);
    head_ = 0;
  }

  // Drops the first `count` entries (all when it holds fewer).
  void dropHead(size_t count) {
    count = std::min(count, size());
    if (count == size()) {
      clear();
      return;
    }
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (size_t i = head_; i < head_ + count; ++i) items_[i] = T();
    }
    head_ += count;
    if (head_ > items_.size() - head_) compact();
  }

  friend bool operator==(const HeadOffsetVector& a, const HeadOffsetVector& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  difference_type offset() const { return static_cast<difference_type>(head_); }
  size_t checked(size_t i) const { return i < size() ? head_ + i : items_.size(); }
  // Moves the live entries to the front of the storage: at most as many
  // moves as drops since the last compaction.
  void compact() {
    items_.erase(items_.begin(), items_.begin() + offset());
    head_ = 0;
  }

  friend struct detail::SeriesStampAccess;
  Storage items_;
  size_t head_ = 0;
  // Left out of every constructor, copy and move: only value.cpp's stamped
  // series set it.
  [[no_unique_address]] detail::StampSlotFor<T> stampSlot_;
};

using ValueList = HeadOffsetVector<Value>;
// Entries live in one vector (the library's default is a deque, whose
// fixed-size blocks cost several allocations for every small map).
using ValueMap = tsl::ordered_map<QString, Value, QStringHasher, QStringEqual,
                                  std::allocator<std::pair<QString, Value>>, std::vector<std::pair<QString, Value>>>;
using RealSeries = HeadOffsetVector<double>;
using IntSeries = HeadOffsetVector<qint64>;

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
// Copying a Value shares its list, map or series. Built with
// KW_VALUE_COPY_ON_WRITE (the default), the first write through a shared
// container copies that container (one level; its members stay shared until
// a write walks into them), so a copy is independent and shallowCopy() and
// deepCopy() are plain copies. Built as shared references (the option off),
// a write through any copy is seen by all of them, and shallowCopy() and
// deepCopy() copy on purpose.
class Value {
 public:
  enum class Kind { null, boolean, integer, real, string, list, map, realSeries, intSeries, object, secret, bigInteger };

  Value() : data_() {}
  Value(std::nullptr_t) : data_() {}
  // Copies and moves leave both values as std::variant's own would (a
  // moved-from scalar keeps its value; a moved-from container is let go of;
  // text moved onto text takes the old text, as QString's move does), but
  // handle every kind but secrets and big integers inline: out of line,
  // with this many kinds, each was an indirect call through libstdc++'s
  // table, and every slot a step stores pays for one.
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();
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
  static Value map() { return Value(EmptyMap{}); }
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

  // Containers, read in place: an empty container for other kinds.
  //
  // On a temporary (value("k").asList()), a null value gives an empty
  // container, and a container that would die with the temporary throws
  // std::logic_error instead of dangling; a container that someone else
  // shares is returned as usual.
  //
  // Writers use the mutable*() forms and member()/element(): they name the
  // value they write into, so a write reaches exactly the container of that
  // value and the path walked to it. They turn a null value into an empty
  // container first and throw std::logic_error for any other kind; under
  // copy-on-write they copy a shared container before handing it out.
  const ValueList& asList() const&;
  const ValueList& asList() const&&;
  const ValueMap& asMap() const&;
  const ValueMap& asMap() const&&;
  const RealSeries& asRealSeries() const&;
  const RealSeries& asRealSeries() const&&;
  const IntSeries& asIntSeries() const&;
  const IntSeries& asIntSeries() const&&;

  ValueList& mutableList(const char* file = __builtin_FILE(), int line = __builtin_LINE()) &;
  ValueMap& mutableMap(const char* file = __builtin_FILE(), int line = __builtin_LINE()) &;
  // Makes this value the real `d`, as `*this = Value(d)` does; a value that
  // holds a real already takes the new one in place.
  void assignReal(double d) {
    if (double* held = std::get_if<double>(&data_)) {
      *held = d;
    } else {
      *this = Value(d);
    }
  }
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
  friend struct detail::SeriesStampAccess;
  // The container of kind T when this value alone holds it (a write then
  // copies nothing and has nothing to report), else null.
  template <typename T>
  T* soleContainer();
  // The mutable accessors' other cases: null, another kind, or a container
  // that another value shares.
  ValueList& mutableListOtherwise(const char* file, int line);
  ValueMap& mutableMapOtherwise(const char* file, int line);
  using Data = std::variant<std::monostate, bool, qint64, double, QString, std::shared_ptr<ValueList>,
                            std::shared_ptr<ValueMap>, std::shared_ptr<RealSeries>, std::shared_ptr<IntSeries>,
                            std::shared_ptr<RunObject>, SecretText, BigInteger>;
  // The kinds that copies, moves and the destructor handle inline.
  static constexpr bool heldInline(size_t index) { return index <= static_cast<size_t>(Kind::object); }
  // Calls f with the index of the alternative held (one of heldInline's) as
  // a constant.
  template <typename F>
  static void withInlineIndex(size_t index, F&& f);
  // Ends the held alternative's life (the variant's own destructor is never
  // run: its visit is the indirect call). The storage then holds no variant
  // until one is constructed in it again.
  void destroyHeld() noexcept;
  // The copies, moves, assignments and destruction of the kinds not handled
  // inline (secrets, big integers, a valueless variant), out of line: kept
  // in line, their variant visit made every copy and move of a shared
  // container save and restore registers it does not use.
  [[gnu::noinline]] void copyOther(const Value& other);
  [[gnu::noinline]] void moveOther(Value&& other) noexcept;
  [[gnu::noinline]] void copyAssignOther(const Value& other);
  [[gnu::noinline]] void moveAssignOther(Value&& other) noexcept;
  [[gnu::noinline]] void destroyOther() noexcept;
  // map()'s value: the empty map made in its shared block, not moved there
  // from a temporary that then has to be destroyed.
  struct EmptyMap {};
  explicit Value(EmptyMap) : data_(std::make_shared<ValueMap>()) {}
  // Replaces what this value holds (destroyed first) with the alternative
  // `I` made from `item`.
  template <size_t I, typename T>
  void replaceHeld(T&& item) noexcept;

  // toDouble() for a value that is neither a real nor an integer.
  double otherToDouble(double fallback) const;

  // A union member, so that the destructor above decides how it ends.
  union {
    Data data_;
  };
};

template <typename F>
[[gnu::always_inline]] inline void Value::withInlineIndex(size_t index, F&& f) {
  switch (static_cast<Kind>(index)) {
    case Kind::null:
      f(std::integral_constant<size_t, 0>{});
      break;
    case Kind::boolean:
      f(std::integral_constant<size_t, 1>{});
      break;
    case Kind::integer:
      f(std::integral_constant<size_t, 2>{});
      break;
    case Kind::real:
      f(std::integral_constant<size_t, 3>{});
      break;
    case Kind::string:
      f(std::integral_constant<size_t, 4>{});
      break;
    case Kind::list:
      f(std::integral_constant<size_t, 5>{});
      break;
    case Kind::map:
      f(std::integral_constant<size_t, 6>{});
      break;
    case Kind::realSeries:
      f(std::integral_constant<size_t, 7>{});
      break;
    case Kind::intSeries:
      f(std::integral_constant<size_t, 8>{});
      break;
    case Kind::object:
      f(std::integral_constant<size_t, 9>{});
      break;
    default:
      __builtin_unreachable();
  }
}

inline void Value::destroyHeld() noexcept {
  const size_t index = data_.index();
  if (index <= static_cast<size_t>(Kind::real)) return;  // trivially destroyed
  if (!heldInline(index)) {
    destroyOther();
    return;
  }
  withInlineIndex(index, [this](auto i) {
    using T = std::variant_alternative_t<i, Data>;
    if constexpr (!std::is_trivially_destructible_v<T>) std::destroy_at(std::get_if<i>(&data_));
  });
}

template <size_t I, typename T>
[[gnu::always_inline]] inline void Value::replaceHeld(T&& item) noexcept {
  destroyHeld();
  std::construct_at(&data_, std::in_place_index<I>, std::forward<T>(item));
}

inline Value::Value(const Value& other) {
  const size_t index = other.data_.index();
  if (!heldInline(index)) {
    copyOther(other);
    return;
  }
  withInlineIndex(index,
                  [&](auto i) { std::construct_at(&data_, std::in_place_index<i>, *std::get_if<i>(&other.data_)); });
}

inline Value::Value(Value&& other) noexcept {
  const size_t index = other.data_.index();
  if (!heldInline(index)) {
    moveOther(std::move(other));
    return;
  }
  withInlineIndex(index, [&](auto i) {
    std::construct_at(&data_, std::in_place_index<i>, std::move(*std::get_if<i>(&other.data_)));
  });
}

// Only the check is inline: null and the scalars need nothing done. GCC
// cannot follow a union member's construction into the clean-up of a
// partly built aggregate array and warns that the kind may be read
// uninitialized there; every constructor above constructs it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
inline Value::~Value() {
  if (data_.index() > static_cast<size_t>(Kind::real)) destroyHeld();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

inline Value& Value::operator=(Value&& other) noexcept {
  if (this == &other) return *this;  // the variant's self-move keeps the value too
  const size_t from = other.data_.index();
  const size_t to = data_.index();
  if (!heldInline(from) || !heldInline(to)) {
    moveAssignOther(std::move(other));
    return *this;
  }
  withInlineIndex(from, [&](auto i) {
    using T = std::variant_alternative_t<i, Data>;
    T& source = *std::get_if<i>(&other.data_);
    if (to == i) {
      *std::get_if<i>(&data_) = std::move(source);
    } else {
      // Taken out before the old alternative goes: the source may live in it.
      T item(std::move(source));
      replaceHeld<i>(std::move(item));
    }
  });
  return *this;
}

inline Value& Value::operator=(const Value& other) {
  if (this == &other) return *this;
  if (!heldInline(other.data_.index()) || !heldInline(data_.index())) {
    copyAssignOther(other);
    return *this;
  }
  withInlineIndex(other.data_.index(), [&](auto i) {
    using T = std::variant_alternative_t<i, Data>;
    if (data_.index() == i) {
      *std::get_if<i>(&data_) = *std::get_if<i>(&other.data_);
    } else {
      T item(*std::get_if<i>(&other.data_));
      replaceHeld<i>(std::move(item));
    }
  });
  return *this;
}

// The read accessors are inline: the engine reads flags, numbers, texts and
// containers on every node of every step. What a value that holds none
// reads as, and a big integer's real, are out of line.
namespace detail {
const QString& emptyString();
const ValueList& emptyList();
const ValueMap& emptyMap();
const RealSeries& emptyRealSeries();
const IntSeries& emptyIntSeries();
}  // namespace detail

inline bool Value::toBool(bool fallback) const {
  const bool* b = std::get_if<bool>(&data_);
  return b ? *b : fallback;
}

inline qint64 Value::toInt(qint64 fallback) const {
  const qint64* i = std::get_if<qint64>(&data_);
  return i ? *i : fallback;
}

inline double Value::toDouble(double fallback) const {
  if (const double* d = std::get_if<double>(&data_)) return *d;
  if (const qint64* i = std::get_if<qint64>(&data_)) return static_cast<double>(*i);
  return otherToDouble(fallback);
}

inline const QString& Value::stringRef() const {
  const QString* s = std::get_if<QString>(&data_);
  return s ? *s : detail::emptyString();
}

inline const ValueList& Value::asList() const& {
  const auto* p = std::get_if<std::shared_ptr<ValueList>>(&data_);
  return p && *p ? **p : detail::emptyList();
}

inline const ValueMap& Value::asMap() const& {
  const auto* p = std::get_if<std::shared_ptr<ValueMap>>(&data_);
  return p && *p ? **p : detail::emptyMap();
}

inline const RealSeries& Value::asRealSeries() const& {
  const auto* p = std::get_if<std::shared_ptr<RealSeries>>(&data_);
  return p && *p ? **p : detail::emptyRealSeries();
}

inline const IntSeries& Value::asIntSeries() const& {
  const auto* p = std::get_if<std::shared_ptr<IntSeries>>(&data_);
  return p && *p ? **p : detail::emptyIntSeries();
}

// The mutable accessors' usual case inline: a container this value alone
// holds. The count is read relaxed: a holder that let go on another thread
// (a step handed to a worker) must have finished its reads before this
// write starts.
template <typename T>
inline T* Value::soleContainer() {
  auto* p = std::get_if<std::shared_ptr<T>>(&data_);
  if (!p || !*p || p->use_count() != 1) return nullptr;
  std::atomic_thread_fence(std::memory_order_acquire);
  return p->get();
}

inline ValueList& Value::mutableList(const char* file, int line) & {
  if (ValueList* list = soleContainer<ValueList>()) return *list;
  return mutableListOtherwise(file, line);
}

inline ValueMap& Value::mutableMap(const char* file, int line) & {
  if (ValueMap* map = soleContainer<ValueMap>()) return *map;
  return mutableMapOtherwise(file, line);
}

inline qsizetype Value::size() const {
  switch (kind()) {
    case Kind::list: return static_cast<qsizetype>(asList().size());
    case Kind::map: return static_cast<qsizetype>(asMap().size());
    case Kind::realSeries: return static_cast<qsizetype>(asRealSeries().size());
    case Kind::intSeries: return static_cast<qsizetype>(asIntSeries().size());
    default: return 0;
  }
}

// The name of a value's type as the system reports it in failure texts:
// "Null", "bool", "int", "double", "String", "List", "Map" (a run object
// its own name).
QString valueTypeName(const Value& value);

// The text form the system shows for a value: "null", "true", 5, 5.0,
// strings as they are, lists as "[a, b]" and maps as "{k: v}"; series, run
// objects and secrets in their diagnostic form (secrets as "***").
QString textForm(const Value& value);

// Drops the first `count` values of the list (all when it holds fewer), in
// amortised O(count): see ValueList::dropHead().
void eraseListHead(ValueList& list, size_t count);

// ---- Series stamps ----------------------------------------------------------
// A real series made by stampedSeries() or moved on by slideSeries() carries
// a stamp, so that a reader who kept an earlier one can tell, without reading
// either, that the new one is the old one with head elements dropped and bars
// appended. A lineage is one history: within it, element i of a series with
// `dropped` d is the history's element d + i, and any two series of it agree
// where they overlap. A slide of a container that another Value holds writes
// into a copy (the other holders keep what they saw, in both sharing modes):
// the copy starts a lineage of its own and names the one it forked from and
// the history's end there. Any other write (mutableRealSeries()) ends the
// lineage; so does a copy-on-write copy, which carries no stamp.
// A series made any other way carries none (lineage 0): nothing is promised.
SeriesStamp seriesStamp(const Value& series);  // no stamp for other kinds
// `items` as a stamped real series beginning a new lineage at `dropped`.
Value stampedSeries(RealSeries items, std::uint64_t dropped = 0);
// Drops the first `drop` elements (all when it holds fewer) of the real series
// that `series` holds (a null one becomes one) and appends `appended`; throws
// std::logic_error for any other kind. The result keeps the lineage when no
// other Value holds the container, else forks it; an unstamped series gets a
// lineage of its own.
void slideSeries(Value& series, size_t drop, std::span<const double> appended);

}  // namespace kw

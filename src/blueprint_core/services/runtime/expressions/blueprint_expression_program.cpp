#include "blueprint_core/services/runtime/expressions/blueprint_expression_program.h"

#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"
#include "foundation/number_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <list>
#include <optional>
#include <type_traits>
#include <utility>

namespace kw {
namespace {

using Code = BlueprintExpressionProgram::Op::Code;

enum class TokenKind { op, number, identifier, eof };

struct Token {
  TokenKind kind;
  QString text;
};

QString syntaxErrorAt(const QString& token) {
  return tr(QStringLiteral("blueprint_runtime_expression_syntax_error_at"), {{QStringLiteral("token"), token}});
}

bool isDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }
bool isNameStart(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
}
bool isNamePart(QChar c) { return isNameStart(c) || isDigit(c); }

// The tokens of the trimmed text, ending in eof; or the error.
struct Tokens {
  std::vector<Token> list;
  QString error;
};

Tokens tokenize(const QString& text) {
  Tokens out;
  static const QString kTwo[] = {QStringLiteral(">="), QStringLiteral("<="), QStringLiteral("=="),
                                 QStringLiteral("!="), QStringLiteral("&&"), QStringLiteral("||")};
  static const QString kSingle = QStringLiteral("()+-*/%!<>?:");
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = text[i];
    if (c.isSpace()) {
      ++i;
      continue;
    }
    if (static_cast<qsizetype>(out.list.size()) >= BlueprintExpressionProgram::kMaxTokens) {
      // Too long to be a formula; named by where the limit was reached.
      out.error = syntaxErrorAt(text.mid(i, 1));
      return out;
    }
    const QStringView rest = QStringView(text).mid(i);
    bool two = false;
    for (const QString& op : kTwo) {
      if (rest.startsWith(op)) {
        out.list.push_back({TokenKind::op, op});
        i += 2;
        two = true;
        break;
      }
    }
    if (two) continue;
    if (kSingle.contains(c)) {
      out.list.push_back({TokenKind::op, QString(c)});
      ++i;
      continue;
    }
    if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(text[i + 1]))) {
      qsizetype j = i;
      while (j < n && isDigit(text[j])) ++j;
      // An optional fraction, or the whole literal when it starts with ".".
      if (j + 1 < n && text[j] == u'.' && isDigit(text[j + 1])) {
        ++j;
        while (j < n && isDigit(text[j])) ++j;
      }
      out.list.push_back({TokenKind::number, text.mid(i, j - i)});
      i = j;
      continue;
    }
    if (isNameStart(c)) {
      qsizetype j = i + 1;
      while (j < n && isNamePart(text[j])) ++j;
      const QString name = text.mid(i, j - i);
      const QString lower = name.toLower();
      if (lower == u"and") {
        out.list.push_back({TokenKind::op, QStringLiteral("&&")});
      } else if (lower == u"or") {
        out.list.push_back({TokenKind::op, QStringLiteral("||")});
      } else if (lower == u"not") {
        out.list.push_back({TokenKind::op, QStringLiteral("!")});
      } else {
        out.list.push_back({TokenKind::identifier, name});
      }
      i = j;
      continue;
    }
    const qsizetype width = c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate() ? 2 : 1;
    out.error = tr(QStringLiteral("blueprint_runtime_expression_unknown_fragment"),
                   {{QStringLiteral("fragment"), text.mid(i, width)}});
    return out;
  }
  out.list.push_back({TokenKind::eof, QString()});
  return out;
}

// The failure that ends a parse.
struct ParseFailure {
  QString message;
};

}  // namespace

// Recursive descent over the nine levels, lowest precedence first; emits
// postfix ops in the order a one-pass evaluation computes them.
class BlueprintExpressionParser {
 public:
  BlueprintExpressionParser(std::vector<Token> tokens, BlueprintExpressionProgram& program)
      : tokens_(std::move(tokens)), program_(program) {}

  void parse() {
    ternary();
    expect(QString(), TokenKind::eof);
  }

 private:
  using Op = BlueprintExpressionProgram::Op;

  const Token& peek() const { return tokens_[pos_]; }
  bool check(const char16_t* text) const { return peek().kind == TokenKind::op && peek().text == text; }
  bool match(const char16_t* text) {
    if (!check(text)) return false;
    ++pos_;
    return true;
  }
  void expect(const QString& text, TokenKind kind = TokenKind::op) {
    if (kind == TokenKind::eof ? peek().kind == TokenKind::eof : (peek().kind == kind && peek().text == text)) {
      ++pos_;
      return;
    }
    const QString expected = kind == TokenKind::eof ? QStringLiteral("eof") : text;
    throw ParseFailure{tr(QStringLiteral("blueprint_runtime_expression_expect_actual"),
                          {{QStringLiteral("expected"), expected}, {QStringLiteral("actual"), peek().text}})};
  }
  void emit(Code code, double number = 0.0, int name = -1) { program_.ops_.push_back({code, number, name}); }

  // Guards the levels that recurse into themselves.
  struct Nesting {
    explicit Nesting(BlueprintExpressionParser& p) : parser(p) {
      if (++parser.depth_ > BlueprintExpressionProgram::kMaxNestingDepth) throw ParseFailure{syntaxErrorAt(parser.peek().text)};
    }
    ~Nesting() { --parser.depth_; }
    BlueprintExpressionParser& parser;
  };

  void ternary() {
    const Nesting nesting(*this);
    orLevel();
    if (!match(u"?")) return;
    ternary();
    expect(QStringLiteral(":"));
    ternary();
    emit(Code::conditional);
  }
  // Operands from the next level joined by the level's operators, grouped
  // from the left.
  using Level = void (BlueprintExpressionParser::*)();
  void leftAssociative(Level next, std::initializer_list<std::pair<const char16_t*, Code>> operators) {
    (this->*next)();
    for (;;) {
      const auto found = std::find_if(operators.begin(), operators.end(), [&](const auto& op) { return check(op.first); });
      if (found == operators.end()) return;
      ++pos_;
      (this->*next)();
      emit(found->second);
    }
  }
  void orLevel() { leftAssociative(&BlueprintExpressionParser::andLevel, {{u"||", Code::logicalOr}}); }
  void andLevel() { leftAssociative(&BlueprintExpressionParser::equality, {{u"&&", Code::logicalAnd}}); }
  void equality() {
    leftAssociative(&BlueprintExpressionParser::comparison, {{u"==", Code::equal}, {u"!=", Code::notEqual}});
  }
  void comparison() {
    leftAssociative(&BlueprintExpressionParser::term, {{u">", Code::greater},
                                                        {u">=", Code::greaterEqual},
                                                        {u"<", Code::less},
                                                        {u"<=", Code::lessEqual}});
  }
  void term() { leftAssociative(&BlueprintExpressionParser::factor, {{u"+", Code::add}, {u"-", Code::subtract}}); }
  void factor() {
    leftAssociative(&BlueprintExpressionParser::unary,
                    {{u"*", Code::multiply}, {u"/", Code::divide}, {u"%", Code::remainder}});
  }
  void unary() {
    if (check(u"!") || check(u"-")) {
      const Nesting nesting(*this);
      const Code code = check(u"!") ? Code::logicalNot : Code::negate;
      ++pos_;
      unary();
      emit(code);
      return;
    }
    primary();
  }
  void primary() {
    const Token& token = peek();
    if (token.kind == TokenKind::number) {
      ++pos_;
      const QByteArray ascii = token.text.toLatin1();
      emit(Code::number, num::parseDecimalAscii(std::string_view(ascii.constData(), ascii.size())).value_or(0.0));
      return;
    }
    if (token.kind == TokenKind::identifier) {
      ++pos_;
      const QString lower = token.text.toLower();
      if (lower == u"true" || lower == u"false") {
        emit(Code::truth, lower == u"true" ? 1.0 : 0.0);
        return;
      }
      program_.names_.push_back(token.text);
      program_.lowerNames_.push_back(lower);
      program_.nameHashes_.push_back(QStringHasher{}(token.text));
      emit(Code::variable, 0.0, static_cast<int>(program_.names_.size()) - 1);
      return;
    }
    if (match(u"(")) {
      ternary();
      expect(QStringLiteral(")"));
      return;
    }
    throw ParseFailure{syntaxErrorAt(token.text)};
  }

  std::vector<Token> tokens_;
  BlueprintExpressionProgram& program_;
  size_t pos_ = 0;
  int depth_ = 0;
};

namespace {

// The most operands a well-formed postfix program holds at once.
size_t stackDepth(const std::vector<BlueprintExpressionProgram::Op>& ops) {
  size_t depth = 0;
  size_t deepest = 0;
  for (const auto& op : ops) {
    switch (op.code) {
      case Code::number:
      case Code::truth:
      case Code::variable:
        deepest = std::max(deepest, ++depth);
        break;
      case Code::negate:
      case Code::logicalNot:
        break;
      case Code::conditional:
        depth -= 2;
        break;
      default:
        --depth;
        break;
    }
  }
  return deepest;
}

}  // namespace

namespace {

// The steps of a fused form: pushes and the unary operators, then each
// binary operator with its right operand on the stack, a constant or a
// slot.
// The last two take their left operand from a slot too and push the result.
enum FusedRight : quint8 { kOnStack, kConstant, kInSlot, kSlotAndConstant, kSlotAndSlot, kRightForms };
enum FusedStep : quint8 { kPushConstant, kPushSlot, kNegate, kNot, kFirstBinary };
constexpr quint8 fusedStep(Code binary, FusedRight right) {
  return static_cast<quint8>(kFirstBinary + static_cast<int>(binary) * kRightForms + right);
}

bool isArithmetic(Code code) {
  return code == Code::add || code == Code::subtract || code == Code::multiply || code == Code::divide ||
         code == Code::remainder;
}

}  // namespace

// Builds the fused form. First the program runs over the operands' kinds:
// where an operation takes a variable's value, the variable is marked to be
// converted as that operation converts it (each variable use is one push,
// taken by exactly one operation). Then the steps are written, the uses of
// one name converted alike sharing a slot.
void BlueprintExpressionProgram::fuse() {
  if (!error_.isEmpty() || depth_ > kMaxFusedSlots || names_.size() > kMaxFusedSlots) return;
  enum class Kind : quint8 { real, truth, read };
  struct Operand {
    Kind kind;
    int name;
  };
  std::vector<Operand> stack;
  std::vector<bool> truthRead(names_.size(), false);
  const auto take = [&](bool asTruth) {
    if (stack.back().kind == Kind::read) truthRead[static_cast<size_t>(stack.back().name)] = asTruth;
  };
  for (const Op& op : ops_) {
    switch (op.code) {
      case Code::number:
      case Code::truth:
        stack.push_back({op.code == Code::truth ? Kind::truth : Kind::real, -1});
        continue;
      case Code::variable:
        stack.push_back({Kind::read, op.name});
        continue;
      case Code::negate:
      case Code::logicalNot:
        take(op.code == Code::logicalNot);
        stack.back() = {op.code == Code::logicalNot ? Kind::truth : Kind::real, -1};
        continue;
      case Code::equal:
      case Code::notEqual:
      case Code::conditional:
        return;  // they take values as they are: the general interpreter's
      default:
        break;
    }
    const bool logic = op.code == Code::logicalAnd || op.code == Code::logicalOr;
    take(logic);
    stack.pop_back();
    take(logic);
    stack.back() = {isArithmetic(op.code) ? Kind::real : Kind::truth, -1};
  }
  if (stack.size() != 1 || stack.back().kind == Kind::read) return;

  std::vector<FusedSlot> slots;
  const auto slotOf = [&](int name) {
    const bool truth = truthRead[static_cast<size_t>(name)];
    for (size_t i = 0; i < slots.size(); ++i)
      if (slots[i].truth == truth && names_[static_cast<size_t>(slots[i].name)] == names_[static_cast<size_t>(name)])
        return static_cast<quint8>(i);
    slots.push_back({name, truth});
    return static_cast<quint8>(slots.size() - 1);
  };
  std::vector<FusedOp> out;
  const auto lastIs = [&](quint8 step) { return !out.empty() && out.back().step == step; };
  for (const Op& op : ops_) {
    switch (op.code) {
      case Code::number:
      case Code::truth:
        out.push_back({kPushConstant, 0, op.number});
        continue;
      case Code::variable:
        out.push_back({kPushSlot, slotOf(op.name)});
        continue;
      case Code::negate:
        if (lastIs(kPushConstant)) {
          out.back().number = -out.back().number;
        } else {
          out.push_back({kNegate});
        }
        continue;
      case Code::logicalNot:
        if (lastIs(kPushConstant)) {
          out.back().number = out.back().number != 0.0 ? 0.0 : 1.0;
        } else {
          out.push_back({kNot});
        }
        continue;
      default:
        break;
    }
    if (!lastIs(kPushConstant) && !lastIs(kPushSlot)) {
      out.push_back({fusedStep(op.code, kOnStack)});
      continue;
    }
    const bool constant = lastIs(kPushConstant);
    FusedOp fused = out.back();
    out.pop_back();
    if (lastIs(kPushSlot)) {
      fused.left = out.back().slot;
      out.pop_back();
      fused.step = fusedStep(op.code, constant ? kSlotAndConstant : kSlotAndSlot);
    } else {
      fused.step = fusedStep(op.code, constant ? kConstant : kInSlot);
    }
    out.push_back(fused);
  }
  truthResult_ = stack.back().kind == Kind::truth;
  fused_ = std::move(out);
  fusedSlots_ = std::move(slots);
}

BlueprintExpressionProgramPtr BlueprintExpressionProgram::compile(const QString& expression) {
  auto program = std::const_pointer_cast<BlueprintExpressionProgram>(compileUnfused(expression));
  program->fuse();
  return program;
}

BlueprintExpressionProgramPtr BlueprintExpressionProgram::compileUnfused(const QString& expression) {
  auto program = std::make_shared<BlueprintExpressionProgram>();
  const QString text = expression.trimmed();
  if (text.isEmpty()) {
    program->error_ = tr(QStringLiteral("blueprint_runtime_expression_empty"));
    return program;
  }
  Tokens tokens = tokenize(text);
  if (!tokens.error.isEmpty()) {
    program->error_ = tokens.error;
    return program;
  }
  try {
    BlueprintExpressionParser(std::move(tokens.list), *program).parse();
    program->depth_ = stackDepth(program->ops_);
  } catch (const ParseFailure& failure) {
    program->error_ = failure.message;
  }
  return program;
}

namespace {

// What a variable reads when the map has no exact key for it: the first
// key equal ignoring case, else the constants pi and e.
std::optional<Value> lookUpFurther(const ValueMap& variables, const QString& lower) {
  for (const auto& [key, value] : variables) {
    if (key.size() == lower.size() && key.toLower() == lower) return value;
  }
  if (lower == u"pi") return Value(3.141592653589793);
  if (lower == u"e") return Value(2.718281828459045);
  return std::nullopt;
}

// lookUpFurther's value, held in `found`; null when there is none.
[[gnu::noinline]] const Value* foundFurther(const ValueMap& variables, const QString& lower, std::list<Value>& found) {
  std::optional<Value> further = lookUpFurther(variables, lower);
  return further ? &found.emplace_back(std::move(*further)) : nullptr;
}

double remainderOf(double a, double b) {
  if (b == 0.0) return 0.0;
  const double r = std::fmod(a, b);
  return r < 0.0 ? r + std::abs(b) : r;
}

// A binary operator over numbers and truth values as doubles, a truth
// value 1 or 0: the language's arithmetic and comparisons, over the
// operands' conversions. The fused form's steps and the general
// interpreter both compute by it.
template <Code C>
double applied(double a, double b) {
  if constexpr (C == Code::add) return a + b;
  if constexpr (C == Code::subtract) return a - b;
  if constexpr (C == Code::multiply) return a * b;
  if constexpr (C == Code::divide) return b == 0.0 ? 0.0 : a / b;
  if constexpr (C == Code::remainder) return remainderOf(a, b);
  if constexpr (C == Code::greater) return a > b ? 1.0 : 0.0;
  if constexpr (C == Code::greaterEqual) return a >= b ? 1.0 : 0.0;
  if constexpr (C == Code::less) return a < b ? 1.0 : 0.0;
  if constexpr (C == Code::lessEqual) return a <= b ? 1.0 : 0.0;
  if constexpr (C == Code::logicalAnd) return a != 0.0 && b != 0.0 ? 1.0 : 0.0;
  if constexpr (C == Code::logicalOr) return a != 0.0 || b != 0.0 ? 1.0 : 0.0;
}

// applied for an arithmetic operator or a comparison known only as the
// formula runs (the general interpreter).
double appliedBy(Code code, double a, double b) {
  switch (code) {
    case Code::add:
      return applied<Code::add>(a, b);
    case Code::subtract:
      return applied<Code::subtract>(a, b);
    case Code::multiply:
      return applied<Code::multiply>(a, b);
    case Code::divide:
      return applied<Code::divide>(a, b);
    case Code::remainder:
      return applied<Code::remainder>(a, b);
    case Code::greater:
      return applied<Code::greater>(a, b);
    case Code::greaterEqual:
      return applied<Code::greaterEqual>(a, b);
    case Code::less:
      return applied<Code::less>(a, b);
    case Code::lessEqual:
      return applied<Code::lessEqual>(a, b);
    default:
      return 0.0;
  }
}

// A plain map of variables.
class MapVariables : public BlueprintExpressionProgram::Variables {
 public:
  MapVariables(const ValueMap& map, const BlueprintExpressionProgram& program) : map_(map), program_(program) {}
  const Value* exact(int name) const override {
    const auto it = map_.find(program_.names()[static_cast<size_t>(name)], program_.nameHash(name));
    return it == map_.end() ? nullptr : &it->second;
  }
  const ValueMap& whole() const override { return map_; }

 private:
  const ValueMap& map_;
  const BlueprintExpressionProgram& program_;
};

}  // namespace

BlueprintExpressionResult BlueprintExpressionProgram::evaluate(const ValueMap& variables) const {
  return evaluate(MapVariables(variables, *this));
}

namespace {

// One operand on the evaluation stack: a number or truth value an operator
// or literal made, or the value a variable reads, held where it was found.
// Nothing is copied into a Value until an operator needs one (equality) or
// the result leaves; the conversions are the language's own, so each
// operator sees the very number or truth value a stack of Values would.
// The number and the value read share their place, told by the kind, so
// an operand is two words to push, pop and copy.
struct Operand {
  enum class Kind : quint8 { real, truth, read };
  Kind kind;
  bool truth;
  union {
    double real;        // kind real
    const Value* read;  // kind read
  };

  static Operand number(double d) {
    Operand o;
    o.kind = Kind::real;
    o.real = d;
    return o;
  }
  static Operand boolean(bool b) {
    Operand o;
    o.kind = Kind::truth;
    o.truth = b;
    return o;
  }
  static Operand of(const Value* v) {
    Operand o;
    o.kind = Kind::read;
    o.read = v;
    return o;
  }

  double toDouble() const {
    switch (kind) {
      case Kind::real:
        return real;
      case Kind::truth:
        return truth ? 1.0 : 0.0;
      case Kind::read:
        break;
    }
    return expression::toDouble(*read);
  }
  bool toBool() const {
    switch (kind) {
      case Kind::real:
        return real != 0.0;
      case Kind::truth:
        return truth;
      case Kind::read:
        break;
    }
    return expression::toBool(*read);
  }
  Value value() const {
    switch (kind) {
      case Kind::real:
        return Value(real);
      case Kind::truth:
        return Value(truth);
      case Kind::read:
        break;
    }
    return *read;
  }
  // The value itself where the operand reads one, else made in `made`.
  const Value& valueIn(Value& made) const {
    if (kind == Kind::read) return *read;
    made = value();
    return made;
  }
};

// The stack of a formula's evaluation, as deep as its program needs (told
// when it was compiled): a formula of usual depth stays in the inline part
// and allocates nothing. The slots start unset (an operand is written
// before it is read), so an evaluation does not clear them first.
class OperandStack {
 public:
  explicit OperandStack(size_t depth) : top_(inline_) {
    if (depth > kInline) {
      spill_.resize(depth);
      top_ = spill_.data();
    }
  }
  OperandStack(const OperandStack&) = delete;
  OperandStack& operator=(const OperandStack&) = delete;
  void push(const Operand& o) { *top_++ = o; }
  Operand& back() { return top_[-1]; }
  Operand pop() { return *--top_; }

 private:
  static constexpr size_t kInline = 16;
  static_assert(std::is_trivially_copyable_v<Operand> && std::is_trivially_default_constructible_v<Operand> &&
                sizeof(Operand) == 16);
  Operand inline_[kInline];
  std::vector<Operand> spill_;
  Operand* top_;
};

}  // namespace

BlueprintExpressionResult BlueprintExpressionProgram::evaluate(const Variables& variables) const {
  return fused_.empty() ? evaluateUnfused(variables) : evaluateFused(variables);
}

BlueprintExpressionResult BlueprintExpressionProgram::evaluateUnfused(const Variables& variables) const {
  auto failure = [](QString message) { return BlueprintExpressionResult{Value(0), std::move(message)}; };
  // Values the further look-up found, held while the stack points at them.
  std::list<Value> found;
  // What a variable reads: the exact key, else (out of line) a key equal
  // ignoring case, else pi and e; null when none.
  const auto read = [&](const Op& op) -> const Value* {
    if (const Value* exact = variables.exact(op.name)) [[likely]]
      return exact;
    return foundFurther(variables.whole(), lowerNames_[op.name], found);
  };
  const auto unknown = [&](const Op& op) {
    return failure(tr(QStringLiteral("blueprint_runtime_expression_unknown_variable"),
                      {{QStringLiteral("key"), names_[op.name]}}));
  };
  if (!error_.isEmpty()) {
    // A failed parse only looks its variables up.
    for (const Op& op : ops_)
      if (op.code == Code::variable && !read(op)) return unknown(op);
    return failure(error_);
  }
  OperandStack stack(depth_);
  for (const Op& op : ops_) {
    switch (op.code) {
      case Code::variable: {
        const Value* value = read(op);
        if (!value) return unknown(op);
        stack.push(Operand::of(value));
        continue;
      }
      case Code::number:
        stack.push(Operand::number(op.number));
        continue;
      case Code::truth:
        stack.push(Operand::boolean(op.number != 0.0));
        continue;
      case Code::negate:
        stack.back() = Operand::number(-stack.back().toDouble());
        continue;
      case Code::logicalNot:
        stack.back() = Operand::boolean(!stack.back().toBool());
        continue;
      case Code::conditional: {
        const Operand otherwise = stack.pop();
        const Operand then = stack.pop();
        stack.back() = stack.back().toBool() ? then : otherwise;
        continue;
      }
      case Code::logicalAnd:
      case Code::logicalOr: {
        const Operand right = stack.pop();
        Operand& left = stack.back();
        const bool a = left.toBool();
        const bool b = right.toBool();
        left = Operand::boolean(op.code == Code::logicalAnd ? (a && b) : (a || b));
        continue;
      }
      case Code::equal:
      case Code::notEqual: {
        const Operand right = stack.pop();
        Operand& left = stack.back();
        Value madeLeft;
        Value madeRight;
        const bool same = expression::equals(left.valueIn(madeLeft), right.valueIn(madeRight));
        left = Operand::boolean(same == (op.code == Code::equal));
        continue;
      }
      default:
        break;
    }
    const Operand right = stack.pop();
    Operand& left = stack.back();
    const double a = left.toDouble();
    const double b = right.toDouble();
    const double made = appliedBy(op.code, a, b);
    left = isArithmetic(op.code) ? Operand::number(made) : Operand::boolean(made != 0.0);
  }
  return {stack.back().value(), QString()};
}

// A variable with no exact key leaves the evaluation to the general
// interpreter.
BlueprintExpressionResult BlueprintExpressionProgram::evaluateFused(const Variables& variables) const {
  double result;
  if (!runFused(variables, result)) [[unlikely]]
    return evaluateUnfused(variables);
  return {truthResult_ ? Value(result != 0.0) : Value(result), QString()};
}

bool BlueprintExpressionProgram::evaluateNumber(const Variables& variables, double& out) const {
  return !fused_.empty() && runFused(variables, out);
}

// The fused form: every slot read and converted in the order its name is
// first used, then the steps over doubles (nothing fails); false where a
// variable has no exact key.
bool BlueprintExpressionProgram::runFused(const Variables& variables, double& out) const {
  std::array<double, kMaxFusedSlots> slots;
  for (size_t i = 0; i < fusedSlots_.size(); ++i) {
    const FusedSlot& slot = fusedSlots_[i];
    const Value* value = variables.exact(slot.name);
    if (!value) [[unlikely]]
      return false;
    slots[i] = slot.truth ? (expression::toBool(*value) ? 1.0 : 0.0) : expression::toDouble(*value);
  }
  std::array<double, kMaxFusedSlots> stack;
  double* top = stack.data();
#define KW_FUSED_BINARY(C)                               \
  case fusedStep(C, kOnStack): {                         \
    const double right = *--top;                         \
    top[-1] = applied<C>(top[-1], right);                \
    continue;                                            \
  }                                                      \
  case fusedStep(C, kConstant):                          \
    top[-1] = applied<C>(top[-1], op.number);            \
    continue;                                            \
  case fusedStep(C, kInSlot):                            \
    top[-1] = applied<C>(top[-1], slots[op.slot]);       \
    continue;                                            \
  case fusedStep(C, kSlotAndConstant):                   \
    *top++ = applied<C>(slots[op.left], op.number);      \
    continue;                                            \
  case fusedStep(C, kSlotAndSlot):                       \
    *top++ = applied<C>(slots[op.left], slots[op.slot]); \
    continue;
  for (const FusedOp& op : fused_) {
    switch (op.step) {
      case kPushConstant:
        *top++ = op.number;
        continue;
      case kPushSlot:
        *top++ = slots[op.slot];
        continue;
      case kNegate:
        top[-1] = -top[-1];
        continue;
      case kNot:
        top[-1] = top[-1] != 0.0 ? 0.0 : 1.0;
        continue;
        KW_FUSED_BINARY(Code::add)
        KW_FUSED_BINARY(Code::subtract)
        KW_FUSED_BINARY(Code::multiply)
        KW_FUSED_BINARY(Code::divide)
        KW_FUSED_BINARY(Code::remainder)
        KW_FUSED_BINARY(Code::greater)
        KW_FUSED_BINARY(Code::greaterEqual)
        KW_FUSED_BINARY(Code::less)
        KW_FUSED_BINARY(Code::lessEqual)
        KW_FUSED_BINARY(Code::logicalAnd)
        KW_FUSED_BINARY(Code::logicalOr)
      default:
        break;
    }
  }
#undef KW_FUSED_BINARY
  out = stack[0];
  return true;
}

BlueprintExpressionProgramPtr BlueprintExpressionCache::program(const QString& expression) {
  if (const auto it = programs_.constFind(expression); it != programs_.constEnd()) return it.value();
  if (programs_.size() >= kMaxEntries) programs_.clear();
  BlueprintExpressionProgramPtr compiled = BlueprintExpressionProgram::compile(expression);
  programs_.insert(expression, compiled);
  return compiled;
}

namespace expression {
namespace {

// With their hashes: a map operand is looked up under each of them in turn.
const Key kScalarKeys[] = {
    Key(QStringLiteral("value")), Key(QStringLiteral("latest")), Key(QStringLiteral("result")),
    Key(QStringLiteral("signal")), Key(QStringLiteral("close")), Key(QStringLiteral("time")),
    Key(QStringLiteral("open")), Key(QStringLiteral("high")), Key(QStringLiteral("low")),
    Key(QStringLiteral("series")), Key(QStringLiteral("items")),
};

std::optional<double> numericText(const Value& scalar) {
  return scalar.isString() ? num::tryParseDouble(scalar.stringRef().trimmed()) : std::nullopt;
}

// The scalar resolveScalar() gives, read where it stands: a JSON scalar in
// place, a series' last element as its own number, else absent. A formula
// reads its operands through this, so no map entry is copied out per use.
struct ScalarRead {
  const Value* in = nullptr;
  Value element;
  const Value& value() const { return in ? *in : element; }
};

// The first key asked for, "value", stands first in a map of one number
// and its line (an indicator's port): read there without a look-up. A map
// holds a key once, so the look-up would find it there. Null when another
// key stands first.
inline const Value* leadingValue(const ValueMap& map) {
  return !map.empty() && QStringEqual{}(map.begin()->first, kScalarKeys[0].text()) ? &map.begin()->second : nullptr;
}

// What a scalar is read from: a list's last item and a map's first scalar
// key's value taken in turn, down to a value that is neither; null where a
// list is empty or a map has none of the keys.
const Value* scalarHolder(const Value& value) {
  const Value* at = &value;
  for (;;) {
    if (runtime::isJsonScalar(*at)) return at;
    if (at->isList()) {
      if (at->asList().empty()) return nullptr;
      at = &at->asList().back();
      continue;
    }
    if (!at->isMap()) return at;
    const ValueMap& map = at->asMap();
    const Value* found = leadingValue(map);
    for (size_t k = 0; !found && k < std::size(kScalarKeys); ++k)
      if (const auto it = map.find(kScalarKeys[k].text(), kScalarKeys[k].hash()); it != map.end()) found = &it->second;
    if (!found) return nullptr;
    at = found;
  }
}

ScalarRead readScalar(const Value& value) {
  const Value* at = scalarHolder(value);
  if (!at) return {};
  if (runtime::isJsonScalar(*at)) return {at, {}};
  switch (at->kind()) {
    case Value::Kind::realSeries:
      return at->asRealSeries().empty() ? ScalarRead{} : ScalarRead{nullptr, Value(at->asRealSeries().back())};
    case Value::Kind::intSeries:
      return at->asIntSeries().empty() ? ScalarRead{} : ScalarRead{nullptr, Value(at->asIntSeries().back())};
    default:
      return {};
  }
}

}  // namespace

Value resolveScalar(const Value& value) { return readScalar(value).value(); }

double toDouble(const Value& value) {
  // A number or truth value is its own scalar: no copy of it is needed.
  if (value.isNumber()) return value.toDouble();
  if (value.isBool()) return value.toBool() ? 1.0 : 0.0;
  // A real series is its own holder (scalarHolder), and an indicator's
  // line, a map, holds its number first: both read in line.
  if (value.isRealSeries()) return value.asRealSeries().empty() ? 0.0 : value.asRealSeries().back();
  if (const Value* first = value.isMap() ? leadingValue(value.asMap()) : nullptr; first && first->isNumber())
    return first->toDouble();
  // A number found in a map or list and a real series' last element are
  // read as readScalar gives them, with no number value made: a formula's
  // wired indicator line is a series, a node's output a map.
  const Value* at = scalarHolder(value);
  if (!at) return 0.0;
  if (at->isNumber()) return at->toDouble();
  if (at->isRealSeries()) return at->asRealSeries().empty() ? 0.0 : at->asRealSeries().back();
  const ScalarRead read = readScalar(*at);
  const Value& scalar = read.value();
  if (scalar.isNumber()) return scalar.toDouble();
  if (scalar.isBool()) return scalar.toBool() ? 1.0 : 0.0;
  if (scalar.isString()) {
    if (const std::optional<double> d = numericText(scalar)) return *d;
    return scalar.stringRef().trimmed().toLower() == u"true" ? 1.0 : 0.0;
  }
  return 0.0;
}

bool toBool(const Value& value) {
  if (value.isBool()) return value.toBool();
  if (value.isNumber()) return value.toDouble() != 0.0;
  const Value* at = scalarHolder(value);
  if (!at) return false;
  if (at->isBool()) return at->toBool();
  if (at->isNumber()) return at->toDouble() != 0.0;
  if (at->isRealSeries()) return !at->asRealSeries().empty() && at->asRealSeries().back() != 0.0;
  const ScalarRead read = readScalar(*at);
  const Value& scalar = read.value();
  if (scalar.isBool()) return scalar.toBool();
  if (scalar.isNumber()) return scalar.toDouble() != 0.0;
  if (scalar.isString()) {
    const QString text = scalar.stringRef().trimmed().toLower();
    return text == u"true" || text == u"1";
  }
  return false;
}

bool equals(const Value& a, const Value& b) {
  const ScalarRead ra = readScalar(a);
  const ScalarRead rb = readScalar(b);
  const Value& sa = ra.value();
  const Value& sb = rb.value();
  const bool numeric = sa.isNumber() || sa.isBool() || sb.isNumber() || sb.isBool() || numericText(sa) ||
                       numericText(sb);
  if (numeric) return std::abs(toDouble(sa) - toDouble(sb)) < 1e-7;
  return sa.stringRef().trimmed() == sb.stringRef().trimmed();
}

}  // namespace expression

}  // namespace kw

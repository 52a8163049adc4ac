#pragma once

// The formula language of the expression nodes: real literals, true/false,
// pi and e, variables, arithmetic, comparisons, equality, logic in symbol
// and word form, parentheses and the conditional. A formula is parsed once
// into a postfix program; evaluating it over variables gives exactly the
// value or the first error that reading and computing it in one pass would
// give, so a program may be cached and reused for every bar.

#include "foundation/value.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace kw {

struct BlueprintExpressionResult {
  Value value;    // the integer 0 on failure
  QString error;  // translated; empty on success
  bool ok() const { return error.isEmpty(); }
};

class BlueprintExpressionProgram {
 public:
  // Deeper nesting (parentheses, conditionals, prefix operators) or more
  // tokens are a syntax error instead of a deep recursion.
  static constexpr int kMaxNestingDepth = 64;
  static constexpr int kMaxTokens = 4096;

  static std::shared_ptr<const BlueprintExpressionProgram> compile(const QString& expression);
  // The same program without its fused form: every evaluation runs the
  // general interpreter, op by op. evaluate() gives exactly what this one
  // gives; tests hold the two side by side.
  static std::shared_ptr<const BlueprintExpressionProgram> compileUnfused(const QString& expression);
  // Never throws; `variables` is only read.
  BlueprintExpressionResult evaluate(const ValueMap& variables) const;

  // Variables as a caller holds them without a map of their own: the value
  // of the program's variable `name` (an index into names()) when the map
  // would hold exactly that key, and the whole map for the rare look-up
  // that goes further (a key in another case, pi, e, an unknown name).
  class Variables {
   public:
    virtual ~Variables() = default;
    virtual const Value* exact(int name) const = 0;
    virtual const ValueMap& whole() const = 0;
  };
  // Equal to evaluate(variables.whole()).
  BlueprintExpressionResult evaluate(const Variables& variables) const;
  // The variable names as written, one per use in the formula, and their
  // hashes as map keys.
  const std::vector<QString>& names() const { return names_; }
  // Whether evaluations run the fused form (see FusedOp).
  bool isFused() const { return !fused_.empty(); }
  // The fused form's result as a number, a truth value 1 or 0, in `out`:
  // expression::toDouble of evaluate()'s value, and != 0 its toBool. False,
  // `out` left as it was, where the program has no fused form or a
  // variable no exact key: evaluate() tells then.
  bool evaluateNumber(const Variables& variables, double& out) const;
  size_t nameHash(int name) const { return nameHashes_[static_cast<size_t>(name)]; }

  // One step of the postfix program.
  struct Op {
    enum class Code : quint8 {
      number, truth, variable, negate, logicalNot, add, subtract, multiply, divide, remainder,
      greater, greaterEqual, less, lessEqual, equal, notEqual, logicalAnd, logicalOr, conditional,
    };
    Code code;
    double number = 0.0;  // number: the literal; truth: 0 or 1
    int name = -1;        // variable: index into names_
  };

  // The most variables and operands a fused form holds.
  static constexpr size_t kMaxFusedSlots = 16;
  // A step of the fused form. Numbers and truth values are one double
  // each, a truth value 1 or 0: every operand's kind is known when the
  // program is compiled but a variable's, and each variable is read and
  // converted once, up front, into a slot, as the operation that takes it
  // converts it (uses of one name converted alike share a slot). A
  // constant or slot push followed by a binary operator is folded into the
  // operator as its right operand, and a slot push before that as its left
  // one.
  struct FusedOp {
    quint8 step;          // what to do: see fusedStep() in the source
    quint8 slot = 0;      // slot push or right operand
    double number = 0.0;  // constant push or right operand
    quint8 left = 0;      // left operand, where the step takes it from a slot
  };
  // A slot of the fused form: the variable read into it, and whether it is
  // read as a truth value (else as a number).
  struct FusedSlot {
    int name;
    bool truth;
  };

 private:
  friend class BlueprintExpressionParser;
  std::vector<Op> ops_;
  std::vector<QString> names_;       // identifiers as written
  std::vector<QString> lowerNames_;  // and lower-cased
  std::vector<size_t> nameHashes_;
  // The most operands the program holds at once, as an evaluation's stack
  // needs them (0 for a failed parse, which stacks none).
  size_t depth_ = 0;
  // A failed parse keeps the ops read before the failure: their variables
  // are looked up first, as a one-pass evaluation would.
  QString error_;
  // The fused form, empty where the program has none (a parse error, an
  // equality or conditional, a result that is a variable's own value, more
  // than kMaxFusedSlots variables or operands); its slots in the order
  // their names are first used, and whether the result is a truth value.
  std::vector<FusedOp> fused_;
  std::vector<FusedSlot> fusedSlots_;
  bool truthResult_ = false;
  void fuse();
  BlueprintExpressionResult evaluateFused(const Variables& variables) const;
  bool runFused(const Variables& variables, double& out) const;
  BlueprintExpressionResult evaluateUnfused(const Variables& variables) const;
};

using BlueprintExpressionProgramPtr = std::shared_ptr<const BlueprintExpressionProgram>;

// Programs by formula text, for one prepared plan. Bounded: full, it starts
// over, so formulas built per step cannot make it grow.
class BlueprintExpressionCache {
 public:
  static constexpr qsizetype kMaxEntries = 512;
  BlueprintExpressionProgramPtr program(const QString& expression);

 private:
  QHash<QString, BlueprintExpressionProgramPtr> programs_;
};

// Conversions of the language, also used on results by the node evaluator.
namespace expression {

// A number, truth value or text as it is; a list its last element's scalar;
// a map the scalar of its first present "value", "latest", "result",
// "signal", "close", "time", "open", "high", "low", "series", "items"; else
// absent.
Value resolveScalar(const Value& value);
// From the scalar: a number; true 1, false 0; a text read as a real, else 1
// for "true" and 0 otherwise; absent 0.
double toDouble(const Value& value);
// From the scalar: truth values; numbers unless zero; texts "true" and "1".
bool toBool(const Value& value);
// Numerically within 1e-7 when either side is a number, a truth value or a
// numeric text; else the trimmed texts exactly.
bool equals(const Value& a, const Value& b);

}  // namespace expression

}  // namespace kw

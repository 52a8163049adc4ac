#pragma once
// A direct-mapped memo of answers worked out from a text, found by the
// text's block: a plan's nodes ask with the same id texts at every step,
// and each finds its answer in one slot with no hash of the text and no
// bucket chain. Two texts on one slot take turns. The slot holds its text,
// so no other text can take the block while the answer is kept; a null
// text is never kept. `salt` tells apart the askers that share one memo
// (a table, a key form).
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kw::runtime {

template <typename Answer, size_t kSlots>
class TextBlockMemo {
 public:
  // The answer kept for `text` under `salt`, else make(text), kept.
  template <typename Make>
  const Answer& of(const QString& text, std::uintptr_t salt, Make&& make) {
    const auto block = reinterpret_cast<std::uintptr_t>(text.constData());
    Slot& slot = slots_[((block >> 4) ^ (block >> 13) ^ salt) % kSlots];
    if (!slot.answer || slot.salt != salt || slot.text.isNull() || slot.text.constData() != text.constData() ||
        slot.text.size() != text.size()) {
      slot.answer.reset();
      slot.salt = salt;
      slot.text = text;
      slot.answer.emplace(make(text));
    }
    return *slot.answer;
  }

 private:
  struct Slot {
    std::uintptr_t salt = 0;
    QString text;  // held: see above
    std::optional<Answer> answer;
  };
  std::array<Slot, kSlots> slots_;
};

}  // namespace kw::runtime

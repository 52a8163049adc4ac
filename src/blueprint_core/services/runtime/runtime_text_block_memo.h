#pragma once
// A memo of answers worked out from a text, found by the text's block: a
// plan's nodes ask with the same id texts at every step, and each finds its
// answer in one of two slots with no hash of the text and no bucket chain.
// The block picks a pair of slots; a text it does not find there takes the
// slot of the pair asked less lately, so two texts that meet on one pair
// both stay (with one slot each, two of a plan's texts that met took turns
// at every step, as the allocator's addresses happened to fall) and three
// take turns. The slot holds its text, so no other text can take the block
// while the answer is kept; a null text is never kept. `salt` tells apart
// the askers that share one memo (a table, a key form).
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kw::runtime {

template <typename Answer, size_t kSlots>
class TextBlockMemo {
  static_assert(kSlots >= 2 && kSlots % 2 == 0, "the slots come in pairs");

 public:
  // The answer kept for `text` under `salt`, else make(text), kept.
  template <typename Make>
  const Answer& of(const QString& text, std::uintptr_t salt, Make&& make) {
    const auto block = reinterpret_cast<std::uintptr_t>(text.constData());
    const size_t pair = ((block >> 4) ^ (block >> 13) ^ salt) % kPairs;
    Slot* const slots = &slots_[2 * pair];
    for (size_t way = 0; way < 2; ++way) {
      if (slots[way].holds(text, salt)) {
        lately_[pair] = static_cast<std::uint8_t>(way);
        return *slots[way].answer;
      }
    }
    const size_t way = lately_[pair] ^ 1u;
    Slot& slot = slots[way];
    slot.answer.reset();
    slot.salt = salt;
    slot.text = text;
    slot.answer.emplace(make(text));
    lately_[pair] = static_cast<std::uint8_t>(way);
    return *slot.answer;
  }

 private:
  static constexpr size_t kPairs = kSlots / 2;
  struct Slot {
    std::uintptr_t salt = 0;
    QString text;  // held: see above
    std::optional<Answer> answer;

    bool holds(const QString& asked, std::uintptr_t askedSalt) const {
      return answer && salt == askedSalt && !text.isNull() && text.constData() == asked.constData() &&
             text.size() == asked.size();
    }
  };
  std::array<Slot, kSlots> slots_;
  std::array<std::uint8_t, kPairs> lately_{};  // the slot of each pair asked last
};

}  // namespace kw::runtime

#include "dravel_shape/clusters.h"

#include <base/texto.h>
#include <pthread.h>
#include <unicode/uchar.h>

#include <memory>

#include "icu_iterators.h"

namespace dravel_shape {

namespace {

struct IteratorSlot {
  UBreakIterator* iterator = nullptr;
  UText* text = nullptr;
  ~IteratorSlot() {
    if (iterator) ubrk_close(iterator);
    if (text) utext_close(text);
  }
};

struct IteratorSlots {
  IteratorSlot slots[2];
};

void release_slots(void* slots) { delete static_cast<IteratorSlots*>(slots); }

// A thread's iterators, released when the thread ends by a key of the threads library
// rather than by a thread_local's destructor: registering such a destructor waits for the
// dynamic loader's lock, which a thread loading a library (a GPU driver, for tens of
// milliseconds at start-up) holds meanwhile. The main thread's stay until the process ends.
IteratorSlots& thread_slots() {
  static const pthread_key_t key = [] {
    pthread_key_t made;
    pthread_key_create(&made, release_slots);
    return made;
  }();
  thread_local IteratorSlots* slots = nullptr;
  if (!slots) {
    slots = new IteratorSlots;
    pthread_setspecific(key, slots);
  }
  return *slots;
}

}  // namespace

UBreakIterator* break_iterator(BreakKind kind, std::string_view text) {
  IteratorSlot& slot = thread_slots().slots[kind == BreakKind::Character ? 0 : 1];
  UErrorCode status = U_ZERO_ERROR;
  if (!slot.iterator) {
    slot.iterator = ubrk_open(kind == BreakKind::Character ? UBRK_CHARACTER : UBRK_LINE, "en",
                              nullptr, 0, &status);
    if (U_FAILURE(status)) {
      slot.iterator = nullptr;
      return nullptr;
    }
  }
  status = U_ZERO_ERROR;
  slot.text = utext_openUTF8(slot.text, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) return nullptr;
  ubrk_setUText(slot.iterator, slot.text, &status);
  if (U_FAILURE(status)) return nullptr;
  return slot.iterator;
}

DecodedChar decode_utf8(std::string_view text, std::size_t offset) {
  const auto decoded = base::texto::decodificar(text.substr(offset));
  return {decoded.punto, static_cast<std::uint32_t>(decoded.largo)};
}

namespace {

EmojiPresentation classify(std::string_view text, std::size_t start, std::size_t end) {
  bool first = true;
  bool starts_with_emoji = false;
  bool zwj = false;
  int pictographs = 0;
  int regional_indicators = 0;
  for (std::size_t i = start; i < end;) {
    const auto [c, length] = decode_utf8(text, i);
    i += length;
    if (c == 0xFE0F || c == 0x20E3) return EmojiPresentation::Emoji;
    if (c == 0xFE0E) return EmojiPresentation::Text;
    if (c == 0x200D) zwj = true;
    if (!first && u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER)) return EmojiPresentation::Emoji;
    if (u_hasBinaryProperty(c, UCHAR_REGIONAL_INDICATOR)) ++regional_indicators;
    if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC)) ++pictographs;
    if (first) starts_with_emoji = u_hasBinaryProperty(c, UCHAR_EMOJI);
    first = false;
  }
  if (regional_indicators >= 2 || (zwj && pictographs >= 2)) return EmojiPresentation::Emoji;
  return starts_with_emoji ? EmojiPresentation::Default : EmojiPresentation::None;
}

}  // namespace

std::vector<Cluster> grapheme_clusters(std::string_view text) {
  std::vector<Cluster> clusters;
  if (text.empty()) return clusters;
  UBreakIterator* iterator = break_iterator(BreakKind::Character, text);
  std::size_t start = 0;
  auto add = [&](std::size_t end) {
    clusters.push_back({start, end, classify(text, start, end)});
    start = end;
  };
  if (iterator) {
    for (int32_t boundary = ubrk_following(iterator, 0); boundary != UBRK_DONE;
         boundary = ubrk_next(iterator)) {
      const auto end = static_cast<std::size_t>(boundary);
      if (end > start && end <= text.size()) add(end);
    }
  }
  if (start < text.size()) add(text.size());
  return clusters;
}

}  // namespace dravel_shape

/*
 * Exercises the two-generation cache of shaped layouts through its lookups and sizes. Insertions
 * fill a current generation, a full one becomes the previous one, and a hit found there moves back
 * to the current one. The other tests check that changing one field gives a different key, and
 * that an entry outlives the strings its key was built from. Keys start from one helper, which
 * sets the text and the size and leaves the remaining fields at their defaults.
 */
#include <dravel_text/shape_cache.h>
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace dravel_text {
namespace AYLLU_ARCHIVO_PRUEBA {

ShapeKey key_for(const std::string& text) {
  ShapeKey key;
  key.text = text;
  // The size is stored as the float's bit pattern, so keys compare bits and not float values.
  key.size = std::bit_cast<std::uint32_t>(16.0f);
  return key;
}

TEST(ShapeCache, RotatesGenerationsAndPromotesHitsFromThePrevious) {
  ShapeCache cache;
  std::vector<std::string> texts;
  for (int i = 0; i < 2000; ++i) texts.push_back("text " + std::to_string(i));
  for (int i = 0; i < 513; ++i) cache.insert(key_for(texts[i]), {});
  // The 513th insertion found 512 entries and rotated.
  EXPECT_EQ(cache.previous_size(), 512u);
  EXPECT_EQ(cache.current_size(), 1u);
  ASSERT_TRUE(cache.get(key_for(texts[0])));
  EXPECT_TRUE(cache.in_current(key_for(texts[0])));
  EXPECT_FALSE(cache.in_previous(key_for(texts[0])));
  EXPECT_EQ(cache.current_size(), 2u);
  // The hit moved its entry instead of copying it: 512 - 1 = 511 remain here, and the current
  // generation went from 1 to 2.
  EXPECT_EQ(cache.previous_size(), 511u);
  // 510 more fill the current generation to 512; the 511th rotates and drops the 511
  // layouts of the first generation that were not asked for again.
  for (int i = 513; i < 1023; ++i) cache.insert(key_for(texts[i]), {});
  EXPECT_EQ(cache.current_size(), 512u);
  EXPECT_EQ(cache.previous_size(), 511u);
  cache.insert(key_for(texts[1023]), {});
  EXPECT_EQ(cache.previous_size(), 512u);
  EXPECT_EQ(cache.current_size(), 1u);
  // Text 0 survived two rotations only because the earlier hit had moved it; texts 1 to 511 stayed
  // behind and went with their generation. Text 512 opened the second generation, which is now the
  // previous one.
  EXPECT_TRUE(cache.get(key_for(texts[0])));
  EXPECT_FALSE(cache.get(key_for(texts[1])));
  EXPECT_FALSE(cache.get(key_for(texts[511])));
  EXPECT_TRUE(cache.get(key_for(texts[512])));
}

TEST(ShapeCache, KeysCompareEveryFieldExactly) {
  const std::string text = "abc";
  const ShapeKey base = key_for(text);
  std::vector<ShapeKey> variants;
  auto variant = [&](auto change) {
    ShapeKey key = base;
    change(key);
    variants.push_back(key);
  };
  // As floats -0.0 equals 0.0, but the sign bit differs, so the keys must differ too.
  variant([](ShapeKey& k) { k.letter_spacing = std::bit_cast<std::uint32_t>(-0.0f); });
  // An empty family is a value that has been set, and it must not match a key whose family is
  // absent.
  variant([](ShapeKey& k) { k.family = ""; });
  variant([](ShapeKey& k) { k.family = "Inter"; });
  variant([](ShapeKey& k) { k.max_width = 0; });
  variant([](ShapeKey& k) { k.max_width = std::bit_cast<std::uint32_t>(100.0f); });
  variant([](ShapeKey& k) { k.features = "\"liga\" 0"; });
  variant([](ShapeKey& k) { k.variations = "\"wght\" 500"; });
  variant([](ShapeKey& k) { k.italic = true; });
  variant([](ShapeKey& k) { k.underline = true; });
  variant([](ShapeKey& k) { k.strikethrough = true; });
  variant([](ShapeKey& k) { k.break_anywhere = true; });
  variant([](ShapeKey& k) { k.alignment = 3; });
  variant([](ShapeKey& k) { k.text = "abcd"; });

  ShapeCache cache;
  cache.insert(base, {});
  for (const ShapeKey& key : variants) EXPECT_FALSE(cache.get(key));
  EXPECT_TRUE(cache.get(key_for(std::string("abc"))));  // equal bytes, another string
  cache.clear();
  EXPECT_FALSE(cache.get(base));
}

TEST(ShapeCache, KeepsItsOwnCopyOfAKeysTexts) {
  ShapeCache cache;
  {
    std::string text(64, 'a');  // long enough to live outside the string itself
    std::string family = "Inter";
    ShapeKey key = key_for(text);
    key.family = family;
    key.features = "\"liga\" 0";
    cache.insert(key, {});
    // An assignment of equal length can reuse the buffer, so a cache that merely pointed at it
    // would now read 64 b's and miss the lookup below.
    text.assign(64, 'b');
    family.assign("Other");
  }
  const std::string text(64, 'a');
  ShapeKey key = key_for(text);
  key.family = "Inter";
  key.features = "\"liga\" 0";
  EXPECT_TRUE(cache.in_current(key));
  key.family.reset();
  EXPECT_FALSE(cache.in_current(key));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_text

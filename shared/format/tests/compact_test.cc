#include <base/hex.h>
#include <format/campos.h>
#include <format/compact.h>
#include <gtest/gtest.h>

#include <iomanip>
#include <limits>
#include <sstream>
#include <type_traits>

namespace AYLLU_ARCHIVO_PRUEBA {

using format::compact::Error;
using format::compact::Reader;
using format::compact::Result;
using format::compact::Writer;

std::string error_name(Error error) {
  switch (error) {
    case Error::Truncated:
      return "Truncated";
    case Error::BadVarint:
      return "BadVarint";
    case Error::BadTag:
      return "BadTag";
    case Error::BadUtf8:
      return "BadUtf8";
    case Error::UnknownVariant:
      return "UnknownVariant";
    case Error::UnexpectedLength:
      return "UnexpectedLength";
  }
  return "?";
}

// Renders a read value, or its error, as a short text for the tables below.
template <std::integral T>
std::string show(T value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_signed_v<T>) {
    return std::to_string(static_cast<int64_t>(value));
  } else {
    return std::to_string(static_cast<uint64_t>(value));
  }
}
std::string show(float value) {
  std::ostringstream out;
  out << std::setprecision(9) << value;
  return out.str();
}
std::string show(double value) {
  std::ostringstream out;
  out << std::setprecision(17) << value;
  return out.str();
}
std::string show(const std::string& value) { return "\"" + value + "\""; }
std::string show(const base::Bytes& value) { return "0x" + base::hex::encode(value); }
template <size_t N>
std::string show(const base::ByteArray<N>& value) {
  return "0x" + base::hex::encode(value);
}
template <typename T>
std::string show(const std::optional<T>& value) {
  return value ? "some " + show(*value) : "none";
}
template <typename T>
std::string show(const std::vector<T>& items) {
  std::string out = "[";
  for (const auto& item : items) out += (out.size() > 1 ? " " : "") + show(item);
  return out + "]";
}
template <typename T>
std::string show(const Result<T>& result) {
  if (!result) return "error " + error_name(result.error());
  return show(*result);
}

using ReadFn = std::string (*)(Reader&);

struct Case {
  const char* input;  // hex
  ReadFn read;
  std::string expected;
  size_t consumed;  // bytes read on success; the rest of the input must be left alone
};

Result<uint16_t> read_u16_item(Reader& r) { return r.u16(); }

// clang-format off
const ReadFn u8 = [](Reader& r) { return show(r.u8()); };
const ReadFn boolean = [](Reader& r) { return show(r.boolean()); };
const ReadFn u16 = [](Reader& r) { return show(r.u16()); };
const ReadFn u32 = [](Reader& r) { return show(r.u32()); };
const ReadFn u64 = [](Reader& r) { return show(r.u64()); };
const ReadFn i32 = [](Reader& r) { return show(r.i32()); };
const ReadFn i64 = [](Reader& r) { return show(r.i64()); };
const ReadFn f32 = [](Reader& r) { return show(r.f32()); };
const ReadFn f64 = [](Reader& r) { return show(r.f64()); };
const ReadFn length = [](Reader& r) { return show(r.length()); };
const ReadFn raw4 = [](Reader& r) { return show(r.raw<4>()); };
const ReadFn bytes = [](Reader& r) { return show(r.bytes()); };
const ReadFn text = [](Reader& r) { return show(r.text()); };
const ReadFn optional_u16 = [](Reader& r) { return show(r.optional(read_u16_item)); };
const ReadFn sequence_u16 = [](Reader& r) { return show(r.sequence(read_u16_item)); };

const Case kCases[] = {
  // Single bytes and booleans; whatever follows the value is ignored.
  {"", u8, "error Truncated", 0},
  {"ff", u8, "255", 1},
  {"05ff", u8, "5", 1},
  {"00", boolean, "false", 1},
  {"01ff", boolean, "true", 1},
  {"02", boolean, "error BadTag", 0},
  {"80", boolean, "error BadTag", 0},
  {"ff", boolean, "error BadTag", 0},
  {"", boolean, "error Truncated", 0},

  // 16-bit varints: at most 3 bytes, and the third carries only the top 2 bits.
  {"00", u16, "0", 1},
  {"7f", u16, "127", 1},
  {"8001", u16, "128", 2},
  {"ac0205", u16, "300", 2},
  {"ffff03", u16, "65535", 3},
  {"808000", u16, "0", 3},  // padded, but within the width
  {"ffff04", u16, "error BadVarint", 0},  // 65536: overflows in the last byte
  {"ffff7f", u16, "error BadVarint", 0},
  {"ffff83", u16, "error BadVarint", 0},  // a third byte that continues
  {"80808000", u16, "error BadVarint", 0},  // four bytes
  {"", u16, "error Truncated", 0},
  {"80", u16, "error Truncated", 0},
  {"ffff", u16, "error Truncated", 0},

  // 32-bit varints: at most 5 bytes, the fifth carrying the top 4 bits.
  {"ffffffff0f", u32, "4294967295", 5},
  {"8080808000", u32, "0", 5},
  {"ffffffff10", u32, "error BadVarint", 0},
  {"ffffffff8f", u32, "error BadVarint", 0},
  {"808080808000", u32, "error BadVarint", 0},
  {"ffffffff", u32, "error Truncated", 0},

  // 64-bit varints: at most 10 bytes, the tenth carrying the top bit.
  {"ffffffffffffffffff01", u64, "18446744073709551615", 10},
  {"80808080808080808000", u64, "0", 10},
  {"ffffffffffffffffff02", u64, "error BadVarint", 0},
  {"ffffffffffffffffff81", u64, "error BadVarint", 0},
  {"8080808080808080808000", u64, "error BadVarint", 0},
  {"ffffffffffffffffff", u64, "error Truncated", 0},

  // Signed integers are zigzag-mapped: 0, -1, 1, -2, ...
  {"00", i32, "0", 1},
  {"01", i32, "-1", 1},
  {"02", i32, "1", 1},
  {"03", i32, "-2", 1},
  {"feffffff0f", i32, "2147483647", 5},
  {"ffffffff0f", i32, "-2147483648", 5},
  {"ffffffff1f", i32, "error BadVarint", 0},
  {"01", i64, "-1", 1},
  {"feffffffffffffffff01", i64, "9223372036854775807", 10},
  {"ffffffffffffffffff01", i64, "-9223372036854775808", 10},
  {"ffffffffffffffffff03", i64, "error BadVarint", 0},

  // Floats are their IEEE 754 bytes, little-endian (bytes from Python's struct.pack).
  {"0000803f", f32, "1", 4},
  {"cdcccc3dff", f32, "0.100000001", 4},
  {"000080ff", f32, "-inf", 4},
  {"ffff7f7f", f32, "3.40282347e+38", 4},
  {"000080", f32, "error Truncated", 0},
  {"000000000000f03f", f64, "1", 8},
  {"9a9999999999b93f", f64, "0.10000000000000001", 8},
  {"000000000000f0bf", f64, "-1", 8},
  {"00000000000000", f64, "error Truncated", 0},

  // Counts: refused when more than the bytes left, so nothing is allocated for them.
  {"00", length, "0", 1},
  {"03616263", length, "3", 1},
  {"04616263", length, "error Truncated", 0},
  {"ffffffffffffffffff01", length, "error Truncated", 0},
  {"ffffffffffffffffff02", length, "error BadVarint", 0},

  // Fixed-size arrays are raw.
  {"0102030405", raw4, "0x01020304", 4},
  {"010203", raw4, "error Truncated", 0},

  // Byte strings.
  {"00", bytes, "0x", 1},
  {"03616263ff", bytes, "0x616263", 4},
  {"0561", bytes, "error Truncated", 0},
  {"", bytes, "error Truncated", 0},
  {"ffffffff0f00", bytes, "error Truncated", 0},

  // Texts: UTF-8 as RFC 3629 defines it.
  {"00", text, "\"\"", 1},
  {"03616263ff", text, "\"abc\"", 4},
  {"0100", text, std::string("\"\0\"", 3), 2},
  {"02c3a9", text, "\"\xc3\xa9\"", 3},              // U+00E9
  {"03e282ac", text, "\"\xe2\x82\xac\"", 4},        // U+20AC
  {"03ed9fbf", text, "\"\xed\x9f\xbf\"", 4},        // U+D7FF, below the surrogates
  {"03ee8080", text, "\"\xee\x80\x80\"", 4},        // U+E000, above them
  {"03efbfbf", text, "\"\xef\xbf\xbf\"", 4},        // U+FFFF
  {"04f0908080", text, "\"\xf0\x90\x80\x80\"", 5},  // U+10000
  {"04f48fbfbf", text, "\"\xf4\x8f\xbf\xbf\"", 5},  // U+10FFFF
  {"0180", text, "error BadUtf8", 0},       // a lone continuation byte
  {"01c3", text, "error BadUtf8", 0},       // a sequence cut by the end of the text
  {"02e282", text, "error BadUtf8", 0},
  {"02c341", text, "error BadUtf8", 0},     // a lead byte followed by ASCII
  {"03e28241", text, "error BadUtf8", 0},
  {"02c0af", text, "error BadUtf8", 0},     // overlong "/"
  {"02c180", text, "error BadUtf8", 0},     // overlong U+0040
  {"03e080af", text, "error BadUtf8", 0},   // overlong in three bytes
  {"04f08080af", text, "error BadUtf8", 0}, // overlong in four bytes
  {"04f08fbfbf", text, "error BadUtf8", 0}, // overlong U+FFFF
  {"03eda080", text, "error BadUtf8", 0},   // U+D800
  {"03edbfbf", text, "error BadUtf8", 0},   // U+DFFF
  {"04f4908080", text, "error BadUtf8", 0}, // above U+10FFFF
  {"04f5808080", text, "error BadUtf8", 0},
  {"01fe", text, "error BadUtf8", 0},
  {"01ff", text, "error BadUtf8", 0},
  {"03e282", text, "error Truncated", 0},

  // Optional values: 0, or 1 followed by the value.
  {"00ff", optional_u16, "none", 1},
  {"01ffff03", optional_u16, "some 65535", 4},
  {"02", optional_u16, "error BadTag", 0},
  {"0100", optional_u16, "some 0", 2},
  {"01", optional_u16, "error Truncated", 0},
  {"01ffff04", optional_u16, "error BadVarint", 0},
  {"", optional_u16, "error Truncated", 0},

  // Sequences: a count, then the items.
  {"00", sequence_u16, "[]", 1},
  {"020102ff", sequence_u16, "[1 2]", 3},
  {"02ac0201", sequence_u16, "[300 1]", 4},
  {"0301 02", sequence_u16, "error Truncated", 0},
  {"0201ffff", sequence_u16, "error Truncated", 0},  // the count fits, the last item does not
  {"02ffff0401", sequence_u16, "error BadVarint", 0},
  {"ffffffff0f00", sequence_u16, "error Truncated", 0},
};
// clang-format on

// A reader views its input: it takes views and named byte strings, never a temporary that
// owns its bytes.
static_assert(std::is_constructible_v<Reader, base::ByteView>);
static_assert(std::is_constructible_v<Reader, base::Bytes&>);
static_assert(std::is_constructible_v<Reader, const base::Bytes&>);
static_assert(std::is_constructible_v<Reader, const base::ByteArray<4>&>);
static_assert(!std::is_constructible_v<Reader, base::Bytes>);
static_assert(!std::is_constructible_v<Reader, base::Bytes&&>);
static_assert(!std::is_constructible_v<Reader, const base::Bytes&&>);
static_assert(!std::is_constructible_v<Reader, base::ByteArray<4>>);

TEST(Compact, ReaderTable) {
  for (const Case& c : kCases) {
    std::string input_hex = c.input;
    std::erase(input_hex, ' ');
    const auto input = base::hex::decode(input_hex);
    ASSERT_TRUE(input) << c.input;
    Reader reader(*input);
    EXPECT_EQ(c.read(reader), c.expected) << "input " << c.input;
    if (c.expected.starts_with("error")) continue;
    EXPECT_EQ(reader.position(), c.consumed) << "input " << c.input;
    EXPECT_EQ(reader.remaining(), input->size() - c.consumed) << "input " << c.input;
  }
}

// A record is read field by field; bytes after it are left to the caller.
TEST(Compact, WriterMatchesHandBuiltBytes) {
  Writer writer;
  writer.u8(0xab);
  writer.boolean(true);
  writer.u16(65535);
  writer.u32(300);
  writer.u64(std::numeric_limits<uint64_t>::max());
  writer.i32(-2);
  writer.i64(std::numeric_limits<int64_t>::min());
  writer.f32(0.1f);
  writer.f64(-1.0);
  writer.raw(base::as_bytes("xy"));
  writer.text("\xc3\xa9");
  writer.optional(std::optional<uint16_t>(), [](Writer& w, uint16_t v) { w.u16(v); });
  writer.optional(std::optional<uint16_t>(128), [](Writer& w, uint16_t v) { w.u16(v); });
  writer.sequence(std::vector<uint32_t>{1, 2}, [](Writer& w, uint32_t v) { w.u32(v); });
  writer.variant(3);
  const base::Bytes record = std::move(writer).finish();
  EXPECT_EQ(base::hex::encode(record),
            "ab"                    // u8
            "01"                    // boolean
            "ffff03"                // u16 65535
            "ac02"                  // u32 300
            "ffffffffffffffffff01"  // u64 max
            "03"                    // i32 -2
            "ffffffffffffffffff01"  // i64 min
            "cdcccc3d"              // f32 0.1
            "000000000000f0bf"      // f64 -1
            "7879"                  // raw "xy"
            "02c3a9"                // text "é"
            "00"                    // none
            "018001"                // some 128
            "020102"                // [1, 2]
            "03");                  // variant 3

  base::Bytes with_trailing = record;
  with_trailing.push_back(0xee);
  Reader reader(with_trailing);
  EXPECT_EQ(*reader.u8(), 0xab);
  EXPECT_EQ(*reader.boolean(), true);
  EXPECT_EQ(*reader.u16(), 65535);
  EXPECT_EQ(*reader.u32(), 300u);
  EXPECT_EQ(*reader.u64(), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(*reader.i32(), -2);
  EXPECT_EQ(*reader.i64(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(*reader.f32(), 0.1f);
  EXPECT_EQ(*reader.f64(), -1.0);
  EXPECT_EQ(show(*reader.raw<2>()), "0x7879");
  EXPECT_EQ(*reader.text(), "\xc3\xa9");
  EXPECT_EQ(*reader.optional(read_u16_item), std::nullopt);
  EXPECT_EQ(*reader.optional(read_u16_item), std::optional<uint16_t>(128));
  EXPECT_EQ(*reader.sequence([](Reader& r) { return r.u32(); }), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(*reader.variant(), 3u);
  EXPECT_EQ(reader.remaining(), 1u);
  EXPECT_FALSE(reader.at_end());
}

// Every value survives a round trip at the edges of its width.
TEST(Compact, RoundTripsAtTheEdges) {
  for (int64_t value :
       {std::numeric_limits<int64_t>::min(), int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{63},
        int64_t{-64}, int64_t{64}, std::numeric_limits<int64_t>::max()}) {
    Writer writer;
    writer.i64(value);
    const base::Bytes bytes = std::move(writer).finish();
    EXPECT_EQ(*Reader(bytes).i64(), value);
  }
  for (int32_t value :
       {std::numeric_limits<int32_t>::min(), -1, 0, 1, std::numeric_limits<int32_t>::max()}) {
    Writer writer;
    writer.i32(value);
    const base::Bytes bytes = std::move(writer).finish();
    EXPECT_EQ(*Reader(bytes).i32(), value);
  }
  for (uint64_t shift = 0; shift < 64; ++shift) {
    const uint64_t value = uint64_t{1} << shift;
    Writer writer;
    writer.u64(value);
    writer.u64(value - 1);
    const base::Bytes bytes = std::move(writer).finish();
    Reader reader(bytes);
    EXPECT_EQ(*reader.u64(), value);
    EXPECT_EQ(*reader.u64(), value - 1);
    EXPECT_TRUE(reader.at_end());
  }
}

TEST(Compact, DeserializarIgnoresTrailingBytes) {
  const base::Bytes input = {0x02, 0x68, 0x69, 0xff, 0xff};
  const auto read = format::compact::deserializar<std::string>(input);
  EXPECT_EQ(read, "hi");
}

TEST(Compact, DisplayTexts) {
  EXPECT_EQ(format::compact::display(Error::Truncated), "la entrada termina antes de tiempo");
  EXPECT_EQ(format::compact::display(Error::BadUtf8), "texto que no es UTF-8");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA

// The compact binary encoding of stored and exchanged records.
//
// Fields go in declaration order, with no names or tags:
//   - unsigned integers, lengths, counts and enumeration indices are LEB128 varints, of at
//     most 3 bytes for 16 bits, 5 for 32 and 10 for 64;
//   - signed integers are zigzag-mapped, then written as varints;
//   - booleans and single bytes are one raw byte; a 32-bit float is its 4 IEEE 754 bytes,
//     a 64-bit float its 8, little-endian;
//   - fixed-size byte arrays are raw; byte strings, texts and sequences are a varint count
//     followed by the items;
//   - an optional value is the byte 0, or the byte 1 followed by the value;
//   - an enumeration is its varint index followed by that variant's fields.
//
// A reader refuses truncated input, an overlong varint (or one whose value does not fit),
// an optional or boolean byte other than 0 or 1 and invalid UTF-8, and ignores whatever
// follows the record. It never allocates from a count it has read before the bytes that
// count promises are there: every item of a sequence takes at least one byte, so a count
// larger than the bytes left is refused as truncated.
//
// Writers and readers are values owned by one thread.
#pragma once

#include <base/bytes.h>
#include <base/try.h>

#include <concepts>
#include <cstring>
#include <expected>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace format::compact {

enum class Error : uint8_t {
  Truncated,         // the input ended inside the record
  BadVarint,         // a varint longer than its type allows, or whose value overflows it
  BadTag,            // an optional or boolean byte other than 0 or 1
  BadUtf8,           // a text that is not UTF-8
  UnknownVariant,    // an enumeration index the record does not have
  UnexpectedLength,  // a count other than the one a fixed-size field requires
};

std::string_view display(Error error);

template <typename T>
using Result = std::expected<T, Error>;

bool is_utf8(std::string_view text);

class Writer {
 public:
  Writer() = default;

  void u8(uint8_t value) { out_.push_back(value); }
  void boolean(bool value) { out_.push_back(value ? 1 : 0); }
  void u16(uint16_t value) { varint(value); }
  void u32(uint32_t value) { varint(value); }
  void u64(uint64_t value) { varint(value); }
  void i32(int32_t value) { varint(zigzag(value)); }
  void i64(int64_t value) { varint(zigzag(value)); }
  void f32(float value);
  void f64(double value);

  // A count, a length or an enumeration index.
  void length(size_t value) { varint(value); }
  void variant(uint32_t index) { varint(index); }

  // Raw bytes with no count: fixed-size arrays.
  void raw(base::ByteView bytes) { base::append(out_, bytes); }
  // A byte string: its length, then its bytes.
  void bytes(base::ByteView bytes) {
    length(bytes.size());
    raw(bytes);
  }
  void text(std::string_view text) {
    textos_utf8_ = textos_utf8_ && is_utf8(text);
    bytes(base::as_bytes(text));
  }

  template <typename T, typename WriteValue>
  void optional(const std::optional<T>& value, WriteValue&& write_value) {
    if (value) {
      u8(1);
      write_value(*this, *value);
    } else {
      u8(0);
    }
  }

  template <typename T, typename WriteItem>
  void sequence(const std::vector<T>& items, WriteItem&& write_item) {
    length(items.size());
    for (const auto& item : items) write_item(*this, item);
  }

  // Whether every text written so far is UTF-8: one that is not is written all the same, but
  // could never be read back.
  bool textos_utf8() const { return textos_utf8_; }

  const base::Bytes& data() const { return out_; }
  base::Bytes finish() && { return std::move(out_); }

 private:
  static uint64_t zigzag(int64_t value) {
    return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
  }
  void varint(uint64_t value) {
    while (value >= 0x80) {
      out_.push_back(static_cast<uint8_t>(value) | 0x80);
      value >>= 7;
    }
    out_.push_back(static_cast<uint8_t>(value));
  }

  base::Bytes out_;
  bool textos_utf8_ = true;
};

class Reader {
 public:
  explicit Reader(base::ByteView input) : input_(input) {}
  // The reader keeps a view of its input, so it cannot take a temporary that owns its bytes
  // (a byte string returned by a call): that would be destroyed before it is read.
  template <typename Owner>
  requires(std::ranges::contiguous_range<Owner> &&
           !std::ranges::borrowed_range<Owner>) explicit Reader(Owner&&) = delete;

  Result<uint8_t> u8();
  Result<bool> boolean();
  Result<uint16_t> u16() { return unsigned_varint<uint16_t>(); }
  Result<uint32_t> u32() { return unsigned_varint<uint32_t>(); }
  Result<uint64_t> u64() { return unsigned_varint<uint64_t>(); }
  Result<int32_t> i32();
  Result<int64_t> i64();
  Result<float> f32();
  Result<double> f64();

  // A count of items that each take at least one byte; refused when fewer bytes remain.
  Result<size_t> length();
  Result<uint32_t> variant() { return u32(); }

  template <size_t N>
  Result<base::ByteArray<N>> raw() {
    base::ByteArray<N> out{};
    TRY(raw_into(out));
    return out;
  }
  Result<void> raw_into(std::span<uint8_t> out);
  Result<base::Bytes> bytes();
  Result<std::string> text();

  // An optional value: the byte 0, or 1 followed by what `read_value(*this)` reads.
  template <typename ReadValue>
  auto optional(ReadValue&& read_value)
      -> Result<std::optional<typename std::invoke_result_t<ReadValue, Reader&>::value_type>> {
    using T = typename std::invoke_result_t<ReadValue, Reader&>::value_type;
    // Built in place: g++ 12 warns (maybe-uninitialized) when an empty optional is
    // moved into the result.
    Result<std::optional<T>> out(std::in_place);
    const bool present = TRY(boolean());
    if (present) out->emplace(TRY(read_value(*this)));
    return out;
  }

  // A sequence: a count, then that many items read by `read_item(*this)`.
  template <typename ReadItem>
  auto sequence(ReadItem&& read_item)
      -> Result<std::vector<typename std::invoke_result_t<ReadItem, Reader&>::value_type>> {
    using T = typename std::invoke_result_t<ReadItem, Reader&>::value_type;
    const size_t count = TRY(length());
    std::vector<T> items;
    for (size_t i = 0; i < count; ++i) items.push_back(TRY(read_item(*this)));
    return items;
  }

  size_t position() const { return position_; }
  size_t remaining() const { return input_.size() - position_; }
  bool at_end() const { return position_ == input_.size(); }

 private:
  template <std::unsigned_integral T>
  Result<T> unsigned_varint() {
    constexpr int kBits = sizeof(T) * 8;
    constexpr int kMaxBytes = (kBits + 6) / 7;
    uint64_t value = 0;
    for (int i = 0; i < kMaxBytes; ++i) {
      if (position_ == input_.size()) return std::unexpected(Error::Truncated);
      const uint8_t byte = input_[position_++];
      const uint64_t payload = byte & 0x7f;
      if (i == kMaxBytes - 1) {
        // The last byte may carry only the bits the type has left, and cannot continue.
        const int bits_left = kBits - 7 * i;
        if ((byte & 0x80) != 0 || (payload >> bits_left) != 0)
          return std::unexpected(Error::BadVarint);
      }
      value |= payload << (7 * i);
      if ((byte & 0x80) == 0) return static_cast<T>(value);
    }
    return std::unexpected(Error::BadVarint);
  }

  base::ByteView input_;
  size_t position_ = 0;
};

}  // namespace format::compact

#include <base/texto.h>
#include <format/compact.h>

#include <bit>

namespace format::compact {

std::string_view display(Error error) {
  switch (error) {
    case Error::Truncated:
      return "la entrada termina antes de tiempo";
    case Error::BadVarint:
      return "varint demasiado largo";
    case Error::BadTag:
      return "byte de opción o booleano distinto de 0 y 1";
    case Error::BadUtf8:
      return "texto que no es UTF-8";
    case Error::UnknownVariant:
      return "variante desconocida";
    case Error::UnexpectedLength:
      return "longitud inesperada";
  }
  return "";
}

bool is_utf8(std::string_view text) { return base::texto::es_utf8(text); }

void Writer::f32(float value) { base::append_le(out_, std::bit_cast<uint32_t>(value)); }

void Writer::f64(double value) { base::append_le(out_, std::bit_cast<uint64_t>(value)); }

Result<uint8_t> Reader::u8() {
  if (position_ == input_.size()) return std::unexpected(Error::Truncated);
  return input_[position_++];
}

Result<bool> Reader::boolean() {
  const uint8_t byte = TRY(u8());
  if (byte > 1) return std::unexpected(Error::BadTag);
  return byte == 1;
}

Result<int32_t> Reader::i32() {
  const uint32_t value = TRY(u32());
  return static_cast<int32_t>((value >> 1) ^ (~(value & 1) + 1));
}

Result<int64_t> Reader::i64() {
  const uint64_t value = TRY(u64());
  return static_cast<int64_t>((value >> 1) ^ (~(value & 1) + 1));
}

Result<float> Reader::f32() {
  const base::ByteArray<4> bytes = TRY(raw<4>());
  return std::bit_cast<float>(base::load_le<uint32_t>(bytes));
}

Result<double> Reader::f64() {
  const base::ByteArray<8> bytes = TRY(raw<8>());
  return std::bit_cast<double>(base::load_le<uint64_t>(bytes));
}

Result<size_t> Reader::length() {
  const uint64_t count = TRY(u64());
  if (count > remaining()) return std::unexpected(Error::Truncated);
  return static_cast<size_t>(count);
}

Result<void> Reader::raw_into(std::span<uint8_t> out) {
  if (out.size() > remaining()) return std::unexpected(Error::Truncated);
  // memcpy must not see the null pointer of an empty span, even for zero bytes.
  if (out.empty()) return {};
  std::memcpy(out.data(), input_.data() + position_, out.size());
  position_ += out.size();
  return {};
}

Result<base::Bytes> Reader::bytes() {
  const size_t count = TRY(length());
  base::Bytes out(input_.begin() + position_, input_.begin() + position_ + count);
  position_ += count;
  return out;
}

Result<std::string> Reader::text() {
  const size_t count = TRY(length());
  std::string out(reinterpret_cast<const char*>(input_.data()) + position_, count);
  position_ += count;
  if (!is_utf8(out)) return std::unexpected(Error::BadUtf8);
  return out;
}

}  // namespace format::compact

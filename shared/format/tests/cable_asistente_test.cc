#include <format/cable_asistente.h>
#include <gtest/gtest.h>

#include "record_vectors.h"

namespace AYLLU_ARCHIVO_PRUEBA {

using format::cable::AccionPropuesta;
using format::cable::Contexto;
using format::cable::MensajeAsistente;
namespace compact = format::compact;

TEST(MensajeAsistente, MatchesTheHandBuiltBytes) {
  struct Case {
    const char* vector;
    MensajeAsistente mensaje;
  };
  const Case cases[] = {
      {"asistente_consulta",
       {MensajeAsistente::Consulta{
           .id = 300,
           .texto = "hola",
           .contexto = Contexto{.textos = {"a", "ñ"},
                                .referencia_a = std::nullopt,
                                .referencia_b = record_vectors::hash_b()}}}},
      {"asistente_propuesta",
       {MensajeAsistente::Propuesta{
           .id = 7, .accion = {AccionPropuesta::Notar{"ver"}}, .texto = "¿sí?", .valor = 1.5f}}},
      {"asistente_instalar",
       {MensajeAsistente::Propuesta{
           .id = 1,
           .accion = {AccionPropuesta::InstalarApp{record_vectors::hash_a()}},
           .texto = "",
           .valor = -0.25f}}},
  };
  for (const Case& c : cases) {
    const base::Bytes stored = c.mensaje.serializar().value();
    EXPECT_EQ(record_vectors::hex(stored), record_vectors::all()[c.vector]["message"]) << c.vector;
    EXPECT_EQ(MensajeAsistente::deserializar(record_vectors::bytes(c.vector)).value(), c.mensaje)
        << c.vector;
  }
}

TEST(MensajeAsistente, EveryVariantRoundTripsAndEveryCutIsRefused) {
  const MensajeAsistente mensajes[] = {
      {MensajeAsistente::Consulta{.id = UINT64_MAX, .texto = "", .contexto = {}}},
      {MensajeAsistente::Propuesta{
          .id = 0, .accion = {AccionPropuesta::LanzarApp{UINT32_MAX}}, .texto = "x", .valor = 0}},
      {MensajeAsistente::Propuesta{.id = 2,
                                   .accion = {AccionPropuesta::CambiarConfiguracion{}},
                                   .texto = "y",
                                   .valor = -1e30f}},
      {MensajeAsistente::Error{.id = 9, .texto = "sin conexión"}},
  };
  for (const MensajeAsistente& mensaje : mensajes) {
    base::Bytes stored = mensaje.serializar().value();
    for (size_t cut = 0; cut < stored.size(); ++cut) {
      EXPECT_EQ(MensajeAsistente::deserializar(base::ByteView(stored).first(cut)).error(),
                compact::Error::Truncated)
          << cut;
    }
    stored.push_back(0xAA);
    const MensajeAsistente read = MensajeAsistente::deserializar(stored).value();
    EXPECT_EQ(read, mensaje);
    EXPECT_EQ(read.id(), mensaje.id());
  }
}

TEST(MensajeAsistente, ValueIsFourLittleEndianBytes) {
  const MensajeAsistente mensaje{MensajeAsistente::Propuesta{
      .id = 1, .accion = {AccionPropuesta::LanzarApp{2}}, .texto = "", .valor = 1.0f}};
  const base::Bytes stored = mensaje.serializar().value();
  EXPECT_EQ(record_vectors::hex(base::ByteView(stored).last(4)), "0000803f");
}

TEST(MensajeAsistente, HostileInputsGiveTheEncodingsErrors) {
  struct Case {
    const char* what;
    base::Bytes bytes;
    compact::Error error;
  };
  const Case cases[] = {
      {"message index 3", {0x03, 0x00, 0x00}, compact::Error::UnknownVariant},
      {"action index 4", {0x01, 0x00, 0x04, 0x00}, compact::Error::UnknownVariant},
      {"overlong id",
       {0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00},
       compact::Error::BadVarint},
      {"text not UTF-8", {0x02, 0x00, 0x01, 0xC0}, compact::Error::BadUtf8},
      {"reference tag 2", {0x00, 0x00, 0x00, 0x00, 0x02}, compact::Error::BadTag},
      {"huge text count", {0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, compact::Error::Truncated},
  };
  for (const Case& c : cases) {
    const auto read = MensajeAsistente::deserializar(c.bytes);
    ASSERT_FALSE(read.has_value()) << c.what;
    EXPECT_EQ(read.error(), c.error) << c.what;
  }
  const MensajeAsistente bad{MensajeAsistente::Error{.id = 1, .texto = "\xff"}};
  EXPECT_EQ(bad.serializar().error(), compact::Error::BadUtf8);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA

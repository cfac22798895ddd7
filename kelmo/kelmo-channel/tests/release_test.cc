#include <ayllu_prueba/llenos.h>
#include <gtest/gtest.h>
#include <kelmo_channel/release.h>

namespace kelmo_channel::release {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::par;

const Keypair kAutor = par<Keypair>(1);

AppDeRelease app(std::string nombre, base::Bytes bytecode, uint32_t permisos = 0) {
  AppDeRelease out;
  out.nombre = std::move(nombre);
  out.bytecode = std::move(bytecode);
  out.numero_a = 1;
  out.numero_f = 6;
  out.permisos = permisos;
  return out;
}

format::tipos::Objeto deserializar_objeto(const ObjetoEmitido& emitted) {
  EXPECT_EQ(format::cable::hash(emitted.bytes), emitted.hash);
  return *format::tipos::Objeto::deserializar(emitted.bytes);
}

TEST(Release, SharedBytecodeIsOneObject) {
  const std::vector<AppDeRelease> apps = {app("a", {1, 2}), app("b", {1, 2})};
  const Release release = *construir_release(apps, kAutor, "estable", 42);
  ASSERT_EQ(release.objetos.size(), 3u);
  const auto manifest_object = deserializar_objeto(release.objetos[1]);
  EXPECT_EQ(release.raiz, release.objetos[1].hash);
  EXPECT_EQ(manifest_object.enlaces, std::vector<format::cable::Hash>{release.objetos[0].hash});
  const auto manifest = *format::tipos::Manifiesto::deserializar(manifest_object.datos);
  ASSERT_EQ(manifest.apps.size(), 2u);
  EXPECT_EQ(manifest.apps[0].objeto, manifest.apps[1].objeto);
  EXPECT_EQ(manifest.apps[1].nombre, "b");
  EXPECT_EQ(manifest.apps[0].numero_f, 6u);
  EXPECT_FALSE(manifest.apps[0].capacidad);
  // Deterministic, byte for byte.
  EXPECT_EQ(*construir_release(apps, kAutor, "estable", 42), release);
}

TEST(Release, CapabilityObjectsAndTheChannel) {
  const std::vector<AppDeRelease> apps = {app("a", {9}, 0x5)};
  const Release release = *construir_release(apps, kAutor, "estable", 42);
  ASSERT_EQ(release.objetos.size(), 4u);
  const auto manifest_object = deserializar_objeto(release.objetos[2]);
  const auto manifest = *format::tipos::Manifiesto::deserializar(manifest_object.datos);
  EXPECT_EQ(manifest.apps[0].capacidad, release.objetos[1].hash);
  EXPECT_EQ(manifest_object.enlaces,
            (std::vector<format::cable::Hash>{release.objetos[0].hash, release.objetos[1].hash}));
  const auto capability = *format::firma::ConcesionCapacidad::deserializar(
      deserializar_objeto(release.objetos[1]).datos);
  EXPECT_EQ(capability.objeto, release.objetos[0].hash);
  EXPECT_TRUE(verificar_capacidad(capability));

  const auto channel_object = deserializar_objeto(release.objetos[3]);
  EXPECT_EQ(release.canal, release.objetos[3].hash);
  EXPECT_EQ(channel_object.enlaces, std::vector<format::cable::Hash>{release.raiz});
  const auto canal = *format::tipos::Canal::deserializar(channel_object.datos);
  EXPECT_TRUE(verificar_canal(canal));
  ASSERT_EQ(canal.raices.size(), 1u);
  EXPECT_EQ(canal.raices[0].firma, release.firma_raiz);
  EXPECT_TRUE(verificar_raiz(release.autor, base::as_bytes("estable"), canal.raices[0]));
  EXPECT_TRUE(verificar_manifiesto(release.manifiesto_firmado));
  EXPECT_EQ(release.manifiesto_firmado.manifiesto, release.raiz);
  EXPECT_EQ(release.timestamp, 42u);
}

TEST(Release, Failures) {
  EXPECT_EQ(construir_release({}, kAutor, "estable", 1).error().display(),
            "el release no tiene apps");
  const std::vector<AppDeRelease> second_empty = {app("a", {1}), app("vacía", {})};
  EXPECT_EQ(construir_release(second_empty, kAutor, "estable", 1).error().display(),
            "la app «vacía» tiene bytecode vacío");
  const std::vector<AppDeRelease> apps = {app("a", {1})};
  EXPECT_TRUE(construir_release(apps, kAutor, std::string(64, 'n'), 1));
  EXPECT_EQ(construir_release(apps, kAutor, std::string(65, 'n'), 1).error().display(),
            "serialización falló: canal :: nombre demasiado largo");
}

TEST(Release, EmitObject) {
  const auto emitted = *emitir_objeto({7, 7}, {format::cable::Hash{1}});
  const auto object = deserializar_objeto(emitted);
  EXPECT_EQ(object.datos, (base::Bytes{7, 7}));
  EXPECT_EQ(object.enlaces, std::vector<format::cable::Hash>{format::cable::Hash{1}});
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace kelmo_channel::release

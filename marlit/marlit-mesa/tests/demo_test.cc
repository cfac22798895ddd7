// The demonstration registry: built in memory and in a desk folder, replayed, saved and
// loaded, and every act's certificate verified.
#include <ayllu_prueba/carpeta.h>
#include <base/hex.h>
#include <gtest/gtest.h>
#include <marlit_core/verify.h>
#include <marlit_mesa/cas.h>
#include <marlit_mesa/demo.h>
#include <marlit_mesa/persist.h>

#include <set>

namespace AYLLU_ARCHIVO_PRUEBA {

namespace demo = marlit_mesa::demo;
using ayllu_prueba::Carpeta;
using marlit_core::Hash;

const std::string_view kTextos[] = {
    "Elena Sarmi — solicitud de licencia de construcción",
    "Área técnica — informe de factibilidad Nº 042",
    "Resolución de Alcaldía Nº 128 — otorga la licencia",
    "Tomas Arredi — reclamo por ruidos molestos",
};
// b3sum of each text.
const std::string_view kHashes[] = {
    "91537a3a43794ba37a1bb0a22294ce3e29b19e008810cbc3034bba547faaafe2",
    "c0b0925ac65b2084eb68d42e6505c1c4ba6a4331198d3daa942f1c17ab5ff9a0",
    "c6747040009e2e521cdbb7e5901dfdf46e6eafc4b172f4069974409cbb85edb9",
    "8e33e9de2d91e032bc29277f69d5dc93e1808097800f1ec978e1ffa138f84649",
};
const char* kTipos[] = {"ingreso", "informe", "resolucion", "ingreso"};
constexpr uint64_t kMomentos[] = {1783000000, 1783086400, 1783172800, 1783180000};

Hash hash(size_t i) { return *base::hex::decode_lowercase<32>(kHashes[i]); }

marlit_core::tipos::ActoAsentado acto_en(const marlit_core::Registro& r, size_t seq) {
  return std::get<marlit_core::tipos::ActoAsentado>(
      marlit_core::tipos::Carga::deserializar(r.log.entradas[seq].carga)->valor);
}

TEST(MesaDemo, FiveEntriesWithTheFourDocuments) {
  const marlit_core::Registro r = demo::registro();
  EXPECT_EQ(r.libro, "mesa-de-partes");
  ASSERT_EQ(r.log.entradas.size(), 5u);
  const auto delegacion = std::get<marlit_core::tipos::Delegacion>(
      marlit_core::tipos::Carga::deserializar(r.log.entradas[0].carga)->valor);
  const auto funcionarios = demo::funcionarios();
  ASSERT_EQ(funcionarios.size(), 1u);
  EXPECT_EQ(funcionarios[0].first, "Lisel");
  const auto lisel = marlit_core::par_desde_semilla(funcionarios[0].second);
  EXPECT_EQ(delegacion, (marlit_core::tipos::Delegacion{
                            lisel.public_key(), "mesa-de-partes", 0, UINT64_MAX, {}}));
  EXPECT_NE(r.log.autor, lisel.public_key());

  const auto filas = demo::cola(r);
  ASSERT_EQ(filas.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(filas[i], (marlit_mesa::cola::ActoRow{i + 1, kTipos[i], kMomentos[i], hash(i),
                                                    std::string(kTextos[i])}));
    const auto asentado = acto_en(r, i + 1);
    EXPECT_EQ(asentado.funcionario, lisel.public_key());
    EXPECT_EQ(asentado.acto.libro, "mesa-de-partes");
    EXPECT_EQ(demo::contenido(hash(i)), kTextos[i]);
  }
  EXPECT_TRUE(acto_en(r, 1).acto.referencias.empty());
  EXPECT_EQ(acto_en(r, 2).acto.referencias, std::vector{r.log.entradas[1].hash()});
  EXPECT_EQ(acto_en(r, 3).acto.referencias, std::vector{r.log.entradas[2].hash()});
  EXPECT_TRUE(acto_en(r, 4).acto.referencias.empty());

  EXPECT_EQ(demo::contenido(format::cable::hash(base::as_bytes("otro"))), std::nullopt);
  EXPECT_EQ(demo::registro().log, r.log);
}

TEST(MesaDemo, ReplaysAndItsCertificatesVerifyGreen) {
  const marlit_core::Registro r = demo::registro();
  const auto resumen = marlit_core::verify::verificar_registro(r.log, "mesa-de-partes", {});
  ASSERT_TRUE(resumen.has_value()) << resumen.error().display();
  EXPECT_EQ(resumen->entradas, 5u);
  EXPECT_EQ(resumen->actos, 4u);
  EXPECT_EQ(resumen->delegaciones, 1u);

  const marlit_core::tipos::Cabeza cabeza = r.anclar(1783200000);
  marlit_core::verify::Testigo testigo;
  testigo.observar(cabeza);
  for (uint64_t seq = 1; seq <= 4; ++seq) {
    const auto constancia = r.constancia(seq, cabeza);
    ASSERT_TRUE(constancia.has_value());
    EXPECT_EQ(
        marlit_core::verify::verificar_constancia(*constancia, r.par.public_key(), testigo),
        marlit_core::verify::VeredictoConstancia(marlit_core::verify::Verde{seq, 1783200000, 5}));
  }
}

TEST(MesaDemo, BuiltInAFolderStoresTheTextsAndSurvivesTheStateFile) {
  const Carpeta carpeta;
  const auto r = demo::registro_en(carpeta.ruta());
  ASSERT_TRUE(r.has_value()) << display(r.error());
  EXPECT_EQ(r->log, demo::registro().log);

  std::set<std::string> nombres;
  for (const auto& entrada : std::filesystem::directory_iterator(carpeta.ruta() / "cas"))
    nombres.insert(entrada.path().filename().string());
  EXPECT_EQ(nombres, std::set<std::string>(std::begin(kHashes), std::end(kHashes)));
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(marlit_mesa::cas::leer(carpeta.ruta(), hash(i)),
              base::Bytes(kTextos[i].begin(), kTextos[i].end()));
  EXPECT_FALSE(std::filesystem::exists(carpeta.ruta() / "estado.marlit"));

  // The desk's own cycle: save with the demonstration's fixed chain seed, load, replay.
  const auto semilla = format::cable::hash(base::as_bytes("marlit-mesa demo: llave de cadena"));
  ASSERT_TRUE(marlit_mesa::persist::guardar_registro(carpeta.ruta(), semilla, *r));
  const auto cargado = marlit_mesa::persist::cargar_registro(carpeta.ruta());
  ASSERT_TRUE(cargado.has_value()) << display(cargado.error());
  EXPECT_EQ(cargado->log, r->log);
  EXPECT_TRUE(marlit_core::verify::verificar_registro(cargado->log, "mesa-de-partes", {}));
}

TEST(MesaDemo, AStoreThatFailsEndsTheBuild) {
  const Carpeta carpeta;
  ayllu_prueba::escribir(carpeta.ruta() / "cas", "un archivo donde va la carpeta");
  const auto r = demo::registro_en(carpeta.ruta());
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(display(r.error()).empty());
}

}  // namespace AYLLU_ARCHIVO_PRUEBA

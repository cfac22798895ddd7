// The desk's files met from outside: hostile files in place of its own, writers killed at
// random moments and desks entering acts at once.
#include <ayllu_prueba/carpeta.h>
#include <ayllu_prueba/hostil.h>
#include <ayllu_prueba/llenos.h>
#include <format/cable.h>
#include <gtest/gtest.h>
#include <marlit_mesa/cas.h>
#include <marlit_mesa/persist.h>

#include <algorithm>

namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::lleno;

namespace fs = std::filesystem;
namespace cas = marlit_mesa::cas;
using namespace marlit_mesa::persist;
using ayllu_prueba::Carpeta;
using ayllu_prueba::Hostil;
using ayllu_prueba::nombres;

TEST(MesaHostil, HostileFilesGiveErrorsAtOnce) {
  const Carpeta carpeta;
  const auto hash = *cas::guardar(carpeta.ruta(), base::as_bytes("contenido"));
  const fs::path estado = carpeta.ruta() / "estado.marlit";
  const fs::path llave = carpeta.ruta() / "claves" / "ana.seed";
  const fs::path contenido = cas::ruta_de(carpeta.ruta(), hash);
  const std::string corto = cas::hex(hash).substr(0, 16);
  for (Hostil hostil : ayllu_prueba::kHostiles) {
    SCOPED_TRACE(ayllu_prueba::nombre(hostil));
    const bool enorme = hostil == Hostil::Enorme;
    ayllu_prueba::plantar(estado, hostil);
    ayllu_prueba::plantar(llave, hostil);
    ayllu_prueba::plantar(contenido, hostil);
    EXPECT_EQ(display(leer_estado(carpeta.ruta()).error()),
              enorme ? estado.string() + ": excede el tamaño permitido"
                     : "no hay registro en " + carpeta.ruta().string());
    // A seed is read no further than one byte past its 32.
    EXPECT_EQ(display(leer_semilla_funcionario(carpeta.ruta(), "ana").error()),
              enorme ? "semilla de funcionario invalida"
                     : "no hay llave para funcionario \"ana\" (usa `marlit keygen`)");
    EXPECT_TRUE(listar_funcionarios(carpeta.ruta()).empty());
    EXPECT_EQ(display(cas::leer(carpeta.ruta(), hash).error()),
              enorme ? contenido.string() + ": excede el tamaño permitido"
                     : "el contenido " + corto + " no está en el CAS del registro");
    // Storing the content again puts a sound file in place of whatever stood there.
    ASSERT_TRUE(cas::guardar(carpeta.ruta(), base::as_bytes("contenido")));
    EXPECT_EQ(cas::leer(carpeta.ruta(), hash),
              base::Bytes(base::as_bytes("contenido").begin(), base::as_bytes("contenido").end()));
  }
}

// A content store writer killed midway never leaves a torn file that counts as present, and
// the killed writers' temporary files go when the desk is next locked.
TEST(MesaHostil, KilledWritersLeaveWholeFilesAndTheLockCleansUp) {
  const Carpeta carpeta;
  const base::Bytes grande(1 << 20, 0x5a);
  const auto hash = format::cable::hash(grande);
  EstadoRegistro estado{lleno(1), std::string(1 << 18, 'm'), lleno(2), {}};
  ayllu_prueba::matar_escritor(
      20,
      [&] {
        std::error_code ignorado;
        fs::remove(cas::ruta_de(carpeta.ruta(), hash), ignorado);
        (void)cas::guardar(carpeta.ruta(), grande);
        (void)escribir_estado(carpeta.ruta(), estado);
      },
      [&] {
        if (cas::existe(carpeta.ruta(), hash)) {
          EXPECT_TRUE(cas::leer(carpeta.ruta(), hash));
        }
        if (fs::exists(carpeta.ruta() / "estado.marlit")) {
          EXPECT_EQ(leer_estado(carpeta.ruta()), estado);
        }
      });
  { ASSERT_TRUE(bloquear(carpeta.ruta())); }
  for (const std::string& nombre : nombres(carpeta.ruta()))
    EXPECT_TRUE(nombre == "cas" || nombre == "estado.marlit") << nombre;
  // Every writer may have been killed before the store's folder was made.
  if (fs::exists(carpeta.ruta() / "cas")) {
    for (const std::string& nombre : nombres(carpeta.ruta() / "cas"))
      EXPECT_EQ(nombre, cas::hex(hash));
  }
}

// Eight desk processes entering acts at once keep every act when each holds the desk's lock
// from loading the registry to saving it.
TEST(MesaHostil, DesksEnteringActsAtOnceKeepEveryAct) {
  const Carpeta carpeta;
  const marlit_core::Par funcionario = marlit_core::par_desde_semilla(lleno(5));
  Registro registro = Registro::nuevo("mesa", lleno(1));
  registro.delegar(funcionario.public_key(), 0, 1'000'000);
  ASSERT_TRUE(guardar_registro(carpeta.ruta(), lleno(1), registro));
  const size_t al_empezar = registro.log.entradas.size();
  constexpr int kMesas = 8, kActos = 10;
  ayllu_prueba::en_paralelo(kMesas, [&](int mesa) {
    for (int i = 0; i < kActos; ++i) {
      const auto cerrojo = bloquear(carpeta.ruta());
      auto cargado = cargar_registro(carpeta.ruta());
      if (!cerrojo || !cargado) return false;
      marlit_core::tipos::Acto acto{"mesa", "ingreso", {}, uint64_t(mesa * 100 + i), {}, {}, {}};
      cargado->asentar(funcionario, acto);
      if (!guardar_registro(carpeta.ruta(), lleno(1), *cargado)) return false;
    }
    return true;
  });
  const auto final = cargar_registro(carpeta.ruta());
  ASSERT_TRUE(final) << display(final.error());
  EXPECT_EQ(final->log.entradas.size(), al_empezar + kMesas * kActos);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA

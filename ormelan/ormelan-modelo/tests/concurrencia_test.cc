// Many jobs on one folder at once, as the application starts them: none loses another's
// change, because each holds the folder's lock from its first read to its last write.
#include <gtest/gtest.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_modelo/testigo.h>

#include <thread>

#include "ayllu.h"

namespace ormelan_app::modelo {
namespace AYLLU_ARCHIVO_PRUEBA {

using prueba::Ayllu;

// Eight members, each in a thread of its own, sign their presence, vote on both items and open
// their envelope; then they sign the minutes twice over, two threads each.
TEST(Concurrencia, ThreadsVotingOpeningAndSigningKeepEveryChange) {
  constexpr int kHilos = 8;
  std::vector<std::string> nombres;
  for (int i = 0; i < kHilos; ++i) nombres.push_back("m" + std::to_string(i));
  Ayllu ayllu(nombres);
  ayllu.preparar();
  ayllu.asisten({0, 1});
  std::vector<std::vector<ErrorAccion>> errores(2 * kHilos);
  // The room's actions while it is open; the signatures once it is closed.
  const auto en_hilos = [&](int hilos_por_miembro, const auto& pasos_de) {
    std::vector<std::jthread> hilos;
    for (int i = 0; i < hilos_por_miembro * kHilos; ++i)
      hilos.emplace_back([&, i] {
        for (const Hecho& paso : pasos_de(nombres[i % kHilos]))
          if (!paso) errores[i].push_back(paso.error());
      });
  };
  en_hilos(1, [&](const std::string& alias) {
    return std::vector<Hecho>{asistir(ayllu.almacen, alias), votar(ayllu.almacen, alias, "1", 0),
                              votar(ayllu.almacen, alias, "2", 1),
                              abrir_sobre(ayllu.almacen, alias, "2")};
  });
  for (const auto& de_uno : errores) EXPECT_EQ(de_uno, std::vector<ErrorAccion>{});
  ayllu.cierra({});
  // Of each member's two signatures started at once, one is made and the other refused.
  en_hilos(2, [&](const std::string& alias) {
    return std::vector<Hecho>{firmar(ayllu.almacen, alias)};
  });
  for (int i = 0; i < kHilos; ++i) {
    SCOPED_TRACE(nombres[i]);
    EXPECT_NE(errores[i].empty(), errores[i + kHilos].empty());
    const auto& rechazos = errores[i].empty() ? errores[i + kHilos] : errores[i];
    ASSERT_EQ(rechazos.size(), 1u);
    const Rechazo* rechazo = rechazos[0].rechazo();
    ASSERT_TRUE(rechazo) << rechazos[0];
    EXPECT_EQ(rechazo->motivo, Motivo::YaFirmo) << rechazos[0];
    EXPECT_EQ(rechazo->alias, nombres[i]);
  }

  const auto asamblea = ayllu.asamblea();
  EXPECT_EQ(asamblea.presencias.signatures.size(), size_t{kHilos} + 2);
  EXPECT_EQ(std::get<ormelan_core::voto::Abierta>(asamblea.deliberaciones[0].votacion.urna)
                .sufragios.size(),
            size_t{kHilos});
  const auto& secreta =
      std::get<ormelan_core::voto::Secreta>(asamblea.deliberaciones[1].votacion.urna);
  EXPECT_EQ(secreta.compromisos.size(), size_t{kHilos});
  ASSERT_EQ(secreta.aperturas.size(), size_t{kHilos});
  // Every opening opens its own voter's envelope.
  for (const auto& apertura : secreta.aperturas)
    EXPECT_TRUE(std::any_of(secreta.compromisos.begin(), secreta.compromisos.end(),
                            [&](const ormelan_core::Compromiso& c) {
                              return c.votante == apertura.votante &&
                                     apertura.abre(c.compromiso,
                                                   asamblea.deliberaciones[1].propuesta);
                            }));
  EXPECT_EQ(ayllu.almacen.acta(*ayllu.almacen.actual())->firmas.signatures.size(), size_t{kHilos});
}

TEST(Concurrencia, SimultaneousEntriesOfTheSameMinutesEnterThemOnce) {
  Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0, 1});
  ayllu.cierra({0, 1});
  const uint64_t antes = ayllu.libro().log.entradas.size();
  std::atomic<int> asentadas = 0;
  {
    std::vector<std::jthread> hilos;
    for (int i = 0; i < 6; ++i)
      hilos.emplace_back([&, i] {
        if (asentar(ayllu.almacen, ayllu.alias[i % 3])) ++asentadas;
      });
  }
  EXPECT_EQ(asentadas.load(), 1);
  EXPECT_EQ(ayllu.libro().log.entradas.size(), antes + 1);
  EXPECT_EQ(leer_testigo(ayllu.almacen)->size(), 1u);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app::modelo

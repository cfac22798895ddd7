// Many jobs on one folder at once, as the application starts them: none loses another's
// change, because each holds the folder's lock from its first read to its last write.
#include <gtest/gtest.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_modelo/testigo.h>

#include <thread>

#include "ayllu.h"

namespace ormelan_app::modelo {
namespace {

using prueba::Ayllu;

TEST(Concurrencia, ThreadsVotingOpeningAndSigningKeepEveryChange) {
  Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0, 1});
  constexpr int kHilos = 8;
  for (int i = 0; i < kHilos; ++i)
    ASSERT_TRUE(ayllu.almacen.guardar_semilla("m" + std::to_string(i),
                                              prueba::lleno(static_cast<uint8_t>(0x80 + i))));
  std::vector<std::string> errores(kHilos);
  // The room's actions while it is open; the signatures once it is closed.
  const auto en_hilos = [&](const auto& pasos_de) {
    std::vector<std::jthread> hilos;
    for (int i = 0; i < kHilos; ++i)
      hilos.emplace_back([&, i] {
        for (const Hecho& paso : pasos_de("m" + std::to_string(i)))
          if (!paso) errores[i] += paso.error().display() + "; ";
      });
  };
  en_hilos([&](const std::string& alias) {
    return std::vector<Hecho>{asistir(ayllu.almacen, alias), votar(ayllu.almacen, alias, "1", 0),
                              votar(ayllu.almacen, alias, "2", 1),
                              abrir_sobre(ayllu.almacen, alias, "2")};
  });
  ayllu.cierra({});
  // Only members sign the minutes: each thread signs as one of them, some twice.
  en_hilos([&](const std::string& alias) {
    const size_t miembro = std::stoul(alias.substr(1)) % ayllu.alias.size();
    return std::vector<Hecho>{firmar(ayllu.almacen, ayllu.alias[miembro])};
  });
  for (const std::string& error : errores) EXPECT_EQ(error, "");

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

}  // namespace
}  // namespace ormelan_app::modelo

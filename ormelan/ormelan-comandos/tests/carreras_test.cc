// New communities made by several runs at once on one folder, and by a run killed midway. Of
// several `constituir` or `ejemplo` started together on one new folder exactly one makes the
// community, its seal the folder's, and every other is refused as a later run is, leaving
// nothing beside the folder; what a killed `ejemplo` left beside its folder, seeds included,
// goes with the next run in that folder of any name.
//
// Every command runs in a child process, so that this process stays free to fork.
#include <ayllu_prueba/hostil.h>
#include <gtest/gtest.h>
#include <ormelan_store/almacen.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "prueba.h"

namespace ormelan_comandos {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;
using prueba::Carpeta;
using prueba::Corrida;

// The command in this process, without the checks of `prueba::correr`, which a child could
// not report: its texts are checked by the parent.
Corrida correr(const fs::path& dir, const std::vector<std::string>& argumentos) {
  std::ostringstream salida, errores;
  std::istringstream entrada;
  Contexto contexto{salida, errores, entrada, [] { return prueba::kAhora; }, dir};
  Corrida c;
  c.codigo = ejecutar(argumentos, contexto);
  c.salida = salida.str();
  c.errores = errores.str();
  return c;
}

// A run's result through a child's pipe: its code, its output and its errors, apart by NUL,
// which neither text holds.
std::string empacar(const Corrida& c) {
  return std::to_string(c.codigo) + '\0' + c.salida + '\0' + c.errores;
}
Corrida desempacar(const std::string& texto) {
  Corrida c;
  const size_t uno = texto.find('\0');
  const size_t dos = texto.find('\0', uno + 1);
  if (uno == texto.npos || dos == texto.npos) return c;
  c.codigo = std::stoi(texto.substr(0, uno));
  c.salida = texto.substr(uno + 1, dos - uno - 1);
  c.errores = texto.substr(dos + 1);
  return c;
}

// The first 12 hexadecimal digits of the seal of the constitution in the folder.
std::string sello_de(const fs::path& dir) {
  const auto acta = ormelan_store::Almacen(dir).constitucion();
  if (!acta) return "(" + acta.error().mensaje + ")";
  return ormelan_store::hex(acta->constitucion.sello()).substr(0, 12);
}

// Whether every seed in the folder is the key of a member of its constitution, or the
// community's own: the folder holds one community, not parts of two.
testing::AssertionResult llaves_de_sus_miembros(const fs::path& dir) {
  const ormelan_store::Almacen almacen(dir);
  const auto acta = almacen.constitucion();
  if (!acta) return testing::AssertionFailure() << acta.error().mensaje;
  std::vector<kelmo_core::IdentityId> suyas = acta->constitucion.miembros;
  suyas.push_back(acta->constitucion.comunidad);
  const auto alias = almacen.alias();
  if (alias.size() != suyas.size())
    return testing::AssertionFailure() << alias.size() << " seeds for " << suyas.size() << " keys";
  for (const auto& [nombre, id] : alias)
    if (std::find(suyas.begin(), suyas.end(), id) == suyas.end())
      return testing::AssertionFailure() << nombre << "'s seed is none of the community's keys";
  return testing::AssertionSuccess();
}

struct Carrera {
  std::string_view nombre;
  int corridas;  // how many runs start together
  int rondas;
  // The command for the folder, run from `aqui`.
  std::vector<std::string> (*orden)(const fs::path& dir);
  bool aqui_es_la_carpeta;  // the command takes its folder as the working one
};

void PrintTo(const Carrera& carrera, std::ostream* out) { *out << carrera.nombre; }

std::vector<std::string> constituir(const fs::path&) { return prueba::kConstituir; }
std::vector<std::string> ejemplo(const fs::path& dir) { return {"ejemplo", dir.string()}; }

void correr_carrera(const Carrera& carrera) {
  SCOPED_TRACE(carrera.nombre);
  Carpeta carpeta;
  const std::string orden = carrera.orden(".")[0];
  for (int ronda = 0; ronda < carrera.rondas; ++ronda) {
    SCOPED_TRACE("round " + std::to_string(ronda));
    const fs::path padre = carpeta.ruta() / std::to_string(ronda);
    fs::create_directory(padre);
    const fs::path dir = padre / "ayllu";
    const fs::path aqui = carrera.aqui_es_la_carpeta ? dir : padre / "otra";
    const auto textos = ayllu_prueba::a_la_vez(
        carrera.corridas, [&](int) { return empacar(correr(aqui, carrera.orden(dir))); });
    ASSERT_EQ(static_cast<int>(textos.size()), carrera.corridas);

    const std::string negada =
        "ormelan " + orden + ": " + dir.string() +
        " ya tiene un ayllu (constitucion.acta): no se constituye otro encima; " +
        (orden == "ejemplo" ? "el de muestra va en otra carpeta: ormelan ejemplo <otra carpeta>\n"
                            : "uno nuevo se constituye en otra carpeta: ORMELAN_HOME=<otra "
                              "carpeta> ormelan constituir\n");
    int bien = 0;
    for (const std::string& texto : textos) {
      const Corrida c = desempacar(texto);
      EXPECT_EQ(prueba::no_llano(c.salida + c.errores), "") << c;
      if (c.codigo == kBien) {
        ++bien;
        // What it says of the community is what stands in the folder.
        EXPECT_NE(c.salida.find("ayllu constituido en " + dir.string() + ": "), std::string::npos)
            << c;
        EXPECT_NE(c.salida.find("; sello " + sello_de(dir) + "\n"), std::string::npos) << c;
        continue;
      }
      EXPECT_EQ(c.codigo, kRechazo) << c;
      EXPECT_EQ(c.errores, negada) << c;
      EXPECT_EQ(c.salida, "") << c;
    }
    ASSERT_EQ(bien, 1);
    EXPECT_TRUE(llaves_de_sus_miembros(dir));
    // Nothing stands beside the folder: no run's own folder, nor the working one of `ejemplo`.
    ASSERT_EQ(ayllu_prueba::nombres(padre), std::vector<std::string>{"ayllu"});
  }
}

class Carreras : public testing::TestWithParam<Carrera> {};

TEST_P(Carreras, OneRunMakesTheCommunityAndTheOthersAreRefused) { correr_carrera(GetParam()); }

INSTANTIATE_TEST_SUITE_P(AlaVez, Carreras,
                         testing::Values(Carrera{"DosConstituir", 2, 80, constituir, true},
                                         Carrera{"TresConstituir", 3, 60, constituir, true},
                                         Carrera{"DosEjemplo", 2, 30, ejemplo, false}),
                         [](const testing::TestParamInfo<Carrera>& info) {
                           return std::string(info.param.nombre);
                         });

// Every wait below ends as soon as what it waits for is there; this bound only tells a stuck
// run from a slow one.
constexpr auto kPaciencia = std::chrono::seconds(120);

// A folder beside `dir` that an `ejemplo` of it was killed in, once the sample's community was
// made there and before it was moved into place: its name, or empty when every try ended first.
fs::path ejemplo_matado(const fs::path& dir) {
  for (int intento = 0; intento < 20; ++intento) {
    std::fflush(nullptr);
    const pid_t hijo = ::fork();
    if (hijo == 0) ::_exit(correr(dir.parent_path(), {"ejemplo", dir.string()}).codigo);
    fs::path hallada;
    const auto hasta = std::chrono::steady_clock::now() + kPaciencia;
    int estado = 0;
    while (hallada.empty() && std::chrono::steady_clock::now() < hasta) {
      std::error_code e;
      for (const auto& entrada : fs::directory_iterator(dir.parent_path(), e))
        if (entrada.path().filename().string().starts_with("." + dir.filename().string() +
                                                           ".ejemplo-") &&
            fs::exists(entrada.path() / "ayllu" / "constitucion.acta", e))
          hallada = entrada.path();
      if (!hallada.empty() || ::waitpid(hijo, &estado, WNOHANG) == hijo) break;
      // Looked at again a moment later; what ends the wait is the folder, or the run's end.
      const timespec pausa{0, 200'000};
      ::nanosleep(&pausa, nullptr);
    }
    ::kill(hijo, SIGKILL);
    ::waitpid(hijo, &estado, 0);
    if (!hallada.empty() && !fs::exists(dir)) return hallada;
    // The run ended before it was seen there: the sample is whole, and another try begins.
    std::error_code e;
    fs::remove_all(dir, e);
    for (const auto& entrada : fs::directory_iterator(dir.parent_path(), e))
      fs::remove_all(entrada.path(), e);
  }
  return {};
}

// Every file's bytes below `carpeta`.
std::set<base::Bytes> contenidos(const fs::path& carpeta) {
  std::set<base::Bytes> out;
  for (const auto& entrada : fs::recursive_directory_iterator(carpeta))
    if (entrada.is_regular_file() && !entrada.is_symlink())
      out.insert(prueba::leer_bytes(entrada.path()));
  return out;
}

TEST(Restos, WhatAKilledSampleLeftGoesWithTheNextRunOfAnyName) {
  struct Siguiente {
    std::string_view nombre;
    std::string carpeta;  // the next run's folder, beside the killed one's
    std::vector<std::string> (*orden)(const fs::path& dir);
    bool aqui_es_la_carpeta;
  };
  const Siguiente siguientes[] = {
      {"constituir of another folder", "otra", constituir, true},
      {"ejemplo of another folder", "muestra", ejemplo, false},
  };
  for (const Siguiente& siguiente : siguientes) {
    SCOPED_TRACE(siguiente.nombre);
    Carpeta carpeta;
    const fs::path dir = carpeta.ruta() / "ayllu";
    const fs::path resto = ejemplo_matado(dir);
    ASSERT_FALSE(resto.empty()) << "every run of ejemplo ended before it could be killed";
    const fs::path claves = resto / "ayllu" / "claves";
    ASSERT_TRUE(fs::exists(claves / "ana.seed")) << claves;
    std::set<base::Bytes> semillas;
    for (const auto& entrada : fs::directory_iterator(claves))
      semillas.insert(prueba::leer_bytes(entrada.path()));

    const fs::path otra = carpeta.ruta() / siguiente.carpeta;
    const fs::path aqui = siguiente.aqui_es_la_carpeta ? otra : carpeta.ruta();
    const auto textos = ayllu_prueba::a_la_vez(
        1, [&](int) { return empacar(correr(aqui, siguiente.orden(otra))); });
    ASSERT_EQ(textos.size(), 1u);
    const Corrida c = desempacar(textos[0]);
    ASSERT_EQ(c.codigo, kBien) << c;
    // Nothing of the killed run is left, under any name: not its folder, not its seeds.
    EXPECT_EQ(ayllu_prueba::nombres(carpeta.ruta()), std::vector<std::string>{siguiente.carpeta});
    const auto quedan = contenidos(carpeta.ruta());
    EXPECT_FALSE(std::any_of(semillas.begin(), semillas.end(), [&](const base::Bytes& semilla) {
      return quedan.contains(semilla);
    })) << "a seed of the killed run is still there";
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_comandos

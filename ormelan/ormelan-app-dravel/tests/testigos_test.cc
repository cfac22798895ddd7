// A witness set aside or lost costs no certificate: over a real folder whose book took four
// minutes, each certificate given out right after each entry (under heads of four sizes) is
// verified over the folder and as an outsider does it, with the book's key and the witness
// files, for every fate of `testigo.pc`: whole, cut, cut and set aside (before and after the
// next entry), cut to its last bytes and set aside, deleted (before and after the next entry),
// and another community's. None reads red; a witness that skipped a head still makes it red.
// El libro says of each act whether a head covers it, and what became of the one that did.
#include <base/hex.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <marlit_core/tipos.h>
#include <ormelan_app/vista.h>
#include <ormelan_comandos/comandos.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_store/almacen.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../ormelan-comandos/tests/prueba.h"
#include "arbol.h"
#include "cerrada.h"

namespace ormelan_app {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;
namespace tipos = marlit_core::tipos;
using ormelan_comandos::kBien;
using ormelan_comandos::kRechazo;
using ormelan_comandos::kSinContra;
using ormelan_comandos::prueba::correr;
using ormelan_comandos::prueba::Corrida;
using ormelan_comandos::prueba::kAhora;

const std::vector<std::string> kAsentar = {"acta", "asentar", "--como", "ana"};
const std::vector<std::string> kApartar = {"testigo", "apartar"};

using prueba::cerrada;

// A certificate given out: its act, the size of the head it was given under, and its token.
struct Entregada {
  uint64_t acta = 0;
  uint64_t cabeza = 0;
  std::string token;
};

// Four minutes entered an hour apart, each followed by the next call; after each entry every
// act's certificate is given out. The fifth minutes are closed and signed, not entered. Beside
// it, another community with its book and one entered act.
struct Historia {
  ormelan_comandos::prueba::Carpeta carpeta;
  fs::path dir = carpeta.ruta() / "ayllu";
  fs::path otra = carpeta.ruta() / "otra";
  std::vector<Entregada> entregadas;
  std::vector<uint64_t> cabezas;  // the sizes of the heads anchored, in order
  std::string llave;              // the book's key, in hex

  Historia() {
    using ormelan_comandos::prueba::kConstituir;
    using ormelan_comandos::prueba::kConvocar;
    using ormelan_comandos::prueba::kLibroAbrir;
    for (const fs::path& d : {dir, otra})
      for (const auto& orden : {kConstituir, kConvocar, kLibroAbrir})
        EXPECT_EQ(correr(d, orden).codigo, kBien) << orden[0];
    for (uint64_t i = 1; i <= 4; ++i) {
      cerrada(dir);
      const uint64_t t = kAhora + 3600 * i;
      const Corrida asentada = correr(dir, kAsentar, "", t);
      EXPECT_EQ(asentada.codigo, kBien) << asentada;
      const auto m = modelo::cargar_de(dir, modelo::Vista::Libro, std::nullopt);
      EXPECT_TRUE(m.libro_verde());
      // Each under the head this entry anchored, over the whole book.
      for (const modelo::FilaActa& acta : m.actas()) {
        EXPECT_TRUE(acta.token);
        if (acta.token) entregadas.push_back({acta.numero, m.libro()->altura, *acta.token});
      }
      cabezas.push_back(m.libro()->altura);
      EXPECT_EQ(correr(dir, kConvocar, "", t + 60).codigo, kBien);
    }
    cerrada(dir);
    cerrada(otra);
    EXPECT_EQ(correr(otra, kAsentar, "", kAhora + 3600 * 10).codigo, kBien);
    llave = base::hex::encode(ormelan_store::Almacen(dir).libro()->par.public_key());
  }
};

enum class Testigo {
  Entero,
  Cortado,
  Apartado,
  ApartadoYAsiento,
  ColaApartadaYAsiento,
  Borrado,
  BorradoYAsiento,
  Ajeno,
};

std::string nombre(Testigo t) {
  static const char* nombres[] = {"whole",
                                  "cut in half",
                                  "cut in half and set aside",
                                  "cut in half, set aside, next minutes entered",
                                  "its last 10 bytes, set aside, next minutes entered",
                                  "deleted",
                                  "deleted, next minutes entered",
                                  "another community's"};
  return nombres[static_cast<int>(t)];
}

// The file set aside in the folder, if any.
std::optional<fs::path> apartado_en(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with("testigo.pc.apartado-")) return e.path();
  return std::nullopt;
}

// The verdict's word: the first of "VERDE", "ÁMBAR" and "ROJO" that begins a line.
std::string palabra(const Corrida& c) {
  for (const char* p : {"VERDE:", "ÁMBAR:", "ROJO:"})
    if (c.salida.starts_with(p) || c.salida.find(std::string("\n") + p) != std::string::npos)
      return std::string(p).substr(0, std::string(p).size() - 1);
  return "";
}

// Every text the book screen shows, with act `numero` chosen.
std::string pantalla(modelo::Modelo m, uint64_t numero) {
  m.ventana.vista = modelo::Vista::Libro;
  m.ventana.acta_elegida = numero;
  std::string out;
  prueba::recorrer(prueba::ver_entera(m), [&](const dravel_compositor::ViewNode& v) {
    if (v.text) out += v.text->content + "\n";
  });
  return out;
}

TEST(Testigos, AWitnessSetAsideOrLostCostsNoCertificate) {
  const Historia h;
  ASSERT_EQ(h.entregadas.size(), 10u);
  ASSERT_EQ(h.cabezas.size(), 4u);
  const base::Bytes entero = ayllu_prueba::leer_bytes(h.dir / "testigo.pc");
  // The heads the first half of the file holds whole: each head takes the same bytes, after a
  // one-byte count.
  const size_t por_cabeza = (entero.size() - 1) / h.cabezas.size();
  const size_t legibles = (entero.size() / 2 - 1) / por_cabeza;
  ASSERT_GE(legibles, 1u);
  const uint64_t alcance_legible = h.cabezas[legibles - 1];
  const uint64_t kLuego = kAhora + 3600 * 5;

  ayllu_prueba::Carpeta casos;
  int n = 0;
  for (Testigo t : {Testigo::Entero, Testigo::Cortado, Testigo::Apartado, Testigo::ApartadoYAsiento,
                    Testigo::ColaApartadaYAsiento, Testigo::Borrado, Testigo::BorradoYAsiento,
                    Testigo::Ajeno}) {
    SCOPED_TRACE(nombre(t));
    const fs::path dir = casos.ruta() / std::to_string(n++);
    fs::copy(h.dir, dir, fs::copy_options::recursive);
    const fs::path pc = dir / "testigo.pc";
    const bool cortado =
        t == Testigo::Cortado || t == Testigo::Apartado || t == Testigo::ApartadoYAsiento;
    if (cortado)
      ayllu_prueba::escribir(pc, base::Bytes(entero.begin(), entero.begin() + entero.size() / 2));
    if (t == Testigo::ColaApartadaYAsiento)
      ayllu_prueba::escribir(pc, base::Bytes(entero.end() - 10, entero.end()));
    if (t == Testigo::Borrado || t == Testigo::BorradoYAsiento) fs::remove(pc);
    if (t == Testigo::Ajeno)
      fs::copy_file(h.otra / "testigo.pc", pc, fs::copy_options::overwrite_existing);
    const bool apartado = t == Testigo::Apartado || t == Testigo::ApartadoYAsiento ||
                          t == Testigo::ColaApartadaYAsiento;
    if (apartado) {
      // Before it sets the witness aside, it says what becomes of the certificates given out.
      const Corrida c = correr(dir, kApartar, "", kLuego - 60);
      ASSERT_EQ(c.codigo, kBien) << c;
      const size_t dicho = c.salida.find("las constancias ya entregadas no se vuelven falsas");
      EXPECT_LT(dicho, c.salida.find("apartado testigo.pc como")) << c;
    }
    const bool asentada = t == Testigo::ApartadoYAsiento || t == Testigo::ColaApartadaYAsiento ||
                          t == Testigo::BorradoYAsiento;
    if (asentada) {
      const Corrida c = correr(dir, kAsentar, "", kLuego);
      ASSERT_EQ(c.codigo, kBien) << c;
    }
    const std::optional<fs::path> aparte = apartado_en(dir);
    ASSERT_EQ(aparte.has_value(), apartado);

    // What El libro says of each act's coverage.
    const auto m = modelo::cargar_de(dir, modelo::Vista::Libro, std::nullopt);
    const std::string linea_testigo = pantalla(m, 0);
    if (t == Testigo::Borrado) {
      EXPECT_EQ(linea_testigo.find("SIN testigos"), std::string::npos) << linea_testigo;
      EXPECT_NE(linea_testigo.find("testigo local"), std::string::npos) << linea_testigo;
    }
    for (const modelo::FilaActa& acta : m.actas()) {
      SCOPED_TRACE(fmt::format("act {}", acta.numero));
      const std::string dicho = pantalla(m, acta.numero);
      // Every act was covered by the head its entry anchored: none is said not to be yet.
      EXPECT_EQ(dicho.find("todavía no quedó cubierta"), std::string::npos) << dicho;
      const bool cubierta = t == Testigo::Entero || asentada ||
                            (t == Testigo::Apartado && acta.numero < alcance_legible);
      if (t != Testigo::Ajeno) {
        EXPECT_EQ(acta.token.has_value(), cubierta) << dicho;
      }
      if (!acta.token && t != Testigo::Ajeno) {
        EXPECT_NE(dicho.find("testigo"), std::string::npos) << dicho;
      }
      // A certificate the screen gives now is green over the folder: it comes from a head of
      // this book that a witness here holds.
      if (acta.token) {
        const Corrida c = correr(dir, {"verificar", *acta.token});
        EXPECT_EQ(palabra(c), "VERDE") << c;
      }
    }

    // Each certificate, over the folder and as an outsider checks it.
    struct Modo {
      std::string nombre;
      std::vector<std::string> opciones;
    };
    std::vector<Modo> modos = {{"over the folder", {}}};
    const bool hay_pc = fs::exists(pc);
    if (hay_pc)
      modos.push_back(
          {"the book's key and testigo.pc", {"--autoridad", h.llave, "--testigo", pc.string()}});
    if (aparte)
      modos.push_back({"the book's key and the file set aside",
                       {"--autoridad", h.llave, "--testigo", aparte->string()}});
    if (aparte && hay_pc)
      modos.push_back(
          {"the book's key and both",
           {"--autoridad", h.llave, "--testigo", pc.string(), "--testigo", aparte->string()}});
    for (const Modo& modo : modos) {
      SCOPED_TRACE(modo.nombre);
      const bool carpeta = modo.opciones.empty();
      const bool con_pc = carpeta || modo.opciones[3] == pc.string();
      const bool con_aparte = aparte && (carpeta || modo.opciones.back() == aparte->string());
      for (const Entregada& e : h.entregadas) {
        SCOPED_TRACE(fmt::format("act {} under a head of {}", e.acta, e.cabeza));
        std::vector<std::string> orden = {"verificar", e.token};
        orden.insert(orden.end(), modo.opciones.begin(), modo.opciones.end());
        const Corrida c = correr(dir, orden);
        if (t == Testigo::ColaApartadaYAsiento && con_aparte && !carpeta) {
          // Not one head reads in what is left of it.
          EXPECT_EQ(c.codigo, kSinContra) << c;
          continue;
        }
        const std::string v = palabra(c);
        EXPECT_NE(v, "ROJO") << c;
        EXPECT_EQ(c.codigo == kBien, v == "VERDE") << c;
        // The heads that read of the file set aside stand for what the witness saw.
        const bool en_lo_legible = e.cabeza <= alcance_legible;
        std::string esperado = "ÁMBAR";
        switch (t) {
          case Testigo::Entero:
            esperado = "VERDE";
            break;
          case Testigo::Cortado:
            // Named by itself, the cut file is read as far as it reads; the folder's own is
            // damaged and told so.
            if (!carpeta && en_lo_legible) esperado = "VERDE";
            break;
          case Testigo::Apartado:
            if (en_lo_legible) esperado = "VERDE";
            break;
          case Testigo::ApartadoYAsiento:
            // Over the folder, its book proves the head its own, and the witness saw it grow.
            if (carpeta || (con_aparte && en_lo_legible)) esperado = "VERDE";
            break;
          case Testigo::ColaApartadaYAsiento:
          case Testigo::BorradoYAsiento:
            if (carpeta) esperado = "VERDE";
            break;
          case Testigo::Borrado:
          case Testigo::Ajeno:
            break;
        }
        EXPECT_EQ(v, esperado) << c;
        // A witness that began after the head says so, not that none watches.
        if (!carpeta && con_pc && asentada && !(con_aparte && en_lo_legible)) {
          EXPECT_NE(c.salida.find("empezó"), std::string::npos) << c;
        }
        if (carpeta && asentada && !(con_aparte && en_lo_legible)) {
          EXPECT_NE(c.salida.find("el libro de esta carpeta"), std::string::npos) << c;
        }
        if (t == Testigo::Borrado) {
          EXPECT_NE(c.salida.find("se perdió"), std::string::npos) << c;
        }
        // A file read in part says where it stops, once.
        const bool en_parte = !carpeta && ((cortado && con_pc && t == Testigo::Cortado) ||
                                           (con_aparte && t != Testigo::ColaApartadaYAsiento));
        if (en_parte) {
          EXPECT_NE(c.errores.find("se lee hasta"), std::string::npos) << c;
        }
      }
    }
  }
}

// A witness that saw the heads before and after a head, and never that one, was watching as the
// book grew past it: a certificate under it is red over the folder and as an outsider checks
// it, though the folder's book holds that head as its own.
TEST(Testigos, AWitnessThatSkippedAHeadStillMakesItRed) {
  const Historia h;
  ASSERT_EQ(h.cabezas.size(), 4u);
  const fs::path pc = h.dir / "testigo.pc";
  auto cabezas = tipos::deserializar_cabezas(ayllu_prueba::leer_bytes(pc));
  ASSERT_TRUE(cabezas && cabezas->size() == 4u);
  cabezas->erase(cabezas->begin() + 1);
  ayllu_prueba::escribir(pc, tipos::serializar_cabezas(*cabezas));
  for (const Entregada& e : h.entregadas) {
    SCOPED_TRACE(fmt::format("act {} under a head of {}", e.acta, e.cabeza));
    for (const bool carpeta : {true, false}) {
      std::vector<std::string> orden = {"verificar", e.token};
      if (!carpeta) orden.insert(orden.end(), {"--autoridad", h.llave, "--testigo", pc.string()});
      const Corrida c = correr(h.dir, orden);
      EXPECT_EQ(palabra(c), e.cabeza == h.cabezas[1] ? "ROJO" : "VERDE") << c;
      if (e.cabeza == h.cabezas[1]) {
        EXPECT_NE(c.salida.find("pasó de largo"), std::string::npos) << c;
        EXPECT_EQ(c.codigo, kRechazo) << c;
      }
    }
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app

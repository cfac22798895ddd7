// What the folder kept of its book stands for the book: over a real folder with five entered
// minutes and a sixth signed, every combination of its book's state, its witness file and its
// content store, the load's verdict, the screens' words and the commands' answers.
#include <ayllu_prueba/carpeta.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <ormelan_app/vista.h>
#include <ormelan_comandos/comandos.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_store/almacen.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "arbol.h"
#include "cerrada.h"

namespace ormelan_app {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;
using ormelan_comandos::kBien;

constexpr uint64_t kAhora = 1'765'800'000;  // 2025-12-15 12:00 UTC

struct Corrida {
  int codigo = -1;
  std::string salida, errores;
  std::string todo() const { return salida + errores; }
};

Corrida correr(const fs::path& dir, std::vector<std::string> argumentos, uint64_t ahora) {
  std::ostringstream salida, errores;
  std::istringstream entrada;
  ormelan_comandos::Contexto contexto{salida, errores, entrada, [ahora] { return ahora; }, dir};
  Corrida c;
  c.codigo = ormelan_comandos::ejecutar(argumentos, contexto);
  c.salida = salida.str();
  c.errores = errores.str();
  return c;
}

// Every file below the folder with its bytes (and every folder, empty).
std::map<fs::path, std::string> foto(const fs::path& dir) {
  std::map<fs::path, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const auto ruta = fs::relative(e.path(), dir);
    if (e.is_regular_file()) {
      const auto bytes = ayllu_prueba::leer_bytes(e.path());
      out[ruta] = std::string(bytes.begin(), bytes.end());
    } else {
      out[ruta] = "(carpeta)";
    }
  }
  return out;
}

const std::vector<std::string> kConvocar = {
    "convocar", "--como",  "ana",         "--inicia",        "+10d", "--quorum", "2",
    "--punto",  "1:Faena", "--propuesta", "1:Hacer la faena"};

using prueba::cerrada;

// Five minutes entered an hour apart, each followed by the next call; the sixth closed and
// signed, not entered. Beside it the book's and the witness's files after the third entry, and
// the book of another computer: a copy of the folder after four entries whose fifth act enters
// other minutes.
struct Historia {
  ayllu_prueba::Carpeta carpeta;
  fs::path dir = carpeta.ruta() / "ayllu";
  base::Bytes libro_viejo, testigo_viejo, libro_otro, libro_final;
  std::string token_quinta;    // the certificate of the fifth act
  ormelan_store::Id quinta{};  // the fifth assembly, whose minutes are the fifth act

  Historia() {
    for (const auto& orden : {ormelan_comandos::pasos_del_ejemplo().constituir, kConvocar,
                              ormelan_comandos::pasos_del_ejemplo().libro_abrir})
      EXPECT_EQ(correr(dir, orden, kAhora).codigo, kBien);
    for (uint64_t i = 1; i <= 5; ++i) {
      cerrada(dir);
      const uint64_t t = kAhora + 3600 * i;
      if (i == 5) {
        const fs::path otro = carpeta.ruta() / "otro";
        fs::copy(dir, otro, fs::copy_options::recursive);
        EXPECT_EQ(correr(
                      otro,
                      [] {
                        auto orden = kConvocar;
                        orden.push_back("--reemplazar");
                        return orden;
                      }(),
                      t)
                      .codigo,
                  kBien);
        cerrada(otro);
        EXPECT_EQ(correr(otro, {"acta", "asentar", "--como", "ana"}, t + 10).codigo, kBien);
        libro_otro = ayllu_prueba::leer_bytes(otro / "libro.estado");
      }
      if (i == 5) quinta = *ormelan_store::Almacen(dir).actual();
      const Corrida asentada = correr(dir, {"acta", "asentar", "--como", "ana"}, t);
      EXPECT_EQ(asentada.codigo, kBien) << asentada.todo();
      if (i == 3) {
        libro_viejo = ayllu_prueba::leer_bytes(dir / "libro.estado");
        testigo_viejo = ayllu_prueba::leer_bytes(dir / "testigo.pc");
      }
      EXPECT_EQ(correr(dir, kConvocar, t + 60).codigo, kBien);
    }
    cerrada(dir);
    libro_final = ayllu_prueba::leer_bytes(dir / "libro.estado");
    const auto m = modelo::cargar_de(dir, modelo::Vista::Libro, std::nullopt);
    EXPECT_TRUE(m.libro_verde());
    EXPECT_EQ(m.actas().size(), 5u);
    if (!m.actas().empty() && m.actas().back().token) token_quinta = *m.actas().back().token;
  }
};

enum class Libro { Presente, Borrado, Vaciado, Viejo, Otro };
enum class Testigo { Presente, Falta, Apartado, Viejo };
enum class Cas { Entero, Vaciado };
enum class Veredicto { Verde, Corto, Bifurcado, Perdido, Danado, SinLibro };

std::string nombre(Libro l, Testigo t, Cas c) {
  static const char* libros[] = {"book present", "book deleted", "book emptied", "book older",
                                 "another computer's book"};
  static const char* testigos[] = {"witness present", "witness missing", "witness set aside",
                                   "witness older"};
  return fmt::format("{}, {}, {}", libros[static_cast<int>(l)], testigos[static_cast<int>(t)],
                     c == Cas::Entero ? "cas whole" : "cas emptied");
}

// What the folder shows, told apart from the code: the witness heads that reach past the book,
// the entered minutes the book lacks, a head over an entry the book holds otherwise.
Veredicto esperado(Libro l, Testigo t, Cas c) {
  if (l == Libro::Vaciado) return Veredicto::Danado;
  if (l == Libro::Borrado)
    return t == Testigo::Falta && c == Cas::Vaciado ? Veredicto::SinLibro : Veredicto::Perdido;
  const bool testigo_entero = t == Testigo::Presente || t == Testigo::Apartado;
  if (l == Libro::Otro && testigo_entero) return Veredicto::Bifurcado;
  const bool faltan_en_cas = c == Cas::Entero && (l == Libro::Viejo || l == Libro::Otro);
  const bool vio_mas = l == Libro::Viejo && testigo_entero;
  return faltan_en_cas || vio_mas ? Veredicto::Corto : Veredicto::Verde;
}

Veredicto cargado(const modelo::Modelo& m) {
  if (m.libro_verde()) return Veredicto::Verde;
  if (m.libro_perdido()) return Veredicto::Perdido;
  if (m.libro_danado()) return Veredicto::Danado;
  if (!m.hay_libro()) return Veredicto::SinLibro;
  if (m.rotura() && m.rotura()->quiebre == modelo::Quiebre::Corto) return Veredicto::Corto;
  if (m.rotura() && m.rotura()->quiebre == modelo::Quiebre::Bifurcado) return Veredicto::Bifurcado;
  return Veredicto::Danado;
}

std::string palabras(const modelo::Modelo& m, modelo::Vista vista) {
  modelo::Modelo en = m;
  en.ventana.vista = vista;
  return vista::estado_de_pantalla(en);
}

// Whether El acta offers ceci, who did not sign, "firmar el acta".
bool ofrece_firmar(modelo::Modelo m) {
  m.ventana.vista = modelo::Vista::Acta;
  m.ventana.yo = "ceci";
  bool visto = false;
  prueba::recorrer(prueba::ver_entera(m), [&](const dravel_compositor::ViewNode& v) {
    visto |= v.text && v.text->content == "firmar el acta";
  });
  return visto;
}

// The folder of the story with the book, the witness and the content store as the case says.
void preparar(const Historia& h, const fs::path& dir, Libro l, Testigo t, Cas c) {
  fs::copy(h.dir, dir, fs::copy_options::recursive);
  switch (l) {
    case Libro::Presente:
      break;
    case Libro::Borrado:
      fs::remove(dir / "libro.estado");
      break;
    case Libro::Vaciado:
      ayllu_prueba::escribir(dir / "libro.estado", base::Bytes{});
      break;
    case Libro::Viejo:
      ayllu_prueba::escribir(dir / "libro.estado", h.libro_viejo);
      break;
    case Libro::Otro:
      ayllu_prueba::escribir(dir / "libro.estado", h.libro_otro);
      break;
  }
  switch (t) {
    case Testigo::Presente:
      break;
    case Testigo::Falta:
      fs::remove(dir / "testigo.pc");
      break;
    case Testigo::Apartado:
      fs::rename(dir / "testigo.pc", dir / "testigo.pc.apartado-20251215-170000");
      break;
    case Testigo::Viejo:
      ayllu_prueba::escribir(dir / "testigo.pc", h.testigo_viejo);
      break;
  }
  if (c == Cas::Vaciado)
    for (const auto& e : fs::directory_iterator(dir / "cas")) fs::remove(e.path());
}

TEST(Rastro, WhatTheFolderKeptOfItsBookIsToldByEveryScreenAndCommand) {
  const Historia h;
  ASSERT_FALSE(h.token_quinta.empty());
  const uint64_t luego = kAhora + 3600 * 7;
  ayllu_prueba::Carpeta casos;
  int n = 0;
  for (Libro l : {Libro::Presente, Libro::Borrado, Libro::Vaciado, Libro::Viejo, Libro::Otro})
    for (Testigo t : {Testigo::Presente, Testigo::Falta, Testigo::Apartado, Testigo::Viejo})
      for (Cas c : {Cas::Entero, Cas::Vaciado}) {
        SCOPED_TRACE(nombre(l, t, c));
        const Veredicto v = esperado(l, t, c);
        const fs::path base = casos.ruta() / std::to_string(n++);
        preparar(h, base, l, t, c);
        const auto m = modelo::cargar_de(base, modelo::Vista::Libro, std::nullopt);
        EXPECT_EQ(cargado(m), v);

        const std::string sala = palabras(m, modelo::Vista::Asamblea);
        const std::string acta = palabras(m, modelo::Vista::Acta);
        const std::string libro = palabras(m, modelo::Vista::Libro);
        // No screen tells green a book that lacks what the folder shows.
        if (v != Veredicto::Verde) {
          for (const std::string* dicho : {&sala, &acta, &libro})
            EXPECT_EQ(dicho->find("verde"), std::string::npos) << *dicho;
        }
        const std::map<Veredicto, std::pair<std::string, std::string>> dichos = {
            {Veredicto::Verde, {"falta asentarla en el libro", "el libro verifica verde"}},
            {Veredicto::Corto,
             {"el libro está incompleto: no se sabe si el acta ya se asentó",
              "el libro está incompleto"}},
            {Veredicto::Bifurcado, {"el libro se bifurcó y no la toma", "el libro está bifurcado"}},
            {Veredicto::Perdido,
             {"el libro se perdió: no se sabe si el acta ya se asentó", "el libro se perdió"}},
            {Veredicto::Danado, {"el libro no se lee y no la toma", "el libro no se lee"}},
            {Veredicto::SinLibro, {"no hay libro donde asentarla", "no hay libro abierto"}},
        };
        EXPECT_NE(sala.find(dichos.at(v).first), std::string::npos) << sala;
        EXPECT_TRUE(libro.starts_with(dichos.at(v).second)) << libro;

        // Each command over a copy of its own: a refusal leaves that copy byte for byte.
        const auto orden = [&](std::vector<std::string> argumentos) {
          const fs::path dir = casos.ruta() / std::to_string(n++);
          fs::copy(base, dir, fs::copy_options::recursive);
          const auto antes = foto(dir);
          const Corrida c = correr(dir, argumentos, luego);
          if (c.codigo != kBien) {
            EXPECT_EQ(foto(dir), antes) << argumentos[0] << ": " << c.todo();
          }
          return c;
        };
        const bool falta_algo = v == Veredicto::Corto || v == Veredicto::Perdido;
        // A book that does not read holds whatever the folder shows was entered.
        const bool con_rastro = !(t == Testigo::Falta && c == Cas::Vaciado);
        const bool no_se_sabe = falta_algo || (v == Veredicto::Danado && con_rastro);
        const Corrida convocar = orden(kConvocar);
        EXPECT_NE(convocar.codigo, kBien);
        const bool espera_al_libro = falta_algo || v == Veredicto::Danado;
        EXPECT_EQ(convocar.todo().find("todavía no está en el libro") != std::string::npos,
                  !espera_al_libro)
            << convocar.todo();
        if (espera_al_libro) {
          EXPECT_EQ(convocar.todo().find("acta asentar"), std::string::npos) << convocar.todo();
          EXPECT_EQ(convocar.todo().find("acta firmar"), std::string::npos) << convocar.todo();
          EXPECT_NE(convocar.todo().find("el acta de la asamblea en curso"), std::string::npos)
              << convocar.todo();
        }
        const Corrida firmar = orden({"acta", "firmar", "--como", "ceci"});
        EXPECT_EQ(firmar.codigo == kBien, !no_se_sabe) << firmar.todo();
        if (no_se_sabe) {
          EXPECT_NE(firmar.todo().find("no se firma"), std::string::npos) << firmar.todo();
        }
        // The window offers ceci no signature the action would refuse.
        EXPECT_EQ(ofrece_firmar(m), !no_se_sabe);
        const Corrida asentar = orden({"acta", "asentar", "--como", "ana"});
        EXPECT_EQ(asentar.codigo == kBien, v == Veredicto::Verde) << asentar.todo();
        const Corrida abrir = orden(ormelan_comandos::pasos_del_ejemplo().libro_abrir);
        EXPECT_EQ(abrir.codigo == kBien, v == Veredicto::SinLibro) << abrir.todo();
        if (v == Veredicto::Perdido) {
          EXPECT_NE(abrir.todo().find("Se perdió el libro"), std::string::npos) << abrir.todo();
        }
        EXPECT_NE(orden({"testigo", "apartar"}).codigo, kBien);
        // The fifth act's certificate: a folder whose book lacks it says so beside the verdict.
        const Corrida verificar = orden({"verificar", h.token_quinta});
        if (l == Libro::Viejo || (l == Libro::Otro && v != Veredicto::Verde)) {
          EXPECT_TRUE(verificar.codigo != kBien ||
                      verificar.todo().find("no tiene esta acta") != std::string::npos)
              << verificar.todo();
        }

        // The newest copy of the book put back, the folder is green.
        if (l != Libro::Presente) {
          ayllu_prueba::escribir(base / "libro.estado", h.libro_final);
          EXPECT_TRUE(modelo::cargar_de(base, modelo::Vista::Libro, std::nullopt).libro_verde());
        }
      }

  // A new community that has no book yet and no trace of one.
  const fs::path nueva = casos.ruta() / "nueva";
  for (const auto& orden : {ormelan_comandos::pasos_del_ejemplo().constituir, kConvocar})
    ASSERT_EQ(correr(nueva, orden, kAhora).codigo, kBien);
  const auto m = modelo::cargar_de(nueva, modelo::Vista::Libro, std::nullopt);
  EXPECT_TRUE(palabras(m, modelo::Vista::Libro).starts_with("no hay libro abierto"));
}

// Over a book's state that does not read (emptied, or cut in half), minutes the content store
// or the witness shows were entered are signed no more, by the command or the window, and the
// folder stays byte for byte; only where nothing shows an entry (no witness, no entered body)
// are they signed.
TEST(Rastro, MinutesEnteredIntoABookThatDoesNotReadAreSignedNoMore) {
  const Historia h;
  const std::string quinta = ormelan_store::hex(h.quinta).substr(0, 12);
  ayllu_prueba::Carpeta casos;
  int n = 0;
  for (const bool cortado : {false, true})
    for (const Testigo t : {Testigo::Presente, Testigo::Falta})
      for (const Cas c : {Cas::Entero, Cas::Vaciado}) {
        SCOPED_TRACE(fmt::format("{}, {}", cortado ? "book cut in half" : "book emptied",
                                 nombre(Libro::Presente, t, c)));
        const fs::path dir = casos.ruta() / std::to_string(n++);
        preparar(h, dir, Libro::Presente, t, c);
        base::Bytes libro = cortado ? h.libro_final : base::Bytes{};
        libro.resize(libro.size() / 2);
        ayllu_prueba::escribir(dir / "libro.estado", libro);
        const bool se_sabe = t == Testigo::Falta && c == Cas::Vaciado;
        const auto antes = foto(dir);
        const Corrida firmar = correr(
            dir, {"acta", "firmar", "--como", "ceci", "--asamblea", quinta}, kAhora + 3600 * 7);
        EXPECT_EQ(firmar.codigo == kBien, se_sabe) << firmar.todo();
        if (se_sabe) {
          EXPECT_NE(firmar.salida.find("lleva 3 firmas"), std::string::npos) << firmar.todo();
          continue;
        }
        EXPECT_NE(firmar.errores.find("no se firma"), std::string::npos) << firmar.errores;
        EXPECT_NE(firmar.errores.find("El libro del ayllu (libro.estado) está dañado"),
                  std::string::npos)
            << firmar.errores;
        if (c == Cas::Entero) {
          EXPECT_NE(firmar.errores.find("ya se asentó"), std::string::npos) << firmar.errores;
        }
        EXPECT_EQ(foto(dir), antes);
        // The window's action on the minutes in course, and its screen, alike.
        const auto m = modelo::cargar_de(dir, modelo::Vista::Acta, std::string("ceci"));
        EXPECT_FALSE(ofrece_firmar(m));
        EXPECT_FALSE(
            modelo::firmar(ormelan_store::Almacen(dir), "ceci", std::nullopt, modelo::visto_en(m)));
        EXPECT_EQ(foto(dir), antes);
      }
}

// `convocar` over a book that keeps the minutes in course out (lost, short, not read) says of
// them, in one sentence, that they wait for the book, or that the content store shows them
// entered, with the book's notice; it names no signing and no entry, which the book would refuse.
// With «--reemplazar» it sets them aside saying the same.
TEST(Rastro, ConvocarTellsMinutesThatWaitForTheBookInASentence) {
  const Historia h;
  ayllu_prueba::Carpeta casos;
  int n = 0;
  struct Caso {
    Libro libro;
    bool quinta;  // the assembly in course is the fifth, whose minutes cas keeps entered
    std::string dicho;
  };
  const Caso tabla[] = {
      {Libro::Borrado, false,
       "espera al libro, que se perdió: no se sabe si ya se asentó, y no se asienta nada hasta "
       "recuperarlo. Se perdió el libro del ayllu (libro.estado)"},
      {Libro::Viejo, false,
       "espera al libro, que está incompleto: no se sabe si ya se asentó, y no se asienta nada "
       "hasta recuperarlo. El libro del ayllu (libro.estado) está incompleto"},
      {Libro::Vaciado, false,
       "espera al libro, que no se lee: no se sabe si ya se asentó, y no se asienta nada hasta "
       "recuperarlo. El libro del ayllu (libro.estado) está dañado"},
      {Libro::Borrado, true,
       "ya se asentó (cas guarda su cuerpo asentado), pero el libro se perdió y no la tiene. Se "
       "perdió el libro del ayllu (libro.estado)"},
      {Libro::Vaciado, true,
       "ya se asentó (cas guarda su cuerpo asentado), pero el libro no se lee. El libro del ayllu "
       "(libro.estado) está dañado"},
  };
  for (const Caso& caso : tabla)
    for (const bool reemplazar : {false, true}) {
      SCOPED_TRACE(fmt::format("{}{}{}", nombre(caso.libro, Testigo::Presente, Cas::Entero),
                               caso.quinta ? ", the fifth in course" : "",
                               reemplazar ? ", --reemplazar" : ""));
      const fs::path dir = casos.ruta() / std::to_string(n++);
      preparar(h, dir, caso.libro, Testigo::Presente, Cas::Entero);
      if (caso.quinta) ayllu_prueba::escribir(dir / "actual", ormelan_store::hex(h.quinta));
      const ormelan_store::Id en_curso = *ormelan_store::Almacen(dir).actual();
      const std::string numero = ormelan_store::hex(en_curso).substr(0, 12);
      auto orden = kConvocar;
      if (reemplazar) orden.push_back("--reemplazar");
      const Corrida c = correr(dir, orden, kAhora + 3600 * 7);
      const std::string cabeza =
          reemplazar ? fmt::format("aparto el acta de la asamblea {}, que queda en {}. El acta ",
                                   numero, (dir / "actas" / ormelan_store::hex(en_curso)).string())
                     : fmt::format("ormelan convocar: el acta de la asamblea en curso {} ", numero);
      EXPECT_EQ(c.codigo == kBien, reemplazar) << c.todo();
      EXPECT_TRUE(c.todo().starts_with(cabeza + caso.dicho)) << c.todo();
      for (const char* refusada : {"acta asentar", "acta firmar", "todavía no está en el libro"})
        EXPECT_EQ(c.todo().find(refusada), std::string::npos) << c.todo();
    }
}

// With the witness file missing or set aside, the book's own last act and the heads set aside
// still bound the clock: an entry dated 1 s, 51 min or a year before the last act is refused by
// the window's action (with what its screen showed) and by the command, naming both times,
// writing nothing; at the last act's very second it enters.
TEST(Rastro, WithoutItsWitnessTheBookStillBoundsTheClock) {
  constexpr uint64_t kUltima = kAhora + 3600;  // 2025-12-15 13:00:00 UTC
  ayllu_prueba::Carpeta carpeta;
  const fs::path base = carpeta.ruta() / "ayllu";
  for (const auto& orden : {ormelan_comandos::pasos_del_ejemplo().constituir, kConvocar,
                            ormelan_comandos::pasos_del_ejemplo().libro_abrir})
    ASSERT_EQ(correr(base, orden, kAhora).codigo, kBien);
  cerrada(base);
  ASSERT_EQ(correr(base, {"acta", "asentar", "--como", "ana"}, kUltima).codigo, kBien);
  ASSERT_EQ(correr(base, kConvocar, kUltima + 60).codigo, kBien);
  cerrada(base);

  int n = 0;
  for (const bool apartado : {false, true})
    for (const uint64_t antes : {uint64_t{1}, uint64_t{51 * 60}, uint64_t{365 * 86400}})
      for (const bool ventana : {true, false}) {
        SCOPED_TRACE(fmt::format("{}, {} s before, {}", apartado ? "set aside" : "missing", antes,
                                 ventana ? "window" : "command"));
        const fs::path dir = carpeta.ruta() / std::to_string(n++);
        fs::copy(base, dir, fs::copy_options::recursive);
        if (apartado)
          fs::rename(dir / "testigo.pc", dir / "testigo.pc.apartado-20251215-130500");
        else
          fs::remove(dir / "testigo.pc");
        const uint64_t t = kUltima - antes;
        const auto foto_antes = foto(dir);
        std::string dicho;
        if (ventana) {
          const auto m = modelo::cargar_de(dir, modelo::Vista::Acta, std::string("ana"));
          const auto hecho = modelo::asentar(ormelan_store::Almacen(dir), "ana", std::nullopt,
                                             modelo::visto_en(m), [t] { return t; });
          ASSERT_FALSE(hecho);
          dicho = hecho.error().display();
        } else {
          const Corrida c = correr(dir, {"acta", "asentar", "--como", "ana"}, t);
          EXPECT_NE(c.codigo, kBien);
          dicho = c.todo();
        }
        EXPECT_NE(dicho.find(modelo::fecha_exacta(t)), std::string::npos) << dicho;
        EXPECT_NE(dicho.find("2025-12-15 13:00:00 UTC"), std::string::npos) << dicho;
        EXPECT_EQ(foto(dir), foto_antes);
        if (antes == 1 && !ventana) {
          const Corrida a_tiempo = correr(dir, {"acta", "asentar", "--como", "ana"}, kUltima);
          EXPECT_EQ(a_tiempo.codigo, kBien) << a_tiempo.todo();
        }
      }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app

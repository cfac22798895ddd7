// Only this community's files stand for its book: over real folders of two communities kept on
// one computer, the files of the other one (its entered minutes in the content store, its book,
// its witness, the heads it set aside), this community's own minutes set aside and copied into
// the content store, and stray files there, each as the load, the screens, the window's entry
// and the commands meet it. And an entry the book would refuse once made is refused before
// anything is written.
#include <ayllu_prueba/carpeta.h>
#include <fmt/format.h>
#include <format/cable.h>
#include <gtest/gtest.h>
#include <kelmo_ayllu/constitucion.h>
#include <kelmo_core/identity.h>
#include <marlit_core/registro.h>
#include <marlit_kelmo/puente.h>
#include <ormelan_app/vista.h>
#include <ormelan_comandos/comandos.h>
#include <ormelan_core/acta.h>
#include <ormelan_libro/libro.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_modelo/rastro.h>
#include <ormelan_store/almacen.h>

#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "../../ormelan-comandos/tests/prueba.h"
#include "cerrada.h"

namespace ormelan_app {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;
using ormelan_comandos::kBien;
using ormelan_comandos::prueba::correr;
using ormelan_comandos::prueba::Corrida;
using ormelan_comandos::prueba::foto;
using ormelan_comandos::prueba::kAhora;
using ormelan_comandos::prueba::kConstituir;
using ormelan_comandos::prueba::kLibroAbrir;

const std::vector<std::string> kConvocar = {
    "convocar", "--como",  "ana",         "--inicia",        "+10d", "--quorum", "2",
    "--punto",  "1:Faena", "--propuesta", "1:Hacer la faena"};

std::vector<std::string> con(std::vector<std::string> orden, const std::string& mas) {
  orden.push_back(mas);
  return orden;
}

// A time well after every entry of the folders below.
constexpr uint64_t kLuego = kAhora + 5 * 3600;

using prueba::cerrada;

void en_orden(const fs::path& dir, std::initializer_list<std::vector<std::string>> ordenes,
              uint64_t ahora = kAhora) {
  for (const auto& orden : ordenes) {
    const Corrida c = correr(dir, orden, "", ahora);
    ASSERT_EQ(c.codigo, kBien) << orden[0] << ": " << c;
  }
}

void asentar(const fs::path& dir, uint64_t ahora) {
  const Corrida c = correr(dir, {"acta", "asentar", "--como", "ana"}, "", ahora);
  ASSERT_EQ(c.codigo, kBien) << c;
}

ormelan_store::Id en_curso(const fs::path& dir) {
  return ormelan_store::Almacen(dir).actual().value_or(ormelan_store::Id{});
}

base::Bytes acta_de(const fs::path& dir, const ormelan_store::Id& id) {
  return ayllu_prueba::leer_bytes(dir / "actas" / ormelan_store::hex(id));
}

// The entries in which two pictures of a folder differ, by path; empty when they are the same.
std::string diferencias(const std::map<fs::path, ormelan_comandos::prueba::Entrada>& antes,
                        const std::map<fs::path, ormelan_comandos::prueba::Entrada>& despues) {
  std::string dicho;
  for (const auto& [ruta, entrada] : antes)
    if (const auto otra = despues.find(ruta); otra == despues.end() || !(otra->second == entrada))
      dicho += " " + ruta.string();
  for (const auto& [ruta, _] : despues)
    if (!antes.contains(ruta)) dicho += " +" + ruta.string();
  return dicho;
}

modelo::Modelo cargado(const fs::path& dir) {
  return modelo::cargar_de(dir, modelo::Vista::Libro, std::string("ana"));
}

std::string dicho(const modelo::Modelo& m, modelo::Vista vista) {
  modelo::Modelo en = m;
  en.ventana.vista = vista;
  return vista::estado_de_pantalla(en);
}

// Two communities on one computer. `propia`: its book holds two entered minutes, a third set
// aside by a later call with ana's signature alone, and the minutes in course signed by ana and
// beto, not entered. `ajena`, constituted by the same commands (other keys): its book holds one
// entered minutes. `sin_libro`: a community that never opened a book, with minutes set aside the
// same way and the minutes in course signed.
struct Ayllus {
  ayllu_prueba::Carpeta carpeta;
  fs::path propia = carpeta / "propia", ajena = carpeta / "ajena",
           sin_libro = carpeta / "sin_libro";
  base::Bytes apartada, apartada_sin_libro;
  std::string cuerpo_ajeno;  // the name of the body of ajena's entered minutes in its cas

  Ayllus() {
    en_orden(propia, {kConstituir, kConvocar, kLibroAbrir});
    for (uint64_t i = 1; i <= 2; ++i) {
      cerrada(propia, {"ana", "beto"});
      asentar(propia, kAhora + 3600 * i);
      en_orden(propia, {kConvocar}, kAhora + 3600 * i + 60);
    }
    apartar(propia, apartada);
    cerrada(propia, {"ana", "beto"});

    en_orden(ajena, {kConstituir, kConvocar, kLibroAbrir});
    cerrada(ajena, {"ana", "beto"});
    asentar(ajena, kAhora + 1800);
    const base::Bytes entrada = acta_de(ajena, en_curso(ajena));
    for (const auto& e : fs::directory_iterator(ajena / "cas"))
      if (ayllu_prueba::leer_bytes(e.path()) == entrada) cuerpo_ajeno = e.path().filename();
    EXPECT_FALSE(cuerpo_ajeno.empty());

    en_orden(sin_libro, {kConstituir, kConvocar});
    apartar(sin_libro, apartada_sin_libro);
    cerrada(sin_libro, {"ana", "beto"});

    const auto m = cargado(propia);
    EXPECT_TRUE(m.libro_verde()) << dicho(m, modelo::Vista::Libro);
    EXPECT_EQ(m.actas().size(), 2u);
  }

  // Closes the assembly in course with ana's signature alone and sets it aside with a new
  // call; `bytes` takes its minutes.
  static void apartar(const fs::path& dir, base::Bytes& bytes) {
    cerrada(dir, {"ana"});
    bytes = acta_de(dir, en_curso(dir));
    en_orden(dir, {con(kConvocar, "--reemplazar")}, kAhora + 4 * 3600);
  }
};

enum class Extravio { ActaAjena, ApartadaPropia, Basura, Preparado, PorSuHash };

std::string nombre(Extravio e) {
  static const char* nombres[] = {"another community's entered minutes",
                                  "this community's set-aside minutes", "garbage",
                                  "a prepared body", "a file named by its own hash"};
  return nombres[static_cast<int>(e)];
}

// Plants the stray in the folder's content store; the name of the file when the load is to name
// it (minutes that no entry of this community's book stored), else empty.
std::string plantar(const Ayllus& a, const fs::path& dir, Extravio e, const base::Bytes& apartada) {
  const ormelan_store::Almacen almacen(dir);
  switch (e) {
    case Extravio::ActaAjena:
      fs::copy_file(a.ajena / "cas" / a.cuerpo_ajeno, dir / "cas" / a.cuerpo_ajeno);
      return "cas/" + a.cuerpo_ajeno;
    case Extravio::ApartadaPropia: {
      const auto hash = almacen.cas_guardar(apartada);
      EXPECT_TRUE(hash);
      return "cas/" + ormelan_store::hex(hash.value_or(format::cable::Hash{}));
    }
    case Extravio::Basura:
      ayllu_prueba::escribir(
          dir / "cas" / ormelan_store::hex(format::cable::hash(base::as_bytes("otra cosa"))),
          "basura");
      return "";
    case Extravio::Preparado:
      // The minutes in course, as an entry killed before it wrote the book leaves them.
      EXPECT_TRUE(almacen.cas_preparar(acta_de(dir, en_curso(dir))));
      return "";
    case Extravio::PorSuHash:
      EXPECT_TRUE(almacen.cas_guardar(base::as_bytes("un texto cualquiera")));
      return "";
  }
  return "";
}

// Each stray over a book and over a community with no book: the load's verdict and the acts it
// lists are those without it, minutes no entry of this book stored are named by their file, the
// next entry goes in, and a community with no book opens one.
TEST(Ajenos, AStrayInTheContentStoreNeverDecidesForTheBook) {
  const Ayllus a;
  int n = 0;
  for (const bool con_libro : {true, false})
    for (Extravio e : {Extravio::ActaAjena, Extravio::ApartadaPropia, Extravio::Basura,
                       Extravio::Preparado, Extravio::PorSuHash}) {
      SCOPED_TRACE(fmt::format("{} over {}", nombre(e), con_libro ? "a book" : "no book"));
      const fs::path dir = a.carpeta / fmt::format("extravio-{}", n++);
      fs::copy(con_libro ? a.propia : a.sin_libro, dir, fs::copy_options::recursive);
      const std::string archivo = plantar(a, dir, e, con_libro ? a.apartada : a.apartada_sin_libro);

      const auto m = cargado(dir);
      const std::string libro = dicho(m, modelo::Vista::Libro);
      if (con_libro) {
        EXPECT_TRUE(m.libro_verde()) << libro;
        EXPECT_EQ(m.actas().size(), 2u);
      } else {
        EXPECT_FALSE(m.hay_libro());
        EXPECT_FALSE(m.libro_perdido()) << libro;
        EXPECT_TRUE(libro.starts_with("no hay libro abierto")) << libro;
      }
      EXPECT_EQ(libro.find("incompleto"), std::string::npos) << libro;
      EXPECT_EQ(libro.find("perdió"), std::string::npos) << libro;
      for (const auto vista : {modelo::Vista::Asamblea, modelo::Vista::Acta}) {
        const std::string otra = dicho(m, vista);
        EXPECT_EQ(otra.find("incompleto"), std::string::npos) << otra;
        EXPECT_EQ(otra.find("perdió"), std::string::npos) << otra;
      }
      // The window's first load waits for the book where there is one; with none it is the
      // whole load, and names the same files.
      const auto primera =
          modelo::cargar_sin_libro_en(dir, modelo::Vista::Libro, std::string("ana"));
      ASSERT_NE(primera.lo_leido(), nullptr);
      EXPECT_EQ(primera.libro_por_verificar(), con_libro);
      if (!con_libro) {
        EXPECT_EQ(dicho(primera, modelo::Vista::Libro), libro);
        EXPECT_EQ(primera.lo_leido()->cuerpos_extraviados, m.lo_leido()->cuerpos_extraviados);
      }
      if (!archivo.empty()) {
        ASSERT_FALSE(m.lo_leido()->cuerpos_extraviados.empty());
        const std::string aviso = m.lo_leido()->cuerpos_extraviados.front().entero();
        EXPECT_NE(aviso.find(archivo), std::string::npos) << aviso;
        EXPECT_NE(aviso.find("sácalo de cas"), std::string::npos) << aviso;
      } else {
        ASSERT_NE(m.lo_leido(), nullptr);
        EXPECT_TRUE(m.lo_leido()->cuerpos_extraviados.empty())
            << m.lo_leido()->cuerpos_extraviados.front().entero();
      }

      if (con_libro) {
        const Corrida c = correr(dir, {"acta", "asentar", "--como", "ana"}, "", kLuego);
        EXPECT_EQ(c.codigo, kBien) << c;
        const auto despues = cargado(dir);
        EXPECT_TRUE(despues.libro_verde()) << dicho(despues, modelo::Vista::Libro);
        EXPECT_EQ(despues.actas().size(), 3u);
      } else {
        const Corrida c = correr(dir, kLibroAbrir, "", kLuego);
        EXPECT_EQ(c.codigo, kBien) << c;
      }
    }
}

// A book whose state and witness file are both gone, its entered minutes kept in the content
// store: the window's first load tells it lost, as the whole load and the commands do, never as
// a book still to open.
TEST(Ajenos, TheWindowsFirstLoadTellsABookLostWithItsWitness) {
  const Ayllus a;
  const fs::path dir = a.carpeta / "perdido";
  fs::copy(a.propia, dir, fs::copy_options::recursive);
  for (const char* archivo : {"libro.estado", "testigo.pc"}) fs::remove(dir / archivo);
  const auto primera = modelo::cargar_sin_libro_en(dir, modelo::Vista::Libro, std::string("ana"));
  EXPECT_FALSE(primera.libro_por_verificar());
  EXPECT_TRUE(primera.libro_perdido()) << dicho(primera, modelo::Vista::Libro);
  EXPECT_EQ(dicho(primera, modelo::Vista::Libro), dicho(cargado(dir), modelo::Vista::Libro));
  const Corrida c = correr(dir, kLibroAbrir, "", kLuego);
  EXPECT_NE(c.codigo, kBien) << c;
}

enum class Ajeno { Libro, LibroSinCas, LibroYTestigo, Testigo };

// Another community's book (with this community's content store, with it emptied, as a backup
// restored into the wrong folder leaves it, and with the other community's witness beside it)
// and another book's witness: told as another
// community's, never green; no entry from the command or the window, no signature, no second
// book, each refusal writing nothing; with the own file put back the book is as it was and takes
// the next entry.
TEST(Ajenos, AnotherCommunitysBookOrWitnessTakesNothing) {
  const Ayllus a;
  int n = 0;
  for (Ajeno caso : {Ajeno::Libro, Ajeno::LibroSinCas, Ajeno::LibroYTestigo, Ajeno::Testigo}) {
    SCOPED_TRACE(caso == Ajeno::Libro           ? "another community's book"
                 : caso == Ajeno::LibroSinCas   ? "another community's book, cas emptied"
                 : caso == Ajeno::LibroYTestigo ? "another community's book and witness"
                                                : "another book's witness");
    const fs::path dir = a.carpeta / fmt::format("ajeno-{}", n++);
    fs::copy(a.propia, dir, fs::copy_options::recursive);
    const std::string archivo = caso == Ajeno::Testigo ? "testigo.pc" : "libro.estado";
    std::vector<std::string> ajenos = {archivo};
    if (caso == Ajeno::LibroYTestigo) ajenos.push_back("testigo.pc");
    std::map<std::string, base::Bytes> propios;
    for (const std::string& ajeno : ajenos) {
      propios[ajeno] = ayllu_prueba::leer_bytes(dir / ajeno);
      fs::copy_file(a.ajena / ajeno, dir / ajeno, fs::copy_options::overwrite_existing);
    }
    const bool sin_cas = caso == Ajeno::LibroSinCas || caso == Ajeno::LibroYTestigo;
    if (sin_cas)
      for (const auto& e : fs::directory_iterator(dir / "cas")) fs::remove(e.path());

    const auto m = cargado(dir);
    EXPECT_FALSE(m.libro_verde());
    for (const auto vista : {modelo::Vista::Asamblea, modelo::Vista::Acta, modelo::Vista::Libro}) {
      const std::string texto = dicho(m, vista);
      EXPECT_EQ(texto.find("verde"), std::string::npos) << texto;
    }
    const std::string libro = dicho(m, modelo::Vista::Libro);
    EXPECT_NE(libro.find(caso == Ajeno::Testigo ? "de otro libro" : "de otro ayllu"),
              std::string::npos)
        << libro;
    EXPECT_NE(libro.find(archivo), std::string::npos) << libro;

    const auto antes = foto(dir);
    const auto ventana = modelo::asentar(ormelan_store::Almacen(dir), "ana", std::nullopt,
                                         modelo::visto_en(m), [] { return kLuego; });
    EXPECT_FALSE(ventana);
    if (!ventana) {
      EXPECT_EQ(ventana.error().display().find("{ seq"), std::string::npos)
          << ventana.error().display();
    }
    EXPECT_EQ(diferencias(antes, foto(dir)), "");
    for (const std::vector<std::string>& orden :
         {std::vector<std::string>{"acta", "asentar", "--como", "ana"},
          std::vector<std::string>{"acta", "firmar", "--como", "ceci"}, kLibroAbrir}) {
      const Corrida c = correr(dir, orden, "", kLuego);
      EXPECT_NE(c.codigo, kBien) << orden[0] << " " << orden[1] << ": " << c;
      EXPECT_EQ(c.salida.find("asentada"), std::string::npos) << c;
      EXPECT_EQ(diferencias(antes, foto(dir)), "") << orden[0] << " " << orden[1];
    }

    for (const auto& [ajeno, propio] : propios) ayllu_prueba::escribir(dir / ajeno, propio);
    if (sin_cas)
      for (const auto& e : fs::directory_iterator(a.propia / "cas"))
        fs::copy_file(e.path(), dir / "cas" / e.path().filename());
    const auto vuelto = cargado(dir);
    EXPECT_TRUE(vuelto.libro_verde()) << dicho(vuelto, modelo::Vista::Libro);
    EXPECT_EQ(vuelto.actas().size(), 2u);
    const Corrida c = correr(dir, {"acta", "asentar", "--como", "ana"}, "", kLuego);
    EXPECT_EQ(c.codigo, kBien) << c;
    const auto despues = cargado(dir);
    EXPECT_TRUE(despues.libro_verde()) << dicho(despues, modelo::Vista::Libro);
    EXPECT_EQ(despues.actas().size(), 3u);
  }
}

// The heads another book set aside in this folder, later and larger than this book's, bound
// nothing here: the book verifies green, holds all it should and takes its next entry at this
// computer's time.
TEST(Ajenos, HeadsOfAnotherBookBoundNothing) {
  const Ayllus a;
  const fs::path otra = a.carpeta / "adelantada";
  fs::copy(a.ajena, otra, fs::copy_options::recursive);
  // Two entries a year ahead in the other book: its heads reach past this one and are later.
  for (int i = 0; i < 2; ++i) {
    en_orden(otra, {kConvocar}, kAhora + 365 * 86400 + i);
    cerrada(otra, {"ana", "beto"});
    asentar(otra, kAhora + 365 * 86400 + 60 + i);
  }
  for (const bool con_testigo : {true, false}) {
    SCOPED_TRACE(con_testigo ? "own witness present" : "own witness missing");
    const fs::path dir = a.carpeta / (con_testigo ? "con" : "sin");
    fs::copy(a.propia, dir, fs::copy_options::recursive);
    if (!con_testigo) fs::remove(dir / "testigo.pc");
    fs::copy_file(otra / "testigo.pc", dir / "testigo.pc.apartado-20251215-120000");
    const auto m = cargado(dir);
    EXPECT_TRUE(m.libro_verde()) << dicho(m, modelo::Vista::Libro);
    ASSERT_NE(m.libro(), nullptr);
    EXPECT_FALSE(m.libro()->adelanto);
    const Corrida c = correr(dir, {"acta", "asentar", "--como", "ana"}, "", kLuego);
    EXPECT_EQ(c.codigo, kBien) << c;
  }
}

// A constitution amended (a member added) after the book was opened and minutes entered: the
// book, opened under the version before, is still this community's, and so are the minutes its
// entries stored, closed under that version. The book verifies green with its acts and no file
// is told as another community's; with the book lost, those minutes still stand for its entries.
TEST(Ajenos, AnAmendedConstitutionKeepsItsBookAndItsEnteredMinutes) {
  const Ayllus a;
  const fs::path dir = a.carpeta / "enmendada";
  fs::copy(a.propia, dir, fs::copy_options::recursive);
  const ormelan_store::Almacen almacen(dir);
  const auto acta = almacen.constitucion();
  ASSERT_TRUE(acta);
  kelmo_ayllu::Constitucion propuesta = acta->constitucion;
  base::ByteArray<32> semilla{};
  semilla[0] = 41;
  propuesta.miembros.push_back(kelmo_core::Keypair::from_seed(semilla).identity_id());
  std::vector<kelmo_core::Keypair> firmantes;
  for (const char* alias : {"ana", "beto", "ceci"}) firmantes.push_back(*almacen.keypair(alias));
  const auto enmendada = acta->enmendar(propuesta, firmantes);
  ASSERT_TRUE(enmendada) << enmendada.error().display();
  ASSERT_TRUE(almacen.guardar_constitucion(*enmendada));

  const auto m = cargado(dir);
  EXPECT_TRUE(m.libro_verde()) << dicho(m, modelo::Vista::Libro);
  EXPECT_FALSE(m.libro_ajeno());
  EXPECT_EQ(m.actas().size(), 2u);
  ASSERT_NE(m.lo_leido(), nullptr);
  EXPECT_TRUE(m.lo_leido()->cuerpos_extraviados.empty())
      << m.lo_leido()->cuerpos_extraviados.front().entero();

  fs::remove(dir / "libro.estado");
  const auto rastro = modelo::rastro_de(almacen);
  EXPECT_TRUE(rastro.extraviadas.empty());
  EXPECT_EQ(modelo::asentadas_de(rastro).size(), 2u);
  const auto perdido = cargado(dir);
  EXPECT_TRUE(perdido.libro_perdido()) << dicho(perdido, modelo::Vista::Libro);
  EXPECT_TRUE(perdido.lo_leido()->cuerpos_extraviados.empty());
}

// Minutes under another constitution that members of this community attended, of an assembly
// this folder never called: what another community that shares members with this one enters.
// Copied into the content store, they are named, and the book stays green and takes the next
// entry.
TEST(Ajenos, MinutesOfAnAssemblyTheFolderNeverCalledAreNotItsBooks) {
  const Ayllus a;
  // The minutes of an assembly called in a copy only, closed by ana and beto, as a community
  // of another constitution would close them.
  const fs::path copia = a.carpeta / "copia";
  fs::copy(a.propia, copia, fs::copy_options::recursive);
  en_orden(copia, {con(kConvocar, "--reemplazar")}, kAhora + 4 * 3600 + 60);
  cerrada(copia, {"ana", "beto"});
  auto suya = ormelan_core::ActaAsamblea::deserializar(acta_de(copia, en_curso(copia)));
  ASSERT_TRUE(suya);
  suya->cuerpo.constitucion = format::cable::hash(base::as_bytes("otra constitución"));
  const auto bytes = suya->serializar();
  ASSERT_TRUE(bytes);

  const fs::path dir = a.carpeta / "con-un-acta-de-otra-asamblea";
  fs::copy(a.propia, dir, fs::copy_options::recursive);
  const auto hash = ormelan_store::Almacen(dir).cas_guardar(*bytes);
  ASSERT_TRUE(hash);
  const std::string archivo = "cas/" + ormelan_store::hex(*hash);

  const auto m = cargado(dir);
  const std::string libro = dicho(m, modelo::Vista::Libro);
  EXPECT_TRUE(m.libro_verde()) << libro;
  EXPECT_EQ(m.actas().size(), 2u);
  EXPECT_EQ(libro.find("incompleto"), std::string::npos) << libro;
  ASSERT_NE(m.lo_leido(), nullptr);
  ASSERT_FALSE(m.lo_leido()->cuerpos_extraviados.empty());
  const std::string aviso = m.lo_leido()->cuerpos_extraviados.front().entero();
  EXPECT_NE(aviso.find(archivo), std::string::npos) << aviso;
  EXPECT_NE(aviso.find("sácalo de cas"), std::string::npos) << aviso;

  const Corrida c = correr(dir, {"acta", "asentar", "--como", "ana"}, "", kLuego);
  EXPECT_EQ(c.codigo, kBien) << c;
  EXPECT_TRUE(cargado(dir).libro_verde());
}

// The book of `dir` replaced by one whose governance is the community's and whose delegations
// leave out `fuera`: what a book opened elsewhere, or by hand, may hold.
void libro_sin_delegacion_de(const fs::path& dir, std::string_view fuera) {
  const ormelan_store::Almacen almacen(dir);
  const auto constitucion = almacen.constitucion();
  const auto padron = almacen.padron();
  ASSERT_TRUE(constitucion && padron);
  std::vector<kelmo_core::Keypair> firmantes;
  for (const char* alias : {"ana", "beto"}) firmantes.push_back(*almacen.keypair(alias));
  const kelmo_core::Keypair excluida = *almacen.keypair(fuera);
  base::ByteArray<32> semilla{};
  semilla[0] = 7;
  auto par = marlit_kelmo::par_de_identidad(semilla);
  ASSERT_TRUE(par);
  marlit_core::Registro libro{std::string(ormelan_libro::kLibro),
                              fork_proof::LogFirmado{par->public_key(), {}}, *par};
  const auto gestion =
      marlit_kelmo::gestion_del_ayllu(constitucion->constitucion, *padron, 0, kAhora, std::nullopt);
  ASSERT_TRUE(gestion);
  libro.traspasar(marlit_kelmo::traspaso_del_ayllu(*gestion, firmantes));
  for (const marlit_core::Clave& miembro : gestion->guardianes) {
    if (miembro == excluida.public_key()) continue;
    marlit_core::tipos::Delegacion delegacion{.funcionario = miembro,
                                              .libro = std::string(ormelan_libro::kLibro),
                                              .desde = 0,
                                              .hasta = std::numeric_limits<uint64_t>::max(),
                                              .firmas = {}};
    for (const kelmo_core::Keypair& firmante : firmantes)
      delegacion.firmas.push_back(marlit_kelmo::firma_guardian(firmante, delegacion.canonico()));
    libro.delegar_autorizada(std::move(delegacion));
  }
  ASSERT_TRUE(almacen.guardar_libro(semilla, libro));
}

enum class Fuera { SinDelegacion, Revocada };

// An entry whose replay would fail once made (a member outside the book's delegations, or whose
// delegation was revoked): refused by the command and the window in the system's words, before
// anything is written; a member the book delegates to enters the same minutes.
TEST(Ajenos, AnEntryTheBookWouldRefuseWritesNothing) {
  const Ayllus a;
  int n = 0;
  for (Fuera caso : {Fuera::SinDelegacion, Fuera::Revocada})
    for (const bool ventana : {true, false}) {
      SCOPED_TRACE(fmt::format("{}, {}", caso == Fuera::SinDelegacion ? "no delegation" : "revoked",
                               ventana ? "window" : "command"));
      const fs::path dir = a.carpeta / fmt::format("fuera-{}", n++);
      if (caso == Fuera::SinDelegacion) {
        fs::copy(a.sin_libro, dir, fs::copy_options::recursive);
        libro_sin_delegacion_de(dir, "ana");
      } else {
        fs::copy(a.propia, dir, fs::copy_options::recursive);
        const ormelan_store::Almacen almacen(dir);
        auto estado = almacen.estado_libro();
        ASSERT_TRUE(estado);
        estado->registro.anexar(marlit_core::tipos::Carga{
            marlit_core::tipos::Revocacion{.funcionario = almacen.keypair("ana")->public_key(),
                                           .libro = std::string(ormelan_libro::kLibro),
                                           .en = kAhora + 4 * 3600,
                                           .nota = "deja el cargo"}});
        ASSERT_TRUE(almacen.guardar_libro(estado->semilla, estado->registro));
      }
      ASSERT_TRUE(cargado(dir).libro_verde()) << dicho(cargado(dir), modelo::Vista::Libro);
      const auto antes = foto(dir);
      std::string dicha;
      if (ventana) {
        const auto m = cargado(dir);
        const auto hecho = modelo::asentar(ormelan_store::Almacen(dir), "ana", std::nullopt,
                                           modelo::visto_en(m), [] { return kLuego; });
        ASSERT_FALSE(hecho);
        dicha = hecho.error().display();
      } else {
        const Corrida c = correr(dir, {"acta", "asentar", "--como", "ana"}, "", kLuego);
        EXPECT_NE(c.codigo, kBien) << c;
        EXPECT_EQ(c.salida.find("asentada"), std::string::npos) << c;
        dicha = c.salida + c.errores;
      }
      EXPECT_EQ(diferencias(antes, foto(dir)), "");
      EXPECT_NE(dicha.find("delegación"), std::string::npos) << dicha;
      EXPECT_EQ(dicha.find("{ seq"), std::string::npos) << dicha;
      EXPECT_EQ(dicha.find("Acto"), std::string::npos) << dicha;
      EXPECT_EQ(dicha.find("Delegacion"), std::string::npos) << dicha;
      if (!ventana) {
        const Corrida beto = correr(dir, {"acta", "asentar", "--como", "beto"}, "", kLuego);
        EXPECT_EQ(beto.codigo, kBien) << beto;
        EXPECT_TRUE(cargado(dir).libro_verde()) << dicho(cargado(dir), modelo::Vista::Libro);
      }
    }
}

// The clock's bound is one: with the witness file missing, a book whose last entry is dated a
// year ahead of this computer's clock is told held in the status bar, as the entry is refused.
TEST(Ajenos, TheBookHeldByItsLastActIsToldAsTheEntryIsRefused) {
  const Ayllus a;
  const fs::path dir = a.carpeta / "adelantada";
  fs::copy(a.propia, dir, fs::copy_options::recursive);
  // A year ahead of this computer's clock, which the load reads.
  const uint64_t ahora = modelo::ahora();
  const uint64_t adelante = ahora + 365 * 86400;
  asentar(dir, adelante);
  en_orden(dir, {kConvocar}, adelante + 60);
  cerrada(dir, {"ana", "beto"});
  fs::remove(dir / "testigo.pc");
  const auto m = cargado(dir);
  ASSERT_NE(m.libro(), nullptr);
  ASSERT_TRUE(m.libro()->adelanto) << dicho(m, modelo::Vista::Libro);
  EXPECT_EQ(m.libro()->adelanto->cabeza, adelante);
  const std::string libro = dicho(m, modelo::Vista::Libro);
  EXPECT_NE(libro.find("no toma actas"), std::string::npos) << libro;
  EXPECT_NE(libro.find(modelo::fecha_exacta(adelante)), std::string::npos) << libro;
  const Corrida c = correr(dir, {"acta", "asentar", "--como", "ana"}, "", ahora);
  EXPECT_NE(c.codigo, kBien) << c;
  EXPECT_NE((c.salida + c.errores).find(modelo::fecha_exacta(adelante)), std::string::npos) << c;
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app

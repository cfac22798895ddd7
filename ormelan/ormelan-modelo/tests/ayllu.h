// Real community folders for the tests, built with the same library calls the companion
// tool makes: three members "ana", "beto" and "ceci" (threshold 2, amendments 3), their
// seeds, the signed constitution, the roll, the book opened by two of them, and a call
// whose agenda holds an open deliberation, a secret one, an informative item and a voted
// item without a proposal yet.
#pragma once

#include <ayllu_prueba/carpeta.h>
#include <ayllu_prueba/llenos.h>
#include <gtest/gtest.h>
#include <kelmo_ayllu/constitucion.h>
#include <marlit_core/registro.h>
#include <ormelan_core/asamblea.h>
#include <ormelan_libro/libro.h>
#include <ormelan_store/almacen.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace ormelan_app::prueba {

using ayllu_prueba::lleno;

namespace fs = std::filesystem;

inline constexpr uint64_t kConvocada = 1'765'800'000;
inline constexpr uint64_t kInicia = kConvocada + 90'061;  // 1 día 1 h 1 min later
inline constexpr std::string_view kFaena = "Faena de limpieza del canal";
inline constexpr std::string_view kCuota = "Cuota para la bomba de agua";

// The shared test folder and whole-file helpers.
using ayllu_prueba::cambiar_un_byte;
using ayllu_prueba::Carpeta;
using ayllu_prueba::escribir;
using ayllu_prueba::leer_bytes;

struct Ayllu {
  Carpeta carpeta;
  ormelan_store::Almacen almacen{carpeta.ruta()};
  std::vector<std::string> alias = {"ana", "beto", "ceci"};
  std::vector<kelmo_core::Keypair> pares;
  kelmo_ayllu::Constitucion constitucion;
  std::vector<kelmo_core::Identity> padron;
  base::ByteArray<32> semilla_cadena = lleno(7);

  Ayllu() { armar(); }
  // The same community with the members named, the first three keeping their roles.
  explicit Ayllu(std::vector<std::string> nombres) : alias(std::move(nombres)) { armar(); }

  // Member i's seed is filled with this byte: 1, 2, 3… clear of the book's 7 and the
  // community's 9.
  static uint8_t byte_de_semilla(size_t i) { return static_cast<uint8_t>(i < 6 ? i + 1 : i + 11); }

  void armar() {
    for (uint8_t n = 1; n <= alias.size(); ++n) {
      pares.push_back(kelmo_core::Keypair::from_seed(lleno(byte_de_semilla(n - 1))));
      constitucion.miembros.push_back(pares.back().identity_id());
      padron.push_back(
          {kelmo_core::IdentityKind::Persona, pares.back().public_key(), alias[n - 1]});
    }
    constitucion.comunidad = kelmo_core::Keypair::from_seed(lleno(9)).identity_id();
    constitucion.umbral = 2;
    constitucion.umbral_enmienda = 3;
  }

  const fs::path& path() const { return carpeta.ruta(); }
  const kelmo_core::IdentityId& id(size_t i) const { return pares[i].identity_id(); }

  // Seeds, constitution (signed by every member, or by the first alone) and roll.
  void constituir(bool firmada = true) {
    ASSERT_TRUE(almacen.init());
    for (size_t i = 0; i < alias.size(); ++i)
      ASSERT_TRUE(almacen.guardar_semilla(alias[i], lleno(byte_de_semilla(i))));
    kelmo_ayllu::ActaConstitucional acta;
    if (firmada) {
      acta = *kelmo_ayllu::ActaConstitucional::sellar(constitucion, pares);
    } else {
      acta.constitucion = constitucion;
      acta.firmas = kelmo_ayllu::firmar_como_ayllu(std::span(pares).first(1), constitucion.sello());
    }
    ASSERT_TRUE(almacen.guardar_constitucion(acta));
    ASSERT_TRUE(almacen.guardar_padron(padron));
  }

  // The book, opened under the community's governance by the first two members.
  void abrir_libro() {
    auto libro = ormelan_libro::abrir_libro(semilla_cadena, constitucion, padron,
                                            std::span(pares).first(2), kConvocada);
    ASSERT_TRUE(libro) << libro.error().display();
    ASSERT_TRUE(almacen.guardar_libro(semilla_cadena, *libro));
  }

  ormelan_core::Convocatoria llamada() const {
    return ormelan_core::Convocatoria{
        .ayllu = constitucion.comunidad,
        .constitucion = constitucion.sello(),
        .convocante = id(0),
        .lugar = "Casa comunal",
        .convocada = kConvocada,
        .inicia = kInicia,
        .orden = {{"1", "Faena", format::cable::hash(base::as_bytes(kFaena)), true},
                  {"2", "Cuota", format::cable::hash(base::as_bytes(kCuota)), true},
                  {"3", "Informe de la directiva", std::nullopt, false},
                  {"4", "Fiesta patronal", std::nullopt, true}},
        .quorum = 2,
    };
  }

  // Writes the call's assembly (the open deliberation on "1", the secret one on "2") with
  // the proposals in the content store, and points `actual` at it.
  ormelan_store::Id convocar(ormelan_core::Convocatoria c) {
    const auto faena = *almacen.cas_guardar(base::as_bytes(kFaena));
    const auto cuota = *almacen.cas_guardar(base::as_bytes(kCuota));
    const kelmo_core::Keypair& convocante = pares[0];
    ormelan_core::Asamblea asamblea{
        .convocatoria = ormelan_core::ActaConvocatoria::sellar(std::move(c), convocante),
        .presencias = {},
        .deliberaciones = {{"1", faena, id(0), {ormelan_core::voto::Abierta{}}},
                           {"2", cuota, id(0), {ormelan_core::voto::Secreta{}}}},
    };
    const auto id = almacen.guardar_asamblea(asamblea);
    if (!id || !almacen.fijar_actual(*id)) std::abort();
    return *id;
  }
  ormelan_store::Id convocar() { return convocar(llamada()); }

  // Constituted, with its book and an assembly in course.
  void preparar() {
    constituir();
    abrir_libro();
    convocar();
  }

  ormelan_core::Asamblea asamblea() const { return *almacen.asamblea(*almacen.actual()); }
  void guardar(const ormelan_core::Asamblea& asamblea) const {
    ASSERT_TRUE(almacen.guardar_asamblea(asamblea));
  }

  // Presence signed by the members given, by index.
  void asisten(std::initializer_list<size_t> quienes) const {
    auto a = asamblea();
    for (size_t i : quienes) a.asiste(pares[i]);
    guardar(a);
  }

  void vota(size_t quien, ormelan_core::Sentido sentido) const {
    auto a = asamblea();
    auto& d = a.deliberaciones[0];
    std::get<ormelan_core::voto::Abierta>(d.votacion.urna)
        .sufragios.push_back(ormelan_core::Sufragio::emitir(pares[quien], d.propuesta, sentido));
    guardar(a);
  }

  // A sealed envelope on item "2"; opened too when `abre`.
  void deposita(size_t quien, ormelan_core::Sentido sentido, bool abre) const {
    auto a = asamblea();
    auto& d = a.deliberaciones[1];
    auto& secreta = std::get<ormelan_core::voto::Secreta>(d.votacion.urna);
    const auto sal = lleno(static_cast<uint8_t>(0x40 + quien));
    secreta.compromisos.push_back(
        ormelan_core::Compromiso::depositar(pares[quien], d.propuesta, sentido, sal));
    if (abre) secreta.aperturas.push_back({id(quien), sentido, sal});
    guardar(a);
  }

  // Closes the assembly and writes its minutes signed by the members given.
  ormelan_core::ActaAsamblea cierra(std::initializer_list<size_t> firmantes) const {
    auto cuerpo = asamblea().cerrar(constitucion, padron, {}, kInicia + 7200);
    if (!cuerpo) std::abort();
    std::vector<kelmo_core::Keypair> quienes;
    for (size_t i : firmantes) quienes.push_back(pares[i]);
    auto acta = ormelan_core::ActaAsamblea::sellar(std::move(*cuerpo), quienes);
    if (!almacen.guardar_acta(acta)) std::abort();
    return acta;
  }

  // The assembly called `despues` seconds after the first, which is then the one in course (the
  // one in course already when 0), attended by the first two members and closed with their
  // signatures.
  ormelan_core::ActaAsamblea cerrada_otra(uint64_t despues) {
    if (despues) {
      auto c = llamada();
      c.convocada += despues;
      convocar(c);
    }
    asisten({0, 1});
    return cierra({0, 1});
  }

  // The book as the folder holds it, and the same book saved back.
  marlit_core::Registro libro() const { return *almacen.libro(); }
  void guardar(const marlit_core::Registro& libro) const {
    ASSERT_TRUE(almacen.guardar_libro(semilla_cadena, libro));
  }
  marlit_core::Par funcionario(size_t i) const {
    return *marlit_core::par_desde_semilla_estandar(lleno(static_cast<uint8_t>(i + 1)));
  }

  // `testigo.pc` written as the encoding of these heads, not through the application.
  void testigos(std::span<const marlit_core::tipos::Cabeza> cabezas) const {
    escribir(path() / "testigo.pc", marlit_core::tipos::serializar_cabezas(cabezas));
  }

  // Every file below the folder with its bytes, but the lock file, which any action
  // creates.
  std::map<fs::path, base::Bytes> archivos() const;
};

// Every file below `carpeta` with its bytes, but the lock file, which any action creates.
inline std::map<fs::path, base::Bytes> archivos_de(const fs::path& carpeta) {
  std::map<fs::path, base::Bytes> out;
  std::error_code tipo;  // a link that leads nowhere is no file
  for (const auto& entrada : fs::recursive_directory_iterator(carpeta))
    if (entrada.is_regular_file(tipo) && entrada.path().filename() != ".cerrojo")
      out.emplace(fs::relative(entrada.path(), carpeta), leer_bytes(entrada.path()));
  return out;
}

inline std::map<fs::path, base::Bytes> Ayllu::archivos() const { return archivos_de(path()); }

}  // namespace ormelan_app::prueba

#include <ayllu_prueba/llenos.h>
#include <gtest/gtest.h>
#include <marlit_core/verify.h>
#include <marlit_mesa/qr.h>
#include <ormelan_libro/libro.h>
#include <ormelan_libro/verificacion.h>

#include <functional>

namespace ormelan_libro {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::lleno;

namespace tipos = marlit_core::tipos;
using marlit_core::verify::RojoRegistro;
using marlit_core::verify::verificar_registro;

// Three members, threshold 2, and minutes of one of their assemblies.
struct Comunidad {
  std::vector<kelmo_core::Keypair> pares;
  kelmo_ayllu::Constitucion constitucion;
  std::vector<kelmo_core::Identity> padron;

  Comunidad() {
    for (uint8_t n : {1, 2, 3}) pares.push_back(kelmo_core::Keypair::from_seed(lleno(n)));
    constitucion.comunidad = kelmo_core::Keypair::from_seed(lleno(9)).identity_id();
    for (const auto& par : pares) {
      constitucion.miembros.push_back(par.identity_id());
      padron.push_back({kelmo_core::IdentityKind::Persona, par.public_key(), "m"});
    }
    constitucion.umbral = 2;
    constitucion.umbral_enmienda = 2;
  }

  ormelan_core::ActaAsamblea acta(size_t firmantes) const {
    ormelan_core::CuerpoActa cuerpo{
        .convocatoria = format::cable::hash(base::as_bytes("asamblea de junio")),
        .constitucion = constitucion.sello(),
        .asistentes = constitucion.miembros,
        .quorum = 2,
        .resultados = {{"1", format::cable::hash(base::as_bytes("faena")), 3, 0, 0, true}},
        .cerrada = 1'700'090'000,
    };
    return ormelan_core::ActaAsamblea::sellar(std::move(cuerpo), std::span(pares).first(firmantes));
  }

  marlit_core::Par par(size_t i) const {
    return *marlit_core::par_desde_semilla_estandar(lleno(static_cast<uint8_t>(i + 1)));
  }

  std::span<const kelmo_core::Keypair> quorum() const { return std::span(pares).first(2); }
};

// `n` more minutes of other assemblies entered by the second member at `t`, `t` + 1, …
void mas_actas(const Comunidad& comunidad, marlit_core::Registro& libro, size_t n, uint64_t t) {
  for (size_t i = 0; i < n; ++i) {
    auto acta = comunidad.acta(2);
    acta.cuerpo.cerrada = t + i;
    acta = ormelan_core::ActaAsamblea::sellar(acta.cuerpo, comunidad.quorum());
    ASSERT_TRUE(asentar_acta(libro, comunidad.par(1), acta, comunidad.constitucion, {}, t + i));
  }
}

TEST(AsentarActa, EntersVerifiedMinutesAsAnAct) {
  const Comunidad comunidad;
  auto libro = *abrir_libro(lleno(7), comunidad.constitucion, comunidad.padron, comunidad.quorum(),
                            1'700'000'000);
  const uint64_t antes = libro.log.entradas.size();
  const auto acta = comunidad.acta(2);
  const auto primero = asentar_acta(libro, comunidad.par(0), acta, comunidad.constitucion, {}, 10);
  const auto segundo = asentar_acta(libro, comunidad.par(1), acta, comunidad.constitucion, {}, 10);
  ASSERT_TRUE(primero);
  EXPECT_EQ(*primero, antes);
  EXPECT_EQ(*segundo, antes + 1);

  const auto carga = tipos::Carga::deserializar(libro.log.entradas[*primero].carga);
  ASSERT_TRUE(carga);
  const auto& asentado = std::get<tipos::ActoAsentado>(carga->valor);
  EXPECT_EQ(asentado.acto.libro, "asamblea");
  EXPECT_EQ(asentado.acto.tipo, "acta-asamblea");
  EXPECT_EQ(asentado.acto.contenido, sello_asentado(acta));
  EXPECT_EQ(asentado.acto.contenido, acta.cuerpo.sello());
  EXPECT_EQ(asentado.acto.referencias, std::vector<format::cable::Hash>{acta.cuerpo.convocatoria});
  EXPECT_EQ(asentado.acto.momento, 10u);
  EXPECT_EQ(asentado.acto.lugar, std::nullopt);
  EXPECT_EQ(asentado.acto.diferido, std::nullopt);
  EXPECT_EQ(asentado.funcionario, comunidad.pares[0].public_key());
  // The same minutes at the same time give the same act.
  const auto otra = tipos::Carga::deserializar(libro.log.entradas[*segundo].carga);
  ASSERT_TRUE(otra);
  EXPECT_EQ(std::get<tipos::ActoAsentado>(otra->valor).acto, asentado.acto);
}

TEST(AsentarActa, RefusedMinutesLeaveTheBookUnchanged) {
  const Comunidad comunidad;
  auto libro =
      *abrir_libro(lleno(7), comunidad.constitucion, comunidad.padron, comunidad.quorum(), 1);
  const auto entradas = libro.log.entradas;
  const auto resultado =
      asentar_acta(libro, comunidad.par(0), comunidad.acta(1), comunidad.constitucion, {}, 10);
  EXPECT_EQ(resultado,
            std::unexpected(ErrorLibro{ormelan_core::RojoAsamblea::acta_sin_umbral(1, 2)}));
  EXPECT_EQ(resultado.error().display(), "el acta la firmaron 1; el umbral es 2");
  EXPECT_EQ(libro.log.entradas, entradas);
}

TEST(Asentada, ByTheMinutesContentWhateverTheirSignatures) {
  const Comunidad comunidad;
  auto libro =
      *abrir_libro(lleno(7), comunidad.constitucion, comunidad.padron, comunidad.quorum(), 1);
  auto acta = comunidad.acta(2);
  EXPECT_FALSE(asentada(libro, acta));
  EXPECT_EQ(entrada_del_acta(libro, acta), std::nullopt);
  const auto entrada = asentar_acta(libro, comunidad.par(0), acta, comunidad.constitucion, {}, 10);
  ASSERT_TRUE(entrada);
  EXPECT_TRUE(asentada(libro, acta));
  EXPECT_EQ(entrada_del_acta(libro, acta), *entrada);
  acta.firmar(comunidad.pares[2]);
  EXPECT_TRUE(asentada(libro, acta));
  EXPECT_EQ(entrada_del_acta(libro, acta), *entrada);
  auto otra = comunidad.acta(2);
  otra.cuerpo.cerrada += 1;
  EXPECT_FALSE(asentada(libro, otra));
  EXPECT_EQ(entrada_del_acta(libro, otra), std::nullopt);
}

TEST(ConstanciaDeActa, OnlyUnderAHeadThatCoversTheEntry) {
  const Comunidad comunidad;
  auto libro =
      *abrir_libro(lleno(7), comunidad.constitucion, comunidad.padron, comunidad.quorum(), 1);
  const tipos::Cabeza antes = libro.anclar(5);
  const uint64_t seq =
      *asentar_acta(libro, comunidad.par(0), comunidad.acta(2), comunidad.constitucion, {}, 10);
  EXPECT_EQ(constancia_de_acta(libro, seq, antes), std::nullopt);
  const tipos::Cabeza despues = libro.anclar(11);
  const auto constancia = constancia_de_acta(libro, seq, despues);
  ASSERT_TRUE(constancia);
  EXPECT_EQ(constancia->seq, seq);
  EXPECT_EQ(constancia->cabeza, despues);
}

TEST(CuerpoParaCas, CoversTheSignaturesUnlikeTheSeal) {
  const Comunidad comunidad;
  auto acta = comunidad.acta(1);
  const auto bytes = *cuerpo_para_cas(acta);
  const auto sello = sello_asentado(acta);
  acta.firmar(comunidad.pares[1]);
  EXPECT_NE(*cuerpo_para_cas(acta), bytes);
  EXPECT_EQ(sello_asentado(acta), sello);
  EXPECT_EQ(ormelan_core::ActaAsamblea::deserializar(*cuerpo_para_cas(acta)), acta);
  acta.cuerpo.resultados[0].punto = "\xff";
  const auto sin_codificar = cuerpo_para_cas(acta);
  ASSERT_FALSE(sin_codificar);
  EXPECT_EQ(sin_codificar.error(), ErrorLibro{SinCodificacion{}});
  EXPECT_EQ(sin_codificar.error().display(), "ormelan-libro :: el acta no serializa");
}

TEST(AbrirLibro, BridgeErrorsComeBackAsPuente) {
  const Comunidad comunidad;
  EXPECT_EQ(abrir_libro(kelmo_core::Seed{}, comunidad.constitucion, comunidad.padron,
                        comunidad.quorum(), 1)
                .error()
                .display(),
            "la semilla toda ceros no es una identidad");
  auto padron = comunidad.padron;
  const auto extrano = kelmo_core::Keypair::from_seed(lleno(8));
  padron.push_back({kelmo_core::IdentityKind::Persona, extrano.public_key(), "x"});
  EXPECT_EQ(abrir_libro(lleno(7), comunidad.constitucion, padron, comunidad.quorum(), 1)
                .error()
                .display(),
            "la identidad " + extrano.identity_id().display() + " no es miembro del ayllu");
  padron = comunidad.padron;
  padron.pop_back();
  EXPECT_EQ(abrir_libro(lleno(7), comunidad.constitucion, padron, comunidad.quorum(), 1)
                .error()
                .display(),
            "falta la clave publica del miembro " + comunidad.pares[2].identity_id().display());
}

TEST(AbrirLibro, ABookOpenedByAQuorumReplaysGreenWithMinutesEntered) {
  const Comunidad comunidad;
  auto libro = *abrir_libro(lleno(7), comunidad.constitucion, comunidad.padron, comunidad.quorum(),
                            1'700'000'000);
  EXPECT_EQ(libro.libro, "asamblea");
  EXPECT_EQ(libro.log.autor, comunidad.pares.size() > 0
                                 ? marlit_core::par_desde_semilla_estandar(lleno(7))->public_key()
                                 : marlit_core::Clave{});
  // The handover, then one delegation per member in constitution order.
  ASSERT_EQ(libro.log.entradas.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    const auto carga = tipos::Carga::deserializar(libro.log.entradas[1 + i].carga);
    const auto& delegacion = std::get<tipos::Delegacion>(carga->valor);
    EXPECT_EQ(delegacion.funcionario, comunidad.pares[i].public_key());
    EXPECT_EQ(delegacion.libro, "asamblea");
    EXPECT_EQ(delegacion.desde, 0u);
    EXPECT_EQ(delegacion.hasta, UINT64_MAX);
    EXPECT_EQ(delegacion.firmas.size(), 2u);
  }
  // Every member can enter minutes.
  for (size_t i = 0; i < 3; ++i)
    ASSERT_TRUE(asentar_acta(libro, comunidad.par(i), comunidad.acta(2), comunidad.constitucion, {},
                             1'700'100'000 + i));
  const auto resumen = verificar_registro(libro.log, "asamblea", {});
  ASSERT_TRUE(resumen) << resumen.error().display();
  EXPECT_EQ(resumen->actos, 3u);
  EXPECT_EQ(resumen->delegaciones, 3u);
  EXPECT_EQ(resumen->num_guardianes, 3u);

  // Opened by one member alone, below the threshold, the book does not replay.
  auto solo = *abrir_libro(lleno(7), comunidad.constitucion, comunidad.padron,
                           std::span(comunidad.pares).first(1), 1);
  EXPECT_FALSE(verificar_registro(solo.log, "asamblea", {}));
}

// A book opened by the community's quorum holding `actos` minutes entered at 1'700'100'000,
// 1'700'100'001, …
marlit_core::Registro libro_con_actas(const Comunidad& comunidad, size_t actos) {
  auto libro =
      *abrir_libro(lleno(7), comunidad.constitucion, comunidad.padron, comunidad.quorum(), 1);
  for (size_t i = 0; i < actos; ++i) mas_actas(comunidad, libro, 1, 1'700'100'000 + i);
  return libro;
}

TEST(VerificarLibro, TokensComeFromTheLargestHeadThatReachesPastTheAct) {
  const Comunidad comunidad;
  const auto libro = libro_con_actas(comunidad, 3);  // acts 4 to 6
  crypto::Verifier verificador;

  const auto sin_testigos = verificar_libro(libro, {}, verificador);
  ASSERT_TRUE(sin_testigos.resumen) << sin_testigos.resumen.error().display();
  EXPECT_FALSE(sin_testigos.hay_testigos);
  EXPECT_EQ(sin_testigos.resumen->actos, 3u);
  EXPECT_EQ(sin_testigos.actas, (std::vector<ActaDelLibro>{{"acta-asamblea", std::nullopt, 4},
                                                           {"acta-asamblea", std::nullopt, 5},
                                                           {"acta-asamblea", std::nullopt, 6}}));

  // Heads over 5 entries and over 6 twice: the later of the two largest covers acts 4 and 5.
  marlit_core::Registro cinco = libro;
  cinco.log.entradas.resize(5);
  marlit_core::Registro seis = libro;
  seis.log.entradas.resize(6);
  const std::vector<tipos::Cabeza> cabezas = {cinco.anclar(100), seis.anclar(200),
                                              seis.anclar(300)};
  const auto verificacion = verificar_libro(libro, cabezas, verificador);
  ASSERT_TRUE(verificacion.resumen) << verificacion.resumen.error().display();
  EXPECT_TRUE(verificacion.hay_testigos);
  // The verdict alone is the same green, over the same acts.
  const auto cadena = verificar_cadena(libro, cabezas, verificador);
  ASSERT_TRUE(cadena.resumen) << cadena.resumen.error().display();
  EXPECT_EQ(cadena.resumen->actos, 3u);
  EXPECT_EQ(cadena.contraste, verificacion.contraste);
  EXPECT_EQ(verificacion.contraste, (Contraste{.entradas = 7, .alcance = Alcance{6, 300}}));
  ASSERT_EQ(verificacion.actas.size(), 3u);
  marlit_core::verify::Testigo testigo;
  for (const auto& cabeza : cabezas) testigo.observar(cabeza);
  for (uint64_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const ActaDelLibro& fila = verificacion.actas[i];
    EXPECT_EQ(fila.numero, 4 + i);
    ASSERT_TRUE(fila.token);
    const auto constancia = marlit_mesa::qr::desde_token(*fila.token);
    ASSERT_TRUE(constancia) << display(constancia.error());
    EXPECT_EQ(constancia->seq, 4 + i);
    EXPECT_EQ(constancia->cabeza, cabezas[2]);
    EXPECT_TRUE(std::holds_alternative<marlit_core::verify::Verde>(
        marlit_core::verify::verificar_constancia(*constancia, libro.par.public_key(), testigo)));
  }
  EXPECT_EQ(verificacion.actas[2].token, std::nullopt);  // entry 6 is past every head
}

// Only a head of the book's own keys covers its acts: one of another key over the same entries
// gives none of their certificates, which would read red under this book's key. Past the
// witness's heads, a head set aside covers the acts below it when its signature holds and the
// book holds it as its own; one whose root is not the book's, or of another key, covers none.
TEST(VerificarLibro, TheBooksOwnHeadsAndThoseSetAsideThatItHoldsCoverItsActs) {
  const Comunidad comunidad;
  const auto libro = libro_con_actas(comunidad, 3);  // acts 4 to 6
  crypto::Verifier verificador;
  marlit_core::Registro cinco = libro;
  cinco.log.entradas.resize(5);
  marlit_core::Registro seis = libro;
  seis.log.entradas.resize(6);
  const marlit_core::Par otra = marlit_core::par_desde_semilla(lleno(90));
  const auto de_otra = [&](tipos::Cabeza cabeza) {
    cabeza.llave = otra.public_key();
    cabeza.firma = marlit_core::firmar_hash(otra, cabeza.canonico());
    return cabeza;
  };
  tipos::Cabeza otra_raiz = seis.anclar(200);
  otra_raiz.raiz[0] ^= 1;
  otra_raiz.firma = marlit_core::firmar_hash(libro.par, otra_raiz.canonico());
  // The tokens' heads, by act, none for an act without one.
  const auto bajo = [&](const VerificacionLibro& v) {
    std::vector<std::optional<tipos::Cabeza>> out;
    for (const ActaDelLibro& fila : v.actas) {
      if (!fila.token) {
        out.push_back(std::nullopt);
        continue;
      }
      const auto constancia = marlit_mesa::qr::desde_token(*fila.token);
      EXPECT_TRUE(constancia);
      out.push_back(constancia ? std::optional(constancia->cabeza) : std::nullopt);
    }
    return out;
  };
  using Cabezas = std::vector<std::optional<tipos::Cabeza>>;
  const tipos::Cabeza propia = cinco.anclar(100);
  const tipos::Cabeza apartada = seis.anclar(200);
  struct Caso {
    const char* nombre;
    std::vector<tipos::Cabeza> leidas;
    std::vector<tipos::Cabeza> apartadas;
    Cabezas bajo;
    bool hay_testigos;
  };
  const Caso casos[] = {
      {"a head of another key over the whole book",
       {propia, de_otra(libro.anclar(150))},
       {},
       {propia, std::nullopt, std::nullopt},
       true},
      {"only heads of another key",
       {de_otra(libro.anclar(150))},
       {},
       {std::nullopt, std::nullopt, std::nullopt},
       false},
      {"a head set aside past the witness's",
       {propia},
       {apartada},
       {apartada, apartada, std::nullopt},
       true},
      {"a head set aside and no witness",
       {},
       {apartada},
       {apartada, apartada, std::nullopt},
       false},
      {"a head set aside whose root is not the book's",
       {propia},
       {otra_raiz},
       {propia, std::nullopt, std::nullopt},
       true},
      {"a head set aside of another key",
       {},
       {de_otra(apartada)},
       {std::nullopt, std::nullopt, std::nullopt},
       false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    const Rastro rastro{.apartadas = caso.apartadas, .archivos_apartados = 1, .guardadas = {}};
    const auto v = verificar_libro(libro, caso.leidas, verificador, std::nullopt, rastro);
    ASSERT_TRUE(v.resumen) << v.resumen.error().display();
    EXPECT_EQ(v.hay_testigos, caso.hay_testigos);
    EXPECT_EQ(bajo(v), caso.bajo);
    // Each token verifies green against the head it was cut under.
    for (const ActaDelLibro& fila : v.actas) {
      if (!fila.token) continue;
      const auto constancia = marlit_mesa::qr::desde_token(*fila.token);
      ASSERT_TRUE(constancia);
      marlit_core::verify::Testigo testigo;
      testigo.observar(constancia->cabeza);
      EXPECT_TRUE(std::holds_alternative<marlit_core::verify::Verde>(
          marlit_core::verify::verificar_constancia(*constancia, libro.par.public_key(), testigo)));
    }
  }
  EXPECT_TRUE(del_libro(libro, apartada));
  EXPECT_FALSE(del_libro(libro, otra_raiz));
  EXPECT_FALSE(del_libro(cinco, apartada));  // more entries than that book holds
}

// A book with one byte changed inside an entry is red from that entry on; the acts before
// it verified and stay listed, each certificate under the largest head that covers none of
// the broken part, and one that verifies green against the book's key and the heads.
TEST(VerificarLibro, ARedBookKeepsTheActsBeforeTheBreak) {
  struct Caso {
    uint64_t rota;                // the entry changed
    std::vector<uint64_t> actas;  // the acts listed
    std::vector<size_t> bajo;     // the head each token comes from
  };
  const Caso casos[] = {
      {6, {4, 5}, {1, 1}},  // the last entry: the head over 6 entries leaves it out
      {5, {4}, {0}},        // only the head over 5 entries leaves entry 5 out
      {4, {}, {}},          // the first act: no act before it
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.rota);
    const Comunidad comunidad;
    auto libro = libro_con_actas(comunidad, 3);  // acts 4 to 6
    std::vector<tipos::Cabeza> cabezas;
    for (size_t tamano : {5, 6, 7}) {
      marlit_core::Registro parte = libro;
      parte.log.entradas.resize(tamano);
      // Anchored no later than the next act: no act is dated before a head below it.
      cabezas.push_back(parte.anclar(1'700'100'000 + tamano - 5));
    }
    libro.log.entradas[caso.rota].carga[40] ^= 0x01;
    crypto::Verifier verificador;
    const auto verificacion = verificar_libro(libro, cabezas, verificador);
    ASSERT_FALSE(verificacion.resumen);
    EXPECT_EQ(verificacion.resumen.error(),
              (RojoRegistro{RojoRegistro::Regla::FirmaCadenaInvalida, caso.rota}));
    EXPECT_FALSE(verificacion.guardado);
    // The verdict alone names the same broken entry and the same rule.
    const auto cadena = verificar_cadena(libro, cabezas, verificador);
    ASSERT_FALSE(cadena.resumen);
    EXPECT_EQ(cadena.resumen.error(),
              (RojoRegistro{RojoRegistro::Regla::FirmaCadenaInvalida, caso.rota}));
    // A chain signature lies outside what the heads cover: a copy that reaches them mends it.
    EXPECT_EQ(cadena.contraste.rotura_vista, std::nullopt);
    EXPECT_EQ(cadena.contraste, verificacion.contraste);
    ASSERT_EQ(verificacion.actas.size(), caso.actas.size());
    marlit_core::verify::Testigo testigo;
    for (const auto& cabeza : cabezas) testigo.observar(cabeza);
    for (size_t i = 0; i < caso.actas.size(); ++i) {
      const ActaDelLibro& fila = verificacion.actas[i];
      EXPECT_EQ(fila.numero, caso.actas[i]);
      EXPECT_EQ(fila.tipo, "acta-asamblea");
      ASSERT_TRUE(fila.token);
      const auto constancia = marlit_mesa::qr::desde_token(*fila.token);
      ASSERT_TRUE(constancia) << display(constancia.error());
      EXPECT_EQ(constancia->cabeza, cabezas[caso.bajo[i]]);
      EXPECT_TRUE(std::holds_alternative<marlit_core::verify::Verde>(
          marlit_core::verify::verificar_constancia(*constancia, libro.par.public_key(), testigo)));
    }
  }
}

// Going on from a kept verification gives the verdict and the rows of a whole one, whatever
// became of the book and the heads since.
TEST(VerificarLibro, GoingOnFromTheKeptBookGivesTheWholeVerdict) {
  using Cabezas = std::vector<tipos::Cabeza>;
  struct Caso {
    const char* nombre;
    std::function<void(const Comunidad&, marlit_core::Registro&, Cabezas&)> cambio;
    bool verde;
    // The first head read that does not carry its key's signature, which the witness passes
    // over: a change that a load going on from the kept book finds as a whole one does.
    std::optional<size_t> sin_firma = std::nullopt;
    // Whether the verification keeps what the next one goes on from: a green book's, unless it
    // forked or holds less than the witness saw.
    std::optional<bool> guarda = std::nullopt;
  };
  constexpr uint64_t kT = 1'700'200'000;
  const Caso casos[] = {
      {"nothing changed", [](auto&, auto&, auto&) {}, true},
      {"two acts more and a head over them",
       [](const Comunidad& c, auto& libro, Cabezas& cabezas) {
         mas_actas(c, libro, 2, kT);
         cabezas.push_back(libro.anclar(kT + 10));
       },
       true},
      {"two acts more past every head",
       [](const Comunidad& c, auto& libro, Cabezas&) { mas_actas(c, libro, 2, kT); }, true},
      {"the heads read before are gone",
       [](auto&, auto& libro, Cabezas& cabezas) { cabezas = {libro.anclar(kT)}; }, true},
      {"a byte changed in a verified entry, then one act more",
       [](const Comunidad& c, auto& libro, Cabezas&) {
         libro.log.entradas[5].carga[40] ^= 0x01;
         mas_actas(c, libro, 1, kT);
       },
       false},
      {"a shorter book than the witness saw",
       [](auto&, auto& libro, Cabezas&) { libro.log.entradas.resize(5); }, true, std::nullopt,
       false},
      {"a shorter book with a head over it",
       [](auto&, auto& libro, Cabezas& cabezas) {
         libro.log.entradas.resize(5);
         cabezas = {libro.anclar(kT)};
       },
       true},
      {"an act more in another book of the same key, and its head",
       [](const Comunidad& c, auto& libro, Cabezas& cabezas) {
         auto otro = libro;
         mas_actas(c, otro, 1, kT);
         cabezas.push_back(otro.anclar(kT + 10));
         mas_actas(c, libro, 1, kT + 1);
       },
       true, std::nullopt, false},
      {"a head inside the verified part that dates its later acts",
       [](auto&, auto& libro, Cabezas& cabezas) {
         marlit_core::Registro corto = libro;
         corto.log.entradas.resize(5);
         cabezas.push_back(corto.anclar(kT + 100));
       },
       false},
      {"the same head read twice",
       [](auto&, auto&, Cabezas& cabezas) { cabezas.push_back(cabezas[0]); }, true},
      {"a head more whose signature was changed",
       [](const Comunidad& c, auto& libro, Cabezas& cabezas) {
         mas_actas(c, libro, 1, kT);
         cabezas.push_back(libro.anclar(kT + 10));
         cabezas.back().firma[3] ^= 0x01;
         cabezas.push_back(libro.anclar(kT + 20));
       },
       true, 1},
      {"the head read before changed",
       [](auto&, auto&, Cabezas& cabezas) { cabezas[0].raiz[0] ^= 0x01; }, true, 0},
  };
  crypto::Verifier verificador;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    const Comunidad comunidad;
    auto libro = libro_con_actas(comunidad, 3);
    Cabezas cabezas = {libro.anclar(1'700'150'000)};
    auto primera = verificar_libro(libro, cabezas, verificador);
    ASSERT_TRUE(primera.resumen) << primera.resumen.error().display();
    ASSERT_TRUE(primera.guardado);

    caso.cambio(comunidad, libro, cabezas);
    const auto entera = verificar_libro(libro, cabezas, verificador);
    EXPECT_EQ(entera.resumen.has_value(), caso.verde);
    const auto seguida = verificar_libro(libro, cabezas, verificador, primera.guardado);
    EXPECT_EQ(seguida.resumen, entera.resumen);
    EXPECT_EQ(seguida.actas, entera.actas);
    EXPECT_EQ(seguida.hay_testigos, entera.hay_testigos);
    EXPECT_EQ(entera.cabeza_sin_firma, caso.sin_firma);
    EXPECT_EQ(seguida.cabeza_sin_firma, caso.sin_firma);
    EXPECT_EQ(seguida.contraste, entera.contraste);
    EXPECT_EQ(seguida.guardado.has_value(), caso.guarda.value_or(caso.verde));
    if (!seguida.guardado) continue;
    // And once more, from what this one kept.
    const auto otra = verificar_libro(libro, cabezas, verificador, seguida.guardado);
    EXPECT_EQ(otra.resumen, entera.resumen);
    EXPECT_EQ(otra.actas, entera.actas);
    EXPECT_EQ(otra.cabeza_sin_firma, caso.sin_firma);
    EXPECT_EQ(otra.contraste, entera.contraste);
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_libro

namespace ormelan_libro {
namespace AYLLU_ARCHIVO_PRUEBA {

// The heads over the first 5, 6 and 7 entries of a book of three acts, each anchored as its
// act is entered.
std::vector<tipos::Cabeza> cabezas_de(const marlit_core::Registro& libro) {
  std::vector<tipos::Cabeza> cabezas;
  for (size_t tamano : {5, 6, 7}) {
    marlit_core::Registro parte = libro;
    parte.log.entradas.resize(tamano);
    cabezas.push_back(parte.anclar(1'700'100'000 + tamano - 5));
  }
  return cabezas;
}

// A book put back from an older copy, or cut short, holds fewer entries than its witness saw:
// it still replays green, and the verification says how far the witness saw it and which acts
// it lacks, gives the acts it holds their certificates under the largest head within it, and
// keeps nothing for the next one.
TEST(VerificarLibro, ABookShorterThanItsWitnessSawNamesTheActsItLacks) {
  const Comunidad comunidad;
  const auto entero = libro_con_actas(comunidad, 3);  // acts 4 to 6
  const auto cabezas = cabezas_de(entero);
  struct Caso {
    size_t entradas;
    std::vector<uint64_t> faltan;
    std::vector<uint64_t> actas;
  };
  for (const Caso& caso : {Caso{5, {5, 6}, {4}}, Caso{4, {4, 5, 6}, {}}, Caso{6, {6}, {4, 5}}}) {
    SCOPED_TRACE(caso.entradas);
    auto libro = entero;
    libro.log.entradas.resize(caso.entradas);
    crypto::Verifier verificador;
    const auto verificacion = verificar_libro(libro, cabezas, verificador);
    ASSERT_TRUE(verificacion.resumen) << verificacion.resumen.error().display();
    EXPECT_EQ(verificacion.contraste, (Contraste{.entradas = caso.entradas,
                                                 .alcance = Alcance{7, 1'700'100'002},
                                                 .faltan = caso.faltan}));
    EXPECT_TRUE(verificacion.contraste.corto());
    EXPECT_FALSE(verificacion.guardado);
    EXPECT_EQ(verificar_cadena(libro, cabezas, verificador).contraste, verificacion.contraste);
    ASSERT_EQ(verificacion.actas.size(), caso.actas.size());
    marlit_core::verify::Testigo testigo;
    for (const auto& cabeza : cabezas) testigo.observar(cabeza);
    for (size_t i = 0; i < caso.actas.size(); ++i) {
      ASSERT_TRUE(verificacion.actas[i].token) << i;
      const auto constancia = marlit_mesa::qr::desde_token(*verificacion.actas[i].token);
      ASSERT_TRUE(constancia);
      EXPECT_EQ(constancia->cabeza, cabezas[caso.entradas - 5]);
      EXPECT_TRUE(std::holds_alternative<marlit_core::verify::Verde>(
          marlit_core::verify::verificar_constancia(*constancia, libro.par.public_key(), testigo)));
    }
  }
}

// Two heads of the book's key and one size with different roots are a fork, whether both are
// in the witness file (the one seen first is kept, the other refused) or one is and the book
// itself is the other side; each is told with its size and both times, and the book gives no
// certificate. A head of another key is another book's, and no fork.
TEST(VerificarLibro, AForkIsToldWithItsSizeAndBothTimesAndGivesNoCertificate) {
  const Comunidad comunidad;
  const auto libro = libro_con_actas(comunidad, 3);  // acts 4 to 6
  auto otro = libro;
  otro.log.entradas.resize(6);
  mas_actas(comunidad, otro, 1, 1'700'100'500);  // another act 6
  const tipos::Cabeza suya = otro.anclar(1'700'100'600);
  auto ajeno =
      *abrir_libro(lleno(8), comunidad.constitucion, comunidad.padron, comunidad.quorum(), 1);
  mas_actas(comunidad, ajeno, 3, 1'700'100'000);
  using Donde = Bifurcacion::Donde;
  struct Caso {
    const char* nombre;
    std::vector<tipos::Cabeza> cabezas;
    std::optional<Bifurcacion> bifurcacion;
    bool sostiene;  // the book holds every head the witness kept
  };
  const auto cabezas = cabezas_de(libro);
  const Caso casos[] = {
      {"both in the witness file",
       {cabezas[0], cabezas[1], cabezas[2], suya},
       Bifurcacion{Donde::EntreCabezas, "asamblea", libro.par.public_key(), 7, 1'700'100'002,
                   1'700'100'600},
       true},
      {"both in the witness file, the book on the side it refused",
       {cabezas[0], cabezas[1], suya, cabezas[2]},
       Bifurcacion{Donde::EntreCabezas, "asamblea", libro.par.public_key(), 7, 1'700'100'600,
                   1'700'100'002},
       false},
      {"the witness's against the book",
       {cabezas[0], cabezas[1], suya},
       Bifurcacion{Donde::ConElLibro, "asamblea", libro.par.public_key(), 7, 1'700'100'600,
                   1'700'100'002},
       false},
      {"another book's head of the same size",
       {cabezas[0], cabezas[1], ajeno.anclar(9)},
       std::nullopt,
       true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    crypto::Verifier verificador;
    const auto verificacion = verificar_libro(libro, caso.cabezas, verificador);
    ASSERT_TRUE(verificacion.resumen) << verificacion.resumen.error().display();
    EXPECT_EQ(verificacion.contraste.bifurcacion, caso.bifurcacion);
    EXPECT_EQ(verificacion.contraste.sostiene, caso.sostiene);
    EXPECT_FALSE(verificacion.contraste.corto());
    EXPECT_EQ(verificar_cadena(libro, caso.cabezas, verificador).contraste, verificacion.contraste);
    EXPECT_EQ(verificacion.guardado.has_value(), !caso.bifurcacion);
    ASSERT_EQ(verificacion.actas.size(), 3u);
    for (const ActaDelLibro& fila : verificacion.actas)
      EXPECT_TRUE(!caso.bifurcacion || !fila.token) << fila.numero;
  }
  // What a witness of the heads keeps of the fork, as the commands observe them.
  marlit_core::verify::Testigo testigo;
  std::vector<Bifurcacion> bifurcaciones;
  observar_cabezas(testigo, casos[0].cabezas, bifurcaciones);
  EXPECT_EQ(bifurcaciones, std::vector{*casos[0].bifurcacion});
  EXPECT_EQ(contra_el_libro(libro, casos[2].cabezas), casos[2].bifurcacion);
  EXPECT_EQ(contra_el_libro(libro, cabezas), std::nullopt);
}

// The earliest time the next act may carry is the bound the replay holds it to: an act one
// second earlier is refused as `Antedatacion` with that very bound, one at it replays green.
// Heads of another name, and heads past the book, bound nothing; the book's last act and the
// heads set aside bound it beside the witness's. A book whose act was dated
// before a head and then anchored over is red in an entry the witness saw as it stands: no
// copy mends it.
TEST(VerificarCadena, TheEarliestTimeOfTheNextActIsTheBoundOfTheReplay) {
  const Comunidad comunidad;
  auto libro = libro_con_actas(comunidad, 2);  // acts 4 and 5
  marlit_core::Registro cinco = libro;
  cinco.log.entradas.resize(5);
  auto otro_nombre = libro.anclar(1'900'000'000);
  otro_nombre.libro = "otro";
  otro_nombre.firma = marlit_core::firmar_hash(libro.par, otro_nombre.canonico());
  auto mas_largo = libro;
  mas_actas(comunidad, mas_largo, 1, 1'700'100'500);
  // The head over 5 entries no later than act 5, which it bounds.
  const std::vector<tipos::Cabeza> cabezas = {libro.anclar(1'700'100'400),
                                              cinco.anclar(1'700'100'001), otro_nombre};
  crypto::Verifier verificador;
  const auto cadena = verificar_cadena(libro, cabezas, verificador);
  ASSERT_TRUE(cadena.resumen) << cadena.resumen.error().display();
  EXPECT_EQ(cadena.tope, 1'700'100'400u);
  std::vector<tipos::Cabeza> con_una_mas = cabezas;
  con_una_mas.push_back(mas_largo.anclar(1'800'000'000));
  EXPECT_EQ(verificar_cadena(libro, con_una_mas, verificador).tope, 1'700'100'400u);
  // Without heads, the book's own last act (act 5, entered at 1'700'100'001) bounds the next.
  EXPECT_EQ(verificar_cadena(libro, {}, verificador).tope, 1'700'100'001u);
  const auto sin_actas =
      *abrir_libro(lleno(7), comunidad.constitucion, comunidad.padron, comunidad.quorum(), 1);
  EXPECT_EQ(verificar_cadena(sin_actas, {}, verificador).tope, std::nullopt);
  // A head set aside bounds it too, once its signature holds; a damaged one bounds nothing.
  auto apartada = libro.anclar(1'800'000'000);
  EXPECT_EQ(verificar_cadena(libro, {}, verificador, Rastro{.apartadas = {apartada}}).tope,
            1'800'000'000u);
  apartada.momento += 1;
  EXPECT_EQ(verificar_cadena(libro, {}, verificador, Rastro{.apartadas = {apartada}}).tope,
            1'700'100'001u);

  auto antes = libro;
  mas_actas(comunidad, antes, 1, *cadena.tope - 1);
  EXPECT_EQ(verificar_registro(antes.log, "asamblea", cabezas).error(),
            (RojoRegistro{.regla = RojoRegistro::Regla::Antedatacion,
                          .seq = 6,
                          .timestamp = *cadena.tope - 1,
                          .tope = *cadena.tope}));
  auto a_tiempo = libro;
  mas_actas(comunidad, a_tiempo, 1, *cadena.tope);
  EXPECT_TRUE(verificar_registro(a_tiempo.log, "asamblea", cabezas));

  // The act dated too early and a head anchored over it: every copy that reaches the head
  // holds the entry; without such a head, a copy may mend it.
  EXPECT_EQ(verificar_cadena(antes, cabezas, verificador).contraste.rotura_vista, std::nullopt);
  std::vector<tipos::Cabeza> vista = cabezas;
  vista.push_back(antes.anclar(1'700'100'450));
  const auto roto = verificar_cadena(antes, vista, verificador);
  ASSERT_FALSE(roto.resumen);
  EXPECT_EQ(roto.resumen.error().regla, RojoRegistro::Regla::Antedatacion);
  EXPECT_EQ(roto.contraste.rotura_vista, 1'700'100'450u);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_libro

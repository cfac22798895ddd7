#include <ayllu_prueba/llenos.h>
#include <gtest/gtest.h>
#include <marlit_core/verify.h>
#include <ormelan_libro/libro.h>

namespace ormelan_libro {
namespace {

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
  EXPECT_EQ(ormelan_core::ActaAsamblea::decode(*cuerpo_para_cas(acta)), acta);
  acta.cuerpo.resultados[0].punto = "\xff";
  EXPECT_EQ(cuerpo_para_cas(acta),
            std::unexpected(std::string("ormelan-libro :: el acta no serializa")));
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

}  // namespace
}  // namespace ormelan_libro

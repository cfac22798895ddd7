/*
 * Covers the call to an assembly: its canonical bytes, seal and stored form against vectors, the
 * agenda lookup, the rules that verificar applies and the texts of the errors they give. A
 * Convocatoria is plain data with a seal; ActaConvocatoria adds signatures over that seal, which
 * is why the tests edit a call first and seal it afterwards. The verification table also fixes
 * which error wins when a call breaks several rules at once, so the order of the checks is part of
 * what is tested.
 */
#include <base/hex.h>
#include <gtest/gtest.h>
#include <ormelan_core/convocatoria.h>

#include "comunidad.h"
#include "vectores.h"

namespace ormelan_core {
namespace AYLLU_ARCHIVO_PRUEBA {

using prueba::bytes_hex;
using prueba::Comunidad;
using Kind = RojoAsamblea::Kind;

// The call that vectores.py builds by hand.
Convocatoria convocatoria_del_vector() {
  // The place name has two letters that take two bytes each in UTF-8, so lugar is 23 bytes long
  // for 21 characters. One agenda item has a proposal and the other none, which puts both shapes
  // into the vector.
  return Convocatoria{
      .ayllu = kelmo_core::IdentityId(prueba::lleno(0x11)),
      .constitucion = prueba::lleno(0x22),
      .convocante = prueba::par<kelmo_core::Keypair>(1).identity_id(),
      .lugar = "Casa comunal de \u00d1u\u00f1oa",
      .convocada = 1700000000,
      .inicia = 1700086400,
      .orden = {{"1", "Faena de agua", prueba::lleno(0x33), true},
                {"2", "Informe", std::nullopt, false}},
      .quorum = 2,
  };
}

TEST(Convocatoria, CanonicalBytesSealAndStoredFormMatchTheHandBuiltVectors) {
  // The size formula below gives 136 + 23 + 64 + 26 = 249 bytes.
  const Convocatoria c = convocatoria_del_vector();
  EXPECT_EQ(c.canonical_bytes(), bytes_hex(vectores::kCanonicoConvocatoria));
  EXPECT_EQ(base::hex::encode(c.sello()), vectores::kSelloConvocatoria);
  // 136 + lugar + per item 18 + texts (+ 32 with a proposal).
  EXPECT_EQ(c.canonical_bytes().size(), 136 + c.lugar.size() + (18 + 1 + 13 + 32) + (18 + 1 + 7));

  // The vector contains a signature made here, so key 1 has to sign the same seal to the same
  // bytes on every run.
  const ActaConvocatoria acta = ActaConvocatoria::sellar(c, prueba::par<kelmo_core::Keypair>(1));
  format::compact::Writer writer;
  format::compact::escribir(writer, acta);
  EXPECT_EQ(writer.data(), bytes_hex(vectores::kActaConvocatoria));

  const base::Bytes stored = bytes_hex(vectores::kActaConvocatoria);
  format::compact::Reader reader(stored);
  EXPECT_EQ(format::compact::leer<ActaConvocatoria>(reader), acta);
}

TEST(Convocatoria, SealCoversQuorumAndDecideButNotSignatures) {
  const Comunidad comunidad;
  const Convocatoria base = comunidad.convocatoria();
  Convocatoria otro_quorum = base;
  otro_quorum.quorum = 3;
  Convocatoria otra_decision = base;
  // Item 2 starts with decide false, so this is a real change to the agenda.
  otra_decision.orden[1].decide = true;
  EXPECT_NE(otro_quorum.sello(), base.sello());
  EXPECT_NE(otra_decision.sello(), base.sello());

  ActaConvocatoria acta = ActaConvocatoria::sellar(base, comunidad.pares[0]);
  // A second signature joins the first and the seal stays put, so members can sign one after
  // another without voiding earlier signatures.
  acta.firmas.signatures.push_back(
      ActaConvocatoria::sellar(base, comunidad.pares[1]).firmas.signatures[0]);
  EXPECT_EQ(acta.convocatoria.sello(), base.sello());
}

TEST(Convocatoria, PuntoFindsTheFirstItemWithTheKey) {
  Convocatoria c = Comunidad().convocatoria();
  // Verification refuses a repeated key, but punto also works on a call nobody has validated,
  // where the earlier item wins.
  c.orden.push_back({"1", "Repetido", std::nullopt, false});
  // Stops the test here on null, before the next line dereferences the pointer.
  ASSERT_NE(c.punto("1"), nullptr);
  EXPECT_EQ(c.punto("1")->titulo, "Faena");
  EXPECT_EQ(c.punto("2")->titulo, "Informe");
  EXPECT_EQ(c.punto("3"), nullptr);
}

TEST(ActaConvocatoria, VerificationChecksRunInOrder) {
  const Comunidad comunidad;
  const auto& pares = comunidad.pares;
  // One row of the table. change edits the call before it is sealed, so the signature covers the
  // edit; after works on the sealed call or on a copy of the roll. Without a costumbre the default
  // one applies, and without an expected error the call must pass.
  struct Case {
    const char* name;
    std::function<void(Convocatoria&)> change;
    std::optional<Costumbre> costumbre;
    std::function<void(ActaConvocatoria&, std::vector<kelmo_core::Identity>&)> after;
    std::optional<RojoAsamblea> expected;
  };
  // Agenda, dates, quorum, keys and roll share this one error, which does not say which rule
  // failed.
  const auto invalida = RojoAsamblea::of(Kind::ConvocatoriaInvalida);
  // In Costumbre the first value is a floor for the quorum and the second the minimum notice in
  // seconds. The call's quorum is 2, so {3, 0} refuses it and {2, 0} lets it through.
  const std::vector<Case> cases = {
      {"valid", {}, {}, {}, std::nullopt},
      {"other constitution wins over everything",
       [](Convocatoria& c) {
         // One flipped bit makes it another constitution's seal. The empty agenda and the foreign
         // convener would each be refused too, but must not be what is reported.
         c.constitucion[0] ^= 1;
         c.orden.clear();
         c.convocante = prueba::par<kelmo_core::Keypair>(7).identity_id();
       },
       {},
       {},
       RojoAsamblea::of(Kind::ConstitucionAjena)},
      {"empty agenda before foreign convener",
       [](Convocatoria& c) {
         // Two faults again: the incoherent call is reported and the convener is not.
         c.orden.clear();
         c.convocante = prueba::par<kelmo_core::Keypair>(7).identity_id();
       },
       {},
       {},
       invalida},
      {"starts before issue",
       [](Convocatoria& c) { c.inicia = c.convocada - 1; },
       {},
       {},
       invalida},
      {"start equal to issue",
       [](Convocatoria& c) { c.inicia = c.convocada; },
       {},
       {},
       std::nullopt},
      {"quorum zero", [](Convocatoria& c) { c.quorum = 0; }, {}, {}, invalida},
      {"quorum equal to members", [](Convocatoria& c) { c.quorum = 3; }, {}, {}, std::nullopt},
      {"quorum above members", [](Convocatoria& c) { c.quorum = 4; }, {}, {}, invalida},
      {"empty key", [](Convocatoria& c) { c.orden[1].clave = ""; }, {}, {}, invalida},
      {"repeated key", [](Convocatoria& c) { c.orden[1].clave = "1"; }, {}, {}, invalida},
      {"keys differ in case",
       [](Convocatoria& c) {
         // Keys are compared exactly, so "a" and "A" are not a repetition.
         c.orden[0].clave = "a";
         c.orden[1].clave = "A";
       },
       {},
       {},
       std::nullopt},
      {"foreign convener",
       [](Convocatoria& c) { c.convocante = prueba::par<kelmo_core::Keypair>(7).identity_id(); },
       {},
       {},
       RojoAsamblea::convocante_ajeno(prueba::par<kelmo_core::Keypair>(7).identity_id())},
      {"signed only by another member",
       {},
       {},
       [&](ActaConvocatoria& a, auto&) {
         // The signature is valid and comes from a member, but it replaces the convener's, and
         // only the convener's will do.
         a.firmas =
             kelmo_core::MultiSignature::create(std::span(&pares[1], 1), a.convocatoria.sello());
       },
       RojoAsamblea::of(Kind::ConvocatoriaSinFirma)},
      {"signed by the convener and others",
       {},
       {},
       [&](ActaConvocatoria& a, auto&) {
         // Placed in front, so the convener's signature is no longer the first and has to be
         // searched for.
         a.firmas.signatures.insert(
             a.firmas.signatures.begin(),
             kelmo_core::MultiSignature::create(std::span(&pares[2], 1), a.convocatoria.sello())
                 .signatures[0]);
       },
       std::nullopt},
      {"notice one second short",
       [](Convocatoria& c) { c.inicia = c.convocada + 86399; },
       Costumbre{std::nullopt, 86400},
       {},
       RojoAsamblea::sin_antelacion(86399, 86400)},
      {"notice exactly the minimum",
       [](Convocatoria& c) { c.inicia = c.convocada + 86400; },
       Costumbre{std::nullopt, 86400},
       {},
       std::nullopt},
      {"quorum below the floor", {}, Costumbre{3, 0}, {}, invalida},
      {"quorum at the floor", {}, Costumbre{2, 0}, {}, std::nullopt},
      {"member missing from the roll",
       {},
       {},
       [](ActaConvocatoria&, std::vector<kelmo_core::Identity>& padron) { padron.pop_back(); },
       invalida},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Convocatoria convocatoria = comunidad.convocatoria();
    // An empty std::function tests false here; calling it would throw.
    if (c.change) c.change(convocatoria);
    // Member 0 signs even where the row names key 7 as convener. That call also lacks its
    // convener's signature, yet convocante_ajeno is expected, so membership is checked before
    // signatures.
    ActaConvocatoria acta = ActaConvocatoria::sellar(convocatoria, pares[0]);
    std::vector<kelmo_core::Identity> padron = comunidad.padron;
    if (c.after) c.after(acta, padron);
    const auto result =
        acta.verificar(comunidad.constitucion, padron, c.costumbre.value_or(Costumbre{}));
    if (c.expected)
      EXPECT_EQ(result, std::unexpected(*c.expected));
    else
      EXPECT_TRUE(result) << result.error().debug();
  }
}

TEST(ActaConvocatoria, ValidarUsesTheGivenMemberCount) {
  // The call's quorum is 2: it fits two members and exceeds one. The count is all that validar
  // needs here, no constitution or roll.
  const Convocatoria c = Comunidad().convocatoria();
  EXPECT_TRUE(c.validar(2));
  EXPECT_FALSE(c.validar(1));
}

TEST(RojoAsamblea, DisplayAndDebugForms) {
  const auto id = prueba::par<kelmo_core::Keypair>(1).identity_id();
  struct Case {
    RojoAsamblea rojo;
    std::string display;
    std::string debug;
  };
  // The display form is a sentence for people, the debug form the kind with its values. The text
  // with quotes and a line break shows the difference: display leaves it raw between the angle
  // quotes, debug escapes it.
  const std::vector<Case> cases = {
      {RojoAsamblea::convocante_ajeno(id), id.display() + " no es miembro del ayllu",
       "ConvocanteAjeno(" + id.debug() + ")"},
      {RojoAsamblea::of(Kind::ConstitucionAjena), "se convoco bajo otra constitucion",
       "ConstitucionAjena"},
      {RojoAsamblea::of(Kind::ConvocatoriaSinFirma), "la convocatoria no esta firmada",
       "ConvocatoriaSinFirma"},
      {RojoAsamblea::sin_antelacion(86399, 86400),
       "se convoco con 86399 s de antelacion; la costumbre exige 86400 s",
       "SinAntelacion { antelacion: 86399, minima: 86400 }"},
      {RojoAsamblea::of(Kind::ConvocatoriaInvalida), "la convocatoria es incoherente",
       "ConvocatoriaInvalida"},
      {RojoAsamblea::sin_quorum(2, 3), "sin quorum: asistieron 2, hacen falta 3",
       "SinQuorum { asistieron: 2, quorum: 3 }"},
      {RojoAsamblea::punto_fuera_de_orden("7"),
       "\u00ab7\u00bb no estaba en el orden del dia convocado", "PuntoFueraDeOrden(\"7\")"},
      {RojoAsamblea::punto_no_decide("di \"no\"\n"),
       "\u00abdi \"no\"\n\u00bb se convoco sin decision", "PuntoNoDecide(\"di \\\"no\\\"\\n\")"},
      {RojoAsamblea::of(Kind::PropuestaHuerfana), "la propuesta no cuelga de ningun punto",
       "PropuestaHuerfana"},
      {RojoAsamblea::acta_sin_umbral(1, 2), "el acta la firmaron 1; el umbral es 2",
       "ActaSinUmbral { firmaron: 1, umbral: 2 }"},
      {RojoAsamblea::of(Kind::ActaAdulterada), "el acta no dice lo que la asamblea decidio",
       "ActaAdulterada"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.rojo.display(), c.display);
    EXPECT_EQ(c.rojo.debug(), c.debug);
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_core

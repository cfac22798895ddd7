#include <ayllu_prueba/llenos.h>
#include <base/hex.h>
#include <gtest/gtest.h>
#include <kelmo_ayllu/constitucion.h>

#include <fstream>
#include <iterator>
#include <map>

namespace kelmo_ayllu {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::par;

using Kind = AylluError::Kind;

// Founders A and B (seeds 01.. and 02..) of the community whose key has the seed 03..; the
// fixture made by tests/fixtures/make_constitucion.py describes the same constitution.
Constitucion fixture_constitucion() {
  const IdentityId a = par<Keypair>(1).identity_id(), b = par<Keypair>(2).identity_id();
  Constitucion c;
  c.comunidad = par<Keypair>(3).identity_id();
  c.miembros = {a, b};
  c.umbral = 1;
  c.umbral_enmienda = 2;
  c.tarifas = {{"cuota", "anual", 10}};
  c.turnos = {{"faena", 2026, a}};
  c.marca = 7;
  return c;
}

std::map<std::string, std::string> read_fixture_text() {
  std::ifstream in("tests/fixtures/constitucion.txt");
  std::map<std::string, std::string> out;
  std::string name, value;
  while (in >> name >> value) out[name] = value;
  return out;
}

base::Bytes read_fixture_file() {
  std::ifstream in("tests/fixtures/constitucion.acta", std::ios::binary);
  return base::Bytes(std::istreambuf_iterator<char>(in), {});
}

Constitucion with_members(std::initializer_list<uint8_t> seeds, uint64_t umbral,
                          uint64_t umbral_enmienda) {
  Constitucion c;
  c.comunidad = par<Keypair>(100).identity_id();
  for (uint8_t seed : seeds) c.miembros.push_back(par<Keypair>(seed).identity_id());
  c.umbral = umbral;
  c.umbral_enmienda = umbral_enmienda;
  return c;
}

TEST(Constitucion, FixtureBuiltByHand) {
  const auto text = read_fixture_text();
  const Constitucion c = fixture_constitucion();
  EXPECT_EQ(base::hex::encode(c.canonical_bytes()), text.at("canonical"));
  EXPECT_EQ(base::hex::encode(c.sello()), text.at("sello"));

  const std::vector<Keypair> founders = {par<Keypair>(1), par<Keypair>(2)};
  auto acta = ActaConstitucional::sellar(c, founders);
  ASSERT_TRUE(acta);
  const base::Bytes stored = read_fixture_file();
  EXPECT_EQ(acta->serializar(), stored);

  auto decoded = ActaConstitucional::deserializar(stored);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, *acta);
  EXPECT_EQ(decoded->verificar(), (umbral::Recuento{2, 0, 2}));
}

TEST(Constitucion, GenesisCanonicalLength) {
  for (size_t n : {1u, 3u}) {
    Constitucion c = with_members({1, 2, 3}, 1, 1);
    c.miembros.resize(n);
    EXPECT_EQ(c.canonical_bytes().size(), 90 + 8 + 32 * n + 8 + 8);
  }
}

TEST(Constitucion, SealCoversEveryFieldButSignatures) {
  const Constitucion base = fixture_constitucion();
  const auto seal = base.sello();
  std::vector<std::pair<const char*, void (*)(Constitucion&)>> changes = {
      {"fee text", [](Constitucion& c) { c.tarifas[0].texto = "mensual"; }},
      {"fee value", [](Constitucion& c) { c.tarifas[0].valor = 11; }},
      {"shift epoch", [](Constitucion& c) { c.turnos[0].epoca = 2027; }},
      {"umbral", [](Constitucion& c) { c.umbral = 2; }},
      {"umbral_enmienda", [](Constitucion& c) { c.umbral_enmienda = 1; }},
      {"marca", [](Constitucion& c) { c.marca = 8; }},
      {"member order", [](Constitucion& c) { std::swap(c.miembros[0], c.miembros[1]); }},
      {"prev", [](Constitucion& c) { c.prev = format::cable::Hash{}; }},
      {"version", [](Constitucion& c) { c.version = 1; }},
  };
  for (const auto& [what, change] : changes) {
    Constitucion changed = base;
    change(changed);
    EXPECT_NE(changed.sello(), seal) << what;
  }
  // Texts carry their lengths: "ab" + "c" and "a" + "bc" differ.
  Constitucion one = base, other = base;
  one.tarifas[0] = {"ab", "c", 0};
  other.tarifas[0] = {"a", "bc", 0};
  EXPECT_NE(one.sello(), other.sello());
}

TEST(Constitucion, Validation) {
  const IdentityId outsider = par<Keypair>(50).identity_id();
  struct Case {
    const char* what;
    Constitucion constitucion;
    std::optional<AylluError> error;
  };
  auto make = [](auto change) {
    Constitucion c = with_members({1, 2, 3}, 2, 2);
    change(c);
    return c;
  };
  const IdentityId first = par<Keypair>(1).identity_id();
  std::vector<Case> cases = {
      {"valid", make([](Constitucion&) {}), std::nullopt},
      {"one member", with_members({1}, 1, 1), std::nullopt},
      {"empty", with_members({}, 1, 1), AylluError::of(Kind::MembresiaVacia)},
      {"duplicate", with_members({1, 2, 1}, 1, 1), AylluError::of(Kind::MiembroDuplicado)},
      {"umbral 0", with_members({1}, 0, 1), AylluError::umbral_fuera_de_rango(0, 1)},
      {"umbral_enmienda too big", with_members({1, 2}, 2, 3),
       AylluError::umbral_fuera_de_rango(3, 2)},
      {"fee without work", make([](Constitucion& c) {
         c.tarifas = {{"", "x", 1}};
       }),
       AylluError::of(Kind::TarifaSinTrabajo)},
      {"equal fees before an empty one", make([](Constitucion& c) {
         c.tarifas = {{"a", "", 0}, {"a", "", 0}, {"", "", 0}};
       }),
       AylluError::of(Kind::TarifaDuplicada)},
      {"fees sharing text and value", make([](Constitucion& c) {
         c.tarifas = {{"a", "t", 1}, {"b", "t", 1}};
       }),
       std::nullopt},
      {"shift without work", make([&](Constitucion& c) {
         c.turnos = {{"", 1, first}};
       }),
       AylluError::of(Kind::TurnoSinTrabajo)},
      {"foreign responsible", make([&](Constitucion& c) {
         c.turnos = {{"faena", 1, outsider}};
       }),
       AylluError::with_identity(Kind::ResponsableAjeno, outsider)},
      {"same shift twice", make([&](Constitucion& c) {
         c.turnos = {{"faena", 1, first}, {"faena", 1, first}};
       }),
       AylluError::of(Kind::TurnoDuplicado)},
      {"same work in two epochs", make([&](Constitucion& c) {
         c.turnos = {{"faena", 1, first}, {"faena", 2, first}};
       }),
       std::nullopt},
  };
  for (const Case& c : cases) {
    auto result = c.constitucion.validar();
    if (c.error) {
      ASSERT_FALSE(result) << c.what;
      EXPECT_EQ(result.error(), *c.error) << c.what;
    } else {
      EXPECT_TRUE(result) << c.what;
    }
  }
  EXPECT_EQ(with_members({1}, 0, 1).validar().error().display(),
            "umbral 0 fuera de rango para 1 miembros (debe ser 1..=1)");
  EXPECT_EQ(make([&](Constitucion& c) {
              c.turnos = {{"faena", 1, outsider}};
            })
                .validar()
                .error()
                .display(),
            "el responsable " + outsider.display() + " de un turno no es miembro del ayllu");
}

TEST(Constitucion, Lookups) {
  Constitucion c = fixture_constitucion();
  c.tarifas.push_back({"limpieza", "", 1});
  ASSERT_NE(c.tarifa_de("limpieza"), nullptr);
  EXPECT_EQ(c.tarifa_de("limpieza")->valor, 1u);
  EXPECT_EQ(c.tarifa_de("Cuota"), nullptr);
  ASSERT_NE(c.turno_de("faena", 2026), nullptr);
  EXPECT_EQ(c.turno_de("faena", 2025), nullptr);
}

TEST(ActaConstitucional, SealingAGenesis) {
  const std::vector<Keypair> founders = {par<Keypair>(1), par<Keypair>(2), par<Keypair>(3)};
  const Constitucion c = with_members({1, 2, 3}, 2, 2);

  const std::vector<Keypair> with_outsider = {par<Keypair>(1), par<Keypair>(9), par<Keypair>(2),
                                              par<Keypair>(3)};
  EXPECT_EQ(ActaConstitucional::sellar(c, with_outsider).error(),
            AylluError::with_identity(Kind::FirmanteAjeno, par<Keypair>(9).identity_id()));
  const std::vector<Keypair> missing = {par<Keypair>(1), par<Keypair>(3)};
  EXPECT_EQ(ActaConstitucional::sellar(c, missing).error(),
            AylluError::with_identity(Kind::FaltaFirmaFundador, par<Keypair>(2).identity_id()));
  Constitucion amended = c;
  amended.version = 1;
  EXPECT_EQ(ActaConstitucional::sellar(amended, founders).error(),
            AylluError::of(Kind::NoEsGenesis));

  const std::vector<Keypair> twice = {par<Keypair>(1), par<Keypair>(2), par<Keypair>(3),
                                      par<Keypair>(1)};
  auto acta = ActaConstitucional::sellar(c, twice);
  ASSERT_TRUE(acta);
  EXPECT_EQ(acta->firmas.signatures.size(), 4u);
  EXPECT_EQ(acta->verificar(), (umbral::Recuento{4, 0, 3}));
}

TEST(ActaConstitucional, VerifyingAGenesis) {
  const std::vector<Keypair> founders = {par<Keypair>(1), par<Keypair>(2), par<Keypair>(3)};
  const ActaConstitucional acta =
      *ActaConstitucional::sellar(with_members({1, 2, 3}, 1, 1), founders);

  // All but one founder: fails whatever umbral says; an outsider's signature does not help.
  ActaConstitucional short_one = acta;
  short_one.firmas.signatures.erase(short_one.firmas.signatures.begin() + 1);
  const Keypair outsider = par<Keypair>(9);
  short_one.firmas.signatures.push_back(
      MultiSignature::create(std::span(&outsider, 1), acta.constitucion.sello()).signatures[0]);
  EXPECT_EQ(short_one.verificar().error(), AylluError::multisig({3, 2}));
  EXPECT_EQ(short_one.verificar().error().display(),
            "multifirma insuficiente: 2 firmantes distintos válidos, se requerían 3");

  ActaConstitucional outsider_added = acta;
  outsider_added.firmas.signatures.push_back(short_one.firmas.signatures.back());
  EXPECT_TRUE(outsider_added.verificar());

  // Not a genesis: refused before any signature is looked at.
  ActaConstitucional with_prev = acta;
  with_prev.constitucion.prev = format::cable::Hash{};
  EXPECT_EQ(with_prev.verificar().error(), AylluError::of(Kind::NoEsGenesis));
  ActaConstitucional version_one = acta;
  version_one.constitucion.version = 1;
  EXPECT_EQ(version_one.verificar().error(), AylluError::of(Kind::NoEsGenesis));

  // Signatures do not enter the seal.
  EXPECT_EQ(short_one.constitucion.sello(), acta.constitucion.sello());
}

TEST(ActaConstitucional, Amendments) {
  const std::vector<Keypair> founders = {par<Keypair>(1), par<Keypair>(2), par<Keypair>(3)};
  const ActaConstitucional genesis =
      *ActaConstitucional::sellar(with_members({1, 2, 3}, 1, 2), founders);

  // The proposal adds member 4 and drops member 1; its chain fields are overwritten.
  Constitucion proposal = with_members({2, 3, 4}, 2, 2);
  proposal.comunidad = par<Keypair>(77).identity_id();
  proposal.version = 40;
  const std::vector<Keypair> agree = {par<Keypair>(1), par<Keypair>(4), par<Keypair>(2)};
  auto amendment = genesis.enmendar(proposal, agree);
  ASSERT_TRUE(amendment);
  EXPECT_EQ(amendment->constitucion.version, 1u);
  EXPECT_EQ(amendment->constitucion.prev, genesis.constitucion.sello());
  EXPECT_EQ(amendment->constitucion.comunidad, genesis.constitucion.comunidad);
  // Member 4 is new and does not count; member 1 was removed and still does.
  EXPECT_EQ(amendment->verificar_enmienda(genesis.constitucion), (umbral::Recuento{2, 0, 2}));

  const std::vector<Keypair> too_few = {par<Keypair>(2), par<Keypair>(4)};
  EXPECT_EQ(genesis.enmendar(proposal, too_few).error(), AylluError::multisig({2, 1}));

  struct Case {
    const char* what;
    void (*change)(Constitucion&);
  };
  const Case broken[] = {
      {"other community", [](Constitucion& c) { c.comunidad = IdentityId(); }},
      {"prev of another version", [](Constitucion& c) { c.prev = format::cable::Hash{1}; }},
      {"no prev", [](Constitucion& c) { c.prev.reset(); }},
      {"skipped version", [](Constitucion& c) { c.version = 2; }},
  };
  for (const Case& c : broken) {
    ActaConstitucional changed = *amendment;
    c.change(changed.constitucion);
    EXPECT_EQ(changed.verificar_enmienda(genesis.constitucion).error(),
              AylluError::of(Kind::EnlaceRoto))
        << c.what;
  }
}

TEST(ActaConstitucional, AmendmentThresholdBelowOneVerifiesNothing) {
  // A previous version with an amendment threshold of 0 would pass any amendment, signed
  // or not; such a version judges no amendment.
  Constitucion previa = with_members({1, 2}, 1, 0);
  Constitucion next = with_members({1, 2}, 1, 1);
  next.version = 1;
  next.prev = previa.sello();
  next.comunidad = previa.comunidad;
  const ActaConstitucional unsigned_amendment{next, {}};
  EXPECT_EQ(unsigned_amendment.verificar_enmienda(previa).error(),
            AylluError::umbral_fuera_de_rango(0, 2));
  const ActaConstitucional current{previa, {}};
  EXPECT_EQ(current.enmendar(next, {}).error(), AylluError::umbral_fuera_de_rango(0, 2));
}

TEST(FirmaDelAyllu, ThresholdAmongCurrentMembers) {
  const Constitucion c = with_members({1, 2, 3}, 2, 2);
  const auto message = format::cable::hash(base::as_bytes("acta"));
  const std::vector<Keypair> signers = {par<Keypair>(1), par<Keypair>(2)};
  const MultiSignature firmas = firmar_como_ayllu(signers, message);
  EXPECT_EQ(verificar_firma_del_ayllu(c, message, firmas, {}), (umbral::Recuento{2, 0, 2}));

  // A revoked member's valid signature never counts.
  const std::vector<IdentityId> revoked_b = {par<Keypair>(2).identity_id()};
  EXPECT_EQ(verificar_firma_del_ayllu(c, message, firmas, revoked_b).error(),
            AylluError::multisig({2, 1}));
  // Two of three revoked: unreachable, before any signature is checked.
  const std::vector<IdentityId> revoked_two = {par<Keypair>(2).identity_id(),
                                               par<Keypair>(3).identity_id()};
  const auto unreachable = verificar_firma_del_ayllu(c, message, {}, revoked_two);
  EXPECT_EQ(unreachable.error(), AylluError::umbral_inalcanzable(2, 1));
  EXPECT_EQ(unreachable.error().display(),
            "umbral 2 inalcanzable: sólo 1 miembros vigentes tras las revocaciones");
  // An invalid constitution judges nothing.
  EXPECT_EQ(verificar_firma_del_ayllu(with_members({}, 1, 1), message, firmas, {}).error(),
            AylluError::of(Kind::MembresiaVacia));
}

TEST(ActaConstitucional, HostileStoredFiles) {
  const base::Bytes stored = read_fixture_file();
  // Every truncation fails; no prefix decodes.
  for (size_t size = 0; size < stored.size(); ++size) {
    EXPECT_FALSE(ActaConstitucional::deserializar(base::ByteView(stored).first(size))) << size;
  }
  // The first signature's count byte sits 65 bytes into its entry; 0x3f is refused.
  const size_t first_entry = stored.size() - 2 * 129;
  base::Bytes bad_count = stored;
  ASSERT_EQ(bad_count[first_entry + 64], 0x40);
  bad_count[first_entry + 64] = 0x3f;
  EXPECT_EQ(ActaConstitucional::deserializar(bad_count).error(),
            format::compact::Error::UnexpectedLength);
  // Bytes after the record are ignored.
  base::Bytes trailing = stored;
  trailing.push_back(0xff);
  EXPECT_TRUE(ActaConstitucional::deserializar(trailing));
}

TEST(AylluError, Displays) {
  const IdentityId id(base::ByteArray<32>{0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67});
  const std::pair<AylluError, const char*> cases[] = {
      {AylluError::of(Kind::MembresiaVacia), "la membresía del ayllu no puede ser vacía"},
      {AylluError::of(Kind::MiembroDuplicado), "membresía con identidades duplicadas"},
      {AylluError::umbral_fuera_de_rango(4, 3),
       "umbral 4 fuera de rango para 3 miembros (debe ser 1..=3)"},
      {AylluError::of(Kind::TarifaSinTrabajo),
       "una tarifa no declara su trabajo (predicado vacío)"},
      {AylluError::of(Kind::TarifaDuplicada), "dos tarifas para el mismo trabajo"},
      {AylluError::of(Kind::TurnoSinTrabajo), "un turno no declara su trabajo (predicado vacío)"},
      {AylluError::with_identity(Kind::ResponsableAjeno, id),
       "el responsable abcdef012345… de un turno no es miembro del ayllu"},
      {AylluError::of(Kind::TurnoDuplicado), "dos turnos para el mismo (trabajo, época)"},
      {AylluError::of(Kind::NoEsGenesis),
       "se esperaba la constitución génesis (versión 0 sin prev)"},
      {AylluError::with_identity(Kind::FirmanteAjeno, id),
       "firmante abcdef012345… ajeno a la membresía declarada"},
      {AylluError::with_identity(Kind::FaltaFirmaFundador, id),
       "falta la firma del fundador abcdef012345…"},
      {AylluError::of(Kind::EnlaceRoto),
       "enlace de enmienda roto: version/prev/comunidad no encadenan con la constitución previa"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.display(), text);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace kelmo_ayllu

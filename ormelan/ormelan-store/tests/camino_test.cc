// The main road, end to end over a real folder and through the calls the application
// makes: constitute a community, open its book, call an assembly, sign presence, vote
// openly and with a sealed envelope, open it, close with quorum, sign the minutes twice,
// enter them into the book, rebuild and replay the book from the folder, and carry the
// act's certificate as a token and a QR code that verify green.
#include <ayllu_prueba/carpeta.h>
#include <crypto/random.h>
#include <gtest/gtest.h>
#include <marlit_core/verify.h>
#include <marlit_kelmo/puente.h>
#include <marlit_mesa/qr.h>
#include <ormelan_libro/libro.h>
#include <ormelan_store/almacen.h>
#include <qr/qr.h>

namespace ormelan_store {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;
namespace tipos = marlit_core::tipos;
// A step of the road, or the message that stopped it.
template <typename T>
using Resultado = std::expected<T, std::string>;
using marlit_core::verify::Testigo;
using marlit_core::verify::Verde;
using marlit_core::verify::verificar_constancia;
using marlit_core::verify::verificar_registro;
using ormelan_core::Sentido;

// Times in the test are offsets from this constant, so they do not depend on the real clock: the
// call at +0, the start at +3600, the close at +7200 and the entry at +7300. The verified
// certificate must report that last value exactly.
constexpr uint64_t kAhora = 1'765'800'000;
// Order matters: constituir builds its key pairs in this sequence, so pares[0], the convener, is
// tiko, and the first two, who open the book, are tiko and kuno.
const std::vector<std::string> kAlias = {"tiko", "kuno", "bruma"};

// What the companion tool does before the application is ever opened.
void constituir(const Almacen& almacen, const base::ByteArray<32>& semilla_cadena) {
  ASSERT_TRUE(almacen.init());
  std::vector<kelmo_core::Keypair> pares;
  kelmo_ayllu::Constitucion constitucion;
  std::vector<kelmo_core::Identity> padron;
  for (const std::string& alias : kAlias) {
    // The seed saved under the alias is also the one the member's key comes from. Later steps load
    // keys by alias alone, so a different seed here would leave their signatures outside the
    // member list.
    const auto semilla = crypto::random_array<32>();
    ASSERT_TRUE(almacen.guardar_semilla(alias, semilla));
    pares.push_back(kelmo_core::Keypair::from_seed(semilla));
    // Pairs, members and roll are filled in the same pass, so one index means the same person in
    // all three.
    constitucion.miembros.push_back(pares.back().identity_id());
    padron.push_back({kelmo_core::IdentityKind::Persona, pares.back().public_key(), alias});
  }
  // The community gets its identity from a throwaway key whose private half is dropped at once;
  // nothing later signs as the community.
  constitucion.comunidad = kelmo_core::Keypair::from_seed(crypto::random_array<32>()).identity_id();
  // Two signatures are what the minutes need to enter the book; the refusal checked in the test
  // quotes this number.
  constitucion.umbral = 2;
  constitucion.umbral_enmienda = 3;
  const auto acta = kelmo_ayllu::ActaConstitucional::sellar(constitucion, pares);
  ASSERT_TRUE(acta);
  ASSERT_TRUE(almacen.guardar_constitucion(*acta));
  ASSERT_TRUE(almacen.guardar_padron(padron));

  // The book, opened by two of the three members.
  const auto libro = ormelan_libro::abrir_libro(semilla_cadena, constitucion, padron,
                                                std::span(pares).first(2), kAhora);
  ASSERT_TRUE(libro) << libro.error().display();
  // The chain seed is stored with the book because asentar_en_el_libro has to read it back in
  // order to save the book again.
  ASSERT_TRUE(almacen.guardar_libro(semilla_cadena, *libro));

  // The call, with one open and one secret deliberation.
  const auto faena = *almacen.cas_guardar(base::as_bytes("Faena de limpieza del canal"));
  // The value returned addresses the stored text. It goes into both the agenda and the
  // deliberation, and the test follows it from the final results back to the words.
  const auto cuota = *almacen.cas_guardar(base::as_bytes("Cuota para la bomba de agua"));
  ormelan_core::Convocatoria convocatoria{
      .ayllu = constitucion.comunidad,
      .constitucion = constitucion.sello(),
      .convocante = pares[0].identity_id(),
      .lugar = "Casa comunal",
      .convocada = kAhora,
      .inicia = kAhora + 3600,
      .orden = {{"1", "Faena", faena, true}, {"2", "Cuota", cuota, true}},
      .quorum = 2,
  };
  // The vote helpers pick deliberations by position: index 0 must stay the open one and index 1
  // the secret one. Both start without votes.
  ormelan_core::Asamblea asamblea{
      .convocatoria = ormelan_core::ActaConvocatoria::sellar(convocatoria, pares[0]),
      .deliberaciones = {{"1", faena, pares[0].identity_id(), {ormelan_core::voto::Abierta{}}},
                         {"2", cuota, pares[0].identity_id(), {ormelan_core::voto::Secreta{}}}},
  };
  // This id must stay valid while presences and votes are added: modificar_asamblea saves again
  // without calling fijar_actual, and the minutes are later read, and referenced from the book,
  // under the same id.
  const auto id = almacen.guardar_asamblea(asamblea);
  ASSERT_TRUE(id);
  ASSERT_TRUE(almacen.fijar_actual(*id));
}

// Every action below is one job: it resolves the folder again, holds the folder's lock
// from its first read to its last write, and keeps nothing in memory.
Resultado<void> modificar_asamblea(
    const std::string& alias,
    const std::function<void(ormelan_core::Asamblea&, const kelmo_core::Keypair&)>& cambio) {
  const Almacen almacen(dir_por_defecto());
  // The lock is a local declared ahead of the reads, so it is released only when the function
  // returns, after the save or after any TRY that leaves early.
  const Cerrojo cerrojo = TRY(almacen.bloquear());
  const Id id = TRY(almacen.actual());
  ormelan_core::Asamblea asamblea = TRY(almacen.asamblea(id));
  const kelmo_core::Keypair par = TRY(almacen.keypair(alias));
  // The change runs only once the assembly and the key have both loaded, so an unknown assembly or
  // alias returns its error before anything is saved.
  cambio(asamblea, par);
  TRY(almacen.guardar_asamblea(asamblea));
  return {};
}

Resultado<void> firmar_presencia(const std::string& alias) {
  return modificar_asamblea(alias, [](auto& asamblea, const auto& par) { asamblea.asiste(par); });
}

Resultado<void> votar_abierto(const std::string& alias, Sentido sentido) {
  return modificar_asamblea(alias, [&](auto& asamblea, const auto& par) {
    auto& d = asamblea.deliberaciones[0];
    // std::get throws if the deliberation holds the other kind of ballot. The vote is issued over
    // the proposal's hash, which ties it to that text and not to its place on the agenda.
    std::get<ormelan_core::voto::Abierta>(d.votacion.urna)
        .sufragios.push_back(ormelan_core::Sufragio::emitir(par, d.propuesta, sentido));
  });
}

Resultado<void> depositar_sobre(const std::string& alias, Sentido sentido,
                                const base::ByteArray<32>& sal) {
  return modificar_asamblea(alias, [&](auto& asamblea, const auto& par) {
    auto& d = asamblea.deliberaciones[1];
    // Choice and salt go into the commitment here; they are stored in plain form only when
    // abrir_sobre adds the opening.
    std::get<ormelan_core::voto::Secreta>(d.votacion.urna)
        .compromisos.push_back(ormelan_core::Compromiso::depositar(par, d.propuesta, sentido, sal));
  });
}

Resultado<void> abrir_sobre(const std::string& alias, Sentido sentido,
                            const base::ByteArray<32>& sal) {
  return modificar_asamblea(alias, [&](auto& asamblea, const auto& par) {
    // An opening is just identity, choice and salt, with no signature made here. The key pair is
    // loaded only to name whose envelope it is, so choice and salt have to be those given to
    // depositar_sobre.
    std::get<ormelan_core::voto::Secreta>(asamblea.deliberaciones[1].votacion.urna)
        .aperturas.push_back({par.identity_id(), sentido, sal});
  });
}

Resultado<void> cerrar_asamblea(uint64_t ahora) {
  const Almacen almacen(dir_por_defecto());
  const Cerrojo cerrojo = TRY(almacen.bloquear());
  const auto asamblea = TRY(almacen.asamblea(TRY(almacen.actual())));
  const auto constitucion = TRY(almacen.constitucion());
  const auto padron = TRY(almacen.padron());
  // Closing works from the stored assembly and does not save it again; its only product is the
  // body of the minutes. A refusal comes back as text and leaves no minutes behind.
  auto cuerpo = asamblea.cerrar(constitucion.constitucion, padron,
                                ormelan_core::Costumbre{std::nullopt, 0}, ahora);
  if (!cuerpo) return std::unexpected(cuerpo.error().display());
  // The empty list means the minutes are stored with no signatures; firmar_acta adds them one at a
  // time.
  return almacen.guardar_acta(ormelan_core::ActaAsamblea::sellar(*std::move(cuerpo), {}));
}

Resultado<void> firmar_acta(const std::string& alias) {
  const Almacen almacen(dir_por_defecto());
  const Cerrojo cerrojo = TRY(almacen.bloquear());
  auto acta = TRY(almacen.acta(TRY(almacen.actual())));
  // Signatures accumulate through the folder: each call loads the minutes with the earlier
  // signatures, adds one and stores them again. Tiko and then bruma make two, which meets the
  // threshold.
  acta.firmar(TRY(almacen.keypair(alias)));
  return almacen.guardar_acta(acta);
}

Resultado<void> asentar_en_el_libro(const std::string& alias, uint64_t ahora) {
  const Almacen almacen(dir_por_defecto());
  const Cerrojo cerrojo = TRY(almacen.bloquear());
  const auto acta = TRY(almacen.acta(TRY(almacen.actual())));
  const auto constitucion = TRY(almacen.constitucion());
  auto libro = TRY(almacen.libro());
  const auto semilla = TRY(almacen.semilla(alias));
  // The officer's key for the book is derived from the member's own seed, so no separate key is
  // stored. The officer need not have signed the minutes: kuno enters what tiko and bruma signed.
  const auto funcionario = marlit_kelmo::par_de_identidad(semilla);
  if (!funcionario) return std::unexpected(funcionario.error().display());
  const auto asentado =
      ormelan_libro::asentar_acta(libro, *funcionario, acta, constitucion.constitucion, {}, ahora);
  // The entry changes only the book in memory, and every write comes after this check, so a
  // refusal leaves the folder as it was.
  if (!asentado) return std::unexpected(asentado.error().display());
  const auto cuerpo = ormelan_libro::cuerpo_para_cas(acta);
  if (!cuerpo) return std::unexpected(cuerpo.error().display());
  // The signed minutes are stored before the book that refers to them, so a failure between the
  // two writes cannot leave a saved book pointing at absent content.
  TRY(almacen.cas_guardar(*cuerpo));
  // The head is taken after the entry, so that it covers the new act, and before the save, so that
  // the stored book and the witness file come from the same state.
  const tipos::Cabeza cabeza = libro.anclar(ahora);
  TRY(almacen.guardar_libro(TRY(almacen.semilla_libro()), libro));
  const std::vector<tipos::Cabeza> cabezas = {cabeza};
  ayllu_prueba::escribir(dir_por_defecto() / "testigo.pc", tipos::serializar_cabezas(cabezas));
  return {};
}

TEST(CaminoPrincipal, FromTheConstitutionToAGreenCertificate) {
  const ayllu_prueba::Carpeta carpeta;
  const char* viejo = std::getenv("ORMELAN_HOME");
  // The value is copied because setenv may invalidate the pointer getenv returned. An empty
  // optional records that the variable was not set at all, which differs from being set to
  // nothing.
  const std::optional<std::string> antes = viejo ? std::optional<std::string>(viejo) : std::nullopt;
  ::setenv("ORMELAN_HOME", (carpeta.ruta() / "ayllu").c_str(), 1);
  const auto semilla_cadena = crypto::random_array<32>();
  constituir(Almacen(dir_por_defecto()), semilla_cadena);
  // A failed ASSERT inside constituir leaves only that function, so the test has to stop itself
  // here.
  ASSERT_FALSE(HasFatalFailure());

  for (const std::string& alias : kAlias) ASSERT_TRUE(firmar_presencia(alias));
  ASSERT_TRUE(votar_abierto("tiko", Sentido::AFavor));
  ASSERT_TRUE(votar_abierto("kuno", Sentido::AFavor));
  ASSERT_TRUE(votar_abierto("bruma", Sentido::EnContra));
  // One salt serves both the deposit and the opening; a second random value would not match the
  // commitment.
  const auto sal = crypto::random_array<32>();
  ASSERT_TRUE(depositar_sobre("kuno", Sentido::EnContra, sal));
  ASSERT_TRUE(abrir_sobre("kuno", Sentido::EnContra, sal));
  ASSERT_TRUE(cerrar_asamblea(kAhora + 7200));

  // Unsigned minutes do not enter the book, and nothing is written.
  const fs::path libro_estado = carpeta.ruta() / "ayllu" / "libro.estado";
  // Book bytes, content count and the absence of the witness file together cover each place
  // asentar_en_el_libro writes to.
  const base::Bytes libro_antes = ayllu_prueba::leer_bytes(libro_estado);
  const size_t contenidos_antes = Almacen(dir_por_defecto()).cas_listar().size();
  EXPECT_EQ(asentar_en_el_libro("tiko", kAhora + 7300),
            std::unexpected(std::string("el acta la firmaron 0; el umbral es 2")));
  EXPECT_EQ(ayllu_prueba::leer_bytes(libro_estado), libro_antes);
  EXPECT_EQ(Almacen(dir_por_defecto()).cas_listar().size(), contenidos_antes);
  EXPECT_FALSE(fs::exists(carpeta.ruta() / "ayllu" / "testigo.pc"));
  ASSERT_TRUE(firmar_acta("tiko"));
  ASSERT_TRUE(firmar_acta("bruma"));
  const auto asentado = asentar_en_el_libro("kuno", kAhora + 7300);
  ASSERT_TRUE(asentado) << asentado.error();

  // The reload: everything comes from the disk again.
  const Almacen almacen(dir_por_defecto());
  const auto constitucion = almacen.constitucion();
  ASSERT_TRUE(constitucion);
  ASSERT_TRUE(constitucion->verificar());
  const auto id = *almacen.actual();
  const auto acta = *almacen.acta(id);
  // Three presences meet the quorum of 2. The open item ends 2 for and 1 against, so it passes;
  // the secret one has only kuno's opened vote against, 0 to 1, and fails.
  EXPECT_EQ(acta.cuerpo.asistentes.size(), 3u);
  EXPECT_EQ(acta.cuerpo.resultados,
            (std::vector<ormelan_core::Resultado>{
                {"1", almacen.asamblea(id)->deliberaciones[0].propuesta, 2, 1, 0, true},
                {"2", almacen.asamblea(id)->deliberaciones[1].propuesta, 0, 1, 0, false}}));
  EXPECT_EQ(acta.firmantes_validos(constitucion->constitucion.miembros), 2u);
  EXPECT_EQ(std::string(base::as_text(*almacen.cas_leer(acta.cuerpo.resultados[0].propuesta))),
            "Faena de limpieza del canal");

  const auto libro = almacen.libro();
  ASSERT_TRUE(libro) << libro.error();
  const auto testigo_pc = ayllu_prueba::leer_bytes(carpeta.ruta() / "ayllu" / "testigo.pc");
  const auto cabezas = tipos::deserializar_cabezas(testigo_pc);
  ASSERT_TRUE(cabezas);
  ASSERT_EQ(cabezas->size(), 1u);
  const auto resumen = verificar_registro(libro->log, "asamblea", *cabezas);
  ASSERT_TRUE(resumen) << resumen.error().display();
  // One act, although entry was tried twice: the refused attempt left no trace in the log.
  EXPECT_EQ(resumen->actos, 1u);

  // The entered act, found by reading the payloads, and its certificate.
  std::optional<uint64_t> seq;
  for (const auto& entrada : libro->log.entradas) {
    const auto carga = tipos::Carga::deserializar(entrada.carga);
    ASSERT_TRUE(carga);
    // The log also carries payloads of other kinds, which are skipped. Since the summary counted a
    // single act, seq can be set only once.
    if (const auto* acto = std::get_if<tipos::ActoAsentado>(&carga->valor)) {
      seq = entrada.indice;
      EXPECT_EQ(acto->acto.contenido, ormelan_libro::sello_asentado(acta));
      EXPECT_EQ(acto->acto.referencias, std::vector<format::cable::Hash>{id});
    }
  }
  ASSERT_TRUE(seq);
  // The content store holds the signed minutes under the hash of their bytes.
  const auto bytes_acta = *ormelan_libro::cuerpo_para_cas(acta);
  EXPECT_EQ(almacen.cas_leer(format::cable::hash(bytes_acta)), bytes_acta);

  // The certificate is built against the last head, the same one the witness observes below.
  const auto constancia = ormelan_libro::constancia_de_acta(*libro, *seq, cabezas->back());
  ASSERT_TRUE(constancia);
  const auto token = marlit_mesa::qr::constancia_token(*constancia);
  ASSERT_TRUE(token);
  const auto matriz = marlit_mesa::qr::constancia_matriz(*constancia);
  ASSERT_TRUE(matriz) << display(matriz.error());

  // Read back, by somebody who holds only the book's key and the witness heads.
  Testigo testigo;
  for (const auto& cabeza : *cabezas) testigo.observar(cabeza);
  const marlit_core::Clave autoridad = libro->par.public_key();
  const auto desde_token = marlit_mesa::qr::desde_token(*token);
  ASSERT_TRUE(desde_token);
  EXPECT_EQ(*desde_token, *constancia);
  // Green carries the entry's index, the time it was entered and the size of the log, so this pins
  // all three and not just the colour.
  EXPECT_EQ(verificar_constancia(*desde_token, autoridad, testigo),
            marlit_core::verify::VeredictoConstancia(
                Verde{*seq, kAhora + 7300, libro->log.entradas.size()}));
  const auto imagen = ::qr::png(*matriz, 4, 4);
  ASSERT_TRUE(imagen);
  const auto leidos = ::qr::leer_png(*imagen);
  ASSERT_TRUE(leidos);
  ASSERT_EQ(leidos->size(), 1u);
  // The QR code holds the serialized certificate itself, so it is decoded directly and not through
  // desde_token. The exact values were checked on the token; here the verdict's kind is enough.
  const auto desde_qr = tipos::Constancia::deserializar(leidos->front());
  ASSERT_TRUE(desde_qr);
  EXPECT_TRUE(std::holds_alternative<Verde>(verificar_constancia(*desde_qr, autoridad, testigo)));

  // The environment belongs to the whole process, so the earlier state is put back for the tests
  // that follow, including the case where the variable did not exist.
  if (antes)
    ::setenv("ORMELAN_HOME", antes->c_str(), 1);
  else
    ::unsetenv("ORMELAN_HOME");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_store

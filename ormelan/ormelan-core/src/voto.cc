/*
 * Creates and checks ballots, open or secret, and counts them. An open ballot signs a hash of
 * context and direction; a secret one signs a salted commitment that a later opening must
 * reproduce. The count first has the signatures verified in bulk, then reduces either kind of box
 * to a common list of voter, direction and validity, and finally walks that list in box order.
 * That order matters, because a voter's first valid ballot is the one that counts.
 */
#include <base/try.h>
#include <ormelan_core/voto.h>

#include <algorithm>

namespace ormelan_core::voto {

namespace compact = format::compact;

namespace {

// AFavor gives 1, EnContra 2 and Abstencion 3. Changing the offset or the enumerators' order
// alters the hashes, so existing signatures and commitments would no longer match.
uint8_t byte_de(Sentido sentido) { return static_cast<uint8_t>(sentido) + 1; }

// A threshold of one with a single allowed signer: entries by others in the same multisignature do
// not help.
bool firmado_por(const kelmo_core::MultiSignature& firmas, base::ByteView mensaje,
                 const IdentityId& firmante) {
  return firmas.verify_threshold_in(mensaje, 1, std::span(&firmante, 1)).has_value();
}

bool firmado_por(const kelmo_core::MultiSignature& firmas, base::ByteView mensaje,
                 const IdentityId& firmante, crypto::Verifier& verificador) {
  return firmas.verify_threshold_in(mensaje, 1, std::span(&firmante, 1), verificador).has_value();
}

// Checks every signature of the box ahead, across the verifier's threads, so that the
// count asks each one again in order and gets the kept verdict.
void verificar_antes(const Votacion& votacion, const Hash& contexto,
                     crypto::Verifier& verificador) {
  // The hashes are all stored before the first check is built and outlive verify_all, so a check
  // can refer to its message without a copy.
  std::vector<Hash> mensajes;
  std::vector<crypto::Verifier::Check> checks;
  const auto agregar = [&](const kelmo_core::MultiSignature& firmas, const Hash& mensaje) {
    for (const kelmo_core::SingleSig& firma : firmas.signatures)
      checks.push_back({firma.public_key, mensaje, firma.signature});
  };
  if (const auto* abierta = std::get_if<Abierta>(&votacion.urna)) {
    mensajes.reserve(abierta->sufragios.size());
    for (const Sufragio& s : abierta->sufragios)
      mensajes.push_back(canonico_voto(contexto, s.sentido));
    for (size_t i = 0; i < abierta->sufragios.size(); ++i)
      agregar(abierta->sufragios[i].firmas, mensajes[i]);
  } else {
    // The commitment is itself the signed message, so no hash is computed for it.
    for (const Compromiso& c : std::get<Secreta>(votacion.urna).compromisos)
      agregar(c.firmas, c.compromiso);
  }
  verificador.verify_all(checks);
}

}  // namespace

Hash canonico_voto(const Hash& contexto, Sentido sentido) {
  base::ByteArray<33> bytes{};
  std::copy(contexto.begin(), contexto.end(), bytes.begin());
  bytes[32] = byte_de(sentido);
  return format::cable::hash(bytes);
}

// Including the voter makes a commitment personal: the same direction and salt give another member
// a different hash, so a copied commitment does not open under the copier's id.
base::ByteArray<65> preimagen_secreta(const Hash& contexto, const IdentityId& votante,
                                      Sentido sentido) {
  base::ByteArray<65> bytes{};
  std::copy(contexto.begin(), contexto.end(), bytes.begin());
  std::copy(votante.bytes().begin(), votante.bytes().end(), bytes.begin() + 32);
  bytes[64] = byte_de(sentido);
  return bytes;
}

Hash comprometer(base::ByteView preimagen, const base::ByteArray<32>& sal) {
  format::cable::Hasher hasher;
  hasher.update(sal);
  hasher.update(preimagen);
  return hasher.finalize();
}

// The voter's id is not part of the signed message; the link to the voter comes from valido, which
// accepts no other signer.
Sufragio Sufragio::emitir(const kelmo_core::Keypair& votante, const Hash& contexto,
                          Sentido sentido) {
  return Sufragio{
      .votante = votante.identity_id(),
      .sentido = sentido,
      .firmas = kelmo_core::MultiSignature::create(std::span(&votante, 1),
                                                   canonico_voto(contexto, sentido)),
  };
}

bool Sufragio::valido(const Hash& contexto) const {
  return firmado_por(firmas, canonico_voto(contexto, sentido), votante);
}

bool Sufragio::valido(const Hash& contexto, crypto::Verifier& verificador) const {
  return firmado_por(firmas, canonico_voto(contexto, sentido), votante, verificador);
}

// The voter must keep the salt and direction: abre needs both to rebuild this hash, and a
// commitment without a matching opening is not counted.
Compromiso Compromiso::depositar(const kelmo_core::Keypair& votante, const Hash& contexto,
                                 Sentido sentido, const base::ByteArray<32>& sal) {
  const Hash compromiso =
      comprometer(preimagen_secreta(contexto, votante.identity_id(), sentido), sal);
  return Compromiso{
      .votante = votante.identity_id(),
      .compromiso = compromiso,
      .firmas = kelmo_core::MultiSignature::create(std::span(&votante, 1), compromiso),
  };
}

bool Compromiso::valido() const { return firmado_por(firmas, compromiso, votante); }

bool Compromiso::valido(crypto::Verifier& verificador) const {
  return firmado_por(firmas, compromiso, votante, verificador);
}

bool Apertura::abre(const Hash& compromiso, const Hash& contexto) const {
  return comprometer(preimagen_secreta(contexto, votante, sentido), sal) == compromiso;
}

Escrutinio Votacion::escrutar(const Hash& contexto, std::span<const IdentityId> elegibles) const {
  crypto::Verifier verificador;
  return escrutar(contexto, elegibles, verificador);
}

Escrutinio Votacion::escrutar(const Hash& contexto, std::span<const IdentityId> elegibles,
                              crypto::Verifier& verificador) const {
  verificar_antes(*this, contexto, verificador);
  // The pointer refers to a ballot inside urna, which this const method leaves in place while the
  // list lives.
  struct Papeleta {
    const IdentityId* votante;
    Sentido sentido;
    bool valida;
  };
  std::vector<Papeleta> papeletas;
  if (const auto* abierta = std::get_if<Abierta>(&urna)) {
    papeletas.reserve(abierta->sufragios.size());
    for (const Sufragio& s : abierta->sufragios)
      papeletas.push_back({&s.votante, s.sentido, s.valido(contexto, verificador)});
  } else {
    const auto& secreta = std::get<Secreta>(urna);
    papeletas.reserve(secreta.compromisos.size());
    for (const Compromiso& c : secreta.compromisos) {
      // An opening must match both voter and hash. Wrong openings by the same voter are passed
      // over, so they cannot block a right one further on.
      const auto apertura =
          std::find_if(secreta.aperturas.begin(), secreta.aperturas.end(), [&](const Apertura& a) {
            return a.votante == c.votante && a.abre(c.compromiso, contexto);
          });
      if (apertura == secreta.aperturas.end())
        papeletas.push_back({&c.votante, Sentido::AFavor, false});
      else
        papeletas.push_back({&c.votante, apertura->sentido, c.valido(verificador)});
    }
  }

  // Sorted copies keep the membership tests logarithmic for large assemblies.
  std::vector<IdentityId> elegibles_ordenados(elegibles.begin(), elegibles.end());
  std::sort(elegibles_ordenados.begin(), elegibles_ordenados.end());
  std::vector<IdentityId> contados;
  Escrutinio escrutinio;
  for (const Papeleta& p : papeletas) {
    // A rejected ballot does not use up the voter's turn, so a valid one later in the box still
    // counts.
    if (!p.valida ||
        !std::binary_search(elegibles_ordenados.begin(), elegibles_ordenados.end(), *p.votante)) {
      ++escrutinio.no_contados;
      continue;
    }
    // contados stays sorted because a new voter goes in at the position found here. If A,
    // eligible, validly votes for and then against, the result is one in favour and one not
    // counted.
    const auto at = std::lower_bound(contados.begin(), contados.end(), *p.votante);
    if (at != contados.end() && *at == *p.votante) {
      ++escrutinio.no_contados;
      continue;
    }
    contados.insert(at, *p.votante);
    switch (p.sentido) {
      case Sentido::AFavor:
        ++escrutinio.a_favor;
        break;
      case Sentido::EnContra:
        ++escrutinio.en_contra;
        break;
      case Sentido::Abstencion:
        ++escrutinio.abstenciones;
        break;
    }
  }
  // The four counters add up to the ballots in the box, or to the commitments in a secret one;
  // openings without a commitment appear in none of them.
  return escrutinio;
}

}  // namespace ormelan_core::voto

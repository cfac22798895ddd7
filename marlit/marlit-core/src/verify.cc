#include <base/bytes.h>
#include <marlit_core/verify.h>

#include <algorithm>

namespace marlit_core::verify {
namespace {

using Regla = RojoRegistro::Regla;
using fork_proof::EntradaFirmada;

std::string_view nombre(Regla regla) {
  switch (regla) {
    case Regla::SeqNoConsecutiva:
      return "SeqNoConsecutiva";
    case Regla::CadenaRota:
      return "CadenaRota";
    case Regla::FirmaCadenaInvalida:
      return "FirmaCadenaInvalida";
    case Regla::CargaIlegible:
      return "CargaIlegible";
    case Regla::FirmaFuncionarioInvalida:
      return "FirmaFuncionarioInvalida";
    case Regla::ActoSinDelegacion:
      return "ActoSinDelegacion";
    case Regla::DelegacionNoAutorizada:
      return "DelegacionNoAutorizada";
    case Regla::DelegacionVencida:
      return "DelegacionVencida";
    case Regla::DelegacionRevocada:
      return "DelegacionRevocada";
    case Regla::Antedatacion:
      return "Antedatacion";
    case Regla::GestionInvalida:
      return "GestionInvalida";
    case Regla::EpocaFueraDeOrden:
      return "EpocaFueraDeOrden";
    case Regla::TraspasoNoAutorizado:
      return "TraspasoNoAutorizado";
    case Regla::FirmaDeGestionSaliente:
      return "FirmaDeGestionSaliente";
  }
  return "";
}

// The key under which delegations and revocations of one official for one book are kept.
std::string clave_de(const Clave& funcionario, const std::string& libro) {
  std::string clave(reinterpret_cast<const char*>(funcionario.data()), funcionario.size());
  clave += libro;
  return clave;
}

std::string altura_de(const Cabeza& cabeza) {
  std::string clave = clave_de(cabeza.llave, cabeza.libro);
  uint8_t tamano[8];
  base::put_le(tamano, cabeza.tamano);
  clave += base::as_text(tamano);
  return clave;
}

bool autofirmada(const Cabeza& cabeza) {
  return verificar_hash(cabeza.llave, cabeza.canonico(), cabeza.firma);
}

// The latest time of the heads anchored before each position: the heads of the book,
// ordered by size, with a running maximum of their times. Asked in increasing positions,
// as replay does, every head is passed once.
class Topes {
 public:
  Topes(std::span<const Cabeza> cabezas, std::string_view libro) {
    for (const Cabeza& cabeza : cabezas)
      if (cabeza.libro == libro) alturas_.push_back({cabeza.tamano, cabeza.momento});
    std::sort(alturas_.begin(), alturas_.end());
  }

  // The largest time among the heads whose size is at most `posicion`; none when there is
  // no such head. Positions must not decrease from one call to the next.
  std::optional<uint64_t> hasta(uint64_t posicion) {
    while (siguiente_ < alturas_.size() && alturas_[siguiente_].first <= posicion) {
      maximo_ = std::max(maximo_.value_or(0), alturas_[siguiente_].second);
      ++siguiente_;
    }
    return maximo_;
  }

 private:
  std::vector<std::pair<uint64_t, uint64_t>> alturas_;  // (tamano, momento)
  size_t siguiente_ = 0;
  std::optional<uint64_t> maximo_;
};

using GestionVigente = RepasoParcial::Gestion;

// Entries replayed per stretch: their digests, payloads and signatures are worked out ahead
// across the threads, then they are judged in order. A stretch bounds the work wasted past
// a fault.
constexpr size_t kTramo = size_t{1} << 13;

// What replay needs of one entry, worked out ahead.
struct Preparada {
  Hash resumen{};
  std::optional<tipos::Carga> carga;
  Hash canonico{};   // of the act, delegation or handover the payload carries
  Clave prevista{};  // the chain key the entry is expected to be signed by
  size_t firma = 0;  // the check of the entry's signature under `prevista`
  size_t firma_acto = 0;
};

Hash canonico_de(const tipos::Carga& carga) {
  if (const auto* delegacion = std::get_if<tipos::Delegacion>(&carga.valor))
    return delegacion->canonico();
  if (const auto* asentado = std::get_if<tipos::ActoAsentado>(&carga.valor))
    return asentado->acto.canonico();
  if (const auto* traspaso = std::get_if<gestion::Traspaso>(&carga.valor))
    return traspaso->gestion.canonico();
  return Hash{};
}

// The checks of one stretch, in entry order. An entry is expected under the chain key in
// force at the stretch's start, as the stretch's handovers change it; a handover that is
// refused ends the replay there, so every entry replay reaches is judged under the key
// expected for it. Guardians' signatures count only under a governance, which exists from
// the first handover on. Signatures under retired keys are checked only when an entry
// fails, which ends the replay.
std::vector<crypto::Verifier::Check> checks_del_tramo(std::span<const EntradaFirmada> tramo,
                                                      std::span<Preparada> preparadas,
                                                      Clave vigente, bool gobernado) {
  std::vector<crypto::Verifier::Check> checks;
  checks.reserve(2 * tramo.size());
  const auto guardianes = [&](const Hash& hash, std::span<const gestion::FirmaGuardian> firmas) {
    for (const auto& firma : firmas) checks.push_back({firma.guardian, hash, firma.firma});
  };
  for (size_t k = 0; k < tramo.size(); ++k) {
    Preparada& p = preparadas[k];
    p.prevista = vigente;
    p.firma = checks.size();
    checks.push_back({vigente, p.resumen, tramo[k].firma});
    if (!p.carga) continue;
    if (const auto* asentado = std::get_if<tipos::ActoAsentado>(&p.carga->valor)) {
      p.firma_acto = checks.size();
      checks.push_back({asentado->funcionario, p.canonico, asentado->firma});
    } else if (const auto* delegacion = std::get_if<tipos::Delegacion>(&p.carga->valor)) {
      if (gobernado) guardianes(p.canonico, delegacion->firmas);
    } else if (const auto* traspaso = std::get_if<gestion::Traspaso>(&p.carga->valor)) {
      guardianes(p.canonico, traspaso->firmas);
      gobernado = true;
      if (traspaso->gestion.llave_cadena) vigente = *traspaso->gestion.llave_cadena;
    }
  }
  return checks;
}

}  // namespace

std::string RojoRegistro::display() const {
  std::string texto(nombre(regla));
  texto += " { seq: " + std::to_string(seq);
  if (regla == Regla::DelegacionRevocada) texto += ", revocada_en: " + std::to_string(revocada_en);
  if (regla == Regla::Antedatacion)
    texto += ", timestamp: " + std::to_string(timestamp) + ", tope: " + std::to_string(tope);
  texto += " }";
  return texto;
}

std::expected<ResumenRegistro, RojoRegistro> verificar_registro(const fork_proof::LogFirmado& log,
                                                                std::string_view libro,
                                                                std::span<const Cabeza> cabezas) {
  crypto::Verifier verificador;
  return verificar_registro(log, libro, cabezas, verificador);
}

RepasoParcial RepasoParcial::inicial(std::string_view libro, const Clave& autor) {
  RepasoParcial parcial;
  parcial.resumen.libro = std::string(libro);
  parcial.resumen.llave_genesis = autor;
  parcial.vigente = autor;
  return parcial;
}

std::expected<ResumenRegistro, RojoRegistro> verificar_registro(const fork_proof::LogFirmado& log,
                                                                std::string_view libro,
                                                                std::span<const Cabeza> cabezas,
                                                                crypto::Verifier& verificador) {
  RepasoParcial parcial = RepasoParcial::inicial(libro, log.autor);
  return continuar_registro(log, libro, cabezas, verificador, parcial);
}

std::expected<ResumenRegistro, RojoRegistro> continuar_registro(const fork_proof::LogFirmado& log,
                                                                std::string_view libro,
                                                                std::span<const Cabeza> cabezas,
                                                                crypto::Verifier& verificador,
                                                                RepasoParcial& parcial) {
  if (parcial.entradas > log.entradas.size()) parcial = RepasoParcial::inicial(libro, log.autor);
  ResumenRegistro& resumen = parcial.resumen;
  Clave& vigente = parcial.vigente;
  std::vector<Clave>& retiradas = parcial.retiradas;
  Hash& corrida = parcial.corrida;
  std::optional<GestionVigente>& gestion = parcial.gestion;
  auto& delegaciones = parcial.delegaciones;
  auto& revocaciones = parcial.revocaciones;
  auto& indice_de_libro = parcial.indice_de_libro;
  Topes topes(cabezas, libro);
  std::vector<Preparada> preparadas;

  for (size_t inicio = parcial.entradas; inicio < log.entradas.size(); inicio += kTramo) {
    const size_t cuantas = std::min(kTramo, log.entradas.size() - inicio);
    const std::span<const EntradaFirmada> tramo(log.entradas.data() + inicio, cuantas);
    preparadas.assign(cuantas, Preparada{});
    verificador.for_ranges(cuantas, [&](size_t begin, size_t end) {
      for (size_t k = begin; k < end; ++k) {
        Preparada& p = preparadas[k];
        p.resumen = tramo[k].hash();
        if (auto carga = tipos::Carga::deserializar(tramo[k].carga)) {
          p.canonico = canonico_de(*carga);
          p.carga = std::move(*carga);
        }
      }
    });
    const auto checks = checks_del_tramo(tramo, preparadas, vigente, gestion.has_value());
    const auto veredictos = verificador.verify_all(checks);

    for (size_t k = 0; k < cuantas; ++k) {
      const size_t i = inicio + k;
      const EntradaFirmada& entrada = tramo[k];
      const Preparada& p = preparadas[k];
      const auto rojo = [&](Regla regla) { return std::unexpected(RojoRegistro{regla, i}); };

      if (entrada.indice != i) return rojo(Regla::SeqNoConsecutiva);
      if (entrada.prev != corrida) return rojo(Regla::CadenaRota);
      const Hash& resumen_entrada = p.resumen;
      const bool firmada =
          vigente == p.prevista
              ? veredictos[p.firma].has_value()
              : verificador.verify(vigente, resumen_entrada, entrada.firma).has_value();
      if (!firmada) {
        for (const Clave& retirada : retiradas)
          if (verificador.verify(retirada, resumen_entrada, entrada.firma))
            return rojo(Regla::FirmaDeGestionSaliente);
        return rojo(Regla::FirmaCadenaInvalida);
      }
      if (!p.carga) return rojo(Regla::CargaIlegible);
      const tipos::Carga* carga = &*p.carga;

      if (auto* delegacion = std::get_if<tipos::Delegacion>(&carga->valor)) {
        if (gestion &&
            !gestion::umbral_alcanzado(p.canonico, delegacion->firmas, gestion->guardianes,
                                       gestion->umbral, verificador))
          return rojo(Regla::DelegacionNoAutorizada);
        delegaciones[clave_de(delegacion->funcionario, delegacion->libro)].push_back(
            {delegacion->desde, delegacion->hasta});
        ++resumen.delegaciones;
      } else if (auto* revocacion = std::get_if<tipos::Revocacion>(&carga->valor)) {
        auto [lugar, nueva] = revocaciones.try_emplace(
            clave_de(revocacion->funcionario, revocacion->libro), revocacion->en);
        if (!nueva) lugar->second = std::min(lugar->second, revocacion->en);
        ++resumen.revocaciones;
      } else if (auto* asentado = std::get_if<tipos::ActoAsentado>(&carga->valor)) {
        const tipos::Acto& acto = asentado->acto;
        const uint64_t t = acto.momento;
        if (!veredictos[p.firma_acto]) return rojo(Regla::FirmaFuncionarioInvalida);
        const std::string clave = clave_de(asentado->funcionario, acto.libro);
        const auto ventanas = delegaciones.find(clave);
        if (ventanas == delegaciones.end()) return rojo(Regla::ActoSinDelegacion);
        if (std::none_of(ventanas->second.begin(), ventanas->second.end(),
                         [&](const auto& v) { return v.first <= t && t <= v.second; }))
          return rojo(Regla::DelegacionVencida);
        if (auto revocada = revocaciones.find(clave);
            revocada != revocaciones.end() && revocada->second <= t) {
          RojoRegistro veredicto{Regla::DelegacionRevocada, i};
          veredicto.revocada_en = revocada->second;
          return std::unexpected(veredicto);
        }
        if (!acto.diferido) {
          if (auto tope = topes.hasta(i); tope && t < *tope) {
            RojoRegistro veredicto{Regla::Antedatacion, i};
            veredicto.timestamp = t;
            veredicto.tope = *tope;
            return std::unexpected(veredicto);
          }
        }
        ++resumen.actos;
        auto [lugar, nuevo] =
            indice_de_libro.try_emplace(acto.libro, resumen.actos_por_libro.size());
        if (nuevo) resumen.actos_por_libro.push_back({acto.libro, 0});
        ++resumen.actos_por_libro[lugar->second].second;
      } else {
        const gestion::Gestion& nueva = std::get<gestion::Traspaso>(carga->valor).gestion;
        const auto& firmas = std::get<gestion::Traspaso>(carga->valor).firmas;
        if (!nueva.valida()) return rojo(Regla::GestionInvalida);
        const uint64_t epoca_esperada = gestion ? gestion->epoca + 1 : 0;
        if (!gestion && nueva.epoca != 0) return rojo(Regla::EpocaFueraDeOrden);
        if (gestion && (gestion->epoca == UINT64_MAX || nueva.epoca != epoca_esperada))
          return rojo(Regla::EpocaFueraDeOrden);
        const std::vector<Clave>& guardianes = gestion ? gestion->guardianes : nueva.guardianes;
        const uint32_t umbral = gestion ? gestion->umbral : nueva.umbral;
        if (!gestion::umbral_alcanzado(p.canonico, firmas, guardianes, umbral, verificador))
          return rojo(Regla::TraspasoNoAutorizado);
        gestion = GestionVigente{nueva.guardianes, nueva.umbral, nueva.epoca};
        if (nueva.llave_cadena && *nueva.llave_cadena != vigente) {
          retiradas.push_back(vigente);
          vigente = *nueva.llave_cadena;
        }
      }
      corrida = resumen_entrada;
      parcial.entradas = i + 1;
    }
  }

  resumen.entradas = log.entradas.size();
  if (gestion) {
    resumen.epoca = gestion->epoca;
    resumen.num_guardianes = gestion->guardianes.size();
  }
  resumen.llave_vigente = vigente;
  return ResumenRegistro(resumen);
}

// Attestations.

Hash Atestacion::canonico(const Cabeza& cabeza, uint64_t momento) {
  uint8_t bytes[40];
  const Hash h = cabeza.canonico();
  std::copy(h.begin(), h.end(), bytes);
  base::put_le(bytes + 32, momento);
  return format::cable::hash(bytes);
}

Atestacion Atestacion::crear(const Par& par, Cabeza cabeza, uint64_t momento) {
  const Firma firma = firmar_hash(par, canonico(cabeza, momento));
  return {std::move(cabeza), momento, par.public_key(), firma};
}

bool Atestacion::verificar() const {
  return verificar_hash(testigo, canonico(cabeza, momento), firma);
}

// The witness.

std::optional<EvidenciaBifurcacion> Testigo::observar(Cabeza cabeza) {
  if (!autofirmada(cabeza)) return std::nullopt;
  const std::string altura = altura_de(cabeza);
  std::vector<size_t>& misma_altura = por_altura_[altura];
  for (size_t indice : misma_altura) {
    const Cabeza& vista = cabezas_[indice];
    if (vista.raiz != cabeza.raiz)
      return EvidenciaBifurcacion{cabeza.libro, cabeza.tamano, vista.raiz, cabeza.raiz};
  }
  for (size_t indice : misma_altura)
    if (cabezas_[indice] == cabeza) return std::nullopt;
  misma_altura.push_back(cabezas_.size());
  cabezas_.push_back(std::move(cabeza));
  return std::nullopt;
}

ResultadoAtestacion Testigo::observar_atestiguada(Atestacion atestacion) {
  if (!atestacion.verificar() || !autofirmada(atestacion.cabeza)) return AtestacionRechazada{};
  if (auto evidencia = observar(atestacion.cabeza)) return std::move(*evidencia);
  if (std::find(atestaciones_.begin(), atestaciones_.end(), atestacion) == atestaciones_.end())
    atestaciones_.push_back(std::move(atestacion));
  return AtestacionAceptada{};
}

bool Testigo::atestada(const Cabeza& cabeza) const {
  return std::any_of(atestaciones_.begin(), atestaciones_.end(),
                     [&](const Atestacion& a) { return a.cabeza == cabeza; });
}

std::vector<Clave> Testigo::avales(const Cabeza& cabeza, const Clave& autoridad) const {
  std::vector<Clave> claves;
  for (const Atestacion& a : atestaciones_) {
    if (a.cabeza == cabeza && a.testigo != autoridad && a.testigo != cabeza.llave)
      claves.push_back(a.testigo);
  }
  std::sort(claves.begin(), claves.end());
  claves.erase(std::unique(claves.begin(), claves.end()), claves.end());
  return claves;
}

Consulta Testigo::consulta(const Cabeza& cabeza, const Clave& autoridad) const {
  if (cabezas_.empty()) return {Hallazgo::Ausente, 0};
  uint64_t alcance = 0;
  std::optional<uint64_t> desde;
  bool bifurcada = false;
  for (const Cabeza& vista : cabezas_) {
    if (vista.libro != cabeza.libro || vista.llave != cabeza.llave) continue;
    desde = std::min(desde.value_or(vista.tamano), vista.tamano);
    alcance = std::max(alcance, vista.tamano);
  }
  for (const Cabeza& vista : cabezas_) {
    if (vista.libro != cabeza.libro || vista.llave != cabeza.llave) continue;
    if (vista.tamano != cabeza.tamano) continue;
    if (vista.raiz == cabeza.raiz) {
      const bool solo_emisor = atestada(cabeza) && avales(cabeza, autoridad).empty();
      return {solo_emisor ? Hallazgo::SoloEmisor : Hallazgo::Vista, alcance};
    }
    bifurcada = true;
  }
  if (bifurcada) return {Hallazgo::Bifurcada, alcance};
  if (!desde) return {Hallazgo::Ausente, alcance};
  if (alcance < cabeza.tamano) return {Hallazgo::Atrasado, alcance};
  // Only a witness that saw the registry no larger than the head, and then past it, passed it
  // over; one whose every head is past it began to watch later (a witness file set aside, or
  // lost, and a new one begun).
  if (*desde > cabeza.tamano) return {Hallazgo::Posterior, alcance, *desde};
  return {Hallazgo::PasadaDeLargo, alcance};
}

// Certificate verification.

std::string_view display(MotivoRojo motivo) {
  switch (motivo) {
    case MotivoRojo::FirmaAjena:
      return "la cabeza no está firmada por la autoridad esperada — recibo de otro emisor o "
             "falsificado";
    case MotivoRojo::NoIncluido:
      return "la prueba de inclusión no reconstruye la raíz: el acto no está en esta cabeza";
    case MotivoRojo::FueraDeCabeza:
      return "el número de acto cae fuera de lo que la cabeza cubre";
    case MotivoRojo::CabezaDesconocida:
      return "el testigo vigilaba este registro y pasó de largo esta cabeza: nunca existió "
             "para él";
    case MotivoRojo::Bifurcacion:
      return "un testigo tiene OTRA raíz a esa altura: BIFURCACIÓN imputable a la autoridad";
  }
  return "";
}

std::string MotivoAmbar::display() const {
  switch (tipo) {
    case Tipo::SinTestigo:
      return "no hay ningún testigo independiente mirando este registro: esto NO dice que el "
             "recibo sea falso, dice que todavía no hay con qué comprobarlo";
    case Tipo::AutoAtestada:
      return "el único que dio fe de esta cabeza es quien emitió el recibo: un registro que se "
             "atestigua a sí mismo no agrega nada. Conseguí la palabra de alguien más";
    case Tipo::TestigoAtrasado:
      return "el testigo mira este registro pero llegó hasta el acto Nº " +
             std::to_string(alcance) +
             ": todavía no vio tan lejos. Volvé a probar cuando se ponga al día";
    case Tipo::TestigoPosterior:
      return "el testigo empezó a mirar este registro después de esta cabeza, con " +
             std::to_string(alcance) + (alcance == 1 ? " acto" : " actos") +
             ": no la vio, pero tampoco la pasó de largo. Esto NO dice que el recibo sea falso, "
             "dice que este testigo no tiene con qué comprobarlo";
  }
  return "";
}

std::string display(const MotivoAmbar& motivo) { return motivo.display(); }

VeredictoConstancia verificar_constancia(const Constancia& constancia, const Clave& autoridad,
                                         const Testigo& testigo) {
  const Cabeza& cabeza = constancia.cabeza;
  if (cabeza.llave != autoridad || !verificar_hash(autoridad, cabeza.canonico(), cabeza.firma))
    return Rojo{MotivoRojo::FirmaAjena};
  if (constancia.seq >= cabeza.tamano) return Rojo{MotivoRojo::FueraDeCabeza};
  // Neither the proof nor any signature covers the certificate's own position and book:
  // the position is bound by the sides of the proof's steps, which an honest proof takes
  // from the position and the head's size, and the book must be the signed head's.
  if (constancia.libro != cabeza.libro) return Rojo{MotivoRojo::NoIncluido};
  const auto lados = merkle::lados_de_prueba(constancia.seq, cabeza.tamano);
  const auto& pasos = constancia.prueba.pasos;
  if (!lados || lados->size() != pasos.size()) return Rojo{MotivoRojo::NoIncluido};
  for (size_t i = 0; i < pasos.size(); ++i)
    if ((*lados)[i] != pasos[i].derecha) return Rojo{MotivoRojo::NoIncluido};
  if (merkle::recomputar_raiz(constancia.hoja, constancia.prueba) != cabeza.raiz)
    return Rojo{MotivoRojo::NoIncluido};

  const Consulta consulta = testigo.consulta(cabeza, autoridad);
  const auto ambar = [&](MotivoAmbar::Tipo tipo, uint64_t alcance = 0) {
    return Ambar{{tipo, alcance}, constancia.seq, cabeza.momento, cabeza.tamano};
  };
  switch (consulta.hallazgo) {
    case Hallazgo::Vista:
      return Verde{constancia.seq, cabeza.momento, cabeza.tamano};
    case Hallazgo::Ausente:
      return ambar(MotivoAmbar::Tipo::SinTestigo);
    case Hallazgo::SoloEmisor:
      return ambar(MotivoAmbar::Tipo::AutoAtestada);
    case Hallazgo::Atrasado:
      return ambar(MotivoAmbar::Tipo::TestigoAtrasado, consulta.alcance);
    case Hallazgo::PasadaDeLargo:
      return Rojo{MotivoRojo::CabezaDesconocida};
    case Hallazgo::Bifurcada:
      return Rojo{MotivoRojo::Bifurcacion};
    case Hallazgo::Posterior:
      return ambar(MotivoAmbar::Tipo::TestigoPosterior, consulta.desde);
  }
  return Rojo{MotivoRojo::NoIncluido};
}

}  // namespace marlit_core::verify

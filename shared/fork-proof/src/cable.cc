#include <fork_proof/cable.h>

namespace fork_proof::cable {

namespace compact = format::compact;

namespace {

// The name of the encoding in the display of a failure.
constexpr std::string_view kCodificacion = "compacta";
constexpr std::string_view kFirmaNoEsDe64 = "firma no es de 64 bytes";

template <typename T>
Resultado<T> deserializar_registro(base::ByteView bytes) {
  auto record = compact::deserializar<T>(bytes);
  if (!record) return std::unexpected(ErrorCable::de(record.error()));
  return std::move(*record);
}

Resultado<testigo::Testigo> observar_todo(std::vector<LogMirror> logs,
                                          const std::vector<SelloEpoca>& sellos) {
  testigo::Testigo testigo;
  for (LogMirror& mirror : logs) {
    // A log that does not verify, or forks from one observed before it, is not held.
    testigo.observar_log(TRY(std::move(mirror).a_log()));
  }
  for (const SelloEpoca& sello : sellos) testigo.observar_sello(sello);
  return testigo;
}

}  // namespace

ErrorCable ErrorCable::de(compact::Error error) {
  switch (error) {
    case compact::Error::Truncated:
      return {"Hit the end of buffer, expected more data"};
    case compact::Error::BadTag:
      return {"Found an optional value whose marker was neither 0 nor 1"};
    case compact::Error::BadUtf8:
      return {"Tried to parse invalid utf-8"};
    case compact::Error::BadVarint:
      return {"Found a varint that did not terminate within its maximum length"};
    case compact::Error::UnknownVariant:
    case compact::Error::UnexpectedLength:
      break;
  }
  return {"Deserialization failed"};
}

std::string ErrorCable::display() const {
  std::string out = "(de)serializacion ";
  out += kCodificacion;
  out += ": ";
  out += texto;
  return out;
}

EntradaMirror EntradaMirror::de_entrada(const EntradaFirmada& entrada) {
  return EntradaMirror{.indice = entrada.indice,
                       .prev = entrada.prev,
                       .carga = entrada.carga,
                       .firma = base::Bytes(entrada.firma.begin(), entrada.firma.end())};
}

Resultado<EntradaFirmada> EntradaMirror::a_entrada() && {
  if (firma.size() != Signature{}.size())
    return std::unexpected(ErrorCable{std::string(kFirmaNoEsDe64)});
  EntradaFirmada entrada{.indice = indice, .prev = prev, .carga = std::move(carga), .firma = {}};
  std::copy(firma.begin(), firma.end(), entrada.firma.begin());
  return entrada;
}

LogMirror LogMirror::de(const LogFirmado& log) {
  LogMirror mirror{.autor = log.autor, .entradas = {}};
  mirror.entradas.reserve(log.entradas.size());
  for (const EntradaFirmada& entrada : log.entradas)
    mirror.entradas.push_back(EntradaMirror::de_entrada(entrada));
  return mirror;
}

Resultado<LogFirmado> LogMirror::a_log() && {
  LogFirmado log{.autor = autor, .entradas = {}};
  log.entradas.reserve(entradas.size());
  for (EntradaMirror& entrada : entradas)
    log.entradas.push_back(TRY(std::move(entrada).a_entrada()));
  return log;
}

PruebaMirror PruebaMirror::de(const ForkProof& prueba) {
  return PruebaMirror{.autor = prueba.autor,
                      .indice = prueba.indice,
                      .prev = prueba.prev,
                      .a = EntradaMirror::de_entrada(prueba.a),
                      .b = EntradaMirror::de_entrada(prueba.b)};
}

Resultado<ForkProof> PruebaMirror::a_prueba() && {
  EntradaFirmada entrada_a = TRY(std::move(a).a_entrada());
  EntradaFirmada entrada_b = TRY(std::move(b).a_entrada());
  return ForkProof{.autor = autor,
                   .indice = indice,
                   .prev = prev,
                   .a = std::move(entrada_a),
                   .b = std::move(entrada_b)};
}

base::Bytes exportar_log(const LogFirmado& log) { return compact::serializar(LogMirror::de(log)); }

Resultado<LogFirmado> importar_log(base::ByteView bytes) {
  LogMirror mirror = TRY(deserializar_registro<LogMirror>(bytes));
  return std::move(mirror).a_log();
}

base::Bytes exportar_prueba(const ForkProof& prueba) {
  return compact::serializar(PruebaMirror::de(prueba));
}

Resultado<ForkProof> importar_prueba(base::ByteView bytes) {
  PruebaMirror mirror = TRY(deserializar_registro<PruebaMirror>(bytes));
  return std::move(mirror).a_prueba();
}

base::Bytes exportar_testigo(const testigo::Testigo& testigo) {
  TestigoMirror mirror;
  mirror.logs.reserve(testigo.logs().size());
  for (const auto& [autor, log] : testigo.logs()) mirror.logs.push_back(LogMirror::de(log));
  mirror.sellos.reserve(testigo.sellos().size());
  for (const auto& [autor, sello] : testigo.sellos()) mirror.sellos.push_back(sello);
  return compact::serializar(mirror);
}

Resultado<testigo::Testigo> importar_testigo(base::ByteView bytes) {
  compact::Result<TestigoMirror> completo = compact::deserializar<TestigoMirror>(bytes);
  if (completo) return observar_todo(std::move(completo->logs), completo->sellos);

  // A witness that holds logs only is written as the bare list of its logs. That form is
  // taken only when it accounts for every byte: an export whose seal list is damaged or
  // cut short also begins with a readable list of logs, and importing it without its seals
  // would silently forget them, so that a seal rolled back later would be taken as new.
  compact::Reader solo_logs(bytes);
  compact::Result<std::vector<LogMirror>> logs = compact::leer<std::vector<LogMirror>>(solo_logs);
  if (logs && solo_logs.at_end()) return observar_todo(std::move(*logs), {});
  return std::unexpected(ErrorCable::de(completo.error()));
}

base::Bytes checkpoint_a_bytes(const testigo::Checkpoint& checkpoint) {
  return compact::serializar(checkpoint);
}

Resultado<testigo::Checkpoint> checkpoint_desde_bytes(base::ByteView bytes) {
  return deserializar_registro<testigo::Checkpoint>(bytes);
}

Peticion Peticion::publicar(const LogFirmado& log) {
  return Peticion{peticion::Publicar{.log = exportar_log(log)}};
}

base::Bytes Peticion::a_bytes() const { return compact::serializar(*this); }

Resultado<Peticion> Peticion::desde_bytes(base::ByteView bytes) {
  return deserializar_registro<Peticion>(bytes);
}

base::Bytes Respuesta::a_bytes() const { return compact::serializar(*this); }

Resultado<Respuesta> Respuesta::desde_bytes(base::ByteView bytes) {
  return deserializar_registro<Respuesta>(bytes);
}

Respuesta Servidor::atender(const Peticion& peticion) {
  return std::visit(
      [&](const auto& v) -> Respuesta {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, peticion::Publicar>) {
          Resultado<LogFirmado> log = importar_log(v.log);
          if (!log)
            return Respuesta{respuesta::Error{.texto = "log ilegible: " + log.error().display()}};
          testigo::Veredicto veredicto = testigo_.observar_log(*log);
          VeredictoWire wire = std::visit(
              [&](auto& observado) -> VeredictoWire {
                using V = std::decay_t<decltype(observado)>;
                if constexpr (std::is_same_v<V, testigo::veredicto::Fork>) {
                  pruebas_.insert_or_assign(log->autor, std::move(observado.prueba));
                  return veredicto_wire::Fork{};
                } else if constexpr (std::is_same_v<V, testigo::veredicto::Invalido>) {
                  return veredicto_wire::Invalido{};
                } else {
                  return observado;  // the alternatives the wire carries whole
                }
              },
              veredicto);
          return Respuesta{respuesta::Veredicto{.veredicto = wire}};
        } else if constexpr (std::is_same_v<T, peticion::PedirCheckpoint>) {
          return Respuesta{respuesta::Checkpoint{.checkpoint = testigo_.checkpoint(v.autor)}};
        } else if constexpr (std::is_same_v<T, peticion::PedirPrueba>) {
          auto found = pruebas_.find(v.autor);
          if (found == pruebas_.end()) return Respuesta{respuesta::Prueba{}};
          return Respuesta{respuesta::Prueba{.prueba = exportar_prueba(found->second)}};
        } else if constexpr (std::is_same_v<T, peticion::PublicarSello>) {
          return Respuesta{
              respuesta::VeredictoSello{.veredicto = testigo_.observar_sello(v.sello)}};
        } else {
          const SelloEpoca* sello = testigo_.sello(v.autor);
          return Respuesta{respuesta::Sello{.sello = sello ? std::optional(*sello) : std::nullopt}};
        }
      },
      peticion.valor);
}

}  // namespace fork_proof::cable

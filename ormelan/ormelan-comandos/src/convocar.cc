// `ormelan convocar`: the call with its place, start, quorum and agenda, each item voted
// openly, in secret or only informing, its proposals in the content store; sealed by the
// convening member, it becomes the current assembly.
#include <base/fecha.h>
#include <base/texto.h>
#include <fmt/format.h>
#include <format/compact.h>
#include <ormelan_app/modelo.h>
#include <ormelan_core/asamblea.h>
#include <ormelan_core/convocatoria.h>
#include <ormelan_store/almacen.h>

#include <algorithm>
#include <charconv>
#include <map>

#include "ordenes.h"

namespace ormelan_comandos::ordenes {

namespace {

namespace fs = std::filesystem;
using internos::Comunidad;
using internos::Falla;
using internos::mostrar;
using internos::rechazo;
using internos::uso;

// "+10d", "+36h", "+90m": that long from now; or "AAAA-MM-DD HH:MM" (also with "T") in UTC.
std::expected<uint64_t, Falla> inicio(std::string_view texto, uint64_t ahora) {
  const auto mal = [&] {
    return uso(
        fmt::format("«--inicia» espera «+10d», «+3h», «+30m» o «AAAA-MM-DD HH:MM» (UTC), no «{}»",
                    mostrar(texto)));
  };
  if (texto.starts_with('+')) {
    if (texto.size() < 3) return mal();
    const char unidad = texto.back();
    const uint64_t por = unidad == 'd' ? 86400 : unidad == 'h' ? 3600 : unidad == 'm' ? 60 : 0;
    uint64_t cuanto = 0;
    const char* fin = texto.data() + texto.size() - 1;
    const auto [ptr, error] = std::from_chars(texto.data() + 1, fin, cuanto);
    if (por == 0 || error != std::errc() || ptr != fin || cuanto > (UINT64_MAX - ahora) / por)
      return mal();
    return ahora + cuanto * por;
  }
  // AAAA-MM-DD HH:MM
  if (texto.size() != 16 || texto[4] != '-' || texto[7] != '-' ||
      (texto[10] != ' ' && texto[10] != 'T') || texto[13] != ':')
    return mal();
  const auto parte = [&](size_t desde, size_t largo) -> std::optional<unsigned> {
    unsigned valor = 0;
    const char* fin = texto.data() + desde + largo;
    const auto [ptr, error] = std::from_chars(texto.data() + desde, fin, valor);
    if (error != std::errc() || ptr != fin) return std::nullopt;
    return valor;
  };
  const auto anio = parte(0, 4), mes = parte(5, 2), dia = parte(8, 2), hora = parte(11, 2),
             minuto = parte(14, 2);
  if (!anio || !mes || !dia || !hora || !minuto || *mes < 1 || *mes > 12 || *dia < 1 ||
      *hora > 23 || *minuto > 59 || *anio < 1970)
    return mal();
  const int64_t dias = base::fecha::dias_desde_civil(*anio, *mes, *dia);
  if (base::fecha::civil_desde_dias(dias).dia != *dia) return mal();  // 31 de abril
  return static_cast<uint64_t>(dias) * 86400 + *hora * 3600 + *minuto * 60;
}

// "clave:texto", split at the first colon.
std::expected<std::pair<std::string, std::string>, Falla> par(std::string_view opcion,
                                                              std::string_view texto,
                                                              std::string_view segundo) {
  const size_t dos_puntos = texto.find(':');
  if (dos_puntos == 0 || dos_puntos == texto.npos || dos_puntos + 1 == texto.size())
    return uso(fmt::format("«--{}» espera «clave:{}», como «1:{}», no «{}»", opcion, segundo,
                           segundo, mostrar(texto)));
  return std::pair{std::string(texto.substr(0, dos_puntos)),
                   std::string(texto.substr(dos_puntos + 1))};
}

struct Punto {
  std::string clave, titulo;
  std::optional<std::string> propuesta;
  bool secreto = false, informa = false;
};

std::expected<std::vector<Punto>, Falla> orden_del_dia(const Leidos& leidos) {
  std::vector<Punto> puntos;
  if (leidos.todos("punto").empty()) return uso("falta al menos un «--punto \"1:título\"»");
  for (const std::string& texto : leidos.todos("punto")) {
    auto [clave, titulo] = TRY(par("punto", texto, "título"));
    for (const Punto& p : puntos)
      if (p.clave == clave)
        return rechazo(
            fmt::format("el punto «{}» está dos veces en el orden del día", mostrar(clave)));
    puntos.push_back({std::move(clave), std::move(titulo)});
  }
  const auto buscar = [&](std::string_view opcion,
                          const std::string& clave) -> std::expected<Punto*, Falla> {
    const auto it = std::find_if(puntos.begin(), puntos.end(),
                                 [&](const Punto& p) { return p.clave == clave; });
    if (it == puntos.end())
      return rechazo(fmt::format("«--{} {}»: no hay «--punto» con la clave «{}»", opcion,
                                 mostrar(clave), mostrar(clave)));
    return &*it;
  };
  for (const std::string& texto : leidos.todos("propuesta")) {
    auto [clave, propuesta] = TRY(par("propuesta", texto, "texto"));
    Punto* p = TRY(buscar("propuesta", clave));
    if (p->propuesta)
      return rechazo(fmt::format("el punto «{}» tiene dos propuestas", mostrar(clave)));
    p->propuesta = std::move(propuesta);
  }
  for (const std::string& clave : leidos.todos("secreto"))
    TRY(buscar("secreto", clave))->secreto = true;
  for (const std::string& clave : leidos.todos("informa"))
    TRY(buscar("informa", clave))->informa = true;
  for (const Punto& p : puntos) {
    if (p.informa && (p.propuesta || p.secreto))
      return rechazo(fmt::format(
          "el punto «{}» solo informa: no lleva «--propuesta» ni «--secreto»", mostrar(p.clave)));
    if (p.secreto && !p.propuesta)
      return rechazo(fmt::format(
          "el punto «{}» se vota en secreto, pero no tiene «--propuesta {}:…» que votar",
          mostrar(p.clave), mostrar(p.clave)));
    if (!base::texto::es_utf8(p.clave) || !base::texto::es_utf8(p.titulo) ||
        (p.propuesta && !base::texto::es_utf8(*p.propuesta)))
      return rechazo(fmt::format("el punto «{}» no es texto UTF-8", mostrar(p.clave)));
  }
  return puntos;
}

// Whether the assembly in course may be replaced: it has minutes, or there is none.
Hecho reemplazable(const ormelan_store::Almacen& almacen, const Comunidad& comunidad,
                   bool reemplazar) {
  if (reemplazar || !internos::existe(almacen.dir() / "actual")) return {};
  const auto id = almacen.actual();
  if (!id)
    return rechazo(
        fmt::format("no puedo leer la asamblea en curso ({}): para convocar igual, «--reemplazar»",
                    mostrar(id.error())));
  if (internos::existe(almacen.dir() / ormelan_store::kActas / ormelan_store::hex(*id))) return {};
  const auto asamblea = almacen.asamblea(*id);
  const std::string corto = ormelan_store::hex(*id).substr(0, 12);
  if (!asamblea)
    return rechazo(
        fmt::format("la asamblea en curso {} no se lee ({}): para convocar igual, «--reemplazar»",
                    corto, mostrar(asamblea.error())));
  const auto& llamada = asamblea->convocatoria.convocatoria;
  std::string convocante = ormelan_store::hex(llamada.convocante.bytes()).substr(0, 12);
  for (const kelmo_core::Identity& i : comunidad.padron)
    if (i.id() == llamada.convocante) convocante = i.name;
  return rechazo(fmt::format(
      "la asamblea en curso {} (convocada por {} para el {}) todavía no tiene acta: para "
      "reemplazarla, «--reemplazar»",
      corto, mostrar(convocante), ormelan_app::modelo::fecha(llamada.inicia)));
}

}  // namespace

Hecho convocar(const Leidos& leidos, Contexto& contexto) {
  if (!leidos.posicionales.empty())
    return uso(fmt::format("«{}» sobra", mostrar(leidos.posicionales.front())));
  const std::string como = TRY(internos::requerida(leidos, "como"));
  const uint64_t ahora = contexto.ahora();
  const uint64_t inicia = TRY(inicio(TRY(internos::requerida(leidos, "inicia")), ahora));
  const uint64_t quorum =
      TRY(internos::numero("quorum", TRY(internos::requerida(leidos, "quorum"))));
  const std::vector<Punto> puntos = TRY(orden_del_dia(leidos));
  const std::string lugar = leidos.uno("lugar") ? *leidos.uno("lugar") : "";
  if (!base::texto::es_utf8(lugar)) return rechazo("el lugar no es texto UTF-8");

  const ormelan_store::Almacen almacen(internos::carpeta_de(contexto));
  const Comunidad comunidad = TRY(internos::comunidad_de(almacen));
  const kelmo_ayllu::Constitucion& constitucion = comunidad.acta.constitucion;
  const kelmo_core::Keypair convocante =
      TRY(internos::llave_de_miembro(almacen, constitucion, comunidad.padron, como));
  if (inicia < ahora)
    return rechazo(fmt::format("la asamblea empezaría el {}, antes de convocarse",
                               ormelan_app::modelo::fecha(inicia)));
  const uint64_t miembros = constitucion.miembros.size();
  if (quorum == 0 || quorum > miembros)
    return rechazo(fmt::format("quórum {}: el ayllu tiene {} miembros, el quórum va de 1 a {}",
                               quorum, miembros, miembros));

  // Hashes of the proposals; their bytes go to the content store under the lock.
  ormelan_core::Convocatoria llamada{
      .ayllu = constitucion.comunidad,
      .constitucion = constitucion.sello(),
      .convocante = convocante.identity_id(),
      .lugar = lugar,
      .convocada = ahora,
      .inicia = inicia,
      .orden = {},
      .quorum = quorum,
  };
  for (const Punto& p : puntos) {
    std::optional<format::cable::Hash> propuesta;
    if (p.propuesta) propuesta = format::cable::hash(base::as_bytes(*p.propuesta));
    llamada.orden.push_back({p.clave, p.titulo, propuesta, !p.informa});
  }
  if (auto valida = llamada.validar(miembros); !valida) return rechazo(valida.error().display());
  ormelan_core::Asamblea asamblea{
      .convocatoria = ormelan_core::ActaConvocatoria::sellar(std::move(llamada), convocante),
      .presencias = {},
      .deliberaciones = {},
  };
  if (auto valida = asamblea.convocatoria.verificar(constitucion, comunidad.padron, {}); !valida)
    return rechazo(valida.error().display());
  for (const ormelan_core::PuntoOrden& p : asamblea.convocatoria.convocatoria.orden) {
    if (!p.propuesta) continue;
    const bool secreto = std::find_if(puntos.begin(), puntos.end(), [&](const Punto& q) {
                           return q.clave == p.clave;
                         })->secreto;
    ormelan_core::Votacion votacion{ormelan_core::voto::Abierta{}};
    if (secreto) votacion.urna = ormelan_core::voto::Secreta{};
    asamblea.deliberaciones.push_back(
        {p.clave, *p.propuesta, convocante.identity_id(), std::move(votacion)});
  }
  if (!asamblea.serializar()) return rechazo("la convocatoria no se puede escribir");
  const ormelan_store::Id id = asamblea.id();

  auto cerrojo = almacen.bloquear();
  if (!cerrojo) return rechazo(fmt::format("{}: {}", mostrar(almacen.dir()), cerrojo.error()));
  TRY(reemplazable(almacen, comunidad, leidos.esta("reemplazar")));
  const auto falla = [&](const std::string& texto) {
    return rechazo(fmt::format("no pude escribir la convocatoria en {}: {}", mostrar(almacen.dir()),
                               mostrar(texto)));
  };
  // The assembly and its proposals first, the pointer last: a kill before it leaves the
  // folder as it was, with a few files nothing points to.
  for (const Punto& p : puntos)
    if (p.propuesta)
      if (auto hecho = almacen.cas_guardar(base::as_bytes(*p.propuesta)); !hecho)
        return falla(hecho.error());
  if (auto hecho = almacen.guardar_asamblea(asamblea); !hecho) return falla(hecho.error());
  if (auto hecho = almacen.fijar_actual(id); !hecho) return falla(hecho.error());

  const auto& orden = asamblea.convocatoria.convocatoria.orden;
  const size_t se_votan = static_cast<size_t>(
      std::count_if(orden.begin(), orden.end(), [](const auto& p) { return p.decide; }));
  contexto.salida << fmt::format(
      "convocada la asamblea {} para el {}{}: {} puntos ({} se votan), quórum {}; convoca {}\n",
      ormelan_store::hex(id).substr(0, 12), ormelan_app::modelo::fecha(inicia),
      lugar.empty() ? "" : ", en " + lugar, orden.size(), se_votan, quorum, como);
  return {};
}

}  // namespace ormelan_comandos::ordenes

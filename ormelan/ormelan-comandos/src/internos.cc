#include "internos.h"

#include <base/fecha.h>
#include <base/nombre.h>
#include <base/texto.h>
#include <fmt/format.h>
#include <ormelan_core/padron.h>
#include <ormelan_modelo/avisos.h>
#include <ormelan_modelo/modelo.h>

#include <algorithm>
#include <charconv>

namespace ormelan_comandos::internos {

namespace {

const std::vector<std::string> kNinguno;

}  // namespace

std::unexpected<Falla> rechazo_de_archivo(const fs::path& carpeta,
                                          const ormelan_app::modelo::Aviso& aviso) {
  return rechazo(fmt::format("en {}: {}", mostrar(carpeta), mostrar(aviso.entero())));
}

std::string archivo_y_causa(const ormelan_store::ErrorArchivo& error) {
  return mostrar(fmt::format("{}: {}", error.archivo, ormelan_app::modelo::avisos::causa(error)));
}

std::unexpected<Falla> no_escrito(const ormelan_store::ErrorEscritura& error) {
  if (error.tropiezo == ormelan_store::Tropiezo::NoSerializa)
    return rechazo(fmt::format("no pude escribir {}: {}", mostrar(error.ruta), mostrar(error)));
  return rechazo(mostrar(error));
}

// The pointer leads into `valores`: it holds only while this `Leidos` lives and keeps that entry.
// A repeated option gives its first value, and an option without a value gives a pointer to an
// empty string, not null.
const std::string* Leidos::uno(std::string_view nombre) const {
  const auto it = valores.find(nombre);
  if (it == valores.end() || it->second.empty()) return nullptr;
  return &it->second.front();
}

const std::vector<std::string>& Leidos::todos(std::string_view nombre) const {
  const auto it = valores.find(nombre);
  return it == valores.end() ? kNinguno : it->second;
}

// Reads from left to right and stops at the first argument it refuses, so the caller gets either a
// whole `Leidos` or one failure.
std::expected<Leidos, Falla> leer(std::span<const std::string> argumentos,
                                  std::span<const Opcion> opciones) {
  Leidos leidos;
  bool solo_posicionales = false;
  for (size_t i = 0; i < argumentos.size(); ++i) {
    const std::string& arg = argumentos[i];
    // The flag is tested first, so after "--" even "--help" or a second "--" is positional. An
    // empty argument has no dash and is positional too.
    if (solo_posicionales || arg == "-" || !arg.starts_with('-')) {
      leidos.posicionales.push_back(arg);
      continue;
    }
    if (arg == "--") {
      solo_posicionales = true;
      continue;
    }
    // Reading goes on after a request for help, so an unknown option further along is still
    // refused.
    if (arg == "--help" || arg == "-h") {
      leidos.ayuda = true;
      continue;
    }
    if (!arg.starts_with("--")) return uso(fmt::format("no conozco la opción {}", dato(arg)));
    const std::string_view cuerpo = std::string_view(arg).substr(2);
    const size_t igual = cuerpo.find('=');
    // Without "=", `igual` is `npos` and the whole body is the name. Only the first "=" splits:
    // "--lugar=a=b" gives the name "lugar" and the value "a=b".
    const std::string_view nombre = cuerpo.substr(0, igual);
    const auto opcion = std::find_if(opciones.begin(), opciones.end(),
                                     [&](const Opcion& o) { return o.nombre == nombre; });
    if (opcion == opciones.end())
      return uso(fmt::format("no conozco la opción {}", dato(fmt::format("--{}", nombre))));
    // This creates the entry when it is new. Each accepted occurrence adds one string below, so a
    // list that already holds something means the option was given before.
    std::vector<std::string>& valores = leidos.valores[std::string(nombre)];
    if (!valores.empty() && !opcion->repetible)
      return uso(fmt::format("«--{}» va una sola vez", nombre));
    if (!opcion->con_valor) {
      if (igual != std::string_view::npos) return uso(fmt::format("«--{}» no lleva valor", nombre));
      // The empty string stands for the occurrence itself: it makes a second one show up in the
      // repetition check.
      valores.emplace_back();
      continue;
    }
    if (igual != std::string_view::npos) {
      valores.emplace_back(cuerpo.substr(igual + 1));
    } else if (i + 1 < argumentos.size()) {
      // The next argument is taken whatever it begins with, so "--umbral --help" gives "--help" as
      // the value and asks for no help.
      valores.push_back(argumentos[++i]);
    } else {
      return uso(fmt::format("a «--{}» le falta su valor", nombre));
    }
  }
  return leidos;
}

// Only absence is refused here: "--operador=" passes as an empty string, which the caller's own
// check has to catch, as `alias_dado` does.
std::expected<std::string, Falla> requerida(const Leidos& leidos, std::string_view nombre) {
  const std::string* valor = leidos.uno(nombre);
  if (!valor) return uso(fmt::format("falta «--{}»", nombre));
  return *valor;
}

// `from_chars` accepts no leading space or "+", and no "-" for an unsigned type. Comparing `ptr`
// with the end refuses "12x", and a value past 64 bits, such as 18446744073709551616, comes back
// as an error. "007" reads as 7.
std::expected<uint64_t, Falla> numero(std::string_view opcion, std::string_view texto) {
  uint64_t valor = 0;
  const char* fin = texto.data() + texto.size();
  const auto [ptr, error] = std::from_chars(texto.data(), fin, valor);
  if (texto.empty() || error != std::errc() || ptr != fin)
    return uso(fmt::format("«--{}» espera un número entero, no {}", opcion, dato(texto)));
  return valor;
}

std::string mostrar(std::string_view texto) { return base::texto::a_la_vista(texto); }

std::string dato(std::string_view texto) { return base::texto::entre_comillas(texto); }

Hecho alias_dado(std::string_view alias) {
  if (alias.empty()) return rechazo("un alias vacío no nombra a nadie");
  // The size counts bytes, not letters: 21 "ñ" take 42 bytes and are refused.
  if (alias.size() > kAliasMaximo)
    return rechazo(fmt::format("el alias {} es demasiado largo: un alias va hasta {} bytes",
                               dato(alias), kAliasMaximo));
  if (!base::texto::es_utf8(alias))
    return rechazo(fmt::format("el alias {} no es texto UTF-8", dato(alias)));
  if (!base::texto::es_visible(alias))
    return rechazo(
        fmt::format("el alias {} lleva caracteres de control o de formato", dato(alias)));
  if (!base::nombre::es_nombre_del_almacen(alias))
    return rechazo(
        fmt::format("el alias {} no sirve de nombre de archivo (sin «/», «\\», «:», ni «.» o «..»)",
                    dato(alias)));
  return {};
}

// Unlike `alias_dado`, this has no check of its own for empty text; `que` opens each message to
// name the field.
Hecho linea_dada(std::string_view que, std::string_view texto, size_t maximo) {
  if (texto.size() > maximo)
    return rechazo(
        fmt::format("{} {} es demasiado largo: va hasta {} bytes", que, dato(texto), maximo));
  if (!base::texto::es_utf8(texto))
    return rechazo(fmt::format("{} {} no es texto UTF-8", que, dato(texto)));
  if (!base::texto::es_visible(texto))
    return rechazo(fmt::format("{} {} lleva caracteres de control o de formato (va en una línea)",
                               que, dato(texto)));
  return {};
}

fs::path carpeta_de(const Contexto& contexto) {
  return contexto.carpeta ? *contexto.carpeta : ormelan_store::dir_por_defecto();
}

std::expected<kelmo_core::Keypair, Falla> llave_de_miembro(
    const ormelan_store::Almacen& almacen, const kelmo_ayllu::Constitucion& constitucion,
    std::span<const kelmo_core::Identity> padron, std::string_view alias) {
  // The alias is checked before the store is asked for its seed, because it becomes part of a file
  // name.
  TRY(alias_dado(alias));
  auto par = almacen.keypair(alias);
  // A seed that is not there names no member here; one that is there and cannot be used is
  // told as the window tells it.
  if (!par && par.error().falta != ormelan_store::Falta::Ausente)
    return rechazo(mostrar(ormelan_app::modelo::avisos::semilla(alias, par.error()).entero()));
  // Only an absent seed gets this far, and it keeps the store's own message.
  if (!par) return rechazo(mostrar(par.error()));
  const auto suya = ormelan_core::llave_de_miembro(par->identity_id(), alias, padron, constitucion,
                                                   ormelan_core::Alias::DelPadron);
  if (suya) return *std::move(par);
  // A seed that acts for nobody is told as the window tells it.
  return rechazo(mostrar(ormelan_app::modelo::avisos::semilla_ajena(alias, suya.error()).entero()));
}

// The order matters: the roll is read against the constitution, and the seals are checked with
// both.
std::expected<Comunidad, Falla> comunidad_de(const fs::path& carpeta,
                                             const ormelan_store::Almacen& almacen) {
  namespace avisos = ormelan_app::modelo::avisos;
  auto acta = almacen.constitucion();
  if (!acta) {
    // A community to constitute only where nothing of one stands: beside its roll, its book
    // or its assemblies the constitution was lost, and only a copy brings it back.
    if (acta.error().falta == ormelan_store::Falta::Ausente && !almacen.hay_rastro_de_ayllu())
      return rechazo(fmt::format(
          "todavía no hay ayllu en {}: se constituye con «ormelan constituir --umbral M "
          "<alias...>»",
          mostrar(carpeta)));
    return rechazo_de_archivo(carpeta, avisos::constitucion(acta.error()));
  }
  // The roll may hold the constitution's members alone: one altered is refused before anyone
  // signs or counts by it.
  auto padron = almacen.padron(acta->constitucion);
  if (!padron) return rechazo_de_archivo(carpeta, avisos::padron(padron.error()));
  // A constitution whose seals do not hold says nothing about who the members are: nothing
  // is signed or written over it.
  if (auto sellada = ormelan_core::constitucion_sellada(*acta, *padron); !sellada)
    return rechazo(fmt::format(
        "la constitución {} no se verifica: {}. No se trabaja sobre ella: recupera ese archivo "
        "de una copia",
        mostrar(almacen.donde_constitucion()), sellada.error()));
  return Comunidad{*std::move(acta), *std::move(padron)};
}

std::string enumeracion(std::span<const std::string> nombres) {
  std::vector<std::string> mostrados;
  mostrados.reserve(nombres.size());
  for (const std::string& nombre : nombres) mostrados.push_back(mostrar(nombre));
  return ormelan_app::modelo::enumeracion(mostrados);
}

std::string corto(const ormelan_store::Id& id) { return ormelan_store::hex(id).substr(0, 12); }

std::string contado(uint64_t n, std::string_view uno, std::string_view varios) {
  return ormelan_app::modelo::contado(n, uno, varios);
}

std::optional<std::string> sin_quorum(const ormelan_core::Asamblea& asamblea,
                                      std::span<const kelmo_core::IdentityId> miembros) {
  // Reaching the quorum exactly is enough: 2 present with a quorum of 2 gives no reason, 1 present
  // gives the text.
  const uint64_t presentes = asamblea.asistentes(miembros).size();
  const uint64_t quorum = asamblea.convocatoria.convocatoria.quorum;
  if (presentes >= quorum) return std::nullopt;
  return fmt::format("sin quórum no se puede cerrar ({} de {} presentes, quórum {})", presentes,
                     miembros.size(), quorum);
}

// No time zone is applied. With 63485 seconds into the day, 63485 / 3600 is 17, the remaining 2285
// / 60 is 38 and 5 are left: "173805". The zero padding makes names sort by time.
std::string sello_de_tiempo(uint64_t segundos) {
  const base::fecha::Civil c =
      base::fecha::civil_desde_dias(static_cast<int64_t>(segundos / 86400));
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", c.anio, c.mes, c.dia,
                     segundos % 86400 / 3600, segundos % 3600 / 60, segundos % 60);
}

}  // namespace ormelan_comandos::internos

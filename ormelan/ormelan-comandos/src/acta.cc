// `ormelan acta firmar` and `ormelan acta asentar`: a member signs the minutes of an assembly,
// or enters them into the book, by the window's own actions: those of the assembly in
// course, or of one a later call set aside, named by its number.
#include <base/texto.h>
#include <fmt/format.h>
#include <ormelan_libro/libro.h>
#include <ormelan_libro/verificacion.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/avisos.h>
#include <ormelan_modelo/rastro.h>
#include <ormelan_modelo/testigo.h>
#include <ormelan_store/almacen.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "ordenes.h"

namespace ormelan_comandos::ordenes {

namespace {

namespace fs = std::filesystem;
using internos::corto;
using internos::dato;
using internos::Falla;
using internos::mostrar;
using internos::rechazo;
using internos::uso;

// The assembly named by `--asamblea`: the start of its number as the commands and the window
// show it (12 hexadecimal digits) or all of it, among the assemblies and minutes of the
// folder; without it, the assembly in course.
std::expected<ormelan_store::Id, Falla> asamblea_de(const Leidos& leidos, const fs::path& carpeta,
                                                    const ormelan_store::Almacen& almacen) {
  const std::string* dada = leidos.uno("asamblea");
  if (!dada) {
    auto id = almacen.actual();
    if (!id && id.error().falta != ormelan_store::Falta::Ausente)
      return internos::rechazo_de_archivo(carpeta,
                                          ormelan_app::modelo::avisos::puntero(id.error()));
    if (!id) return rechazo(mostrar(id.error()));
    return *id;
  }
  std::string prefijo = *dada;
  std::transform(prefijo.begin(), prefijo.end(), prefijo.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (prefijo.size() < 4 || prefijo.size() > 64 ||
      !std::all_of(prefijo.begin(), prefijo.end(),
                   [](unsigned char c) { return std::isxdigit(c); }))
    return uso(fmt::format(
        "«--asamblea» espera el número de una asamblea, las cifras que muestra «ormelan "
        "convocar», no {}",
        dato(*dada)));
  std::set<ormelan_store::Id> ids;
  for (const auto& lista : {almacen.asambleas(), almacen.actas()})
    for (const ormelan_store::Id& id : lista)
      if (ormelan_store::hex(id).starts_with(prefijo)) ids.insert(id);
  if (ids.empty())
    return rechazo(fmt::format("no hay ninguna asamblea {} en {}", dato(*dada), mostrar(carpeta)));
  if (ids.size() > 1)
    return rechazo(
        fmt::format("{} es el comienzo de más de una asamblea: da más cifras", dato(*dada)));
  return *ids.begin();
}

// What both commands read first: the community with its seals checked, the member's key, the
// assembly and its minutes.
struct Minutas {
  fs::path carpeta;
  ormelan_store::Almacen almacen;
  internos::Comunidad comunidad;
  std::string alias;
  kelmo_core::Keypair par;
  ormelan_store::Id id;
  ormelan_core::ActaAsamblea acta;
};

std::expected<Minutas, Falla> minutas(const Leidos& leidos, Contexto& contexto) {
  if (!leidos.posicionales.empty())
    return uso(fmt::format("{} sobra", dato(leidos.posicionales.front())));
  const std::string alias = TRY(internos::requerida(leidos, "como"));
  TRY(internos::alias_dado(alias));
  const fs::path carpeta = internos::carpeta_de(contexto);
  const ormelan_store::Almacen almacen(carpeta);
  internos::Comunidad comunidad = TRY(internos::comunidad_de(carpeta, almacen));
  kelmo_core::Keypair par = TRY(
      internos::llave_de_miembro(almacen, comunidad.acta.constitucion, comunidad.padron, alias));
  const ormelan_store::Id id = TRY(asamblea_de(leidos, carpeta, almacen));
  const auto con_acta = almacen.hay_acta(id);
  if (!con_acta) return rechazo(mostrar(con_acta.error()));
  if (!*con_acta) {
    // Only the assembly in course is closed, in the window, and only once it reached its
    // quorum; one a later call set aside before it was closed gives no minutes.
    if (const auto actual = almacen.actual(); actual && *actual == id) {
      if (const auto asamblea = almacen.asamblea(id))
        if (const auto sin_quorum =
                internos::sin_quorum(*asamblea, comunidad.acta.constitucion.miembros))
          return rechazo(fmt::format(
              "la asamblea {} todavía no tiene acta, y {}: para convocar otra, «ormelan convocar "
              "--reemplazar» (apartada así, ya no da acta)",
              corto(id), *sin_quorum));
      return rechazo(fmt::format(
          "la asamblea {} todavía no tiene acta: se cierra en la ventana, en La asamblea",
          corto(id)));
    }
    return rechazo(fmt::format(
        "la asamblea {} no tiene acta, y ya no la da: se apartó sin cerrarse cuando se convocó "
        "otra",
        corto(id)));
  }
  auto acta = almacen.acta(id);
  if (!acta)
    return internos::rechazo_de_archivo(carpeta, ormelan_app::modelo::avisos::acta(acta.error()));
  return Minutas{carpeta,        almacen, std::move(comunidad), alias,
                 std::move(par), id,      *std::move(acta)};
}

// "1 firma (el umbral pide 2)": the members' valid signatures on the minutes.
std::string firmas_de(const Minutas& m) {
  const kelmo_ayllu::Constitucion& constitucion = m.comunidad.acta.constitucion;
  return fmt::format(
      "{} (el umbral pide {})",
      internos::contado(m.acta.firmantes_validos(constitucion.miembros), "firma", "firmas"),
      constitucion.umbral);
}

}  // namespace

Hecho acta_firmar(const Leidos& leidos, Contexto& contexto) {
  const Minutas m = TRY(minutas(leidos, contexto));
  // Minutes in the book, and a second signature by the member, are refused by the action
  // itself, under the folder's lock, in the words the window uses: of several started at once,
  // one signs, and a race with the entry into the book is told one way.
  if (auto hecho = ormelan_app::modelo::firmar(m.almacen, m.alias, m.id); !hecho)
    return rechazo(mostrar(hecho.error().display()));
  Minutas despues = m;
  if (auto acta = m.almacen.acta(m.id)) despues.acta = *std::move(acta);
  const kelmo_ayllu::Constitucion& constitucion = m.comunidad.acta.constitucion;
  const bool basta = despues.acta.firmantes_validos(constitucion.miembros) >= constitucion.umbral;
  contexto.salida << fmt::format(
      "firmada por {} el acta de la asamblea {}: lleva {}{}\n", m.alias, corto(m.id),
      firmas_de(despues),
      basta ? fmt::format("; ya se asienta con «ormelan acta asentar --asamblea {} --como "
                          "<alias>»",
                          corto(m.id))
            : "");
  return {};
}

Hecho acta_asentar(const Leidos& leidos, Contexto& contexto) {
  const Minutas m = TRY(minutas(leidos, contexto));
  const kelmo_ayllu::Constitucion& constitucion = m.comunidad.acta.constitucion;
  if (m.acta.firmantes_validos(constitucion.miembros) < constitucion.umbral)
    return rechazo(fmt::format(
        "el acta de la asamblea {} lleva {}: antes se firma con «ormelan acta firmar --asamblea "
        "{} --como <alias>»",
        corto(m.id), firmas_de(m), corto(m.id)));
  if (!m.almacen.hay_libro()) {
    // A book the folder shows it had is lost, not one to open.
    const auto incompleto =
        ormelan_app::modelo::libro_incompleto(m.almacen, ormelan_app::modelo::rastro_de(m.almacen));
    if (incompleto && incompleto->perdido)
      return internos::rechazo_de_archivo(m.carpeta, {incompleto->aviso, ""});
  }
  if (!m.almacen.hay_libro())
    return rechazo(fmt::format(
        "{} no tiene libro abierto: se abre con «ormelan libro abrir --operador <alias> --firman "
        "<a,b>»",
        mostrar(m.carpeta)));
  const auto libro = m.almacen.libro();
  if (!libro)
    return internos::rechazo_de_archivo(
        m.carpeta,
        ormelan_app::modelo::avisos::libro(
            libro.error(), ormelan_libro::alcance_de(ormelan_app::modelo::cabezas(m.almacen))));
  // The witness heads are only replaced over what was read whole: one that cannot be read is
  // told with its way on before anything is signed.
  if (const auto testigos = ormelan_app::modelo::leer_testigo(m.almacen); !testigos)
    return internos::rechazo_de_archivo(m.carpeta,
                                        ormelan_app::modelo::avisos::testigo(testigos.error()));
  // Minutes the book holds already are refused by the action, under the lock, and so is an
  // entry dated before the book's latest head by this computer's clock.
  if (auto hecho = ormelan_app::modelo::asentar(m.almacen, m.alias, m.id, {}, contexto.ahora,
                                                contexto.tras_paso);
      !hecho)
    return rechazo(mostrar(hecho.error().display()));
  contexto.salida << fmt::format(
      "asentada por {} en el libro el acta de la asamblea {}; su constancia se comprueba con "
      "«ormelan verificar»\n",
      m.alias, corto(m.id));
  return {};
}

}  // namespace ormelan_comandos::ordenes

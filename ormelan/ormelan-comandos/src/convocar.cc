// `ormelan convocar`: the call with its place, start, quorum and agenda, each item voted
// openly, in secret or only informing, its proposals in the content store; sealed by the
// convening member, it becomes the current assembly. The assembly it replaces, and its
// minutes, stay on disk.
#include <archivo/archivo.h>
#include <base/fecha.h>
#include <base/texto.h>
#include <crypto/verifier.h>
#include <fmt/format.h>
#include <format/compact.h>
#include <ormelan_core/asamblea.h>
#include <ormelan_core/convocatoria.h>
#include <ormelan_libro/libro.h>
#include <ormelan_libro/verificacion.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/avisos.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_modelo/rastro.h>
#include <ormelan_modelo/testigo.h>
#include <ormelan_store/almacen.h>

#include <algorithm>
#include <charconv>
#include <map>

#include "ordenes.h"

namespace ormelan_comandos::ordenes {

namespace {

namespace fs = std::filesystem;
using internos::Comunidad;
using internos::corto;
using internos::dato;
using internos::Falla;
using internos::mostrar;
using internos::rechazo;
using internos::uso;
using ormelan_store::Entrada;

// The most bytes of a place and of an item's title, one line each, and of a proposal.
constexpr size_t kLineaMaxima = 200;
constexpr size_t kPropuestaMaxima = 64 << 10;

// When the assembly meets: a moment, or a span after the call ("+10d"), which moves with the
// call's time.
struct Inicio {
  uint64_t cuando = 0;
  std::optional<uint64_t> tras_la_llamada;

  uint64_t para(uint64_t convocada) const {
    return tras_la_llamada ? convocada + *tras_la_llamada : cuando;
  }
};

// "+10d", "+36h", "+90m": that long from now; or "AAAA-MM-DD HH:MM" (also with "T") in UTC.
std::expected<Inicio, Falla> inicio(std::string_view texto, uint64_t ahora) {
  const auto mal = [&] {
    return uso(fmt::format(
        "«--inicia» espera «+10d», «+3h», «+30m» o «AAAA-MM-DD HH:MM» (UTC), no {}", dato(texto)));
  };
  if (texto.starts_with('+')) {
    if (texto.size() < 3) return mal();
    const char unidad = texto.back();
    const uint64_t por = unidad == 'd' ? 86400 : unidad == 'h' ? 3600 : unidad == 'm' ? 60 : 0;
    uint64_t cuanto = 0;
    const char* fin = texto.data() + texto.size() - 1;
    const auto [ptr, error] = std::from_chars(texto.data() + 1, fin, cuanto);
    // Room is left for the call's time to move on a little (see `convocar`).
    if (por == 0 || error != std::errc() || ptr != fin || cuanto > (UINT64_MAX / 2 - ahora) / por)
      return mal();
    return Inicio{ahora + cuanto * por, cuanto * por};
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
  return Inicio{static_cast<uint64_t>(dias) * 86400 + *hora * 3600 + *minuto * 60, std::nullopt};
}

// An agenda item's key as given to any option: the key names the envelope files of its secret
// votes, so it is one short file name without controls or format characters.
Hecho clave_valida(std::string_view opcion, std::string_view clave) {
  if (clave.size() > internos::kClaveMaxima)
    return rechazo(
        fmt::format("«--{}»: la clave {} es demasiado larga: una clave va hasta {} bytes", opcion,
                    dato(clave), internos::kClaveMaxima));
  if (!base::texto::es_utf8(clave))
    return rechazo(fmt::format("«--{}»: la clave {} no es texto UTF-8", opcion, dato(clave)));
  if (!base::texto::es_visible(clave))
    return rechazo(fmt::format("«--{}»: la clave {} lleva caracteres de control o de formato",
                               opcion, dato(clave)));
  if (!archivo::es_componente(clave))
    return rechazo(fmt::format(
        "«--{}»: la clave {} no sirve de nombre de archivo (sin «/» ni «\\», ni «.» o «..»)",
        opcion, dato(clave)));
  return {};
}

// "clave:texto", split at the first colon.
std::expected<std::pair<std::string, std::string>, Falla> par(std::string_view opcion,
                                                              std::string_view texto,
                                                              std::string_view segundo) {
  const size_t dos_puntos = texto.find(':');
  if (dos_puntos == 0 || dos_puntos == texto.npos || dos_puntos + 1 == texto.size())
    return uso(fmt::format("«--{}» espera «clave:{}», como «1:{}», no {}", opcion, segundo, segundo,
                           dato(texto)));
  const std::string_view clave = texto.substr(0, dos_puntos);
  TRY(clave_valida(opcion, clave));
  return std::pair{std::string(clave), std::string(texto.substr(dos_puntos + 1))};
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
        return rechazo(fmt::format("el punto {} está dos veces en el orden del día",
                                   base::texto::comillas(clave)));
    TRY(internos::linea_dada(fmt::format("el título del punto {}", base::texto::comillas(clave)),
                             titulo, kLineaMaxima));
    puntos.push_back({std::move(clave), std::move(titulo)});
  }
  const auto buscar = [&](std::string_view opcion,
                          const std::string& clave) -> std::expected<Punto*, Falla> {
    TRY(clave_valida(opcion, clave));
    const auto it = std::find_if(puntos.begin(), puntos.end(),
                                 [&](const Punto& p) { return p.clave == clave; });
    if (it == puntos.end())
      return rechazo(fmt::format("{}: no hay «--punto» con la clave {}",
                                 base::texto::comillas(fmt::format("--{} {}", opcion, clave)),
                                 base::texto::comillas(clave)));
    return &*it;
  };
  for (const std::string& texto : leidos.todos("propuesta")) {
    auto [clave, propuesta] = TRY(par("propuesta", texto, "texto"));
    Punto* p = TRY(buscar("propuesta", clave));
    if (p->propuesta)
      return rechazo(fmt::format("el punto {} tiene dos propuestas", base::texto::comillas(clave)));
    if (propuesta.size() > kPropuestaMaxima)
      return rechazo(fmt::format("la propuesta del punto {} es demasiado larga: va hasta {} KiB",
                                 base::texto::comillas(clave), kPropuestaMaxima >> 10));
    if (!base::texto::es_utf8(propuesta))
      return rechazo(
          fmt::format("la propuesta del punto {} no es texto UTF-8", base::texto::comillas(clave)));
    p->propuesta = std::move(propuesta);
  }
  for (const std::string& clave : leidos.todos("secreto"))
    TRY(buscar("secreto", clave))->secreto = true;
  for (const std::string& clave : leidos.todos("informa"))
    TRY(buscar("informa", clave))->informa = true;
  for (const Punto& p : puntos) {
    if (p.informa && (p.propuesta || p.secreto))
      return rechazo(fmt::format("el punto {} solo informa: no lleva «--propuesta» ni «--secreto»",
                                 base::texto::comillas(p.clave)));
    if (p.secreto && !p.propuesta)
      return rechazo(fmt::format("el punto {} se vota en secreto, pero no tiene {} que votar",
                                 base::texto::comillas(p.clave),
                                 base::texto::comillas(fmt::format("--propuesta {}:…", p.clave))));
    // Nothing adds a proposal to a call once sealed: an item voted without one could never
    // be voted.
    if (!p.informa && !p.propuesta)
      return rechazo(
          fmt::format("el punto {} se vota, pero no tiene {} que votar; si solo informa, {}",
                      base::texto::comillas(p.clave),
                      base::texto::comillas(fmt::format("--propuesta {}:…", p.clave)),
                      base::texto::comillas(fmt::format("--informa {}", p.clave))));
  }
  return puntos;
}

// The folders the call writes into and the pointer it replaces: each a folder, a file, or not
// there yet. Checked before anything is written, so that a refusal leaves the folder as it
// was.
Hecho donde_escribir(const ormelan_store::Almacen& almacen) {
  if (const auto convocable = almacen.convocable(); !convocable)
    return rechazo(mostrar(convocable.error()));
  const auto reemplazable = almacen.actual_reemplazable();
  if (reemplazable) return {};
  // A pointer that cannot be read is told as the window tells it, with its way on.
  if (const auto id = almacen.actual(); !id)
    return rechazo(mostrar(ormelan_app::modelo::avisos::puntero(id.error()).entero()));
  return rechazo(mostrar(reemplazable.error()));
}

// What the minutes of the assembly in course still need when they are not in the book, said of
// them ("el acta de la asamblea en curso 2df1304d7fca …"): the signatures up to the threshold and
// the entry; none once the book holds them. Minutes the folder shows were entered, or that a
// book lacking what the folder shows, or one that cannot be read, may hold, need the book back,
// not an entry: that is what is told, with the book's notice.
std::optional<std::string> pendiente(const ormelan_store::Almacen& almacen,
                                     const ormelan_core::ActaAsamblea& acta,
                                     const kelmo_ayllu::Constitucion& constitucion) {
  const auto libro = almacen.libro();
  if (libro && ormelan_libro::asentada(*libro, acta)) return std::nullopt;
  const ormelan_libro::Rastro rastro = ormelan_app::modelo::rastro_de(almacen);
  const bool en_cas =
      ormelan_app::modelo::guardada_como_asentada(rastro, ormelan_libro::sello_asentado(acta));
  // The book's state, what it is, and the book's own notice.
  const auto esperar = [&](std::string_view libro_dicho, bool tiene, const std::string& aviso) {
    if (en_cas)
      return fmt::format("ya se asentó ({} guarda su cuerpo asentado), pero el libro {}{}. {}",
                         ormelan_store::nombre(Entrada::Cas), libro_dicho,
                         tiene ? " y no la tiene" : "", aviso);
    return fmt::format(
        "espera al libro, que {}: no se sabe si ya se asentó, y no se asienta nada hasta "
        "recuperarlo. {}",
        libro_dicho, aviso);
  };
  if (const auto incompleto = ormelan_app::modelo::libro_incompleto(almacen, rastro))
    return esperar(incompleto->perdido ? "se perdió" : "está incompleto", true, incompleto->aviso);
  if (!libro && almacen.hay_libro())
    return esperar("no se lee", false,
                   ormelan_app::modelo::avisos::libro(
                       libro.error(), ormelan_libro::alcance_guardado(
                                          ormelan_app::modelo::cabezas(almacen), rastro))
                       .entero());
  std::string falta;
  const uint64_t validas = acta.firmantes_validos(constitucion.miembros);
  if (validas < constitucion.umbral) {
    const uint64_t faltan = constitucion.umbral - validas;
    falta =
        fmt::format("le {} {} (lleva {}, el umbral pide {}) y ", faltan == 1 ? "falta" : "faltan",
                    internos::contado(faltan, "firma", "firmas"), validas, constitucion.umbral);
  } else {
    falta = "tiene sus firmas y le falta ";
  }
  if (libro) return falta + "asentarla en el libro";
  return falta + "abrir el libro («ormelan libro abrir») y asentarla en él";
}

// Whether the book is what keeps the minutes out: lost, lacking what the folder shows, or there
// and unreadable. Then neither signing nor entering is the way on, and only the book's notice
// is.
bool espera_al_libro(const ormelan_store::Almacen& almacen) {
  if (almacen.hay_libro() && !almacen.libro()) return true;
  return ormelan_app::modelo::libro_incompleto(almacen, ormelan_app::modelo::rastro_de(almacen))
      .has_value();
}

// The time of the book's latest head, when it is after `ahora`: the book takes no act while
// this computer's clock reads before it, as an entry would be refused. None without a book
// that verifies, or when its heads are all at or before `ahora`.
std::optional<uint64_t> retenido_hasta(const ormelan_store::Almacen& almacen, uint64_t ahora) {
  const auto libro = almacen.libro();
  if (!libro) return std::nullopt;
  const auto testigos = ormelan_app::modelo::leer_testigo(almacen);
  if (!testigos) return std::nullopt;
  crypto::Verifier verificador;
  const auto cadena = ormelan_libro::verificar_cadena(*libro, *testigos, verificador);
  if (!cadena.resumen || !cadena.tope || *cadena.tope <= ahora) return std::nullopt;
  return cadena.tope;
}

// Whether the assembly in course may give way to a new one: none, or its minutes are in the
// book. Otherwise it is refused with what the assembly or its minutes still need, unless
// `reemplazar`; then the line that tells what is set aside, which stays on disk. By `ahora`,
// this computer's clock, a book that takes no act yet is told on either way.
std::expected<std::optional<std::string>, Falla> en_curso(const ormelan_store::Almacen& almacen,
                                                          const Comunidad& comunidad,
                                                          bool reemplazar, uint64_t ahora) {
  if (!almacen.hay_actual()) return std::nullopt;
  const auto id = almacen.actual();
  if (!id) {
    if (!reemplazar)
      return rechazo(fmt::format(
          "no puedo leer la asamblea en curso ({}): para convocar igual, «--reemplazar»",
          internos::archivo_y_causa(id.error())));
    return fmt::format("la asamblea en curso no se leía ({}): la nueva toma su lugar",
                       internos::archivo_y_causa(id.error()));
  }
  const std::string nombre = corto(*id);
  const std::string firmar_y_asentar = fmt::format(
      "se firma con «ormelan acta firmar --asamblea {} --como <alias>» y se asienta con "
      "«ormelan acta asentar --asamblea {} --como <alias>»",
      nombre, nombre);
  const auto con_acta = almacen.hay_acta(*id);
  if (!con_acta) return rechazo(mostrar(con_acta.error()));
  if (*con_acta) {
    const auto acta = almacen.acta(*id);
    if (!acta) {
      if (!reemplazar)
        return rechazo(fmt::format(
            "el acta de la asamblea en curso {} no se lee ({}): no sé si está en el libro; para "
            "convocar igual, «--reemplazar» (el acta se queda donde está)",
            nombre, internos::archivo_y_causa(acta.error())));
      return fmt::format("aparto la asamblea {}: su acta no se lee ({}) y se queda en {}", nombre,
                         internos::archivo_y_causa(acta.error()), mostrar(acta.error().ruta));
    }
    const auto falta = pendiente(almacen, *acta, comunidad.acta.constitucion);
    if (!falta) return std::nullopt;
    if (espera_al_libro(almacen)) {
      if (!reemplazar)
        return rechazo(fmt::format(
            "el acta de la asamblea en curso {} {} Para convocar igual, «--reemplazar» (el acta "
            "queda guardada)",
            nombre, *falta));
      return fmt::format("aparto el acta de la asamblea {}, que queda en {}. El acta {}", nombre,
                         mostrar(almacen.donde_acta(*id)), *falta);
    }
    // A book whose latest head is dated after this clock refuses the entry, whichever of the
    // two ways it came to be: both are told, and each way on is one that is not refused.
    if (const auto hasta = retenido_hasta(almacen, ahora)) {
      const std::string fecha = ormelan_app::modelo::fecha_exacta(*hasta);
      if (!reemplazar)
        return rechazo(fmt::format(
            "el acta de la asamblea en curso {} todavía no está en el libro: {}. El libro no "
            "toma actas mientras el reloj de este equipo marque antes del {}, la fecha de su "
            "última cabeza: si este reloj está atrasado, ponlo en hora, y el acta se firma con "
            "«ormelan acta firmar --como <alias>» y se asienta con «ormelan acta asentar --como "
            "<alias>»; si un acta se asentó antes con un reloj adelantado, para convocar igual, "
            "«--reemplazar»: el acta queda guardada y se asienta desde esa fecha con «ormelan "
            "acta asentar --asamblea {} --como <alias>»",
            nombre, *falta, fecha, nombre));
      return fmt::format(
          "aparto el acta de la asamblea {}, que todavía no está en el libro ({}): queda en {}; "
          "se firma con «ormelan acta firmar --asamblea {} --como <alias>» y se asienta, desde el "
          "{}, la fecha de la última cabeza del libro, con «ormelan acta asentar --asamblea {} "
          "--como <alias>»",
          nombre, *falta, mostrar(almacen.donde_acta(*id)), nombre, fecha, nombre);
    }
    if (!reemplazar)
      return rechazo(fmt::format(
          "el acta de la asamblea en curso {} todavía no está en el libro: {}. Se firma con "
          "«ormelan acta firmar --como <alias>» y se asienta con «ormelan acta asentar --como "
          "<alias>»; para convocar igual, «--reemplazar» (el acta queda guardada)",
          nombre, *falta));
    return fmt::format(
        "aparto el acta de la asamblea {}, que todavía no está en el libro ({}): "
        "queda en {}; {}",
        nombre, *falta, mostrar(almacen.donde_acta(*id)), firmar_y_asentar);
  }
  const auto asamblea = almacen.asamblea(*id);
  if (!asamblea) {
    if (!reemplazar)
      return rechazo(
          fmt::format("la asamblea en curso {} no se lee ({}): para convocar igual, «--reemplazar»",
                      nombre, internos::archivo_y_causa(asamblea.error())));
    return fmt::format("aparto la asamblea {}, que no se lee ({}): se queda donde está", nombre,
                       internos::archivo_y_causa(asamblea.error()));
  }
  const auto& llamada = asamblea->convocatoria.convocatoria;
  std::string convocante = corto(llamada.convocante.bytes());
  for (const kelmo_core::Identity& i : comunidad.padron)
    if (i.id() == llamada.convocante) convocante = mostrar(i.name);
  const std::string cual = fmt::format("{} (convocada por {} para el {})", nombre, convocante,
                                       ormelan_app::modelo::fecha(llamada.inicia));
  // Only the assembly in course is closed: one set aside before that gives no minutes, and
  // both lines say so. Without its quorum it cannot be closed at all, and the way on is to
  // set it aside.
  const auto sin_quorum = internos::sin_quorum(*asamblea, comunidad.acta.constitucion.miembros);
  if (!reemplazar && sin_quorum)
    return rechazo(fmt::format(
        "la asamblea en curso {} todavía no tiene acta, y {}: para convocar otra, «--reemplazar» "
        "(apartada así, ya no da acta)",
        cual, *sin_quorum));
  if (!reemplazar)
    return rechazo(fmt::format(
        "la asamblea en curso {} todavía no tiene acta: se cierra en la ventana, en La asamblea; "
        "para reemplazarla igual, «--reemplazar» (apartada así, ya no da acta)",
        cual));
  return fmt::format(
      "aparto la asamblea {}, que no tenía acta: queda en {} con sus presencias y "
      "votos, y ya no da acta: ni la ventana ni una orden la cierran",
      cual, mostrar(almacen.donde_asamblea(*id)));
}

// Whether an assembly of that id has a file, or minutes: its id is taken.
bool ocupado(const ormelan_store::Almacen& almacen, const ormelan_store::Id& id) {
  return almacen.hay_asamblea(id) || almacen.hay_acta(id).value_or(false);
}

}  // namespace

Hecho convocar(const Leidos& leidos, Contexto& contexto) {
  if (!leidos.posicionales.empty())
    return uso(fmt::format("{} sobra", dato(leidos.posicionales.front())));
  const std::string como = TRY(internos::requerida(leidos, "como"));
  TRY(internos::alias_dado(como));
  const uint64_t ahora = contexto.ahora();
  const Inicio inicia = TRY(inicio(TRY(internos::requerida(leidos, "inicia")), ahora));
  const uint64_t quorum =
      TRY(internos::numero("quorum", TRY(internos::requerida(leidos, "quorum"))));
  const std::vector<Punto> puntos = TRY(orden_del_dia(leidos));
  const std::string lugar = leidos.uno("lugar") ? *leidos.uno("lugar") : "";
  TRY(internos::linea_dada("el lugar", lugar, kLineaMaxima));
  const bool reemplazar = leidos.esta("reemplazar");

  const fs::path carpeta = internos::carpeta_de(contexto);
  const ormelan_store::Almacen almacen(carpeta);
  const Comunidad comunidad = TRY(internos::comunidad_de(carpeta, almacen));
  const kelmo_ayllu::Constitucion& constitucion = comunidad.acta.constitucion;
  const kelmo_core::Keypair convocante =
      TRY(internos::llave_de_miembro(almacen, constitucion, comunidad.padron, como));
  if (inicia.cuando < ahora)
    return rechazo(fmt::format("la asamblea empezaría el {}, antes de convocarse",
                               ormelan_app::modelo::fecha(inicia.cuando)));
  const uint64_t miembros = constitucion.miembros.size();
  if (quorum == 0 || quorum > miembros)
    return rechazo(fmt::format("quórum {}: el ayllu tiene {}, el quórum va de 1 a {}", quorum,
                               internos::contado(miembros, "miembro", "miembros"), miembros));
  TRY(donde_escribir(almacen));
  TRY(en_curso(almacen, comunidad, reemplazar, ahora));

  // The assembly called at `convocada`, sealed by the convener.
  const auto armar = [&](uint64_t convocada) -> std::expected<ormelan_core::Asamblea, Falla> {
    ormelan_core::Convocatoria llamada{
        .ayllu = constitucion.comunidad,
        .constitucion = constitucion.sello(),
        .convocante = convocante.identity_id(),
        .lugar = lugar,
        .convocada = convocada,
        .inicia = inicia.para(convocada),
        .orden = {},
        .quorum = quorum,
    };
    if (llamada.inicia < convocada)
      return rechazo(fmt::format("la asamblea empezaría el {}, antes de convocarse",
                                 ormelan_app::modelo::fecha(llamada.inicia)));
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
    for (const Punto& p : puntos) {
      if (!p.propuesta) continue;
      ormelan_core::Votacion votacion{ormelan_core::voto::Abierta{}};
      if (p.secreto) votacion.urna = ormelan_core::voto::Secreta{};
      asamblea.deliberaciones.push_back({p.clave, format::cable::hash(base::as_bytes(*p.propuesta)),
                                         convocante.identity_id(), std::move(votacion)});
    }
    if (!asamblea.serializar()) return rechazo("la convocatoria no se puede escribir");
    return asamblea;
  };
  TRY(armar(ahora));

  auto cerrojo = almacen.bloquear();
  if (!cerrojo) return rechazo(mostrar(cerrojo.error()));
  // Again under the lock: another command or the window may have moved on meanwhile.
  TRY(donde_escribir(almacen));
  const std::optional<std::string> apartada = TRY(en_curso(almacen, comunidad, reemplazar, ahora));
  // The id is the seal of the call, whose time is in seconds: a call made in the same second
  // as another with the same terms would take its id and empty its assembly. The call's time
  // moves on a second at a time until its id is free; a start given as a span moves with it.
  uint64_t convocada = ahora;
  ormelan_core::Asamblea asamblea = TRY(armar(convocada));
  while (ocupado(almacen, asamblea.id())) asamblea = TRY(armar(++convocada));
  const ormelan_store::Id id = asamblea.id();

  // The proposals and the assembly first, the pointer last: a kill before it leaves the
  // folder as it was, with a few files nothing points to. A failed write takes away what this
  // call had added.
  ormelan_store::Escritos escritos(almacen);
  for (const Punto& p : puntos) {
    if (!p.propuesta) continue;
    const format::cable::Hash hash = format::cable::hash(base::as_bytes(*p.propuesta));
    escritos.antes_de(Entrada::Cas, hash);
    if (auto hecho = almacen.cas_guardar(base::as_bytes(*p.propuesta)); !hecho)
      return internos::no_escrito(hecho.error());
  }
  escritos.antes_de(Entrada::Asambleas, id);
  if (auto hecho = almacen.guardar_asamblea(asamblea); !hecho)
    return internos::no_escrito(hecho.error());
  if (auto hecho = almacen.fijar_actual(id); !hecho) return internos::no_escrito(hecho.error());
  escritos.hecho();

  if (apartada) contexto.salida << *apartada << "\n";
  const auto& llamada = asamblea.convocatoria.convocatoria;
  const uint64_t se_votan = static_cast<uint64_t>(std::count_if(
      llamada.orden.begin(), llamada.orden.end(), [](const auto& p) { return p.decide; }));
  contexto.salida << fmt::format(
      "convocada la asamblea {} para el {}{}: {} ({}), quórum {}; convoca {}\n", corto(id),
      ormelan_app::modelo::fecha(llamada.inicia), lugar.empty() ? "" : ", en " + mostrar(lugar),
      internos::contado(llamada.orden.size(), "punto", "puntos"),
      se_votan == 0   ? "ninguno se vota"
      : se_votan == 1 ? "1 se vota"
                      : fmt::format("{} se votan", se_votan),
      quorum, como);
  return {};
}

}  // namespace ormelan_comandos::ordenes

// A small AT-SPI client for the bridge's tests: it finds an application on the desktop and
// reads or acts on its window the way assistive technology does.
//
//   sonda arbol APP               prints the window and every node below it, one a line
//   sonda accion APP NOMBRE ACC   does the action named ACC on the first node named NOMBRE
//                                 that offers it; a NOMBRE of the form "GRUPO//NOMBRE" names a
//                                 node inside one whose name matches the pattern GRUPO (as
//                                 `esperar`'s pieces), for every command that takes one
//   sonda texto APP NOMBRE        prints the text of the first node named NOMBRE through the
//                                 text interface ("texto: …"); fails when it has none
//   sonda atributo APP NOMBRE ATR prints the attribute ATR of NOMBRE ("ATR: valor"); fails
//                                 when it has none
//   sonda kit APP                 prints the toolkit's name and version the application
//                                 tells ("kit: NOMBRE VERSION")
//   sonda foco APP NOMBRE         does "focus" on NOMBRE and prints the node that gains focus
//   sonda descripcion APP NOMBRE  prints the accessible description of NOMBRE
//   sonda escuchar APP SEGUNDOS   reads the window, then listens to its events for a while
//   sonda tabular APP N [CAJA]    prints the window's extents, then presses Tab N times with
//                                 xdotool and prints, after each press, the node that
//                                 gained the focus with its extents once the frame settled
//                                 ("role|name|x,y wxh"; "-" when no node gained it); given
//                                 the window's inside as CAJA ("x,y wxh"), once they lie in
//                                 it
//   sonda repaso APP              prints what a reader's review of the screen reads, in order:
//                                 each node that is showing and visible and lies inside the
//                                 window's extents, with its text line by line when it offers
//                                 the text interface (each line the text interface answers, from
//                                 its start, that lies in the window with some area, without the
//                                 white space it ends with), or its name when it is a button, a
//                                 toggle, a page tab or an image ("ROL|TEXTO" a line); a node
//                                 outside them is passed over with all it holds
//   sonda oir APP SEGUNDOS        prints, one a line as they come, what a screen reader hears of
//                                 APP: "foco|ROL|NOMBRE" (a node gains the focus),
//                                 "estado|ESTADO|ROL|NOMBRE" (a node becomes checked, pressed
//                                 or selected),
//                                 "nombre|ROL|NOMBRE" (a name changes), "texto|ROL|TEXTO" (a
//                                 text is inserted), "aviso|TEXTO" (a notification is
//                                 shown), "ventana|create|NOMBRE" and
//                                 "ventana|activate|NOMBRE"; "escuchando" first. As a reader
//                                 speaks a new focus, it reads the node's role and name and
//                                 those of what it holds, by the children it was told of (what it
//                                 read before, changed by the events since); "ilegible|ROL|
//                                 NOMBRE|QUÉ" follows the focus's line when one of them is gone
//   sonda teclas SEGUNDOS TECLA...
//                                 a reader's key listener: consumes every press and release
//                                 of the keys that say TECLA (its text, else its X keysym's
//                                 name), printing "consumida|TECLA|pulsada" (or "soltada")
//                                 for each; "escuchando" first
//   sonda tarde APP NOMBRE ACC ARCHIVO
//                                 takes the first node named NOMBRE that offers ACC and
//                                 prints "listo"; once the file ARCHIVO exists, asks that same
//                                 object for ACC, as a client that read the tree before the
//                                 window changed, and prints "hecha" or "rechazada"
//   sonda esperar APP SEGUNDOS PATRON...
//                                 reads the window again and again, uncached, until each
//                                 pattern matches a line of the dump (a pattern's pieces
//                                 between '*' appear in that line in order; a pattern
//                                 starting with '!' must match no line); prints the last
//                                 dump
//
//   sonda preguntar APP [aviso] [quieto]
//                                 asks the application and every object under it each question
//                                 of every interface the object says it has, as readers ask
//                                 them: its properties, and every method with indices and
//                                 offsets around its counts, points inside and outside it and
//                                 each coordinate type, its actions done; prints
//                                 "ROL|NOMBRE|INTERFACES|EXTENTS" an object, then the number
//                                 of questions; with "aviso", first waits for a notification to
//                                 be shown ("escuchando" first, then "aviso|TEXTO" once it is)
//                                 and asks it too; with "quieto",
//                                 does no action and takes no focus, so that the window stays
//                                 as it is. Fails when a question is answered with an error, or
//                                 an object has an interface it has no questions for
//
// Exits 0 on success, 1 when the application, the node, the event or the file does not turn
// up. Every wait ends as soon as what it waits for comes; its bound, kPaciencia, only tells a
// program that is stuck from one that is slow on a busy machine.
#include <atspi/atspi.h>
#include <ayllu_prueba/patron.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace {

using ayllu_prueba::encaja;

constexpr gint64 kPaciencia = 120 * G_USEC_PER_SEC;

std::string texto(gchar* owned) {
  std::string out = owned != nullptr ? owned : "";
  g_free(owned);
  return out;
}

std::string nombre(AtspiAccessible* node) {
  return texto(atspi_accessible_get_name(node, nullptr));
}

std::string estados(AtspiAccessible* node) {
  AtspiStateSet* set = atspi_accessible_get_state_set(node);
  GArray* states = atspi_state_set_get_states(set);
  auto* klass = static_cast<GEnumClass*>(g_type_class_ref(ATSPI_TYPE_STATE_TYPE));
  std::string out;
  for (guint i = 0; i < states->len; ++i) {
    const GEnumValue* value = g_enum_get_value(klass, g_array_index(states, AtspiStateType, i));
    if (!out.empty()) out += ',';
    out += value != nullptr ? value->value_nick : "?";
  }
  g_type_class_unref(klass);
  g_array_free(states, TRUE);
  g_object_unref(set);
  return out;
}

std::string acciones(AtspiAccessible* node) {
  AtspiAction* action = atspi_accessible_get_action_iface(node);
  if (action == nullptr) return "";
  std::string out;
  const gint n = atspi_action_get_n_actions(action, nullptr);
  for (gint i = 0; i < n; ++i) {
    if (!out.empty()) out += ',';
    out += texto(atspi_action_get_action_name(action, i, nullptr));
  }
  g_object_unref(action);
  return out;
}

std::string extents(AtspiAccessible* node) {
  AtspiComponent* component = atspi_accessible_get_component_iface(node);
  if (component == nullptr) return "";
  AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
  std::string out;
  if (r != nullptr) {
    out = std::to_string(r->x) + "," + std::to_string(r->y) + " " + std::to_string(r->width) + "x" +
          std::to_string(r->height);
    g_free(r);
  }
  g_object_unref(component);
  return out;
}

// The application's window, waiting for the application to register.
AtspiAccessible* ventana(const char* app) {
  for (const gint64 fin = g_get_monotonic_time() + kPaciencia; g_get_monotonic_time() < fin;) {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const gint n = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < n; ++i) {
      AtspiAccessible* child = atspi_accessible_get_child_at_index(desktop, i, nullptr);
      if (child == nullptr) continue;
      if (nombre(child) == app && atspi_accessible_get_child_count(child, nullptr) > 0) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(child, 0, nullptr);
        g_object_unref(child);
        g_object_unref(desktop);
        return window;
      }
      g_object_unref(child);
    }
    g_object_unref(desktop);
    g_usleep(100 * 1000);
  }
  return nullptr;
}

// Extents as `extents` prints them: x, y, width, height.
using Caja = std::array<int, 4>;
std::optional<Caja> caja_de(const std::string& texto) {
  Caja c{};
  if (std::sscanf(texto.c_str(), "%d,%d %dx%d", &c[0], &c[1], &c[2], &c[3]) != 4)
    return std::nullopt;
  return c;
}

// Whether extents lie inside `fuera`, with some area.
bool en_caja(const std::string& texto, const Caja& fuera) {
  const std::optional<Caja> c = caja_de(texto);
  return c && (*c)[2] > 0 && (*c)[3] > 0 && (*c)[0] >= fuera[0] && (*c)[1] >= fuera[1] &&
         (*c)[0] + (*c)[2] <= fuera[0] + fuera[2] && (*c)[1] + (*c)[3] <= fuera[1] + fuera[3];
}

void volcar(AtspiAccessible* node, int depth, std::string& out) {
  out += std::string(static_cast<size_t>(depth) * 2, ' ') +
         texto(atspi_accessible_get_role_name(node, nullptr)) + '|' + nombre(node) + '|' +
         estados(node) + '|' + acciones(node) + '|' + extents(node) + '\n';
  const gint n = atspi_accessible_get_child_count(node, nullptr);
  for (gint i = 0; i < n; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
    if (child == nullptr) continue;
    volcar(child, depth + 1, out);
    g_object_unref(child);
  }
}

// The patterns that no line of `dump` matches, and those starting with '!' whose rest some
// line matches.
std::vector<std::string> faltan(const std::string& dump, const std::vector<std::string>& patrones) {
  std::vector<std::string> out;
  for (const std::string& patron : patrones) {
    const bool negado = patron.starts_with('!');
    const std::string_view buscado = std::string_view(patron).substr(negado ? 1 : 0);
    bool visto = false;
    for (size_t at = 0; at < dump.size() && !visto;) {
      const size_t fin = std::min(dump.find('\n', at), dump.size());
      visto = encaja(std::string_view(dump).substr(at, fin - at), buscado);
      at = fin + 1;
    }
    if (visto == negado) out.push_back(patron);
  }
  return out;
}

// The first node named `wanted`, in document order, below a node whose name matches `grupo`
// when one is given; with `accion`, the first that also offers that action.
AtspiAccessible* buscar_en(AtspiAccessible* node, const std::string& wanted,
                           const std::string& accion, const std::string& grupo, bool dentro) {
  if (dentro && nombre(node) == wanted &&
      (accion.empty() ||
       ("," + acciones(node) + ",").find("," + accion + ",") != std::string::npos))
    return ATSPI_ACCESSIBLE(g_object_ref(node));
  dentro = dentro || (!grupo.empty() && encaja(nombre(node), grupo));
  const gint n = atspi_accessible_get_child_count(node, nullptr);
  for (gint i = 0; i < n; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
    if (child == nullptr) continue;
    AtspiAccessible* found = buscar_en(child, wanted, accion, grupo, dentro);
    g_object_unref(child);
    if (found != nullptr) return found;
  }
  return nullptr;
}

AtspiAccessible* buscar(AtspiAccessible* node, const std::string& wanted,
                        const std::string& accion = "") {
  const size_t barra = wanted.find("//");
  if (barra == std::string::npos) return buscar_en(node, wanted, accion, "", true);
  return buscar_en(node, wanted.substr(barra + 2), accion, wanted.substr(0, barra), false);
}

bool tiene_estado(AtspiAccessible* node, AtspiStateType estado) {
  AtspiStateSet* set = atspi_accessible_get_state_set(node);
  const bool tiene = atspi_state_set_contains(set, estado);
  g_object_unref(set);
  return tiene;
}

std::optional<std::array<int, 4>> caja(AtspiAccessible* node) {
  AtspiComponent* component = atspi_accessible_get_component_iface(node);
  if (component == nullptr) return std::nullopt;
  AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
  g_object_unref(component);
  if (r == nullptr) return std::nullopt;
  const std::array<int, 4> c{r->x, r->y, r->width, r->height};
  g_free(r);
  return c;
}

// What a review of the screen reads under `node`, as `repaso` prints it.
void repasar(AtspiAccessible* node, const std::array<int, 4>& marco, std::string& out) {
  if (!tiene_estado(node, ATSPI_STATE_SHOWING) || !tiene_estado(node, ATSPI_STATE_VISIBLE)) return;
  const auto c = caja(node);
  if (!c || (*c)[0] < marco[0] || (*c)[1] < marco[1] || (*c)[0] + (*c)[2] > marco[0] + marco[2] ||
      (*c)[1] + (*c)[3] > marco[1] + marco[3])
    return;
  const std::string role = texto(atspi_accessible_get_role_name(node, nullptr));
  std::vector<std::string> lineas;
  if (AtspiText* text = atspi_accessible_get_text_iface(node)) {
    const gint n = atspi_text_get_character_count(text, nullptr);
    for (gint at = 0; at < n;) {
      AtspiTextRange* linea =
          atspi_text_get_string_at_offset(text, at, ATSPI_TEXT_GRANULARITY_LINE, nullptr);
      if (linea == nullptr) break;
      std::string dicho = linea->content != nullptr ? linea->content : "";
      dicho.erase(dicho.find_last_not_of(" \t\n\r") + 1);
      AtspiRect* r = atspi_text_get_range_extents(text, linea->start_offset, linea->end_offset,
                                                  ATSPI_COORD_TYPE_SCREEN, nullptr);
      const std::string donde = r != nullptr
                                    ? std::to_string(r->x) + "," + std::to_string(r->y) + " " +
                                          std::to_string(r->width) + "x" + std::to_string(r->height)
                                    : "";
      g_free(r);
      if (!dicho.empty() && en_caja(donde, marco)) lineas.push_back(std::move(dicho));
      at = std::max(linea->end_offset, at + 1);
      g_boxed_free(ATSPI_TYPE_TEXT_RANGE, linea);
    }
    g_object_unref(text);
  }
  const bool hoja = role == "push button" || role == "toggle button";
  if (lineas.empty() && (hoja || role == "page tab" || role == "image")) {
    if (std::string dicho = nombre(node); !dicho.empty()) lineas.push_back(std::move(dicho));
  }
  for (const std::string& linea : lineas) out += role + '|' + linea + '\n';
  if (hoja) return;
  const gint n = atspi_accessible_get_child_count(node, nullptr);
  for (gint i = 0; i < n; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
    if (child == nullptr) continue;
    repasar(child, marco, out);
    g_object_unref(child);
  }
}

bool hacer(AtspiAccessible* node, const std::string& wanted) {
  AtspiAction* action = atspi_accessible_get_action_iface(node);
  if (action == nullptr) return false;
  bool done = false;
  const gint n = atspi_action_get_n_actions(action, nullptr);
  for (gint i = 0; i < n && !done; ++i) {
    if (texto(atspi_action_get_action_name(action, i, nullptr)) == wanted) {
      done = atspi_action_do_action(action, i, nullptr);
    }
  }
  g_object_unref(action);
  return done;
}

std::string enfocado;
AtspiAccessible* fuente_enfocada = nullptr;

void al_tabular(const AtspiEvent* event) {
  if (event->detail1 == 1 && event->source != nullptr && fuente_enfocada == nullptr)
    fuente_enfocada = ATSPI_ACCESSIBLE(g_object_ref(event->source));
}

void al_enfocar(const AtspiEvent* event) {
  if (event->detail1 == 1 && event->source != nullptr) {
    enfocado = nombre(event->source);
    atspi_event_quit();
  }
}

std::string app_oida;

std::string rol(AtspiAccessible* node) {
  return texto(atspi_accessible_get_role_name(node, nullptr));
}

// Whether the event comes from the application being heard.
bool de_la_app(AtspiAccessible* source) {
  AtspiAccessible* app = atspi_accessible_get_application(source, nullptr);
  if (app == nullptr) return false;
  const bool es = nombre(app) == app_oida;
  g_object_unref(app);
  return es;
}

// The children of each node as a reader knows them: read when it first needed them, then
// changed by the events that tell children added and removed, as a reader's cache is. Each
// object is held, so that one told gone is still the object the reader knew.
std::map<AtspiAccessible*, std::vector<AtspiAccessible*>> hijos_sabidos;

const std::vector<AtspiAccessible*>& hijos_de(AtspiAccessible* node) {
  if (const auto it = hijos_sabidos.find(node); it != hijos_sabidos.end()) return it->second;
  std::vector<AtspiAccessible*> hijos;
  const gint n = atspi_accessible_get_child_count(node, nullptr);
  for (gint i = 0; i < n; ++i)
    if (AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr))
      hijos.push_back(child);
  g_object_ref(node);
  return hijos_sabidos.emplace(node, std::move(hijos)).first->second;
}

void hijos_cambiados(const AtspiEvent* event, const std::string& tipo) {
  const auto it = hijos_sabidos.find(event->source);
  if (it == hijos_sabidos.end() || !G_VALUE_HOLDS(&event->any_data, ATSPI_TYPE_ACCESSIBLE)) return;
  auto* child = ATSPI_ACCESSIBLE(g_value_get_object(&event->any_data));
  if (child == nullptr) return;
  std::vector<AtspiAccessible*>& hijos = it->second;
  const auto en = std::find(hijos.begin(), hijos.end(), child);
  if (tipo.starts_with("object:children-changed:add")) {
    if (en != hijos.end()) return;
    const size_t at = std::min(static_cast<size_t>(std::max(event->detail1, 0)), hijos.size());
    hijos.insert(hijos.begin() + static_cast<std::ptrdiff_t>(at),
                 ATSPI_ACCESSIBLE(g_object_ref(child)));
  } else if (en != hijos.end()) {
    g_object_unref(*en);
    hijos.erase(en);
  }
}

// What of a node a reader cannot read as it speaks it, node and what it holds: "" when it
// reads it all, else the node that fails ("ROL|NOMBRE|QUÉ").
std::string ilegible(AtspiAccessible* node, int hondura = 0) {
  // Asked of the application, not of what this client kept of the node.
  atspi_accessible_clear_cache(node);
  GError* error = nullptr;
  const AtspiRole role = atspi_accessible_get_role(node, &error);
  if (error == nullptr) g_free(atspi_accessible_get_name(node, &error));
  if (error != nullptr) {
    std::string que = error->message != nullptr ? error->message : "error";
    g_error_free(error);
    return "?|?|" + que;
  }
  if (role == ATSPI_ROLE_INVALID || tiene_estado(node, ATSPI_STATE_DEFUNCT))
    return rol(node) + "|" + nombre(node) + "|defunct";
  if (hondura >= 4) return "";
  for (AtspiAccessible* child : hijos_de(node))
    if (std::string fallo = ilegible(child, hondura + 1); !fallo.empty()) return fallo;
  return "";
}

void oido(const AtspiEvent* event) {
  if (event->source == nullptr || !de_la_app(event->source)) return;
  const std::string tipo = event->type != nullptr ? event->type : "";
  std::string linea;
  if (tipo.starts_with("object:children-changed")) {
    hijos_cambiados(event, tipo);
    return;
  }
  if (tipo.starts_with("object:state-changed:focused")) {
    if (event->detail1 != 1) return;
    linea = "foco|" + rol(event->source) + "|" + nombre(event->source);
    if (const std::string fallo = ilegible(event->source); !fallo.empty())
      linea += "\nilegible|" + fallo;
  } else if (tipo.starts_with("object:state-changed:checked") ||
             tipo.starts_with("object:state-changed:pressed") ||
             tipo.starts_with("object:state-changed:selected")) {
    if (event->detail1 != 1) return;
    linea = "estado|" + tipo.substr(21) + "|" + rol(event->source) + "|" + nombre(event->source);
  } else if (tipo.starts_with("object:property-change:accessible-name")) {
    linea = "nombre|" + rol(event->source) + "|" + nombre(event->source);
  } else if (tipo.starts_with("object:text-changed:insert")) {
    const char* insertado =
        G_VALUE_HOLDS_STRING(&event->any_data) ? g_value_get_string(&event->any_data) : "";
    linea = "texto|" + rol(event->source) + "|" + (insertado != nullptr ? insertado : "");
  } else if (tipo.starts_with("object:state-changed:showing")) {
    if (event->detail1 != 1 || rol(event->source) != "notification") return;
    linea = "aviso|" + nombre(event->source);
  } else if (tipo.starts_with("window:")) {
    linea = "ventana|" + tipo.substr(7) + "|" + nombre(event->source);
  } else {
    return;
  }
  std::printf("%s\n", linea.c_str());
  std::fflush(stdout);
}

void salir_tras(int segundos) {
  g_timeout_add_seconds(
      static_cast<guint>(segundos),
      [](gpointer) {
        atspi_event_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

std::vector<std::string> teclas_consumidas;

gboolean al_oir_tecla(AtspiDeviceEvent* event, void*) {
  const char* dicha = event->event_string;
  if (dicha == nullptr || std::find(teclas_consumidas.begin(), teclas_consumidas.end(),
                                    std::string(dicha)) == teclas_consumidas.end())
    return FALSE;
  std::printf("consumida|%s|%s\n", dicha,
              event->type == ATSPI_KEY_PRESSED_EVENT ? "pulsada" : "soltada");
  std::fflush(stdout);
  return TRUE;
}

// ---- Every question a reader may ask ----

// An argument of a question as D-Bus carries it: a 32-bit integer, an unsigned one, a truth
// value, a string, a match rule that takes every object, an object's path or a rectangle.
struct Regla {};
struct Ruta {
  std::string ruta;
};
struct Rectangulo {
  dbus_int32_t x, y, w, h;
};
using Arg = std::variant<dbus_int32_t, dbus_uint32_t, bool, std::string, Regla, Ruta, Rectangulo>;

void poner(DBusMessageIter* it, const Arg& arg) {
  if (const auto* i = std::get_if<dbus_int32_t>(&arg)) {
    dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, i);
  } else if (const auto* u = std::get_if<dbus_uint32_t>(&arg)) {
    dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, u);
  } else if (const auto* b = std::get_if<bool>(&arg)) {
    const dbus_bool_t v = *b ? TRUE : FALSE;
    dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &v);
  } else if (const auto* s = std::get_if<std::string>(&arg)) {
    const char* c = s->c_str();
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &c);
  } else if (const auto* r = std::get_if<Ruta>(&arg)) {
    const char* c = r->ruta.c_str();
    dbus_message_iter_append_basic(it, DBUS_TYPE_OBJECT_PATH, &c);
  } else if (const auto* q = std::get_if<Rectangulo>(&arg)) {
    DBusMessageIter caja;
    dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &caja);
    for (const dbus_int32_t* v : {&q->x, &q->y, &q->w, &q->h})
      dbus_message_iter_append_basic(&caja, DBUS_TYPE_INT32, v);
    dbus_message_iter_close_container(it, &caja);
  } else {
    // (aiia{ss}iaiiasib): no states, attributes, roles or interfaces asked for, all of them
    // to match, not inverted.
    DBusMessageIter regla, lista;
    const dbus_int32_t todas = ATSPI_Collection_MATCH_ALL;
    dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &regla);
    for (const char* firma : {"i", "{ss}", "i", "s"}) {
      dbus_message_iter_open_container(&regla, DBUS_TYPE_ARRAY, firma, &lista);
      dbus_message_iter_close_container(&regla, &lista);
      dbus_message_iter_append_basic(&regla, DBUS_TYPE_INT32, &todas);
    }
    const dbus_bool_t invertida = FALSE;
    dbus_message_iter_append_basic(&regla, DBUS_TYPE_BOOLEAN, &invertida);
    dbus_message_iter_close_container(it, &regla);
  }
}

// One object's questions, each sent to the application as a reader's library sends it; an
// error in reply is named on standard error.
class Preguntas {
 public:
  Preguntas(AtspiAccessible* objeto, std::string quien)
      : objeto_(ATSPI_OBJECT(objeto)), quien_(std::move(quien)) {}

  // The answer, or null after an error.
  DBusMessage* respuesta(const char* interfaz, const char* metodo,
                         const std::vector<Arg>& args = {}) {
    DBusMessage* pregunta =
        dbus_message_new_method_call(objeto_->app->bus_name, objeto_->path, interfaz, metodo);
    DBusMessageIter it;
    dbus_message_iter_init_append(pregunta, &it);
    for (const Arg& arg : args) poner(&it, arg);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* respuesta = dbus_connection_send_with_reply_and_block(
        objeto_->app->bus, pregunta, static_cast<int>(kPaciencia / 1000), &error);
    dbus_message_unref(pregunta);
    ++preguntas_;
    if (!dbus_error_is_set(&error)) return respuesta;
    std::fprintf(stderr, "sonda: %s: %s.%s: %s\n", quien_.c_str(), interfaz, metodo, error.message);
    dbus_error_free(&error);
    ++fallos_;
    return nullptr;
  }
  void pedir(const char* interfaz, const char* metodo, const std::vector<Arg>& args = {}) {
    if (DBusMessage* r = respuesta(interfaz, metodo, args)) dbus_message_unref(r);
  }
  // The interfaces the object says it has, by their short names.
  std::vector<std::string> interfaces() {
    std::vector<std::string> out;
    DBusMessage* r = respuesta("org.a11y.atspi.Accessible", "GetInterfaces");
    if (r == nullptr) return out;
    DBusMessageIter it, lista;
    if (dbus_message_iter_init(r, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
      for (dbus_message_iter_recurse(&it, &lista);
           dbus_message_iter_get_arg_type(&lista) == DBUS_TYPE_STRING;
           dbus_message_iter_next(&lista)) {
        const char* nombre = nullptr;
        dbus_message_iter_get_basic(&lista, &nombre);
        const std::string_view n = nombre;
        out.emplace_back(n.substr(n.rfind('.') + 1));
      }
    }
    dbus_message_unref(r);
    return out;
  }
  int preguntas() const { return preguntas_; }
  int fallos() const { return fallos_; }
  const char* ruta() const { return objeto_->path; }

 private:
  AtspiObject* objeto_;
  std::string quien_;
  int preguntas_ = 0;
  int fallos_ = 0;
};

// Whether the questions leave out those that act: doing an action, taking the focus.
bool quieto = false;

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kApplication = "org.a11y.atspi.Application";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kText = "org.a11y.atspi.Text";
constexpr const char* kCollection = "org.a11y.atspi.Collection";
// Screen, window and parent coordinates.
constexpr dbus_uint32_t kCoordenadas[] = {ATSPI_COORD_TYPE_SCREEN, ATSPI_COORD_TYPE_WINDOW,
                                          ATSPI_COORD_TYPE_PARENT};

// The indices around a count of `n`: before the first, the first, the last, and past it.
std::vector<dbus_int32_t> alrededor(dbus_int32_t n) {
  std::vector<dbus_int32_t> out{-1, 0, n / 2, n - 1, n, n + 1};
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void preguntar_accessible(Preguntas& p, AtspiAccessible* node) {
  for (dbus_int32_t i : alrededor(atspi_accessible_get_child_count(node, nullptr)))
    p.pedir(kAccessible, "GetChildAtIndex", {i});
  for (const char* metodo :
       {"GetChildren", "GetIndexInParent", "GetRelationSet", "GetRole", "GetRoleName",
        "GetLocalizedRoleName", "GetState", "GetAttributes", "GetApplication", "GetInterfaces"})
    p.pedir(kAccessible, metodo);
}

// Its properties one by one: atk-bridge answers them so, and never all at once. It never
// answers GetLocale either: readers take the locale from the object's own property.
void preguntar_application(Preguntas& p) {
  for (const char* propiedad : {"ToolkitName", "Version", "AtspiVersion", "Id"})
    p.pedir("org.freedesktop.DBus.Properties", "Get",
            {std::string(kApplication), std::string(propiedad)});
  p.pedir(kApplication, "GetApplicationBusAddress");
}

// At the object's centre and outside it, in each coordinate type.
void preguntar_component(Preguntas& p, AtspiAccessible* node) {
  AtspiComponent* component = atspi_accessible_get_component_iface(node);
  for (dbus_uint32_t coords : kCoordenadas) {
    AtspiRect* r =
        component != nullptr
            ? atspi_component_get_extents(component, static_cast<AtspiCoordType>(coords), nullptr)
            : nullptr;
    const dbus_int32_t cx = r != nullptr ? r->x + r->width / 2 : 0;
    const dbus_int32_t cy = r != nullptr ? r->y + r->height / 2 : 0;
    g_free(r);
    for (const auto& [x, y] : {std::pair{cx, cy}, std::pair{-5, -5}}) {
      p.pedir(kComponent, "Contains", {x, y, coords});
      p.pedir(kComponent, "GetAccessibleAtPoint", {x, y, coords});
      p.pedir(kComponent, "ScrollToPoint", {coords, x, y});
    }
    p.pedir(kComponent, "GetExtents", {coords});
    p.pedir(kComponent, "GetPosition", {coords});
    p.pedir(kComponent, "SetExtents", {Rectangulo{cx, cy, 10, 10}, coords});
    p.pedir(kComponent, "SetPosition", {cx, cy, coords});
  }
  if (component != nullptr) g_object_unref(component);
  for (const char* metodo : {"GetSize", "GetLayer", "GetMDIZOrder", "GetAlpha"})
    p.pedir(kComponent, metodo);
  if (!quieto) p.pedir(kComponent, "GrabFocus");
  p.pedir(kComponent, "SetSize", {dbus_int32_t{10}, dbus_int32_t{10}});
  for (dbus_uint32_t tipo = ATSPI_SCROLL_TOP_LEFT; tipo <= ATSPI_SCROLL_ANYWHERE; ++tipo)
    p.pedir(kComponent, "ScrollTo", {tipo});
}

void preguntar_action(Preguntas& p, AtspiAccessible* node) {
  AtspiAction* action = atspi_accessible_get_action_iface(node);
  const dbus_int32_t n = action != nullptr ? atspi_action_get_n_actions(action, nullptr) : 0;
  if (action != nullptr) g_object_unref(action);
  for (dbus_int32_t i : alrededor(n)) {
    for (const char* metodo : {"GetDescription", "GetName", "GetLocalizedName", "GetKeyBinding"})
      p.pedir(kAction, metodo, {i});
    if (!quieto || i < 0 || i >= n) p.pedir(kAction, "DoAction", {i});
  }
  p.pedir(kAction, "GetActions");
}

void preguntar_text(Preguntas& p, AtspiAccessible* node) {
  AtspiText* text = atspi_accessible_get_text_iface(node);
  const dbus_int32_t n = text != nullptr ? atspi_text_get_character_count(text, nullptr) : 0;
  if (text != nullptr) g_object_unref(text);
  const std::vector<dbus_int32_t> offsets = alrededor(n);
  for (dbus_int32_t a : offsets) {
    for (dbus_uint32_t limite = ATSPI_TEXT_BOUNDARY_CHAR; limite <= ATSPI_TEXT_BOUNDARY_LINE_END;
         ++limite) {
      p.pedir(kText, "GetTextBeforeOffset", {a, limite});
      p.pedir(kText, "GetTextAtOffset", {a, limite});
      p.pedir(kText, "GetTextAfterOffset", {a, limite});
    }
    for (dbus_uint32_t g = ATSPI_TEXT_GRANULARITY_CHAR; g <= ATSPI_TEXT_GRANULARITY_PARAGRAPH; ++g)
      p.pedir(kText, "GetStringAtOffset", {a, g});
    p.pedir(kText, "GetCharacterAtOffset", {a});
    p.pedir(kText, "GetAttributeValue", {a, std::string("family-name")});
    p.pedir(kText, "GetAttributes", {a});
    p.pedir(kText, "GetAttributeRun", {a, true});
    p.pedir(kText, "GetAttributeRun", {a, false});
    p.pedir(kText, "SetCaretOffset", {a});
    p.pedir(kText, "GetSelection", {a});
    p.pedir(kText, "RemoveSelection", {a});
    for (dbus_uint32_t coords : kCoordenadas) p.pedir(kText, "GetCharacterExtents", {a, coords});
    for (dbus_int32_t b : {dbus_int32_t{-1}, a, n}) {
      p.pedir(kText, "GetText", {a, b});
      p.pedir(kText, "AddSelection", {a, b});
      p.pedir(kText, "SetSelection", {dbus_int32_t{0}, a, b});
      for (dbus_uint32_t coords : kCoordenadas) {
        // ATK itself takes only a range that starts at 0 or later and before its end.
        if (a >= 0 && a < b) p.pedir(kText, "GetRangeExtents", {a, b, coords});
        p.pedir(kText, "ScrollSubstringToPoint", {a, b, coords, dbus_int32_t{0}, dbus_int32_t{0}});
      }
      for (dbus_uint32_t tipo = ATSPI_SCROLL_TOP_LEFT; tipo <= ATSPI_SCROLL_ANYWHERE; ++tipo)
        p.pedir(kText, "ScrollSubstringTo", {a, b, tipo});
    }
  }
  for (dbus_uint32_t coords : kCoordenadas) {
    p.pedir(kText, "GetOffsetAtPoint", {dbus_int32_t{0}, dbus_int32_t{0}, coords});
    for (dbus_uint32_t clip = ATSPI_TEXT_CLIP_NONE; clip <= ATSPI_TEXT_CLIP_BOTH; ++clip)
      p.pedir(kText, "GetBoundedRanges",
              {dbus_int32_t{0}, dbus_int32_t{0}, dbus_int32_t{4000}, dbus_int32_t{4000}, coords,
               clip, clip});
  }
  for (const char* metodo : {"GetDefaultAttributes", "GetDefaultAttributeSet", "GetNSelections"})
    p.pedir(kText, metodo);
}

// In the orders atk-bridge sorts in: it answers the others empty, with a warning of its own.
// The application has no parent inside itself: its siblings are not asked for.
void preguntar_collection(Preguntas& p, bool raiz) {
  const Ruta aqui{p.ruta()};
  for (dbus_uint32_t orden :
       {ATSPI_Collection_SORT_ORDER_CANONICAL, ATSPI_Collection_SORT_ORDER_REVERSE_CANONICAL}) {
    for (const bool recorre : {true, false}) {
      p.pedir(kCollection, "GetMatches", {Regla{}, orden, dbus_int32_t{0}, recorre});
      for (dbus_uint32_t arbol = ATSPI_Collection_TREE_RESTRICT_CHILDREN;
           arbol <= ATSPI_Collection_TREE_INORDER; ++arbol) {
        if (!raiz || arbol != ATSPI_Collection_TREE_RESTRICT_SIBLING)
          p.pedir(kCollection, "GetMatchesFrom",
                  {aqui, Regla{}, orden, arbol, dbus_int32_t{0}, recorre});
        for (const bool limitado : {true, false})
          if (!raiz || !limitado || arbol == ATSPI_Collection_TREE_INORDER)
            p.pedir(kCollection, "GetMatchesTo",
                    {aqui, Regla{}, orden, arbol, limitado, dbus_int32_t{0}, recorre});
      }
    }
  }
}

// Every question of every interface the object says it has, its properties' values first;
// false when it names an interface this probe does not know.
bool preguntar_todo(Preguntas& p, AtspiAccessible* node, const std::vector<std::string>& todas,
                    bool raiz) {
  bool conocidas = true;
  for (const std::string& corta : todas) {
    const std::string interfaz = "org.a11y.atspi." + corta;
    if (corta != "Application") p.pedir("org.freedesktop.DBus.Properties", "GetAll", {interfaz});
    if (corta == "Accessible") {
      preguntar_accessible(p, node);
    } else if (corta == "Application") {
      preguntar_application(p);
    } else if (corta == "Component") {
      preguntar_component(p, node);
    } else if (corta == "Action") {
      preguntar_action(p, node);
    } else if (corta == "Text") {
      preguntar_text(p, node);
    } else if (corta == "Collection") {
      preguntar_collection(p, raiz);
    } else {
      std::fprintf(stderr, "sonda: no questions for %s\n", interfaz.c_str());
      conocidas = false;
    }
  }
  return conocidas;
}

// The object and what lies under it, each asked everything; "ROL|NOMBRE|INTERFACES|EXTENTS" a
// line, the extents on the screen of an object that has the component interface.
bool preguntar_bajo(AtspiAccessible* node, int depth, int& preguntas, int& fallos,
                    bool raiz = false) {
  const std::string quien = rol(node) + "|" + nombre(node);
  Preguntas p(node, quien);
  const std::vector<std::string> interfaces = p.interfaces();
  std::string lista;
  for (const std::string& i : interfaces) lista += (lista.empty() ? "" : ",") + i;
  const bool componente =
      std::find(interfaces.begin(), interfaces.end(), "Component") != interfaces.end();
  std::printf("%s%s|%s|%s\n", std::string(static_cast<size_t>(depth) * 2, ' ').c_str(),
              quien.c_str(), lista.c_str(), componente ? extents(node).c_str() : "");
  bool bien = preguntar_todo(p, node, interfaces, raiz);
  preguntas += p.preguntas();
  fallos += p.fallos();
  const gint n = atspi_accessible_get_child_count(node, nullptr);
  for (gint i = 0; i < n; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
    if (child == nullptr) continue;
    bien = preguntar_bajo(child, depth + 1, preguntas, fallos) && bien;
    g_object_unref(child);
  }
  return bien;
}

AtspiAccessible* aviso_mostrado = nullptr;

void al_mostrarse(const AtspiEvent* event) {
  if (event->detail1 != 1 || event->source == nullptr || aviso_mostrado != nullptr) return;
  if (rol(event->source) != "notification" || !de_la_app(event->source)) return;
  aviso_mostrado = ATSPI_ACCESSIBLE(g_object_ref(event->source));
  atspi_event_quit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string orden = argv[1];
  if (atspi_init() < 0) return 1;
  if (orden == "oir" && argc >= 4) {
    app_oida = argv[2];
    AtspiEventListener* listener = atspi_event_listener_new_simple(oido, nullptr);
    for (const char* kind :
         {"object:children-changed", "object:state-changed:focused", "object:state-changed:showing",
          "object:state-changed:checked", "object:state-changed:pressed",
          "object:state-changed:selected", "object:property-change:accessible-name",
          "object:text-changed:insert", "window:create", "window:activate"}) {
      atspi_event_listener_register(listener, kind, nullptr);
    }
    std::printf("escuchando\n");
    std::fflush(stdout);
    salir_tras(std::atoi(argv[3]));
    atspi_event_main();
    return 0;
  }
  if (orden == "teclas" && argc >= 4) {
    teclas_consumidas.assign(argv + 3, argv + argc);
    AtspiDeviceListener* listener = atspi_device_listener_new(al_oir_tecla, nullptr, nullptr);
    const auto tipos = static_cast<AtspiKeyEventMask>((1 << ATSPI_KEY_PRESSED_EVENT) |
                                                      (1 << ATSPI_KEY_RELEASED_EVENT));
    // The registry keeps the listener even when it answers false (it could not grab the
    // keys on the X server, which a listener of the toolkits' keys does not need).
    GError* error = nullptr;
    atspi_register_keystroke_listener(
        listener, nullptr, 0, tipos,
        static_cast<AtspiKeyListenerSyncType>(ATSPI_KEYLISTENER_SYNCHRONOUS |
                                              ATSPI_KEYLISTENER_CANCONSUME),
        &error);
    if (error != nullptr) {
      std::fprintf(stderr, "sonda: no key listener: %s\n", error->message);
      return 1;
    }
    std::printf("escuchando\n");
    std::fflush(stdout);
    salir_tras(std::atoi(argv[2]));
    atspi_event_main();
    return 0;
  }
  if (orden == "preguntar") {
    app_oida = argv[2];
    const std::vector<std::string> opciones(argv + 3, argv + argc);
    const bool con_aviso = std::find(opciones.begin(), opciones.end(), "aviso") != opciones.end();
    quieto = std::find(opciones.begin(), opciones.end(), "quieto") != opciones.end();
    if (con_aviso) {
      AtspiEventListener* listener = atspi_event_listener_new_simple(al_mostrarse, nullptr);
      atspi_event_listener_register(listener, "object:state-changed:showing", nullptr);
      std::printf("escuchando\n");
      std::fflush(stdout);
      g_timeout_add_seconds(
          static_cast<guint>(kPaciencia / G_USEC_PER_SEC),
          [](gpointer) {
            atspi_event_quit();
            return G_SOURCE_REMOVE;
          },
          nullptr);
      atspi_event_main();
      if (aviso_mostrado == nullptr) {
        std::fprintf(stderr, "sonda: no notification shown\n");
        return 1;
      }
      std::printf("aviso|%s\n", nombre(aviso_mostrado).c_str());
      std::fflush(stdout);
    }
    AtspiAccessible* window = ventana(argv[2]);
    AtspiAccessible* app =
        window != nullptr ? atspi_accessible_get_application(window, nullptr) : nullptr;
    if (app == nullptr) {
      std::fprintf(stderr, "sonda: no application %s\n", argv[2]);
      return 1;
    }
    // Every answer comes from the application, none from this probe's cache.
    atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);
    int preguntas = 0, fallos = 0;
    // A reader asks the application where it lies without looking at its interfaces first.
    Preguntas donde(app, "application");
    for (dbus_uint32_t coords : kCoordenadas) donde.pedir(kComponent, "GetExtents", {coords});
    preguntas += donde.preguntas();
    fallos += donde.fallos();
    bool bien = preguntar_bajo(app, 0, preguntas, fallos, true);
    if (aviso_mostrado != nullptr)
      bien = preguntar_bajo(aviso_mostrado, 0, preguntas, fallos) && bien;
    std::printf("%d questions, %d errors\n", preguntas, fallos);
    return bien && fallos == 0 ? 0 : 1;
  }
  AtspiAccessible* window = ventana(argv[2]);
  if (window == nullptr) {
    std::fprintf(stderr, "sonda: no application %s\n", argv[2]);
    return 1;
  }
  if (orden == "kit") {
    AtspiAccessible* app = atspi_accessible_get_application(window, nullptr);
    if (app == nullptr) return 1;
    std::printf("kit: %s %s\n", texto(atspi_accessible_get_toolkit_name(app, nullptr)).c_str(),
                texto(atspi_accessible_get_toolkit_version(app, nullptr)).c_str());
    g_object_unref(app);
    return 0;
  }
  if (orden == "arbol") {
    std::string dump;
    volcar(window, 0, dump);
    std::fputs(dump.c_str(), stdout);
    return 0;
  }
  if (orden == "repaso") {
    AtspiAccessible* app = atspi_accessible_get_application(window, nullptr);
    if (app != nullptr) atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);
    const auto marco = caja(window);
    if (!marco) return 1;
    std::string out;
    const gint n = atspi_accessible_get_child_count(window, nullptr);
    for (gint i = 0; i < n; ++i) {
      AtspiAccessible* child = atspi_accessible_get_child_at_index(window, i, nullptr);
      if (child == nullptr) continue;
      repasar(child, *marco, out);
      g_object_unref(child);
    }
    std::fputs(out.c_str(), stdout);
    return 0;
  }
  if (orden == "esperar" && argc >= 4) {
    const gint64 fin = g_get_monotonic_time() + gint64{std::atoi(argv[3])} * G_USEC_PER_SEC;
    const std::vector<std::string> patrones(argv + 4, argv + argc);
    std::string dump;
    std::vector<std::string> falta;
    AtspiAccessible* app = atspi_accessible_get_application(window, nullptr);
    while (true) {
      // Every read asks the application again: a frame may have changed anything.
      if (app != nullptr) atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);
      atspi_accessible_clear_cache(window);
      dump.clear();
      volcar(window, 0, dump);
      falta = faltan(dump, patrones);
      if (falta.empty() || g_get_monotonic_time() >= fin) break;
      g_usleep(50 * 1000);
    }
    std::fputs(dump.c_str(), stdout);
    for (const std::string& patron : falta)
      std::fprintf(stderr, "sonda: no line matches %s\n", patron.c_str());
    return falta.empty() ? 0 : 1;
  }
  if (orden == "escuchar" && argc >= 4) {
    AtspiEventListener* listener =
        atspi_event_listener_new_simple([](const AtspiEvent*) {}, nullptr);
    for (const char* kind : {"object:children-changed", "object:state-changed",
                             "object:property-change", "object:bounds-changed"}) {
      atspi_event_listener_register(listener, kind, nullptr);
    }
    atspi_accessible_get_child_count(window, nullptr);
    std::printf("escuchando\n");
    std::fflush(stdout);
    g_timeout_add_seconds(
        static_cast<guint>(std::atoi(argv[3])),
        [](gpointer) {
          atspi_event_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
    atspi_event_main();
    return 0;
  }
  if (orden == "tabular" && argc >= 4) {
    AtspiEventListener* listener = atspi_event_listener_new_simple(al_tabular, nullptr);
    atspi_event_listener_register(listener, "object:state-changed:focused", nullptr);
    for (int i = 0; i < 30; ++i) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(10 * 1000);
    }
    std::printf("%s|%s|%s\n", texto(atspi_accessible_get_role_name(window, nullptr)).c_str(),
                nombre(window).c_str(), extents(window).c_str());
    AtspiAccessible* app = atspi_accessible_get_application(window, nullptr);
    const int veces = std::atoi(argv[3]);
    std::optional<Caja> dentro;
    if (argc >= 5) dentro = caja_de(argv[4]);
    for (int i = 0; i < veces; ++i) {
      fuente_enfocada = nullptr;
      gchar* argv_tab[] = {const_cast<gchar*>("/usr/bin/xdotool"), const_cast<gchar*>("key"),
                           const_cast<gchar*>("Tab"), nullptr};
      if (!g_spawn_sync(nullptr, argv_tab, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr))
        return 1;
      const gint64 fin = g_get_monotonic_time() + kPaciencia;
      while (fuente_enfocada == nullptr && g_get_monotonic_time() < fin) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(5 * 1000);
      }
      if (fuente_enfocada == nullptr) {
        std::printf("-\n");
        continue;
      }
      // The frame that moved the focus may be followed by one that scrolls it into view:
      // given the window's inside, its extents are read again until they lie in it.
      if (app != nullptr) atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);
      std::string caja;
      if (dentro) {
        const gint64 fin_caja = g_get_monotonic_time() + kPaciencia;
        for (;;) {
          atspi_accessible_clear_cache(fuente_enfocada);
          caja = extents(fuente_enfocada);
          if (en_caja(caja, *dentro) || g_get_monotonic_time() >= fin_caja) break;
          g_usleep(20 * 1000);
        }
      } else {
        g_usleep(80 * 1000);
        atspi_accessible_clear_cache(fuente_enfocada);
        caja = extents(fuente_enfocada);
      }
      std::printf("%s|%s|%s\n",
                  texto(atspi_accessible_get_role_name(fuente_enfocada, nullptr)).c_str(),
                  nombre(fuente_enfocada).c_str(), caja.c_str());
      std::fflush(stdout);
      g_object_unref(fuente_enfocada);
      fuente_enfocada = nullptr;
    }
    return 0;
  }
  if (argc < 4) return 2;
  if (orden == "tarde" && argc >= 6) {
    AtspiAccessible* node = buscar(window, argv[3], argv[4]);
    if (node == nullptr) {
      std::fprintf(stderr, "sonda: no node %s doing %s\n", argv[3], argv[4]);
      return 1;
    }
    // Everything the action needs is read now, as a client's cache holds it.
    AtspiAction* action = atspi_accessible_get_action_iface(node);
    gint indice = -1;
    const gint n = action != nullptr ? atspi_action_get_n_actions(action, nullptr) : 0;
    for (gint i = 0; i < n && indice < 0; ++i)
      if (texto(atspi_action_get_action_name(action, i, nullptr)) == argv[4]) indice = i;
    if (indice < 0) return 1;
    std::printf("listo\n");
    std::fflush(stdout);
    const gint64 fin = g_get_monotonic_time() + kPaciencia;
    while (!g_file_test(argv[5], G_FILE_TEST_EXISTS)) {
      if (g_get_monotonic_time() >= fin) {
        std::fprintf(stderr, "sonda: no file %s\n", argv[5]);
        return 1;
      }
      g_usleep(50 * 1000);
    }
    const bool hecha = atspi_action_do_action(action, indice, nullptr);
    std::printf("%s\n", hecha ? "hecha" : "rechazada");
    return 0;
  }
  if (orden == "accion" && argc >= 5) {
    // A tree read while a frame replaces it may lack the node for a moment: read again.
    AtspiAccessible* app = atspi_accessible_get_application(window, nullptr);
    const gint64 fin = g_get_monotonic_time() + kPaciencia;
    for (int intento = 0; intento == 0 || g_get_monotonic_time() < fin; ++intento) {
      if (intento > 0) {
        g_usleep(100 * 1000);
        if (app != nullptr) atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);
        atspi_accessible_clear_cache(window);
      }
      if (AtspiAccessible* node = buscar(window, argv[3], argv[4]))
        if (hacer(node, argv[4])) return 0;
    }
    std::fprintf(stderr, "sonda: no node %s doing %s\n", argv[3], argv[4]);
    return 1;
  }
  // A node to focus is the first that takes the focus; any other the first of the name.
  AtspiAccessible* node = orden == "foco" ? buscar(window, argv[3], "focus") : nullptr;
  if (node == nullptr) node = buscar(window, argv[3]);
  if (node == nullptr) {
    std::fprintf(stderr, "sonda: no node %s\n", argv[3]);
    return 1;
  }
  if (orden == "descripcion") {
    std::printf("%s\n", texto(atspi_accessible_get_description(node, nullptr)).c_str());
    return 0;
  }
  if (orden == "atributo" && argc >= 5) {
    GHashTable* atributos = atspi_accessible_get_attributes(node, nullptr);
    if (atributos == nullptr) return 1;
    const auto* valor = static_cast<const gchar*>(g_hash_table_lookup(atributos, argv[4]));
    const std::string dicho = valor != nullptr ? valor : "";
    const bool hay = valor != nullptr;
    g_hash_table_unref(atributos);
    if (!hay) return 1;
    std::printf("%s: %s\n", argv[4], dicho.c_str());
    return 0;
  }
  if (orden == "texto") {
    AtspiText* text = atspi_accessible_get_text_iface(node);
    if (text == nullptr) return 1;
    const gint n = atspi_text_get_character_count(text, nullptr);
    std::printf("texto: %s\n", texto(atspi_text_get_text(text, 0, n, nullptr)).c_str());
    g_object_unref(text);
    return 0;
  }
  if (orden == "foco") {
    AtspiEventListener* listener = atspi_event_listener_new_simple(al_enfocar, nullptr);
    atspi_event_listener_register(listener, "object:state-changed:focused", nullptr);
    // The application learns of the new listener through the registry, asynchronously.
    for (int i = 0; i < 30; ++i) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(10 * 1000);
    }
    if (!hacer(node, "focus")) return 1;
    g_timeout_add_seconds(
        static_cast<guint>(kPaciencia / G_USEC_PER_SEC),
        [](gpointer) {
          atspi_event_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
    atspi_event_main();
    if (enfocado.empty()) return 1;
    std::printf("foco: %s\n", enfocado.c_str());
    return 0;
  }
  return 2;
}

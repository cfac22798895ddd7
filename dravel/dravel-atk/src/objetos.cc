// The ATK objects of the bridge: one application object and one object per published node,
// which read their answers from the bridge's current snapshot. Only the bridge's thread
// creates them or calls into them.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "impl.h"
#include "lineas.h"

namespace {

using dravel_atk::Accion;
using dravel_atk::Acciones;
using dravel_atk::Bounds;
using dravel_atk::caracteres;
using dravel_atk::NodeId;
using dravel_atk::Nodo;
using dravel_atk::Nucleo;
using dravel_atk::Rol;
using dravel_atk::texto_de;

struct DravelAplicacion {
  AtkObject parent;
  Nucleo* impl;
};
struct DravelAplicacionClass {
  AtkObjectClass parent_class;
};

// A node's object keeps the role it was made with: a node whose role changes gets a new
// object, so that no reader goes on telling the old role.
struct DravelNodo {
  AtkObject parent;
  Nucleo* impl;
  NodeId id;
  AtkRole rol;
};
struct DravelNodoClass {
  AtkObjectClass parent_class;
};

// The window: a node that also announces its creation and activation.
struct DravelVentana {
  DravelNodo parent;
};
struct DravelVentanaClass {
  DravelNodoClass parent_class;
};

// A notification: what changed in the window's statuses, told once, outside the tree.
struct DravelAviso {
  AtkObject parent;
  Nucleo* impl;
  gchar* texto;
};
struct DravelAvisoClass {
  AtkObjectClass parent_class;
};

// A text the reader reads (a label, a heading, a status): a node with the text interface.
struct DravelTexto {
  DravelNodo parent;
};
struct DravelTextoClass {
  DravelNodoClass parent_class;
};

AtkObject* raiz_atk = nullptr;

// The key listeners (atk-bridge's), touched only on the bridge's thread; their count is read
// from any thread.
struct OyenteTecla {
  AtkKeySnoopFunc funcion;
  gpointer data;
};
std::map<guint, OyenteTecla> oyentes_tecla;
guint siguiente_oyente = 1;
std::atomic<size_t> cuenta_oyentes{0};

// The platform's names of the actions, in the order of `Accion`.
constexpr std::array<const char*, dravel_atk::kAcciones> kNombresAccion = {
    "click", "focus", "collapse", "expand", "scroll_into_view"};

// The n-th action the node offers, in the order of `Accion`.
std::optional<Accion> accion_n(Acciones acciones, gint n) {
  if (n < 0) return std::nullopt;
  for (int a = 0; a < dravel_atk::kAcciones; ++a) {
    const auto accion = static_cast<Accion>(a);
    if (acciones.tiene(accion) && n-- == 0) return accion;
  }
  return std::nullopt;
}

const Nodo* nodo_de(AtkObject* object, NodeId* id = nullptr) {
  auto* self = reinterpret_cast<DravelNodo*>(object);
  if (id != nullptr) *id = self->id;
  return self->impl != nullptr ? self->impl->nodo(self->id) : nullptr;
}

// Reading the window's contents is what a client does first; before the bridge is active
// it counts as the client asking for the tree.
void leyendo_contenido(AtkObject* object) {
  auto* self = reinterpret_cast<DravelNodo*>(object);
  if (self->impl != nullptr && self->id == dravel_atk::kRaiz) self->impl->pedido_por_cliente();
}

// The text a node offers: what it keeps for a reader to read on demand, else its own.
const std::string& texto_o_vacio(AtkText* text) {
  static const std::string vacio;
  const Nodo* nodo = nodo_de(ATK_OBJECT(text));
  if (nodo == nullptr) return vacio;
  return nodo->texto_a_pedido ? *nodo->texto_a_pedido : texto_de(*nodo);
}

// The text a node offers as a reader reads it: with the lines the screen lays it out in, but
// for a text kept for reading on demand, which the screen does not show.
dravel_atk::TextoLeido texto_leido(AtkText* text) {
  static const std::vector<dravel_atk::Renglon> ninguno;
  const Nodo* nodo = nodo_de(ATK_OBJECT(text));
  const bool mostrado = nodo != nullptr && !nodo->texto_a_pedido;
  return dravel_atk::TextoLeido(texto_o_vacio(text), mostrado ? nodo->renglones : ninguno);
}

// The characters [inicio, fin) of `texto` (fin -1: to the end), a new string.
gchar* subcadena(const std::string& texto, gint inicio, gint fin) {
  if (!g_utf8_validate(texto.data(), static_cast<gssize>(texto.size()), nullptr))
    return g_strdup("");
  const glong n = g_utf8_strlen(texto.c_str(), -1);
  const glong a = std::clamp<glong>(inicio, 0, n);
  const glong b = fin < 0 ? n : std::clamp<glong>(fin, a, n);
  return g_utf8_substring(texto.c_str(), a, b);
}

// A box of the node's, in window pixels, in the coordinates asked for: the screen's, the
// window's own pixels, or its parent's (the window's less the parent's origin).
AtkRectangle en_coordenadas(AtkObject* object, const Bounds& caja, AtkCoordType coords) {
  const auto& impl = *reinterpret_cast<DravelNodo*>(object)->impl;
  AtkRectangle r = dravel_atk::extents_pantalla(impl, caja);
  if (coords != ATK_XY_SCREEN) {
    r.x -= static_cast<gint>(std::lround(impl.origen_x.load()));
    r.y -= static_cast<gint>(std::lround(impl.origen_y.load()));
    if (coords == ATK_XY_PARENT) {
      AtkObject* padre = atk_object_get_parent(object);
      const Nodo* p = padre != nullptr && padre != impl.aplicacion ? nodo_de(padre) : nullptr;
      if (p != nullptr && p->bounds) {
        r.x -= static_cast<gint>(std::lround(p->bounds->x0));
        r.y -= static_cast<gint>(std::lround(p->bounds->y0));
      }
    }
  }
  return r;
}

// The box of the characters [inicio, fin) of a text in the coordinates asked for: that of
// the lines they lie on, else the node's own.
AtkRectangle caja_de_tramo(AtkText* text, gint inicio, gint fin, AtkCoordType coords) {
  AtkObject* object = ATK_OBJECT(text);
  const Nodo* nodo = nodo_de(object);
  if (nodo == nullptr) return {0, 0, 0, 0};
  const std::optional<Bounds> caja = texto_leido(text).caja({inicio, fin});
  return en_coordenadas(object, caja ? *caja : nodo->bounds.value_or(Bounds{}), coords);
}

}  // namespace

extern "C" {
static void dravel_aplicacion_componente_init(AtkComponentIface* iface);
static void dravel_nodo_componente_init(AtkComponentIface* iface);
static void dravel_nodo_accion_init(AtkActionIface* iface);
static void dravel_ventana_window_init(AtkWindowIface* iface);
static void dravel_texto_text_init(AtkTextIface* iface);
}

G_DEFINE_TYPE_WITH_CODE(DravelAplicacion, dravel_aplicacion, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT,
                                              dravel_aplicacion_componente_init))
G_DEFINE_TYPE(DravelAviso, dravel_aviso, ATK_TYPE_OBJECT)
G_DEFINE_TYPE_WITH_CODE(DravelNodo, dravel_nodo, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, dravel_nodo_componente_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, dravel_nodo_accion_init))
G_DEFINE_TYPE_WITH_CODE(DravelVentana, dravel_ventana, dravel_nodo_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_WINDOW, dravel_ventana_window_init))
G_DEFINE_TYPE_WITH_CODE(DravelTexto, dravel_texto, dravel_nodo_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, dravel_texto_text_init))

static void dravel_aplicacion_init(DravelAplicacion* self) { self->impl = nullptr; }

static void dravel_aplicacion_class_init(DravelAplicacionClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = [](AtkObject* object) -> const gchar* {
    auto* self = reinterpret_cast<DravelAplicacion*>(object);
    return self->impl != nullptr ? self->impl->opciones.aplicacion.c_str() : "";
  };
  atk->get_role = [](AtkObject*) { return ATK_ROLE_APPLICATION; };
  atk->get_parent = [](AtkObject*) -> AtkObject* { return nullptr; };
  atk->get_index_in_parent = [](AtkObject*) -> gint { return -1; };
  atk->get_n_children = [](AtkObject* object) -> gint {
    return reinterpret_cast<DravelAplicacion*>(object)->impl != nullptr ? 1 : 0;
  };
  atk->ref_child = [](AtkObject* object, gint i) -> AtkObject* {
    auto* self = reinterpret_cast<DravelAplicacion*>(object);
    if (self->impl == nullptr || i != 0) return nullptr;
    AtkObject* ventana = self->impl->objeto(dravel_atk::kRaiz);
    return ventana != nullptr ? ATK_OBJECT(g_object_ref(ventana)) : nullptr;
  };
  atk->ref_state_set = [](AtkObject*) { return atk_state_set_new(); };
}

// The application is its one window on the screen: a reader that asks where the application
// lies, as readers do of the root without looking at its interfaces, is told the window's
// place. Its parent is the desktop, whose coordinates are the screen's.
static void dravel_aplicacion_componente_init(AtkComponentIface* iface) {
  iface->get_extents = [](AtkComponent* component, gint* x, gint* y, gint* w, gint* h,
                          AtkCoordType coords) {
    *x = *y = *w = *h = 0;
    auto* self = reinterpret_cast<DravelAplicacion*>(component);
    AtkObject* ventana = self->impl != nullptr ? self->impl->objeto(dravel_atk::kRaiz) : nullptr;
    if (ventana == nullptr) return;
    atk_component_get_extents(ATK_COMPONENT(ventana), x, y, w, h,
                              coords == ATK_XY_PARENT ? ATK_XY_SCREEN : coords);
  };
  iface->get_layer = [](AtkComponent*) { return ATK_LAYER_WINDOW; };
}

static void dravel_aviso_init(DravelAviso* self) {
  self->impl = nullptr;
  self->texto = nullptr;
}

static void dravel_aviso_class_init(DravelAvisoClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = [](GObject* object) {
    g_free(reinterpret_cast<DravelAviso*>(object)->texto);
    G_OBJECT_CLASS(dravel_aviso_parent_class)->finalize(object);
  };
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = [](AtkObject* object) -> const gchar* {
    return reinterpret_cast<DravelAviso*>(object)->texto;
  };
  atk->get_role = [](AtkObject*) { return ATK_ROLE_NOTIFICATION; };
  atk->get_parent = [](AtkObject* object) -> AtkObject* {
    auto* self = reinterpret_cast<DravelAviso*>(object);
    return self->impl != nullptr ? self->impl->objeto(dravel_atk::kRaiz) : nullptr;
  };
  atk->get_index_in_parent = [](AtkObject*) -> gint { return -1; };
  atk->get_n_children = [](AtkObject*) -> gint { return 0; };
  atk->ref_child = [](AtkObject*, gint) -> AtkObject* { return nullptr; };
  atk->ref_state_set = [](AtkObject* object) {
    AtkStateSet* set = atk_state_set_new();
    if (reinterpret_cast<DravelAviso*>(object)->impl == nullptr) {
      atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
      return set;
    }
    for (AtkStateType s : {ATK_STATE_VISIBLE, ATK_STATE_SHOWING, ATK_STATE_ENABLED})
      atk_state_set_add_state(set, s);
    return set;
  };
}

static void dravel_nodo_init(DravelNodo* self) {
  self->impl = nullptr;
  self->id = 0;
  self->rol = ATK_ROLE_INVALID;
}

static void dravel_nodo_class_init(DravelNodoClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = [](AtkObject* object) -> const gchar* {
    const Nodo* nodo = nodo_de(object);
    return nodo != nullptr && nodo->label ? nodo->label->c_str() : nullptr;
  };
  atk->get_description = [](AtkObject* object) -> const gchar* {
    const Nodo* nodo = nodo_de(object);
    return nodo != nullptr && nodo->description ? nodo->description->c_str() : nullptr;
  };
  atk->get_role = [](AtkObject* object) {
    auto* self = reinterpret_cast<DravelNodo*>(object);
    return self->impl != nullptr ? self->rol : ATK_ROLE_INVALID;
  };
  atk->get_attributes = [](AtkObject* object) -> AtkAttributeSet* {
    const Nodo* nodo = nodo_de(object);
    if (nodo == nullptr) return nullptr;
    AtkAttributeSet* set = nullptr;
    const auto poner = [&](const char* name, const char* value) {
      auto* a = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
      a->name = g_strdup(name);
      a->value = g_strdup(value);
      set = g_slist_append(set, a);
    };
    // A heading tells its level, as a web page's does: a reader says it and moves by it.
    if (nodo->nivel) poner("level", std::to_string(*nodo->nivel).c_str());
    // No node is published as a live region: a reader would read the whole of one whose text
    // changed (a card, its proposal included) besides the notification that tells what
    // changed, and each result is to be told once. The notification is the one voice.
    return set;
  };
  atk->get_parent = [](AtkObject* object) -> AtkObject* {
    auto* self = reinterpret_cast<DravelNodo*>(object);
    if (self->impl == nullptr) return nullptr;
    if (self->id == dravel_atk::kRaiz) return self->impl->aplicacion;
    const auto it = self->impl->indice.padre.find(self->id);
    return it != self->impl->indice.padre.end() ? self->impl->objeto(it->second) : nullptr;
  };
  atk->get_index_in_parent = [](AtkObject* object) -> gint {
    auto* self = reinterpret_cast<DravelNodo*>(object);
    if (self->impl == nullptr) return -1;
    if (self->id == dravel_atk::kRaiz) return 0;
    const auto it = self->impl->indice.padre.find(self->id);
    if (it == self->impl->indice.padre.end()) return -1;
    const Nodo* padre = self->impl->nodo(it->second);
    if (padre == nullptr) return -1;
    const auto at = std::find(padre->children.begin(), padre->children.end(), self->id);
    return at != padre->children.end() ? static_cast<gint>(at - padre->children.begin()) : -1;
  };
  atk->get_n_children = [](AtkObject* object) -> gint {
    leyendo_contenido(object);
    const Nodo* nodo = nodo_de(object);
    return nodo != nullptr ? static_cast<gint>(nodo->children.size()) : 0;
  };
  atk->ref_child = [](AtkObject* object, gint i) -> AtkObject* {
    leyendo_contenido(object);
    const Nodo* nodo = nodo_de(object);
    if (nodo == nullptr || i < 0 || static_cast<size_t>(i) >= nodo->children.size()) {
      return nullptr;
    }
    AtkObject* child = reinterpret_cast<DravelNodo*>(object)->impl->objeto(nodo->children[i]);
    return child != nullptr ? ATK_OBJECT(g_object_ref(child)) : nullptr;
  };
  atk->ref_state_set = [](AtkObject* object) {
    AtkStateSet* set = atk_state_set_new();
    NodeId id = 0;
    const Nodo* nodo = nodo_de(object, &id);
    if (nodo == nullptr) {
      atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
      return set;
    }
    const auto impl = reinterpret_cast<DravelNodo*>(object)->impl;
    std::uint64_t bits = dravel_atk::estados(*nodo, impl->foco() == id);
    if (id == dravel_atk::kRaiz && !impl->ventana_activa)
      bits &= ~(std::uint64_t{1} << ATK_STATE_ACTIVE);
    for (int s = 0; s < ATK_STATE_LAST_DEFINED; ++s) {
      if ((bits >> s) & 1u) atk_state_set_add_state(set, static_cast<AtkStateType>(s));
    }
    return set;
  };
}

static void dravel_nodo_componente_init(AtkComponentIface* iface) {
  iface->get_extents = [](AtkComponent* component, gint* x, gint* y, gint* w, gint* h,
                          AtkCoordType coords) {
    *x = *y = *w = *h = 0;
    AtkObject* object = ATK_OBJECT(component);
    const Nodo* nodo = nodo_de(object);
    // A node without a box of its own reports an empty one at the window's top-left corner,
    // inside the window rather than at the screen's corner.
    if (nodo == nullptr) return;
    const AtkRectangle r = en_coordenadas(object, nodo->bounds.value_or(Bounds{}), coords);
    *x = r.x;
    *y = r.y;
    *w = r.width;
    *h = r.height;
  };
  iface->grab_focus = [](AtkComponent* component) -> gboolean {
    NodeId id = 0;
    const Nodo* nodo = nodo_de(ATK_OBJECT(component), &id);
    if (nodo == nullptr || !nodo->acciones.tiene(Accion::Focus)) return FALSE;
    auto* impl = reinterpret_cast<DravelNodo*>(component)->impl;
    if (impl->manejadores.accion) impl->manejadores.accion({Accion::Focus, id, std::nullopt});
    return TRUE;
  };
  iface->get_layer = [](AtkComponent*) { return ATK_LAYER_WIDGET; };
}

static void dravel_nodo_accion_init(AtkActionIface* iface) {
  iface->get_n_actions = [](AtkAction* action) -> gint {
    const Nodo* nodo = nodo_de(ATK_OBJECT(action));
    return nodo != nullptr ? std::popcount(nodo->acciones.bits) : 0;
  };
  iface->do_action = [](AtkAction* action, gint i) -> gboolean {
    NodeId id = 0;
    const Nodo* nodo = nodo_de(ATK_OBJECT(action), &id);
    if (nodo == nullptr) return FALSE;
    const auto accion = accion_n(nodo->acciones, i);
    if (!accion) return FALSE;
    auto* impl = reinterpret_cast<DravelNodo*>(action)->impl;
    if (impl->manejadores.accion) impl->manejadores.accion({*accion, id, std::nullopt});
    return TRUE;
  };
  iface->get_name = [](AtkAction* action, gint i) -> const gchar* {
    const Nodo* nodo = nodo_de(ATK_OBJECT(action));
    if (nodo == nullptr) return nullptr;
    const auto accion = accion_n(nodo->acciones, i);
    return accion ? kNombresAccion[static_cast<size_t>(*accion)] : nullptr;
  };
  iface->get_localized_name = iface->get_name;
  iface->get_description = [](AtkAction*, gint) -> const gchar* { return nullptr; };
  iface->get_keybinding = [](AtkAction*, gint) -> const gchar* { return nullptr; };
}

static void dravel_ventana_init(DravelVentana*) {}
static void dravel_ventana_class_init(DravelVentanaClass*) {}
static void dravel_ventana_window_init(AtkWindowIface*) {}

static void dravel_texto_init(DravelTexto*) {}
static void dravel_texto_class_init(DravelTextoClass*) {}

static void dravel_texto_text_init(AtkTextIface* iface) {
  iface->get_text = [](AtkText* text, gint inicio, gint fin) -> gchar* {
    return subcadena(texto_o_vacio(text), inicio, fin);
  };
  iface->get_character_count = [](AtkText* text) -> gint {
    return caracteres(texto_o_vacio(text));
  };
  iface->get_caret_offset = [](AtkText*) -> gint { return 0; };
  iface->get_character_at_offset = [](AtkText* text, gint offset) -> gunichar {
    gchar* c = subcadena(texto_o_vacio(text), offset, offset + 1);
    const gunichar u = *c != '\0' ? g_utf8_get_char(c) : 0;
    g_free(c);
    return u;
  };
  // A character is itself; a word runs between spaces; a line is one the screen shows; a
  // sentence and a paragraph are the whole text.
  iface->get_string_at_offset = [](AtkText* text, gint offset, AtkTextGranularity granularity,
                                   gint* inicio, gint* fin) -> gchar* {
    const dravel_atk::Tramo t = texto_leido(text).en(offset, granularity);
    *inicio = t.inicio;
    *fin = t.fin;
    return subcadena(texto_o_vacio(text), t.inicio, t.fin);
  };
  iface->get_text_at_offset = [](AtkText* text, gint offset, AtkTextBoundary boundary, gint* inicio,
                                 gint* fin) -> gchar* {
    const dravel_atk::Tramo t = texto_leido(text).en(offset, boundary);
    *inicio = t.inicio;
    *fin = t.fin;
    return subcadena(texto_o_vacio(text), t.inicio, t.fin);
  };
  iface->get_n_selections = [](AtkText*) -> gint { return 0; };
  iface->get_run_attributes = [](AtkText* text, gint, gint* inicio, gint* fin) -> AtkAttributeSet* {
    *inicio = 0;
    *fin = caracteres(texto_o_vacio(text));
    return nullptr;
  };
  // A character lies where its line does: a review tells the lines apart by their places.
  iface->get_character_extents = [](AtkText* text, gint offset, gint* x, gint* y, gint* w, gint* h,
                                    AtkCoordType coords) {
    const AtkRectangle r = caja_de_tramo(text, offset, offset + 1, coords);
    *x = r.x;
    *y = r.y;
    *w = r.width;
    *h = r.height;
  };
  iface->get_range_extents = [](AtkText* text, gint inicio, gint fin, AtkCoordType coords,
                                AtkTextRectangle* rect) {
    const AtkRectangle r = caja_de_tramo(text, inicio, fin, coords);
    *rect = {r.x, r.y, r.width, r.height};
  };
}

namespace dravel_atk {

gint caracteres(const std::string& texto) {
  if (!g_utf8_validate(texto.data(), static_cast<gssize>(texto.size()), nullptr)) return 0;
  return static_cast<gint>(g_utf8_strlen(texto.c_str(), -1));
}

AtkRole rol_de_objeto(AtkObject* objeto) { return reinterpret_cast<DravelNodo*>(objeto)->rol; }

AtkRectangle extents_pantalla(const Nucleo& impl, const Nodo& nodo) {
  return extents_pantalla(impl, nodo.bounds.value_or(Bounds{}));
}

AtkRectangle extents_pantalla(const Nucleo& impl, const Bounds& b) {
  const auto entero = [](double v) {
    constexpr double tope = std::numeric_limits<gint>::max() / 2;
    return static_cast<gint>(std::lround(std::isfinite(v) ? std::clamp(v, -tope, tope) : 0.0));
  };
  const double ox = impl.origen_x.load();
  const double oy = impl.origen_y.load();
  const gint x = entero(ox + b.x0);
  const gint y = entero(oy + b.y0);
  return {x, y, std::max(0, entero(ox + b.x1) - x), std::max(0, entero(oy + b.y1) - y)};
}

AtkObject* crear_aplicacion(Nucleo* impl) {
  auto* self = static_cast<DravelAplicacion*>(g_object_new(dravel_aplicacion_get_type(), nullptr));
  self->impl = impl;
  return ATK_OBJECT(self);
}

AtkObject* crear_objeto(Nucleo* impl, NodeId id, AtkRole rol) {
  // An image offers the text interface too: a code's node keeps there what it encodes, for a
  // reader to read when asked; its changes are never told (`es_texto` leaves it out).
  const GType tipo = rol == ATK_ROLE_FRAME                    ? dravel_ventana_get_type()
                     : es_texto(rol) || rol == ATK_ROLE_IMAGE ? dravel_texto_get_type()
                                                              : dravel_nodo_get_type();
  auto* self = static_cast<DravelNodo*>(g_object_new(tipo, nullptr));
  self->impl = impl;
  self->id = id;
  self->rol = rol;
  return ATK_OBJECT(self);
}

AtkObject* crear_aviso(Nucleo* impl, const std::string& texto) {
  auto* self = static_cast<DravelAviso*>(g_object_new(dravel_aviso_get_type(), nullptr));
  self->impl = impl;
  self->texto = g_strdup(texto.c_str());
  return ATK_OBJECT(self);
}

void soltar_objeto(AtkObject* objeto) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(objeto, dravel_nodo_get_type())) {
    reinterpret_cast<DravelNodo*>(objeto)->impl = nullptr;
  } else if (G_TYPE_CHECK_INSTANCE_TYPE(objeto, dravel_aviso_get_type())) {
    reinterpret_cast<DravelAviso*>(objeto)->impl = nullptr;
  } else {
    reinterpret_cast<DravelAplicacion*>(objeto)->impl = nullptr;
  }
  g_object_unref(objeto);
}

void instalar_raiz(AtkObject* aplicacion) {
  raiz_atk = aplicacion;
  auto* klass = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
  klass->get_root = [] { return raiz_atk; };
  // The toolkit names itself, as GTK does: a reader keeps its settings per toolkit.
  klass->get_toolkit_name = [] { return "dravel"; };
  klass->get_toolkit_version = [] { return DRAVEL_VERSION; };
  klass->add_key_event_listener = [](AtkKeySnoopFunc funcion, gpointer data) -> guint {
    const guint id = siguiente_oyente++;
    oyentes_tecla.emplace(id, OyenteTecla{funcion, data});
    cuenta_oyentes = oyentes_tecla.size();
    return id;
  };
  klass->remove_key_event_listener = [](guint id) {
    oyentes_tecla.erase(id);
    cuenta_oyentes = oyentes_tecla.size();
  };
}

bool hay_oyentes_de_teclas() { return cuenta_oyentes.load() > 0; }

bool llamar_oyentes_de_teclas(AtkKeyEventStruct* evento) {
  // Every listener hears the key, as toolkits do; a listener may remove itself meanwhile.
  std::vector<OyenteTecla> oyentes;
  for (const auto& [id, oyente] : oyentes_tecla) oyentes.push_back(oyente);
  bool consumida = false;
  for (const OyenteTecla& o : oyentes) consumida = o.funcion(evento, o.data) != 0 || consumida;
  return consumida;
}

}  // namespace dravel_atk

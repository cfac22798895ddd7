// The main window's keys: the probe, the runtime's own repeat and its hand-over to the
// system's, the tree a key is taken against when no frame came since the last change, Tab
// traversal, the keys that move the focus inside a focus row, Enter and Space
// on the focused node, copy, then `on_key`, then the
// page and end keys the application leaves to the scroll areas; bringing the focus into
// view in the scroll areas around it; and the focused node's ring, inside its clipping
// ancestors.
#include <base/entorno.h>
#include <dravel_compositor/hit.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "a11y/arbol.h"
#include "eventloop/aviso.h"
#include "eventloop/input.h"
#include "eventloop/maquina.h"
#include "eventloop/vigia.h"
#include "fatal.h"

namespace dravel_ui {

namespace cm = dravel_compositor;
using dravel_entrada::Character;
using dravel_entrada::KeyState;
using dravel_entrada::Named;
using dravel_entrada::NamedKey;

namespace eventloop::input {

bool repite(const window_event::KeyboardInput& key, const dravel_entrada::Modifiers& modifiers) {
  if (const auto* n = std::get_if<Named>(&key.key)) {
    switch (n->key) {
      case NamedKey::Up:
      case NamedKey::Down:
      case NamedKey::Left:
      case NamedKey::Right:
      case NamedKey::Backspace:
      case NamedKey::Delete:
        return true;
      default:
        break;
    }
  }
  return key.text.has_value() && !modifiers.ctrl && !modifiers.alt && !modifiers.meta;
}

bool misma_tecla(const ShellKey& a, const ShellKey& b) { return a == b; }

bool modificador_tenido(const ShellKey& key, const dravel_entrada::Modifiers& modifiers) {
  const auto* n = std::get_if<Named>(&key);
  if (!n) return true;
  switch (n->key) {
    case NamedKey::Shift:
      return modifiers.shift;
    case NamedKey::Control:
      return modifiers.ctrl;
    case NamedKey::Alt:
      return modifiers.alt;
    case NamedKey::Meta:
      return modifiers.meta;
    default:
      return true;
  }
}

bool interruptor_probe(std::optional<std::string_view> valor) {
  return valor.has_value() && *valor != "0";
}

namespace {

constexpr std::string_view kNombres[] = {
    "Enter",      "Escape", "Backspace", "Tab",      "Space",       "Delete",    "Insert",
    "Home",       "End",    "PageUp",    "PageDown", "ArrowUp",     "ArrowDown", "ArrowLeft",
    "ArrowRight", "Shift",  "Control",   "Alt",      "Super",       "CapsLock",  "F1",
    "F2",         "F3",     "F4",        "F5",       "F6",          "F7",        "F8",
    "F9",         "F10",    "F11",       "F12",      "Unidentified"};

std::string debug_texto(std::string_view t) {
  std::string out = "\"";
  for (char c : t) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool probe_on() {
  static const bool on = [] {
    const std::optional<std::string> v = base::entorno::variable("DRAVEL_DEBUG_KEY");
    return interruptor_probe(v ? std::optional<std::string_view>(*v) : std::nullopt);
  }();
  return on;
}

}  // namespace

std::string linea_de_tecla(const window_event::KeyboardInput& key,
                           const dravel_entrada::Modifiers& modifiers, uint64_t epoch_ms) {
  std::string logical;
  if (const auto* c = std::get_if<Character>(&key.key))
    logical = "Character(" + debug_texto(c->text) + ")";
  else
    logical = fmt::format("Named({})", kNombres[static_cast<size_t>(std::get<Named>(key.key).key)]);
  return fmt::format(
      "dravel-key: t={} state={} repeat={} logical={} text={} text_all_mods=None mods=Some({})",
      epoch_ms, key.state == KeyState::Pressed ? "Pressed" : "Released", key.repeat, logical,
      key.text ? "Some(" + debug_texto(*key.text) + ")" : std::string("None"),
      dravel_entrada::depuracion(modifiers));
}

bool key_is_char(const dravel_entrada::Key& key, char c) {
  const auto* ch = std::get_if<Character>(&key);
  if (!ch || ch->text.size() != 1) return false;
  auto lower = [](char v) { return v >= 'A' && v <= 'Z' ? static_cast<char>(v - 'A' + 'a') : v; };
  return lower(ch->text[0]) == lower(c);
}

namespace {

// The child positions from node `desde` down to node `hasta`, which lies in its subtree.
std::vector<size_t> camino_entre(std::span<const cm::MountedNode> nodes, size_t desde,
                                 size_t hasta) {
  std::vector<size_t> camino;
  for (size_t p = desde; p != hasta;) {
    size_t posicion = 0;
    size_t hijo = p + 1;
    while (hijo < nodes[p].subtree_end && !(hijo <= hasta && hasta < nodes[hijo].subtree_end)) {
      hijo = std::max(hijo + 1, nodes[hijo].subtree_end);
      ++posicion;
    }
    if (hijo >= nodes[p].subtree_end) return {};
    camino.push_back(posicion);
    p = hijo;
  }
  return camino;
}

// The node the child positions lead to from node `desde`, if they lead to one.
std::optional<size_t> seguir_camino(std::span<const cm::MountedNode> nodes, size_t desde,
                                    const std::vector<size_t>& camino) {
  size_t p = desde;
  for (size_t posicion : camino) {
    size_t hijo = p + 1;
    for (size_t k = 0; k < posicion && hijo < nodes[p].subtree_end; ++k)
      hijo = std::max(hijo + 1, nodes[hijo].subtree_end);
    if (hijo >= nodes[p].subtree_end) return std::nullopt;
    p = hijo;
  }
  return p;
}

}  // namespace

void seguir_foco(std::optional<uint64_t>& focus, std::optional<RuntimeState::LugarDelFoco>& lugar,
                 std::span<const cm::MountedNode> nodes,
                 const dravel_layout::ComputedLayout& layout, bool pantalla) {
  const auto enfocable = [&](size_t i) {
    return nodes[i].focus_key && layout.get(nodes[i].layout_node).has_value();
  };
  const auto esta = [&](uint64_t key) {
    for (size_t i = 0; i < nodes.size(); ++i)
      if (nodes[i].focus_key == key && enfocable(i)) return true;
    return false;
  };
  if (pantalla) {
    focus.reset();
    for (size_t i = 0; i < nodes.size() && !focus; ++i)
      if (enfocable(i)) focus = nodes[i].focus_key;
  } else if (focus && lugar && !esta(*focus)) {
    std::optional<uint64_t> nuevo;
    for (uint64_t key : lugar->ancestros) {
      if (esta(key)) {
        nuevo = key;
        break;
      }
    }
    // What stands where it stood, under the same keyed node, as when the control pressed
    // gives way to the text that tells what it did.
    if (!nuevo && !nodes.empty()) {
      std::optional<size_t> ancla;
      if (!lugar->ancla_foco && !lugar->ancla_geometria) ancla = 0;
      for (size_t i = 0; i < nodes.size() && !ancla; ++i)
        if ((lugar->ancla_foco && nodes[i].focus_key == lugar->ancla_foco) ||
            (!lugar->ancla_foco && nodes[i].geometry_key == lugar->ancla_geometria))
          ancla = i;
      if (ancla)
        if (const auto en_su_lugar = seguir_camino(nodes, *ancla, lugar->camino);
            en_su_lugar && enfocable(*en_su_lugar))
          nuevo = nodes[*en_su_lugar].focus_key;
    }
    for (size_t i = lugar->indice; i < nodes.size() && !nuevo; ++i)
      if (enfocable(i)) nuevo = nodes[i].focus_key;
    for (size_t i = std::min(lugar->indice, nodes.size()); i-- > 0 && !nuevo;)
      if (enfocable(i)) nuevo = nodes[i].focus_key;
    focus = nuevo;
  }
  lugar.reset();
  if (!focus) return;
  std::vector<size_t> abiertos;  // the ancestors of node i, innermost last
  for (size_t i = 0; i < nodes.size(); ++i) {
    while (!abiertos.empty() && i >= nodes[abiertos.back()].subtree_end) abiertos.pop_back();
    if (nodes[i].focus_key == focus && enfocable(i)) {
      RuntimeState::LugarDelFoco l;
      l.indice = i;
      for (size_t k = abiertos.size(); k-- > 0;)
        if (enfocable(abiertos[k]) && nodes[abiertos[k]].focus_key != focus)
          l.ancestros.push_back(*nodes[abiertos[k]].focus_key);
      size_t ancla = 0;
      for (size_t k = abiertos.size(); k-- > 0;) {
        const cm::MountedNode& a = nodes[abiertos[k]];
        if (a.focus_key || a.geometry_key) {
          ancla = abiertos[k];
          if (a.focus_key)
            l.ancla_foco = a.focus_key;
          else
            l.ancla_geometria = a.geometry_key;
          break;
        }
      }
      l.camino = camino_entre(nodes, ancla, i);
      lugar = std::move(l);
      return;
    }
    if (nodes[i].subtree_end > i + 1) abiertos.push_back(i);
  }
}

void seguir_titulo_y_foco(AppBridge& app, const ModelBox& model, std::string& title,
                          bool& titulo_propio, Window& window, EntradaPrincipal& entrada,
                          std::span<const cm::MountedNode> nodes,
                          const dravel_layout::ComputedLayout& layout) {
  bool pantalla = false;
  if (std::optional<std::string> titulo = app.titulo(model); titulo && *titulo != title) {
    pantalla = std::exchange(titulo_propio, true);
    title = std::move(*titulo);
    window.set_title(title);
  }
  // The window opens with its first focusable node focused, so that a reader tells where the
  // user stands from the start.
  if (!entrada.foco_de_apertura && !entrada.focus) pantalla = true;
  seguir_foco(entrada.focus, entrada.lugar_del_foco, nodes, layout, pantalla);
  if (entrada.focus) entrada.foco_de_apertura = true;
}

void pintar_foco(dravel_scene::Scene& scene, std::span<const cm::MountedNode> nodes,
                 const dravel_layout::ComputedLayout& layout, std::optional<uint64_t> focus) {
  if (!focus) return;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const cm::MountedNode& n = nodes[i];
    if (n.focus_key != focus) continue;
    std::optional<dravel_layout::Rect> r = layout.get(n.layout_node);
    if (!r) continue;
    const double margen = 2.0;
    dravel_scene::Stroke trazo;
    trazo.width = 2.0;
    // How far outside the node the ring reaches.
    const double alcance = margen + trazo.width / 2.0;
    // The ring is cut by the clipping nodes around the focus that cut the control itself, so
    // that a control scrolled under an area's edge draws no ring over what lies beyond it. A
    // clipping node that shows the whole control shows its whole ring too, though the ring
    // reaches past its edge: a control at the top of a panel keeps the ring's top.
    std::optional<dravel_scene::Rect> recorte;
    cm::for_each_ancestor(nodes, i, [&](size_t j) {
      if (!nodes[j].clip) return true;
      const std::optional<dravel_layout::Rect> c = layout.get(nodes[j].layout_node);
      if (!c) return true;
      dravel_scene::Rect cr{c->x, c->y, c->x + c->w, c->y + c->h};
      constexpr float kHolgura = 0.5f;
      if (r->x >= c->x - kHolgura && r->y >= c->y - kHolgura &&
          r->x + r->w <= c->x + c->w + kHolgura && r->y + r->h <= c->y + c->h + kHolgura)
        cr = cr.inflate(alcance, alcance);
      if (recorte)
        cr = dravel_scene::Rect{std::max(cr.x0, recorte->x0), std::max(cr.y0, recorte->y0),
                                std::min(cr.x1, recorte->x1), std::min(cr.y1, recorte->y1)};
      recorte = cr;
      return true;
    });
    dravel_scene::RoundedRect anillo = dravel_scene::RoundedRect::from_rect(
        dravel_scene::Rect{r->x - margen, r->y - margen, r->x + r->w + margen,
                           r->y + r->h + margen},
        dravel_scene::RoundedRectRadii{n.radius + margen, n.radius + margen, n.radius + margen,
                                       n.radius + margen});
    if (recorte) {
      if (recorte->x1 <= recorte->x0 || recorte->y1 <= recorte->y0) return;
      scene.push_layer(dravel_scene::BlendMode{}, 1.0f, dravel_scene::Affine::identity(), *recorte);
    }
    scene.stroke(trazo, dravel_scene::Affine::identity(), dravel_scene::Brush(kColorFoco),
                 std::nullopt, anillo);
    if (recorte) scene.pop_layer();
    return;
  }
}

}  // namespace eventloop::input

void Runtime::enfocar(RuntimeState& s, std::optional<uint64_t> key) {
  s.focus = key;
  revelar_foco(s);
  s.invalidar_render();
  s.window->request_redraw();
}

bool Runtime::pulsar_enfocado(RuntimeState& s) {
  if (!s.focus || !s.render_cache) return false;
  const RenderCache& cache = *s.render_cache;
  for (size_t i = 0; i < cache.mounted.nodes.size(); ++i) {
    if (cache.mounted.nodes[i].focus_key != s.focus) continue;
    // A node that takes no press leaves the key to the application.
    std::optional<Message> m =
        a11y::accion_propia(cache.mounted.nodes, cache.layout, i, AccionAccesible::Click);
    if (!m) return false;
    despachar(s, std::move(*m));
    return true;
  }
  return false;
}

void Runtime::revelar_nodo(RuntimeState& s, size_t index) {
  if (!s.render_cache) return;
  const RenderCache& cache = *s.render_cache;
  // The scrollers the application keeps (their offsets in its model) take their travel
  // through their handlers, innermost first; then the runtime's own scroll areas move.
  std::vector<Message> messages =
      cm::hit::scroll_into_view(cache.mounted.nodes, cache.layout, index);
  const bool movido = s.cuadro->scrolls.reveal(cache.mounted.nodes, cache.layout, index);
  if (!messages.empty() && !s.model) fatal("model");
  for (Message& message : messages)
    eventloop::vigia::aplicar_update(app_, s.model, std::move(message), *handle);
  if (movido || !messages.empty()) {
    s.invalidar_render();
    s.window->request_redraw();
  }
}

void Runtime::revelar_foco(RuntimeState& s) {
  s.cuadro->focus_revealed = s.focus;
  if (!s.focus || !s.render_cache) return;
  const auto& nodes = s.render_cache->mounted.nodes;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].focus_key == s.focus) return revelar_nodo(s, i);
}

namespace {

// The step a plain key takes inside a focus row.
std::optional<cm::hit::RowStep> paso_en_fila(const dravel_entrada::Key& key,
                                             const dravel_entrada::Modifiers& modifiers) {
  const auto* named = std::get_if<Named>(&key);
  if (!named || modifiers.ctrl || modifiers.alt || modifiers.meta || modifiers.shift)
    return std::nullopt;
  switch (named->key) {
    case NamedKey::Left:
      return cm::hit::RowStep::Previous;
    case NamedKey::Right:
      return cm::hit::RowStep::Next;
    case NamedKey::Up:
      return cm::hit::RowStep::Up;
    case NamedKey::Down:
      return cm::hit::RowStep::Down;
    case NamedKey::Home:
      return cm::hit::RowStep::First;
    case NamedKey::End:
      return cm::hit::RowStep::Last;
    case NamedKey::PageUp:
      return cm::hit::RowStep::PageBack;
    case NamedKey::PageDown:
      return cm::hit::RowStep::PageForward;
    default:
      return std::nullopt;
  }
}

// The scroll step of a key that scrolls when nothing else takes it.
std::optional<cm::scroll::Step> paso_de_tecla(const dravel_entrada::Key& key,
                                              const dravel_entrada::Modifiers& modifiers) {
  const auto* named = std::get_if<Named>(&key);
  if (!named || modifiers.ctrl || modifiers.alt || modifiers.meta) return std::nullopt;
  switch (named->key) {
    case NamedKey::PageUp:
      return cm::scroll::Step::PageBack;
    case NamedKey::PageDown:
      return cm::scroll::Step::PageForward;
    case NamedKey::Home:
      return cm::scroll::Step::Start;
    case NamedKey::End:
      return cm::scroll::Step::End;
    default:
      return std::nullopt;
  }
}

// Whether a press may be taken by the tree rather than the application: Tab, the keys of a
// focus row, Enter and Space on the focused node, copy, and the page and end keys that scroll
// the area around the focus.
bool toma_el_arbol(const dravel_entrada::Key& key, const dravel_entrada::Modifiers& modifiers) {
  if ((modifiers.ctrl || modifiers.meta) && eventloop::input::key_is_char(key, 'c')) return true;
  const auto* named = std::get_if<Named>(&key);
  if (!named) return false;
  switch (named->key) {
    case NamedKey::Tab:
    case NamedKey::Enter:
    case NamedKey::Space:
      return true;
    default:
      return paso_en_fila(key, {}).has_value();
  }
}

}  // namespace

bool Runtime::asegurar_arbol(RuntimeState& s, const dravel_entrada::Key& key) {
  // A key that comes before the next frame (typed fast, or on a machine whose frames come
  // late) is taken against the tree that frame would draw: the one the keys before it left.
  if (!s.render_cache && toma_el_arbol(key, s.modifiers))
    eventloop::input::build_hit_cache(*this, s);
  return s.render_cache.has_value();
}

bool Runtime::mover_en_fila(RuntimeState& s, const dravel_entrada::Key& key) {
  if (!s.focus || !s.render_cache) return false;
  const std::optional<cm::hit::RowStep> paso = paso_en_fila(key, s.modifiers);
  if (!paso) return false;
  const std::optional<uint64_t> destino =
      cm::hit::row_focus(s.render_cache->mounted.nodes, s.render_cache->layout, *s.focus, *paso);
  if (!destino) return false;
  // At either end the key is still the row's: it moves nothing else.
  if (*destino != *s.focus) enfocar(s, destino);
  return true;
}

void Runtime::handle_keyboard_input(RuntimeState& s, const window_event::KeyboardInput& e) {
  using namespace eventloop::input;
  if (probe_on()) {
    const auto t = std::chrono::system_clock::now().time_since_epoch();
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(t).count();
    eventloop::aviso_error(linea_de_tecla(e, e.nativa ? e.nativa->modificadores : s.modifiers,
                                          ms > 0 ? static_cast<uint64_t>(ms) : 0));
  }
  // The screen reader hears every key first; the keys it takes are its commands. A reader
  // that starts reading the window while the key waits for its answer is given the tree the
  // window shows now, as a frame would publish it: its request waits in the loop behind this
  // key.
  if (s.accesible && s.accesible->tecla_para_lectores(e, [this, &s] {
        if (!s.render_cache) build_hit_cache(*this, s);
        if (s.render_cache)
          s.accesible->publicar(&*s.render_cache, s.focus, s.title, *s.typesetter);
      }))
    return;
  RuntimeState::Retenida retenida{WindowEvent(e)};
  if (retener(s, retenida)) return;
  tomar_tecla(s, e);
}

void Runtime::tomar_tecla(RuntimeState& s, const window_event::KeyboardInput& tecla) {
  using namespace eventloop::input;
  const bool pressed = tecla.state == KeyState::Pressed;
  // The modifiers held come from the key itself when the shell knows them, and so do the
  // modifier keys down: a Shift whose release never came is not held for the keys after it,
  // and its next press is a press.
  MaquinaDeEntrada(s).modificadores_de(tecla);
  if (tecla.nativa)
    std::erase_if(s.teclas_abajo,
                  [&](const ShellKey& k) { return !modificador_tenido(k, s.modifiers); });
  // A press repeats only while its key is held down since its last press: a key pressed,
  // released and pressed again is pressed twice, whatever the shell guessed.
  window_event::KeyboardInput e = tecla;
  const auto abajo = std::find(s.teclas_abajo.begin(), s.teclas_abajo.end(), e.key);
  if (!pressed) {
    if (abajo != s.teclas_abajo.end()) s.teclas_abajo.erase(abajo);
    e.repeat = false;
  } else if (abajo == s.teclas_abajo.end()) {
    s.teclas_abajo.push_back(e.key);
    e.repeat = false;
  }
  if (e.repeat) {
    s.system_repeat_seen = true;
    s.key_repeat.reset();
  } else if (!pressed) {
    if (s.key_repeat && misma_tecla(s.key_repeat->evento.key, e.key)) s.key_repeat.reset();
  } else if (!s.system_repeat_seen) {
    if (repite(e, s.modifiers))
      s.key_repeat = KeyRepeat{e, ahora() + kRepeticionInicial, false};
    else
      s.key_repeat.reset();
  }

  const dravel_entrada::Key key = tecla_de_ventana(e.key);
  if (pressed) {
    asegurar_arbol(s, key);
    const auto* named = std::get_if<Named>(&key);
    // With nothing that can take the focus, Tab goes on to the application.
    if (named && named->key == NamedKey::Tab && s.render_cache) {
      if (std::optional<uint64_t> next = cm::hit::tab_focus(
              s.render_cache->mounted.nodes, s.render_cache->layout, s.focus, s.modifiers.shift)) {
        enfocar(s, next);
        return;
      }
    }
    // Inside a focus row the arrow, end and page keys move the focus among its controls.
    if (mover_en_fila(s, key)) return;
    // A keyboard user presses what holds the focus as a pointer user clicks it.
    if (named && (named->key == NamedKey::Enter || named->key == NamedKey::Space) && !e.repeat &&
        pulsar_enfocado(s))
      return;
    if ((s.modifiers.ctrl || s.modifiers.meta) && key_is_char(key, 'c') && s.selection &&
        s.render_cache) {
      std::optional<std::string> texto =
          eventloop::helpers::texto_de_seleccion(*s.render_cache, *s.selection);
      if (texto && !texto->empty()) {
        if (servicios_.portapapeles) servicios_.portapapeles->escribir(*texto);
        return;
      }
    }
    // Without a selection, the focused node's copy text.
    if ((s.modifiers.ctrl || s.modifiers.meta) && key_is_char(key, 'c') && s.focus &&
        s.render_cache) {
      for (const cm::MountedNode& n : s.render_cache->mounted.nodes)
        if (n.focus_key == s.focus && n.copy_text) {
          if (servicios_.portapapeles) servicios_.portapapeles->escribir(*n.copy_text);
          return;
        }
    }
  }
  const dravel_entrada::KeyEvent event = eventloop::input::MaquinaDeEntrada(s).tecla(e);
  if (std::optional<Message> message = app_.on_key(s.model, event)) {
    despachar(s, std::move(*message));
    return;
  }
  // Page and end keys the application leaves alone scroll the area around the focus.
  if (const auto paso = pressed ? paso_de_tecla(key, s.modifiers) : std::nullopt;
      paso && s.render_cache) {
    const auto& nodes = s.render_cache->mounted.nodes;
    std::optional<size_t> enfocado;
    for (size_t i = 0; s.focus && i < nodes.size() && !enfocado; ++i)
      if (nodes[i].focus_key == s.focus) enfocado = i;
    if (s.cuadro->scrolls.step(nodes, s.render_cache->layout, enfocado, *paso)) {
      s.invalidar_render();
      s.window->request_redraw();
    }
  }
}

}  // namespace dravel_ui

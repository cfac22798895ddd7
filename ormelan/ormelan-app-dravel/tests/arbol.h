// Reading the screens' view trees in the tests: every node in order, its text, its role and
// label, the message it sends, and the default theme's colours written from their hex codes.
#pragma once

#include <dravel_compositor/layout_builder.h>
#include <gtest/gtest.h>
#include <ormelan_app/msg.h>
#include <ormelan_app/vista.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../../ormelan-modelo/tests/marcas.h"

namespace ormelan_app::prueba {

using dravel_compositor::Color;
using dravel_compositor::ViewNode;

// The default theme's slots that the screens use.
inline constexpr Color kBgApp = Color::rgb8(0x0e, 0x10, 0x16);
inline constexpr Color kBgPanelAlt = Color::rgb8(0x12, 0x16, 0x1e);
inline constexpr Color kBgButton = Color::rgb8(0x24, 0x2a, 0x38);
inline constexpr Color kBgSelected = Color::rgb8(0x3a, 0x4e, 0x80);
inline constexpr Color kBgRowHover = Color::rgb8(0x24, 0x2c, 0x3c);
inline constexpr Color kFgText = Color::rgb8(0xd6, 0xde, 0xe8);
inline constexpr Color kFgMuted = Color::rgb8(0x8c, 0x98, 0xaa);
inline constexpr Color kAccent = Color::rgb8(0x6e, 0x8c, 0xdc);

inline const dravel_theme::Theme& tema() {
  static const dravel_theme::Theme theme = dravel_theme::Theme::default_theme();
  return theme;
}

// The node and every descendant, parents before their children.
inline void recorrer(const ViewNode& v, const std::function<void(const ViewNode&)>& f) {
  f(v);
  for (const ViewNode& hijo : v.children) recorrer(hijo, f);
}

// Every text of the tree and every name a reader hears holds no markup.
inline void sin_marcas_en(const ViewNode& raiz) {
  recorrer(raiz, [](const ViewNode& v) {
    if (v.text) {
      EXPECT_TRUE(sin_marcas(v.text->content));
    }
    if (v.semantics && v.semantics->label) {
      EXPECT_TRUE(sin_marcas(*v.semantics->label));
    }
  });
}

// The screens of `m` in the default theme, with the content of every node that layout
// builds from its size (the book's acts row) built for a row `ancho` wide, as the window
// at its default size gives it. Every screen the tests build this way is checked to hold no
// markup in what it shows or names.
inline ViewNode ver_entera(const Modelo& m, float ancho = 950.0f) {
  const std::vector<dravel_compositor::Constraints> tamanos(16, {ancho, 34.0f});
  size_t cursor = 0;
  ViewNode raiz =
      dravel_compositor::layout_builder::expand_rec(vista::ver(m, tema()), tamanos, cursor);
  sin_marcas_en(raiz);
  return raiz;
}

// Whether some node shows `contenido` with `orden`, a part of it, and only that part, in the
// theme's code face.
inline bool en_codigo(const ViewNode& raiz, std::string_view contenido, std::string_view orden) {
  const size_t desde = contenido.find(orden);
  bool visto = false;
  recorrer(raiz, [&](const ViewNode& v) {
    if (!v.text || v.text->content != contenido || !v.text->spans) return;
    // The stretches kept together inside the command set no face.
    std::vector<dravel_text::TextSpan> caras;
    for (const auto& span : *v.text->spans)
      if (span.family) caras.push_back(span);
    visto |= caras.size() == 1 && caras[0].family == std::string(tema().code_family) &&
             caras[0].start == desde && caras[0].end == desde + orden.size();
  });
  return visto;
}

inline std::vector<const ViewNode*> nodos(const ViewNode& raiz) {
  std::vector<const ViewNode*> out;
  recorrer(raiz, [&](const ViewNode& v) { out.push_back(&v); });
  return out;
}

inline std::string_view texto_de(const ViewNode& v) {
  return v.text ? std::string_view(v.text->content) : std::string_view();
}

// Every node whose text is exactly `texto`.
inline std::vector<const ViewNode*> con_texto(const ViewNode& raiz, std::string_view texto) {
  std::vector<const ViewNode*> out;
  recorrer(raiz, [&](const ViewNode& v) {
    if (v.text && v.text->content == texto) out.push_back(&v);
  });
  return out;
}

inline const ViewNode* padre_de(const ViewNode& raiz, const ViewNode* hijo) {
  const ViewNode* out = nullptr;
  recorrer(raiz, [&](const ViewNode& v) {
    for (const ViewNode& h : v.children)
      if (&h == hijo) out = &v;
  });
  return out;
}

inline const Msg* mensaje_de(const ViewNode& v) {
  return v.on_click ? v.on_click->get<Msg>() : nullptr;
}

// The click messages of the tree, in order: what its controls can do.
inline std::vector<Msg> mensajes(const ViewNode& raiz) {
  std::vector<Msg> out;
  recorrer(raiz, [&](const ViewNode& v) {
    if (const Msg* m = mensaje_de(v)) out.push_back(*m);
  });
  return out;
}

inline std::optional<uint8_t> rol_de(const ViewNode& v) {
  if (!v.semantics) return std::nullopt;
  return v.semantics->role;
}
inline std::optional<std::string> etiqueta_de(const ViewNode& v) {
  if (!v.semantics || !v.semantics->label) return std::nullopt;
  return *v.semantics->label;
}

// A text expected on the screen: its size and colour, and, when given, its role and label
// and the fill of its own node (a button's).
struct Texto {
  std::string contenido;
  float tamano = 0.0f;
  Color color;
  std::optional<uint8_t> rol = std::nullopt;
  std::optional<std::string> etiqueta = std::nullopt;
  std::optional<Color> fondo = std::nullopt;
};

// Each text is on some node with its size, colour, role, label and fill.
inline void hay_textos(const ViewNode& raiz, const std::vector<Texto>& esperados) {
  for (const Texto& t : esperados) {
    SCOPED_TRACE(t.contenido);
    bool visto = false;
    for (const ViewNode* v : con_texto(raiz, t.contenido)) {
      if (v->text->size != t.tamano || !(v->text->colour == t.color)) continue;
      if (t.rol && rol_de(*v) != t.rol) continue;
      if (t.etiqueta && etiqueta_de(*v) != t.etiqueta) continue;
      if (t.fondo && !(v->fill == t.fondo)) continue;
      visto = true;
    }
    EXPECT_TRUE(visto) << "no node with this text, size, colour, role, label and fill";
  }
}

inline void no_hay_textos(const ViewNode& raiz, const std::vector<std::string>& ausentes) {
  for (const std::string& t : ausentes) EXPECT_TRUE(con_texto(raiz, t).empty()) << t;
}

// The fractions of the proportion bars in order: a track 8 high whose one child is the fill.
inline std::vector<float> barras(const ViewNode& raiz) {
  std::vector<float> out;
  recorrer(raiz, [&](const ViewNode& v) {
    using dravel_flex::Length;
    if (v.style.size.height == Length::px(8) && v.style.size.width == Length::percent(1.0f) &&
        v.fill && v.children.size() == 1 &&
        v.children[0].style.size.height == Length::percent(1.0f))
      out.push_back(v.children[0].style.size.width.value);
  });
  return out;
}

}  // namespace ormelan_app::prueba

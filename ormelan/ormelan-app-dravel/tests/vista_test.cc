// The frame every screen shares (header, notice, content column, rail) and the two small
// builders the screens use, `boton` and `barra`.
#include <gtest/gtest.h>
#include <ormelan_app/actualizar.h>
#include <ormelan_app/vista.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "arbol.h"
#include "plano.h"

namespace ormelan_app {
namespace AYLLU_ARCHIVO_PRUEBA {

// The screen states the cases write, as flags and values side by side.
using Modelo = prueba::Plano;

using dravel_flex::AlignContent;
using dravel_flex::AlignItems;
using dravel_flex::Length;
using namespace prueba;

TEST(Boton, IsAFixedFocusableButton) {
  const ViewNode& b = vista::boton("estoy presente", 150, kAccent, kBgApp, msg::Asistir{"ana"});
  EXPECT_EQ(b.style.size.width, Length::px(150));
  EXPECT_EQ(b.style.size.height, Length::px(34));
  EXPECT_EQ(b.style.flex_shrink, 0.0f);
  EXPECT_EQ(b.style.align_items, AlignItems::Center);
  EXPECT_EQ(b.style.justify_content, AlignContent::Center);
  EXPECT_EQ(b.radius, 8.0);
  EXPECT_EQ(b.fill, kAccent);
  ASSERT_TRUE(b.ViewNode::text);
  EXPECT_EQ(b.ViewNode::text->content, "estoy presente");
  EXPECT_EQ(b.ViewNode::text->size, 15.0f);
  EXPECT_EQ(b.ViewNode::text->colour, kBgApp);
  EXPECT_EQ(rol_de(b), dravel_compositor::kRoleButton);
  EXPECT_EQ(etiqueta_de(b), "estoy presente");
  ASSERT_NE(mensaje_de(b), nullptr);
  EXPECT_EQ(*mensaje_de(b), Msg(msg::Asistir{"ana"}));
  ASSERT_TRUE(b.focus_key);
  EXPECT_EQ(b.focus_key, clave_de_foco(msg::Asistir{"ana"}));
}

TEST(ClaveDeFoco, DiffersWithEveryPartOfTheMessage) {
  const std::vector<Msg> mensajes = {
      msg::Asistir{"ana"},
      msg::Asistir{"beto"},
      msg::Firmar{"ana"},
      msg::Asentar{"ana"},
      msg::ElegirYo{"ana"},
      msg::Votar{"ana", "1", 0},
      msg::Votar{"ana", "1", 1},
      msg::Votar{"ana", "2", 0},
      msg::Votar{"an", "a1", 0},
      msg::AbrirSobre{"ana", "1"},
      msg::ElegirActa{3},
      msg::ElegirActa{4},
      msg::Mostrar{Vista::Ayllu},
      msg::Mostrar{Vista::Libro},
      msg::Cerrar{},
      msg::Recargar{},
      msg::Hecho{},
      msg::Hecho{"x"},
  };
  std::vector<uint64_t> claves;
  for (const Msg& m : mensajes) claves.push_back(clave_de_foco(m));
  for (size_t i = 0; i < claves.size(); ++i)
    for (size_t j = i + 1; j < claves.size(); ++j) EXPECT_NE(claves[i], claves[j]) << i << " " << j;
  // A copy hashes the same.
  EXPECT_EQ(clave_de_foco(Msg(mensajes[5])), claves[5]);
}

TEST(Barra, FillsTheFractionOfItsTrack) {
  const struct {
    float fraccion;
    float lleno;
  } cases[] = {{0.25f, 0.25f},
               {0.0f, 0.0f},
               {1.0f, 1.0f},
               {-0.5f, 0.0f},
               {1.5f, 1.0f},
               {std::numeric_limits<float>::quiet_NaN(), 0.0f},
               {std::numeric_limits<float>::infinity(), 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fraccion);
    const ViewNode& b = vista::barra(c.fraccion, kAccent, kBgRowHover);
    EXPECT_EQ(b.style.size.width, Length::percent(1.0f));
    EXPECT_EQ(b.style.size.height, Length::px(8));
    EXPECT_EQ(b.radius, 4.0);
    EXPECT_EQ(b.fill, kBgRowHover);
    ASSERT_EQ(b.children.size(), 1u);
    const auto& lleno = b.children[0];
    EXPECT_EQ(lleno.style.size.width, Length::percent(c.lleno));
    EXPECT_EQ(lleno.style.size.height, Length::percent(1.0f));
    EXPECT_EQ(lleno.radius, 4.0);
    EXPECT_EQ(lleno.fill, kAccent);
  }
}

// The root, its content column, header row and rail wrapper.
struct Marco {
  const ViewNode& raiz;
  const ViewNode& columna() const { return raiz.children.at(0); }
  const ViewNode& cabecera() const { return columna().children.at(0); }
  const ViewNode& visor() const { return columna().children.at(columna().children.size() - 2); }
  // The status bar's row, at the foot, outside what scrolls.
  const ViewNode& pie() const { return columna().children.back(); }
  const ViewNode& panel() const { return visor().children.at(0); }
  // The header's member buttons, in the row its scroll area holds; none without aliases.
  std::vector<const ViewNode*> miembros() const {
    std::vector<const ViewNode*> out;
    if (cabecera().children.size() < 3) return out;
    for (const ViewNode& b : cabecera().children.at(2).children.at(0).children) out.push_back(&b);
    return out;
  }
  const ViewNode& envoltura() const { return raiz.children.at(1); }
  const ViewNode& rail() const { return envoltura().children.at(0); }
};

TEST(Ver, LaysOutTheFrame) {
  Modelo m = Modelo::vacio("aviso");
  const ViewNode& raiz = vista::ver(m, tema());
  const Marco marco{raiz};
  EXPECT_EQ(raiz.style.size.width, Length::percent(1.0f));
  EXPECT_EQ(raiz.style.size.height, Length::percent(1.0f));
  EXPECT_EQ(raiz.fill, kBgApp);
  ASSERT_EQ(raiz.children.size(), 2u);

  const auto& col = marco.columna().style;
  EXPECT_EQ(col.flex_direction, dravel_flex::FlexDirection::Column);
  EXPECT_EQ(col.size.width, Length::percent(1.0f));
  EXPECT_EQ(col.size.height, Length::percent(1.0f));
  // The right padding leaves 10 to the panel's indicator channel, which the header and the
  // notice keep clear of, so that everything stands where it stood without the channel.
  EXPECT_EQ(col.padding, (dravel_flex::Edges<Length>{Length::px(66), Length::px(6), Length::px(10),
                                                     Length::px(14)}));
  EXPECT_EQ(col.gap.height, Length::px(10));
  ASSERT_EQ(marco.columna().children.size(), 4u);  // header, notice, panel, status bar
  // The notice's text keeps 10 clear of the channel; its node reaches 6 further on the right,
  // the room its focus ring takes, and on the left starts where the panel does, so that its
  // ring stays clear of the rail.
  const ViewNode& aviso = marco.columna().children[1];
  EXPECT_EQ(aviso.style.margin.right, Length::px(4));
  EXPECT_EQ(aviso.style.margin.left, Length::px(0));
  EXPECT_EQ(aviso.style.padding.left, Length::px(6));
  EXPECT_EQ(aviso.style.padding.right, Length::px(6));

  const auto& cab = marco.cabecera().style;
  EXPECT_EQ(cab.size.height, Length::px(56));
  EXPECT_EQ(cab.flex_shrink, 0.0f) << "the header keeps its height over a long panel";
  EXPECT_EQ(cab.padding, (dravel_flex::Edges<Length>{Length::px(16), Length::px(26), Length::px(4),
                                                     Length::px(4)}));
  EXPECT_EQ(cab.gap.width, Length::px(8));
  EXPECT_EQ(cab.align_items, AlignItems::Center);
  EXPECT_EQ(cab.flex_wrap, dravel_flex::FlexWrap::NoWrap);

  const auto& env = marco.envoltura().style;
  EXPECT_EQ(env.position, dravel_flex::Position::Absolute);
  EXPECT_EQ(env.inset, (dravel_flex::Edges<Length>{Length::px(8), Length::automatic(),
                                                   Length::px(70), Length::automatic()}));
  EXPECT_EQ(marco.rail().style.size.width, Length::px(52));

  // The panel scrolls in the room left under the header, one offset per screen.
  const ViewNode& visor = marco.visor();
  ASSERT_TRUE(visor.rare && visor.rare->scroll_area);
  EXPECT_FALSE(visor.rare->scroll_area->horizontal);
  EXPECT_EQ(visor.rare->scroll_area->indicator, kFgMuted);
  EXPECT_TRUE(visor.clip);
  EXPECT_EQ(visor.style.flex_grow, 1.0f);
  EXPECT_EQ(visor.style.min_size.height, Length::px(0));
  EXPECT_EQ(visor.style.padding.right, Length::px(10));
  ASSERT_EQ(visor.children.size(), 1u);
  EXPECT_EQ(visor.children[0].style.flex_shrink, 0.0f);
  std::vector<uint64_t> claves;
  for (uint8_t pantalla = 0; pantalla < 5; ++pantalla) {
    Modelo otro = Modelo::vacio("");
    otro.vista = static_cast<Vista>(pantalla);
    const ViewNode& r = vista::ver(otro, tema());
    claves.push_back(Marco{r}.visor().rare->scroll_area->key);
  }
  std::sort(claves.begin(), claves.end());
  EXPECT_EQ(std::adjacent_find(claves.begin(), claves.end()), claves.end());
}

TEST(Ver, HeaderAndNotice) {
  struct Case {
    const char* name;
    std::vector<std::string> alias;
    std::optional<std::string> yo;
    std::string aviso;
    std::vector<bool> resaltados;  // per alias button
  };
  const Case cases[] = {
      {"no aliases", {}, "ana", "", {}},
      {"the chosen alias",
       {"ana", "beto", "ceci"},
       "beto",
       "sin quórum: 1 de 2",
       {false, true, false}},
      {"an alias not on this computer", {"ana", "beto"}, "zoe", "", {false, false}},
      {"none chosen", {"ana"}, std::nullopt, std::string(400, 'x'), {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Modelo m;
    m.vista = Vista::Libro;
    m.hay_ayllu = true;
    m.alias_locales = c.alias;
    m.yo = c.yo;
    m.aviso = c.aviso;
    const ViewNode& raiz = vista::ver(m, tema());
    const Marco marco{raiz};
    const auto& cab = marco.cabecera();
    // The heading, the spacer and, with members, the scroll area of their buttons grouped
    // under "quién eres".
    ASSERT_EQ(cab.children.size(), c.alias.empty() ? 2u : 3u);
    EXPECT_EQ(texto_de(cab.children[0]), "El libro");
    // The title keeps its width, and so its line, whatever the members take.
    EXPECT_EQ(cab.children[0].style.flex_shrink, 0.0f);
    if (!c.alias.empty()) {
      const ViewNode& area = cab.children[2];
      ASSERT_TRUE(area.rare && area.rare->scroll_area);
      EXPECT_TRUE(area.rare->scroll_area->horizontal);
      EXPECT_TRUE(area.clip);
      EXPECT_EQ(area.style.min_size.width, Length::px(0));
      EXPECT_EQ(area.style.flex_shrink, 1.0f);
    }
    const std::vector<const ViewNode*> botones = marco.miembros();
    ASSERT_EQ(botones.size(), c.alias.size());
    EXPECT_EQ(cab.children[0].ViewNode::text->size, 26.0f);
    EXPECT_EQ(cab.children[0].ViewNode::text->colour, kFgText);
    EXPECT_EQ(rol_de(cab.children[0]), dravel_compositor::kRoleHeading);
    EXPECT_EQ(etiqueta_de(cab.children[0]), "El libro");
    EXPECT_TRUE(cab.children[0].focus_key) << "the heading takes the focus on a new screen";
    EXPECT_EQ(cab.children[1].style.flex_grow, 1.0f);
    if (!c.alias.empty()) {
      const ViewNode& grupo = cab.children[2].children.at(0);
      EXPECT_EQ(rol_de(grupo), dravel_compositor::kRoleGroup);
      EXPECT_EQ(etiqueta_de(grupo), "quién eres");
      ASSERT_EQ(grupo.children.size(), c.alias.size());
    }
    for (size_t i = 0; i < c.alias.size(); ++i) {
      const auto& b = *botones[i];
      EXPECT_EQ(texto_de(b), c.alias[i]);
      // At least 96 wide, and wider for a long alias.
      EXPECT_EQ(b.style.min_size.width, Length::px(96));
      EXPECT_EQ(b.style.size.width, Length::automatic());
      EXPECT_EQ(*mensaje_de(b), Msg(msg::ElegirYo{c.alias[i]}));
      EXPECT_EQ(b.fill, c.resaltados[i] ? kAccent : kBgPanelAlt);
      EXPECT_EQ(b.ViewNode::text->colour, c.resaltados[i] ? kBgApp : kFgText);
      ASSERT_TRUE(b.semantics);
      EXPECT_EQ(b.semantics->pressed, c.resaltados[i]) << "the chosen member is told as pressed";
      // and named so, for a reader that tells only the new name and state of the button.
      EXPECT_EQ(etiqueta_de(b), c.resaltados[i] ? c.alias[i] + ", eres tú" : c.alias[i]);
    }
    const auto& col = marco.columna();
    if (c.aviso.empty()) {
      EXPECT_EQ(col.children.size(), 3u);
    } else {
      ASSERT_EQ(col.children.size(), 4u);
      hay_textos(col.children[1], {{c.aviso, 15, kAccent, dravel_compositor::kRoleAlert, c.aviso}});
    }
  }
}

// A refused action's notice takes the focus key of the control pressed once the screen no
// longer shows that control, so that the focus on it lands on the notice; while the control
// is there, and for a notice no action left, the notice keeps its own key.
TEST(Ver, ARefusalTakesTheFocusOfTheControlPressedOnceItIsGone) {
  Modelo m;
  m.vista = Vista::Asamblea;
  m.hay_ayllu = m.hay_asamblea = true;
  m.asamblea_id = base::ByteArray<32>{1};
  m.miembros = {modelo::FilaMiembro{.alias = "ana"}};
  m.alias_locales = {"ana"};
  m.yo = "ana";
  m.aviso = "la asamblea en curso cambió";
  const uint64_t aqui = clave_de_foco(msg::Asistir{"ana", modelo::visto_en(m)});
  const uint64_t ida = clave_de_foco(msg::Asistir{"ana", {.asamblea = base::ByteArray<32>{2}}});
  struct Case {
    const char* name;
    std::optional<std::string> de_accion;
    uint64_t pulsado;
    bool toma;
  };
  const Case cases[] = {
      {"the control is gone", m.aviso, ida, true},
      {"the control is still there", m.aviso, aqui, false},
      {"the load's own notice", std::nullopt, ida, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.aviso_de_accion = c.de_accion;
    m.foco_de_accion = c.pulsado;
    // The load's own notice: a folder that holds no community yet.
    m.aviso = c.de_accion.value_or("");
    m.hay_ayllu = m.hay_asamblea = c.de_accion.has_value();
    const ViewNode& raiz = vista::ver(m, tema());
    const auto& col = Marco{raiz}.columna();
    ASSERT_EQ(col.children.size(), 4u);  // header, notice, panel, status bar
    const ViewNode& aviso = col.children[1];
    ASSERT_TRUE(aviso.focus_key);
    EXPECT_EQ(*aviso.focus_key == c.pulsado, c.toma);
    // The key is on one node at most: the control or the notice.
    size_t con_ella = 0;
    recorrer(raiz, [&](const ViewNode& v) { con_ella += v.focus_key == c.pulsado; });
    EXPECT_EQ(con_ella, c.toma || c.pulsado == aqui ? 1u : 0u);
  }
}

// Once the member voted, the line that says so takes the focus key of the vote button pressed
// (so that the focus on it lands there, not on the card with its proposal), and is named with
// the vote and the card; without a button pressed it has a key of its own.
TEST(Ver, TheVoteTakenTakesTheFocusOfTheButtonPressed) {
  Modelo m;
  m.vista = Vista::Asamblea;
  m.hay_ayllu = m.hay_asamblea = true;
  m.asamblea_id = base::ByteArray<32>{1};
  m.miembros = {modelo::FilaMiembro{.alias = "ana", .presente = true}};
  m.alias_locales = {"ana"};
  m.yo = "ana";
  m.quorum = 1;
  m.presentes = 1;
  m.puntos = {modelo::FilaPunto{.clave = "1",
                                .titulo = "Faena",
                                .propuesta = "Limpiar el canal",
                                .a_favor = 1,
                                .se_vota = true,
                                .tiene_propuesta = true,
                                .propios = {{.alias = "ana", .ya_vote = true}}}};
  const std::string nombre =
      "ya votaste · Faena: 1 a favor · 0 en contra · 0 abstenciones · va aprobada";
  for (const uint8_t eleccion : {0, 1, 2}) {
    SCOPED_TRACE(int{eleccion});
    m.foco_de_accion =
        clave_de_foco(msg::Votar{"ana", "1", eleccion, modelo::visto_en(m, &m.puntos[0])});
    const ViewNode& raiz = vista::ver(m, tema());
    std::vector<const ViewNode*> con_ella;
    recorrer(raiz, [&](const ViewNode& v) {
      if (v.focus_key == m.foco_de_accion) con_ella.push_back(&v);
    });
    ASSERT_EQ(con_ella.size(), 1u);
    EXPECT_EQ(etiqueta_de(*con_ella[0]), nombre);
  }
  // Another control pressed, or none: the line keeps a key of its own.
  for (const std::optional<uint64_t> otro :
       {std::optional<uint64_t>{}, std::optional(clave_de_foco(msg::Cerrar{}))}) {
    m.foco_de_accion = otro;
    const ViewNode& raiz = vista::ver(m, tema());
    const ViewNode* linea = nullptr;
    recorrer(raiz, [&](const ViewNode& v) {
      if (etiqueta_de(v) == nombre) linea = &v;
    });
    ASSERT_NE(linea, nullptr);
    ASSERT_TRUE(linea->focus_key);
    EXPECT_NE(linea->focus_key, otro);
  }
}

TEST(Ver, TheRailShowsTheFiveScreens) {
  const char* titulos[] = {"El ayllu", "La convocatoria", "La asamblea", "El acta", "El libro"};
  const char* glifos[] = {"⚭", "✎", "✋", "⚖", "▤"};
  for (uint8_t actual = 0; actual < 5; ++actual) {
    SCOPED_TRACE(int{actual});
    Modelo m;
    m.vista = static_cast<Vista>(actual);
    const ViewNode& raiz = vista::ver(m, tema());
    EXPECT_EQ(texto_de(Marco{raiz}.cabecera().children[0]), titulos[actual]);
    const auto& rail = Marco{raiz}.rail();
    ASSERT_EQ(rail.children.size(), 5u);
    for (uint8_t i = 0; i < 5; ++i) {
      const auto& fila = rail.children[i];
      EXPECT_EQ(rol_de(fila), dravel_compositor::kRoleTab);
      EXPECT_EQ(etiqueta_de(fila), titulos[i]);
      EXPECT_EQ(fila.semantics->pressed, i == actual);
      EXPECT_EQ(con_texto(fila, glifos[i]).size(), 1u);
      ASSERT_TRUE(fila.rare && fila.rare->on_click_at);
      const auto mensaje = (*fila.rare->on_click_at)(1, 1, 52, 42);
      ASSERT_TRUE(mensaje && mensaje->get<Msg>());
      EXPECT_EQ(*mensaje->get<Msg>(), Msg(msg::Mostrar{static_cast<Vista>(i)}));
    }
    // The rail is one stop of the Tab order, entered at the shown screen's tab and walked by
    // either pair of arrows.
    ASSERT_TRUE(rail.rare && rail.rare->focus_row);
    EXPECT_EQ(rail.rare->focus_row->entry, rail.children[actual].focus_key);
    EXPECT_EQ(rail.rare->focus_row->arrows, dravel_compositor::RowArrows::Both);
    // Dropping onto the rail changes nothing.
    ASSERT_TRUE(rail.rare && rail.rare->on_drop);
    EXPECT_FALSE((*rail.rare->on_drop)(2));
  }
}

TEST(Ver, RailIdsBeyondTheScreensShowTheAssemblyRoom) {
  for (uint64_t id : {uint64_t{5}, uint64_t{9}, ~uint64_t{0}}) {
    EXPECT_EQ(vista::mostrar_del_rail(id), Msg(msg::Mostrar{Vista::Asamblea}));
    EXPECT_EQ(vista::glifo_del_rail(id), "✋");
  }
}

// Until the first load arrives nothing is known of the folder: every screen says only that
// the community is opening, under its title, and offers nothing to do but change screens.
TEST(Ver, ThePlaceholderSaysOnlyThatItIsOpeningOnEveryScreen) {
  for (Vista vista :
       {Vista::Ayllu, Vista::Convocatoria, Vista::Asamblea, Vista::Acta, Vista::Libro}) {
    Modelo m = Modelo::vacio(std::string(kAbriendo));
    m.vista = vista;
    const std::string_view titulo = modelo::titulo(vista);
    SCOPED_TRACE(titulo);
    const ViewNode& raiz = ver_entera(m);
    // The notice says it, and the status bar at the foot holds it as the screen's state.
    hay_textos(raiz, {{std::string(titulo), 26, kFgText},
                      {"abriendo el ayllu…", 15, kAccent},
                      {"abriendo el ayllu…", 14, kFgMuted, dravel_compositor::kRoleStatus}});
    hay_textos(Marco{raiz}.pie(),
               {{"abriendo el ayllu…", 14, kFgMuted, dravel_compositor::kRoleStatus}});
    const ViewNode& panel = Marco{raiz}.panel();
    std::vector<std::string> dichos;
    recorrer(panel, [&](const ViewNode& v) {
      if (!texto_de(v).empty()) dichos.emplace_back(texto_de(v));
      if (auto etiqueta = etiqueta_de(v)) dichos.push_back(*etiqueta);
    });
    EXPECT_TRUE(dichos.empty()) << ::testing::PrintToString(dichos);
    EXPECT_TRUE(mensajes(panel).empty());
  }
  const Modelo m = Modelo::vacio(std::string(kAbriendo));
  EXPECT_EQ(Marco{vista::ver(m, tema())}.rail().children[2].semantics->pressed, true);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app

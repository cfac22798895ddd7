// The five screens over tables of model states: the texts with their sizes and colours, the
// roles and labels, the bars, and the messages of every control shown. A control that
// cannot act is absent, so each case lists every message its screen can send.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <ormelan_app/vista.h>
#include <ormelan_libro/libro.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/testigo.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../ormelan-modelo/tests/ayllu.h"
#include "arbol.h"
#include "cola.h"
#include "plano.h"

namespace ormelan_app {
namespace AYLLU_ARCHIVO_PRUEBA {

// The screen states the cases write, as flags and values side by side.
using Modelo = prueba::Plano;

using modelo::FilaActa;
using modelo::FilaMiembro;
using modelo::FilaPunto;
using modelo::FilaResultado;
using namespace prueba;

constexpr uint8_t kStatus = dravel_compositor::kRoleStatus;
constexpr uint8_t kHeading = dravel_compositor::kRoleHeading;
constexpr uint8_t kButton = dravel_compositor::kRoleButton;

struct Caso {
  const char* name;
  Modelo modelo;
  std::vector<Texto> textos;
  std::vector<std::string> ausentes;
  std::vector<Msg> mensajes;  // every control's message, in order
  std::optional<std::vector<float>> barras = std::nullopt;
};

// Every control's message but the header's member buttons, which the frame's own tests
// look at: the panel's.
// What the screen showed travels with each action; the cases here look at which controls
// there are and what they send, and the tests of what was shown look at the rest.
std::vector<Msg> del_panel(const ViewNode& raiz) {
  std::vector<Msg> out = mensajes(raiz);
  std::erase_if(out, [](const Msg& m) { return std::holds_alternative<msg::ElegirYo>(m); });
  for (Msg& mensaje : out)
    std::visit(
        [](auto& m) {
          if constexpr (requires { m.visto; }) m.visto = {};
        },
        mensaje);
  return out;
}

void comprobar(const std::vector<Caso>& casos) {
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.name);
    const ViewNode& raiz = ver_entera(c.modelo);
    hay_textos(raiz, c.textos);
    no_hay_textos(raiz, c.ausentes);
    EXPECT_EQ(del_panel(raiz), c.mensajes);
    if (c.barras) {
      EXPECT_EQ(barras(raiz), *c.barras);
    }
  }
}

template <typename T, typename F>
T con(T m, F&& cambio) {
  cambio(m);
  return m;
}

Modelo en(Vista vista) {
  Modelo m;
  m.vista = vista;
  m.hay_ayllu = true;
  return m;
}

// The members whose seeds are here, each with their own state, none yet, on every item with a
// deliberation, as a load gives them.
void locales(Modelo& m, std::vector<std::string> alias) {
  m.alias_locales = std::move(alias);
  for (FilaPunto& p : m.puntos)
    if (p.tiene_propuesta)
      for (const std::string& a : m.alias_locales) p.propios.push_back({.alias = a});
}

// The node that carries `nombre` as its accessible label, if exactly one does.
const ViewNode* nombrado(const ViewNode& raiz, std::string_view nombre) {
  const ViewNode* out = nullptr;
  int vistos = 0;
  for (const ViewNode* v : nodos(raiz))
    if (etiqueta_de(*v) == nombre) out = v, ++vistos;
  return vistos == 1 ? out : nullptr;
}

// The one node the focus lands on that is named `nombre`, or none: what the reader hears on Tab.
const ViewNode* enfocable_nombrado(const ViewNode& raiz, std::string_view nombre) {
  const ViewNode* out = nullptr;
  int vistos = 0;
  for (const ViewNode* v : nodos(raiz))
    if (v->focus_key && etiqueta_de(*v) == nombre) out = v, ++vistos;
  return vistos == 1 ? out : nullptr;
}

// How many times `dicho` is told in the tree below `v`: to the eye, in the texts drawn; to a
// reader, in each node's name and description, or in its text where it has no name. A hidden
// node keeps what is below it from the reader, not from the eye.
struct Veces {
  size_t vista = 0;
  size_t oida = 0;
};
size_t veces_en(std::string_view en, std::string_view dicho) {
  size_t n = 0;
  for (size_t at = en.find(dicho); at != std::string_view::npos; at = en.find(dicho, at + 1)) ++n;
  return n;
}
Veces veces(const ViewNode& v, std::string_view dicho, bool oculto = false) {
  oculto = oculto || (v.semantics && v.semantics->hidden);
  Veces n;
  if (v.text) n.vista += veces_en(v.text->content, dicho);
  if (!oculto) {
    const std::optional<std::string> etiqueta = etiqueta_de(v);
    if (etiqueta)
      n.oida += veces_en(*etiqueta, dicho);
    else if (v.text)
      n.oida += veces_en(v.text->content, dicho);
    if (v.semantics && v.semantics->description)
      n.oida += veces_en(*v.semantics->description, dicho);
  }
  for (const ViewNode& hijo : v.children) {
    const Veces h = veces(hijo, dicho, oculto);
    n.vista += h.vista;
    n.oida += h.oida;
  }
  return n;
}

TEST(Pantallas, Community) {
  Modelo base = en(Vista::Ayllu);
  base.umbral = 2;
  base.umbral_enmienda = 3;
  base.sello_corto = "0123456789ab";
  base.constitucion_firmada = true;
  base.miembros = {FilaMiembro{.alias = "ana", .llave_aqui = true}, FilaMiembro{.alias = "beto"},
                   FilaMiembro{.alias = "ceci"}};
  comprobar({
      {"no community",
       con(base, [](Modelo& m) { m.hay_ayllu = false; }),
       {{"todavía no hay ayllu constituido en este equipo.", 16, kFgMuted}},
       {"umbral 2 de 3"},
       {}},
      {"signed by all",
       base,
       {{"umbral 2 de 3", 20, kFgText},
        {"· enmendar exige 3", 14, kFgMuted},
        {"sello 0123456789ab", 13, kFgMuted},
        {"firmada por todos", 14, kFgMuted},
        {"ana", 17, kFgText},
        {"ceci", 17, kFgText},
        {"llave en este equipo", 13, kFgMuted}},
       {"FALTA UNA FIRMA", "todavía no hay ayllu constituido en este equipo."},
       {}},
      {"a signature missing, an empty roll",
       con(base,
           [](Modelo& m) {
             m.constitucion_firmada = false;
             m.miembros.clear();
           }),
       {{"umbral 2 de 0", 20, kFgText}, {"FALTA UNA FIRMA", 14, kAccent}},
       {"firmada por todos", "ana", "llave en este equipo"},
       {}},
  });
}

TEST(Pantallas, CommunityMemberRows) {
  Modelo m = en(Vista::Ayllu);
  m.miembros = {FilaMiembro{.alias = "ana", .llave_aqui = false},
                FilaMiembro{.alias = "ana", .llave_aqui = true}};
  const ViewNode& raiz = ver_entera(m);
  const auto filas = con_texto(raiz, "ana");
  ASSERT_EQ(filas.size(), 2u);
  std::vector<std::string> marcas;
  for (const ViewNode* alias : filas) {
    const ViewNode* fila = padre_de(raiz, alias);
    ASSERT_NE(fila, nullptr);
    EXPECT_EQ(fila->fill, kBgPanelAlt);
    EXPECT_EQ(fila->radius, 8.0);
    EXPECT_EQ(fila->style.size.height, dravel_flex::Length::px(46));
    ASSERT_EQ(fila->children.size(), 3u);
    EXPECT_EQ(fila->children[1].style.flex_grow, 1.0f);
    EXPECT_FALSE(fila->on_click);
    marcas.emplace_back(texto_de(fila->children[2]));
  }
  EXPECT_EQ(marcas, (std::vector<std::string>{
                        "sin llave en este equipo: solo su propia copia de la semilla la trae",
                        "llave en este equipo"}));
}

TEST(Pantallas, Call) {
  Modelo base = en(Vista::Convocatoria);
  base.hay_asamblea = true;
  base.comienzo = "2025-12-16 10:41 UTC";
  base.convocante = "ana";
  base.lugar = "Casa comunal";
  base.antelacion = "1 días 1 h";
  base.puntos = {FilaPunto{.clave = "1",
                           .titulo = "Faena",
                           .propuesta = "Faena de limpieza",
                           .se_vota = true,
                           .tiene_propuesta = true},
                 FilaPunto{.clave = "2",
                           .titulo = "Cuota",
                           .se_vota = true,
                           .tiene_propuesta = true,
                           .secreta = true},
                 FilaPunto{.clave = "3", .titulo = "Informe"},
                 FilaPunto{.clave = "4", .titulo = "Fiesta", .se_vota = true}};
  const std::string vacia =
      "no hay asamblea convocada. Se convoca desde una terminal:\n"
      "ormelan convocar --como <alias> --inicia +10d --quorum N --punto \"1:título\" --propuesta "
      "\"1:texto\"";
  comprobar({
      {"no call",
       con(base, [](Modelo& m) { m.hay_asamblea = false; }),
       {{vacia, 15, kFgMuted}},
       {"se reúne"},
       {}},
      {"no community",
       con(base,
           [](Modelo& m) {
             m.hay_ayllu = false;
             m.hay_asamblea = false;
           }),
       {{"todavía no hay ayllu constituido en este equipo.", 16, kFgMuted}},
       {vacia},
       {}},
      {"a call",
       base,
       {{"se reúne", 14, kFgMuted},
        {"2025-12-16 10:41 UTC", 18, kFgText},
        {"convoca", 14, kFgMuted},
        {"ana", 18, kFgText},
        {"lugar", 14, kFgMuted},
        {"Casa comunal", 18, kFgText},
        {"antelación", 14, kFgMuted},
        {"1 días 1 h", 18, kFgText},
        {"Orden del día — lo que no está acá no se puede decidir hoy", 14, kFgMuted},
        {"1", 15, kFgMuted},
        {"Faena", 17, kFgText},
        // How each item is decided.
        {"se vota a mano alzada", 14, kAccent},
        {"se vota en secreto", 14, kAccent},
        {"se vota", 14, kAccent},
        {"3", 15, kFgMuted},
        {"Informe", 17, kFgText},
        {"informa, no se vota", 14, kFgMuted}},
       {vacia, "Faena de limpieza"},
       {}},
      {"an empty agenda and an empty place",
       con(base,
           [](Modelo& m) {
             m.puntos.clear();
             m.lugar.clear();
           }),
       {{"lugar", 14, kFgMuted},
        {"", 18, kFgText},
        {"Orden del día — lo que no está acá no se puede decidir hoy", 14, kFgMuted}},
       {"se vota", "informa, no se vota"},
       {}},
  });
  // The command is set in the code face, and only the command.
  EXPECT_TRUE(en_codigo(ver_entera(con(base, [](Modelo& m) { m.hay_asamblea = false; })), vacia,
                        "ormelan convocar --como <alias> --inicia +10d --quorum N --punto "
                        "\"1:título\" --propuesta \"1:texto\""));
}

TEST(Pantallas, AssemblyRoom) {
  Modelo base = en(Vista::Asamblea);
  base.hay_asamblea = true;
  base.quorum = 2;
  base.presentes = 1;
  base.miembros = {FilaMiembro{.alias = "ana", .presente = true}, FilaMiembro{.alias = "beto"},
                   FilaMiembro{.alias = "ceci"}};
  base.puntos = {
      FilaPunto{.clave = "1",
                .titulo = "Faena",
                .propuesta = "Faena de limpieza",
                .a_favor = 2,
                .en_contra = 1,
                .se_vota = true,
                .tiene_propuesta = true},
      FilaPunto{.clave = "2",
                .titulo = "Cuota",
                .propuesta = "Cuota para la bomba",
                .sin_contar = 2,
                .se_vota = true,
                .tiene_propuesta = true,
                .secreta = true},
      FilaPunto{.clave = "3", .titulo = "Informe"},
      FilaPunto{.clave = "4", .titulo = "Fiesta", .se_vota = true},
  };
  locales(base, {"ana"});
  const auto votos = [](const std::string& clave) {
    return std::vector<Msg>{msg::Votar{"ana", clave, 0}, msg::Votar{"ana", clave, 1},
                            msg::Votar{"ana", clave, 2}};
  };
  std::vector<Msg> presente_sin_votar = votos("1");
  for (Msg& m : votos("2")) presente_sin_votar.push_back(std::move(m));
  presente_sin_votar.push_back(msg::Cerrar{});
  const std::string cuenta = "1 de 3 presentes · quórum 2";

  comprobar({
      {"no assembly: the call's empty text",
       con(base, [](Modelo& m) { m.hay_asamblea = false; }),
       {{"no hay asamblea convocada. Se convoca desde una terminal:\n"
         "ormelan convocar --como <alias> --inicia +10d --quorum N --punto \"1:título\" "
         "--propuesta \"1:texto\"",
         15, kFgMuted}},
       {"SIN QUÓRUM"},
       {}},
      {"no quorum, nobody chosen",
       base,
       {{"SIN QUÓRUM", 24, kFgText, std::nullopt, "SIN QUÓRUM — " + cuenta},
        // The count in two pieces, which a narrow window puts on two lines, never a number
        // on its own.
        {"1 de 3 presentes", 16, kFgText},
        {"· quórum 2", 16, kFgText},
        {"1", 15, kFgMuted},
        {"Faena", 19, kFgText, kHeading, "Faena"},
        {"2 a favor · 1 en contra · 0 abstenciones", 15, kFgText},
        {"Faena de limpieza", 14, kFgMuted},
        {"2", 30, kAccent},
        {"a favor", 14, kFgMuted},
        {"1", 30, kFgText},
        {"en contra", 14, kFgMuted},
        {"0", 30, kFgMuted},
        {"abstenciones", 14, kFgMuted},
        {"va aprobada", 16, kAccent},
        {"2 sobres cerrados", 15, kFgText},
        // Sealed envelopes wait to be opened: the vote goes where their opening takes it.
        {"2 sobres por abrir", 13, kFgMuted},
        {"se sabrá al abrir los sobres", 16, kFgMuted},
        {"informa, no se vota", 15, kFgMuted},
        {"sin propuesta todavía", 15, kFgText},
        {"sin quórum no se puede cerrar", 14, kFgMuted}},
       {"estoy presente", "firmaste tu presencia", "firmá tu presencia para votar", "HAY QUÓRUM",
        "sin votos todavía", "2 sin contar (sobres sin abrir o mal abiertos)"},
       {},
       std::vector<float>{2.0f / 3.0f, 0.0f}},
      {"quorum 0 with nobody present",
       con(base,
           [](Modelo& m) {
             m.quorum = 0;
             m.presentes = 0;
             m.puntos.clear();
           }),
       {{"HAY QUÓRUM", 24, kFgText, std::nullopt, "HAY QUÓRUM — 0 de 3 presentes · quórum 0"},
        {"cerrar la asamblea", 15, kBgApp, kButton, "cerrar la asamblea", kAccent}},
       {"sin quórum no se puede cerrar"},
       {msg::Cerrar{}}},
      // A member chosen whose seed here is not theirs (or is not here) acts in no screen: the
      // notice above the panel says why.
      {"a member chosen who does not act here",
       con(base, [](Modelo& m) { m.yo = "zoe"; }),
       {{"SIN QUÓRUM", 24, kFgText}},
       {"estoy presente", "firmaste tu presencia", "firmá tu presencia para votar", "me abstengo"},
       {}},
      {"present, not voted yet",
       con(base,
           [](Modelo& m) {
             m.yo = "ana";
             m.presentes = 2;
           }),
       {{"HAY QUÓRUM", 24, kFgText},
        {"firmaste tu presencia", 14, kFgMuted},
        // Each vote button is named by what it does; its card names the item.
        {"a favor", 15, kFgText, kButton, "a favor", kBgPanelAlt},
        {"en contra", 15, kFgText, kButton, "en contra", kBgPanelAlt},
        {"me abstengo", 15, kFgText, kButton, "me abstengo", kBgPanelAlt}},
       {"estoy presente", "firmá tu presencia para votar", "ya votaste", "abrir mi sobre"},
       presente_sin_votar},
      {"voted openly, envelope in",
       con(base,
           [](Modelo& m) {
             m.yo = "ana";
             m.puntos[0].propios[0].ya_vote = m.puntos[1].propios[0].ya_vote = true;
           }),
       {{"ya votaste", 14, kFgMuted},
        {"abrir mi sobre", 15, kFgText, kButton, "abrir mi sobre", kBgRowHover}},
       {"me abstengo", "tu sobre está abierto", "abrir mi sobre otra vez"},
       {msg::AbrirSobre{"ana", "2"}}},
      {"the envelope opened",
       con(base,
           [](Modelo& m) {
             m.yo = "ana";
             m.puntos[0].propios[0].ya_vote = m.puntos[1].propios[0].ya_vote = true;
             m.puntos[1].propios[0].sobre_abierto = true;
           }),
       {{"tu sobre está abierto", 14, kFgMuted},
        {"abrir mi sobre otra vez", 15, kFgText, kButton, "abrir mi sobre otra vez", kBgRowHover}},
       {"abrir mi sobre"},
       {msg::AbrirSobre{"ana", "2"}}},
      {"minutes exist: no closing row",
       con(base,
           [](Modelo& m) {
             m.hay_acta = true;
             m.presentes = 3;
           }),
       {{"HAY QUÓRUM", 24, kFgText},
        // Where the closing button stood, what closing did.
        {"asamblea cerrada: el acta espera sus firmas", 14, kFgMuted},
        // No forecast once closed, and minutes without the item's result say so.
        {"sin resultado en el acta", 16, kFgMuted}},
       {"sin quórum no se puede cerrar", "cerrar la asamblea", "va aprobada", "no aprobada"},
       {}},
      {"a tie, and a vote with no ballots",
       con(base,
           [](Modelo& m) {
             m.puntos[0].a_favor = m.puntos[0].en_contra = 1;
             m.puntos[0].abstenciones = 2;
             m.puntos[1].secreta = false;
             m.puntos[1].sin_contar = 1;
           }),
       {{"no aprobada", 16, kFgMuted},
        {"0 a favor · 0 en contra · 0 abstenciones", 15, kFgText},
        {"1 sin contar (no estaba, repitió o firma ajena)", 13, kFgMuted},
        // Nothing counted and no envelope to open: no verdict.
        {"sin votos todavía", 16, kFgMuted}},
       {"va aprobada"},
       {},
       std::vector<float>{0.25f, 0.0f}},
  });
}

// After the close the room tells where the minutes are, where its closing button stood, and
// each item the result the minutes hold, with their counts: no forecast.
TEST(Pantallas, AClosedRoomTellsWhereItsMinutesAreAndEachResult) {
  Modelo base = en(Vista::Asamblea);
  base.hay_asamblea = base.hay_acta = base.hay_libro = true;
  base.quorum = 2;
  base.presentes = 2;
  base.umbral = 2;
  base.miembros = {FilaMiembro{.alias = "ana", .presente = true},
                   FilaMiembro{.alias = "beto", .presente = true}, FilaMiembro{.alias = "ceci"}};
  base.puntos = {
      FilaPunto{
          .clave = "1", .titulo = "Faena", .a_favor = 2, .se_vota = true, .tiene_propuesta = true},
      FilaPunto{.clave = "2",
                .titulo = "Cuota",
                .a_favor = 1,
                .en_contra = 1,
                .se_vota = true,
                .tiene_propuesta = true,
                .secreta = true}};
  base.resultados = {FilaResultado{"1", "Faena", 2, 0, 0, true},
                     FilaResultado{"2", "Cuota", 1, 1, 0, false}};
  // What closing did stands where the button stood, and is the room's status.
  const auto donde = [](std::string texto) { return Texto{texto, 14, kFgMuted}; };
  const std::vector<std::string> pronosticos = {"va aprobada", "no aprobada"};
  comprobar({
      {"no signature yet",
       base,
       {donde("asamblea cerrada: 1 de 2 puntos aprobados; el acta espera 2 firmas"),
        {"APROBADA", 16, kAccent},
        {"rechazada", 16, kFgMuted}},
       pronosticos,
       {},
       std::vector<float>{1.0f, 0.5f}},
      {"one signature",
       con(base, [](Modelo& m) { m.firmantes = 1; }),
       {donde("asamblea cerrada: 1 de 2 puntos aprobados; el acta espera 1 firma más")},
       pronosticos,
       {}},
      {"signed, to be entered",
       con(base,
           [](Modelo& m) {
             m.firmantes = 2;
             m.acta_con_umbral = true;
           }),
       {donde("asamblea cerrada: 1 de 2 puntos aprobados; el acta está firmada y falta asentarla "
              "en el libro")},
       pronosticos,
       {}},
      {"signed, no book",
       con(base,
           [](Modelo& m) {
             m.firmantes = 2;
             m.acta_con_umbral = true;
             m.hay_libro = false;
           }),
       {donde("asamblea cerrada: 1 de 2 puntos aprobados; el acta está firmada; no hay libro donde "
              "asentarla")},
       pronosticos,
       {}},
      {"signed, the book being verified",
       con(base,
           [](Modelo& m) {
             m.firmantes = 2;
             m.acta_con_umbral = true;
             m.hay_libro = false;
             m.libro_por_verificar = true;
           }),
       {donde("asamblea cerrada: 1 de 2 puntos aprobados; el acta está firmada; el libro se está "
              "verificando")},
       pronosticos,
       {}},
      {"in the book",
       con(base,
           [](Modelo& m) {
             m.firmantes = 2;
             m.acta_con_umbral = m.acta_asentada = true;
           }),
       {donde("asamblea cerrada: 1 de 2 puntos aprobados; el acta está en el libro")},
       pronosticos,
       {}},
      {"in the entry where the book breaks, with the book's notice",
       con(base,
           [](Modelo& m) {
             m.firmantes = 2;
             m.acta_con_umbral = m.acta_asentada = true;
             m.entrada_del_acta = m.rotura = 5;
             m.libro_roto = modelo::Aviso{"El libro no verifica.", "ormelan verificar"};
           }),
       {donde("asamblea cerrada: 1 de 2 puntos aprobados; el acta está en la entrada nº 5 del "
              "libro, la que rompe su cadena: el libro no verifica desde ella"),
        {"El libro no verifica. ormelan verificar", 15, kAccent, dravel_compositor::kRoleAlert}},
       {"asamblea cerrada: 1 de 2 puntos aprobados; el acta está en el libro"},
       {}},
      {"the minutes' counts, not the live tally",
       con(base, [](Modelo& m) { m.puntos[0].a_favor = 7; }),
       {{"2", 30, kAccent}, {"APROBADA", 16, kAccent}},
       {"7"},
       {}},
  });
}

TEST(Pantallas, AssemblyRoomCards) {
  Modelo m = en(Vista::Asamblea);
  m.hay_asamblea = true;
  m.quorum = 1;
  const ViewNode& sin = ver_entera(m);
  const ViewNode* tarjeta = padre_de(sin, con_texto(sin, "SIN QUÓRUM").at(0));
  ASSERT_NE(tarjeta, nullptr);
  EXPECT_EQ(tarjeta->fill, kBgSelected);
  EXPECT_EQ(tarjeta->radius, 10.0);
  m.presentes = 1;
  const ViewNode& con_quorum = ver_entera(m);
  tarjeta = padre_de(con_quorum, con_texto(con_quorum, "HAY QUÓRUM").at(0));
  ASSERT_NE(tarjeta, nullptr);
  EXPECT_EQ(tarjeta->fill, kBgPanelAlt);
}

TEST(Pantallas, Minutes) {
  Modelo base = en(Vista::Acta);
  base.hay_acta = true;
  base.hay_libro = true;
  base.umbral = 2;
  base.firmantes = 2;
  base.acta_con_umbral = true;
  base.resultados = {FilaResultado{"1", "Faena", 2, 0, 0, true},
                     FilaResultado{"2", "Cuota", 1, 1, 0, false}};
  base.miembros = {FilaMiembro{.alias = "ana", .firmo = true},
                   FilaMiembro{.alias = "beto", .firmo = true}, FilaMiembro{.alias = "ceci"}};
  locales(base, {"ana", "beto", "ceci"});
  comprobar({
      {"not closed",
       con(base,
           [](Modelo& m) {
             m.hay_acta = false;
             m.hay_asamblea = true;
           }),
       {{"la asamblea no se ha cerrado todavía: el acta sale del escrutinio.", 16, kFgMuted}},
       {"firmaron 2 · el umbral del ayllu es 2"},
       {}},
      {"no assembly",
       con(base, [](Modelo& m) { m.hay_acta = false; }),
       {{"no hay asamblea convocada, así que no hay acta.", 16, kFgMuted}},
       {"la asamblea no se ha cerrado todavía: el acta sale del escrutinio."},
       {}},
      {"no community",
       con(base,
           [](Modelo& m) {
             m.hay_acta = m.hay_ayllu = false;
             m.hay_libro = false;
           }),
       {{"todavía no hay ayllu constituido en este equipo.", 16, kFgMuted}},
       {"la asamblea no se ha cerrado todavía: el acta sale del escrutinio.",
        "no hay asamblea convocada, así que no hay acta."},
       {}},
      {"nobody chosen, threshold reached",
       base,
       {{"1", 15, kFgMuted},
        {"Faena", 17, kFgText},
        {"2 · 0 · 0", 14, kFgMuted},
        {"APROBADA", 17, kAccent},
        {"1 · 1 · 0", 14, kFgMuted},
        {"rechazada", 17, kFgMuted},
        {"firmaron 2 · el umbral del ayllu es 2", 16, kFgText},
        // Each signer an entry of a list, read as the name and whether it signed.
        {"✓ ana", 15, kFgText, dravel_compositor::kRoleListItem, "ana, firmó"},
        {"✓ beto", 15, kFgText, dravel_compositor::kRoleListItem, "beto, firmó"},
        {"· ceci", 15, kFgMuted, dravel_compositor::kRoleListItem, "ceci, no firmó"}},
       {"firmar el acta", "asentar en el libro", "ya está en el libro",
        "sin el umbral, el libro no la acepta"},
       {},
       std::vector<float>{1.0f}},
      {"one who did not sign, a book open",
       con(base, [](Modelo& m) { m.yo = "ceci"; }),
       {{"firmar el acta", 15, kBgApp, kButton, "firmar el acta", kAccent},
        {"asentar en el libro", 15, kFgText, kButton, "asentar en el libro", kBgPanelAlt}},
       {},
       {msg::Firmar{"ceci"}, msg::Asentar{"ceci"}}},
      {"signed and entered",
       con(base,
           [](Modelo& m) {
             m.yo = "ana";
             m.acta_asentada = true;
           }),
       {{"ya está en el libro", 15, kFgMuted}},
       {"firmar el acta", "asentar en el libro"},
       {}},
      {"a red book takes no entry: the notice stands in its place",
       con(base,
           [](Modelo& m) {
             m.yo = "ana";
             m.libro_rojo = "FirmaCadenaInvalida { seq: 5 }";
             m.libro_roto = modelo::Aviso{"El libro no verifica.", "ormelan verificar"};
           }),
       {{"El libro no verifica. ormelan verificar", 15, kAccent, dravel_compositor::kRoleAlert}},
       {"asentar en el libro"},
       {}},
      // Minutes in a red book, in the entry where its chain breaks or past it: said to be in
      // an entry that does not verify, with the book's notice; before it, in the book.
      {"entered where the book breaks",
       con(base,
           [](Modelo& m) {
             m.yo = "ana";
             m.acta_asentada = true;
             m.entrada_del_acta = m.rotura = 5;
             m.libro_rojo = "FirmaCadenaInvalida { seq: 5 }";
             m.libro_roto = modelo::Aviso{"El libro no verifica.", "ormelan verificar"};
           }),
       {{"está en la entrada nº 5 del libro, la que rompe su cadena: el libro no verifica desde "
         "ella",
         15, kFgMuted},
        {"El libro no verifica. ormelan verificar", 15, kAccent, dravel_compositor::kRoleAlert}},
       {"ya está en el libro", "firmar el acta", "asentar en el libro"},
       {}},
      {"entered past the break",
       con(base,
           [](Modelo& m) {
             m.yo = "ana";
             m.acta_asentada = true;
             m.entrada_del_acta = 7;
             m.rotura = 5;
             m.libro_roto = modelo::Aviso{"El libro no verifica.", "ormelan verificar"};
           }),
       {{"está en la entrada nº 7 del libro, que no verifica desde la entrada nº 5", 15, kFgMuted},
        {"El libro no verifica. ormelan verificar", 15, kAccent, dravel_compositor::kRoleAlert}},
       {"ya está en el libro"},
       {}},
      {"entered before the break",
       con(base,
           [](Modelo& m) {
             m.yo = "ana";
             m.acta_asentada = true;
             m.entrada_del_acta = 4;
             m.rotura = 5;
             m.libro_roto = modelo::Aviso{"El libro no verifica.", "ormelan verificar"};
           }),
       {{"ya está en el libro", 15, kFgMuted}},
       {"El libro no verifica. ormelan verificar", "asentar en el libro"},
       {}},
      // Minutes in the book stay as they were entered: nothing offers to sign them.
      {"entered, no longer offered to sign",
       con(base,
           [](Modelo& m) {
             m.yo = "ceci";
             m.acta_asentada = true;
           }),
       {{"ya está en el libro", 15, kFgMuted}},
       {"firmar el acta", "asentar en el libro"},
       {}},
      {"short of the threshold",
       con(base,
           [](Modelo& m) {
             m.yo = "ana";
             m.firmantes = 1;
             m.acta_con_umbral = false;
           }),
       {{"firmaron 1 · el umbral del ayllu es 2", 16, kAccent},
        {"sin el umbral, el libro no la acepta", 14, kFgMuted}},
       {"asentar en el libro"},
       {},
       std::vector<float>{0.5f}},
      {"threshold reached, no book",
       con(base,
           [](Modelo& m) {
             m.yo = "ana";
             m.hay_libro = false;
           }),
       {},
       {"asentar en el libro", "sin el umbral, el libro no la acepta", "ya está en el libro"},
       {}},
      // A member chosen who does not act here (no seed of theirs here gives their key) is
      // offered nothing: the notice above the panel says why.
      {"a member chosen who does not act here, threshold 0, more signers than it",
       con(base,
           [](Modelo& m) {
             m.yo = "zoe";
             m.umbral = 0;
             m.resultados.clear();
           }),
       {{"firmaron 2 · el umbral del ayllu es 0", 16, kFgText}},
       {"APROBADA", "firmar el acta", "asentar en el libro"},
       {},
       std::vector<float>{0.0f}},
      {"more signers than the threshold",
       con(base, [](Modelo& m) { m.umbral = 1; }),
       {},
       {},
       {},
       std::vector<float>{1.0f}},
  });
}

TEST(Pantallas, Book) {
  // A real certificate token is long; any text that fits a code serves here.
  const std::string token(300, 'A');
  Modelo base = en(Vista::Libro);
  base.hay_libro = true;
  base.libro_verde = true;
  base.altura = 9;
  base.actas_asentadas = 2;
  base.hay_testigos = true;
  base.actas = {FilaActa{"acta-asamblea", token, 3}, FilaActa{"acta-asamblea", token, 5}};
  const std::string caption =
      "Cualquiera puede comprobar esta acta con este código, sin cuenta y sin permiso de nadie: "
      "se lee con ormelan verificar.";
  const std::string sin_libro =
      "no hay libro abierto. Se abre una vez, con la gestión del ayllu:\n"
      "ormelan libro abrir --operador <alias> --firman <a,b>";
  const std::string sin_cabeza =
      "esta acta todavía no quedó cubierta por una cabeza anclada: hasta que se ancle, no hay "
      "contra qué probarla y no se puede emitir su constancia";
  const std::string no_entra = "la constancia no entra en un código; se lleva como texto";
  const std::string rojo = "El libro del ayllu (libro.estado) no verifica: su cadena se rompe.";
  const std::string orden_rojo = "ormelan verificar <constancia> --autoridad <llave del libro>";
  const std::vector<Msg> actas = {msg::ElegirActa{3}, msg::ElegirActa{5}};
  const auto boton = [](uint64_t n, bool elegido) {
    const std::string label = fmt::format("nº {} · acta-asamblea", n);
    return Texto{label,   15,    elegido ? kAccent : kFgText,
                 kButton, label, elegido ? kBgPanelAlt : kBgButton};
  };
  comprobar({
      {"no book",
       con(base, [](Modelo& m) { m.hay_libro = false; }),
       {{sin_libro, 15, kFgMuted}},
       {"VERDE"},
       {}},
      {"no community",
       con(base,
           [](Modelo& m) {
             m.hay_libro = false;
             m.hay_ayllu = false;
           }),
       {{"todavía no hay ayllu constituido en este equipo.", 16, kFgMuted}},
       {sin_libro},
       {}},
      {"green, the last act shown",
       base,
       {{"VERDE", 26, kAccent, std::nullopt, "el libro verifica verde"},
        {"la cadena es íntegra y las delegaciones cierran", 15, kFgMuted},
        {"altura", 14, kFgMuted},
        {"9", 18, kFgText},
        {"actas asentadas", 14, kFgMuted},
        {"2", 18, kFgText},
        {"anclado a un testigo local. Un despliegue serio publica la cabeza a testigos "
         "independientes — sin eso, la única defensa contra quien controla el nodo es la "
         "costumbre.",
         14, kFgMuted},
        {"LAS ACTAS Y SU CONSTANCIA", 12, kFgMuted},
        boton(3, false),
        boton(5, true),
        {caption, 13, kFgMuted}},
       {"ROJO", sin_cabeza, no_entra},
       actas},
      {"a notice about the witness file, its command in the code face",
       con(base,
           [](Modelo& m) {
             m.testigo_danado = modelo::Aviso{"el testigo está dañado:", "ormelan testigo apartar"};
           }),
       {{"el testigo está dañado: ormelan testigo apartar", 15, kAccent,
         dravel_compositor::kRoleAlert, "el testigo está dañado: ormelan testigo apartar"}},
       {},
       actas},
      {"another act chosen",
       con(base, [](Modelo& m) { m.acta_elegida = 3; }),
       {boton(3, true), boton(5, false), {caption, 13, kFgMuted}},
       {},
       actas},
      {"a chosen number in no row",
       con(base, [](Modelo& m) { m.acta_elegida = 4; }),
       {boton(3, false), boton(5, false)},
       {caption, sin_cabeza, no_entra},
       actas},
      {"not yet covered by a head",
       con(base, [](Modelo& m) { m.actas[1].token.reset(); }),
       {{sin_cabeza, 13, kFgMuted}},
       {caption, no_entra},
       actas},
      {"a token too long for a code",
       con(base, [](Modelo& m) { m.actas[1].token = std::string(3000, 'A'); }),
       {{no_entra, 13, kFgMuted}},
       {caption, sin_cabeza},
       actas},
      {"red, no witnesses",
       con(base,
           [](Modelo& m) {
             m.libro_verde = false;
             m.libro_rojo = "la cadena no cierra";
             m.libro_roto = modelo::Aviso{"El libro no verifica.", ""};
             m.hay_testigos = false;
             m.actas.clear();
             m.actas_asentadas = 0;
           }),
       {{"ROJO", 26, kFgText, std::nullopt, "el libro verifica rojo"},
        {"detalle: la cadena no cierra", 13, kFgMuted},
        {"0", 18, kFgText},
        {"SIN testigos: nadie de afuera respalda la cadena.", 14, kFgMuted},
        {"ninguna acta verifica antes de la entrada que rompe la cadena.", 14, kFgMuted}},
       // A red chain is not whole, and acts may lie past its break.
       {"VERDE", "LAS ACTAS Y SU CONSTANCIA",
        "SIN testigos: la cadena es íntegra, pero nadie de afuera la respalda.",
        "todavía no hay actas asentadas. Se asientan al cerrar una asamblea."},
       {}},
      {"red, the acts before the break listed, told in plain words with the detail after",
       con(base,
           [&](Modelo& m) {
             m.libro_verde = false;
             m.libro_rojo = "FirmaCadenaInvalida { seq: 6 }";
             m.libro_roto = modelo::Aviso{rojo, orden_rojo};
           }),
       // The verdict's word is no second status bar: the screen's foot tells the verdict.
       {{"ROJO", 26, kFgText, std::nullopt, "el libro verifica rojo"},
        {rojo + " " + orden_rojo, 15, kFgMuted},
        {"detalle: FirmaCadenaInvalida { seq: 6 }", 13, kFgMuted},
        {"2", 18, kFgText},
        {"LAS ACTAS Y SU CONSTANCIA", 12, kFgMuted},
        boton(3, false),
        boton(5, true),
        {caption, 13, kFgMuted}},
       {"VERDE", "FirmaCadenaInvalida { seq: 6 }",
        "todavía no hay actas asentadas. Se asientan al cerrar una asamblea."},
       actas},
      {"red, an act before the break that no head covers alone",
       con(base,
           [&](Modelo& m) {
             m.libro_verde = false;
             m.libro_rojo = "FirmaCadenaInvalida { seq: 6 }";
             m.libro_roto = modelo::Aviso{rojo, orden_rojo};
             m.actas[1].token.reset();
           }),
       {{"ninguna cabeza anclada cubre esta acta sin cubrir también la entrada que rompe la "
         "cadena: este libro no emite su constancia, y la que ya se entregó sigue valiendo",
         13, kFgMuted}},
       {sin_cabeza, caption},
       actas},
  });
  EXPECT_TRUE(en_codigo(ver_entera(con(base,
                                       [&](Modelo& m) {
                                         m.libro_verde = false;
                                         m.libro_roto = modelo::Aviso{rojo, orden_rojo};
                                       })),
                        rojo + " " + orden_rojo, orden_rojo));
  // The commands are set in the code face.
  EXPECT_TRUE(en_codigo(ver_entera(base), caption, "ormelan verificar"));
  EXPECT_TRUE(en_codigo(ver_entera(con(base, [](Modelo& m) { m.hay_libro = false; })), sin_libro,
                        "ormelan libro abrir --operador <alias> --firman <a,b>"));
}

// Two minutes entered by the window's own action, and then one byte of the last entry
// changed in `libro.estado`: the book screen tells what it read up to the break, in plain
// words, with the file, the way on in the code face and the verdict's form after it, lists
// the act before the break with its code, and says nothing it did not read.
TEST(Pantallas, ARedBookReadFromItsFolderTellsWhatItRead) {
  Ayllu ayllu;
  ayllu.preparar();
  for (uint64_t despues : {0, 60}) {
    ayllu.cerrada_otra(despues);
    ASSERT_TRUE(modelo::asentar(ayllu.almacen, "ana"));
  }
  const auto libro = ayllu.libro();
  ASSERT_EQ(libro.log.entradas.size(), 6u);
  ASSERT_TRUE(
      prueba::cambiar_un_byte(ayllu.path() / "libro.estado", libro.log.entradas.back().firma));

  modelo::Modelo m = modelo::cargar_de(ayllu.path(), Vista::Libro, std::nullopt);
  ASSERT_TRUE(m.rotura());
  const ViewNode raiz = ver_entera(m);
  const std::string dicho = m.rotura()->aviso.entero();
  const std::string rotura =
      "su cadena se rompe en la entrada nº 5, que no lleva una firma válida de la llave del "
      "libro: se cambió después de asentarse, o su firma se dañó";
  // One short sentence first, what happened and what to do; where and why after it.
  const std::string breve =
      "El libro no verifica desde la entrada nº 5: recupera libro.estado de una copia; no abras "
      "otro libro encima.";
  EXPECT_EQ(m.rotura()->aviso.breve, breve);
  EXPECT_TRUE(dicho.starts_with(breve + " En libro.estado, " + rotura + ".")) << dicho;
  hay_textos(raiz, {{"ROJO", 26, kFgText, std::nullopt, "el libro verifica rojo"},
                    {"detalle: FirmaCadenaInvalida { seq: 5 }", 13, kFgMuted},
                    {"nº 4 · acta-asamblea", 15, kAccent, kButton}});
  // The card is named by the notice's short sentence, which the reader hears on Tab; the rest
  // of the notice is inside it once, to read on. The one status bar, at the foot, tells where
  // and why the chain breaks, the verdict's form after it.
  const ViewNode* card = enfocable_nombrado(raiz, "el libro verifica rojo: " + breve);
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(card->semantics->description);
  EXPECT_EQ(veces(*card, m.rotura()->aviso.detalle()).oida, 1u);
  EXPECT_EQ(veces(*card, breve).oida, 1u);
  // The eye reads the short sentence above the rest. A long text is named by its own words, so
  // that a review reads it line by line as the screen shows it.
  EXPECT_EQ(veces(*card, breve).vista, 1u);
  recorrer(*card, [](const ViewNode& v) {
    if (v.text && v.text->content.size() > 200 && !(v.semantics && v.semantics->hidden)) {
      EXPECT_EQ(etiqueta_de(v).value_or(v.text->content), v.text->content);
    }
  });
  std::vector<std::string> estados;
  for (const ViewNode* v : nodos(raiz))
    if (rol_de(*v) == kStatus) estados.push_back(etiqueta_de(*v).value_or(""));
  EXPECT_EQ(estados, std::vector<std::string>{"el libro verifica rojo: " + rotura +
                                              " · detalle: FirmaCadenaInvalida { seq: 5 }"});
  EXPECT_TRUE(en_codigo(raiz, m.rotura()->aviso.detalle(), m.rotura()->aviso.orden));
  no_hay_textos(raiz, {"todavía no hay actas asentadas. Se asientan al cerrar una asamblea.",
                       "nº 5 · acta-asamblea", "FirmaCadenaInvalida { seq: 5 }"});
  std::vector<std::string> etiquetas;
  size_t codigos = 0;
  for (const ViewNode* v : nodos(raiz)) {
    if (const auto etiqueta = etiqueta_de(*v)) etiquetas.push_back(*etiqueta);
    codigos += rol_de(*v) == dravel_compositor::kRoleImage;
  }
  EXPECT_NE(std::find(etiquetas.begin(), etiquetas.end(), "actas asentadas 1"), etiquetas.end());
  EXPECT_EQ(std::find(etiquetas.begin(), etiquetas.end(), "actas asentadas 0"), etiquetas.end());
  EXPECT_EQ(codigos, 1u) << "the code of act 4, under the head anchored before the break";

  // The assembly in course's minutes are those of the entry changed: not in the book as it
  // verifies, on the minutes' screen and in the room, each with the book's notice.
  const std::string linea =
      "está en la entrada nº 5 del libro, la que rompe su cadena: el libro no verifica desde ella";
  m.ventana.vista = Vista::Acta;
  const ViewNode acta = ver_entera(m);
  hay_textos(acta, {{linea, 15, kFgMuted}, {dicho, 15, kAccent, dravel_compositor::kRoleAlert}});
  no_hay_textos(acta, {"ya está en el libro", "asentar en el libro"});
  m.ventana.vista = Vista::Asamblea;
  const ViewNode sala = ver_entera(m);
  hay_textos(sala, {{"asamblea cerrada: 0 de 2 puntos aprobados; el acta " + linea, 14, kFgMuted},
                    {dicho, 15, kAccent, dravel_compositor::kRoleAlert}});
}

// Two minutes entered by the window's own action, each at its own time, and a third assembly's
// minutes signed: the folder the next two tests start from, with `libro.estado` as it stood
// right after the book was opened and after the first entry.
struct DosAsentadas {
  Ayllu ayllu;
  base::Bytes abierto, primera;
  // The assemblies whose minutes each entry entered, by their first 12 hex digits.
  std::vector<std::string> asentadas;
  DosAsentadas() {
    ayllu.preparar();
    abierto = prueba::leer_bytes(ayllu.path() / "libro.estado");
    for (uint64_t despues : {0, 60, 120}) {
      ayllu.cerrada_otra(despues);
      if (despues == 120) break;
      asentadas.push_back(ormelan_store::hex(*ayllu.almacen.actual()).substr(0, 12));
      const uint64_t t = prueba::kInicia + 9000 + despues * 60;
      EXPECT_TRUE(modelo::asentar(ayllu.almacen, "ana", std::nullopt, {}, [t] { return t; }));
      if (!despues) primera = prueba::leer_bytes(ayllu.path() / "libro.estado");
    }
  }
};

// `libro.estado` put back from an older copy: never "VERDE" over a book that lacks what its
// witness saw. The card says "ROJO" and tells the whole notice, the one status bar what the book
// holds against what the witness saw and the acts it lacks; the act it holds keeps its code,
// and no other is offered; with no act left, the screen says so, not that none was entered yet.
// The minutes' screen offers no entry and shows the notice in its place.
TEST(Pantallas, ABookShorterThanItsWitnessSawIsNeverGreen) {
  DosAsentadas d;
  struct Caso {
    const char* nombre;
    const base::Bytes* copia;
    std::string estado;
    size_t codigos;
  };
  const std::string& uno = d.asentadas[0];
  const std::string& dos = d.asentadas[1];
  const Caso casos[] = {
      {"the copy after the first entry", &d.primera,
       "el libro está incompleto: guarda las entradas nº 0 a nº 4; el testigo vio hasta la nº 5: "
       "le falta el acta nº 5; y cas guarda asentada el acta de la asamblea " +
           dos + ", que este libro no tiene",
       1},
      {"the copy after opening the book", &d.abierto,
       "el libro está incompleto: guarda las entradas nº 0 a nº 3; el testigo vio hasta la nº 5: "
       "le faltan las actas nº 4 y nº 5; y cas guarda asentadas las actas de las asambleas " +
           std::min(uno, dos) + " y " + std::max(uno, dos) + ", que este libro no tiene",
       0},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    prueba::escribir(d.ayllu.path() / "libro.estado", *caso.copia);
    modelo::Modelo m = modelo::cargar_de(d.ayllu.path(), Vista::Libro, std::nullopt);
    ASSERT_TRUE(m.rotura());
    const std::string dicho = m.rotura()->aviso.entero();
    const ViewNode raiz = ver_entera(m);
    hay_textos(raiz, {{"ROJO", 26, kFgText, std::nullopt, "el libro está incompleto"}});
    // The reader hears the verdict on Tab, and reads the notice inside the card once.
    const ViewNode* card = enfocable_nombrado(raiz, "el libro está incompleto");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(veces(*card, m.rotura()->aviso.texto).oida, 1u) << dicho;
    std::vector<std::string> estados;
    size_t codigos = 0;
    for (const ViewNode* v : nodos(raiz)) {
      if (rol_de(*v) == kStatus) estados.push_back(etiqueta_de(*v).value_or(""));
      codigos += rol_de(*v) == dravel_compositor::kRoleImage;
    }
    EXPECT_EQ(estados, std::vector<std::string>{caso.estado});
    EXPECT_EQ(codigos, caso.codigos);
    no_hay_textos(raiz, {"VERDE",
                         "todavía no hay actas asentadas. Se asientan al cerrar una "
                         "asamblea.",
                         "nº 5 · acta-asamblea"});
    if (caso.codigos == 0) {
      hay_textos(raiz, {{"este libro no guarda ninguna de las actas que vio el testigo local.", 14,
                         kFgMuted}});
    }
    m.ventana.vista = Vista::Acta;
    const ViewNode acta = ver_entera(m);
    hay_textos(acta, {{m.rotura()->aviso.texto, 15, kAccent, dravel_compositor::kRoleAlert}});
    no_hay_textos(acta, {"asentar en el libro", "ya está en el libro"});
  }
}

// The next minutes entered over a book put back from an older copy fork it: two heads of 5
// entries with different roots. The screen says "ROJO" with the fork named, its certificates'
// red verdict as the detail, and offers no code: each would verify red against its witness.
TEST(Pantallas, ABookThatForkedIsToldAndOffersNoCode) {
  DosAsentadas d;
  const auto cabezas = *modelo::leer_testigo(d.ayllu.almacen);
  ASSERT_EQ(cabezas.size(), 2u);
  auto otro = d.ayllu.libro();
  otro.log.entradas.resize(4);
  ASSERT_TRUE(ormelan_libro::asentar_acta(otro, d.ayllu.funcionario(1),
                                          *d.ayllu.almacen.acta(*d.ayllu.almacen.actual()),
                                          d.ayllu.constitucion, {}, prueba::kInicia + 20000));
  d.ayllu.testigos(std::vector{cabezas[0], cabezas[1], otro.anclar(prueba::kInicia + 20000)});
  modelo::Modelo m = modelo::cargar_de(d.ayllu.path(), Vista::Libro, std::nullopt);
  ASSERT_TRUE(m.rotura());
  const std::string dicho = m.rotura()->aviso.entero();
  const std::string detalle =
      "detalle: un testigo tiene OTRA raíz a esa altura: BIFURCACIÓN imputable a la autoridad";
  const ViewNode raiz = ver_entera(m);
  hay_textos(raiz, {{"ROJO", 26, kFgText, std::nullopt, "el libro está bifurcado"},
                    {detalle, 13, kFgMuted},
                    {"el libro se bifurcó: no emite la constancia de esta acta, y las que ya se "
                     "entregaron dan ROJO contra su testigo",
                     13, kFgMuted}});
  const ViewNode* card = enfocable_nombrado(raiz, "el libro está bifurcado");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(veces(*card, m.rotura()->aviso.texto).oida, 1u) << dicho;
  EXPECT_EQ(veces(*card, detalle).oida, 1u);
  std::vector<std::string> estados;
  size_t codigos = 0;
  for (const ViewNode* v : nodos(raiz)) {
    if (rol_de(*v) == kStatus) estados.push_back(etiqueta_de(*v).value_or(""));
    codigos += rol_de(*v) == dravel_compositor::kRoleImage;
  }
  EXPECT_EQ(estados, std::vector<std::string>{
                         "el libro está bifurcado: el testigo local guarda dos cabezas suyas de 5 "
                         "entradas con raíces distintas · " +
                         detalle});
  EXPECT_EQ(codigos, 0u);
}

// The one status bar of a screen.
std::string estado_de(const ViewNode& raiz) {
  std::vector<std::string> estados;
  for (const ViewNode* v : nodos(raiz))
    if (rol_de(*v) == kStatus) estados.push_back(etiqueta_de(*v).value_or(""));
  EXPECT_EQ(estados.size(), 1u);
  return estados.empty() ? "" : estados[0];
}

// Each notice is told once on each screen, to the eye as to the reader: that of a book lost,
// cut short, put back from an older copy or whose chain breaks, the way on of a red book, and
// an entry refused for the clock beside the head it names. A book lost or that does not read
// names its state in the book's status bar, not its notice a second time; the minutes' status
// bar tells that it keeps them out.
TEST(Pantallas, EachNoticeIsToldOnceOnAScreen) {
  struct Caso {
    const char* nombre;
    std::function<void(DosAsentadas&)> estropear;
    // The book's status bar, when it tells the state in place of the notice, and what the
    // minutes' status bar says after the signatures.
    std::optional<std::string> estado_libro;
    std::optional<std::string> estado_acta;
  };
  const Caso casos[] = {
      {"the book lost", [](DosAsentadas& d) { fs::remove(d.ayllu.path() / "libro.estado"); },
       "el libro se perdió: no está, y la carpeta guarda rastro de él",
       "firmaron 2 · el umbral del ayllu es 2 · el libro se perdió: no se sabe si ya se asentó"},
      {"the book cut in half",
       [](DosAsentadas& d) {
         const fs::path libro = d.ayllu.path() / "libro.estado";
         const base::Bytes entero = prueba::leer_bytes(libro);
         prueba::escribir(libro, base::Bytes(entero.begin(), entero.begin() + entero.size() / 2));
       },
       "el libro no se lee: no se asienta ninguna acta hasta que se lea",
       "firmaron 2 · el umbral del ayllu es 2 · el libro no se lee: no se sabe si ya se asentó"},
      {"the book put back from an older copy",
       [](DosAsentadas& d) { prueba::escribir(d.ayllu.path() / "libro.estado", d.primera); },
       std::nullopt,
       "firmaron 2 · el umbral del ayllu es 2 · el libro está incompleto: no se sabe si ya se "
       "asentó"},
      {"the book's last entry changed",
       [](DosAsentadas& d) {
         ASSERT_TRUE(prueba::cambiar_un_byte(d.ayllu.path() / "libro.estado",
                                             d.ayllu.libro().log.entradas.back().firma));
       },
       std::nullopt, std::nullopt},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    DosAsentadas d;
    caso.estropear(d);
    modelo::Modelo m = modelo::cargar_de(d.ayllu.path(), Vista::Libro, std::string("ana"));
    std::vector<std::string> avisos;
    if (const modelo::Aviso* danado = m.libro_danado()) avisos.push_back(danado->texto);
    if (const modelo::Rotura* rotura = m.rotura()) {
      avisos.push_back(rotura->aviso.texto);
      if (!rotura->aviso.breve.empty()) avisos.push_back(rotura->aviso.breve);
    }
    ASSERT_FALSE(avisos.empty());
    // The way on of a red book: the copy that mends it.
    avisos.push_back("de una copia");
    for (const Vista vista : {Vista::Asamblea, Vista::Acta, Vista::Libro}) {
      SCOPED_TRACE(std::string(modelo::titulo(vista)));
      m.ventana.vista = vista;
      const ViewNode raiz = ver_entera(m);
      for (const std::string& aviso : avisos) {
        const Veces n = veces(raiz, aviso);
        EXPECT_LE(n.vista, 1u) << aviso;
        EXPECT_LE(n.oida, 1u) << aviso;
        // The book's screen tells it; the others may leave it to it.
        if (vista == Vista::Libro) {
          EXPECT_EQ(n.vista, 1u) << aviso;
          EXPECT_EQ(n.oida, 1u) << aviso;
        }
      }
      if (vista == Vista::Libro && caso.estado_libro) {
        EXPECT_EQ(estado_de(raiz), *caso.estado_libro);
      }
      if (vista == Vista::Acta && caso.estado_acta) {
        EXPECT_EQ(estado_de(raiz), *caso.estado_acta);
      }
    }
  }

  // An entry refused while the book's last head is dated after this computer's clock: the
  // notice line tells the refusal with the way on, and the book's screen does not tell the head
  // again beside it.
  Ayllu ayllu;
  ayllu.preparar();
  ayllu.cerrada_otra(0);
  const uint64_t adelantado = modelo::ahora() + 365 * 86400;
  ASSERT_TRUE(modelo::asentar(ayllu.almacen, "ana", std::nullopt, {}, [&] { return adelantado; }));
  ayllu.cerrada_otra(60);
  modelo::Modelo m = modelo::cargar_de(ayllu.path(), Vista::Acta, std::string("ana"));
  ASSERT_TRUE(m.libro() && m.libro()->adelanto);
  const std::string cabeza = m.libro()->adelanto->aviso.texto;
  // Before any refusal, the book's screen tells the head ahead of the clock.
  m.ventana.vista = Vista::Libro;
  EXPECT_EQ(veces(ver_entera(m), cabeza).vista, 1u);
  const auto rechazo = modelo::asentar(ayllu.almacen, "ana", std::nullopt, modelo::visto_en(m));
  ASSERT_FALSE(rechazo);
  ASSERT_TRUE(rechazo.error().rechazo());
  ASSERT_EQ(rechazo.error().rechazo()->motivo, modelo::Motivo::RelojAtrasado);
  m.ventana.aviso_de_accion = rechazo.error().display();
  for (const Vista vista : {Vista::Acta, Vista::Libro}) {
    SCOPED_TRACE(std::string(modelo::titulo(vista)));
    m.ventana.vista = vista;
    const ViewNode raiz = ver_entera(m);
    for (const std::string& dicho : {cabeza, rechazo.error().display()}) {
      const Veces n = veces(raiz, dicho);
      EXPECT_EQ(n.vista, 1u) << dicho;
      EXPECT_EQ(n.oida, 1u) << dicho;
    }
  }
}

TEST(Pantallas, BookDrawsTheShownActsCode) {
  Modelo m = en(Vista::Libro);
  m.hay_libro = m.libro_verde = true;
  m.actas = {FilaActa{"acta-asamblea", std::string(100, 'Q'), 1}};
  const ViewNode& raiz = ver_entera(m);
  std::vector<const ViewNode*> imagenes;
  for (const ViewNode* v : nodos(raiz))
    if (rol_de(*v) == dravel_compositor::kRoleImage) imagenes.push_back(v);
  ASSERT_EQ(imagenes.size(), 1u);
  EXPECT_EQ(imagenes[0]->style.size.height, dravel_flex::Length::px(200));
  EXPECT_EQ(imagenes[0]->style.size.width, dravel_flex::Length::px(200));
  EXPECT_TRUE(imagenes[0]->painter);
  // Named for what it is, focusable, and described by how its token is taken: Ctrl+C copies
  // it, and no reader says it unasked.
  EXPECT_EQ(etiqueta_de(*imagenes[0]), "constancia del acta nº 1, código QR");
  ASSERT_TRUE(imagenes[0]->semantics->description);
  EXPECT_EQ(*imagenes[0]->semantics->description, "Ctrl+C copia el token");
  ASSERT_TRUE(imagenes[0]->rare);
  EXPECT_EQ(imagenes[0]->rare->copy_text, std::string(100, 'Q'));
  ASSERT_TRUE(imagenes[0]->focus_key);
  EXPECT_NE(imagenes[0]->focus_key, clave_de_foco(msg::ElegirActa{1}));
  const ViewNode* fila = padre_de(raiz, imagenes[0]);
  ASSERT_NE(fila, nullptr);
  EXPECT_EQ(fila->style.flex_direction, dravel_flex::FlexDirection::Row);
  hay_textos(*fila, {{"constancia del acta nº 1", 15, kFgText}});
  // A dense code grows until every module has three pixels: 1000 characters take more than
  // 66 modules a side.
  m.actas[0].token = std::string(1000, 'Q');
  // The screens refer to the model they were built from until they are laid out.
  const modelo::Modelo modelo_real = m;
  const ViewNode& grande = vista::ver(modelo_real, tema());
  for (const ViewNode* v : nodos(grande))
    if (rol_de(*v) == dravel_compositor::kRoleImage) {
      EXPECT_GT(v->style.size.height.value, 200.0f);
      EXPECT_EQ(v->style.size.height, v->style.size.width);
    }
  m.actas[0].token.reset();
  const ViewNode& sin_token = ver_entera(m);
  for (const ViewNode* v : nodos(sin_token)) EXPECT_NE(rol_de(*v), dravel_compositor::kRoleImage);
}

// Each screen with a state tells it in one status, the one a reader's status-bar key reads:
// the tallies, a presence signed and a vote cast are texts, and the notice is an alert.
TEST(Pantallas, OneStatusPerScreenHoldsItsState) {
  Modelo m = en(Vista::Asamblea);
  m.aviso = "algo falló";
  m.hay_asamblea = m.hay_libro = m.libro_verde = m.constitucion_firmada = true;
  m.quorum = 1;
  m.presentes = 1;
  m.yo = "ana";
  m.umbral = 2;
  m.miembros = {FilaMiembro{.alias = "ana", .presente = true}};
  m.puntos = {FilaPunto{.clave = "1",
                        .titulo = "Faena",
                        .a_favor = 1,
                        .se_vota = true,
                        .tiene_propuesta = true,
                        .propios = {{.alias = "ana", .ya_vote = true}}}};
  m.alias_locales = {"ana"};
  m.testigo_danado = modelo::Aviso{.texto = "testigo.pc no se lee"};
  m.comienzo = "2025-12-16 10:41 UTC";
  // A red book, whose chain breaks at the entry of the minutes.
  const auto rojo = [](Modelo& r) {
    r.libro_verde = false;
    r.libro_rojo = "FirmaCadenaInvalida { seq: 5 }";
    r.libro_roto = modelo::Aviso{"El libro no verifica.", "ormelan verificar"};
    r.rotura = 5;
    r.rotura_dicha = "su cadena se rompe en la entrada nº 5, que no lleva una firma válida";
    r.acta_asentada = true;
    r.entrada_del_acta = 5;
  };
  const std::string roto = "El libro no verifica. ormelan verificar";
  const struct {
    Vista vista;
    bool acta;
    bool rojo;
    std::vector<std::string> estados;
    std::vector<std::string> alertas;
  } casos[] = {
      {Vista::Ayllu, false, false, {"firmada por todos"}, {"algo falló"}},
      {Vista::Convocatoria, false, false, {"se reúne 2025-12-16 10:41 UTC"}, {"algo falló"}},
      {Vista::Asamblea, false, false, {"HAY QUÓRUM — 1 de 1 presentes · quórum 1"}, {"algo falló"}},
      {Vista::Asamblea, true, false, {"asamblea cerrada: el acta espera 2 firmas"}, {"algo falló"}},
      {Vista::Acta,
       false,
       false,
       {"la asamblea no se ha cerrado todavía: el acta sale del escrutinio"},
       {"algo falló"}},
      {Vista::Acta, true, false, {"firmaron 0 · el umbral del ayllu es 2"}, {"algo falló"}},
      // A witness that cannot be used is the book screen's state: no entry passes it.
      {Vista::Libro,
       false,
       false,
       {"testigo.pc no se lee"},
       {"algo falló", "testigo.pc no se lee"}},
      // A red book's one status bar says in plain words where and why its chain breaks, the
      // verdict's form after them; the minutes entered there are not said to be in the book.
      {Vista::Libro,
       false,
       true,
       {"el libro verifica rojo: su cadena se rompe en la entrada nº 5, que no lleva una firma "
        "válida · detalle: FirmaCadenaInvalida { seq: 5 }"},
       {"algo falló", "testigo.pc no se lee"}},
      {Vista::Asamblea,
       true,
       true,
       {"asamblea cerrada: el acta está en la entrada nº 5 del libro, la que rompe su cadena: el "
        "libro no verifica desde ella"},
       {"algo falló", roto}},
      {Vista::Acta, true, true, {"firmaron 0 · el umbral del ayllu es 2"}, {"algo falló", roto}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(fmt::format("{} {} {}", static_cast<int>(c.vista), c.acta, c.rojo));
    Modelo caso = m;
    caso.vista = c.vista;
    caso.hay_acta = c.acta;
    if (c.rojo) rojo(caso);
    const ViewNode& raiz = ver_entera(caso);
    std::vector<std::string> estados, alertas;
    for (const ViewNode* v : nodos(raiz)) {
      if (rol_de(*v) == kStatus) estados.push_back(etiqueta_de(*v).value_or(""));
      if (rol_de(*v) == dravel_compositor::kRoleAlert)
        alertas.push_back(etiqueta_de(*v).value_or(""));
    }
    EXPECT_EQ(estados, c.estados);
    EXPECT_EQ(alertas, c.alertas);
  }
  // An empty folder's screens have theirs too, saying why they show nothing, as do those of a
  // community with no call and no book.
  constexpr const char* kSinAyllu = "todavía no hay ayllu constituido en este equipo.";
  const struct {
    Vista vista;
    bool hay_ayllu;
    std::string estado;
  } vacios[] = {
      {Vista::Ayllu, false, kSinAyllu},
      {Vista::Convocatoria, false, kSinAyllu},
      {Vista::Asamblea, false, kSinAyllu},
      {Vista::Acta, false, kSinAyllu},
      {Vista::Libro, false, kSinAyllu},
      {Vista::Convocatoria, true, "no hay asamblea convocada"},
      {Vista::Asamblea, true, "no hay asamblea convocada"},
      {Vista::Acta, true, "no hay asamblea convocada, así que no hay acta"},
      {Vista::Libro, true, "no hay libro abierto"},
  };
  for (const auto& c : vacios) {
    SCOPED_TRACE(fmt::format("{} {}", static_cast<int>(c.vista), c.hay_ayllu));
    Modelo vacio;
    vacio.vista = c.vista;
    vacio.hay_ayllu = c.hay_ayllu;
    std::vector<std::string> estados;
    const ViewNode& raiz = ver_entera(vacio);
    for (const ViewNode* v : nodos(raiz))
      if (rol_de(*v) == kStatus) estados.push_back(etiqueta_de(*v).value_or(""));
    EXPECT_EQ(estados, std::vector<std::string>{c.estado});
  }
}

// What a secret item's card says of its envelopes, as the reader hears it and as the screen
// shows it: while the assembly is open, how many wait to be opened, never "sin votos todavía"
// nor "sin contar" beside them; once it is closed, how many the tally left out, and why.
TEST(Pantallas, ASecretItemTellsTheEnvelopesThatWaitToBeOpened) {
  const FilaPunto cuota{.clave = "2",
                        .titulo = "Cuota",
                        .propuesta = "Pagar la bomba",
                        .sin_contar = 1,
                        .se_vota = true,
                        .tiene_propuesta = true,
                        .secreta = true};
  const struct {
    const char* nombre;
    FilaPunto punto;
    std::optional<FilaResultado> resultado;  // the minutes' result: the assembly is closed
    std::string tarjeta;                     // the card's name
    std::string linea;                       // the line under the tally
    bool linea_callada;                      // the line is left to the card's state
    std::vector<std::string> ausentes;
  } casos[] = {
      {"one's own sealed vote, nothing opened",
       cuota,
       std::nullopt,
       "Cuota: 1 sobre cerrado · se sabrá al abrir los sobres",
       "1 sobre por abrir",
       true,
       {"sin votos todavía", "1 sin contar (sobres sin abrir o mal abiertos)"}},
      {"one opened, two still sealed",
       con(cuota,
           [](FilaPunto& p) {
             p.a_favor = 1;
             p.sin_contar = 2;
           }),
       std::nullopt,
       "Cuota: 1 a favor · 0 en contra · 0 abstenciones · va aprobada · 2 sobres por abrir",
       "2 sobres por abrir",
       false,
       {"sin votos todavía", "se sabrá al abrir los sobres"}},
      {"closed with an envelope never opened",
       con(cuota, [](FilaPunto& p) { p.a_favor = 1; }),
       FilaResultado{"2", "Cuota", 1, 0, 0, true},
       "Cuota: 1 a favor · 0 en contra · 0 abstenciones · APROBADA · 1 sin contar",
       "1 sin contar (sobres sin abrir o mal abiertos)",
       false,
       {"1 sobre por abrir", "se sabrá al abrir los sobres"}},
      {"an open ballot with nothing counted",
       con(cuota, [](FilaPunto& p) { p.secreta = false; }),
       std::nullopt,
       "Cuota: 0 a favor · 0 en contra · 0 abstenciones · sin votos todavía · 1 sin contar",
       "1 sin contar (no estaba, repitió o firma ajena)",
       false,
       {"1 sobre por abrir", "se sabrá al abrir los sobres"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Modelo m = en(Vista::Asamblea);
    m.hay_asamblea = true;
    m.puntos = {c.punto};
    if (c.resultado) {
      m.hay_acta = true;
      m.resultados = {*c.resultado};
    }
    const ViewNode& raiz = ver_entera(m);
    EXPECT_NE(nombrado(raiz, c.tarjeta), nullptr) << c.tarjeta;
    const auto lineas = con_texto(raiz, c.linea);
    ASSERT_EQ(lineas.size(), 1u) << c.linea;
    EXPECT_EQ(lineas[0]->semantics && lineas[0]->semantics->hidden == true, c.linea_callada);
    no_hay_textos(raiz, c.ausentes);
  }
}

// The outcomes a reader reaches with Tab: an item's card tells it once with its tally and
// where it is heading, and tells its changes away from the focus; its vote buttons say only
// what they do; a result of the minutes is a stop of its own; the signatures say who signed;
// the book's verdict is a stop; the member chosen is named so; the screens' tabs are a list.
TEST(Pantallas, OutcomesWithinReachAndBriefNames) {
  Modelo m = en(Vista::Asamblea);
  m.hay_asamblea = m.hay_libro = m.libro_verde = true;
  m.alias_locales = {"ana", "beto"};
  m.yo = "ana";
  m.quorum = 2;
  m.presentes = 1;
  m.umbral = 2;
  m.firmantes = 1;
  m.miembros = {FilaMiembro{.alias = "ana", .presente = true, .firmo = true},
                FilaMiembro{.alias = "beto"}};
  m.puntos = {FilaPunto{.clave = "1",
                        .titulo = "Faena",
                        .propuesta = "Limpiar el canal",
                        .a_favor = 2,
                        .en_contra = 1,
                        .se_vota = true,
                        .tiene_propuesta = true,
                        .propios = {{.alias = "ana"}}},
              FilaPunto{.clave = "2",
                        .titulo = "Cuota",
                        .propuesta = "Pagar la bomba",
                        .en_contra = 1,
                        .se_vota = true,
                        .tiene_propuesta = true,
                        .secreta = true,
                        .propios = {{.alias = "ana", .ya_vote = true, .mi_apertura = 1}}}};
  m.resultados = {FilaResultado{"1", "Faena", 2, 1, 0, true}};
  const ViewNode& sala = ver_entera(m);
  const ViewNode* faena =
      nombrado(sala, "Faena: 2 a favor · 1 en contra · 0 abstenciones · va aprobada");
  ASSERT_NE(faena, nullptr);
  EXPECT_TRUE(faena->focus_key);
  EXPECT_EQ(faena->semantics->live, true);
  EXPECT_EQ(faena->semantics->role, dravel_compositor::kRoleGeneric);
  std::vector<std::string> dentro;
  recorrer(*faena, [&](const ViewNode& v) {
    if (rol_de(v) == kButton) dentro.push_back(etiqueta_de(v).value_or(""));
  });
  EXPECT_EQ(dentro, (std::vector<std::string>{"a favor", "en contra", "me abstengo"}));
  // What the user did is the card's description; its name is the item's.
  const ViewNode* cuota =
      nombrado(sala, "Cuota: 0 a favor · 1 en contra · 0 abstenciones · no aprobada");
  ASSERT_NE(cuota, nullptr);
  ASSERT_TRUE(cuota->semantics->description);
  EXPECT_EQ(*cuota->semantics->description, "ya votaste");
  EXPECT_FALSE(faena->semantics->description);
  // The opened envelope is told with its item and how it counts.
  const ViewNode* sobre = nombrado(sala, "sobre abierto: Cuota, cuenta en contra");
  ASSERT_NE(sobre, nullptr);
  EXPECT_EQ(sobre->semantics->live, true);
  EXPECT_TRUE(nombrado(sala, "ana, eres tú"));
  EXPECT_TRUE(nombrado(sala, "beto"));
  const ViewNode* miembros = nombrado(sala, "quién eres");
  ASSERT_NE(miembros, nullptr);
  EXPECT_EQ(rol_de(*miembros), dravel_compositor::kRoleGroup);
  const ViewNode* pestanas = nombrado(sala, "pantallas");
  ASSERT_NE(pestanas, nullptr);
  EXPECT_EQ(rol_de(*pestanas), dravel_compositor::kRoleTabList);

  m.vista = Vista::Acta;
  m.hay_acta = true;
  const ViewNode& acta = ver_entera(m);
  const ViewNode* resultado =
      nombrado(acta, "Faena: APROBADA · 2 a favor · 1 en contra · 0 abstenciones");
  ASSERT_NE(resultado, nullptr);
  EXPECT_TRUE(resultado->focus_key);
  EXPECT_TRUE(nombrado(acta, "2 a favor · 1 en contra · 0 abstenciones"));
  const ViewNode* firmas = nombrado(acta, "firmaron 1 · el umbral del ayllu es 2 · firmó ana");
  ASSERT_NE(firmas, nullptr);
  EXPECT_TRUE(firmas->focus_key);
  EXPECT_EQ(firmas->semantics->live, true);

  m.vista = Vista::Libro;
  const ViewNode& libro = ver_entera(m);
  std::vector<const ViewNode*> veredictos;
  for (const ViewNode* v : nodos(libro))
    if (etiqueta_de(*v) == "el libro verifica verde" && v->focus_key) veredictos.push_back(v);
  EXPECT_EQ(veredictos.size(), 1u);
}

// The notices real folders give, a damaged file's among them, and the refusals of actions
// shown as the notice after them, on every screen: what shows and what a reader hears holds
// no markup (`ver_entera` checks every view it builds), and a command they name is set in the
// code face.
// A seed that acts for nobody (ceci's file holding 32 other bytes, or beto's seed) and a roll
// whose member key was altered, in a real folder with the assembly in course open and its
// members present: each of the five screens names it above its panel, and offers no action as
// the member it touches (the roll: as nobody). A window that chose ceci before keeps her chosen
// and offers her nothing.
TEST(Pantallas, ASeedThatActsForNobodyAndAnAlteredRollAreNamedOnEveryScreen) {
  using prueba::Ayllu;
  const std::string ajena =
      "La semilla de \u00abceci\u00bb (claves/ceci.seed) no da la llave que el padrón tiene para "
      "\u00abceci\u00bb: con ella nadie actúa aquí como \u00abceci\u00bb. Pon en ese archivo la "
      "semilla de \u00abceci\u00bb, de una copia.";
  const std::string padron =
      "El padrón del ayllu (padron.pad) está dañado: guarda una llave que no es la de ningún "
      "miembro de la constitución. Recupera ese archivo de una copia.";
  const struct {
    const char* nombre;
    std::function<void(Ayllu&)> danar;
    std::string aviso;
    std::vector<std::string> quienes;  // the members the header still offers
  } casos[] = {
      {"32 bytes that are nobody's seed",
       [](Ayllu& a) { ASSERT_TRUE(a.almacen.guardar_semilla("ceci", prueba::lleno(0x66))); },
       ajena,
       {"ana", "beto"}},
      {"another member's seed copied over",
       [](Ayllu& a) { ASSERT_TRUE(a.almacen.guardar_semilla("ceci", prueba::lleno(2))); },
       ajena,
       {"ana", "beto"}},
      {"one byte of a member's key changed in the roll",
       [](Ayllu& a) {
         auto roll = a.padron;
         roll[1].public_key[0] ^= 1;
         ASSERT_TRUE(a.almacen.guardar_padron(roll));
       },
       padron,
       {"ana", "beto", "ceci"}},
  };
  for (const auto& caso : casos) {
    Ayllu ayllu;
    ayllu.preparar();
    ayllu.asisten({0, 1, 2});
    caso.danar(ayllu);
    for (const char* yo : {"ana", "ceci"})
      for (uint8_t v = 0; v < 5; ++v) {
        const auto vista = static_cast<Vista>(v);
        SCOPED_TRACE(fmt::format("{}, as {}, on {}", caso.nombre, yo, modelo::titulo(vista)));
        const modelo::Modelo m = modelo::cargar_de(ayllu.path(), vista, std::string(yo));
        const ViewNode& raiz = ver_entera(m);
        EXPECT_EQ(con_texto(raiz, caso.aviso).size(), 1u);
        // Who the header offers, and who the screen would act as.
        std::vector<std::string> elegibles, actuan;
        for (const Msg& mensaje : mensajes(raiz))
          std::visit(
              [&](const auto& m) {
                using M = std::decay_t<decltype(m)>;
                if constexpr (std::is_same_v<M, msg::ElegirYo>) {
                  elegibles.push_back(m.alias);
                } else if constexpr (std::is_same_v<M, msg::Asistir> ||
                                     std::is_same_v<M, msg::Votar> ||
                                     std::is_same_v<M, msg::AbrirSobre> ||
                                     std::is_same_v<M, msg::Firmar> ||
                                     std::is_same_v<M, msg::Asentar>) {
                  actuan.push_back(m.alias);
                }
              },
              mensaje);
        // ana acts where her seed is hers and the roll reads; nobody else does.
        const bool actua_ana = caso.aviso == ajena && std::string_view(yo) == "ana";
        for (const std::string& alias : actuan) EXPECT_TRUE(actua_ana && alias == "ana") << alias;
        EXPECT_EQ(elegibles, caso.quienes);
        // A window read before the damage, whose presence as ceci is refused in the notice's
        // words: the screen tells it once, by the refusal's line.
        if (std::string_view(yo) == "ceci") {
          const modelo::Hecho hecho = modelo::asistir(ayllu.almacen, "ceci");
          ASSERT_FALSE(hecho);
          EXPECT_EQ(hecho.error().display(), caso.aviso);
          modelo::Modelo rechazado = m;
          rechazado.ventana.aviso_de_accion = hecho.error().display();
          EXPECT_EQ(con_texto(ver_entera(rechazado), caso.aviso).size(), 1u);
        }
      }
  }
}

// Real folders, each with one thing that the screens once told untruly, and what El ayllu, La
// asamblea and El libro say of it: a hidden seed of ceci's, which nothing acts with, and ceci's
// seed gone, each leave ceci without a key here, which her row and the header tell; her seed
// readable by every user of the computer is told on every screen with the command that makes
// it hers alone; a re-vote over an envelope that no file here opens leaves no envelope "por
// abrir" once the new one is opened; a damaged witness is the book screen's state; a head
// anchored a year ahead of this computer's clock is told on the book screen, both ways.
TEST(Pantallas, WhatTheScreensSayOfSeedsEnvelopesTheWitnessAndTheClock) {
  using ormelan_core::Sentido;
  using prueba::Ayllu;
  const std::string sin_llave =
      "sin llave en este equipo: solo su propia copia de la semilla la trae";
  const auto asentada = [](Ayllu& a, uint64_t cuando) {
    a.cerrada_otra(0);
    ASSERT_TRUE(modelo::asentar(a.almacen, "ana", std::nullopt, {}, [cuando] { return cuando; }));
  };
  const uint64_t ahora = modelo::ahora();
  struct Dicho {
    Vista vista;
    std::vector<std::string> hay;       // texts shown, each exactly once
    std::vector<std::string> no_hay;    // texts shown nowhere on the screen
    std::optional<std::string> estado;  // the status bar, when the case is about it
  };
  const struct {
    const char* nombre;
    std::function<void(Ayllu&)> preparar;
    std::function<std::vector<Dicho>(const Ayllu&, const modelo::Modelo&)> dichos;
  } casos[] = {
      {"a hidden seed of ceci's, and hers gone",
       [](Ayllu& a) {
         fs::remove(a.path() / "claves" / "ceci.seed");
         ASSERT_TRUE(a.almacen.guardar_semilla("_ceci", prueba::lleno(3)));
       },
       [&](const Ayllu&, const modelo::Modelo&) {
         return std::vector<Dicho>{
             {Vista::Ayllu, {sin_llave, "sin llave en este equipo: ceci"}, {}, {}},
             {Vista::Asamblea, {"sin llave en este equipo: ceci"}, {"ceci"}, {}},
             {Vista::Libro, {"sin llave en este equipo: ceci"}, {"ceci"}, {}}};
       }},
      {"ceci's seed gone", [](Ayllu& a) { fs::remove(a.path() / "claves" / "ceci.seed"); },
       [&](const Ayllu&, const modelo::Modelo&) {
         return std::vector<Dicho>{
             {Vista::Ayllu, {sin_llave, "sin llave en este equipo: ceci"}, {}, {}},
             {Vista::Asamblea, {"sin llave en este equipo: ceci"}, {}, {}},
             {Vista::Libro, {"sin llave en este equipo: ceci"}, {}, {}}};
       }},
      {"ceci's seed readable by every user",
       [](Ayllu& a) {
         fs::permissions(a.path() / "claves" / "ceci.seed",
                         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::others_read);
       },
       [&](const Ayllu& a, const modelo::Modelo&) {
         const std::string aviso =
             "La semilla de «ceci» (claves/ceci.seed) la pueden leer otros usuarios de este "
             "equipo, y quien la lee firma como «ceci». Déjala solo para su dueño con la orden "
             "chmod 600 " +
             (a.path() / "claves" / "ceci.seed").string();
         return std::vector<Dicho>{{Vista::Ayllu, {aviso}, {sin_llave}, {}},
                                   {Vista::Asamblea, {aviso}, {}, {}},
                                   {Vista::Libro, {aviso}, {}, {}}};
       }},
      {"a re-vote over an envelope no file here opens, the new one opened",
       [](Ayllu& a) {
         a.asisten({0, 1});
         a.deposita(0, Sentido::EnContra, false);  // no file of it here
         ASSERT_TRUE(modelo::votar(a.almacen, "ana", "2", 0));
         ASSERT_TRUE(modelo::abrir_sobre(a.almacen, "ana", "2"));
       },
       [&](const Ayllu&, const modelo::Modelo&) {
         return std::vector<Dicho>{{Vista::Asamblea,
                                    {"1 sin contar (sobres sin abrir o mal abiertos)"},
                                    {"1 sobre por abrir", "se sabrá al abrir los sobres"},
                                    {}}};
       }},
      {"a damaged witness",
       [&](Ayllu& a) {
         asentada(a, ahora);
         prueba::escribir(a.path() / "testigo.pc", base::as_bytes("\x05"
                                                                  "basura"));
       },
       [&](const Ayllu&, const modelo::Modelo& m) {
         const modelo::Aviso* testigo = m.testigo_danado();
         EXPECT_NE(testigo, nullptr);
         const std::string dicho = testigo ? testigo->entero() : "";
         EXPECT_TRUE(dicho.starts_with("El testigo local (testigo.pc) está dañado: ")) << dicho;
         return std::vector<Dicho>{{Vista::Libro, {}, {"el libro verifica verde"}, dicho}};
       }},
      {"a head anchored a year ahead of this clock",
       [&](Ayllu& a) { asentada(a, ahora + 365 * 86400); },
       [&](const Ayllu&, const modelo::Modelo& m) {
         EXPECT_TRUE(m.libro() && m.libro()->adelanto);
         const std::string cabeza = modelo::fecha_exacta(ahora + 365 * 86400);
         const std::string breve = fmt::format(
             "La última cabeza del libro está fechada el {}, después del reloj de este equipo, "
             "que marca {}: el libro no toma actas mientras este reloj marque antes.",
             cabeza,
             m.libro() && m.libro()->adelanto ? modelo::fecha_exacta(m.libro()->adelanto->reloj)
                                              : "");
         const std::string detalle = fmt::format(
             "Puede ser que este reloj esté atrasado: si es así, ponlo en hora y el libro toma "
             "actas de nuevo. O que un acta se asentó antes con un reloj adelantado: entonces el "
             "libro vuelve a tomar actas desde el {}; hasta entonces las actas esperan: se "
             "apartan al convocar la siguiente asamblea, con «ormelan convocar --reemplazar …», "
             "y desde esa fecha se asientan con «ormelan acta asentar --asamblea <número> --como "
             "<alias>».",
             cabeza);
         return std::vector<Dicho>{
             {Vista::Libro,
              {breve + " " + detalle},
              {},
              fmt::format("el libro verifica verde, pero su última cabeza está fechada el {}, "
                          "después del reloj de este equipo: no toma actas mientras este reloj "
                          "marque antes",
                          cabeza)}};
       }},
  };
  for (const auto& caso : casos) {
    Ayllu ayllu;
    ayllu.preparar();
    caso.preparar(ayllu);
    const modelo::Modelo leido = modelo::cargar_de(ayllu.path(), Vista::Ayllu, std::string("ana"));
    for (const Dicho& dicho : caso.dichos(ayllu, leido)) {
      SCOPED_TRACE(fmt::format("{}, on {}", caso.nombre, modelo::titulo(dicho.vista)));
      modelo::Modelo m = leido;
      m.ventana.vista = dicho.vista;
      const ViewNode raiz = ver_entera(m);
      for (const std::string& texto : dicho.hay)
        EXPECT_EQ(con_texto(raiz, texto).size(), 1u) << texto;
      no_hay_textos(raiz, dicho.no_hay);
      if (dicho.estado) {
        std::vector<std::string> estados;
        for (const ViewNode* v : nodos(raiz))
          if (rol_de(*v) == kStatus) estados.push_back(etiqueta_de(*v).value_or(""));
        EXPECT_EQ(estados, std::vector<std::string>{*dicho.estado});
      }
    }
  }
}

// One folder read once, as a window opened as ana reads it, and then another member chosen and
// ana again: each choice shows at once, with no load, the member's own presence, ballots and
// envelopes (beto's damaged one on the card it belongs to, ana's opened one told as hers), and
// the controls act as that member alone. Once closed, the minutes offer their signature to the
// member who has not signed, whoever was chosen when the folder was read.
TEST(Pantallas, ChoosingAMemberShowsTheirOwnStateWithNoLoad) {
  using ormelan_core::Sentido;
  using prueba::Ayllu;
  // Who the screen acts as: the alias of each action's message.
  const auto actuan = [](const ViewNode& raiz) {
    std::vector<std::string> out;
    for (const Msg& mensaje : mensajes(raiz))
      std::visit(
          [&](const auto& m) {
            if constexpr (requires { m.alias; } &&
                          !std::is_same_v<std::decay_t<decltype(m)>, msg::ElegirYo>)
              out.push_back(m.alias);
          },
          mensaje);
    return out;
  };
  const auto votos_de = [](const ViewNode& raiz) {
    std::vector<std::string> out;
    for (const Msg& mensaje : mensajes(raiz))
      if (const auto* v = std::get_if<msg::Votar>(&mensaje))
        out.push_back(v->alias + ":" + v->clave);
    return out;
  };
  const auto elegir = [](modelo::Modelo m, const char* alias) {
    prueba::Cola cola;
    const modelo::Leido antes = *m.lo_leido();
    m = actualizar(std::move(m), msg::ElegirYo{alias}, cola.lanzador());
    EXPECT_TRUE(cola.trabajos.empty()) << "a choice loads nothing";
    EXPECT_EQ(*m.lo_leido(), antes);
    return m;
  };
  const std::string abierto = "sobre abierto: Cuota, cuenta en contra";
  {
    Ayllu ayllu;
    ayllu.preparar();
    ayllu.asisten({0, 1});
    ayllu.vota(0, Sentido::AFavor);
    ayllu.deposita(0, Sentido::EnContra, true);
    ayllu.deposita(1, Sentido::AFavor, false);  // no file of it here
    modelo::Modelo m = modelo::cargar_de(ayllu.path(), Vista::Asamblea, std::string("ana"));
    const modelo::VotoPropio* de_beto = m.puntos()[1].de(std::string("beto"));
    ASSERT_TRUE(de_beto && de_beto->sobre_danado);
    const std::string danado_beto = de_beto->sobre_danado->texto;
    for (const char* yo : {"beto", "ceci", "ana"}) {
      SCOPED_TRACE(yo);
      m = elegir(std::move(m), yo);
      const ViewNode raiz = ver_entera(m);
      const std::string_view quien = yo;
      for (const std::string& alias : actuan(raiz)) EXPECT_EQ(alias, quien);
      EXPECT_EQ(con_texto(raiz, "firmaste tu presencia").size(), quien == "ceci" ? 0u : 1u);
      EXPECT_EQ(con_texto(raiz, "estoy presente").size(), quien == "ceci" ? 1u : 0u);
      EXPECT_EQ(con_texto(raiz, danado_beto).size(), quien == "beto" ? 1u : 0u);
      EXPECT_EQ(con_texto(raiz, "tu sobre está abierto").size(), quien == "ana" ? 1u : 0u);
      EXPECT_EQ(con_texto(raiz, "abrir mi sobre otra vez").size(), quien == "ana" ? 1u : 0u);
      EXPECT_TRUE(con_texto(raiz, "abrir mi sobre").empty());
      EXPECT_EQ(nombrado(raiz, abierto) != nullptr, quien == "ana");
      // beto may vote on both items: on the secret one his envelope is opened by no file here.
      const std::vector<std::string> votos =
          quien == "beto"
              ? std::vector<std::string>{"beto:1", "beto:1", "beto:1", "beto:2", "beto:2", "beto:2"}
              : std::vector<std::string>{};
      EXPECT_EQ(votos_de(raiz), votos);
    }
  }
  Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0, 1});
  ayllu.cierra({0});
  modelo::Modelo m = modelo::cargar_de(ayllu.path(), Vista::Acta, std::string("ana"));
  for (const char* yo : {"beto", "ana"}) {
    SCOPED_TRACE(yo);
    m = elegir(std::move(m), yo);
    const ViewNode raiz = ver_entera(m);
    const std::vector<Msg> firmas = [&] {
      std::vector<Msg> out;
      for (const Msg& mensaje : mensajes(raiz))
        if (std::holds_alternative<msg::Firmar>(mensaje)) out.push_back(mensaje);
      return out;
    }();
    if (std::string_view(yo) == "ana") {
      EXPECT_TRUE(firmas.empty());
    } else {
      ASSERT_EQ(firmas.size(), 1u);
      EXPECT_EQ(std::get<msg::Firmar>(firmas[0]).alias, "beto");
    }
  }
}

TEST(Pantallas, TheNoticesOfRealFoldersShowNoMarkup) {
  using prueba::Ayllu;
  const struct {
    const char* nombre;
    std::function<void(Ayllu&)> preparar;
    std::function<modelo::Hecho(const ormelan_store::Almacen&)> accion;
  } casos[] = {
      {"an empty folder", [](Ayllu&) {}, nullptr},
      {"a damaged constitution",
       [](Ayllu& a) {
         a.constituir();
         prueba::escribir(a.path() / "constitucion.acta", base::as_bytes("basura"));
       },
       nullptr},
      {"a damaged pointer",
       [](Ayllu& a) {
         a.preparar();
         prueba::escribir(a.path() / "actual", base::as_bytes("zz"));
       },
       nullptr},
      {"a damaged witness file",
       [](Ayllu& a) {
         a.preparar();
         prueba::escribir(a.path() / "testigo.pc", base::as_bytes("basura"));
       },
       nullptr},
      {"no envelope to open", [](Ayllu& a) { a.preparar(); },
       [](const ormelan_store::Almacen& c) { return modelo::abrir_sobre(c, "ana", "2"); }},
      {"minutes short of the threshold",
       [](Ayllu& a) {
         a.preparar();
         a.asisten({0, 1});
         a.cierra({0});
       },
       [](const ormelan_store::Almacen& c) { return modelo::asentar(c, "ana"); }},
      {"an alias without a key", [](Ayllu& a) { a.preparar(); },
       [](const ormelan_store::Almacen& c) { return modelo::asistir(c, "nadie"); }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Ayllu ayllu;
    caso.preparar(ayllu);
    modelo::Modelo m = modelo::cargar_en(ayllu.path(), Vista::Asamblea, std::nullopt);
    if (caso.accion) {
      const modelo::Hecho hecho = caso.accion(ayllu.almacen);
      ASSERT_FALSE(hecho);
      m.ventana.aviso_de_accion = hecho.error().display();
    }
    // Each notice as the screens show it, and the command it names: the notice line's, marked
    // between backticks or kept apart, and those of the folder's files, kept apart.
    std::vector<std::pair<std::string, std::string>> ordenes;
    const std::string linea = m.aviso(), orden = m.aviso_orden();
    if (const size_t desde = linea.find('`'), hasta = linea.find('`', desde + 1);
        hasta != std::string::npos) {
      std::string mostrado = linea;
      std::erase(mostrado, '`');
      ordenes.emplace_back(mostrado, linea.substr(desde + 1, hasta - desde - 1));
    }
    if (!orden.empty()) ordenes.emplace_back(linea + " " + orden, orden);
    bool hay_aviso = !linea.empty();
    for (const modelo::Aviso* aviso :
         {m.constitucion_danada(), m.padron_danado(), m.asamblea_danada(), m.acta_danada(),
          m.libro_danado(), m.testigo_danado()})
      if (aviso) {
        hay_aviso = true;
        if (!aviso->orden.empty()) ordenes.emplace_back(aviso->entero(), aviso->orden);
      }
    EXPECT_TRUE(hay_aviso);
    // A command a notice names shows in the code face, on some screen.
    std::vector<bool> vistas(ordenes.size(), false);
    for (const Vista vista :
         {Vista::Ayllu, Vista::Convocatoria, Vista::Asamblea, Vista::Acta, Vista::Libro}) {
      m.ventana.vista = vista;
      const ViewNode& raiz = ver_entera(m);
      for (size_t i = 0; i < ordenes.size(); ++i)
        if (en_codigo(raiz, ordenes[i].first, ordenes[i].second)) vistas[i] = true;
    }
    for (size_t i = 0; i < ordenes.size(); ++i) EXPECT_TRUE(vistas[i]) << ordenes[i].first;
  }
}

// Every control of a screen can be reached with Tab: each has a focus key of its own, the
// same on every frame, taken from the message it sends.
// What an empty folder's screens tell, and the notice above them, can be reached with Tab and
// read: each is focusable under a key of its own.
TEST(Pantallas, AnEmptyFoldersInstructionsCanBeFocused) {
  // A folder without a community: the notice names the command that constitutes one, set in
  // the code face without the marks it comes with, and every screen says there is no
  // community. A community without an assembly or a book: each screen says what is missing.
  Modelo vacio;
  Modelo sin_asamblea = en(Vista::Ayllu);
  const struct {
    const Modelo& modelo;
    Vista vista;
    const char* texto;
  } casos[] = {
      {vacio, Vista::Ayllu, "todavía no hay ayllu constituido en este equipo."},
      {vacio, Vista::Asamblea, "todavía no hay ayllu: ormelan constituir --umbral M <alias…>"},
      {sin_asamblea, Vista::Convocatoria,
       "no hay asamblea convocada. Se convoca desde una terminal:\n"
       "ormelan convocar --como <alias> --inicia +10d --quorum N --punto \"1:título\" --propuesta "
       "\"1:texto\""},
      {sin_asamblea, Vista::Acta, "no hay asamblea convocada, así que no hay acta."},
      {sin_asamblea, Vista::Libro,
       "no hay libro abierto. Se abre una vez, con la gestión del ayllu:\n"
       "ormelan libro abrir --operador <alias> --firman <a,b>"},
  };
  std::vector<uint64_t> claves;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    Modelo m = c.modelo;
    m.vista = c.vista;
    const ViewNode& raiz = ver_entera(m);
    // The status bar at the foot may say the same; the text in the panel is the stop.
    auto nodos = con_texto(raiz, c.texto);
    std::erase_if(nodos, [](const ViewNode* v) { return !v->focus_key; });
    ASSERT_EQ(nodos.size(), 1u);
    claves.push_back(*nodos[0]->focus_key);
  }
  std::sort(claves.begin(), claves.end());
  EXPECT_EQ(std::adjacent_find(claves.begin(), claves.end()), claves.end());
  EXPECT_TRUE(en_codigo(vista::ver(vacio, tema()),
                        "todavía no hay ayllu: ormelan constituir --umbral M <alias…>",
                        "ormelan constituir --umbral M <alias…>"));
  hay_textos(vista::ver(vacio, tema()),
             {{"todavía no hay ayllu: ormelan constituir --umbral M <alias…>", 15, kAccent,
               dravel_compositor::kRoleAlert,
               "todavía no hay ayllu: ormelan constituir --umbral M <alias…>"}});
}

TEST(Pantallas, EveryButtonHasItsOwnStableFocusKey) {
  Modelo m;
  m.alias_locales = {"ana", "beto", "ceci"};
  m.yo = "ana";
  m.hay_asamblea = true;
  m.miembros = {FilaMiembro{.alias = "ana"}};
  m.puntos = {FilaPunto{.clave = "1", .se_vota = true, .tiene_propuesta = true},
              FilaPunto{.clave = "2", .se_vota = true, .tiene_propuesta = true}};
  locales(m, {"ana", "beto", "ceci"});
  m.hay_acta = m.hay_libro = m.acta_con_umbral = true;
  m.actas = {FilaActa{"acta-asamblea", std::nullopt, 3}, FilaActa{"acta-asamblea", "t", 4}};
  for (Vista vista : {Vista::Asamblea, Vista::Acta, Vista::Libro}) {
    SCOPED_TRACE(static_cast<int>(vista));
    m.vista = vista;
    // A closed room shows no controls: the room is seen before the close.
    m.hay_acta = vista != Vista::Asamblea;
    const ViewNode& uno = ver_entera(m);
    const ViewNode& otro = ver_entera(m);
    std::vector<uint64_t> claves, otras;
    for (const ViewNode* v : nodos(uno))
      if (rol_de(*v) == kButton) {
        ASSERT_TRUE(v->focus_key);
        EXPECT_EQ(*v->focus_key, clave_de_foco(*mensaje_de(*v)));
        claves.push_back(*v->focus_key);
      }
    for (const ViewNode* v : nodos(otro))
      if (rol_de(*v) == kButton) otras.push_back(*v->focus_key);
    EXPECT_GT(claves.size(), 3u);
    EXPECT_EQ(claves, otras);
    std::sort(claves.begin(), claves.end());
    EXPECT_EQ(std::adjacent_find(claves.begin(), claves.end()), claves.end());
  }
}

// A closed room (its minutes exist) shows no control that would sign a presence, vote,
// open an envelope or close again, whoever the user is and whatever they did; it says why.
TEST(Pantallas, AClosedRoomOffersNoPresenceVoteNorOpening) {
  for (const bool presente : {false, true})
    for (const bool voto : {false, true}) {
      SCOPED_TRACE(fmt::format("presente {} voto {}", presente, voto));
      Modelo m = en(Vista::Asamblea);
      m.hay_asamblea = m.hay_acta = true;
      m.yo = "ana";
      m.quorum = 1;
      m.presentes = presente ? 1 : 0;
      m.miembros = {FilaMiembro{.alias = "ana", .presente = presente}};
      m.puntos = {
          FilaPunto{.clave = "1", .se_vota = true, .tiene_propuesta = true},
          FilaPunto{.clave = "2", .se_vota = true, .tiene_propuesta = true, .secreta = true}};
      locales(m, {"ana"});
      for (FilaPunto& p : m.puntos) p.propios[0].ya_vote = voto;
      // The screens refer to the model they were built from until they are laid out.
      const modelo::Modelo modelo_real = m;
      const ViewNode& raiz = vista::ver(modelo_real, tema());
      EXPECT_EQ(del_panel(raiz), std::vector<Msg>{});
      EXPECT_FALSE(
          con_texto(raiz, "la asamblea está cerrada: el acta tiene el escrutinio").empty());
      // The same room before the close offers what the user can still do.
      m.hay_acta = false;
      const std::vector<Msg> abierta = del_panel(vista::ver(m, tema()));
      EXPECT_FALSE(abierta.empty());
    }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app

namespace ormelan_app {
namespace AYLLU_ARCHIVO_PRUEBA {

using modelo::FilaActa;
using namespace prueba;

// The act buttons a view builds, by entry number, with their places along the row's track,
// and how far the track is moved.
struct FilaVista {
  std::vector<std::pair<uint64_t, float>> botones;
  float desplazamiento = 0.0f;
  float ancho = 0.0f;
  const ViewNode* pista = nullptr;
  const ViewNode* fila = nullptr;
};
FilaVista fila_de(const ViewNode& raiz) {
  FilaVista out;
  recorrer(raiz, [&](const ViewNode& v) {
    const Msg* m = mensaje_de(v);
    const auto* elegir = m ? std::get_if<msg::ElegirActa>(m) : nullptr;
    if (!elegir) return;
    out.botones.push_back({elegir->numero, v.style.inset.left.value});
    const ViewNode* pista = padre_de(raiz, &v);
    out.pista = pista;
    out.fila = padre_de(raiz, pista);
    out.desplazamiento = -pista->style.inset.left.value;
    out.ancho = pista->style.size.width.value;
  });
  return out;
}

// A book of ten thousand acts in a row 950 wide: the row keeps the width of all its buttons,
// builds only those in sight and more than a page (six) past either edge, the first, the
// last and the shown one, brings the shown one into sight when the screen opens and after a
// choice, and scrolls by the wheel within its range.
// The program hands the screens a theme that lives only while the view is made; the acts
// row is built later, once its width is known, and must paint with that theme's colours
// whatever became of the object.
TEST(Pantallas, TheActsRowKeepsTheColoursOfTheThemeItWasMadeWith) {
  Modelo m;
  m.vista = Vista::Libro;
  m.hay_ayllu = m.hay_libro = m.libro_verde = true;
  for (uint64_t i = 0; i < 3; ++i) m.actas.push_back(FilaActa{"acta-asamblea", {}, i + 2});
  const std::vector<dravel_theme::Theme> temas = dravel_theme::Theme::all();
  ASSERT_GE(temas.size(), 2u);
  std::optional<dravel_theme::Theme> vivo = temas[0];
  // The screens refer to the model they were built from until they are laid out.
  const modelo::Modelo modelo_real = m;
  ViewNode sin_expandir = vista::ver(modelo_real, *vivo);
  // The same storage now holds another theme.
  vivo = temas[1];
  const std::vector<dravel_compositor::Constraints> tamanos(16, {950.0f, 34.0f});
  size_t cursor = 0;
  const ViewNode raiz =
      dravel_compositor::layout_builder::expand_rec(std::move(sin_expandir), tamanos, cursor);
  std::vector<const ViewNode*> botones;
  for (const ViewNode* v : nodos(raiz))
    if (const Msg* mensaje = mensaje_de(*v);
        mensaje && std::holds_alternative<msg::ElegirActa>(*mensaje))
      botones.push_back(v);
  ASSERT_EQ(botones.size(), 3u);
  // The last act is the one shown; the others have the theme's button fill.
  EXPECT_EQ(botones[0]->fill, temas[0].bg_button);
  EXPECT_EQ(botones[2]->fill, temas[0].bg_panel_alt);
}

// The row asks the first layout pass to measure, for each kind of act, its label with the
// largest number's count of digits in each digit; its buttons take the widest measured with
// 12 pixels either side, never less than 150.
TEST(Pantallas, TheActsRowSizesItsButtonsByItsWidestLabel) {
  Modelo m;
  m.vista = Vista::Libro;
  m.hay_ayllu = m.hay_libro = m.libro_verde = true;
  for (uint64_t i = 0; i < 3; ++i) m.actas.push_back(FilaActa{"acta-asamblea", {}, 98 + i});
  m.actas.push_back(FilaActa{"delegación", {}, 101});
  // The screens refer to the model they were built from until they are laid out.
  const modelo::Modelo modelo_real = m;
  const ViewNode sin_expandir = vista::ver(modelo_real, tema());
  const ViewNode* fila = nullptr;
  recorrer(sin_expandir, [&](const ViewNode& v) {
    if (v.rare && v.rare->layout_builder) fila = &v;
  });
  ASSERT_NE(fila, nullptr);
  std::vector<std::string> muestras;
  for (const ViewNode& hijo : fila->children) {
    ASSERT_TRUE(hijo.text);
    EXPECT_TRUE(hijo.text->no_wrap);
    EXPECT_EQ(hijo.text->size, 15.0f);
    muestras.emplace_back(hijo.text->content);
  }
  ASSERT_EQ(muestras.size(), 20u);
  EXPECT_EQ(muestras[0], "nº 000 · acta-asamblea");
  EXPECT_EQ(muestras[9], "nº 999 · acta-asamblea");
  EXPECT_EQ(muestras[14], "nº 444 · delegación");

  for (const auto& [medido, ancho] : {std::pair{180.3f, 205.0f}, std::pair{90.0f, 150.0f}}) {
    dravel_compositor::Constraints c{950.0f, 48.0f};
    c.children.assign(20, {50.0f, 18.0f});
    c.children[7] = {medido, 18.0f};
    // The screens refer to the model they were built from until they are laid out.
    const modelo::Modelo modelo_real = m;
    ViewNode raiz = vista::ver(modelo_real, tema());
    size_t cursor = 0;
    raiz = dravel_compositor::layout_builder::expand_rec(
        std::move(raiz), std::vector<dravel_compositor::Constraints>(16, c), cursor);
    size_t botones = 0;
    recorrer(raiz, [&](const ViewNode& v) {
      const Msg* mensaje = mensaje_de(v);
      if (!mensaje || !std::holds_alternative<msg::ElegirActa>(*mensaje)) return;
      ++botones;
      EXPECT_EQ(v.style.size.width, dravel_flex::Length::px(ancho)) << medido;
    });
    EXPECT_EQ(botones, 4u);
  }
}

TEST(Pantallas, TheActsRowBuildsOnlyWhatIsInSight) {
  constexpr float kAncho = 950.0f;
  Modelo plano;
  plano.vista = Vista::Libro;
  plano.hay_ayllu = plano.hay_libro = plano.libro_verde = true;
  for (uint64_t i = 0; i < 10'000; ++i) plano.actas.push_back(FilaActa{"acta-asamblea", {}, i + 2});
  // The update function moves what it is given: the model itself.
  modelo::Modelo m = plano;
  const float total = 14 + 10'000 * 158.0f - 8 + 14;

  const auto en_vista = [&](const FilaVista& f, uint64_t numero) {
    for (const auto& [n, x] : f.botones)
      if (n == numero) return x - f.desplazamiento >= 0 && x + 150 - f.desplazamiento <= kAncho;
    return false;
  };
  // The buttons in order, one run around the part in sight, past either edge by at least
  // a page and at most a page and four, beside the first, the last and the one shown.
  const auto bien_construida = [&](const FilaVista& f, uint64_t mostrada) {
    for (size_t i = 1; i < f.botones.size(); ++i)
      if (f.botones[i].first <= f.botones[i - 1].first)
        return testing::AssertionFailure() << "out of order at " << f.botones[i].first;
    if (f.botones.empty() || f.botones.front().first != 2 || f.botones.back().first != 10'001)
      return testing::AssertionFailure() << "the first or the last missing";
    std::vector<uint64_t> en_sight;
    for (const auto& [n, x] : f.botones)
      if (x + 150 - f.desplazamiento > 0 && x - f.desplazamiento < kAncho) en_sight.push_back(n);
    if (en_sight.empty()) return testing::AssertionFailure() << "nothing in sight";
    // The run of consecutive buttons around the sight; every other one is alone and is the
    // first, the last or the shown one.
    std::vector<std::vector<uint64_t>> runs;
    for (const auto& [n, x] : f.botones)
      if (runs.empty() || n != runs.back().back() + 1)
        runs.push_back({n});
      else
        runs.back().push_back(n);
    const std::vector<uint64_t>* run = nullptr;
    for (const auto& r : runs)
      if (r.front() <= en_sight.front() && en_sight.back() <= r.back())
        run = &r;
      else if (r.size() != 1 || (r[0] != 2 && r[0] != 10'001 && r[0] != mostrada))
        return testing::AssertionFailure() << "built apart from the sight: " << r[0];
    if (run == nullptr) return testing::AssertionFailure() << "the sight is not one run";
    const auto antes = static_cast<int64_t>(en_sight.front() - run->front());
    const auto despues = static_cast<int64_t>(run->back() - en_sight.back());
    const bool al_principio = run->front() == 2, al_final = run->back() == 10'001;
    if ((!al_principio && (antes < 6 || antes > 10)) ||
        (!al_final && (despues < 6 || despues > 10)))
      return testing::AssertionFailure()
             << "built " << antes << " before and " << despues << " after the sight";
    return testing::AssertionSuccess();
  };

  // Opened: the last act, shown, is in sight at the row's end.
  ViewNode raiz = ver_entera(m, kAncho);
  FilaVista f = fila_de(raiz);
  EXPECT_EQ(f.ancho, total);
  EXPECT_EQ(f.desplazamiento, total - kAncho);
  EXPECT_TRUE(en_vista(f, 10'001));
  EXPECT_TRUE(bien_construida(f, 10'001));
  // Tab enters the row at the shown act.
  ASSERT_TRUE(f.fila->rare && f.fila->rare->focus_row);
  EXPECT_EQ(f.fila->rare->focus_row->entry, clave_de_foco(msg::ElegirActa{10'001}));
  EXPECT_TRUE(f.pista->rare->scroll_sideways);

  // The wheel: ten lines on, from the end, go nowhere and pass on; back, 200 pixels.
  const auto& rueda = *f.pista->rare->on_scroll_rest;
  dravel_compositor::ScrollRest rest = rueda(10, 3);
  EXPECT_FALSE(rest.message);
  EXPECT_EQ(rest.rest_dx, 10);
  EXPECT_EQ(rest.rest_dy, 3);
  rest = rueda(-10, 3);
  ASSERT_TRUE(rest.message);
  EXPECT_EQ(*rest.message->get<Msg>(), Msg(msg::DesplazarActas{total - kAncho - 200}));
  EXPECT_EQ(rest.rest_dx, 0);
  EXPECT_EQ(rest.rest_dy, 3);

  // Scrolled to the start, the row stays there though the shown act is out of sight.
  prueba::Cola cola;
  m = actualizar(std::move(m), msg::DesplazarActas{0}, cola.lanzador());
  raiz = ver_entera(m, kAncho);
  f = fila_de(raiz);
  EXPECT_EQ(f.desplazamiento, 0);
  EXPECT_EQ(f.botones.front(), (std::pair<uint64_t, float>{2, 14}));
  EXPECT_FALSE(en_vista(f, 10'001));
  EXPECT_TRUE(bien_construida(f, 10'001));

  // A choice brings its act into sight, the least way; so does opening the screen again.
  m = actualizar(std::move(m), msg::ElegirActa{5'002}, cola.lanzador());
  raiz = ver_entera(m, kAncho);
  f = fila_de(raiz);
  EXPECT_TRUE(en_vista(f, 5'002));
  EXPECT_TRUE(bien_construida(f, 5'002));
  EXPECT_EQ(f.fila->rare->focus_row->entry, clave_de_foco(msg::ElegirActa{5'002}));
  EXPECT_EQ(f.desplazamiento, 5'000 * 158.0f + 150 + 28 - kAncho);
  m = actualizar(std::move(m), msg::DesplazarActas{70}, cola.lanzador());
  m = actualizar(std::move(m), msg::Mostrar{Vista::Acta}, cola.lanzador());
  m = actualizar(std::move(m), msg::Mostrar{Vista::Libro}, cola.lanzador());
  raiz = ver_entera(m, kAncho);
  f = fila_de(raiz);
  EXPECT_TRUE(en_vista(f, 5'002));
  EXPECT_TRUE(cola.trabajos.empty());

  // A scroll past the range is held inside it.
  m = actualizar(std::move(m), msg::DesplazarActas{1e9}, cola.lanzador());
  raiz = ver_entera(m, kAncho);
  EXPECT_EQ(fila_de(raiz).desplazamiento, total - kAncho);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app

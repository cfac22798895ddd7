// What a push of the window's tree sends to the platform, in order, read from two snapshots
// without a bus: for each of the road's actions, the calls a reader's events come from.
#include "cambios.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sala.h"

namespace dravel_atk {

// Readable failures: each change by its kind and fields.
void PrintTo(const Cambio& cambio, std::ostream* os) {
  // Each branch names fields that only its own kind has, so the test must be `if constexpr`: the
  // branches that don't match are dropped when the lambda is compiled for a kind, where a plain
  // `if` would fail to compile on, say, the `texto` of a `NombreCambiado`. A new kind without a
  // branch here compiles and prints nothing.
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, NombreCambiado>) *os << "nombre " << c.id;
        if constexpr (std::is_same_v<T, DescripcionCambiada>) *os << "descripcion " << c.id;
        // The quotes show where the text starts and ends, so an empty text or a space at its edge
        // can be seen in a failure.
        if constexpr (std::is_same_v<T, TextoQuitado>)
          *os << "quita " << c.id << " «" << c.texto << "»";
        if constexpr (std::is_same_v<T, TextoInsertado>)
          *os << "pone " << c.id << " «" << c.texto << "»";
        // The state is printed as ATK's number for it, not by its name.
        if constexpr (std::is_same_v<T, EstadoCambiado>)
          *os << "estado " << c.id << " " << c.estado << "=" << c.valor;
        if constexpr (std::is_same_v<T, LimitesCambiados>) *os << "limites " << c.id;
        // Read as parent[index]=child. The index is printed because two lists with the same
        // children at other positions are different changes.
        if constexpr (std::is_same_v<T, HijoQuitado>)
          *os << "sale " << c.padre << "[" << c.indice << "]=" << c.hijo;
        if constexpr (std::is_same_v<T, HijoAnadido>)
          *os << "entra " << c.padre << "[" << c.indice << "]=" << c.hijo;
        if constexpr (std::is_same_v<T, Anuncio>) *os << "anuncio «" << c.texto << "»";
      },
      cambio);
}

namespace AYLLU_ARCHIVO_PRUEBA {

using namespace prueba;

// The minutes' screen: the window, its heading, and the status bar.
Actualizacion acta(std::string barra, NodeId foco) {
  // The window and the status bar keep the ids they have in the room, and only the heading's id is
  // new. A comparison with the room therefore finds the window renamed and the bar's text changed,
  // not two new nodes.
  return arbol({{kRaiz, Rol::Window, "ormelan · El acta", {kActa, kBarra}},
                {kActa, Rol::Heading, "El acta"},
                {kBarra, Rol::Status, std::move(barra)}},
               foco);
}

// The room with an alert under the window, marked as `vivo` says.
Actualizacion con_alerta(Actualizacion a, std::optional<bool> vivo = std::nullopt) {
  // The alert has to be both listed among the window's children and added to the nodes below. It
  // goes last, after the room's three children, hence the index 3 in the expected changes.
  for (auto& [id, nodo] : a.nodes)
    if (id == kRaiz) nodo.children.push_back(kAlerta);
  Nodo alerta;
  alerta.rol = Rol::Alert;
  alerta.label = kFallo;
  // Unset leaves the alert to its role, and it is expected to be told; false silences it, so that
  // its entry under the window is the one change expected.
  alerta.vivo = vivo;
  a.nodes.emplace_back(kAlerta, std::move(alerta));
  return a;
}

// An envelope's button, closed or open with its count inside.
Actualizacion sobre(bool abierto) {
  // Both forms share the button's id and keep the focus on it, so opening shows as a rename, an
  // expansion and one child added, with no focus change among them. The last flag of the button is
  // the one that says it is expanded.
  if (!abierto) {
    return arbol({{kRaiz, Rol::Window, kTitulo, {kSobre}},
                  {kSobre, Rol::Button, "sobre de beto", {}, false, false}},
                 kSobre);
  }
  return arbol({{kRaiz, Rol::Window, kTitulo, {kSobre}},
                {kSobre, Rol::Button, "sobre de beto, abierto", {kContenido}, false, true},
                {kContenido, Rol::Label, "beto vota a favor de la faena"}},
               kSobre);
}

// The room before and after ana signs her presence: the quorum's card holds her button, then
// the line that tells it; Faena's card holds what she must do to vote, then the vote button.
Actualizacion presencia(bool firmada, NodeId foco) {
  // The card and the panel keep their ids while the one child of each is swapped for a child with
  // another id, which gives a removal and an addition at index 0 under both. The panel's name
  // changes too; Faena's does not.
  if (!firmada) {
    return arbol({{kRaiz, Rol::Window, kTitulo, {kEncabezado, kPanel, kFaena}},
                  {kEncabezado, Rol::Heading, "La asamblea"},
                  {kPanel, Rol::GenericContainer, "SIN QUÓRUM — 0 de 3 presentes", {kCierre}},
                  {kCierre, Rol::Button, "estoy presente: ana"},
                  {kFaena, Rol::GenericContainer, "Faena", {kPropuesta}},
                  {kPropuesta, Rol::Label, "firmá tu presencia para votar"}},
                 foco);
  }
  // `kCierre` is not in this tree, so passing it as `foco` gives a focus on a node that is gone,
  // which one case below relies on.
  return arbol({{kRaiz, Rol::Window, kTitulo, {kEncabezado, kPanel, kFaena}},
                {kEncabezado, Rol::Heading, "La asamblea"},
                {kPanel,
                 Rol::GenericContainer,
                 "SIN QUÓRUM — 1 de 3 presentes · firmaste tu presencia",
                 {kContenido}},
                {kContenido, Rol::Label, "firmaste tu presencia"},
                {kFaena, Rol::GenericContainer, "Faena", {kAFavor}},
                {kAFavor, Rol::Button, "a favor"}},
               foco);
}

struct Caso {
  const char* accion;
  Actualizacion antes;
  Actualizacion ahora;
  // Ids to be treated as made again although both trees hold them. In the close, `kCierre` stays
  // third in the panel, and its entry here goes with the removal and addition expected at index 2.
  std::unordered_set<NodeId> reemplazados;
  // Compared whole: a change that is missing, extra or out of place fails the case.
  std::vector<Cambio> esperados;
};

TEST(CambiosDelArbol, TheRoadsActionsSendTheirChangesInTheOrderAReaderFollows) {
  const std::string faena0 = "Faena: 0 a favor · 0 en contra · sin votos todavía";
  const std::string faena1 = "Faena: 1 a favor · 0 en contra · va aprobada";
  // Used both as the status bar's text and as the start of the summary, so that the signing case
  // has a status the summary already contains and only the summary is told.
  const std::string firmas = "firmaron 1 · el umbral del ayllu es 2";
  const std::string sin_firmas = "firmaron 0 · el umbral del ayllu es 2";
  // Indices count in the list as the changes before them left it. For another screen, the window's
  // [heading, panel, bar] loses 1, then 0, leaving [bar], and gains the new heading at 0:
  // [heading, bar]. Removing 0 first would shift the panel to 0 and make the index 1 wrong. A node
  // that leaves the tree with the focus is sent no loss of focus. The new name of the node gaining
  // the focus goes before the focus, as in the keyboard vote; the panel's, in the presence cases,
  // goes after it.
  const std::vector<Caso> casos = {
      {"a vote by AT-SPI: the card's new name, then the card told",
       sala(faena0, "Cuota", false, kQuorum, kEncabezado),
       sala(faena1, "Cuota", false, kQuorum, kEncabezado),
       {},
       {NombreCambiado{kFaena}, Anuncio{faena1}}},
      {"a vote by the keyboard: the card's new name before the focus reaches it, then nothing "
       "told besides",
       sala(faena0, "Cuota", false, kQuorum, kAFavor),
       sala(faena1, "Cuota", false, kQuorum, kFaena),
       {},
       {NombreCambiado{kFaena}, EstadoCambiado{kAFavor, ATK_STATE_FOCUSED, false},
        EstadoCambiado{kFaena, ATK_STATE_FOCUSED, true}}},
      {"opening an envelope: its new name, then it expands and its count comes in",
       sobre(false),
       sobre(true),
       {},
       {NombreCambiado{kSobre}, EstadoCambiado{kSobre, ATK_STATE_EXPANDED, true},
        HijoAnadido{kSobre, 0, kContenido}}},
      {"the close: the button made again as a text goes and comes back, the cards renamed, the "
       "status bar's text replaced, then the close told once",
       sala("Faena: 2 a favor", "Cuota: 1 a favor", false, kQuorum, kEncabezado),
       sala("Faena: APROBADA", "Cuota: rechazada", true, kCierreDicho, kEncabezado),
       {kCierre},
       {HijoQuitado{kPanel, 2, kCierre}, HijoAnadido{kPanel, 2, kCierre}, NombreCambiado{kFaena},
        NombreCambiado{kCuota}, NombreCambiado{kBarra}, TextoQuitado{kBarra, kQuorum},
        TextoInsertado{kBarra, kCierreDicho}, Anuncio{kCierreDicho}}},
      {"signing: the summary and the status bar changed, the summary told",
       sala(sin_firmas, "Cuota", false, kQuorum, kEncabezado),
       sala(firmas + " · firmó beto", "Cuota", false, firmas, kEncabezado),
       {},
       {NombreCambiado{kFaena}, NombreCambiado{kBarra}, TextoQuitado{kBarra, kQuorum},
        TextoInsertado{kBarra, firmas}, Anuncio{firmas + " · firmó beto"}}},
      {"another screen: the window's name and children first, then the focus, then the rest; "
       "no notification, the reader telling the window's new name itself",
       sala("Faena", "Cuota", false, kQuorum, kEncabezado),
       acta(sin_firmas, kActa),
       {},
       {NombreCambiado{kRaiz}, HijoQuitado{kRaiz, 1, kPanel}, HijoQuitado{kRaiz, 0, kEncabezado},
        HijoAnadido{kRaiz, 0, kActa}, EstadoCambiado{kActa, ATK_STATE_FOCUSED, true},
        NombreCambiado{kBarra}, TextoQuitado{kBarra, kQuorum}, TextoInsertado{kBarra, sin_firmas}}},
      {"a presence and a Tab in one push: the children that went and came first, then the "
       "focus on the card, whose children a reader then reads as they are, then the rest",
       presencia(false, kCierre),
       presencia(true, kFaena),
       {},
       {HijoQuitado{kPanel, 0, kCierre}, HijoAnadido{kPanel, 0, kContenido},
        HijoQuitado{kFaena, 0, kPropuesta}, HijoAnadido{kFaena, 0, kAFavor},
        EstadoCambiado{kFaena, ATK_STATE_FOCUSED, true}, NombreCambiado{kPanel}}},
      {"the focus on a node the push takes away: the old focus leaves, and no focus is told on "
       "a node that is gone",
       presencia(false, kEncabezado),
       presencia(true, kCierre),
       {},
       {HijoQuitado{kPanel, 0, kCierre}, HijoAnadido{kPanel, 0, kContenido},
        HijoQuitado{kFaena, 0, kPropuesta}, HijoAnadido{kFaena, 0, kAFavor},
        EstadoCambiado{kEncabezado, ATK_STATE_FOCUSED, false}, NombreCambiado{kPanel}}},
      {"a notice comes up: it comes in under the window, then its text, then it is told",
       sala("Faena", "Cuota", false, kQuorum, kEncabezado),
       con_alerta(sala("Faena", "Cuota", false, kQuorum, kEncabezado)),
       {},
       {HijoAnadido{kRaiz, 3, kAlerta}, TextoInsertado{kAlerta, kFallo}, Anuncio{kFallo}}},
      {"a notice marked never to be told comes up: it comes in, and nothing is told",
       sala("Faena", "Cuota", false, kQuorum, kEncabezado),
       con_alerta(sala("Faena", "Cuota", false, kQuorum, kEncabezado), false),
       {},
       {HijoAnadido{kRaiz, 3, kAlerta}}},
      {"the same tree again sends nothing",
       sala("Faena", "Cuota", false, kQuorum, kEncabezado),
       sala("Faena", "Cuota", false, kQuorum, kEncabezado),
       {},
       {}},
  };
  for (const Caso& caso : casos) {
    // Names the action in the failure message, since all the cases fail at the same line. The
    // check below doesn't stop the loop, so one run reports every case that fails.
    SCOPED_TRACE(caso.accion);
    EXPECT_EQ(cambios_del_arbol(caso.antes, caso.ahora, caso.reemplazados), caso.esperados);
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_atk

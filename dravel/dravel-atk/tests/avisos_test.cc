// The notifications a push of the window's tree makes a reader speak, read from two snapshots
// without a bus: a screen change tells nothing the reader does not tell itself; the close of an
// assembly and a vote tell their one line, once, whatever the focus does.
#include "avisos.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sala.h"

namespace dravel_atk {
namespace AYLLU_ARCHIVO_PRUEBA {

using namespace prueba;

TEST(AvisoDelCambio, TheCloseIsToldInOneShortLineOnceWhateverTheFocusDoes) {
  // By AT-SPI the focus stays where it was, on the heading.
  const Actualizacion antes =
      sala("Faena: 2 a favor · 0 en contra · va aprobada",
           "Cuota: 1 a favor · 1 en contra · no aprobada", false, kQuorum, kEncabezado);
  // The results stay on the cards, which no longer tell their changes; the status bar says
  // what the close decided.
  const Actualizacion despues =
      sala("Faena: APROBADA", "Cuota: rechazada", true, kCierreDicho, kEncabezado);
  const std::string dicho = aviso_del_cambio(antes, despues);
  EXPECT_EQ(dicho, kCierreDicho);
  EXPECT_LE(dicho.size(), 150u);
  // By the keyboard the focus lands where the button stood, whose name says the same: the
  // focus tells it, and nothing more is told.
  Actualizacion enfocada = despues;
  enfocada.focus = kCierre;
  Actualizacion pulsado = antes;
  pulsado.focus = kCierre;
  EXPECT_EQ(aviso_del_cambio(pulsado, enfocada), "");
  EXPECT_EQ(aviso_del_cambio(antes, enfocada), "");
  // With the cards still marked live, their results come first, in the tree's order, then
  // the status bar: what a reader would hear, which is why the screens mark them so only
  // while the assembly is open.
  Actualizacion vivas = despues;
  for (auto& [id, nodo] : vivas.nodes)
    if (id == kFaena || id == kCuota) nodo.vivo = true;
  EXPECT_EQ(aviso_del_cambio(antes, vivas),
            std::string("Faena: APROBADA. Cuota: rechazada. ") + kCierreDicho);
}

TEST(AvisoDelCambio, AVoteTellsItsCardOnceAndNeverItsProposal) {
  const Actualizacion antes = sala("Faena: 0 a favor · 0 en contra · sin votos todavía", "Cuota",
                                   false, kQuorum, kEncabezado);
  const std::string faena = "Faena: 1 a favor · 0 en contra · va aprobada";
  // By AT-SPI the focus stays where it was, on the heading.
  const Actualizacion despues = sala(faena, "Cuota", false, kQuorum, kEncabezado);
  const std::string dicho = aviso_del_cambio(antes, despues);
  EXPECT_EQ(dicho, faena);
  EXPECT_LE(dicho.size(), 150u);
  EXPECT_EQ(dicho.find("jornadas"), std::string::npos);
  // By the keyboard the focus lands on the card from the button pressed, and the card tells
  // itself.
  Actualizacion pulsado = antes;
  pulsado.focus = kAFavor;
  EXPECT_EQ(aviso_del_cambio(pulsado, sala(faena, "Cuota", false, kQuorum, kFaena)), "");
  // A status that says again what the focus's new name says is not told besides it.
  const std::string quorum = std::string(kQuorum) + " · firmaste tu presencia";
  Actualizacion presente = sala(faena, "Cuota", false, "SIN QUÓRUM — 1 de 3", kEncabezado);
  Actualizacion tras = sala(faena, "Cuota", false, kQuorum, kFaena);
  for (auto& [id, nodo] : tras.nodes)
    if (id == kFaena) nodo.label = quorum;
  EXPECT_EQ(aviso_del_cambio(presente, tras), "");
}

// A signature by AT-SPI: the signatures' summary, marked live, says with more what the status
// bar now says; the summary is told, and the status bar not again.
TEST(AvisoDelCambio, WhatATextToldAlreadySaysIsNotToldAgain) {
  const std::string firmas = "firmaron 1 · el umbral del ayllu es 2";
  const Actualizacion antes =
      sala("firmaron 0 · el umbral del ayllu es 2", "Cuota", false, kQuorum, kEncabezado);
  const Actualizacion despues = sala(firmas + " · firmó beto", "Cuota", false, firmas, kEncabezado);
  EXPECT_EQ(aviso_del_cambio(antes, despues), firmas + " · firmó beto");
}

// The book is found broken under minutes just closed: the status bar says so in its own short
// words, and the book's notice comes up in the room, marked never to be told, which says it in
// full. The state is told once, by the status bar; unmarked, the notice would be told too.
TEST(AvisoDelCambio, ANoticeWhoseNewsTheStatusBarTellsComesUpUntold) {
  const std::string verificando = "asamblea cerrada: el acta está firmada; el libro se verifica";
  const std::string roto =
      "asamblea cerrada: el acta está en la entrada nº 5, la que rompe el libro";
  const std::string aviso = "El libro del ayllu no verifica: su cadena se rompe en la entrada nº 5";
  const Actualizacion antes = sala("Faena", "Cuota", true, verificando, kEncabezado);
  const auto con_aviso = [&](std::optional<bool> vivo) {
    Actualizacion a = sala("Faena", "Cuota", true, roto, kEncabezado);
    for (auto& [id, nodo] : a.nodes)
      if (id == kPanel) nodo.children.push_back(kAlerta);
    Nodo alerta;
    alerta.rol = Rol::Alert;
    alerta.label = aviso;
    alerta.vivo = vivo;
    a.nodes.emplace_back(kAlerta, std::move(alerta));
    return a;
  };
  EXPECT_EQ(aviso_del_cambio(antes, con_aviso(false)), roto);
  EXPECT_EQ(aviso_del_cambio(antes, con_aviso(std::nullopt)), roto + ". " + aviso);
}

// Another screen: the reader tells the window's new name as it changes, and the heading the
// focus moved to; a notification would tell the screen twice. Nothing the new screen holds is
// told either, its status bar included: it is read as the reader moves over it.
TEST(AvisoDelCambio, AnotherScreenIsToldByTheReaderAloneOnce) {
  const Actualizacion antes = sala("Faena", "Cuota", false, kQuorum, kEncabezado);
  const Actualizacion despues =
      sala("Faena", "Cuota", false, "firmaron 0 · el umbral del ayllu es 2", kEncabezado,
           "ormelan · El acta");
  EXPECT_EQ(aviso_del_cambio(antes, despues), "");
  // The same screen again tells nothing; a change on it is told as ever.
  EXPECT_EQ(aviso_del_cambio(despues, despues), "");
  const Actualizacion firmada =
      sala("Faena", "Cuota", false, "firmaron 1 · el umbral del ayllu es 2", kEncabezado,
           "ormelan · El acta");
  EXPECT_EQ(aviso_del_cambio(despues, firmada), "firmaron 1 · el umbral del ayllu es 2");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_atk

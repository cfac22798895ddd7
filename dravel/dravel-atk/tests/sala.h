// Small trees of the window for the bridge's tests, built by hand as a push would carry them:
// nodes by identifier, role, label and children, and the room of an assembly.
#pragma once

#include <dravel_atk/arbol.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dravel_atk::prueba {

// A node of the fixture: its identifier, role, label, children, whether it is marked live and
// whether it is expanded.
struct N {
  NodeId id;
  Rol rol;
  std::string label;
  std::vector<NodeId> children = {};
  bool vivo = false;
  std::optional<bool> expandido = std::nullopt;
};

inline Actualizacion arbol(std::initializer_list<N> nodos, NodeId foco) {
  Actualizacion a;
  for (const N& n : nodos) {
    Nodo nodo;
    nodo.rol = n.rol;
    if (!n.label.empty()) nodo.label = n.label;
    nodo.children = n.children;
    if (n.vivo) nodo.vivo = true;
    nodo.expanded = n.expandido;
    a.nodes.emplace_back(n.id, std::move(nodo));
  }
  a.focus = foco;
  return a;
}

// The room of an assembly: the window, its heading, the panel with the two items' cards
// (marked live while the assembly is open), the closing button, and the status bar.
constexpr NodeId kPanel = 1000, kFaena = 1001, kPropuesta = 1002, kCuota = 1003, kCierre = 1004,
                 kBarra = 1005, kAFavor = 1006, kEncabezado = 1007, kActa = 1008, kAlerta = 1009,
                 kSobre = 1010, kContenido = 1011;
constexpr const char* kTitulo = "ormelan · La asamblea";
constexpr const char* kQuorum = "HAY QUÓRUM — 2 de 3 presentes · quórum 2";
constexpr const char* kCierreDicho =
    "asamblea cerrada: 1 de 2 puntos aprobados; el acta espera 2 firmas";
constexpr const char* kFallo = "no se pudo abrir el sobre de beto";

inline Actualizacion sala(std::string faena, std::string cuota, bool cerrada, std::string barra,
                          NodeId foco, std::string titulo = kTitulo) {
  return arbol(
      {{kRaiz, Rol::Window, std::move(titulo), {kEncabezado, kPanel, kBarra}},
       {kEncabezado, Rol::Heading, "La asamblea"},
       {kPanel, Rol::GenericContainer, "", {kFaena, kCuota, kCierre}},
       {kFaena, Rol::GenericContainer, std::move(faena), {kPropuesta, kAFavor}, !cerrada},
       {kPropuesta, Rol::Label, "que cada familia ponga dos jornadas"},
       {kAFavor, Rol::Button, "a favor"},
       {kCuota, Rol::GenericContainer, std::move(cuota), {}, !cerrada},
       {kCierre, cerrada ? Rol::Label : Rol::Button, cerrada ? kCierreDicho : "cerrar la asamblea"},
       {kBarra, Rol::Status, std::move(barra)}},
      foco);
}

}  // namespace dravel_atk::prueba

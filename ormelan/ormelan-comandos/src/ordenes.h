// The commands, each over its read options; the table in comandos.cc names their options and
// their help. Internal to the library.
#pragma once

#include "internos.h"

namespace ormelan_comandos::ordenes {

using internos::Hecho;
using internos::Leidos;

Hecho constituir(const Leidos& leidos, Contexto& contexto);
Hecho convocar(const Leidos& leidos, Contexto& contexto);
Hecho libro_abrir(const Leidos& leidos, Contexto& contexto);
Hecho acta_firmar(const Leidos& leidos, Contexto& contexto);
Hecho acta_asentar(const Leidos& leidos, Contexto& contexto);
Hecho testigo_apartar(const Leidos& leidos, Contexto& contexto);
Hecho ejemplo(const Leidos& leidos, Contexto& contexto);
// Its exit code is the verdict's: `kBien` green, `kRechazo` amber or red; a failure is
// `kUso` when the input is not a certificate, `kSinContra` when what it is checked against
// cannot be read.
std::expected<int, internos::Falla> verificar(const Leidos& leidos, Contexto& contexto);
// Prints the folder the window opens; `kBien` when it holds a community, `kRechazo` when not.
std::expected<int, internos::Falla> carpeta(const Leidos& leidos, Contexto& contexto);

}  // namespace ormelan_comandos::ordenes

// The program `ormelan`: with no arguments, the assembly application in its window; with
// arguments, the companion command they name.
#include <ormelan_app/app.h>
#include <ormelan_comandos/comandos.h>

#include <iostream>

int main(int argc, char** argv) {
  if (argc <= 1) return ormelan_app::main();
  ormelan_comandos::Contexto contexto{std::cout, std::cerr, std::cin};
  const int codigo = ormelan_comandos::ejecutar(argc, argv, contexto);
  std::cout.flush();
  return codigo;
}

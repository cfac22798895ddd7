// The program `ormelan`: the assembly application in its window.
#include <ormelan_app/app.h>

int main() { return ormelan_app::main(); }

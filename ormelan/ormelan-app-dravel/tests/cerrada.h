// The assembly in course of a test's community folder, closed and signed.
#pragma once

#include <gtest/gtest.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_store/almacen.h>

#include <filesystem>
#include <initializer_list>

namespace ormelan_app::prueba {

// ana and beto attend, the assembly closes and its minutes are signed by `firman` (by default
// both: the threshold, 2).
inline void cerrada(const std::filesystem::path& dir,
                    std::initializer_list<const char*> firman = {"ana", "beto"}) {
  const ormelan_store::Almacen almacen(dir);
  for (const char* alias : {"ana", "beto"}) ASSERT_TRUE(modelo::asistir(almacen, alias));
  ASSERT_TRUE(modelo::cerrar(almacen, 0));
  for (const char* alias : firman) ASSERT_TRUE(modelo::firmar(almacen, alias));
}

}  // namespace ormelan_app::prueba

/*
 * Saves the window's view, chosen member and folder as compact bytes, and builds a model back from
 * them. The way out goes through a Sueno that is then serialised. The way back decodes it, checks
 * its version, fills an empty model's window and calls recargar; the assembly's own data is never
 * in the bytes.
 */
#include "ormelan_app/dormir.h"

#include <base/texto.h>
#include <format/compact.h>

#include <string>
#include <utility>

namespace ormelan_app::dormir {

namespace {

using format::compact::Reader;
using format::compact::Result;

// Reads the fields in the order serializar_sueno writes them, so both must change together; TRY
// returns at the first that fails.
Result<Sueno> leer(Reader& r) {
  Sueno sueno;
  sueno.version = TRY(r.u32());
  sueno.pantalla = TRY(r.u8());
  sueno.alias = TRY(r.optional([](Reader& r) { return r.text(); }));
  auto carpeta = TRY(r.optional([](Reader& r) { return r.text(); }));
  if (carpeta) sueno.carpeta = std::filesystem::path(std::move(*carpeta));
  return sueno;
}

}  // namespace

std::optional<base::Bytes> serializar_sueno(const Sueno& sueno) {
  // The path is written as text, so a folder that is not UTF-8 gives no bytes at all.
  if (sueno.carpeta && !base::texto::es_utf8(sueno.carpeta->native())) return std::nullopt;
  format::compact::Writer w;
  w.u32(sueno.version);
  w.u8(sueno.pantalla);
  w.optional(sueno.alias, [](auto& w, const std::string& a) { w.text(a); });
  w.optional(sueno.carpeta, [](auto& w, const std::filesystem::path& c) { w.text(c.native()); });
  return std::move(w).finish();
}

std::optional<Sueno> deserializar_sueno(base::ByteView bytes) {
  Reader r(bytes);
  auto sueno = leer(r);
  if (!sueno) return std::nullopt;
  return std::move(*sueno);
}

std::optional<base::Bytes> dormir(const Modelo& modelo) {
  return serializar_sueno(Sueno{kVersionSueno, static_cast<uint8_t>(modelo.ventana.vista),
                                modelo.ventana.yo, modelo.ventana.carpeta});
}

std::optional<Modelo> despertar(base::ByteView bytes, const Lanzador& lanzar) {
  std::optional<Sueno> sueno = deserializar_sueno(bytes);
  if (!sueno || sueno->version != kVersionSueno) return std::nullopt;
  Modelo modelo = Modelo::vacio(std::string(kAbriendo));
  Ventana& ventana = modelo.ventana;
  // A number past Libro falls back to Asamblea instead of being cast.
  ventana.vista = sueno->pantalla <= static_cast<uint8_t>(Vista::Libro)
                      ? static_cast<Vista>(sueno->pantalla)
                      : Vista::Asamblea;
  ventana.yo = std::move(sueno->alias);
  ventana.carpeta = std::move(sueno->carpeta);
  // Comes last, so that recargar receives the folder and member already restored.
  recargar(modelo, lanzar);
  return modelo;
}

}  // namespace ormelan_app::dormir

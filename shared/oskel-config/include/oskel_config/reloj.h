// The recording clock. While a recording runs, the suite's programs take the time of day and
// the gradient time from this clock instead of the system clock; recordings are cut into takes
// marked by stakes. The state lives in "reloj-de-grabacion.json" in the per-user state folder
// of the application "oskel", shared by every program of the suite.
//
// `reloj_de_grabacion` may be called from any thread: it reads through a 500 ms cache behind a
// lock that is held while the file is read. The other functions share nothing; writers of
// the file in different programs coordinate only through the whole-file rename, so the last
// whole file wins.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "oskel_config/config.h"
#include "oskel_config/json.h"

namespace oskel_config::reloj {

struct Estaca {
  uint32_t n = 0;
  double hora = 0;
  double gradiente = 0;
  std::optional<uint32_t> desde;
  double creada = 0;
  std::string archivo;

  nlohmann::ordered_json to_json() const;
  // "n", "hora" and "gradiente" are required.
  static JsonResult<Estaca> from_json(const Json& value);
  bool operator==(const Estaca&) const = default;
};

struct RelojDeGrabacion {
  bool grabando = false;
  double real_inicio = 0;
  double hora_inicio = 0;
  double gradiente_inicio = 0;
  double velocidad = 0;
  uint32_t arco = 0;
  std::string hora_pedida;
  double hora_fin = 0;
  double gradiente_fin = 0;
  std::vector<Estaca> estacas;
  std::optional<uint32_t> desde;
  std::optional<uint32_t> toma_desde;

  // The first stake with that number.
  const Estaca* estaca(uint32_t number) const;
  // Where the next recording starts: `desde` when a stake has that number, else `toma_desde`.
  std::optional<uint32_t> partida() const;
  // One more than the largest stake number, 0 without stakes.
  uint32_t proxima() const;

  // The clock file's form, members in field order.
  nlohmann::ordered_json to_json() const;
  static JsonResult<RelojDeGrabacion> from_json(const Json& value);
  static JsonResult<RelojDeGrabacion> from_json_text(std::string_view text);
  bool operator==(const RelojDeGrabacion&) const = default;
};

// Stands for whoever the clock file's folders are written for. The folders are visited for
// it, and on this platform nothing more is done.
struct Propietario {
  uint32_t uid = 0;
  uint32_t gid = 0;
};

std::optional<std::filesystem::path> ruta_del_reloj(
    const std::optional<std::filesystem::path>& home);
// The state in the file; the default state when there is no file or it does not decode.
RelojDeGrabacion reloj_de_grabacion_en(const std::optional<std::filesystem::path>& home);
// The state of the file without a home folder, through a 500 ms cache.
RelojDeGrabacion reloj_de_grabacion();

// Now: the system clock in seconds since the epoch, 0 before the epoch.
double reloj_real();
// The clock time: the recording's clock while it records, else now.
double reloj_ahora();
double tiempo_del_gradiente(const OskelConfig& record);
double gradiente_en(const RelojDeGrabacion& state, const OskelConfig& record, double t);
uint32_t arco_del_gradiente(const OskelConfig& record);
double velocidad_del_escritorio(const OskelConfig& record);
double velocidad_de_grabacion(const OskelConfig& record);
// A local date and time ("%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M" or "%Y-%m-%d") as seconds since
// the epoch; none for anything else or a local time that does not exist.
std::optional<double> leer_hora_falsa(std::string_view text);

RelojDeGrabacion arranque(const RelojDeGrabacion& state, const OskelConfig& record, double now);
RelojDeGrabacion cierre(const RelojDeGrabacion& state, double now);
RelojDeGrabacion clavar(const RelojDeGrabacion& state, double now, std::string_view archivo);
std::pair<RelojDeGrabacion, std::vector<std::string>> quitar_estacas(
    const RelojDeGrabacion& state, const std::vector<uint32_t>& numbers);

// Writes the state through "reloj-de-grabacion.json.tmp" under the lock of the file's folder,
// so writers take turns and whatever a killed one left there is replaced; failures leave the
// old file as it was and are not reported.
void guardar(const RelojDeGrabacion& state, const std::optional<std::filesystem::path>& home,
             const std::optional<Propietario>& owner);
void empezar_grabacion_en(const std::optional<std::filesystem::path>& home,
                          const std::optional<Propietario>& owner, const OskelConfig& record);
void terminar_grabacion_en(const std::optional<std::filesystem::path>& home,
                           const std::optional<Propietario>& owner);
void clavar_estaca_en(const std::optional<std::filesystem::path>& home,
                      const std::optional<Propietario>& owner, std::string_view archivo);
void elegir_estaca(std::optional<uint32_t> number);
void borrar_estacas();
// Removes stakes and returns their take files for the caller to delete; returns none when the
// new state could not be saved, since the stakes still name those files then.
std::vector<std::string> borrar_tomas(const std::vector<uint32_t>& numbers);

}  // namespace oskel_config::reloj

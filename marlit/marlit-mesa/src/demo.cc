#include <base/fatal.h>
#include <base/try.h>
#include <format/cable.h>
#include <marlit_mesa/cas.h>
#include <marlit_mesa/demo.h>

namespace marlit_mesa::demo {
namespace {

constexpr std::string_view kLibro = "mesa-de-partes";

struct Documento {
  std::string_view tipo;
  std::string_view texto;
  uint64_t momento;
  bool referencia_al_anterior;
};

constexpr uint64_t kInicio = 1783000000;
constexpr Documento kDocumentos[] = {
    {"ingreso", "Elena Sarmi — solicitud de licencia de construcción", kInicio, false},
    {"informe", "Área técnica — informe de factibilidad Nº 042", kInicio + 86400, true},
    {"resolucion", "Resolución de Alcaldía Nº 128 — otorga la licencia", kInicio + 172800, true},
    {"ingreso", "Tomas Arredi — reclamo por ruidos molestos", kInicio + 180000, false},
};

// Fixed seeds, derived from labels so that no secret-looking constant sits in the binary.
marlit_core::Semilla semilla_de(std::string_view etiqueta) {
  return format::cable::hash(base::as_bytes(etiqueta));
}

marlit_core::Semilla semilla_cadena() { return semilla_de("marlit-mesa demo: llave de cadena"); }
marlit_core::Semilla semilla_funcionario() {
  return semilla_de("marlit-mesa demo: funcionario Lisel");
}

}  // namespace

std::expected<marlit_core::Registro, Error> construir(
    const std::optional<std::filesystem::path>& carpeta) {
  marlit_core::Registro registro =
      marlit_core::Registro::nuevo(std::string(kLibro), semilla_cadena());
  const marlit_core::Par funcionario = marlit_core::par_desde_semilla(semilla_funcionario());
  registro.delegar(funcionario.public_key(), 0, UINT64_MAX);
  std::optional<marlit_core::Hash> anterior;
  for (const Documento& documento : kDocumentos) {
    const base::ByteView bytes = base::as_bytes(documento.texto);
    const marlit_core::Hash hash =
        carpeta ? TRY(cas::guardar(*carpeta, bytes)) : format::cable::hash(bytes);
    std::vector<marlit_core::Hash> referencias;
    if (documento.referencia_al_anterior && anterior) referencias.push_back(*anterior);
    const uint64_t seq = registro.asentar(
        funcionario,
        cola::acto_simple(kLibro, documento.tipo, hash, documento.momento, std::move(referencias)));
    anterior = registro.log.entradas[seq].hash();
  }
  return registro;
}

std::expected<marlit_core::Registro, Error> registro_en(const std::filesystem::path& carpeta) {
  return construir(carpeta);
}

marlit_core::Registro registro() {
  auto hecho = construir(std::nullopt);
  if (!hecho) base::fatal("el demo en memoria no toca disco");
  return std::move(*hecho);
}

std::vector<std::pair<std::string, marlit_core::Semilla>> funcionarios() {
  return {{"Lisel", semilla_funcionario()}};
}

std::vector<cola::ActoRow> cola(const marlit_core::Registro& registro) {
  return cola::cola_de_con(registro.log, contenido);
}

std::optional<std::string> contenido(const marlit_core::Hash& hash) {
  for (const Documento& documento : kDocumentos) {
    if (format::cable::hash(base::as_bytes(documento.texto)) == hash)
      return std::string(documento.texto);
  }
  return std::nullopt;
}

}  // namespace marlit_mesa::demo

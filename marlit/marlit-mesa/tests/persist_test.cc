// The desk's state file and officials' seed files, in temporary desk folders.
#include <ayllu_prueba/carpeta.h>
#include <ayllu_prueba/llenos.h>
#include <base/hex.h>
#include <format/cable.h>
#include <gtest/gtest.h>
#include <marlit_mesa/persist.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::lleno;

using namespace marlit_mesa::persist;
using ayllu_prueba::Carpeta;
using ayllu_prueba::escribir;
using ayllu_prueba::leer;

// A registry with a delegation, two acts and a handover that rotates the chain key, so that
// the current chain key is not the genesis key.
struct Libro {
  Semilla cadena = lleno(9);
  Registro registro = Registro::nuevo("mesa-de-partes", lleno(1));

  Libro() {
    const marlit_core::Par funcionario = marlit_core::par_desde_semilla(lleno(5));
    registro.delegar(funcionario.public_key(), 0, 100);
    for (uint64_t i = 0; i < 2; ++i) {
      marlit_core::tipos::Acto acto{"mesa-de-partes", "ingreso", {}, 10 + i, {}, {}, {}};
      registro.asentar(funcionario, acto);
    }
    marlit_core::gestion::Gestion gestion{
        0, {}, 0, 50, marlit_core::par_desde_semilla(cadena).public_key()};
    EXPECT_TRUE(
        registro.traspasar_rotando(marlit_core::gestion::Traspaso::firmar(gestion, {}), cadena));
  }
};

// Bytes assembled by hand (python3): seed 01×32, book "mesa", genesis 02×32, then two
// entries: seq 0, prev 03×32, payload 05 06, signature 07×64; seq 300 (varint ac 02),
// prev 08×32, empty payload, signature 09×64.
constexpr std::string_view kEstadoHex =
    "0101010101010101010101010101010101010101010101010101010101010101046d65736102020202020202"
    "0202020202020202020202020202020202020202020202020202000303030303030303030303030303030303"
    "0303030303030303030303030303030205060707070707070707070707070707070707070707070707070707"
    "0707070707070707070707070707070707070707070707070707070707070707070707070707ac0208080808"
    "0808080808080808080808080808080808080808080808080808080800090909090909090909090909090909"
    "0909090909090909090909090909090909090909090909090909090909090909090909090909090909090909"
    "0909090909";

EstadoRegistro estado_a_mano() {
  EstadoRegistro estado{lleno(1), "mesa", lleno(2), {}};
  Firma siete, nueve;
  siete.fill(7);
  nueve.fill(9);
  estado.entradas.push_back({0, lleno(3), {5, 6}, siete});
  estado.entradas.push_back({300, lleno(8), {}, nueve});
  return estado;
}

unsigned modo(const std::filesystem::path& ruta) {
  struct stat datos {};
  EXPECT_EQ(::stat(ruta.c_str(), &datos), 0);
  return datos.st_mode & 0777;
}

TEST(MesaPersist, StateFileBytesByHand) {
  const EstadoRegistro estado = estado_a_mano();
  EXPECT_EQ(base::hex::encode(*estado.serializar()), kEstadoHex);
  EXPECT_EQ(EstadoRegistro::deserializar(*base::hex::decode(kEstadoHex)), estado);
  // Bytes after the record are ignored.
  base::Bytes con_cola = *base::hex::decode(kEstadoHex);
  con_cola.push_back(0xEE);
  EXPECT_EQ(EstadoRegistro::deserializar(con_cola), estado);
  EXPECT_EQ(display(EstadoRegistro{.libro = "\xff"}.serializar().error()),
            "serializacion de estado");
}

TEST(MesaPersist, WrittenOwnerOnlyByReplacingTheFile) {
  const Carpeta carpeta;
  const auto ruta = carpeta.ruta() / "estado.marlit";
  escribir(ruta, "estado anterior");
  ::chmod(ruta.c_str(), 0644);
  ASSERT_TRUE(escribir_estado(carpeta.ruta(), estado_a_mano()));
  EXPECT_EQ(base::hex::encode(base::as_bytes(leer(ruta))), kEstadoHex);
  EXPECT_EQ(modo(ruta), 0600u);
  // Nothing but the state file is left in the folder: the temporary file was moved.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(carpeta.ruta()), {}), 1);
  EXPECT_EQ(leer_estado(carpeta.ruta()), estado_a_mano());
}

TEST(MesaPersist, ConcurrentWritersNeverLeaveATornFile) {
  const Carpeta carpeta;
  std::vector<EstadoRegistro> estados;
  for (uint8_t i = 0; i < 4; ++i) {
    EstadoRegistro estado = estado_a_mano();
    estado.libro = std::string(1000 * (i + 1), static_cast<char>('a' + i));
    estados.push_back(std::move(estado));
  }
  ASSERT_TRUE(escribir_estado(carpeta.ruta(), estados[0]));
  std::atomic<bool> fin = false;
  std::vector<std::thread> escritores;
  for (const EstadoRegistro& estado : estados) {
    escritores.emplace_back([&] {
      for (int vez = 0; vez < 25; ++vez) EXPECT_TRUE(escribir_estado(carpeta.ruta(), estado));
    });
  }
  std::thread lector([&] {
    while (!fin) {
      const auto leido = leer_estado(carpeta.ruta());
      ASSERT_TRUE(leido.has_value()) << display(leido.error());
      EXPECT_NE(std::find(estados.begin(), estados.end(), *leido), estados.end());
    }
  });
  for (auto& escritor : escritores) escritor.join();
  fin = true;
  lector.join();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(carpeta.ruta()), {}), 1);
}

TEST(MesaPersist, RoundTripKeepsTheRegistry) {
  const Carpeta carpeta;
  const Libro libro;
  ASSERT_TRUE(guardar_registro(carpeta.ruta(), libro.cadena, libro.registro));
  const auto cargado = cargar_registro(carpeta.ruta());
  ASSERT_TRUE(cargado.has_value()) << display(cargado.error());
  EXPECT_EQ(cargado->libro, libro.registro.libro);
  EXPECT_EQ(cargado->log, libro.registro.log);
  EXPECT_EQ(cargado->par.public_key(), libro.registro.par.public_key());
  EXPECT_NE(cargado->par.public_key(), libro.registro.log.autor);
}

TEST(MesaPersist, LoadFailures) {
  const Carpeta carpeta;
  EXPECT_EQ(display(cargar_registro(carpeta.ruta()).error()),
            "no hay registro en " + carpeta.ruta().string());

  const Libro libro;
  // The genesis seed no longer holds the current chain key once the handover rotated it.
  ASSERT_TRUE(guardar_registro(carpeta.ruta(), lleno(1), libro.registro));
  EXPECT_EQ(display(cargar_registro(carpeta.ruta()).error()),
            "la semilla no corresponde a la llave de cadena vigente");

  const std::string completo = leer(carpeta.ruta() / "estado.marlit");
  escribir(carpeta.ruta() / "estado.marlit", completo.substr(0, completo.size() - 1));
  EXPECT_EQ(display(cargar_registro(carpeta.ruta()).error()), "estado corrupto");
}

TEST(MesaPersist, ZeroSeedAndAlteredSignaturesLoad) {
  const Carpeta carpeta;
  Registro registro = Registro::nuevo("mesa", lleno(0));
  registro.delegar(lleno(4), 0, 1);
  registro.log.entradas[0].firma[0] ^= 1;
  ASSERT_TRUE(guardar_registro(carpeta.ruta(), lleno(0), registro));
  const auto cargado = cargar_registro(carpeta.ruta());
  ASSERT_TRUE(cargado.has_value()) << display(cargado.error());
  EXPECT_EQ(cargado->log, registro.log);
}

TEST(MesaPersist, WritingIntoAMissingFolderCreatesNothing) {
  const Carpeta carpeta;
  const auto falta = carpeta.ruta() / "no-existe";
  const auto escrito = escribir_estado(falta, estado_a_mano());
  ASSERT_FALSE(escrito.has_value());
  EXPECT_EQ(display(escrito.error()), std::error_code(ENOENT, std::system_category()).message());
  EXPECT_FALSE(std::filesystem::exists(falta));
}

TEST(MesaPersist, OfficialsSeedFiles) {
  const Carpeta carpeta;
  const auto claves = carpeta.ruta() / "claves";
  const std::string s32(32, 'k'), s33(33, 'x');
  const std::pair<const char*, std::string> archivos[] = {
      {"tiko.seed", std::string(32, 't')},
      {"Kuno.seed", std::string(32, 'K')},
      {"x.seed", s33},
      {".seed", s32},
      {"a.b.seed", std::string(32, 'a')},
      {"bruma.SEED", s32},
      {"notas.txt", s32},
      {"..seed", s32},
      {"a\\b.seed", s32},
      {"\xff\xfe.seed", s32},
  };
  for (const auto& [nombre, bytes] : archivos) escribir(claves / nombre, bytes);
  std::filesystem::create_directories(claves / "carpeta.seed");

  const auto lista = listar_funcionarios(carpeta.ruta());
  ASSERT_EQ(lista.size(), 3u);
  const char* nombres[] = {"Kuno", "a.b", "tiko"};
  const char rellenos[] = {'K', 'a', 't'};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lista[i].first, nombres[i]);
    Semilla esperada;
    esperada.fill(static_cast<uint8_t>(rellenos[i]));
    EXPECT_TRUE(lista[i].second == esperada) << nombres[i];
  }
  EXPECT_TRUE(listar_funcionarios(carpeta.ruta() / "otra").empty());

  Semilla t;
  t.fill('t');
  EXPECT_TRUE(*leer_semilla_funcionario(carpeta.ruta(), "tiko") == t);
  EXPECT_EQ(display(leer_semilla_funcionario(carpeta.ruta(), "x").error()),
            "semilla de funcionario invalida");
  EXPECT_EQ(display(leer_semilla_funcionario(carpeta.ruta(), "carpeta").error()),
            "no hay llave para funcionario \"carpeta\" (usa `marlit keygen`)");
  EXPECT_EQ(display(pubkey_funcionario(carpeta.ruta(), "ti\"ko\t\r\n\x7f\u00a0\u200bé").error()),
            "no hay llave para funcionario \"ti\\\"ko\\t\\r\\n\\u{7f}\\u{a0}\\u{200b}é\" (usa "
            "`marlit keygen`)");
}

TEST(MesaPersist, OfficialNamesAreOnePathComponent) {
  const Carpeta carpeta;
  // A seed outside `claves` that a crafted name would otherwise reach.
  escribir(carpeta.ruta() / "fuera.seed", std::string(32, 'f'));
  escribir(carpeta.ruta() / "claves" / "dentro.seed", std::string(32, 'd'));
  const std::string_view nombres[] = {
      "../fuera", "", ".", "..", "a/b", "..\\fuera", std::string_view("dentro\0x", 8)};
  for (std::string_view nombre : nombres) {
    const auto leida = leer_semilla_funcionario(carpeta.ruta(), nombre);
    ASSERT_FALSE(leida.has_value()) << nombre;
    EXPECT_TRUE(display(leida.error()).starts_with("nombre de funcionario invalido "))
        << display(leida.error());
  }
  EXPECT_EQ(
      display(pubkey_funcionario(carpeta.ruta(), std::string_view("den\\tro\0x", 9)).error()),
      "nombre de funcionario invalido \"den\\\\tro\\0x\": debe ser un solo componente de ruta "
      "(sin \"/\", \"\\\", \".\" ni \"..\")");
}

TEST(MesaPersist, OfficialKeyIsDerivedFromTheHashedSeed) {
  const Carpeta carpeta;
  escribir(carpeta.ruta() / "claves" / "tiko.seed", std::string(32, '\x2a'));
  // b3sum of 32 bytes of 0x2a.
  const auto hashed = base::hex::decode_lowercase<32>(
      "43341001a72623e00d590e8bf77f90b9ef99b7b31c91e80b820d4e7062f73937");
  const auto clave = pubkey_funcionario(carpeta.ruta(), "tiko");
  ASSERT_TRUE(clave.has_value());
  EXPECT_EQ(*clave, crypto::KeyPair::from_seed(*hashed).public_key());
  EXPECT_NE(*clave, crypto::KeyPair::from_seed(lleno(0x2a)).public_key());
}

}  // namespace AYLLU_ARCHIVO_PRUEBA

// `ormelan verificar`: a certificate checked offline, from its token, a file holding the
// token, or a PNG whose QR code carries it, against the book's key and the heads a witness
// has seen: both from flags, or from the local community folder.
#include <base/texto.h>
#include <fmt/format.h>
#include <format/base64.h>
#include <format/compact.h>
#include <marlit_core/verify.h>
#include <marlit_mesa/qr.h>
#include <ormelan_libro/verificacion.h>
#include <ormelan_modelo/avisos.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_modelo/rastro.h>
#include <ormelan_modelo/testigo.h>
#include <ormelan_store/almacen.h>
#include <qr/qr.h>

#include <algorithm>
#include <array>
#include <istream>
#include <iterator>
#include <set>
#include <span>

#include "ordenes.h"
#include "token.h"

namespace ormelan_comandos::ordenes {

namespace {

namespace fs = std::filesystem;
namespace tipos = marlit_core::tipos;
namespace verify = marlit_core::verify;
using internos::Falla;
using internos::mostrar;
using internos::uso;

// A token is some hundreds of characters and a screenshot a few megabytes; nothing bigger is
// read.
constexpr size_t kLimite = 64 << 20;
constexpr std::string_view kFirmaPng = "\x89PNG\r\n\x1a\n";

// Nothing to check against: no book's key, or witness heads that do not read.
std::unexpected<Falla> sin_contra(std::string linea) {
  return std::unexpected(Falla{kSinContra, std::move(linea)});
}

std::unexpected<Falla> no_es(std::string que) {
  return std::unexpected(Falla{kUso, "no es una constancia: " + std::move(que)});
}

// What was given to verify: its bytes, and how a line names it when it holds nothing.
struct Entrada {
  base::Bytes bytes;
  std::string nombre;  // "la entrada", "el token", or the file's path
};

std::expected<Entrada, Falla> entrada(const std::string& arg, Contexto& contexto) {
  if (arg == "-") {
    base::Bytes bytes;
    char trozo[65536];
    while (contexto.entrada.read(trozo, sizeof trozo) || contexto.entrada.gcount() > 0) {
      bytes.insert(bytes.end(), trozo, trozo + contexto.entrada.gcount());
      if (bytes.size() > kLimite) return no_es("la entrada excede el tamaño permitido");
    }
    return Entrada{std::move(bytes), "la entrada"};
  }
  // Whatever stands at the path, a link that leads nowhere included, is the file meant: what
  // cannot be read of it is told as the folder's files are.
  std::error_code e;
  if (fs::exists(fs::symlink_status(arg, e))) {
    auto leido = ormelan_store::leer_archivo(arg, kLimite);
    if (!leido) return no_es(internos::archivo_y_causa(leido.error()));
    return Entrada{std::move(leido->bytes), mostrar(arg)};
  }
  // Not a file: the token itself. A name that looks like one is said to be missing.
  if (arg.find('/') != arg.npos || arg.ends_with(".png") || arg.ends_with(".txt"))
    return no_es(fmt::format("no existe el archivo {}", internos::dato(arg)));
  return Entrada{base::Bytes(arg.begin(), arg.end()), "el token"};
}

// An input with nothing in it, or nothing but blanks, told as such rather than as a token
// that lost its characters.
std::optional<std::string> vacia(const Entrada& entrada) {
  const std::string_view texto = base::as_text(entrada.bytes);
  if (!base::texto::es_utf8(texto) || !base::texto::recortar(texto).empty()) return std::nullopt;
  const bool femenino = entrada.nombre == "la entrada";
  if (entrada.bytes.empty())
    return fmt::format("{} está {}", entrada.nombre, femenino ? "vacía" : "vacío");
  return fmt::format("{} no tiene más que espacios en blanco", entrada.nombre);
}

// Why a text is not the token of a certificate, in plain words: the token's own alphabet,
// alone or broken into lines of one width, holds a certificate that does not read (a character
// changed or lost on the way), or it is some other text.
std::string no_es_token(std::string_view texto) {
  token::Palabras palabras(texto);
  std::string junto;
  std::optional<size_t> primera;
  size_t ultima = 0;
  bool iguales = true;  // every line but the last as wide as the first
  for (auto linea = palabras.siguiente(); linea; linea = palabras.siguiente()) {
    if (!primera)
      primera = linea->size();
    else
      iguales = iguales && ultima == *primera;
    ultima = linea->size();
    if (iguales) junto += *linea;
  }
  if (iguales && ultima <= primera.value_or(0) &&
      format::base64::decode(junto, format::base64::Alphabet::UrlSafe))
    return "el token está dañado o incompleto: algún carácter se cambió o se perdió";
  return "el texto no es el token de una constancia";
}

// The certificate carried by a code's data: its token text, or its compact encoding.
std::expected<tipos::Constancia, std::string> de_datos(base::ByteView datos) {
  const std::string_view texto = base::as_text(datos);
  const bool es_texto = base::texto::es_utf8(texto);
  if (es_texto)
    if (auto constancia = marlit_mesa::qr::desde_token(texto)) return *std::move(constancia);
  if (auto constancia = tipos::Constancia::deserializar(datos)) return *std::move(constancia);
  if (!es_texto) return std::unexpected("lleva datos que no son una constancia");
  return std::unexpected(no_es_token(texto));
}

// A picture that may well hold a certificate, in a form whose code is not read: what it is,
// and how to save it so that it reads.
std::unexpected<Falla> no_se_lee(std::string_view que_es) {
  return std::unexpected(Falla{
      kUso, fmt::format("la imagen no se lee: es {}, y solo se leen imágenes PNG de 8 bits por "
                        "canal, en color o en gris: guárdala así y vuelve a verificarla",
                        que_es)});
}

// The PNG the reader refuses by its colour type or depth, in plain words.
std::string png_de(const qr::ErrorLectura::Cabecera& c) {
  using Color = qr::ErrorLectura::Color;
  const bool gris = c.color == Color::Gris || c.color == Color::GrisConAlfa;
  if (c.color == Color::Paleta) return "un PNG de paleta (colores indexados)";
  if (gris && c.profundidad == 1) return "un PNG en blanco y negro de 1 bit por píxel";
  if (gris && c.profundidad < 8)
    return fmt::format("un PNG en gris de {} bits por píxel", c.profundidad);
  return fmt::format("un PNG {} de {} bits por canal", gris ? "en gris" : "en color",
                     c.profundidad);
}

// Why the reader did not take a PNG, as it says: its colour type or depth, an image too large
// for it, else the file is damaged or cut.
std::unexpected<Falla> png_ilegible(const qr::ErrorLectura& error) {
  using Causa = qr::ErrorLectura::Causa;
  if (const auto& c = error.cabecera) {
    if (error.causa == Causa::Profundidad || error.causa == Causa::TipoDeColor)
      return no_se_lee(png_de(*c));
    if (error.causa == Causa::Grande || error.causa == Causa::Desmedida)
      return std::unexpected(Falla{
          kUso, fmt::format("la imagen no se lee: es un PNG de {}×{} píxeles, más de lo que se "
                            "lee de una vez: recorta el código y vuelve a verificarla",
                            c->ancho, c->alto)});
  }
  return no_es("la imagen PNG no se lee: está dañada o cortada");
}

// How to make a picture whose code reads, after one that did not.
constexpr std::string_view kComoLeerla =
    "guarda el código solo y más grande (recortado de la captura, sin reducirla) y vuelve a "
    "verificarla";

// The kind of image a file is by its first bytes, among those a camera, a telephone or a
// screenshot tool saves, when it is no PNG.
std::optional<std::string_view> otra_imagen(base::ByteView bytes) {
  const std::string_view texto = base::as_text(bytes);
  if (texto.starts_with("\xff\xd8\xff")) return "un JPEG";
  if (texto.starts_with("GIF87a") || texto.starts_with("GIF89a")) return "un GIF";
  if (texto.size() >= 12 && texto.starts_with("RIFF") && texto.substr(8, 4) == "WEBP")
    return "un WebP";
  if (texto.starts_with(std::string_view("II*\0", 4)) ||
      texto.starts_with(std::string_view("MM\0*", 4)))
    return "un TIFF";
  if (texto.size() >= 12 && texto.substr(4, 4) == "ftyp") {
    const std::string_view marca = texto.substr(8, 4);
    if (marca == "avif" || marca == "avis") return "un AVIF";
    if (marca == "heic" || marca == "heix" || marca == "mif1" || marca == "msf1") return "un HEIF";
  }
  // "BM", then the file's size: a bitmap.
  if (texto.size() >= 6 && texto.starts_with("BM")) {
    const uint32_t tamano = uint32_t{bytes[2]} | uint32_t{bytes[3]} << 8 |
                            uint32_t{bytes[4]} << 16 | uint32_t{bytes[5]} << 24;
    if (tamano == bytes.size()) return "un BMP";
  }
  return std::nullopt;
}

// The certificate given, and, from a text, another one it holds after it.
std::expected<token::Hallazgo, Falla> constancia_de(const Entrada& entrada) {
  const base::Bytes& bytes = entrada.bytes;
  if (base::as_text(bytes).starts_with(kFirmaPng)) {
    const qr::Lectura lectura = qr::leer_png(bytes);
    if (!lectura) {
      // A picture in which no code was read may still hold one: it is never said to hold none.
      switch (lectura.error().tipo) {
        case qr::ErrorLectura::Tipo::SinCodigo:
          return std::unexpected(
              Falla{kUso, fmt::format("no se leyó ningún código QR en la imagen: si tiene uno, {}",
                                      kComoLeerla)});
        case qr::ErrorLectura::Tipo::CodigoDanado:
          return std::unexpected(
              Falla{kUso, fmt::format("la imagen tiene un código QR que no se pudo leer (dañado, "
                                      "borroso o muy pequeño): {}",
                                      kComoLeerla)});
        case qr::ErrorLectura::Tipo::ImagenIlegible:
          break;
      }
      return png_ilegible(lectura.error());
    }
    std::string primera;
    for (const base::Bytes& datos : *lectura) {
      auto constancia = de_datos(datos);
      if (constancia) return token::Hallazgo{*std::move(constancia), std::nullopt};
      if (primera.empty()) primera = constancia.error();
    }
    return no_es("el código de la imagen no lleva una constancia (" + primera + ")");
  }
  if (const auto nada = vacia(entrada)) return no_es(*nada);
  const std::string_view texto = base::as_text(bytes);
  const bool es_texto = base::texto::es_utf8(texto);
  if (es_texto)
    if (auto hallazgo = token::buscar(texto)) return *std::move(hallazgo);
  if (const auto imagen = otra_imagen(bytes)) return no_se_lee(*imagen);
  if (!es_texto) return no_es("ni texto ni imagen PNG");
  return no_es(no_es_token(texto));
}

struct Contra {
  marlit_core::Clave autoridad{};
  verify::Testigo testigo;
  std::optional<marlit_core::Registro> libro;  // the local book, to name the act's kind
  // The folder's witness heads, when they are there and could not be read or do not decode.
  std::optional<ormelan_store::ErrorArchivo> testigo_local;
  // The forks the heads expose, among themselves or against the local book: never dropped.
  std::vector<ormelan_libro::Bifurcacion> bifurcaciones;
  // The local book's notice when it lacks what the folder shows was entered.
  std::optional<std::string> libro_incompleto;
};

// An option that names a file or a folder, given empty: it names none.
Hecho no_vacia(const Leidos& leidos, std::string_view opcion, std::string_view que) {
  for (const std::string& valor : leidos.todos(opcion))
    if (valor.empty()) return uso(fmt::format("«--{}» vacío no nombra {}", opcion, que));
  return {};
}

Hecho testigo_de_archivo(const fs::path& ruta, verify::Testigo& testigo,
                         std::vector<ormelan_libro::Bifurcacion>& bifurcaciones) {
  auto leido = ormelan_store::leer_archivo(ruta, kLimite);
  if (!leido) return sin_contra(internos::archivo_y_causa(leido.error()));
  auto cabezas = ormelan_app::modelo::cabezas_de(*leido);
  // Heads whose signatures fail are told as the folder's witness file is: the file is damaged.
  if (!cabezas && cabezas.error().causa == ormelan_store::Dano::CabezaSinFirma)
    return sin_contra(internos::archivo_y_causa(cabezas.error()));
  if (!cabezas)
    return sin_contra(fmt::format("{} no es una lista de cabezas de testigo", mostrar(ruta)));
  ormelan_libro::observar_cabezas(testigo, *cabezas, bifurcaciones);
  return {};
}

std::expected<Contra, Falla> contra(const Leidos& leidos, Contexto& contexto) {
  Contra c;
  const std::string* autoridad = leidos.uno("autoridad");
  const std::string* carpeta = leidos.uno("carpeta");
  if (autoridad && carpeta) return uso("«--autoridad» y «--carpeta» no van juntas");
  TRY(no_vacia(leidos, "carpeta", "ninguna carpeta"));
  TRY(no_vacia(leidos, "testigo", "ningún archivo"));
  if (autoridad) {
    const auto clave = ormelan_store::deshex(*autoridad);
    if (!clave)
      return uso(
          fmt::format("«--autoridad» espera la llave del libro en 64 cifras hexadecimales, "
                      "no {}",
                      internos::dato(*autoridad)));
    std::copy(clave->begin(), clave->end(), c.autoridad.begin());
  } else {
    const fs::path dir = carpeta ? fs::path(*carpeta) : internos::carpeta_de(contexto);
    const ormelan_store::Almacen almacen(dir);
    auto libro = almacen.libro();
    // Named by its path, as the folder's own files are: the folder may be the working one.
    if (!libro)
      return sin_contra(fmt::format(
          "no tengo contra qué comprobar: {}: {}; da «--autoridad <llave del libro>» y "
          "«--testigo <archivo>», o «--carpeta» de un ayllu con su libro",
          mostrar(libro.error().ruta), mostrar(ormelan_app::modelo::avisos::causa(libro.error()))));
    c.autoridad = libro->par.public_key();
    // Heads that cannot be read leave the certificate without the folder's witness: which
    // file and why is said first, so that an amber verdict is not taken for the whole story.
    auto cabezas = ormelan_app::modelo::leer_testigo(almacen);
    if (!cabezas)
      contexto.errores << fmt::format(
          "aviso: en {}: {}\n", mostrar(dir),
          mostrar(ormelan_app::modelo::avisos::testigo(cabezas.error()).entero()));
    if (cabezas)
      ormelan_libro::observar_cabezas(c.testigo, *cabezas, c.bifurcaciones);
    else
      c.testigo_local = std::move(cabezas.error());
    c.libro = *std::move(libro);
    if (auto incompleto =
            ormelan_app::modelo::libro_incompleto(almacen, ormelan_app::modelo::rastro_de(almacen)))
      c.libro_incompleto = std::move(incompleto->aviso);
  }
  for (const std::string& ruta : leidos.todos("testigo"))
    TRY(testigo_de_archivo(ruta, c.testigo, c.bifurcaciones));
  // A head the local book does not hold as it covers it is a fork too, as the window tells it.
  if (c.libro)
    if (auto con_el_libro = ormelan_libro::contra_el_libro(*c.libro, c.testigo.cabezas()))
      c.bifurcaciones.push_back(*std::move(con_el_libro));
  return c;
}

// The fork of the certificate's book, by its name and its key, that the heads expose.
const ormelan_libro::Bifurcacion* bifurcacion_de(const Contra& c,
                                                 const tipos::Constancia& constancia) {
  for (const ormelan_libro::Bifurcacion& b : c.bifurcaciones)
    if (b.libro == constancia.cabeza.libro && b.llave == constancia.cabeza.llave) return &b;
  return nullptr;
}

// The fork in one line, after the red verdict it gives.
std::string bifurcacion_dicha(const ormelan_libro::Bifurcacion& b) {
  using ormelan_app::modelo::fecha;
  const std::string entradas = internos::contado(b.tamano, "entrada", "entradas");
  if (b.donde == ormelan_libro::Bifurcacion::Donde::EntreCabezas)
    return fmt::format(
        "bifurcación: el testigo tiene dos cabezas de este libro de {} con raíces distintas, "
        "ancladas el {} y el {}",
        entradas, fecha(b.momento_visto), fecha(b.momento_otro.value_or(0)));
  return fmt::format(
      "bifurcación: el testigo vio este libro con {} el {}, y las primeras {} del libro de la "
      "carpeta no son esas",
      entradas, fecha(b.momento_visto), b.tamano);
}

// "acta-asamblea" when the local book holds the very entry the certificate names.
std::optional<std::string> tipo_del_acto(const Contra& c, const tipos::Constancia& constancia) {
  if (!c.libro || constancia.seq >= c.libro->log.entradas.size()) return std::nullopt;
  const auto& entrada = c.libro->log.entradas[constancia.seq];
  if (entrada.hash() != constancia.hoja) return std::nullopt;
  auto carga = tipos::Carga::deserializar(entrada.carga);
  if (!carga) return std::nullopt;
  const auto* asentado = std::get_if<tipos::ActoAsentado>(&carga->valor);
  if (!asentado) return std::nullopt;
  return asentado->acto.tipo;
}

// Why the verdict is amber. With no witness watching the book, a witness file of the folder
// that was there and could not be read is what is missing, not a witness.
std::string ambar_de(const verify::Ambar& ambar, const Contra& c) {
  if (ambar.motivo.tipo != verify::MotivoAmbar::Tipo::SinTestigo || !c.testigo_local)
    return ambar.motivo.display();
  const ormelan_store::ErrorArchivo& error = *c.testigo_local;
  return fmt::format(
      "el testigo local ({}) {}: {}, y ningún otro testigo mira este registro: esto NO dice que "
      "el recibo sea falso, dice que todavía no hay con qué comprobarlo",
      mostrar(error.archivo),
      error.falta == ormelan_store::Falta::Danado ? "está dañado" : "no se puede leer",
      mostrar(ormelan_app::modelo::avisos::causa(error)));
}

// Another certificate of a text, by what tells it from the one checked.
std::string otra_dicha(const tipos::Constancia& otra, const tipos::Constancia& constancia) {
  if (otra.libro != constancia.libro)
    return fmt::format("del acta nº {} en el libro {}", otra.seq,
                       base::texto::comillas(mostrar(otra.libro)));
  return fmt::format("{}del acta nº {}", otra.seq == constancia.seq ? "también " : "", otra.seq);
}

}  // namespace

std::expected<int, Falla> verificar(const Leidos& leidos, Contexto& contexto) {
  if (leidos.posicionales.size() != 1)
    return uso("verificar lleva una constancia: su token, un archivo, una imagen PNG o «-»");
  const Entrada dada = TRY(entrada(leidos.posicionales.front(), contexto));
  const token::Hallazgo hallazgo = TRY(constancia_de(dada));
  const tipos::Constancia& constancia = hallazgo.constancia;
  const Contra c = TRY(contra(leidos, contexto));

  const auto tipo = tipo_del_acto(c, constancia);
  contexto.salida << fmt::format("constancia del acta nº {}{} en el libro {}\n", constancia.seq,
                                 tipo ? " · " + mostrar(*tipo) : "",
                                 base::texto::comillas(mostrar(constancia.libro)));
  // Of two certificates in one text, the first is the one checked: which of them the person
  // meant is not for the command to guess, so the other is named, to be checked on its own.
  if (hallazgo.otra)
    contexto.salida << fmt::format(
        "el texto tiene otra constancia después de esta, {}: el veredicto que sigue es solo de "
        "esta; para verificar la otra, dale su token solo\n",
        otra_dicha(*hallazgo.otra, constancia));
  // What the certificate proves is its own; that the folder's book lacks its act is the
  // folder's, and is told beside it, whatever the verdict.
  if (c.libro && !tipo && c.libro_incompleto)
    contexto.salida << fmt::format("el libro de esta carpeta no tiene esta acta: {}\n",
                                   mostrar(*c.libro_incompleto));
  const verify::VeredictoConstancia veredicto =
      verify::verificar_constancia(constancia, c.autoridad, c.testigo);
  // Where the witness decides, a fork of the certificate's book decides first: the book went
  // on by two roads, and none of its certificates stands.
  const auto* rojo = std::get_if<verify::Rojo>(&veredicto);
  const bool por_el_testigo = !rojo || rojo->motivo == verify::MotivoRojo::CabezaDesconocida ||
                              rojo->motivo == verify::MotivoRojo::Bifurcacion;
  if (const auto* bifurcacion = bifurcacion_de(c, constancia); bifurcacion && por_el_testigo) {
    contexto.salida << "ROJO: " << verify::display(verify::MotivoRojo::Bifurcacion) << "\n"
                    << bifurcacion_dicha(*bifurcacion) << "\n";
    return kRechazo;
  }
  if (const auto* verde = std::get_if<verify::Verde>(&veredicto)) {
    contexto.salida << fmt::format(
        "VERDE: el acta está en el libro, bajo una cabeza de {} del {} que un testigo vio\n",
        internos::contado(verde->tamano, "acto", "actos"),
        ormelan_app::modelo::fecha(verde->momento));
    return kBien;
  }
  if (const auto* ambar = std::get_if<verify::Ambar>(&veredicto)) {
    contexto.salida << "ÁMBAR: " << ambar_de(*ambar, c) << "\n";
    return kRechazo;
  }
  contexto.salida << "ROJO: " << verify::display(std::get<verify::Rojo>(veredicto).motivo) << "\n";
  return kRechazo;
}

}  // namespace ormelan_comandos::ordenes

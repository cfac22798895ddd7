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

// What became of the folder's witness file when its book holds acts, each of which its entry
// anchored there, and the file holds no head of the book: it is missing, with files set aside
// (`Apartado`) or without (`Perdido`), or it holds none of the book's heads (`SinCabezas`).
enum class Local : uint8_t { Sano, Apartado, Perdido, SinCabezas };

struct Contra {
  marlit_core::Clave autoridad{};
  // Every head read, from every file: forks are found among all of them.
  verify::Testigo testigo;
  // The heads of each file apart, as one witness kept them in the order it saw them: a head
  // passed over by one of them is one that witness saw the book grow past.
  std::vector<verify::Testigo> listas;
  std::optional<marlit_core::Registro> libro;  // the local book, to name the act's kind
  // The folder's witness heads, when they are there and could not be read or do not decode.
  std::optional<ormelan_store::ErrorArchivo> testigo_local;
  Local local = Local::Sano;
  // How far the heads of the book's key read in the files the folder set aside.
  std::optional<ormelan_libro::Alcance> apartado;
  // The forks the heads expose, among themselves or against the local book: never dropped.
  std::vector<ormelan_libro::Bifurcacion> bifurcaciones;
  // The local book's notice when it lacks what the folder shows was entered.
  std::optional<std::string> libro_incompleto;
};

// One file's heads, as far as they read, observed as a witness list of its own and into the
// witness of all.
void observar_lista(Contra& c, std::span<const tipos::Cabeza> cabezas) {
  ormelan_libro::observar_cabezas(c.testigo, cabezas, c.bifurcaciones);
  verify::Testigo lista;
  for (const tipos::Cabeza& cabeza : cabezas) (void)lista.observar(cabeza);
  c.listas.push_back(std::move(lista));
}

// Whether the book holds an entered act.
bool con_actas(const marlit_core::Registro& libro) {
  return std::any_of(libro.log.entradas.begin(), libro.log.entradas.end(), [](const auto& e) {
    const auto carga = tipos::Carga::deserializar(e.carga);
    return carga && std::holds_alternative<tipos::ActoAsentado>(carga->valor);
  });
}

// The heads the files the folder set aside hold, each file as far as it reads, as lists of
// their own; and how far those of the book's key reach. Returns how many files were read.
size_t apartados(const ormelan_store::Almacen& almacen, Contra& c) {
  const auto leidos = almacen.testigos_apartados(kLimite);
  for (const ormelan_store::Leido& leido : leidos) {
    observar_lista(c, ormelan_app::modelo::cabezas_legibles(leido.bytes));
    for (const tipos::Cabeza& cabeza : c.listas.back().cabezas())
      if (cabeza.llave == c.autoridad && cabeza.libro == ormelan_libro::kLibro &&
          (!c.apartado || cabeza.tamano > c.apartado->entradas))
        c.apartado = ormelan_libro::Alcance{cabeza.tamano, cabeza.momento};
  }
  return leidos.size();
}

// An option that names a file or a folder, given empty: it names none.
Hecho no_vacia(const Leidos& leidos, std::string_view opcion, std::string_view que) {
  for (const std::string& valor : leidos.todos(opcion))
    if (valor.empty()) return uso(fmt::format("«--{}» vacío no nombra {}", opcion, que));
  return {};
}

// A file of heads named by the person checking: whole, or, as a witness file is left when it
// was set aside (cut, or with bytes that are no head after some that are), as far as its heads
// read, with one line that says where it stops.
Hecho testigo_de_archivo(const fs::path& ruta, Contra& c, Contexto& contexto) {
  auto leido = ormelan_store::leer_archivo(ruta, kLimite);
  if (!leido) return sin_contra(internos::archivo_y_causa(leido.error()));
  auto cabezas = ormelan_app::modelo::cabezas_de(*leido);
  // Heads whose signatures fail are told as the folder's witness file is: the file is damaged.
  if (!cabezas && cabezas.error().causa == ormelan_store::Dano::CabezaSinFirma)
    return sin_contra(internos::archivo_y_causa(cabezas.error()));
  if (!cabezas) {
    auto legibles = ormelan_app::modelo::cabezas_legibles(leido->bytes);
    if (legibles.empty())
      return sin_contra(fmt::format("{} no es una lista de cabezas de testigo", mostrar(ruta)));
    const tipos::Cabeza& ultima = legibles.back();
    contexto.errores << fmt::format(
        "aviso: {} se lee hasta la cabeza de {}, anclada el {} ({}); lo que sigue no se lee\n",
        mostrar(ruta), internos::contado(ultima.tamano, "entrada", "entradas"),
        ormelan_app::modelo::fecha(ultima.momento),
        internos::contado(legibles.size(), "cabeza", "cabezas"));
    cabezas = std::move(legibles);
  }
  observar_lista(c, *cabezas);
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
      observar_lista(c, *cabezas);
    else
      c.testigo_local = std::move(cabezas.error());
    // The witness files set aside still stand for what the local witness saw, as far as they
    // read, as the window's load takes them.
    const size_t apartados_leidos = apartados(almacen, c);
    const auto llaves = marlit_core::linaje_de_llaves(libro->log);
    const auto de_este_libro = [&](const tipos::Cabeza& cabeza) {
      return cabeza.libro == ormelan_libro::kLibro &&
             std::find(llaves.begin(), llaves.end(), cabeza.llave) != llaves.end();
    };
    if (cabezas && std::none_of(cabezas->begin(), cabezas->end(), de_este_libro) &&
        con_actas(*libro))
      c.local = almacen.hay_testigo()  ? Local::SinCabezas
                : apartados_leidos > 0 ? Local::Apartado
                                       : Local::Perdido;
    c.libro = *std::move(libro);
    if (auto incompleto =
            ormelan_app::modelo::libro_incompleto(almacen, ormelan_app::modelo::rastro_de(almacen)))
      c.libro_incompleto = std::move(incompleto->aviso);
  }
  for (const std::string& ruta : leidos.todos("testigo"))
    TRY(testigo_de_archivo(ruta, c, contexto));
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

// The verdict of a certificate against the witness lists, and, for one made green by the
// folder's book, the later head of the book a witness saw.
struct Juicio {
  verify::VeredictoConstancia veredicto;
  std::optional<tipos::Cabeza> seguida;
};

// How much an amber verdict of one list says, the most first: the witness began after the head,
// is behind it, saw it attested only by its issuer, or sees nothing of the book.
int peso(const verify::VeredictoConstancia& v) {
  const auto* ambar = std::get_if<verify::Ambar>(&v);
  if (!ambar) return 4;
  switch (ambar->motivo.tipo) {
    case verify::MotivoAmbar::Tipo::TestigoPosterior:
      return 0;
    case verify::MotivoAmbar::Tipo::TestigoAtrasado:
      return 1;
    case verify::MotivoAmbar::Tipo::AutoAtestada:
      return 2;
    case verify::MotivoAmbar::Tipo::SinTestigo:
      return 3;
  }
  return 4;
}

// The certificate against every head read. A head passed over is one some witness saw the book
// grow past: the heads of all the files together may pass over a head that none of them passed
// over, when one of them began after it (a witness file set aside, or lost, and a new one
// begun), so such a head is judged against each file's heads apart. A witness that began after
// the head gives green over a folder whose book holds that head as its own and a later head that
// witness saw: both cover the same first entries of the book.
Juicio juzgar(const tipos::Constancia& constancia, const Contra& c) {
  Juicio juicio{verify::verificar_constancia(constancia, c.autoridad, c.testigo), std::nullopt};
  const auto* rojo = std::get_if<verify::Rojo>(&juicio.veredicto);
  if (rojo && rojo->motivo == verify::MotivoRojo::CabezaDesconocida) {
    std::optional<verify::VeredictoConstancia> dicho;
    for (const verify::Testigo& lista : c.listas) {
      auto de_la_lista = verify::verificar_constancia(constancia, c.autoridad, lista);
      if (std::holds_alternative<verify::Rojo>(de_la_lista)) return {std::move(de_la_lista), {}};
      if (!dicho || peso(de_la_lista) < peso(*dicho)) dicho = std::move(de_la_lista);
    }
    if (dicho) juicio.veredicto = *std::move(dicho);
  }
  const auto* ambar = std::get_if<verify::Ambar>(&juicio.veredicto);
  if (!ambar || ambar->motivo.tipo != verify::MotivoAmbar::Tipo::TestigoPosterior || !c.libro ||
      !ormelan_libro::del_libro(*c.libro, constancia.cabeza))
    return juicio;
  const tipos::Cabeza* seguida = nullptr;
  for (const tipos::Cabeza& cabeza : c.testigo.cabezas())
    if (cabeza.libro == constancia.cabeza.libro && cabeza.llave == constancia.cabeza.llave &&
        cabeza.tamano > constancia.cabeza.tamano && (!seguida || cabeza.tamano > seguida->tamano) &&
        ormelan_libro::del_libro(*c.libro, cabeza))
      seguida = &cabeza;
  if (seguida) {
    juicio.veredicto = verify::Verde{ambar->seq, ambar->momento, ambar->tamano};
    juicio.seguida = *seguida;
  }
  return juicio;
}

// What the folder's book says of the head of an amber certificate: that it holds it as its own,
// so that, with `asienta`, the head of the next act it takes, which the local witness sees,
// makes the certificate green here.
std::string por_el_libro(const Contra& c, const tipos::Constancia& constancia, bool asienta) {
  if (!c.libro || !ormelan_libro::del_libro(*c.libro, constancia.cabeza))
    return "dice que todavía no hay con qué comprobarlo";
  const std::string suya = fmt::format(
      "el libro de esta carpeta la tiene por suya (sus primeras {} dan esa raíz, bajo su llave)",
      internos::contado(constancia.cabeza.tamano, "entrada", "entradas"));
  if (!asienta || c.libro_incompleto) return suya;
  return suya +
         ", y cuando tome otra acta, su cabeza nueva, que el testigo local ve, la cubre: con ella "
         "esta constancia da VERDE aquí";
}

// Why the verdict is amber. With no witness watching the book, a witness file of the folder
// that was there and could not be read is what is missing, not a witness; one that is missing,
// or set aside, from a folder whose book anchored its acts in it, was lost or set aside.
std::string ambar_de(const verify::Ambar& ambar, const Contra& c,
                     const tipos::Constancia& constancia) {
  const auto tipo = ambar.motivo.tipo;
  if (c.local != Local::Sano && tipo != verify::MotivoAmbar::Tipo::AutoAtestada) {
    const std::string no_falso = "Esto NO dice que el recibo sea falso: ";
    switch (c.local) {
      case Local::Sano:
        break;
      case Local::Perdido:
        return fmt::format(
            "el testigo local se perdió: falta testigo.pc, donde cada asiento anclaba su cabeza, y "
            "ningún testigo que se lea aquí vio esta. {}{}",
            no_falso, por_el_libro(c, constancia, true));
      case Local::Apartado:
        return fmt::format(
            "el testigo local está apartado, y {}: la cabeza de esta constancia no está entre lo "
            "que se lee. {}{}",
            c.apartado ? fmt::format("lo que se lee de él llega hasta la cabeza de {}, del {}",
                                     internos::contado(c.apartado->entradas, "acto", "actos"),
                                     ormelan_app::modelo::fecha(c.apartado->momento))
                       : std::string("no se lee ninguna de sus cabezas de este libro"),
            no_falso, por_el_libro(c, constancia, true));
      case Local::SinCabezas:
        return fmt::format(
            "testigo.pc no guarda ninguna cabeza de este libro, y ningún testigo que se lea aquí "
            "vio esta. {}{}",
            no_falso,
            c.libro && ormelan_libro::del_libro(*c.libro, constancia.cabeza)
                ? por_el_libro(c, constancia, false) + ", pero ningún testigo de aquí lo respalda"
                : por_el_libro(c, constancia, false));
    }
  }
  if (tipo != verify::MotivoAmbar::Tipo::SinTestigo || !c.testigo_local)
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
  const Juicio juicio = juzgar(constancia, c);
  const verify::VeredictoConstancia& veredicto = juicio.veredicto;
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
    const std::string cabeza =
        fmt::format("VERDE: el acta está en el libro, bajo una cabeza de {} del {}",
                    internos::contado(verde->tamano, "acto", "actos"),
                    ormelan_app::modelo::fecha(verde->momento));
    if (const auto& seguida = juicio.seguida)
      contexto.salida << fmt::format(
          "{}; el testigo empezó después de esa cabeza, pero {}, y el testigo vio el libro "
          "seguir hasta la cabeza de {} del {}\n",
          cabeza, por_el_libro(c, constancia, false),
          internos::contado(seguida->tamano, "acto", "actos"),
          ormelan_app::modelo::fecha(seguida->momento));
    else
      contexto.salida << cabeza << " que un testigo vio\n";
    return kBien;
  }
  if (const auto* ambar = std::get_if<verify::Ambar>(&veredicto)) {
    contexto.salida << "ÁMBAR: " << ambar_de(*ambar, c, constancia) << "\n";
    return kRechazo;
  }
  contexto.salida << "ROJO: " << verify::display(std::get<verify::Rojo>(veredicto).motivo) << "\n";
  return kRechazo;
}

}  // namespace ormelan_comandos::ordenes

// `ormelan verificar` over the certificate of an act entered into a book made with the
// commands: from its token, a file, the standard input and PNG images of its code; checked
// against the local folder, against flags, and against another community's book.
#include <ayllu_prueba/imagen.h>
#include <ayllu_prueba/programa.h>
#include <base/hex.h>
#include <gtest/gtest.h>
#include <marlit_core/verify.h>
#include <marlit_kelmo/puente.h>
#include <marlit_mesa/qr.h>
#include <ormelan_libro/libro.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_modelo/testigo.h>
#include <ormelan_store/almacen.h>
#include <qr/qr.h>

#include "prueba.h"

namespace ormelan_comandos {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;
namespace verify = marlit_core::verify;
using prueba::Carpeta;
using prueba::correr;

// A community whose minutes were closed, signed and entered: the token of that act.
struct Asentada {
  Carpeta carpeta;
  fs::path dir = carpeta.ruta() / "ayllu";
  std::string token;

  Asentada() {
    prueba::preparar(dir, {prueba::kConstituir, prueba::kConvocar, prueba::kLibroAbrir});
    using namespace ormelan_app::modelo;
    for (const char* alias : {"ana", "beto"}) {
      EXPECT_TRUE(asistir(ormelan_store::Almacen(dir), alias));
      EXPECT_TRUE(votar(ormelan_store::Almacen(dir), alias, "1", 0));
    }
    EXPECT_TRUE(cerrar(ormelan_store::Almacen(dir), 0));
    for (const char* alias : {"ana", "beto"})
      EXPECT_TRUE(firmar(ormelan_store::Almacen(dir), alias));
    const auto asentado = asentar(ormelan_store::Almacen(dir), "ana");
    EXPECT_TRUE(asentado) << asentado.error();
    const Modelo modelo = cargar_de(dir, Vista::Libro, {});
    EXPECT_TRUE(modelo.libro_verde());
    if (!modelo.actas().empty() && modelo.actas().back().token)
      token = *modelo.actas().back().token;
  }
};

// The text broken into lines of `ancho` characters, each ended by `fin`, as `fold -w` breaks
// it.
std::string plegado(std::string_view texto, size_t ancho, std::string_view fin) {
  std::string out;
  for (size_t desde = 0; desde < texto.size(); desde += ancho)
    out += std::string(texto.substr(desde, ancho)) + std::string(fin);
  return out;
}

// Each line of the text with `marca` before it, as a mail reply quotes what it answers.
std::string citado(std::string_view texto, std::string_view marca) {
  std::string out;
  for (size_t desde = 0; desde < texto.size();) {
    const size_t fin = std::min(texto.find('\n', desde), texto.size() - 1) + 1;
    out += std::string(marca) + std::string(texto.substr(desde, fin - desde));
    desde = fin;
  }
  return out;
}

// What a picture whose code was not read is told.
const std::string kNoSeLeyo =
    "no se leyó ningún código QR en la imagen: si tiene uno, guarda el código solo y más grande "
    "(recortado de la captura, sin reducirla) y vuelve a verificarla";

template <typename Error>
std::string png_de(const std::expected<qr::QrMatriz, Error>& matriz) {
  if (!matriz) return {};
  const auto png = qr::png(*matriz, 4, 4);
  return png ? std::string(png->begin(), png->end()) : std::string();
}

// The tool that saves the pictures of these tests as a person's tools save them.
constexpr const char* kConvert = "/usr/bin/convert-im6.q16";  // imagemagick-6.q16

// What a PNG's header says: bit depth, colour type and interlace method, as its IHDR
// chunk holds them.
struct Forma {
  int profundidad, tipo_de_color, entrelazado;
  friend bool operator==(const Forma&, const Forma&) = default;
};
std::ostream& operator<<(std::ostream& out, const Forma& f) {
  return out << "depth " << f.profundidad << ", colour type " << f.tipo_de_color << ", interlace "
             << f.entrelazado;
}
std::optional<Forma> forma_de(const fs::path& png) {
  const base::Bytes b = prueba::leer_bytes(png);
  if (b.size() < 29) return std::nullopt;
  return Forma{b[24], b[25], b[28]};
}

// One certificate's code saved in every form a person's tools save it: the forms the reader
// takes verify; each form it does not take is told as what it is, with how to save it so that
// it reads; only a cut file is called damaged, and files of other kinds are named as what they
// are.
TEST(Verificar, PicturesOfTheCodeAreToldAsWhatTheyAre) {
  ASSERT_TRUE(fs::exists(kConvert)) << kConvert << " is missing: install imagemagick-6.q16";
  Asentada ayllu;
  ASSERT_FALSE(ayllu.token.empty());
  const fs::path archivos = ayllu.carpeta.ruta();
  const fs::path fuente = archivos / "codigo.png";
  prueba::escribir(fuente, png_de(qr::matriz(base::as_bytes(ayllu.token))));

  const std::string no_se_lee = "ormelan verificar: la imagen no se lee: es ";
  const std::string como_guardarla =
      ", y solo se leen imágenes PNG de 8 bits por canal, en color o en gris: guárdala así y "
      "vuelve a verificarla\n";
  struct Caso {
    std::string_view nombre;
    std::vector<std::string> convertir;  // the tool's arguments between the source and the name
    std::string formato;                 // the format the tool is told, else the name's ending
    std::string archivo;
    std::optional<Forma> forma;  // what the PNG's header is to say
    int codigo;
    std::string errores;  // empty for a green verdict
  };
  const auto gris = [](int bits) -> std::vector<std::string> {
    return {"-define", "png:color-type=0", "-define", "png:bit-depth=" + std::to_string(bits)};
  };
  const std::vector<std::string> nada;
  const Caso casos[] = {
      {"RGB", nada, "PNG24:", "rgb.png", Forma{8, 2, 0}, kBien, ""},
      {"RGBA", nada, "PNG32:", "rgba.png", Forma{8, 6, 0}, kBien, ""},
      {"8-bit grey", gris(8), "", "gris.png", Forma{8, 0, 0}, kBien, ""},
      {"interlaced RGB",
       {"-interlace", "PNG"},
       "PNG24:",
       "entrelazada.png",
       Forma{8, 2, 1},
       kBien,
       ""},
      {"palette", nada, "PNG8:", "paleta.png", Forma{8, 3, 0}, kUso,
       no_se_lee + "un PNG de paleta (colores indexados)" + como_guardarla},
      {"1-bit grey", gris(1), "", "bits.png", Forma{1, 0, 0}, kUso,
       no_se_lee + "un PNG en blanco y negro de 1 bit por píxel" + como_guardarla},
      {"16-bit RGB", nada, "PNG48:", "rgb16.png", Forma{16, 2, 0}, kUso,
       no_se_lee + "un PNG en color de 16 bits por canal" + como_guardarla},
      {"16-bit grey", gris(16), "", "gris16.png", Forma{16, 0, 0}, kUso,
       no_se_lee + "un PNG en gris de 16 bits por canal" + como_guardarla},
      {"too large to read at once",
       {"-filter", "point", "-resize", "4200x4200"},
       "PNG32:",
       "grande.png",
       Forma{8, 6, 0},
       kUso,
       "ormelan verificar: la imagen no se lee: es un PNG de 4200×4200 píxeles, más de lo que se "
       "lee de una vez: recorta el código y vuelve a verificarla\n"},
      {"JPEG",
       {"-quality", "95"},
       "",
       "foto.jpg",
       std::nullopt,
       kUso,
       no_se_lee + "un JPEG" + como_guardarla},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    std::vector<std::string> orden = {kConvert, fuente.string()};
    orden.insert(orden.end(), caso.convertir.begin(), caso.convertir.end());
    const fs::path archivo = archivos / caso.archivo;
    orden.push_back(caso.formato + archivo.string());
    ASSERT_EQ(ayllu_prueba::ejecutar_programa(orden), 0) << orden.back();
    if (caso.forma) {
      EXPECT_EQ(forma_de(archivo), caso.forma);
    }
    const auto c = correr(ayllu.dir, {"verificar", archivo.string()});
    EXPECT_EQ(c.codigo, caso.codigo) << c;
    EXPECT_EQ(c.errores, caso.errores) << c;
    if (caso.errores.empty()) {
      EXPECT_NE(c.salida.find("\nVERDE: el acta está en el libro"), std::string::npos) << c;
    } else {
      EXPECT_EQ(c.salida, "") << c;
    }
  }

  // A PNG cut short is the one called damaged; a text file is named as text.
  const std::string entera = ayllu_prueba::leer(archivos / "rgb.png");
  prueba::escribir(archivos / "cortada.png", entera.substr(0, entera.size() / 2));
  prueba::escribir(archivos / "notas.txt", "acta de la asamblea del domingo\n");
  const std::pair<std::string, std::string> otros[] = {
      {"cortada.png", "no es una constancia: la imagen PNG no se lee: está dañada o cortada"},
      {"notas.txt", "no es una constancia: el texto no es el token de una constancia"},
  };
  for (const auto& [archivo, linea] : otros) {
    SCOPED_TRACE(archivo);
    const auto c = correr(ayllu.dir, {"verificar", (archivos / archivo).string()});
    EXPECT_EQ(c.codigo, kUso) << c;
    EXPECT_EQ(c.errores, "ormelan verificar: " + linea + "\n") << c;
  }
}

// A screenshot of the book screen as people send it: the whole window of 1280 × 800, its code
// drawn as the screen draws it (three pixels a module inside a white quiet zone of four
// modules, the focus ring around it) among lines of text, then scaled down as a chat or a mail
// scales it, each pixel the mean of those it covers; and the code alone, small. Each verifies,
// or is told that its code was not read, with how to make a picture that reads.
TEST(Verificar, AScreenshotScaledDownAsPeopleSendIt) {
  Asentada ayllu;
  ASSERT_FALSE(ayllu.token.empty());
  const auto matriz = qr::matriz(base::as_bytes(ayllu.token));
  ASSERT_TRUE(matriz);
  constexpr size_t kModulo = 3, kMargen = 4, kAnillo = 2;
  const size_t lado = (matriz->ancho + 2 * kMargen) * kModulo;
  const auto dibujar = [&](ayllu_prueba::Gris& imagen, size_t x0, size_t y0) {
    ayllu_prueba::dibujar_qr(imagen, *matriz, x0, y0, kModulo, kMargen);
  };
  // The dark theme's background, lines of light letters, and the orange focus ring.
  ayllu_prueba::Gris ventana(1280, 800, 19);
  for (size_t linea = 0; linea < 40; ++linea)
    for (size_t letra = 0; letra < 90; ++letra)
      if ((linea * 31 + letra * 17) % 7 != 0)
        ventana.rellenar(20 + letra * 14, 12 + linea * 20, 2 + (letra * 5 + linea) % 7,
                         6 + (letra + linea) % 5, static_cast<uint8_t>(160 + (letra * 13) % 90));
  const size_t x0 = 64, y0 = 270;
  ventana.rellenar(x0 - 40, y0 - 40, lado + 80, lado + 80, 19);
  ventana.rellenar(x0 - kAnillo, y0 - kAnillo, lado + 2 * kAnillo, lado + 2 * kAnillo, 173);
  dibujar(ventana, x0, y0);
  ayllu_prueba::Gris solo(lado, lado, 255);
  dibujar(solo, 0, 0);

  struct Caso {
    const char* nombre;
    const ayllu_prueba::Gris* imagen;
    size_t ancho;  // scaled to this width, its height in proportion
    bool verde;    // else its code is told as not read
  };
  const Caso casos[] = {
      {"the window at 100 %", &ventana, 1280, true},  {"the window at 70 %", &ventana, 896, true},
      {"the window at 60 %", &ventana, 768, true},    {"the window at 50 %", &ventana, 640, true},
      {"the code alone at 150 px", &solo, 150, true}, {"the code alone at 60 px", &solo, 60, false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    const ayllu_prueba::Gris imagen = ayllu_prueba::reducida(
        *caso.imagen, caso.ancho, caso.imagen->alto * caso.ancho / caso.imagen->ancho);
    const fs::path archivo = ayllu.carpeta.ruta() / (std::to_string(caso.ancho) + ".png");
    prueba::escribir(archivo, *qr::png_rgba(imagen.ancho, imagen.alto, imagen.rgba()));
    const auto c = correr(ayllu.dir, {"verificar", archivo.string()});
    if (caso.verde) {
      EXPECT_EQ(c.codigo, kBien) << c;
      EXPECT_NE(c.salida.find("\nVERDE: el acta está en el libro"), std::string::npos) << c;
    } else {
      EXPECT_EQ(c.codigo, kUso) << c;
      EXPECT_EQ(c.errores, "ormelan verificar: " + kNoSeLeyo + "\n") << c;
    }
  }
}

TEST(Verificar, VerdictsAndExitCodes) {
  Asentada ayllu;
  ASSERT_FALSE(ayllu.token.empty());
  Carpeta otra;
  const fs::path ajena = otra.ruta() / "ajena";
  prueba::preparar(ajena, {prueba::kConstituir, prueba::kLibroAbrir});

  const auto constancia = *marlit_mesa::qr::desde_token(ayllu.token);
  auto adulterada = constancia;
  adulterada.hoja[0] ^= 1;
  const std::string token_adulterado = *marlit_mesa::qr::constancia_token(adulterada);
  const std::string llave =
      base::hex::encode(ormelan_store::Almacen(ayllu.dir).libro()->par.public_key());
  const fs::path archivos = ayllu.carpeta.ruta();
  prueba::escribir(archivos / "token.txt", "\n  " + ayllu.token + "\n");
  prueba::escribir(archivos / "texto.png", png_de(qr::matriz(base::as_bytes(ayllu.token))));
  prueba::escribir(archivos / "binario.png",
                   png_de(marlit_mesa::qr::constancia_matriz(constancia)));
  const base::Bytes blanco(64 * 64 * 4, 0xff);
  prueba::escribir(archivos / "blanco.png", *qr::png_rgba(64, 64, blanco));
  prueba::escribir(archivos / "basura.txt", "no soy un token");
  const std::string png = png_de(qr::matriz(base::as_bytes(ayllu.token)));
  prueba::escribir(archivos / "cortado.png", png.substr(0, png.size() / 2));
  // The 101st character changed for another of the token's alphabet.
  const std::string kAusente = "/media/memoria-ausente/testigo.pc";
  fs::create_symlink(kAusente, archivos / "enlace.pc");
  fs::create_symlink(kAusente, archivos / "enlace.png");
  std::string cambiado = ayllu.token;
  cambiado[100] = cambiado[100] == 'A' ? 'B' : 'A';
  prueba::escribir(archivos / "plegado64.txt", plegado(ayllu.token, 64, "\n"));
  // Words of the token's alphabet stand right before it and right after it.
  prueba::escribir(archivos / "mensaje.txt",
                   "Hola a todos, la constancia del acta es\n" + ayllu.token + "\nSaludos\nAna\n");
  const std::string mensaje_plegado =
      plegado("Hola a todos, la constancia del acta es " + ayllu.token + " Saludos Ana", 76, "\n");
  // A reply that quotes that message, and a reply to the reply, with the marks mail programs
  // put before each line.
  const std::string mensaje = "Hola a todos, la constancia del acta es\n" +
                              plegado(ayllu.token, 64, "\n") + "Saludos\nAna\n";
  const std::string respuesta = "Gracias, ya la guardé.\n\nEl 15 dic 2025, Ana escribió:\n" +
                                citado(mensaje, "> ") + "\nBeto\n";
  // Another certificate of the same act (another leaf), and one of another act.
  auto de_otra_acta = constancia;
  ++de_otra_acta.seq;
  const std::string token_de_otra_acta = *marlit_mesa::qr::constancia_token(de_otra_acta);
  const auto y_otra = [&](std::string_view cual) {
    return "el texto tiene otra constancia después de esta, " + std::string(cual) +
           ": el veredicto que sigue es solo de esta; para verificar la otra, dale su token "
           "solo\n";
  };
  const std::string misma_acta = "también del acta nº " + std::to_string(constancia.seq);
  // A certificate whose token needs no padding, so that the words after it go on in one run
  // with it: its book's name is lengthened until its encoding is a multiple of three bytes.
  auto sin_relleno = constancia;
  while (sin_relleno.serializar()->size() % 3 != 0) sin_relleno.libro += "x";
  const std::string token_sin_relleno = *marlit_mesa::qr::constancia_token(sin_relleno);
  EXPECT_EQ(token_sin_relleno.find('='), std::string::npos);
  const std::string acto_sin_relleno = "constancia del acta nº " + std::to_string(constancia.seq) +
                                       " · acta-asamblea en el libro «" + sin_relleno.libro + "»\n";
  // A long message with the token at its end: a megabyte of one-letter words, or of words that
  // each begin what reads as a book's name of thousands of bytes, all of it well-formed UTF-8.
  std::string letras;
  for (size_t i = 0; letras.size() < (1 << 20); ++i) letras += std::string(1, 'a' + i % 26) + " ";
  std::string como_nombres;
  while (como_nombres.size() < (1 << 20)) como_nombres += "w6kAw6lB ";
  prueba::escribir(archivos / "vacio.txt", "");
  // The token's code with a wide band of its data modules inverted: found, and read by no look.
  auto danada = *qr::matriz(base::as_bytes(ayllu.token));
  for (size_t y = 20; y < 50; ++y)
    for (size_t x = 20; x < 50; ++x) danada.modulos[y * danada.ancho + x] = !danada.oscuro(y, x);
  prueba::escribir(archivos / "danado.png", *qr::png(danada, 4, 4));

  const std::string acto = "constancia del acta nº " + std::to_string(constancia.seq) +
                           " · acta-asamblea en el libro «asamblea»\n";
  const std::string acto_sin_tipo =
      "constancia del acta nº " + std::to_string(constancia.seq) + " en el libro «asamblea»\n";
  const std::string verde = "VERDE: el acta está en el libro, bajo una cabeza de ";
  struct Caso {
    std::string_view nombre;
    std::vector<std::string> argumentos;
    std::string entrada;
    int codigo;
    std::string salida;  // its start
    std::string errores;
  };
  const std::string rojo_ajeno =
      "ROJO: " + std::string(verify::display(verify::MotivoRojo::FirmaAjena)) + "\n";
  const Caso casos[] = {
      {"the token", {"verificar", ayllu.token}, "", kBien, acto + verde, ""},
      {"a file holding it",
       {"verificar", (archivos / "token.txt").string()},
       "",
       kBien,
       acto + verde,
       ""},
      {"the standard input", {"verificar", "-"}, ayllu.token + "\n", kBien, acto + verde, ""},
      {"a PNG of the token",
       {"verificar", (archivos / "texto.png").string()},
       "",
       kBien,
       acto + verde,
       ""},
      {"a PNG of its encoding",
       {"verificar", (archivos / "binario.png").string()},
       "",
       kBien,
       acto + verde,
       ""},
      {"the standard input holding a PNG",
       {"verificar", "-"},
       png_de(qr::matriz(base::as_bytes(ayllu.token))),
       kBien,
       acto + verde,
       ""},
      {"tampered",
       {"verificar", token_adulterado},
       "",
       kRechazo,
       acto_sin_tipo + "ROJO: " + std::string(verify::display(verify::MotivoRojo::NoIncluido)) +
           "\n",
       ""},
      {"another community's book",
       {"verificar", ayllu.token, "--carpeta", ajena.string()},
       "",
       kRechazo,
       acto_sin_tipo + rojo_ajeno,
       ""},
      {"the book's key without a witness",
       {"verificar", ayllu.token, "--autoridad", llave},
       "",
       kRechazo,
       acto_sin_tipo +
           "ÁMBAR: " + verify::MotivoAmbar{verify::MotivoAmbar::Tipo::SinTestigo}.display() + "\n",
       ""},
      {"the book's key and the witness file",
       {"verificar", ayllu.token, "--autoridad", llave, "--testigo",
        (ayllu.dir / "testigo.pc").string()},
       "",
       kBien,
       acto_sin_tipo + verde,
       ""},
      // A picture whose code was not read may hold one all the same: it is never said to hold
      // none, and the way to a picture that reads is named.
      {"a PNG with no code",
       {"verificar", (archivos / "blanco.png").string()},
       "",
       kUso,
       "",
       "ormelan verificar: " + kNoSeLeyo + "\n"},
      {"a PNG whose code does not read",
       {"verificar", (archivos / "danado.png").string()},
       "",
       kUso,
       "",
       "ormelan verificar: la imagen tiene un código QR que no se pudo leer (dañado, borroso o "
       "muy pequeño): guarda el código solo y más grande (recortado de la captura, sin "
       "reducirla) y vuelve a verificarla\n"},
      // The token as mail and chat deliver it: broken into lines, with CRLF, among a message's
      // words; an empty input is told as empty.
      {"folded at 64 columns, in a file",
       {"verificar", (archivos / "plegado64.txt").string()},
       "",
       kBien,
       acto + verde,
       ""},
      {"folded at 76 columns with CRLF, on the standard input",
       {"verificar", "-"},
       plegado(ayllu.token, 76, "\r\n"),
       kBien,
       acto + verde,
       ""},
      {"in a message, in a file",
       {"verificar", (archivos / "mensaje.txt").string()},
       "",
       kBien,
       acto + verde,
       ""},
      {"in a message folded at 76 columns, on the standard input",
       {"verificar", "-"},
       mensaje_plegado,
       kBien,
       acto + verde,
       ""},
      // Quoted in a mail reply, once or twice, folded across the quoted lines.
      {"quoted in a reply", {"verificar", "-"}, respuesta, kBien, acto + verde, ""},
      {"quoted in a reply to the reply, with CRLF",
       {"verificar", "-"},
       citado("Beto escribió:\r\n" + citado(plegado(ayllu.token, 76, "\r\n"), "> "), "> "),
       kBien,
       acto + verde,
       ""},
      {"quoted twice with the marks together, with and without a blank after them",
       {"verificar", "-"},
       citado(plegado(ayllu.token.substr(0, 200), 50, "\n"), ">> ") +
           citado(plegado(ayllu.token.substr(200), 50, "\n"), ">>"),
       kBien,
       acto + verde,
       ""},
      {"quoted, with a character changed",
       {"verificar", "-"},
       citado(plegado(cambiado, 64, "\n"), "> "),
       kUso,
       "",
       "ormelan verificar: no es una constancia: el token está dañado o incompleto: algún "
       "carácter se cambió o se perdió\n"},
      // A text with two certificates: the first is checked, and the other is named. The same
      // token twice, as a reply that quotes it gives it, is one certificate.
      {"the same token twice",
       {"verificar", "-"},
       "La constancia es " + ayllu.token + "\n\n" + respuesta,
       kBien,
       acto + verde,
       ""},
      {"two certificates of the act",
       {"verificar", "-"},
       mensaje + "y la corregida:\n" + token_adulterado + "\n",
       kBien,
       acto + y_otra(misma_acta) + verde,
       ""},
      {"the other first, quoted",
       {"verificar", "-"},
       "La buena es esta:\n" + ayllu.token + "\n\n" + citado("La mía: " + token_adulterado, "> "),
       kBien,
       acto + y_otra(misma_acta) + verde,
       ""},
      {"the tampered one first",
       {"verificar", "-"},
       token_adulterado + " " + ayllu.token,
       kRechazo,
       acto_sin_tipo + y_otra(misma_acta) + "ROJO: ",
       ""},
      {"certificates of two acts",
       {"verificar", "-"},
       ayllu.token + " y " + token_de_otra_acta,
       kBien,
       acto + y_otra("del acta nº " + std::to_string(de_otra_acta.seq)) + verde,
       ""},
      {"the same token twice in one run of words, then another",
       {"verificar", "-"},
       token_sin_relleno + " y " + token_sin_relleno + " y " + ayllu.token,
       kRechazo,
       acto_sin_relleno +
           y_otra("del acta nº " + std::to_string(constancia.seq) + " en el libro «asamblea»") +
           "ROJO: ",
       ""},
      {"after a megabyte of one-letter words",
       {"verificar", "-"},
       letras + "\n" + ayllu.token,
       kBien,
       acto + verde,
       ""},
      {"after a megabyte of words that look like a certificate's start",
       {"verificar", "-"},
       como_nombres + "\n" + ayllu.token,
       kBien,
       acto + verde,
       ""},
      {"folded, with a character changed",
       {"verificar", "-"},
       plegado(cambiado, 64, "\n"),
       kUso,
       "",
       "ormelan verificar: no es una constancia: el token está dañado o incompleto: algún "
       "carácter se cambió o se perdió\n"},
      {"in a message, cut short",
       {"verificar", "-"},
       "Hola, la constancia:\n" + plegado(ayllu.token.substr(0, 300), 76, "\n") + "Saludos\n",
       kUso,
       "",
       "ormelan verificar: no es una constancia: el texto no es el token de una constancia\n"},
      {"an empty file",
       {"verificar", (archivos / "vacio.txt").string()},
       "",
       kUso,
       "",
       "ormelan verificar: no es una constancia: " + (archivos / "vacio.txt").string() +
           " está vacío\n"},
      {"an empty standard input",
       {"verificar", "-"},
       "",
       kUso,
       "",
       "ormelan verificar: no es una constancia: la entrada está vacía\n"},
      {"a standard input of blank lines",
       {"verificar", "-"},
       " \r\n\n",
       kUso,
       "",
       "ormelan verificar: no es una constancia: la entrada no tiene más que espacios en "
       "blanco\n"},
      {"an empty token",
       {"verificar", ""},
       "",
       kUso,
       "",
       "ormelan verificar: no es una constancia: el token está vacío\n"},
      {"text that is no token",
       {"verificar", (archivos / "basura.txt").string()},
       "",
       kUso,
       "",
       "ormelan verificar: no es una constancia: el texto no es el token de una constancia\n"},
      {"a token with a character changed",
       {"verificar", cambiado},
       "",
       kUso,
       "",
       "ormelan verificar: no es una constancia: el token está dañado o incompleto: algún "
       "carácter se cambió o se perdió\n"},
      {"a token cut short",
       {"verificar", ayllu.token.substr(0, ayllu.token.size() - 8)},
       "",
       kUso,
       "",
       "ormelan verificar: no es una constancia: el token está dañado o incompleto: algún "
       "carácter se cambió o se perdió\n"},
      {"a damaged PNG",
       {"verificar", (archivos / "cortado.png").string()},
       "",
       kUso,
       "",
       "ormelan verificar: no es una constancia: la imagen PNG no se lee: está dañada o cortada\n"},
      {"a missing file",
       {"verificar", "nada.png"},
       "",
       kUso,
       "",
       "ormelan verificar: no es una constancia: no existe el archivo «nada.png»\n"},
      // Nothing it could check: a code of its own, apart from amber or red.
      {"nothing to check against",
       {"verificar", ayllu.token, "--carpeta", archivos.string()},
       "",
       kSinContra,
       "",
       "ormelan verificar: no tengo contra qué comprobar: " + (archivos / "libro.estado").string() +
           ": no está; da «--autoridad <llave del libro>» y «--testigo <archivo>», o «--carpeta» "
           "de un ayllu con su libro\n"},
      // What it cannot read is named as the folder's files are, once.
      {"an empty folder",
       {"verificar", ayllu.token, "--carpeta", ""},
       "",
       kUso,
       "",
       "ormelan verificar: «--carpeta» vacío no nombra ninguna carpeta\n"},
      {"an empty witness file",
       {"verificar", ayllu.token, "--autoridad", llave, "--testigo", ""},
       "",
       kUso,
       "",
       "ormelan verificar: «--testigo» vacío no nombra ningún archivo\n"},
      {"a witness file that is not there",
       {"verificar", ayllu.token, "--autoridad", llave, "--testigo",
        (archivos / "nada.pc").string()},
       "",
       kSinContra,
       "",
       "ormelan verificar: " + (archivos / "nada.pc").string() + ": no está\n"},
      {"a witness file that is a link to nowhere",
       {"verificar", ayllu.token, "--autoridad", llave, "--testigo",
        (archivos / "enlace.pc").string()},
       "",
       kSinContra,
       "",
       "ormelan verificar: " + (archivos / "enlace.pc").string() +
           ": en su lugar hay un enlace a un archivo que no está (" + kAusente + ")\n"},
      {"a certificate file that is a link to nowhere",
       {"verificar", (archivos / "enlace.png").string()},
       "",
       kUso,
       "",
       "ormelan verificar: no es una constancia: " + (archivos / "enlace.png").string() +
           ": en su lugar hay un enlace a un archivo que no está (" + kAusente + ")\n"},
      {"a witness file that is no list of heads",
       {"verificar", ayllu.token, "--autoridad", llave, "--testigo",
        (archivos / "basura.txt").string()},
       "",
       kSinContra,
       "",
       "ormelan verificar: " + (archivos / "basura.txt").string() +
           " no es una lista de cabezas de testigo\n"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    const auto c = correr(ayllu.dir, caso.argumentos, caso.entrada);
    EXPECT_EQ(c.codigo, caso.codigo) << c;
    EXPECT_TRUE(c.salida.starts_with(caso.salida)) << c.salida;
    if (caso.salida.empty()) {
      EXPECT_EQ(c.salida, "");
    }
    // Its line, followed by the usage alone when the arguments were not understood.
    EXPECT_TRUE(c.errores.starts_with(caso.errores)) << c;
    const std::string resto = c.errores.substr(std::min(caso.errores.size(), c.errores.size()));
    EXPECT_TRUE(resto.empty() || resto.starts_with("uso: ormelan verificar")) << c;
  }
  // The working folder, as an empty folder names it, names its book by the file's own name.
  const auto aqui = correr("", {"verificar", ayllu.token});
  EXPECT_EQ(aqui.codigo, kSinContra) << aqui;
  EXPECT_TRUE(aqui.errores.starts_with(
      "ormelan verificar: no tengo contra qué comprobar: libro.estado: no está; da "))
      << aqui;
  // The help gives each code its meaning.
  const auto ayuda = correr(ayllu.dir, {"verificar", "--help"});
  EXPECT_NE(ayuda.salida.find("Sale con 0 si es VERDE, 1 si es ÁMBAR o ROJO, 2 si no es una "
                              "constancia, 4 si no hay\ncontra qué comprobarla"),
            std::string::npos)
      << ayuda.salida;
  EXPECT_EQ(kSinContra, 4);
}

// A book whose witness file holds two heads of one size with different roots: the book went on
// by two roads, as it does when the next minutes are entered over a book put back from an older
// copy. The load is red with the fork named, and every certificate of the book, verified over
// the folder or over that witness file, is red as a fork's certificate is, with the fork named.
// A witness file whose head the folder's book does not hold is a fork too, over the folder.
TEST(Verificar, EveryCertificateOfABookThatForkedIsRed) {
  constexpr uint64_t kT = prueba::kAhora + 3600;  // 2025-12-15 13:00 UTC
  Carpeta carpeta;
  const fs::path dir = carpeta.ruta() / "ayllu";
  const ormelan_store::Almacen almacen(dir);
  prueba::preparar(dir, {prueba::kConstituir, prueba::kConvocar, prueba::kLibroAbrir});
  const std::vector<std::string> asentar = {"acta", "asentar", "--como", "ana"};
  for (uint64_t t : {kT, kT + 3600}) {
    if (t != kT) {
      ASSERT_EQ(correr(dir, prueba::kConvocar, "", t - 60).codigo, kBien);
    }
    using namespace ormelan_app::modelo;
    for (const char* alias : {"ana", "beto"}) ASSERT_TRUE(asistir(almacen, alias));
    ASSERT_TRUE(cerrar(almacen, 0));
    for (const char* alias : {"ana", "beto"}) ASSERT_TRUE(firmar(almacen, alias));
    const auto c = correr(dir, asentar, "", t);
    ASSERT_EQ(c.codigo, kBien) << c;
  }
  using namespace ormelan_app::modelo;
  const auto verde = cargar_de(dir, Vista::Libro, {});
  ASSERT_TRUE(verde.libro_verde()) << verde.libro_rojo();
  ASSERT_EQ(verde.actas().size(), 2u);
  std::vector<std::string> tokens;
  for (const FilaActa& fila : verde.actas()) tokens.push_back(fila.token.value_or(""));
  const auto libro = *almacen.libro();
  const auto cabezas = leer_testigo(almacen);
  ASSERT_TRUE(cabezas);
  ASSERT_EQ(cabezas->size(), 2u);
  // The first act's certificate under the first head too, of a size where no head forks.
  tokens.push_back(*marlit_mesa::qr::constancia_token(*libro.constancia(4, (*cabezas)[0])));
  // The same book up to its first act, and then other minutes at 15:00: a head of 6 entries
  // with another root.
  auto otro = libro;
  otro.log.entradas.resize(5);
  const auto par = marlit_kelmo::par_de_identidad(*almacen.semilla("ana"));
  ASSERT_TRUE(par);
  const auto acta = *almacen.acta(*almacen.actual());
  ASSERT_TRUE(ormelan_libro::asentar_acta(otro, *par, acta, almacen.constitucion()->constitucion,
                                          {}, kT + 7200));
  const marlit_core::tipos::Cabeza bifurcada = otro.anclar(kT + 7200);
  ASSERT_NE(bifurcada.raiz, (*cabezas)[1].raiz);
  const std::string llave = base::hex::encode(libro.par.public_key());
  const fs::path testigo = dir / "testigo.pc";

  const std::string rojo =
      "ROJO: " + std::string(verify::display(verify::MotivoRojo::Bifurcacion)) + "\n";
  struct Caso {
    const char* nombre;
    std::vector<marlit_core::tipos::Cabeza> cabezas;
    std::string aviso;
    std::string sobre_la_carpeta;  // the line that names the fork, over the folder
    // Over the witness file alone; empty where the certificate's own head is the one the
    // witness holds another root for, which the verdict tells by itself.
    std::string sobre_el_testigo;
  };
  const std::string entre =
      "bifurcación: el testigo tiene dos cabezas de este libro de 6 entradas con raíces "
      "distintas, ancladas el 2025-12-15 14:00 UTC y el 2025-12-15 15:00 UTC\n";
  const Caso casos[] = {
      {"two heads in the witness file",
       {(*cabezas)[0], (*cabezas)[1], bifurcada},
       "El libro del ayllu (libro.estado) se bifurcó: el testigo local (testigo.pc) guarda dos "
       "cabezas suyas de 6 entradas con raíces distintas, ancladas el 2025-12-15 14:00 UTC y el "
       "2025-12-15 15:00 UTC: el libro siguió por dos caminos, y sus constancias dan ROJO contra "
       "ese testigo. No se asienta ninguna acta más en él: no abras otro libro encima; este libro "
       "guarda todo lo que el testigo local vio de él, y la otra cabeza queda en testigo.pc como "
       "prueba de la bifurcación: ninguna copia lo arregla, y las constancias ya entregadas siguen "
       "dando ROJO contra ese testigo.",
       entre,
       entre},
      {"a head the book does not hold",
       {(*cabezas)[0], bifurcada},
       "El libro del ayllu (libro.estado) se bifurcó: el testigo local (testigo.pc) lo vio con 6 "
       "entradas el 2025-12-15 15:00 UTC, y las primeras 6 de este libro no son esas (la nº 5 es "
       "un acta del 2025-12-15 14:00 UTC): el libro siguió por dos caminos, y sus constancias dan "
       "ROJO contra ese testigo. No se asienta ninguna acta más en él: no abras otro libro "
       "encima; recupera ese archivo de una copia cuyas primeras 6 entradas sean las que el "
       "testigo local vio el 2025-12-15 15:00 UTC: este archivo también llega ahí, pero por el "
       "otro camino, y no sirve.",
       "bifurcación: el testigo vio este libro con 6 entradas el 2025-12-15 15:00 UTC, y las "
       "primeras 6 del libro de la carpeta no son esas\n",
       ""},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    prueba::escribir(testigo, marlit_core::tipos::serializar_cabezas(caso.cabezas));
    const auto modelo = cargar_de(dir, Vista::Libro, {});
    EXPECT_FALSE(modelo.libro_verde());
    ASSERT_TRUE(modelo.rotura());
    EXPECT_EQ(modelo.rotura()->quiebre, Quiebre::Bifurcado);
    EXPECT_EQ(modelo.rotura()->aviso.texto, caso.aviso);
    EXPECT_EQ(modelo.rotura()->detalle, verify::display(verify::MotivoRojo::Bifurcacion));
    for (const FilaActa& fila : modelo.actas()) EXPECT_EQ(fila.token, std::nullopt) << fila.numero;
    for (const std::string& token : tokens) {
      const auto constancia = *marlit_mesa::qr::desde_token(token);
      const std::string acto = "constancia del acta nº " + std::to_string(constancia.seq);
      SCOPED_TRACE(acto);
      for (const auto& mas : std::vector<std::vector<std::string>>{
               {},
               {"--carpeta", dir.string()},
               {"--autoridad", llave, "--testigo", testigo.string()}}) {
        std::vector<std::string> argumentos = {"verificar", token};
        argumentos.insert(argumentos.end(), mas.begin(), mas.end());
        const auto c = correr(dir, argumentos);
        const bool sobre_el_testigo = mas.size() == 4;
        const std::string linea = sobre_el_testigo ? caso.sobre_el_testigo : caso.sobre_la_carpeta;
        // A witness file that holds no fork of its own says nothing of the certificates under
        // the heads it holds alone.
        if (sobre_el_testigo && linea.empty() && constancia.cabeza == (*cabezas)[0]) {
          EXPECT_EQ(c.codigo, kBien) << c;
          continue;
        }
        EXPECT_EQ(c.codigo, kRechazo) << c;
        EXPECT_TRUE(c.salida.starts_with(acto)) << c.salida;
        EXPECT_TRUE(c.salida.ends_with(rojo + linea)) << c.salida;
      }
    }
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_comandos

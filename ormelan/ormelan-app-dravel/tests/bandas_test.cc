// The application's five screens drawn by the CPU renderer in parallel bands, many frames
// over, as the window draws them on a machine with many cores: each frame shows a screen at a
// scale of its own, so that the renderer's font cache makes scaled fonts for sizes it has not
// drawn yet and lets go of those no frame drew for a while (and makes them again when their
// size comes back), while the band threads draw text with the fonts it holds. Built with
// ThreadSanitizer (the README's "Working on the code" tells how) this is the renderer's test
// for what its threads share; in any build, every frame is drawn, and drawn as one thread
// alone draws it.
#include <dravel_compositor/layout_builder.h>
#include <dravel_compositor/render/medicion.h>
#include <dravel_compositor/render/montaje.h>
#include <dravel_compositor/render/rango.h>
#include <dravel_scene_cairo/renderer.h>
#include <gtest/gtest.h>
#include <ormelan_app/vista.h>
#include <ormelan_modelo/acciones.h>

#include <vector>

#include "../../ormelan-modelo/tests/ayllu.h"
#include "arbol.h"
#include "disposicion.h"

namespace ormelan_app {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace cm = dravel_compositor;
using ormelan_core::Sentido;

constexpr uint32_t kAncho = 1040;
constexpr uint32_t kAlto = 680;

// The screen of `m` mounted, laid out and painted into a scene, as a frame paints it.
dravel_scene::Scene pintada(const Modelo& m, dravel_text::Typesetter& tipografo) {
  const prueba::Dispuesta d(m, tipografo, kAncho, kAlto);
  EXPECT_TRUE(d.cajas);
  dravel_scene::Scene escena;
  if (!d.cajas) return escena;
  cm::Affine identidad = cm::Affine::identity();
  cm::render::rango::paint_range(escena, d.montado, *d.cajas, tipografo, std::nullopt, std::nullopt,
                                 0, d.montado.nodes.size(), identidad);
  return escena;
}

TEST(Bandas, TheScreensDrawnInParallelBandsWhileTheFontCacheMakesAndLetsGoOfFonts) {
  // A folder that fills every screen: presence, an open and a secret vote, minutes signed and
  // entered into the book.
  prueba::Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0, 1});
  ayllu.vota(0, Sentido::AFavor);
  ayllu.vota(1, Sentido::EnContra);
  ayllu.deposita(0, Sentido::AFavor, true);
  ayllu.deposita(1, Sentido::EnContra, true);
  ayllu.cierra({0, 1});
  ASSERT_TRUE(modelo::asentar(ayllu.almacen, "ana"));
  dravel_text::Typesetter tipografo(dravel_shape::SystemFonts::Skip);
  std::vector<dravel_scene::Scene> pantallas;
  for (size_t v = 0; v < modelo::kPantallas; ++v)
    pantallas.push_back(
        pintada(modelo::cargar_de(ayllu.path(), static_cast<Vista>(v), "ana"), tipografo));

  // A font no frame drew for 120 frames is let go: 150 scales in turn, over 320 frames, make
  // fonts that were let go come back.
  constexpr int kCuadros = 320;
  constexpr int kEscalas = 150;
  dravel_scene_cairo::Renderer bandas(dravel_scene_cairo::RendererOptions{8});
  std::vector<uint8_t> pixeles(size_t{kAncho} * kAlto * 4);
  for (int cuadro = 0; cuadro < kCuadros; ++cuadro) {
    SCOPED_TRACE(cuadro);
    dravel_scene::Scene escena;
    const double escala = 0.7 + 0.004 * (cuadro % kEscalas);
    escena.append(pantallas[static_cast<size_t>(cuadro) % pantallas.size()],
                  dravel_scene::Affine::scale(escala));
    const dravel_scene_cairo::RenderParams params{{}, kAncho, kAlto};
    ASSERT_TRUE(bandas.render(escena, params, {pixeles, size_t{kAncho} * 4}));
    // Now and then, the frame against the same frame drawn by one thread alone.
    if (cuadro % 64 == 0) {
      dravel_scene_cairo::Renderer solo(dravel_scene_cairo::RendererOptions{1});
      const auto uno = solo.render(escena, params);
      ASSERT_TRUE(uno);
      EXPECT_TRUE(*uno == pixeles);
    }
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app

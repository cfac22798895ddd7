#include "shell/sdl.h"

#include <SDL.h>
#include <base/texto.h>
#include <fmt/format.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "eventloop/aviso.h"
#include "eventloop/timing.h"
#include "fatal.h"
#include "x11.h"

namespace dravel_ui::sdl {

namespace {

using dravel_entrada::NamedKey;

std::atomic<bool> CREADO{false};

// How often a window is asked to be mapped again while it is not, and for how long.
constexpr std::chrono::milliseconds kOtroMapa(500);
constexpr std::chrono::milliseconds kEsperaDelMapa(20'000);
// How long a new window waits for the window manager to tell the frame it will put around it.
constexpr std::chrono::milliseconds kEsperaDelMarco(2'000);
// The longest the loop sleeps before it reads the X connection again. SDL sleeps in poll() on
// the connection's socket once Xlib has nothing queued; but the connection is not SDL's alone:
// the Vulkan driver presents over it from a thread of its own, and what that thread reads off
// the socket (a close, a key) stays queued inside xcb, where poll() never sees it. The sleep
// would last until the server sends something more: the user's close would do nothing.
constexpr int kDormirMaximo = 100;  // ms

bool en_hilo_principal() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

// What SDL met, as an error of the kind `tipo`, with SDL's own text.
ErrorShell error_sdl(ErrorShell::Tipo tipo) {
  const char* texto = SDL_GetError();
  return {tipo, texto != nullptr && *texto != '\0' ? texto : "error desconocido de SDL"};
}

SDL_SystemCursor cursor_del_sistema(uint8_t kind) {
  static constexpr std::array<SDL_SystemCursor, kCursorKinds> kTabla{
      SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_IBEAM,
      SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_SIZEALL,   SDL_SYSTEM_CURSOR_HAND,
      SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_NO,        SDL_SYSTEM_CURSOR_ARROW,
      SDL_SYSTEM_CURSOR_NO,        SDL_SYSTEM_CURSOR_WAIT,      SDL_SYSTEM_CURSOR_WAITARROW,
      SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_SIZEWE,    SDL_SYSTEM_CURSOR_SIZENS,
      SDL_SYSTEM_CURSOR_SIZEWE,    SDL_SYSTEM_CURSOR_SIZENS,    SDL_SYSTEM_CURSOR_SIZENESW,
      SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_CROSSHAIR};
  return kTabla[kind];
}

std::optional<NamedKey> tecla_con_nombre(SDL_Keycode code) {
  switch (code) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return NamedKey::Enter;
    case SDLK_ESCAPE:
      return NamedKey::Escape;
    case SDLK_BACKSPACE:
      return NamedKey::Backspace;
    case SDLK_TAB:
      return NamedKey::Tab;
    case SDLK_SPACE:
      return NamedKey::Space;
    case SDLK_DELETE:
      return NamedKey::Delete;
    case SDLK_INSERT:
      return NamedKey::Insert;
    case SDLK_HOME:
      return NamedKey::Home;
    case SDLK_END:
      return NamedKey::End;
    case SDLK_PAGEUP:
      return NamedKey::PageUp;
    case SDLK_PAGEDOWN:
      return NamedKey::PageDown;
    case SDLK_UP:
      return NamedKey::Up;
    case SDLK_DOWN:
      return NamedKey::Down;
    case SDLK_LEFT:
      return NamedKey::Left;
    case SDLK_RIGHT:
      return NamedKey::Right;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return NamedKey::Shift;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return NamedKey::Control;
    case SDLK_LALT:
    case SDLK_RALT:
      return NamedKey::Alt;
    case SDLK_LGUI:
    case SDLK_RGUI:
      return NamedKey::Meta;
    case SDLK_CAPSLOCK:
      return NamedKey::CapsLock;
    default:
      break;
  }
  if (code >= SDLK_F1 && code <= SDLK_F12)
    return static_cast<NamedKey>(static_cast<uint8_t>(NamedKey::F1) + (code - SDLK_F1));
  return std::nullopt;
}

ShellKey tecla_de_sdl(SDL_Keycode code, const std::optional<std::string>& texto) {
  if (std::optional<NamedKey> named = tecla_con_nombre(code)) return dravel_entrada::Named{*named};
  if (texto) return dravel_entrada::Character{*texto};
  const bool imprimible = (code & SDLK_SCANCODE_MASK) == 0 && code >= 0x20 && code != 0x7F &&
                          code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
  if (!imprimible) return dravel_entrada::Named{NamedKey::Other};
  std::string caracter;
  base::texto::anadir(caracter, static_cast<char32_t>(code));
  return dravel_entrada::Character{std::move(caracter)};
}

dravel_entrada::Modifiers modificadores(SDL_Keymod mod) {
  return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0,
          (mod & KMOD_GUI) != 0};
}

class VentanaSdl final : public Window {
 public:
  VentanaSdl(SDL_Window* window, double escala, std::map<WindowId, bool>& redraws,
             std::map<unsigned long, WindowId>& ventanas_x)
      : window_(window), escala_(escala), redraws_(redraws), ventanas_x_(ventanas_x) {
    x11_ = manejadores_x11(window_).second;
    if (x11_ != 0) {
      ventanas_x_[x11_] = id();
      tolerar_perdida(x11_);
    }
  }
  ~VentanaSdl() override {
    redraws_.erase(id());
    if (x11_ != 0) ventanas_x_.erase(x11_);
    SDL_DestroyWindow(window_);
  }

  WindowId id() const override { return SDL_GetWindowID(window_); }
  void set_visible(bool visible) override {
    if (!visible) {
      SDL_HideWindow(window_);
      return;
    }
    // SDL maps the window and waits for its map with no end: a window manager coming up may
    // drop the request, and the window would never come. The window is mapped here, asking
    // again while it is not; SDL then finds it mapped. One that is still not mapped goes on
    // hidden, shown when the window manager maps it, which SDL tells as it tells any map.
    if (x11_ != 0 && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) &&
        !mapear(manejadores_x11(window_).first, x11_, kOtroMapa, kEsperaDelMapa)) {
      eventloop::aviso_error(fmt::format(
          "dravel-ui · el gestor de ventanas no muestra la ventana tras {} s de pedírselo; sigo, "
          "y la ventana aparece cuando la muestre",
          kEsperaDelMapa.count() / 1000));
      return;
    }
    SDL_ShowWindow(window_);
  }
  bool is_visible() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }
  void request_redraw() override { redraws_[id()] = true; }
  void set_minimized(bool minimized) override {
    if (minimized)
      SDL_MinimizeWindow(window_);
    else
      SDL_RestoreWindow(window_);
  }
  void set_fullscreen(bool fullscreen) override {
    SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  void focus() override {
    const uint32_t flags = SDL_GetWindowFlags(window_);
    if ((flags & SDL_WINDOW_SHOWN) && !(flags & SDL_WINDOW_MINIMIZED) &&
        !(flags & SDL_WINDOW_INPUT_FOCUS))
      SDL_RaiseWindow(window_);
  }
  PhysicalSize inner_size() const override {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {static_cast<uint32_t>(std::max(w, 0)), static_cast<uint32_t>(std::max(h, 0))};
  }
  double scale_factor() const override { return escala_; }
  void set_cursor(uint8_t kind) override {
    if (kind >= kCursorKinds) return;
    SDL_Cursor*& cursor = cursores()[kind];
    if (cursor == nullptr) cursor = SDL_CreateSystemCursor(cursor_del_sistema(kind));
    if (cursor != nullptr) SDL_SetCursor(cursor);
  }
  void set_title(const std::string& title) override { SDL_SetWindowTitle(window_, title.c_str()); }
  bool is_fullscreen() const override {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  }
  X11Handles x11_handles() const override {
    auto [display, window] = manejadores_x11(window_);
    return {display, window};
  }
  bool exists() const override {
    if (x11_ == 0) return true;  // no X window to ask about
    return ventana_existe(manejadores_x11(window_).first, x11_);
  }

 private:
  static std::array<SDL_Cursor*, kCursorKinds>& cursores() {
    static std::array<SDL_Cursor*, kCursorKinds> cursores{};
    return cursores;
  }
  SDL_Window* window_;
  double escala_;
  std::map<WindowId, bool>& redraws_;
  std::map<unsigned long, WindowId>& ventanas_x_;
  unsigned long x11_ = 0;  // the X window, 0 when there is none
};

// A window larger than the screen's work area, with the window manager's frame around it,
// is made to fit it: on a small screen its foot (a status bar) would be cut off. One that
// fits stays as SDL placed it.
void al_area(SDL_Window* window) {
  SDL_Rect pantalla{};
  if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &pantalla) != 0) return;
  Rectangulo area{pantalla.x, pantalla.y, pantalla.w, pantalla.h};
  const auto [display, x11] = manejadores_x11(window);
  const Sitio sitio = sitio_de(display, x11, kEsperaDelMarco);
  if (sitio.area) {
    SDL_Rect trabajo{sitio.area->x, sitio.area->y, sitio.area->w, sitio.area->h}, dentro{};
    if (SDL_IntersectRect(&pantalla, &trabajo, &dentro))
      area = {dentro.x, dentro.y, dentro.w, dentro.h};
  }
  const Marco marco = sitio.marco.value_or(Marco{});
  // SDL places a window by its inside, less the frame it knows of (none before the window
  // is shown): the window manager then puts the frame's corner there.
  int arriba = 0, izquierda = 0;
  if (SDL_GetWindowBordersSize(window, &arriba, &izquierda, nullptr, nullptr) != 0)
    arriba = izquierda = 0;
  Rectangulo ahora;
  SDL_GetWindowPosition(window, &ahora.x, &ahora.y);
  SDL_GetWindowSize(window, &ahora.w, &ahora.h);
  ahora.x -= izquierda;
  ahora.y -= arriba;
  const Rectangulo nueva = en_el_area(ahora, area, marco);
  if (nueva == ahora) return;
  if (nueva.w != ahora.w || nueva.h != ahora.h) SDL_SetWindowSize(window, nueva.w, nueva.h);
  SDL_SetWindowPosition(window, nueva.x + izquierda, nueva.y + arriba);
}

class DespertadorSdl final : public Despertador {
 public:
  explicit DespertadorSdl(uint32_t tipo) : tipo_(tipo) {}
  void despertar() override {
    SDL_Event evento{};
    evento.type = tipo_;
    SDL_PushEvent(&evento);  // the result is not examined
  }

 private:
  uint32_t tipo_;
};

class LoopSdl final : public EventLoop, public ActiveLoop {
 public:
  LoopSdl(uint32_t tipo_despertar, double escala)
      : tipo_despertar_(tipo_despertar),
        escala_(escala),
        canal_(Canal::crear()),
        despertador_(std::make_shared<DespertadorSdl>(tipo_despertar)) {}
  ~LoopSdl() override {
    canal_.second.cerrar();
    SDL_Quit();
  }

  EventLoopProxy proxy() override { return EventLoopProxy(canal_.first, despertador_); }

  std::expected<std::shared_ptr<Window>, ErrorShell> create_window(
      const WindowAttributes& attributes) override {
    const int w = static_cast<int>(std::lround(attributes.inner_size.width * escala_));
    const int h = static_cast<int>(std::lround(attributes.inner_size.height * escala_));
    // Made hidden, so that it opens in the room the screen has for it.
    SDL_Window* window =
        SDL_CreateWindow(attributes.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (window == nullptr) return std::unexpected(error_sdl(ErrorShell::Tipo::Ventana));
    auto ventana = std::make_shared<VentanaSdl>(window, escala_, redraws_, ventanas_x_);
    al_area(window);
    if (attributes.visible) SDL_ShowWindow(window);
    return ventana;
  }
  void exit() override { salir_ = true; }
  void set_control_flow(ControlFlow flow) override { flow_ = flow; }

  std::expected<void, ErrorShell> run(Handler& handler) override {
    handler.resumed(*this);
    while (!salir_) {
      SDL_Event evento;
      bool hay = esperar(evento);
      while (hay && !salir_) {
        entregar(handler, evento);
        hay = SDL_PollEvent(&evento) == 1;
      }
      soltar_tecla(handler);
      if (salir_) break;
      // Redraws requested while the events were handled, once per window.
      std::vector<WindowId> pendientes;
      for (auto& [id, pedido] : redraws_)
        if (std::exchange(pedido, false)) pendientes.push_back(id);
      for (WindowId id : pendientes) {
        if (salir_) break;
        handler.window_event(*this, id, window_event::RedrawRequested{});
      }
      if (salir_) break;
      handler.about_to_wait(*this);
    }
    canal_.second.cerrar();
    // The windows leave the screen now: the process may take a while yet to end.
    for (const auto& [x11, id] : ventanas_x_)
      if (SDL_Window* window = SDL_GetWindowFromID(id)) retirar(manejadores_x11(window).first, x11);
    eventloop::timing_hito("loop:ventanas-retiradas");
    return {};
  }

 private:
  bool redraw_pendiente() const {
    for (const auto& [id, pedido] : redraws_)
      if (pedido) return true;
    return false;
  }

  // Waits as the handler asked, or not at all while a redraw is pending; never more than
  // `kDormirMaximo` at a time before it reads the connection again.
  bool esperar(SDL_Event& evento) {
    if (redraw_pendiente() || flow_.kind == ControlFlow::Kind::Poll)
      return SDL_PollEvent(&evento) == 1;
    for (;;) {
      int ms = kDormirMaximo;
      if (flow_.kind == ControlFlow::Kind::WaitUntil) {
        const auto falta = flow_.deadline - std::chrono::steady_clock::now();
        const int64_t hasta = std::chrono::ceil<std::chrono::milliseconds>(falta).count();
        if (hasta <= 0) return SDL_PollEvent(&evento) == 1;
        ms = static_cast<int>(std::min<int64_t>(hasta, ms));
      }
      if (SDL_WaitEventTimeout(&evento, ms) == 1) return true;
    }
  }

  // A key press waits for the text SDL sends right after it. The name it goes out with is
  // the one its release will carry.
  void soltar_tecla(Handler& handler) {
    if (!tecla_) return;
    auto [ventana, tecla] = std::move(*tecla_);
    tecla_.reset();
    pulsadas_[tecla_scancode_] = {ventana, tecla.key};
    if (tecla.nativa) scancode_x_[tecla.nativa->keycode] = tecla_scancode_;
    handler.window_event(*this, ventana, std::move(tecla));
  }

  // The modifiers a key goes out with, told before it when they changed: the X event's own
  // when the key came with one, else SDL's with the key. Never SDL's state of now: SDL may
  // already have read the keys that came after it (a Ctrl released while the program was
  // busy); nor SDL's state kept from the keys before: SDL drops a release it takes for half of
  // an autorepeat, and a Shift whose release it dropped would stay down in it for every key
  // after.
  void modificadores_al_dia(Handler& handler, WindowId ventana, dravel_entrada::Modifiers ahora) {
    if (ahora == modificadores_) return;
    modificadores_ = ahora;
    handler.window_event(*this, ventana, window_event::ModifiersChanged{ahora});
  }

  void entregar(Handler& handler, const SDL_Event& e) {
    if (e.type == tipo_despertar_) {
      soltar_tecla(handler);
      if (std::optional<UserEvent> evento = canal_.second.tomar())
        handler.user_event(*this, std::move(*evento));
      return;
    }
    if (e.type == SDL_TEXTINPUT && tecla_ && !tecla_->second.text) {
      tecla_->second.text = std::string(e.text.text);
      tecla_->second.key = tecla_de_sdl(tecla_code_, tecla_->second.text);
      soltar_tecla(handler);
      return;
    }
    soltar_tecla(handler);
    switch (e.type) {
      case SDL_SYSWMEVENT:
        entregar_del_sistema(handler, e);
        break;
      case SDL_WINDOWEVENT:
        entregar_de_ventana(handler, e);
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        handler.window_event(*this, e.motion.windowID,
                             window_event::CursorMoved{static_cast<double>(e.motion.x),
                                                       static_cast<double>(e.motion.y)});
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        entregar_boton(handler, e);
        break;
      case SDL_MOUSEWHEEL:
        entregar_rueda(handler, e);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        entregar_tecla(handler, e);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP:
        entregar_toque(handler, e);
        break;
      case SDL_DROPFILE:
        if (e.drop.file != nullptr) {
          std::string ruta(e.drop.file);
          SDL_free(e.drop.file);
          handler.window_event(*this, e.drop.windowID, window_event::DroppedFile{std::move(ruta)});
        }
        break;
      default:
        break;
    }
  }

  void entregar_del_sistema(Handler& handler, const SDL_Event& e) {
    if (std::optional<TeclaX> nativa = tecla_nativa(e)) {
      entregar_tecla_x(handler, std::move(*nativa));
      return;
    }
    // A window destroyed from outside is closed as if its close were asked for.
    if (const std::optional<unsigned long> x = ventana_destruida(e)) {
      if (const auto it = ventanas_x_.find(*x); it != ventanas_x_.end()) {
        const WindowId id = it->second;
        ventanas_x_.erase(it);
        handler.window_event(*this, id, window_event::CloseRequested{});
      }
    }
  }

  void entregar_de_ventana(Handler& handler, const SDL_Event& e) {
    const WindowId id = e.window.windowID;
    switch (e.window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        eventloop::timing_hito("cierre:pedido");
        handler.window_event(*this, id, window_event::CloseRequested{});
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        handler.window_event(*this, id,
                             window_event::Resized{{static_cast<uint32_t>(e.window.data1),
                                                    static_cast<uint32_t>(e.window.data2)}});
        break;
      case SDL_WINDOWEVENT_EXPOSED:
        redraws_[id] = true;
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
      case SDL_WINDOWEVENT_FOCUS_LOST:
        // What was released while another window had the keyboard never came here.
        abajo_x_.clear();
        abajo_.clear();
        handler.window_event(*this, id,
                             window_event::Focused{e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED});
        break;
      case SDL_WINDOWEVENT_LEAVE:
        handler.window_event(*this, id, window_event::CursorLeft{});
        break;
      default:
        break;
    }
  }

  void entregar_boton(Handler& handler, const SDL_Event& e) {
    if (e.button.which == SDL_TOUCH_MOUSEID) return;
    using window_event::Button;
    const Button button = e.button.button == SDL_BUTTON_LEFT     ? Button::Left
                          : e.button.button == SDL_BUTTON_RIGHT  ? Button::Right
                          : e.button.button == SDL_BUTTON_MIDDLE ? Button::Middle
                                                                 : Button::Other;
    handler.window_event(*this, e.button.windowID,
                         window_event::MouseInput{button, e.type == SDL_MOUSEBUTTONDOWN});
  }

  void entregar_rueda(Handler& handler, const SDL_Event& e) {
    if (e.wheel.which == SDL_TOUCH_MOUSEID) return;
    const float giro = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    // SDL counts right and away from the user as positive; the content moves the other
    // way horizontally and the same way vertically.
    handler.window_event(*this, e.wheel.windowID,
                         window_event::MouseWheel{window_event::LineDelta{
                             -e.wheel.preciseX * giro, e.wheel.preciseY * giro}});
  }

  // The X key event comes just before SDL's own, which takes it along; SDL sends its own only
  // for some. It drops a release it takes for half of an autorepeat: one whose key is pressed
  // again anywhere in what it has read from the server within two milliseconds, as every key
  // of a burst typed at once is (a remote desktop, a macro, an on-screen keyboard), and then
  // keeps the key down, and a modifier held, for every key after. The X server tells
  // autorepeat apart itself (SDL asks it to: a held key sends presses only), so every X
  // release is a release: it goes out here, named as its press was, and SDL's own, if it
  // sends one, is not sent again.
  void entregar_tecla_x(Handler& handler, TeclaX x) {
    // SDL's own event of the X event before, if it sent one, came before this one.
    soltada_x_.reset();
    const uint16_t keycode = x.tecla.keycode;
    // The modifiers once the key is taken: those held before it, by the event's own state,
    // with the key's own added by its press and taken off by its release, unless another
    // key that sets them is still held.
    uint32_t mascara = x.tecla.estado & ~x.propia;
    if (x.pulsada) {
      mascara |= x.propia;
      repite_x_ = abajo_x_.contains(keycode);
      abajo_x_[keycode] = x.propia;
    } else {
      abajo_x_.erase(keycode);
      for (const auto& [otra, bits] : abajo_x_) mascara |= bits & x.propia;
    }
    x.tecla.modificadores = modificadores_x(x, mascara);
    if (x.pulsada) {
      tecla_nativa_ = std::move(x.tecla);
      return;
    }
    tecla_nativa_.reset();
    const auto scancode = scancode_x_.find(keycode);
    const auto pulsada =
        scancode != scancode_x_.end() ? pulsadas_.find(scancode->second) : pulsadas_.end();
    if (pulsada == pulsadas_.end()) {
      // A key whose press went out some other way (held when the window took the keyboard):
      // its release is SDL's, which knows of it.
      soltada_x_ = std::move(x.tecla);
      return;
    }
    auto [ventana, nombre] = std::move(pulsada->second);
    pulsadas_.erase(pulsada);
    soltadas_.insert(scancode->second);
    abajo_.erase(scancode->second);
    modificadores_al_dia(handler, ventana, x.tecla.modificadores);
    handler.window_event(
        *this, ventana,
        window_event::KeyboardInput{std::move(nombre), std::nullopt,
                                    dravel_entrada::KeyState::Released, false, std::move(x.tecla)});
  }

  void entregar_tecla(Handler& handler, const SDL_Event& e) {
    const WindowId id = e.key.windowID;
    const bool pulsada = e.type == SDL_KEYDOWN;
    const SDL_Scancode scancode = e.key.keysym.scancode;
    if (!pulsada && soltadas_.erase(scancode) > 0) return;  // gone out with its X event
    if (pulsada) soltadas_.erase(scancode);
    std::optional<window_event::TeclaNativa> nativa =
        std::exchange(pulsada ? tecla_nativa_ : soltada_x_, std::nullopt);
    (pulsada ? soltada_x_ : tecla_nativa_).reset();
    modificadores_al_dia(
        handler, id,
        nativa ? nativa->modificadores : modificadores(static_cast<SDL_Keymod>(e.key.keysym.mod)));
    // Only a key held down repeats: a press is a repeat when its key was down already, by
    // the X server's word when it came with the key, else by the presses and releases seen
    // here; SDL's own guess is not taken.
    bool repite = pulsada && abajo_.contains(scancode);
    if (pulsada)
      abajo_.insert(scancode);
    else
      abajo_.erase(scancode);
    if (pulsada && nativa) repite = repite_x_;
    window_event::KeyboardInput tecla{
        tecla_de_sdl(e.key.keysym.sym, std::nullopt), std::nullopt,
        pulsada ? dravel_entrada::KeyState::Pressed : dravel_entrada::KeyState::Released, repite,
        std::move(nativa)};
    if (e.type == SDL_KEYUP) {
      // A release is named as its press was, whatever the press typed: Shift+A typed "A"
      // while the released key's code is "a", a keypad digit typed its digit.
      if (const auto it = pulsadas_.find(scancode); it != pulsadas_.end()) {
        tecla.key = std::move(it->second.second);
        pulsadas_.erase(it);
      }
      handler.window_event(*this, id, std::move(tecla));
    } else {
      tecla_code_ = e.key.keysym.sym;
      tecla_scancode_ = scancode;
      tecla_ = std::pair{id, std::move(tecla)};
    }
  }

  void entregar_toque(Handler& handler, const SDL_Event& e) {
    using window_event::TouchPhase;
    const TouchPhase phase = e.type == SDL_FINGERDOWN     ? TouchPhase::Started
                             : e.type == SDL_FINGERMOTION ? TouchPhase::Moved
                                                          : TouchPhase::Ended;
    SDL_Window* window = SDL_GetWindowFromID(e.tfinger.windowID);
    int w = 0, h = 0;
    if (window != nullptr) SDL_GetWindowSize(window, &w, &h);
    handler.window_event(*this, e.tfinger.windowID,
                         window_event::Touch{static_cast<uint64_t>(e.tfinger.fingerId), phase,
                                             e.tfinger.x * w, e.tfinger.y * h});
  }

  uint32_t tipo_despertar_;
  double escala_;
  std::pair<EmisorEventos, ReceptorEventos> canal_;
  std::shared_ptr<DespertadorSdl> despertador_;
  std::map<WindowId, bool> redraws_;
  // The X window of each open window.
  std::map<unsigned long, WindowId> ventanas_x_;
  ControlFlow flow_;
  bool salir_ = false;
  std::optional<std::pair<WindowId, window_event::KeyboardInput>> tecla_;
  // The X event of the next press, and of the next release when that release is SDL's.
  std::optional<window_event::TeclaNativa> tecla_nativa_;
  std::optional<window_event::TeclaNativa> soltada_x_;
  SDL_Keycode tecla_code_ = 0;
  SDL_Scancode tecla_scancode_ = SDL_SCANCODE_UNKNOWN;
  // The window and the name of each key whose press went out and whose release did not, by
  // its physical key; and SDL's physical key of each X keycode pressed.
  std::map<SDL_Scancode, std::pair<WindowId, ShellKey>> pulsadas_;
  std::map<uint16_t, SDL_Scancode> scancode_x_;
  // The keys whose release went out with its X event: SDL's own release of them is not sent.
  std::set<SDL_Scancode> soltadas_;
  // The keys down, by SDL's physical key and by the X server's keycode (with the modifier
  // bits each sets), and whether the last X press was of a key already down.
  std::set<SDL_Scancode> abajo_;
  std::map<uint16_t, uint32_t> abajo_x_;
  bool repite_x_ = false;
  dravel_entrada::Modifiers modificadores_;
};

class PortapapelesSdl final : public Portapapeles {
 public:
  std::optional<std::string> leer() override {
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* texto = SDL_GetClipboardText();
    if (texto == nullptr) return std::nullopt;
    std::string copia(texto);
    SDL_free(texto);
    return copia;
  }
  void escribir(const std::string& texto) override { SDL_SetClipboardText(texto.c_str()); }
};

}  // namespace

double escala_de_xft_dpi(std::optional<std::string_view> valor) {
  if (!valor) return 1.0;
  const std::string_view texto = base::texto::recortar(*valor);
  double dpi = 0.0;
  auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), dpi);
  if (error != std::errc() || fin != texto.data() + texto.size() || !std::isfinite(dpi) ||
      dpi <= 0.0)
    return 1.0;
  return dpi / 96.0;
}

Rectangulo en_el_area(const Rectangulo& ventana, const Rectangulo& area, const Marco& marco) {
  const int ancho_marco = marco.izquierda + marco.derecha;
  const int alto_marco = marco.arriba + marco.abajo;
  if (ventana.x >= area.x && ventana.y >= area.y &&
      ventana.x + ventana.w + ancho_marco <= area.x + area.w &&
      ventana.y + ventana.h + alto_marco <= area.y + area.h)
    return ventana;
  Rectangulo out;
  out.w = std::clamp(ventana.w, 1, std::max(area.w - ancho_marco, 1));
  out.h = std::clamp(ventana.h, 1, std::max(area.h - alto_marco, 1));
  out.x = area.x + std::max((area.w - out.w - ancho_marco) / 2, 0);
  out.y = area.y + std::max((area.h - out.h - alto_marco) / 2, 0);
  return out;
}

std::expected<std::unique_ptr<EventLoop>, ErrorShell> crear_event_loop() {
  if (!en_hilo_principal()) fatal("el event loop se crea en el hilo principal");
  if (CREADO.exchange(true)) return std::unexpected(ErrorShell{ErrorShell::Tipo::LoopRepetido, {}});
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    ErrorShell error = error_sdl(ErrorShell::Tipo::Inicio);
    SDL_Quit();
    return std::unexpected(std::move(error));
  }
  const uint32_t tipo = SDL_RegisterEvents(1);
  if (tipo == static_cast<uint32_t>(-1)) {
    ErrorShell error = error_sdl(ErrorShell::Tipo::Inicio);
    SDL_Quit();
    return std::unexpected(std::move(error));
  }
  SDL_StartTextInput();
  // Of the window system's own events only a window's destruction is let into the queue.
  SDL_SetEventFilter(
      [](void*, SDL_Event* e) {
        return e->type != SDL_SYSWMEVENT || ventana_destruida(*e) || es_tecla_x(*e) ? 1 : 0;
      },
      nullptr);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return std::make_unique<LoopSdl>(tipo, escala_de_xft_dpi(xft_dpi()));
}

std::shared_ptr<Portapapeles> portapapeles() { return std::make_shared<PortapapelesSdl>(); }

}  // namespace dravel_ui::sdl

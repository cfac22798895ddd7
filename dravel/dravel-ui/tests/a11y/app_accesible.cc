// The sample application of the accessibility process tests: a heading and a button that can
// take the focus, and a status line that counts the button's presses, on the system's shell and
// services. A job's message and every press reach `update`, which prints them.
#include <dravel_ui/run.h>

#include <cstdio>
#include <string>

namespace {

using dravel_compositor::kRoleButton;
using dravel_compositor::kRoleHeading;
using dravel_compositor::kRoleStatus;

struct AppAccesible {
  struct Model {
    int votos = 0;
  };
  struct Msg {
    std::string texto;
  };
  using V = dravel_ui::View<Msg>;

  static Model init(const dravel_ui::Handle<Msg>& handle) {
    handle.spawn([] { return Msg{"listo"}; });
    return {};
  }
  static Model update(Model model, Msg message, const dravel_ui::Handle<Msg>&) {
    if (message.texto == "votar") ++model.votos;
    std::printf("update: %s\n", message.texto.c_str());
    std::fflush(stdout);
    return model;
  }
  static V view(const Model& model) {
    V boton = V().text("Votar", 16, {}).role(kRoleButton).on_click(Msg{"votar"});
    boton.focus_key = 7;
    std::vector<V> children;
    V titulo = V().text("Asamblea", 20, {}).role(kRoleHeading);
    titulo.focus_key = 6;
    children.push_back(std::move(titulo));
    children.push_back(std::move(boton));
    children.push_back(V().text("votos: " + std::to_string(model.votos), 14, {}).role(kRoleStatus));
    return V().children(std::move(children));
  }
  static std::optional<Msg> on_key(const Model&, const dravel_ui::KeyEvent&) {
    return std::nullopt;
  }
  static std::string_view title() { return "muestra accesible"; }
  static std::optional<std::vector<uint8_t>> dormir(const Model&) { return std::nullopt; }
  static std::optional<Model> despertar(std::span<const uint8_t>, const dravel_ui::Handle<Msg>&) {
    return std::nullopt;
  }
};

}  // namespace

int main() {
  dravel_ui::run<AppAccesible>();
  return 0;
}

// What the screens keep from one frame to the next so as not to redo work whose result does
// not change while they show the same thing: the QR symbol of the certificate token drawn
// last, and the kinds of act of the book listed last with its largest entry number. A cache,
// not state: the copies of a model share it, a new load starts it empty, and it has no
// equality: a model's comparison leaves it out.
//
// Thread-safety: any thread may use it; its calls are serialised.
#pragma once

#include <ormelan_libro/verificacion.h>
#include <qr/qr.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ormelan_app::modelo {

class Guardado {
 public:
  // The QR symbol of a token; none when no symbol holds it.
  using Codigo = std::optional<qr::QrMatriz>;
  // The kinds of act of a book, in the order in which they first appear, and its largest
  // entry number.
  struct Tipos {
    std::vector<std::string> tipos;
    uint64_t mayor = 0;
  };

  Guardado();

  // The QR symbol of `token`: the one of the last call when the token is the same, else
  // encoded now.
  std::shared_ptr<const Codigo> codigo(const std::string& token) const;
  // The kinds and the largest number of `actas`: those of the last call when the list is as
  // long and begins and ends with the same entries, else taken now. A book changes only by
  // appending acts, so that such a list holds the same acts.
  std::shared_ptr<const Tipos> tipos(std::span<const ormelan_libro::ActaDelLibro> actas) const;

 private:
  struct Estado;
  std::shared_ptr<Estado> estado_;
};

}  // namespace ormelan_app::modelo

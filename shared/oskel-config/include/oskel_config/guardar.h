// Sparse saving. A layer file receives only what differs from the layers beneath it; on the
// user layer, members whose key names a secret go to the credentials file instead, which is
// deleted when no secret is left. Every file is written whole, owner-only, through its
// temporary file ("json.tmp") and a rename. `OskelConfig::save` and `OskelConfig::save_to`
// (config.h) do the saving; concurrent saves, from any thread or process, take turns under
// the settings folder's lock, and a temporary file is never written through a link.
//
// A save never destroys settings it did not understand: when a settings file that the save
// would replace or delete does not parse, or when a value in any layer does not decode (so
// that loading gives the record default), the save is refused with `ConfigError::Kind::Json`
// "<file> no se entiende (<cause>); no se guarda para no perder lo que contiene", naming the
// file, and nothing is written.
#pragma once

#include <string_view>

#include "oskel_config/json.h"

namespace oskel_config {

// Whether a member key names a secret: "token", "secret", "api_key", "password" or
// "passphrase", exactly.
bool is_secret_key(std::string_view key);

// The difference of `current` over `base`: objects member by member, anything else whole
// when it differs (strictly: 1 and 1.0 differ) and an empty object when it does not.
Json diff_sparse(const Json& base, const Json& current);

// Moves every secret member out of `value`, objects entered and arrays not, and returns them
// in an object of the same nesting; objects left empty are removed from `value`.
Json extraer_secretos(Json& value);

}  // namespace oskel_config

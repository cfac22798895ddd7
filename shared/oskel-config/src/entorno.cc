#include "oskel_config/entorno.h"

#include <base/entorno.h>
#include <pwd.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "caches.h"

namespace oskel_config {
namespace {

std::optional<std::filesystem::path> home_from_account() {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 ||
      result == nullptr || result->pw_dir == nullptr || result->pw_dir[0] == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(result->pw_dir);
}

std::mutex& lock() {
  // Never destroyed, like the environment below.
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

// Never destroyed: the watcher's threads run until the process ends and may ask for the
// environment while static objects are being destroyed.
std::shared_ptr<const Entorno>& current() {
  static auto* installed =
      new std::shared_ptr<const Entorno>(std::make_shared<const Entorno>(Entorno::del_sistema()));
  return *installed;
}

}  // namespace

Entorno Entorno::del_sistema() {
  Entorno machine;
  machine.variable = base::entorno::en_bruto;
  machine.home_de_la_cuenta = home_from_account;
  machine.reloj_del_sistema = [] { return std::chrono::system_clock::now(); };
  machine.reloj_monotono = [] { return std::chrono::steady_clock::now(); };
  return machine;
}

std::shared_ptr<const Entorno> entorno() {
  std::lock_guard guard(lock());
  return current();
}

void usar_entorno(Entorno replacement) {
  // A member left empty takes the machine's own, so that no caller meets an empty function.
  Entorno machine = Entorno::del_sistema();
  if (!replacement.variable) replacement.variable = std::move(machine.variable);
  if (!replacement.home_de_la_cuenta)
    replacement.home_de_la_cuenta = std::move(machine.home_de_la_cuenta);
  if (!replacement.reloj_del_sistema)
    replacement.reloj_del_sistema = std::move(machine.reloj_del_sistema);
  if (!replacement.reloj_monotono) replacement.reloj_monotono = std::move(machine.reloj_monotono);
  {
    std::lock_guard guard(lock());
    current() = std::make_shared<const Entorno>(std::move(replacement));
  }
  detail::vaciar_caches();
}

}  // namespace oskel_config

#include "oskel_config/watcher.h"

#include <base/fatal.h>
#include <base/try.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "eventos.h"
#include "oskel_config/capas.h"
#include "oskel_config/deriva.h"

namespace oskel_config {

namespace detail {

struct ChannelState {
  std::mutex mutex;
  std::condition_variable changed;
  size_t pending = 0;
  size_t senders = 0;
};

}  // namespace detail

namespace {

constexpr auto kSettle = std::chrono::milliseconds(200);

std::string errno_text(int error) {
  return std::error_code(error, std::system_category()).message();
}

// Turns the bits of one inotify event into the notifier's event kinds, one event per kind.
void deliver(const LayerEventHandler& handler, const std::filesystem::path& folder,
             const char* name, const inotify_event& raw) {
  // The name is padded with NUL bytes up to `len`.
  std::filesystem::path path = folder;
  if (raw.len > 0) path /= std::string(name, ::strnlen(name, raw.len));
  struct Bit {
    uint32_t mask;
    FileEvent::Kind kind;
  };
  static constexpr Bit kBits[] = {
      {IN_CREATE, FileEvent::Kind::Creation},       {IN_MODIFY, FileEvent::Kind::Modification},
      {IN_ATTRIB, FileEvent::Kind::Modification},   {IN_MOVED_FROM, FileEvent::Kind::Modification},
      {IN_MOVED_TO, FileEvent::Kind::Modification}, {IN_MOVE_SELF, FileEvent::Kind::Modification},
      {IN_DELETE, FileEvent::Kind::Removal},        {IN_DELETE_SELF, FileEvent::Kind::Removal},
  };
  if (raw.mask & IN_Q_OVERFLOW) {
    // Events were lost. Like a notifier's request to rescan, this event names no path, so a
    // handler that watches one file drops it.
    handler.on_event(FileEvent{FileEvent::Kind::Other, {}});
    return;
  }
  for (const Bit& bit : kBits) {
    if (raw.mask & bit.mask) handler.on_event(FileEvent{bit.kind, {path}});
  }
}

void watch_loop(int inotify, int stop, std::filesystem::path folder, LayerEventHandler handler) {
  alignas(inotify_event) std::array<char, 16384> buffer;
  for (;;) {
    std::array<pollfd, 2> waits{{{inotify, POLLIN, 0}, {stop, POLLIN, 0}}};
    if (::poll(waits.data(), waits.size(), -1) < 0) {
      if (errno == EINTR) continue;
      handler.on_error(errno_text(errno));
      return;
    }
    if (waits[1].revents != 0) return;
    if (waits[0].revents == 0) continue;
    ssize_t got = ::read(inotify, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      // A descriptor that fails to read will keep failing; the error is reported once and the
      // notifier stops rather than spin.
      handler.on_error(errno_text(errno));
      return;
    }
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      inotify_event header;
      std::memcpy(&header, buffer.data() + at, sizeof header);
      if (at + static_cast<ssize_t>(sizeof header + header.len) > got) break;
      deliver(handler, folder, buffer.data() + at + sizeof header, header);
      at += static_cast<ssize_t>(sizeof header + header.len);
    }
  }
}

std::expected<std::thread, std::string> start_thread(std::move_only_function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace

// The change channel.

std::pair<ChangeSender, ChangeReceiver> change_channel() {
  auto state = std::make_shared<detail::ChannelState>();
  return {ChangeSender(state), ChangeReceiver(state)};
}

ChangeSender::ChangeSender(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {
  std::lock_guard guard(state_->mutex);
  ++state_->senders;
}

ChangeSender::ChangeSender(const ChangeSender& other) : ChangeSender(other.state_) {}

ChangeSender::ChangeSender(ChangeSender&& other) noexcept : state_(std::move(other.state_)) {}

ChangeSender::~ChangeSender() {
  if (!state_) return;
  std::lock_guard guard(state_->mutex);
  if (--state_->senders == 0) state_->changed.notify_all();
}

void ChangeSender::send() const {
  if (!state_) return;
  std::lock_guard guard(state_->mutex);
  ++state_->pending;
  state_->changed.notify_all();
}

ChangeReceiver::Wait ChangeReceiver::receive() {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->pending > 0 || state_->senders == 0; });
  if (state_->pending == 0) return Wait::Closed;
  --state_->pending;
  return Wait::Notice;
}

ChangeReceiver::Wait ChangeReceiver::receive_for(std::chrono::nanoseconds limit) {
  std::unique_lock lock(state_->mutex);
  bool ready = state_->changed.wait_for(
      lock, limit, [&] { return state_->pending > 0 || state_->senders == 0; });
  if (!ready) return Wait::Timeout;
  if (state_->pending == 0) return Wait::Closed;
  --state_->pending;
  return Wait::Notice;
}

// The handler.

void LayerEventHandler::on_event(const FileEvent& event) const {
  if (file_name_) {
    bool names_file = false;
    for (const auto& path : event.paths) {
      if (path.filename() == *file_name_) names_file = true;
    }
    if (!names_file) return;
  }
  switch (event.kind) {
    case FileEvent::Kind::Creation:
    case FileEvent::Kind::Modification:
    case FileEvent::Kind::Removal:
      sender_.send();
      return;
    default:
      return;
  }
}

void LayerEventHandler::on_error(const std::string& error) const {
  detail::warn("oskel-config: watcher error", std::nullopt, error);
}

// The notifier.

FileNotifier::~FileNotifier() {
  if (stop_ >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(stop_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  if (inotify_ >= 0) ::close(inotify_);
  if (stop_ >= 0) ::close(stop_);
}

std::expected<std::unique_ptr<FileNotifier>, ConfigError> spawn_layer_watcher(
    const std::filesystem::path& path, ChangeSender sender, bool create_missing) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty())
    return std::unexpected(ConfigError::io(std::errc::invalid_argument, "config path sin parent"));
  if (create_missing) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected(ConfigError::io(error));
  } else {
    struct stat metadata {};
    if (::stat(folder.c_str(), &metadata) != 0) {
      return std::unexpected(ConfigError::io(std::errc::no_such_file_or_directory,
                                             "directorio de capa de sistema ausente"));
    }
  }
  std::optional<std::string> file_name;
  if (path.has_filename()) file_name = path.filename().string();

  std::unique_ptr<FileNotifier> notifier(new FileNotifier());
  notifier->inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notifier->inotify_ < 0) return std::unexpected(ConfigError::watch(errno_text(errno)));
  notifier->stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (notifier->stop_ < 0) return std::unexpected(ConfigError::watch(errno_text(errno)));
  constexpr uint32_t kMask = IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM |
                             IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  if (::inotify_add_watch(notifier->inotify_, folder.c_str(), kMask) < 0) {
    return std::unexpected(ConfigError::watch(errno_text(errno)));
  }
  auto thread = start_thread(
      [inotify = notifier->inotify_, stop = notifier->stop_, folder,
       handler = LayerEventHandler(std::move(file_name), std::move(sender))]() mutable {
        watch_loop(inotify, stop, std::move(folder), std::move(handler));
      });
  if (!thread) return std::unexpected(ConfigError::watch(thread.error()));
  notifier->thread_ = std::move(*thread);
  return notifier;
}

// The debounce thread.

std::chrono::duration<double> periodo_de_tick(const OskelConfig& record,
                                              const reloj::RelojDeGrabacion& clock) {
  if (sigue_al_gradiente(record)) {
    double desktop = reloj::velocidad_del_escritorio(record);
    double recording = clock.grabando ? clock.velocidad : 0.0;
    double speed = std::isnan(recording) ? desktop : std::max(desktop, recording);
    return std::chrono::duration<double>(std::max(1.5 / std::max(speed, 1.0), 0.25));
  }
  uint64_t hours = std::max<uint32_t>(record.theme_drift_hours, 1);
  return std::chrono::duration<double>(static_cast<double>(hours * 5 / 2));
}

void debounce_loop(ChangeReceiver receiver, ConfigCallback callback) {
  using Wait = ChangeReceiver::Wait;
  OskelConfig current = OskelConfig::load();
  std::optional<uint32_t> last_step = paso_de_deriva_ahora(current);
  for (;;) {
    Wait waited;
    if (!current.theme_drift) {
      waited = receiver.receive();
    } else {
      reloj::RelojDeGrabacion clock =
          sigue_al_gradiente(current) ? reloj::reloj_de_grabacion() : reloj::RelojDeGrabacion{};
      auto period =
          std::chrono::duration_cast<std::chrono::nanoseconds>(periodo_de_tick(current, clock));
      waited = receiver.receive_for(period);
      if (waited == Wait::Timeout) {
        std::optional<uint32_t> step = paso_de_deriva_ahora(current);
        if (step && step != last_step) callback(current.clone());
        last_step = step;
        continue;
      }
    }
    if (waited == Wait::Closed) return;
    // Settle: every further notice within 200 ms restarts the wait.
    for (;;) {
      Wait settled = receiver.receive_for(kSettle);
      if (settled == Wait::Closed) return;
      if (settled == Wait::Timeout) break;
    }
    current = OskelConfig::load();
    last_step = paso_de_deriva_ahora(current);
    callback(current.clone());
  }
}

// The watcher.

std::expected<ConfigWatcher, ConfigError> ConfigWatcher::spawn(ConfigCallback callback) {
  return spawn(std::move(callback), start_thread);
}

std::expected<ConfigWatcher, ConfigError> ConfigWatcher::spawn(ConfigCallback callback,
                                                               const ThreadStarter& starter) {
  auto [sender, receiver] = change_channel();
  auto user = user_config_path();
  if (!user) return std::unexpected(ConfigError::no_dirs());
  ConfigWatcher watcher;
  watcher.notifiers_.push_back(TRY(spawn_layer_watcher(*user, sender, true)));
  // The credentials file is not watched: a change to it alone shows with the next reload.
  if (auto context = context_config_path()) {
    watcher.notifiers_.push_back(TRY(spawn_layer_watcher(*context, sender, true)));
  }
  auto thread = starter([receiver = std::move(receiver), callback = std::move(callback)]() mutable {
    ::pthread_setname_np(::pthread_self(), kDebounceThreadName);
    debounce_loop(std::move(receiver), std::move(callback));
  });
  if (!thread)
    base::fatal("oskel-config: no se pudo iniciar el hilo oskel-config-debounce: " +
                thread.error());
  watcher.debounce_ = std::move(*thread);
  // `sender` goes out of scope here, so only the notifiers' handlers hold senders.
  return watcher;
}

ConfigWatcher& ConfigWatcher::operator=(ConfigWatcher&& other) noexcept {
  if (this != &other) {
    release();
    notifiers_ = std::move(other.notifiers_);
    debounce_ = std::move(other.debounce_);
  }
  return *this;
}

ConfigWatcher::~ConfigWatcher() { release(); }

void ConfigWatcher::release() {
  // The notifiers go first, and with them the last senders; the debounce thread then sees the
  // channel closed at its next wait and ends on its own.
  notifiers_.clear();
  if (debounce_.joinable()) debounce_.detach();
}

}  // namespace oskel_config

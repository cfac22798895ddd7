// The box in which the application's messages travel through the toolkit.
//
// The toolkit is compiled once, for every application: it never names the application's
// message type. A `Message` owns one value of any copyable type and knows how to clone it
// deeply and how to release it; copying the box clones the message, destroying it releases
// everything the message owns. The toolkit only stores, moves, clones and releases messages;
// the typed layer of `View<Msg>` puts them in and the runtime takes them out with `get` or
// `take` under the type it was built for.
//
// Thread-safety: a plain value. A box may move to another thread when its message may.
#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace dravel_compositor {

class Message {
 public:
  template <typename Msg>
  requires(!std::is_same_v<std::remove_cvref_t<Msg>, Message> &&
           std::is_copy_constructible_v<std::remove_cvref_t<Msg>>) explicit Message(Msg&& value)
      : object_(new std::remove_cvref_t<Msg>(std::forward<Msg>(value))),
        ops_(&kOps<std::remove_cvref_t<Msg>>) {}

  Message(const Message& other)
      : object_(other.object_ ? other.ops_->clone(other.object_) : nullptr), ops_(other.ops_) {}
  Message(Message&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)), ops_(other.ops_) {}
  Message& operator=(const Message& other) {
    if (this != &other) *this = Message(other);
    return *this;
  }
  Message& operator=(Message&& other) noexcept {
    if (this != &other) {
      release();
      object_ = std::exchange(other.object_, nullptr);
      ops_ = other.ops_;
    }
    return *this;
  }
  ~Message() { release(); }

  // Whether the box holds a message of type `Msg`. A moved-from box holds nothing.
  template <typename Msg>
  bool holds() const {
    return object_ != nullptr && ops_ == &kOps<Msg>;
  }
  // The message, when it is of type `Msg`.
  template <typename Msg>
  const Msg* get() const {
    return holds<Msg>() ? static_cast<const Msg*>(object_) : nullptr;
  }
  // Moves the message out, when it is of type `Msg`; the box is then empty.
  template <typename Msg>
  std::optional<Msg> take() && {
    if (!holds<Msg>()) return std::nullopt;
    std::optional<Msg> out(std::move(*static_cast<Msg*>(object_)));
    release();
    return out;
  }

 private:
  struct Ops {
    void* (*clone)(const void*);
    void (*release)(void*);
  };
  template <typename Msg>
  static constexpr Ops kOps{
      [](const void* object) -> void* { return new Msg(*static_cast<const Msg*>(object)); },
      [](void* object) { delete static_cast<Msg*>(object); },
  };

  void release() {
    if (object_ != nullptr) ops_->release(std::exchange(object_, nullptr));
  }

  void* object_;
  const Ops* ops_;
};

}  // namespace dravel_compositor

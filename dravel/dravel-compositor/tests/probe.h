// A message type for tests that counts how often the toolkit clones and releases messages.
#pragma once

#include <string>
#include <vector>

namespace dravel_compositor::testing {

struct Probe {
  static inline int clones = 0;
  static inline int releases = 0;
  static void reset() { clones = releases = 0; }

  explicit Probe(int value) : id(value), words{std::to_string(value)} {}
  Probe(const Probe& other) : id(other.id), words(other.words) { ++clones; }
  Probe(Probe&& other) noexcept : id(other.id), words(std::move(other.words)) {
    other.moved = true;
  }
  Probe& operator=(const Probe&) = delete;
  ~Probe() {
    if (!moved) ++releases;
  }

  int id;
  std::vector<std::string> words;  // something owned, to see that clones are deep
  bool moved = false;
};

}  // namespace dravel_compositor::testing

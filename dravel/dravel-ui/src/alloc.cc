// The counting allocator of the performance report: with the build option
// DRAVEL_UI_PERF_ALLOC on, every allocation of the process goes through the counters below
// on its way to the C heap. Off by default: then the counters stay 0 and the report says
// "alloc n/a".
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "eventloop/perf.h"

namespace dravel_ui::alloc {

std::atomic<uint64_t> ASIGNACIONES{0};
std::atomic<uint64_t> LIBERACIONES{0};
std::atomic<uint64_t> BYTES{0};

}  // namespace dravel_ui::alloc

namespace dravel_ui::eventloop::perf {
uint64_t asignaciones() { return alloc::ASIGNACIONES.load(std::memory_order_relaxed); }
uint64_t bytes_asignados() { return alloc::BYTES.load(std::memory_order_relaxed); }
}  // namespace dravel_ui::eventloop::perf

#ifdef DRAVEL_UI_PERF_ALLOC

namespace {

thread_local uint64_t HILO_ASIGNACIONES = 0;
thread_local uint64_t HILO_LIBERACIONES = 0;
thread_local uint64_t HILO_BYTES = 0;

void contar(std::size_t size) {
  dravel_ui::alloc::ASIGNACIONES.fetch_add(1, std::memory_order_relaxed);
  dravel_ui::alloc::BYTES.fetch_add(size, std::memory_order_relaxed);
  ++HILO_ASIGNACIONES;
  HILO_BYTES += size;
}

void* pedir(std::size_t size, std::size_t align) {
  contar(size);
  if (align <= 16) return std::malloc(size == 0 ? 1 : size);
  // The heap's own block is kept in the word before the aligned one.
  void* bloque = std::malloc(size + align);
  if (bloque == nullptr) return nullptr;
  const auto base = reinterpret_cast<uintptr_t>(bloque);
  const uintptr_t alineado = (base / align + 1) * align;
  reinterpret_cast<void**>(alineado)[-1] = bloque;
  return reinterpret_cast<void*>(alineado);
}

void soltar(void* p, std::size_t align) {
  if (p == nullptr) return;
  dravel_ui::alloc::LIBERACIONES.fetch_add(1, std::memory_order_relaxed);
  ++HILO_LIBERACIONES;
  std::free(align <= 16 ? p : static_cast<void**>(p)[-1]);
}

void* pedir_o_lanzar(std::size_t size, std::size_t align) {
  void* p = pedir(size, align);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return pedir_o_lanzar(size, 16); }
void* operator new[](std::size_t size) { return pedir_o_lanzar(size, 16); }
void* operator new(std::size_t size, std::align_val_t a) {
  return pedir_o_lanzar(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return pedir_o_lanzar(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return pedir(size, 16); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return pedir(size, 16); }
void operator delete(void* p) noexcept { soltar(p, 16); }
void operator delete[](void* p) noexcept { soltar(p, 16); }
void operator delete(void* p, std::size_t) noexcept { soltar(p, 16); }
void operator delete[](void* p, std::size_t) noexcept { soltar(p, 16); }
void operator delete(void* p, std::align_val_t a) noexcept {
  soltar(p, static_cast<std::size_t>(a));
}
void operator delete[](void* p, std::align_val_t a) noexcept {
  soltar(p, static_cast<std::size_t>(a));
}
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept {
  soltar(p, static_cast<std::size_t>(a));
}
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept {
  soltar(p, static_cast<std::size_t>(a));
}

#endif

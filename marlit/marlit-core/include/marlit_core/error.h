// Why an operation of the registry's core failed. `display` gives the text a person reads.
//
// Plain values; safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace marlit_core {

enum class Error : uint8_t {
  CargaSerializacion,         // a payload with a text that is not UTF-8
  CargaDeserializacion,       // bytes that are not a payload
  ConstanciaSerializacion,    // a certificate with a text that is not UTF-8
  ConstanciaDeserializacion,  // bytes that are not a certificate
  EstadoSerializacion,        // a stored state whose book name is not UTF-8
  EstadoCorrupto,             // bytes that are not a stored state
  SemillaAjena,               // a seed whose key is not the log's current chain key
  TraspasoSinLlaveEntrante,   // a handover that does not declare the incoming chain key
};

std::string_view display(Error error);

}  // namespace marlit_core

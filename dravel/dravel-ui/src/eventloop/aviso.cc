/*
 * Passes the message as an argument, keeping its braces literal.
 */
#include "eventloop/aviso.h"

#include <dravel_hal/aviso.h>

namespace dravel_ui::eventloop {

void aviso_error(std::string_view texto) { dravel_hal::aviso::escribir("{}", texto); }

}  // namespace dravel_ui::eventloop

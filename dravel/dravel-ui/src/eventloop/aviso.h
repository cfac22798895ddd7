// The runtime's way to print a message it has already built as one diagnostic line.
#pragma once

#include <string_view>

namespace dravel_ui::eventloop {

// Writes `texto` as one line through the toolkit's diagnostic line writer.
void aviso_error(std::string_view texto);

}  // namespace dravel_ui::eventloop

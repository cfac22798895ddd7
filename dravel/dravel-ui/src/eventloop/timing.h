// Start-up milestones. With DRAVEL_TIMING set in the environment (to any UTF-8 value, the empty
// one included), each milestone prints "[dravel-timing] <name> epoch_ms=<ms>" with the wall-clock
// milliseconds since the Unix epoch; without it nothing is printed. The variable is looked up
// at every milestone. Safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace dravel_ui::eventloop {

void timing_hito(std::string_view nombre);

// Records "primer-present" the first time it is called in the process; later calls do
// nothing, whether or not the first one printed.
void timing_primer_present();

// The application's model was updated (a message applied). The first frame begun after the
// first update records "primer-present-tras-update" once its present returns: the first
// present that shows what the application made of a message, such as its first load.
void timing_update();
bool timing_hubo_update();
void timing_present_tras_update();

// Whole milliseconds since the epoch, rounded down; 0 for an instant before it.
uint64_t epoch_ms(std::chrono::system_clock::time_point instante);

// The milestone's line, without its end.
std::string linea_hito(std::string_view nombre, uint64_t ms);

}  // namespace dravel_ui::eventloop

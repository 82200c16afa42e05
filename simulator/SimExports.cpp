// The seven exported operations of the simulated board's library. Its one board is created
// when the library is loaded, which is when the knobs are read.

#include <cstdlib>

#include "OrvaneApi.h"
#include "SimBoard.h"

namespace {

TSimBoard Board(ReadSimKnobs([](const char* Name) { return std::getenv(Name); },
                             TSimHooks::System().Log),
                TSimHooks::System());

}  // namespace

// Each operation hands its arguments to the board.
extern "C" {
#define ORVANE_EXPORT(Name, Parameters, Arguments) \
  ORVANE_API uint32_t ORVANE_CALL Name Parameters { return Board.Name Arguments; }
ORVANE_OPERATIONS(ORVANE_EXPORT)
#undef ORVANE_EXPORT
}  // extern "C"

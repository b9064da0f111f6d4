// The orderly end on an unrecoverable failure.
#include "core/abort.h"

#include <cstdlib>

namespace {
MachineTakedown abort_takedown = nullptr;
}  // namespace

void abort_set_takedown(MachineTakedown takedown) { abort_takedown = takedown; }

void program_abort() {
  if (abort_takedown) abort_takedown();
  std::exit(1);
}

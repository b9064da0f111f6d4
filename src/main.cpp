// CORVANDEL: the show in a window, or recorded to an AVI file with /REC.
#include <cstdio>
#include <cstdlib>

#include "app/startup.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  platform_host_start(&argc, &argv);  // Windows: the command line in UTF-8
  const int status = corvandel_main(argc, argv, stdout);
  if (platform_display_lost()) {
    // The display went away under the window: the show has ended, its files are closed and its
    // report printed, but the window thread stays parked in the display's error handler holding
    // the display, on which the libraries' finalisers would wait for ever. The program ends here.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

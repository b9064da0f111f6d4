// CORVANDEL: the show in a window, or recorded to an AVI file with /REC.
#include <cstdio>

#include "app/startup.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  platform_host_start(&argc, &argv);  // Windows: the command line in UTF-8
  return corvandel_main(argc, argv, stdout);
}

// CORVANDEL: the show in a window, or recorded to an AVI file with /REC.
#include <cstdio>

#include "app/startup.h"

int main(int argc, char** argv) { return corvandel_main(argc, argv, stdout); }

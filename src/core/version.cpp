// The version comes from the build (the project's version in CMake).
#include "core/version.h"

#ifndef CORVANDEL_VERSION_TEXT
#error "the build defines CORVANDEL_VERSION_TEXT"
#endif

const char* const CORVANDEL_NAME = "corvandel";
const char* const CORVANDEL_VERSION = CORVANDEL_VERSION_TEXT;
const char* const CORVANDEL_TITLE = "CORVANDEL " CORVANDEL_VERSION_TEXT;

// The version comes from the build (the project's version in CMake), and so does the date
// (build_date.h, which the build writes).
#include "core/version.h"

#include "build_date.h"

#ifndef CORVANDEL_VERSION_TEXT
#error "the build defines CORVANDEL_VERSION_TEXT"
#endif
#ifndef CORVANDEL_BUILD_DATE_TEXT
#error "build_date.h defines CORVANDEL_BUILD_DATE_TEXT"
#endif
static_assert(sizeof CORVANDEL_BUILD_DATE_TEXT == BUILD_DATE_LENGTH + 1);

const char* const CORVANDEL_NAME = "corvandel";
const char* const CORVANDEL_VERSION = CORVANDEL_VERSION_TEXT;
const char* const CORVANDEL_TITLE = "CORVANDEL " CORVANDEL_VERSION_TEXT;
const char* const CORVANDEL_BUILD_DATE = CORVANDEL_BUILD_DATE_TEXT;

// The program's name, version and build date as the build gives them, for --version, the window
// title and the credits.
#pragma once

extern const char* const CORVANDEL_NAME;
extern const char* const CORVANDEL_VERSION;
extern const char* const CORVANDEL_TITLE;  // "CORVANDEL <version>"
// When the program was built, "25/11/2026 - 22:43" (SOURCE_DATE_EPOCH's time in UTC when the
// build is given one, else the build's local time), always that many characters.
constexpr int BUILD_DATE_LENGTH = 18;
extern const char* const CORVANDEL_BUILD_DATE;

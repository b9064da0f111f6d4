// The program's name and version as the build gives them, for --version and the window title.
#pragma once

extern const char* const CORVANDEL_NAME;
extern const char* const CORVANDEL_VERSION;
extern const char* const CORVANDEL_TITLE;  // "CORVANDEL <version>"

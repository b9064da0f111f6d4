// The program's end on a failure the show cannot go on from (a glyph set that cannot be
// allocated): the machine is taken down as the normal shutdown takes it down, without a
// message. Called from the units that meet such a failure.
#pragma once

// Sound, the hooks, the keyboard and the timer are taken down in the order of the normal
// shutdown, then the display goes back to text mode. Safe for parts never started.
void machine_takedown();

// Closes a recording in progress (its file is complete), machine_takedown, then exit status 1.
[[noreturn]] void program_abort();

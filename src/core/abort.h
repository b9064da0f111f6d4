// The program's end on a failure the show cannot go on from (a glyph set that cannot be
// allocated): the machine is taken down as the normal shutdown takes it down, without a
// message. Called from the units that meet such a failure; start-up says how the machine is
// taken down, since only it knows what it started.
#pragma once

using MachineTakedown = void (*)();

// What program_abort runs before it exits (null: nothing, nothing was started).
void abort_set_takedown(MachineTakedown takedown);

// The takedown start-up handed over, then exit status 1.
[[noreturn]] void program_abort();

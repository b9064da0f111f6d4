// 128-bit intermediates for the few products that can pass 64 bits when callers hand the
// raster and shape routines coordinates far outside the screen. GCC and Clang provide the
// type as an extension.
#pragma once

__extension__ typedef __int128 WideInt;
__extension__ typedef unsigned __int128 WideUint;

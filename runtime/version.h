// The version of KEVAEXE: the one place it is written. The programs show it
// (-V, the converter's banner, keva -V), and the build reads it from here
// for the packages.
#pragma once

#define KEVA_VERSION "1.02"

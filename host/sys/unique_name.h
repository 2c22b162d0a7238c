// Unique names for temporary files and records, and unguessable ids from the OS random source.
#pragma once

#include <string>

namespace host::sys {

// The nine-character alphabet: digits, upper- and lower-case letters.
inline constexpr char kIdAlphabet[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// "_" + nine letters and digits, unique per call across the processes of this machine: the
// process id and a per-process sequence that starts at the clock and never falls behind it, so
// a later process that reuses a process id does not repeat names. Not unguessable: ids that a
// client must not guess come from randomId().
std::string uniqueName();

// Nine characters from the OS random source (getrandom), uniform over kIdAlphabet: about 53
// bits. Returns empty text only if the random source fails.
std::string randomId(size_t length = 9);

}  // namespace host::sys

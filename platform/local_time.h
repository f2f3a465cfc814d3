// The calendar time where the user is, safe from any thread (the fleet's radios stamp and
// log at once).
#pragma once

#include <ctime>

// `when` broken down in the local time zone; all fields zero when the system cannot.
std::tm to_local_time(std::time_t when);

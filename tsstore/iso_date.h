// ISO 8601 calendar dates and date-times as automation dates.
//
// Accepted: "YYYY-MM-DD", "YYYY-MM-DDThh:mm" and "YYYY-MM-DDThh:mm:ss", with a space allowed in
// place of the "T", years 0100 to 9999 of the proleptic Gregorian calendar, hours 00 to 23. No time
// zone and no fraction of a second. An automation date counts days from 1899-12-30 and carries the
// time of day as the fraction; before that day the fraction still counts forward from midnight,
// so 1899-12-29 06:00 is -1.25, as automation defines it.
#pragma once

#include <string_view>

namespace tsstore {

// False when text is not one of the accepted forms or names no real day or time.
bool ParseIsoDateTime(std::string_view text, double* automationDate);

}  // namespace tsstore

// Where the settings live: "nurvo.ini" beside the program when the user put one there,
// else "nurvo\nurvo.ini" under the local application-data folder, made on first use.
#pragma once

#include <string>

// `program`: the full path of the executable; `appdata`: the local application-data
// folder, empty when unknown. Empty when neither place can hold the file.
std::string settingsfile(const std::string& program, const std::string& appdata);

// Reads a JSON text back into a Json value, for the tests and the fuzz target (the program
// only writes JSON).
#pragma once

#include <optional>
#include <string>

#include "radioimage/json.h"

// Parses a JSON text; nullopt for anything that is not one whole JSON value. Numbers with a
// fraction or an exponent become `number`, others `integer`.
std::optional<Json> json_parse(const std::string& text);

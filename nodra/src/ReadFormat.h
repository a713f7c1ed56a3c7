// Parsing of the read-data formats given to nodraSetReadFormat: a JSON array of objects with the
// keys "name", "type" and, for arrays, "dim"; blanks, tabs and line breaks between tokens are free.
#pragma once

#include "Node.h"
#include "RunEngine.h"

#include <string>
#include <vector>

namespace nodra {

// False, with the reason, for text that is not such an array, names a field the endpoint does not
// deliver, or gives it a type or dimension that does not fit.
bool parseReadFormat(const std::string& json, Endpoint endpoint, std::vector<ReadField>& fields, std::string& problem);

} // namespace nodra

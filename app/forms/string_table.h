// The program's string table. Texts with numbers are reached as StringBase + n,
// StringBase being the number that text 0 holds.
#pragma once

#include <string>

namespace quillan::forms {

// The string with this resource id; empty when there is none.
std::string resourceString(int id);

}  // namespace quillan::forms

// Base64 (RFC 4648), as mail writes it: in encoded header words and in the
// login of AUTH.
#pragma once

#include <string>

namespace velqo {

std::string Base64(const std::string& bytes);

}  // namespace velqo

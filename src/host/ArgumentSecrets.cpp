#include "host/ArgumentSecrets.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tarno::host {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

// Removes ":PASSWORD" from the user part of one argument; true when there was one.
bool HidePassword(char* argument) {
  const std::string_view text(argument);
  size_t start = 0;
  if (StartsWithNoCase(text, "postgresql://"))
    start = std::strlen("postgresql://");
  else if (StartsWithNoCase(text, "postgres://"))
    start = std::strlen("postgres://");
  else
    return false;
  // The authority ends at the first '/', '?' or '#'; the user part at its last '@'.
  const size_t authorityEnd = std::min(text.find_first_of("/?#", start), text.size());
  const std::string_view authority = text.substr(start, authorityEnd - start);
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return false;
  const size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return false;
  // "user:secret@host..." becomes "user@host..." followed by zeros where the text was longer.
  char* from = argument + start + at;
  char* to = argument + start + colon;
  const size_t rest = text.size() - (start + at);
  std::memmove(to, from, rest);
  std::memset(to + rest, 0, static_cast<size_t>(from - to));
  return true;
}

}  // namespace

int HidePasswordsInArguments(int argc, char** argv) {
  int hidden = 0;
  for (int i = 1; i < argc; ++i)
    if (argv[i] && HidePassword(argv[i])) ++hidden;
  return hidden;
}

const char* PasswordInArgumentsWarning() {
  return "warning: the password in the connect path was visible to every user of this machine in the "
         "process list until now (it is hidden from here on). Keep it in ~/.pgpass (or the file PGPASSFILE "
         "names), in PGPASSWORD or in a pg_service.conf service instead.\n";
}

}  // namespace tarno::host

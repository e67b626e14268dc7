// Passwords in the program's own arguments. A password written into a postgresql:// connect path
// (postgresql://USER:PASSWORD@HOST/DB) is readable by every user of the machine in the process list
// for as long as the program runs; the launcher removes it from its argument memory at start-up,
// after it has taken a copy, so that `ps` shows the path without it from then on.
#pragma once

namespace tarno::host {

// Removes the ":PASSWORD" of every postgresql:// or postgres:// argument in place (the argument's
// memory, which the process list shows; the bytes freed at its end become zeros). Returns how many
// arguments held a password.
int HidePasswordsInArguments(int argc, char** argv);

// The warning printed once when HidePasswordsInArguments removed a password.
const char* PasswordInArgumentsWarning();

}  // namespace tarno::host

// Passwords read from standard input.
#include "hosting/password_prompt.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace hosting {

// Reads one line byte by byte up to a newline or end of input, switching a terminal's echo off
// meanwhile and writing the prompt to standard error.
std::string readPassword(const char* prompt) {
  bool tty = ::isatty(0);
  struct termios old {};
  if (tty) {
    std::fprintf(stderr, "%s", prompt);
    ::tcgetattr(0, &old);
    struct termios quiet = old;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(0, TCSANOW, &quiet);
  }
  std::string password;
  int ch;
  while ((ch = std::getchar()) != EOF && ch != '\n') password += char(ch);
  // Input with CRLF line ends would otherwise leave a carriage return in the password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (tty) {
    ::tcsetattr(0, TCSANOW, &old);
    std::fprintf(stderr, "\n");
  }
  return password;
}

}  // namespace hosting

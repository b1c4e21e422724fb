// UTF-16 strings as OLE Automation holds them, and their conversion from and to UTF-8: the one
// decoder that the registry scripts, CSV files, file names and command-line arguments go through.
#pragma once

#include <string>
#include <string_view>

#include "platform/com.h"

typedef std::basic_string<OLECHAR> OleString;
typedef std::basic_string_view<OLECHAR> OleStringView;

// False for a malformed, overlong or surrogate sequence; converted then holds what came before it.
bool Utf8ToOle(std::string_view text, OleString* converted);

// False for a surrogate without its partner; converted then holds what came before it.
bool OleToUtf8(OleStringView text, std::string* converted);

// Whether text equals ascii when the letters A to Z are taken in either case (the registry's and
// the command lines' keywords).
bool EqualsIgnoringAsciiCase(OleStringView text, std::string_view ascii);

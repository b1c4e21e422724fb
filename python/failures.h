// A measure that fails, as Python sees it: rivurorudo.MeasureError (a ValueError) with a sentence
// that says what is wrong, the code's name ("E_UNEXPECTED") and the HRESULT itself; running out
// of memory is a MemoryError. Kernels report HRESULTs; each binding turns its codes into sentences.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "platform/result.h"

namespace rivurorudo_python {

struct MeasureFailure {
    std::string message;
    HRESULT code;
};

// "E_UNEXPECTED" for 0x8000FFFF, and so on; "0x........" for a code without a name.
std::string CodeName(HRESULT code);

// Throws MeasureFailure "<measure>: <sentence> (<name>, 0x<hex>)" for a failed code.
[[noreturn]] void Fail(const char* measure, const std::string& sentence, HRESULT code);

// Makes MeasureFailure arrive in Python as rivurorudo.MeasureError.
void RegisterFailures(pybind11::module_& module);

}  // namespace rivurorudo_python

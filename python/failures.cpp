#include "python/failures.h"

#include <cstdio>

namespace rivurorudo_python {

namespace py = pybind11;

std::string CodeName(HRESULT code)
{
    static const struct {
        HRESULT code;
        const char* name;
    } names[] = {{E_FAIL, "E_FAIL"},         {E_UNEXPECTED, "E_UNEXPECTED"}, {E_INVALIDARG, "E_INVALIDARG"},
                 {E_POINTER, "E_POINTER"},   {E_OUTOFMEMORY, "E_OUTOFMEMORY"}, {DISP_E_BADINDEX, "DISP_E_BADINDEX"},
                 {E_NOTIMPL, "E_NOTIMPL"}};
    for (const auto& entry : names)
        if (entry.code == code)
            return entry.name;
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

void Fail(const char* measure, const std::string& sentence, HRESULT code)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    throw MeasureFailure{std::string(measure) + ": " + sentence + " (" + CodeName(code) + ", " + hex + ")", code};
}

void RegisterFailures(py::module_& module)
{
    py::register_exception_translator([](std::exception_ptr pending) {
        try {
            if (pending)
                std::rethrow_exception(pending);
        } catch (const MeasureFailure& failure) {
            if (failure.code == E_OUTOFMEMORY) {
                PyErr_SetString(PyExc_MemoryError, failure.message.c_str());
                return;
            }
            py::object errorType = py::module_::import("rivurorudo._errors").attr("MeasureError");
            py::object error = errorType(failure.message, CodeName(failure.code),
                                         static_cast<std::uint32_t>(failure.code));
            PyErr_SetObject(errorType.ptr(), error.ptr());
        }
    });
}

}  // namespace rivurorudo_python

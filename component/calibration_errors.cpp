/*
 * Turns a failing HRESULT and its MeasureCause into a sentence and, on Windows, makes that
 * sentence the thread's COM error object. ReportOutcome asks DescribeFailure for the text only
 * when the code is a failure. On a success, or when a step of the COM chain fails, info stays
 * null.
 */
#include "component/calibration_errors.h"

#include <cstdio>

#include "component/ioskelan.h"
#include "platform/comptr.h"
#include "platform/text.h"

std::string DescribeFailure(HRESULT code, const MeasureCause& cause)
{
    std::string text;
    if (cause.text) {
        text = cause.text;
    } else if (code == E_OUTOFMEMORY) {
        text = "out of memory";
    } else {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
        text = "the call failed with ";
        text.append(hex);
    }
    // Only an ASCII lower-case letter changes; a digit or the first byte of a multibyte UTF-8
    // character stays as it is.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = char(text[0] - 'a' + 'A');
    if (cause.step > 0) {
        text.append(" (step ");
        text.append(std::to_string(cause.step));
        text.append(")");
    }
    return text;
}

void ReportOutcome(HRESULT code, const MeasureCause& cause) noexcept
{
#ifdef _WIN32
    ComPtr<IErrorInfo> info;
    if (FAILED(code)) {
        try {
            OleString description;
            Utf8ToOle(DescribeFailure(code, cause), &description);
            ComPtr<ICreateErrorInfo> created;
            if (SUCCEEDED(CreateErrorInfo(created.put())) && SUCCEEDED(created->SetGUID(IID_Ioskelan2)) &&
                SUCCEEDED(created->SetSource(const_cast<LPOLESTR>(OLESTR("Rivurorudo.oskelan")))) &&
                SUCCEEDED(created->SetDescription(const_cast<LPOLESTR>(description.c_str()))))
                created.queryInterface(IID_IErrorInfo, info);
        } catch (...) {
            info.reset();
        }
    }
    // Runs for a null info too, since passing null is what removes an earlier call's error object.
    SetErrorInfo(0, info.get());
#else
    (void)code;
    (void)cause;
#endif
}

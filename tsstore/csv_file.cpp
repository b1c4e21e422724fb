#include "tsstore/csv_file.h"

#include <cerrno>
#include <cstring>

#include "platform/result.h"
#include "tsstore/csv_fields.h"

namespace csv_detail {

namespace {

HRESULT OpenErrorCode(int error)
{
    switch (error) {
    case ENOENT: return static_cast<HRESULT>(kFileNotFoundCode);
    case EACCES: case EPERM: return E_ACCESSDENIED;
    case ENOMEM: return E_OUTOFMEMORY;
    default: return E_FAIL;
    }
}

}  // namespace

HRESULT FromUtf8Path(const std::string& path, NativePath* nativePath, std::string* error)
{
#ifdef _WIN32
    if (!Utf8ToOle(path, nativePath)) {
        SetError(error, "the path is not valid UTF-8");
        return E_INVALIDARG;
    }
#else
    *nativePath = path;
#endif
    return S_OK;
}

InputFile OpenForReading(const NativePath& path)
{
#ifdef _WIN32
    return InputFile(_wfopen(path.c_str(), L"rb"));
#else
    return InputFile(std::fopen(path.c_str(), "rb"));
#endif
}

HRESULT OpenInput(const NativePath& path, const std::string& shownPath, InputFile* file, std::string* error)
{
    if (path.empty() || path.find(NativePath::value_type(0)) != NativePath::npos) {
        SetError(error, "the path is empty or holds a null character");
        return E_INVALIDARG;
    }
    *file = OpenForReading(path);
    if (!*file) {
        const int openError = errno;
        SetError(error, "cannot open '" + shownPath + "': " + std::strerror(openError));
        return OpenErrorCode(openError);
    }
    return S_OK;
}

HRESULT ReadWholeFile(const NativePath& path, const std::string& shownPath, std::string* content, std::string* error)
{
    InputFile file;
    RETURN_IF_FAILED(OpenInput(path, shownPath, &file, error));
    char buffer[1 << 16];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        content->append(buffer, read);
    if (std::ferror(file.get())) {
        SetError(error, "cannot read '" + shownPath + "'");
        return E_FAIL;
    }
    return S_OK;
}

bool Seek(FILE* file, unsigned long long offset)
{
#ifdef _WIN32
    return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool FileLength(FILE* file, unsigned long long* length)
{
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0)
        return false;
    const long long end = _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0)
        return false;
    const long long end = ftello(file);
#endif
    if (end < 0)
        return false;
    *length = static_cast<unsigned long long>(end);
    return Seek(file, 0);
}

}  // namespace csv_detail

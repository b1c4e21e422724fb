// Opening and reading the files that callers name: paths as the platform opens them, the one owner
// of an open file, the codes and messages of a file that cannot be opened or read, and seeking in
// files larger than 2 GiB.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include "platform/com.h"
#include "platform/text.h"

namespace csv_detail {

#ifdef _WIN32
typedef OleString NativePath;  // opened with _wfopen, the one way to reach every file name there
#else
typedef std::string NativePath;  // UTF-8, as the file system takes it
#endif

// A UTF-8 path as the file functions take it.
HRESULT FromUtf8Path(const std::string& path, NativePath* nativePath, std::string* error);

// The one owner of a file opened for reading: closed when the owner goes.
class InputFile {
public:
    InputFile() = default;
    explicit InputFile(FILE* file) : file_(file) {}
    ~InputFile() { reset(); }
    InputFile(InputFile&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}
    InputFile& operator=(InputFile&& other) noexcept
    {
        if (this != &other) {
            reset();
            file_ = std::exchange(other.file_, nullptr);
        }
        return *this;
    }

    FILE* get() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }
    void reset()
    {
        if (FILE* file = std::exchange(file_, nullptr))
            std::fclose(file);
    }

private:
    FILE* file_ = nullptr;
};

// Opens path for reading in binary; an empty owner when it cannot.
InputFile OpenForReading(const NativePath& path);
// Opens a file named by a caller, or says why it cannot: a name that the file functions would cut
// short at a null character is refused before anything is opened.
HRESULT OpenInput(const NativePath& path, const std::string& shownPath, InputFile* file, std::string* error);
// The whole file as text.
HRESULT ReadWholeFile(const NativePath& path, const std::string& shownPath, std::string* content, std::string* error);

bool Seek(FILE* file, unsigned long long offset);
// The file's length, or false when it cannot seek (a pipe).
bool FileLength(FILE* file, unsigned long long* length);

}  // namespace csv_detail

// Line readers for the parser: the lines of a text in memory, and the lines of a part of a file
// read a piece at a time. Both give the lines without their line ends (LF or CRLF) and count them.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

namespace csv_detail {

// The lines of a text, without their line ends (LF or CRLF).
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    bool next(std::string_view* line)
    {
        if (position_ > text_.size())
            return false;
        size_t end = text_.find('\n', position_);
        if (end == std::string_view::npos)
            end = text_.size();
        *line = text_.substr(position_, end - position_);
        if (!line->empty() && line->back() == '\r')
            line->remove_suffix(1);
        position_ = end + 1;
        ++number_;
        return true;
    }
    size_t number() const { return number_; }

private:
    std::string_view text_;
    size_t position_ = 0;
    size_t number_ = 0;
};

// The lines of a part of a file, read a piece at a time: the same lines that LineReader gives for
// that part's text. A line stays valid until the next call.
class FileLineReader {
public:
    FileLineReader(FILE* file, unsigned long long length) : file_(file), remaining_(length) {}

    bool next(std::string_view* line)
    {
        if (finished_ || failed_)
            return false;
        size_t end = std::string::npos;
        for (;;) {
            end = buffer_.find('\n', scanned_);
            if (end != std::string::npos || remaining_ == 0)
                break;
            scanned_ = buffer_.size();
            if (!fill())
                return false;
        }
        if (end == std::string::npos) {
            end = buffer_.size();
            finished_ = true;
        }
        *line = std::string_view(buffer_).substr(start_, end - start_);
        if (!line->empty() && line->back() == '\r')
            line->remove_suffix(1);
        start_ = scanned_ = end + 1;
        ++number_;
        return true;
    }
    size_t number() const { return number_; }
    // The file ended early or could not be read: the lines handed out are not the whole part.
    bool failed() const { return failed_; }

private:
    bool fill()
    {
        constexpr size_t piece = size_t(1) << 20;
        buffer_.erase(0, start_);
        scanned_ -= start_;
        start_ = 0;
        const size_t wanted = size_t(std::min<unsigned long long>(piece, remaining_));
        const size_t size = buffer_.size();
        buffer_.resize(size + wanted);
        const size_t read = std::fread(buffer_.data() + size, 1, wanted, file_);
        buffer_.resize(size + read);
        remaining_ -= read;
        if (read == 0)
            failed_ = true;
        return !failed_;
    }

    FILE* file_;
    unsigned long long remaining_;
    std::string buffer_;
    size_t start_ = 0;  // where the next line begins
    size_t scanned_ = 0;  // where the search for its end goes on
    size_t number_ = 0;
    bool finished_ = false;
    bool failed_ = false;
};

}  // namespace csv_detail

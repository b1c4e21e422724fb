#include "tsstore/csv_fields.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace csv_detail {

namespace {

// The marks that stand for a missing value besides an empty field: what R, spreadsheets and
// databases write for one.
constexpr std::string_view kMissingMarks[] = {"nan", "na", "n/a", "null"};

bool EqualsIgnoringCase(std::string_view text, std::string_view lowerCase)
{
    if (text.size() != lowerCase.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (char(text[i] | 0x20) != lowerCase[i])
            return false;
    return true;
}

}  // namespace

std::string Describe(const ContentError& fault)
{
    std::string message = "line " + std::to_string(fault.line);
    if (fault.column != 0)
        message += ", column " + std::to_string(fault.column);
    return message + ": " + fault.what;
}

std::string Shown(std::string_view field)
{
    constexpr size_t longest = 40;
    const bool shortened = field.size() > longest;
    std::string shown = "'";
    shown.append(field.substr(0, longest));
    shown.append(shortened ? "...'" : "'");
    return shown;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char FindSeparator(std::string_view header)
{
    bool quoted = false;
    for (const char c : header) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == ',' || c == ';' || c == '\t'))
            return c;
    }
    return ',';
}

bool SplitFields(std::string_view line, size_t lineNumber, char separator, std::vector<std::string>* fields,
                 ContentError* fault)
{
    fields->clear();
    const auto skipBlanks = [&](size_t position) {
        while (position < line.size() && line[position] != separator && IsBlank(line[position]))
            ++position;
        return position;
    };
    size_t position = 0;
    for (;;) {
        position = skipBlanks(position);
        std::string field;
        if (position < line.size() && line[position] == '"') {
            bool closed = false;
            for (++position; position < line.size() && !closed;) {
                const char c = line[position++];
                if (c != '"')
                    field += c;
                else if (position < line.size() && line[position] == '"')
                    field += line[position++];
                else
                    closed = true;
            }
            position = skipBlanks(position);
            if (!closed || (position < line.size() && line[position] != separator)) {
                *fault = {lineNumber, fields->size() + 1,
                          closed ? "unexpected text after a closing quote" : "a quote is not closed"};
                return false;
            }
        } else {
            size_t end = line.find(separator, position);
            if (end == std::string_view::npos)
                end = line.size();
            field = Trimmed(line.substr(position, end - position));
            position = end;
        }
        fields->push_back(std::move(field));
        if (position >= line.size())
            return true;
        ++position;  // past the separator
    }
}

bool IsMissingMark(std::string_view field)
{
    if (field.empty())
        return true;
    for (std::string_view mark : kMissingMarks)
        if (EqualsIgnoringCase(field, mark))
            return true;
    return false;
}

FieldNumber ParseNumber(std::string_view field, double* value)
{
    if (IsMissingMark(field)) {
        *value = std::numeric_limits<double>::quiet_NaN();
        return FieldNumber::Missing;
    }
    std::string_view digits = field;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() == '-' || digits.front() == '+')
            return FieldNumber::NotNumber;
    }
    const char* end = digits.data() + digits.size();
    const auto [stop, status] = std::from_chars(digits.data(), end, *value);
    if (status == std::errc::result_out_of_range)
        return FieldNumber::OutOfRange;
    if (status != std::errc() || stop != end)
        return FieldNumber::NotNumber;
    return FieldNumber::Number;
}

DeclaredMissing::DeclaredMissing(const std::vector<std::string>& marks)
{
    for (const std::string& mark : marks) {
        const std::string_view text = Trimmed(mark);
        texts_.emplace_back(text);
        double number = 0.0;
        if (ParseNumber(text, &number) == FieldNumber::Number)
            numbers_.push_back(number);
    }
}

bool LooksLikeOtherDate(std::string_view field)
{
    size_t digits = 0, marks = 0;
    for (char c : field) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' || c == '/' || c == '-' || c == ':')
            ++marks;
    }
    return digits >= 4 && (field.find('/') != std::string_view::npos || field.find(':') != std::string_view::npos ||
                           std::count(field.begin(), field.end(), '.') >= 2 ||
                           std::count(field.begin() + 1, field.end(), '-') >= 2) &&
           marks > 0;
}

bool LooksLikeDate(std::string_view field)
{
    if (field.size() < 5 || field[4] != '-')
        return false;
    for (size_t i = 0; i < 4; ++i)
        if (field[i] < '0' || field[i] > '9')
            return false;
    return true;
}

bool LooksLikeUtf16(std::string_view head)
{
    if (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF")
        return true;
    return head.size() >= 2 && (head[0] == '\0') != (head[1] == '\0');
}

std::string_view WithoutFrame(std::string_view text)
{
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    while (!text.empty() && IsFrame(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace csv_detail

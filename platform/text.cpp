/*
 * Converts strictly between UTF-8 and UTF-16 and compares UTF-16 text with ASCII keywords. Both
 * conversions clear the output, append one code point at a time and return false at the first
 * malformed sequence, with the part converted so far left in the output. They share the surrogate
 * range tests and put no replacement characters in for bad input.
 */
#include "platform/text.h"

namespace {

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

bool Utf8ToOle(std::string_view text, OleString* converted)
{
    // The smallest code point that needs each sequence length, indexed by length. It rejects
    // overlong forms: C0 80 decodes to 0, which is below 0x80.
    static const char32_t smallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
    converted->clear();
    // Enough for any input: sequences of one to three bytes give one unit, and four bytes give
    // two.
    converted->reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        char32_t codePoint = 0;
        if (lead < 0x80) {
            length = 1;
            codePoint = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            // A continuation byte cannot start a sequence, nor can F8 and above.
            return false;
        }
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < smallestOfLength[length] || codePoint > 0x10FFFF || IsHighSurrogate(codePoint) ||
            IsLowSurrogate(codePoint))
            return false;
        if (codePoint >= 0x10000) {
            // Splits the 20 bits left after the subtraction into two halves: U+1F600 leaves
            // 0xF600, which gives D83D and DE00.
            codePoint -= 0x10000;
            converted->push_back(OLECHAR(0xD800 + (codePoint >> 10)));
            converted->push_back(OLECHAR(0xDC00 + (codePoint & 0x3FF)));
        } else {
            converted->push_back(OLECHAR(codePoint));
        }
        i += length;
    }
    return true;
}

bool OleToUtf8(OleStringView text, std::string* converted)
{
    converted->clear();
    converted->reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t codePoint = char16_t(text[i]);
        // A low surrogate is valid only after a high one, and the branch below consumes it there,
        // so one met here is unpaired.
        if (IsLowSurrogate(codePoint))
            return false;
        if (IsHighSurrogate(codePoint)) {
            if (i + 1 == text.size() || !IsLowSurrogate(char16_t(text[i + 1])))
                return false;
            // The increment takes the second unit of the pair: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (char16_t(text[++i]) - 0xDC00);
        }
        if (codePoint < 0x80) {
            converted->push_back(char(codePoint));
        } else if (codePoint < 0x800) {
            converted->push_back(char(0xC0 | (codePoint >> 6)));
            converted->push_back(char(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            converted->push_back(char(0xE0 | (codePoint >> 12)));
            converted->push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
            converted->push_back(char(0x80 | (codePoint & 0x3F)));
        } else {
            converted->push_back(char(0xF0 | (codePoint >> 18)));
            converted->push_back(char(0x80 | ((codePoint >> 12) & 0x3F)));
            converted->push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
            converted->push_back(char(0x80 | (codePoint & 0x3F)));
        }
    }
    return true;
}

// Folds only A to Z, independent of locale; other characters must match exactly.
bool EqualsIgnoringAsciiCase(OleStringView text, std::string_view ascii)
{
    if (text.size() != ascii.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        OLECHAR c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<OLECHAR>(c - 'A' + 'a');
        char a = ascii[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        // Where char is signed, a byte above 0x7F would be negative; the cast keeps it in the
        // range 0 to 255 for the comparison.
        if (c != static_cast<unsigned char>(a))
            return false;
    }
    return true;
}

/*
 * Splits an address into local part and domain in one pass. Parse picks the grammar of each half
 * from its first character, and the Scanner walks over it with a cursor that has to finish at the
 * end of the text. A failed scan does not put the cursor back, so Parse gives up at once.
 */
#include "shared/cloud/EmailAddress.h"

#include <cstddef>

namespace kitmoor {

namespace {

bool IsAtomText(unsigned char c)
{
    // The bytes of a multi-byte UTF-8 character all lie at 0x80 or above, so they pass one by one;
    // the encoding itself is not checked.
    if (c >= 0x80) return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Printable ASCII but the quote and the backslash, and the space.
bool IsQuotedText(unsigned char c) { return c == ' ' || (c >= 33 && c <= 126 && c != '"' && c != '\\'); }

// Printable ASCII but the brackets and the backslash.
bool IsDomainText(unsigned char c) { return c >= 33 && c <= 126 && c != '[' && c != ']' && c != '\\'; }

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool AtEnd() const { return at_ == text_.size(); }
    std::size_t Position() const { return at_; }
    bool Take(char c)
    {
        if (AtEnd() || text_[at_] != c) return false;
        ++at_;
        return true;
    }

    // Atoms joined by single dots, with no dot at either end.
    bool DotAtom()
    {
        do {
            const std::size_t start = at_;
            while (!AtEnd() && IsAtomText(static_cast<unsigned char>(text_[at_]))) ++at_;
            // An empty atom. This one check refuses a leading dot, a trailing dot and a doubled
            // one: in "a..b" the second round starts on a dot.
            if (at_ == start) return false;
        } while (Take('.'));
        return true;
    }

    bool QuotedString()
    {
        if (!Take('"')) return false;
        while (!AtEnd()) {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c == '\\') {
                // A backslash needs a byte after it. The two are skipped together, so an escaped
                // quote does not end the string.
                if (at_ + 1 >= text_.size()) return false;
                const auto escaped = static_cast<unsigned char>(text_[at_ + 1]);
                if (escaped != ' ' && escaped != '\t' && (escaped < 33 || escaped > 126)) return false;
                at_ += 2;
            } else if (IsQuotedText(c)) {
                ++at_;
            } else {
                return false;
            }
        }
        return false;
    }

    bool DomainLiteral()
    {
        if (!Take('[')) return false;
        while (!AtEnd() && IsDomainText(static_cast<unsigned char>(text_[at_]))) ++at_;
        return Take(']');
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace

std::optional<EmailAddress> EmailAddress::Parse(std::string_view text)
{
    Scanner scan(text);
    const bool quoted = !text.empty() && text.front() == '"';
    if (!(quoted ? scan.QuotedString() : scan.DotAtom())) return std::nullopt;
    const std::size_t at = scan.Position();
    if (!scan.Take('@')) return std::nullopt;
    const bool literal = at + 1 < text.size() && text[at + 1] == '[';
    if (!(literal ? scan.DomainLiteral() : scan.DotAtom()) || !scan.AtEnd()) return std::nullopt;
    return EmailAddress{std::string(text.substr(0, at)), std::string(text.substr(at + 1))};
}

} // namespace kitmoor

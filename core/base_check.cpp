/*
 * Checks a base line by line and hands each problem to the caller's callback as it is found. The
 * reader calls Line for the lines in file order, and what it returns at the end goes to Rest,
 * which reports the parts left unread. An entry with a well-formed signature passes through two
 * tests: whether its groups of three digits can occur in a file's code, and whether an earlier
 * entry already matches everything it does. The second relies on the patterns gathered from the
 * lines before, so the lines must come in order.
 */
#include "base_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "type_base.h"

namespace kelvane {

namespace {

constexpr int kGroups = SignatureLength / 3;
// Twelve signature characters, one character after them and at least one of description: 14 in
// all.
constexpr int kEntryMinLength = SignatureLength + 2;

// Why no byte of a file's head can give a group's value.
enum Never : unsigned {
    kAbove255 = 1,
    kLowerCase = 2,
    kBlank = 4,
};

struct NeverReason {
    unsigned reason;
    std::string_view text;
};
constexpr std::array<NeverReason, 3> kNeverReasons = {{
    {kAbove255, "a value above 255"},
    {kLowerCase, "the code of a lower-case letter, which is folded to upper case"},
    {kBlank, "the code of a blank, which is skipped"},
}};

// What a group of three digits or '?' can stand for in a file's code.
struct GroupValues {
    bool zero = false;     // "000", the fill of a short file
    bool nonZero = false;  // the value of some significant byte
    unsigned never = 0;    // Never bits of the values no byte gives

    bool Possible() const { return zero || nonZero; }
};

// Tries all values from 000 to 999 against the group, which must hold at least three characters,
// and notes what kinds of value match. "11?" matches only 110 to 119, all lower-case codes, so it
// is not possible; "09?" also takes in 090 to 096, so it is.
GroupValues Analyse(std::string_view group)
{
    GroupValues values;
    for (unsigned v = 0; v < 1000; ++v) {
        const char digits[3] = {static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10),
                                static_cast<char>('0' + v % 10)};
        bool matches = true;
        for (std::size_t i = 0; i < 3 && matches; ++i)
            matches = group[i] == '?' || group[i] == digits[i];
        if (!matches)
            continue;
        if (v > 255)
            values.never |= kAbove255;
        else if (v >= 'a' && v <= 'z')
            values.never |= kLowerCase;
        else if (v == ' ')
            values.never |= kBlank;
        else if (v == 0)
            values.zero = true;
        else
            values.nonZero = true;
    }
    return values;
}

std::string Quoted(std::string_view text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.append(1, '"').append(text).append(1, '"');
    return quoted;
}

// index counts from 0 but is shown from 1: index 2 takes the characters from offset 6 and is
// called group 3.
std::string GroupName(int index, std::string_view signature)
{
    return "group " + std::to_string(index + 1) + " " +
           Quoted(signature.substr(static_cast<std::size_t>(index) * 3, 3));
}

// The earlier entry shadows the later one when at every place it holds '?' or
// the later one's character: then it matches every code the later one does.
struct Cover {
    TypeTable::Pattern pattern;
    int line = 0;
};

class Checker {
public:
    explicit Checker(const BaseProblemSink& report) : report_(report) {}

    int Problems() const { return problems_; }

    // False only when the table is full and another line with something on it turns up; a faulty
    // line still gives true, so that the lines after it are checked too.
    bool Line(const BaseLine& line)
    {
        line_ = line.Number;
        const std::string_view text = line.Text;
        // Tested before the full table, so blank lines after the last entry that fits are not
        // reported.
        if (text.empty() && !line.Cut && !line.Marked)
            return true;
        if (entries_ == MaxTypes) {
            Report("the base is full with " + std::to_string(MaxTypes) +
                   " entries: this line and the rest of the file are never read");
            return false;
        }
        // The length decides which of the two messages a cut line gets, here or once it counts as
        // an entry, so it never gets both.
        if (text.size() < kEntryMinLength && line.Cut)
            Report("a line of more than " + std::to_string(MaxLineBytes) + " bytes: the rest of the line is not read");
        if (line.Marked)
            Report("a Ctrl-Z ends the text of this line: the rest of the line is never read");
        if (text.empty())
            return true;
        if (text.size() < kEntryMinLength) {
            Report("no entry: a line of " + std::to_string(text.size()) + " characters (an entry needs " +
                   std::to_string(kEntryMinLength) + " or more)");
            return true;
        }
        // Counted before the signature is looked at: an entry with a malformed signature takes up
        // one of the MaxTypes places as well.
        ++entries_;
        if (line.Cut)
            Report("a line of more than " + std::to_string(MaxLineBytes) +
                   " bytes: the description is cut there, and the rest of the line is not read");
        if (text.substr(SignatureLength + 1).find(PlaceholderMark) != std::string_view::npos)
            Report("the description still holds the placeholder " + Quoted(PlaceholderMark) +
                   ": the format is not described yet");
        const std::string_view signature = text.substr(0, SignatureLength);
        // CheckGroups relies on this test: a group with any other character would match no value
        // and set no Never bit, leaving no reason to be found for it.
        if (!std::all_of(signature.begin(), signature.end(),
                         [](char c) { return c == '?' || (c >= '0' && c <= '9'); })) {
            Report("signature " + Quoted(signature) + " is not twelve characters of digits and '?'");
            return true;
        }
        CheckGroups(signature);
        CheckShadowing(signature);
        return true;
    }

    // What the loader never reads.
    void Rest(const BaseRest& rest)
    {
        // A line number of 0 means that it did not happen. line_ is set by hand here, since Report
        // takes the line from it.
        if (rest.TruncatedAt != 0) {
            line_ = rest.TruncatedAt;
            Report("the base goes on past " + std::to_string(MaxBaseBytes) + " bytes: the rest is never read");
        }
        if (rest.MarkAt != 0) {
            line_ = rest.MarkAt;
            const int n = rest.UnreadAfterMark;
            Report("a Ctrl-Z at the start of this line ends the base: " + std::to_string(n) +
                   (n == 1 ? " line from here on is never read" : " lines from here on are never read"));
        }
    }

private:
    void Report(std::string message)
    {
        ++problems_;
        report_(BaseProblem{line_, std::move(message)});
    }

    void CheckGroups(std::string_view signature)
    {
        std::array<GroupValues, kGroups> groups;
        bool allPossible = true;
        for (int i = 0; i < kGroups; ++i) {
            groups[static_cast<std::size_t>(i)] = Analyse(signature.substr(static_cast<std::size_t>(i) * 3, 3));
            const GroupValues& g = groups[static_cast<std::size_t>(i)];
            if (g.Possible())
                continue;
            allPossible = false;
            // The three ranges never share a group of three: one reason says it.
            const auto reason = std::find_if(kNeverReasons.begin(), kNeverReasons.end(),
                                             [&g](const NeverReason& r) { return (g.never & r.reason) != 0; });
            Report(GroupName(i, signature) + " never occurs: " + std::string(reason->text));
        }
        // An impossible group has neither zero nor nonZero set, so the loop below would take it
        // for one that can only be "000".
        if (!allPossible)
            return;
        // Zero groups are only the fill after the last significant byte.
        for (int i = 0; i < kGroups; ++i) {
            if (groups[static_cast<std::size_t>(i)].nonZero)
                continue;
            for (int j = i + 1; j < kGroups; ++j) {
                if (!groups[static_cast<std::size_t>(j)].zero) {
                    Report(GroupName(i, signature) + " stands before " + GroupName(j, signature) +
                           ", which is not \"000\": zero groups only fill the end of a file with fewer than four "
                           "significant bytes");
                    return;
                }
            }
        }
    }

    void CheckShadowing(std::string_view signature)
    {
        const TypeTable::Pattern pattern = TypeTable::Compile(signature);
        const auto earlier = std::find_if(covers_.begin(), covers_.end(),
                                          [&pattern](const Cover& c) { return c.pattern.Covers(pattern); });
        if (earlier != covers_.end())
            Report("shadowed by line " + std::to_string(earlier->line) +
                   ", which matches every code this entry matches");
        // Added after the search, or the entry would be found to cover itself. A shadowed entry is
        // added too, and so is one with an impossible group.
        covers_.push_back(Cover{pattern, line_});
    }

    // Held by reference, so the callback has to outlive the checker.
    const BaseProblemSink& report_;
    std::vector<Cover> covers_;
    int line_ = 0;
    int entries_ = 0;
    int problems_ = 0;
};

}  // namespace

int CheckTypeBase(ByteSource& source, const BaseProblemSink& report)
{
    Checker checker(report);
    // The reader has gone through all its lines before Rest is called, so the problems of the
    // unread parts come last; if the source fails with an exception, Rest is not reached.
    checker.Rest(ReadBaseLines(source, [&checker](const BaseLine& line) { return checker.Line(line); }));
    return checker.Problems();
}

}  // namespace kelvane

#include "updatemanager/release/ReleaseStatement.h"

#include "updatemanager/release/HexDigits.h"
#include "updatemanager/release/StatementLines.h"

#include <array>
#include <cstdio>

namespace Quorvel::UpdateManager
{
namespace
{
const char* const FirstHeading = "quorvel-release-statement-1";
const char* const SecondHeading = "quorvel-release-statement-2";

bool IsNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_' || c == '-' || c == '+';
}

bool IsName(const std::string& text)
{
    if (text.empty() || text.size() > 128)
        return false;
    for (char c : text)
        if (!IsNameCharacter(c))
            return false;
    return true;
}

// A decimal count without leading zeros that fits in 63 bits.
std::optional<int64_t> ParseSize(const std::string& text)
{
    if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    int64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
int64_t DaysFromEpoch(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate
{
    int64_t year;
    int month;
    int day;
};

// The inverse of DaysFromEpoch; computed here rather than by gmtime so that
// every system formats a time alike.
CivilDate DateFromDays(int64_t days)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    date.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}
} // namespace

std::string FormatStatement(const ReleaseStatement& statement)
{
    const std::string size = std::to_string(statement.size);
    const std::string expires = FormatUtcTime(statement.expires);
    if (statement.format == 1)
        return std::string(FirstHeading) + "\nsku " + statement.sku + "\ntype " +
               statement.type + "\nversion " + statement.version + "\nsize " + size +
               "\nsha256 " + statement.sha256 + "\nexpires " + expires + "\n";
    return std::string(SecondHeading) + "\nsku " + statement.sku + "\ntype " + statement.type +
           "\nchannel " + statement.channel + "\nplatform " + statement.platform + "\nfile " +
           statement.fileName + "\nversion " + statement.version + "\nsize " + size +
           "\nsha256 " + statement.sha256 + "\nissued " + FormatUtcTime(statement.issued) +
           "\nexpires " + expires + "\n" + (statement.downgrade ? "downgrade yes\n" : "") +
           "key " + statement.keyId + "\n";
}

namespace
{
bool HasValidValues(const ReleaseStatement& statement)
{
    const bool second = statement.format == 2;
    return IsName(statement.sku) && IsName(statement.type) && IsName(statement.version) &&
           IsLowerHex(statement.sha256, 64) &&
           (!second || ((statement.channel.empty() || IsName(statement.channel)) &&
                        IsName(statement.platform) && IsName(statement.fileName) &&
                        IsLowerHex(statement.keyId, 16)));
}

// The lines after the heading; the times and the size as text until checked.
bool ReadLines(StatementLines& reader, ReleaseStatement& statement, std::string& size,
               std::string& issued, std::string& expires)
{
    const bool second = statement.format == 2;
    if (!reader.Line("sku", statement.sku) || !reader.Line("type", statement.type))
        return false;
    if (second && (!reader.Line("channel", statement.channel) ||
                   !reader.Line("platform", statement.platform) ||
                   !reader.Line("file", statement.fileName)))
        return false;
    if (!reader.Line("version", statement.version) || !reader.Line("size", size) ||
        !reader.Line("sha256", statement.sha256))
        return false;
    if (second && !reader.Line("issued", issued))
        return false;
    if (!reader.Line("expires", expires))
        return false;
    if (!second)
        return reader.AtEnd();
    statement.downgrade = reader.OptionalLine("downgrade", "yes");
    return reader.Line("key", statement.keyId) && reader.AtEnd();
}
} // namespace

std::optional<ReleaseStatement> ParseStatement(const std::string& text)
{
    ReleaseStatement statement;
    // Both headings are of one length.
    const std::string first = std::string(FirstHeading) + "\n";
    const std::string second = std::string(SecondHeading) + "\n";
    if (text.compare(0, first.size(), first) == 0)
        statement.format = 1;
    else if (text.compare(0, second.size(), second) != 0)
        return std::nullopt;
    StatementLines reader(text, first.size());
    std::string size;
    std::string issued = FormatUtcTime(0);
    std::string expires;
    if (!ReadLines(reader, statement, size, issued, expires) || !HasValidValues(statement))
        return std::nullopt;
    const std::optional<int64_t> parsedSize = ParseSize(size);
    const std::optional<std::time_t> parsedIssued = ParseUtcTime(issued);
    const std::optional<std::time_t> parsedExpires = ParseUtcTime(expires);
    if (!parsedSize || !parsedIssued || !parsedExpires)
        return std::nullopt;
    statement.size = *parsedSize;
    statement.issued = *parsedIssued;
    statement.expires = *parsedExpires;
    return statement;
}

std::string FormatUtcTime(std::time_t time)
{
    const int64_t seconds = static_cast<int64_t>(time);
    const int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const int64_t rest = seconds - days * 86400;
    const CivilDate date = DateFromDays(days);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ",
                  static_cast<long long>(date.year), date.month, date.day,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return text;
}

std::optional<std::time_t> ParseUtcTime(const std::string& text)
{
    // Only the one form FormatUtcTime writes: fixed width, digits where digits go.
    const std::string pattern = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != pattern.size())
        return std::nullopt;
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == 'd' ? !digit : text[i] != pattern[i])
            return std::nullopt;
    }
    auto number = [&text](size_t start, size_t length) {
        return std::stoi(text.substr(start, length));
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1970 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    const int lastDay = monthDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    if (day > lastDay)
        return std::nullopt;
    const int64_t seconds =
        DaysFromEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return static_cast<std::time_t>(seconds);
}
} // namespace Quorvel::UpdateManager

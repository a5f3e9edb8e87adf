#include "updatemanager/release/ReleaseStatement.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace Quorvel::UpdateManager
{
namespace
{
const char* const Heading = "quorvel-release-statement-1";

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

bool IsSha256(const std::string& text)
{
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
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
    return std::string(Heading) + "\nsku " + statement.sku + "\ntype " + statement.type +
           "\nversion " + statement.version + "\nsize " + std::to_string(statement.size) +
           "\nsha256 " + statement.sha256 + "\nexpires " + FormatUtcTime(statement.expires) +
           "\n";
}

std::optional<ReleaseStatement> ParseStatement(const std::string& text)
{
    const std::array<const char*, 7> names = {Heading, "sku",    "type",   "version",
                                              "size",  "sha256", "expires"};
    std::array<std::string, 7> values;
    size_t position = 0;
    for (size_t i = 0; i < names.size(); ++i)
    {
        const size_t end = text.find('\n', position);
        if (end == std::string::npos)
            return std::nullopt;
        const std::string line = text.substr(position, end - position);
        position = end + 1;
        const std::string prefix = i == 0 ? std::string(Heading) : std::string(names[i]) + " ";
        if (line.compare(0, prefix.size(), prefix) != 0)
            return std::nullopt;
        values[i] = line.substr(prefix.size());
        if (i == 0 && !values[i].empty())
            return std::nullopt;
    }
    if (position != text.size())
        return std::nullopt;

    ReleaseStatement statement;
    statement.sku = values[1];
    statement.type = values[2];
    statement.version = values[3];
    statement.sha256 = values[5];
    const std::optional<int64_t> size = ParseSize(values[4]);
    const std::optional<UtcSeconds> expires = ParseUtcTime(values[6]);
    if (!IsName(statement.sku) || !IsName(statement.type) || !IsName(statement.version) ||
        !size || !IsSha256(statement.sha256) || !expires)
        return std::nullopt;
    statement.size = *size;
    statement.expires = *expires;
    return statement;
}

std::string FormatUtcTime(UtcSeconds time)
{
    const int64_t seconds = time;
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

std::optional<UtcSeconds> ParseUtcTime(const std::string& text)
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
    return seconds;
}

UtcSeconds UtcNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
} // namespace Quorvel::UpdateManager

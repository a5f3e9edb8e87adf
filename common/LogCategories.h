#pragma once

// The category names handed to CLog (global, like CLog and its levels). A
// category is made on first use with a minimum level of its own, so a misspelt
// name would silently log apart: every caller names its category through these.
namespace LogCategories
{
inline constexpr const char* UpdateManager = "update_manager";
inline constexpr const char* Description = "description";
inline constexpr const char* Download = "download";
inline constexpr const char* Install = "install";
inline constexpr const char* Web = "web";
inline constexpr const char* Init = "init";
inline constexpr const char* External = "external";
inline constexpr const char* Timing = "timing";
} // namespace LogCategories

#pragma once

#include <string>

namespace Quorvel::UpdateManager
{
// The name under which a download is kept in the product's download folder:
// the last part of the link's path (never its query or fragment), when that
// part is a plain file name and not one of the updater's own; else the empty
// text, and nothing is downloaded.
// The same rule on every system, so a release that one system refuses is
// refused by all. Pure, any thread.
std::string DownloadFileNameFromUrl(const std::string& url);

// A name that every supported system keeps as one file inside the folder it
// is put in, under that very name: strict UTF-8 of at most MaxDownloadNameBytes
// bytes; not "." or ".."; no separator of either kind, no drive or stream
// colon, no control character and none of < > " | ? *; no trailing dot or
// blank (Windows drops them, which would alias another name); and not a
// Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9), with or without
// an extension.
bool IsPlainFileName(const std::string& name);

// Room is left, within the 255 units a file name may have, for the longest
// name the engine writes beside a download: its confirm file or partial
// record written through a temporary name, ".NAME.confirm.tmp-XXXXXXXX".
constexpr std::size_t MaxDownloadNameBytes = 255 - 22;
} // namespace Quorvel::UpdateManager
